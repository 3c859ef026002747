#pragma once
// A frame with a list of named element frames: the mesh elements or the skeleton of an object,
// built from the frames of a scene database. The 3D core only reads it (element order is the
// order of a skinned mesh's bone runs); the game world engine builds, copies and poses it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geometry3d/Frame.h"

class CMesh;

struct CFrameElement {
  // Placed under another element's frame or under the set's own frame.
  CFrame frame;
  // The scene database's frame name, case kept.
  std::string name;
  // Meaning chosen by the set's owner.
  uint32_t flags = 0;
  // The database frame's kind word (1 marks a skeleton frame).
  int32_t sceneWord = 0;
  // The element's runtime mesh, not owned; null when it has none.
  const CMesh* mesh = nullptr;
};

class CFrameSet : public CFrame {
 public:
  CFrameSet() = default;
  CFrameSet(const CFrameSet&) = delete;
  // Becomes a copy of other: its frame part (parent and local placement), the int, and copies of
  // its elements, each re-parented like its source (to this set's frame or to the element of the
  // same index) keeping the world placement.
  CFrameSet& operator=(const CFrameSet& other);
  // Children before parents, so no element frame outlives the frame it hangs under.
  ~CFrameSet() {
    while (!elements.empty()) elements.pop_back();
  }

  // Appends an element placed relative to parent (this set's frame when null) and returns it.
  CFrameElement& AddElement(const std::string& name, CFrame* parent, const CVector& position,
                            const CQuaternion& rotation, float scale);

  // Owned, in insertion order; each element's address stays fixed while it lives.
  std::vector<std::unique_ptr<CFrameElement>> elements;
  int32_t visible = 0;
};
