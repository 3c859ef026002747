#pragma once
// A node of the scene's transform hierarchy. A frame keeps its placement relative to its parent
// (rotation, position, one uniform scale) and caches its placement relative to the world,
// recomputed only when asked for after a change. Every query and change names a reference frame
// for its value: the parent for local values, RootFrame for world values, the frame itself for
// its own axes, any other frame for that frame's coordinates.
//
// A frame does not own its children; destroying one hands its children to its parent with their
// world placement kept. Frames are used from the main thread only.
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"

class CFrame {
 public:
  // Identity placement under RootFrame.
  CFrame();
  CFrame(CFrame* parent, const CVector& position, const CQuaternion& rotation, const float& scale);
  // Same parent and local placement as other; its own children are not copied.
  CFrame(const CFrame& other);
  ~CFrame();
  CFrame& operator=(const CFrame& other);

  // Placement. Results come first, setters take the reference frame first.
  void SetPosition(CFrame* ref, const CVector& point);
  void GetPosition(CVector& out, CFrame* ref);
  // Moves the origin by offset along ref's axes (scaled by ref's scale).
  void Translate(CFrame* ref, const CVector& offset);
  void SetRotation(CFrame* ref, const CQuaternion& q);
  void GetRotation(CQuaternion& out, CFrame* ref);
  // Applies q, expressed in ref's axes, to this frame's orientation.
  void Rotate(CFrame* ref, const CQuaternion& q);
  void SetScale(CFrame* ref, const float& s);
  void GetScale(float& out, CFrame* ref);

  // Hierarchy. SetParent refuses (with an assertion report) a parent inside this frame's own
  // subtree, which would close a cycle, and a null parent.
  void SetParent(CFrame* newParent, bool keepWorld);
  void MoveChildrenTo(CFrame* newParent);
  // Insert at the head of p's children; validity is left as it is.
  void LinkToParent(CFrame* p);
  // Leave the parent's child list; the parent pointer is kept and validity left as it is.
  void Unlink();
  // New local values giving the same world placement under newParent.
  void ComputeLocalForParent(CFrame* newParent);
  void Assign(const CFrame& other);

  // Brings the world cache (and that of every stale ancestor) up to date.
  void UpdateWorld();
  // Marks this frame and its subtree stale; a frame already stale is left alone, as its
  // subtree is stale too.
  void Invalidate();
  // Marks stale every valid frame of the sibling list from first, with their subtrees.
  static void InvalidateList(CFrame* first);

  // Read access. The world values are those of the last UpdateWorld.
  const CQuaternion& LocalRotation() const { return m_localRotation; }
  const CVector& LocalPosition() const { return m_localPosition; }
  float LocalScale() const { return m_localScale; }
  const CQuaternion& WorldRotation() const { return m_worldRotation; }
  const CVector& WorldPosition() const { return m_worldPosition; }
  float WorldScale() const { return m_worldScale; }
  bool IsValid() const { return m_valid; }
  CFrame* Parent() const { return m_parent; }
  CFrame* PreviousSibling() const { return m_previous; }
  CFrame* NextSibling() const { return m_next; }
  CFrame* FirstChild() const { return m_firstChild; }
  // True when frame is this one or lies below it.
  bool IsInSubtree(const CFrame* frame) const;

 private:
  friend class CFrameRootInit;
  struct RootTag {};
  explicit CFrame(RootTag);

  // World values from the parent's (valid) world values and the local ones.
  void ComposeWithParent();
  void ToWorld(CVector& out, const CVector& p) const;
  void FromWorld(CVector& out, const CVector& w) const;
  void UpdateIfStale() {
    if (!m_valid) UpdateWorld();
  }

  CQuaternion m_localRotation;
  CVector m_localPosition;
  float m_localScale = 1.0f;
  CQuaternion m_worldRotation;
  CVector m_worldPosition;
  float m_worldScale = 1.0f;
  CFrame* m_parent = nullptr;
  bool m_valid = false;
  CFrame* m_previous = nullptr;
  CFrame* m_next = nullptr;
  CFrame* m_firstChild = nullptr;
};

// The world: identity, no parent, always valid, the ancestor of every other frame.
extern CFrame* RootFrame;

// Creates RootFrame when the first file that uses frames is initialised and destroys it when the
// last one is finished, so frames with static lifetime can rely on it.
class CFrameRootInit {
 public:
  CFrameRootInit();
  ~CFrameRootInit();
  CFrameRootInit(const CFrameRootInit&) = delete;
  CFrameRootInit& operator=(const CFrameRootInit&) = delete;
};
static CFrameRootInit frameRootInit;
