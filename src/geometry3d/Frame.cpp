/*
 * Keeps a tree of frames whose world placement is computed lazily from local values. Setters
 * convert the given value into the parent's coordinates, store it as the local value and mark the
 * subtree stale; getters and later setters refresh the stale ancestors they need before reading
 * cached world values. The cache rests on one rule: below a stale frame everything is stale, so a
 * valid frame has only valid ancestors. The tree hangs from RootFrame, which must exist before
 * another frame is made and which the setters leave unchanged.
 */
#include "geometry3d/Frame.h"

#include "common/Log.h"

CFrame* RootFrame = nullptr;

namespace {
// Counts the live CFrameRootInit objects. It is zero before any constructor runs, so the first of
// them creates the root, whichever file is initialised first.
int rootUsers = 0;

// A zero world scale would make the reciprocals of later steps infinite.
inline float ZeroToOne(float s) { return s == 0.0f ? 1.0f : s; }

// Stale frames updated per pass of UpdateWorld; deeper chains take one nested pass per block.
constexpr int kUpdateBlock = 64;
}  // namespace

CFrameRootInit::CFrameRootInit() {
  if (rootUsers++ == 0) RootFrame = new CFrame(CFrame::RootTag{});
}

CFrameRootInit::~CFrameRootInit() {
  if (--rootUsers == 0 && RootFrame) {
    delete RootFrame;
    RootFrame = nullptr;
  }
}

// Starts valid because the upward walk in UpdateWorld ends at a valid frame and the root has no
// parent to go on to.
CFrame::CFrame(RootTag) : m_valid(true) {}

// A new frame starts stale, so its world values are computed when first needed.
CFrame::CFrame() { LinkToParent(RootFrame); }

CFrame::CFrame(CFrame* parent, const CVector& position, const CQuaternion& rotation,
               const float& scale)
    : m_localRotation(rotation), m_localPosition(position), m_localScale(scale) {
  if (!parent) {
    AssertFailed(__FILE__, __LINE__, "CFrame::CFrame : parent nul, rattach\xE9 \xE0 RootFrame");
    parent = RootFrame;
  }
  LinkToParent(parent);
}

CFrame::CFrame(const CFrame& other) { Assign(other); }

// The children leave first, while this frame still has its parent and local values, from which
// their world placement is worked out. The root has no parent to hand them to and returns at once.
CFrame::~CFrame() {
  if (!m_parent) return;
  MoveChildrenTo(m_parent);
  Unlink();
}

CFrame& CFrame::operator=(const CFrame& other) {
  Assign(other);
  return *this;
}

// Climbs from the given frame towards the root, so the cost grows with depth and not with the size
// of the subtree. Null gives false.
bool CFrame::IsInSubtree(const CFrame* frame) const {
  for (; frame; frame = frame->m_parent)
    if (frame == this) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// World cache

void CFrame::ComposeWithParent() {
  const CFrame* p = m_parent;
  if (p == RootFrame) {
    // Directly under the world the local values are the world values, a zero scale included.
    m_worldRotation = m_localRotation;
    m_worldPosition = m_localPosition;
    m_worldScale = m_localScale;
  } else {
    p->m_worldRotation.Multiply(m_worldRotation, m_localRotation);
    CVector rotated;
    // The local position is scaled, then rotated, then moved. Under an unrotated parent at (10, 0,
    // 0) with scale 2, a local (1, 0, 0) ends at (12, 0, 0).
    CQuaternion::Rotate(rotated, p->m_worldRotation, m_localPosition * p->m_worldScale);
    m_worldPosition = p->m_worldPosition + rotated;
    m_worldScale = ZeroToOne(p->m_worldScale * m_localScale);
  }
  m_valid = true;
}

void CFrame::UpdateWorld() {
  if (m_valid) return;
  // Stale ancestors are updated from the top down. The chain is gathered in blocks so that a
  // deep hierarchy needs neither recursion per level nor an allocation.
  CFrame* chain[kUpdateBlock];
  int count = 0;
  CFrame* f = this;
  while (!f->m_valid && count < kUpdateBlock) {
    chain[count++] = f;
    f = f->m_parent;
  }
  // The block was full before a valid ancestor turned up, so the frames above are brought up to
  // date first. A chain of 150 stale frames is handled as 64, 64 and 22, with two nested calls.
  if (!f->m_valid) f->UpdateWorld();
  while (count > 0) chain[--count]->ComposeWithParent();
}

// Stopping at a stale frame is correct only because its whole subtree is stale already. Code that
// makes a frame valid must therefore make its ancestors valid first, as UpdateWorld does.
void CFrame::Invalidate() {
  if (!m_valid) return;
  InvalidateList(m_firstChild);
  m_valid = false;
}

void CFrame::InvalidateList(CFrame* first) {
  if (!first) return;
  // Walks the subtrees without recursion; stale frames are skipped with their subtrees.
  const CFrame* owner = first->m_parent;
  CFrame* f = first;
  for (;;) {
    if (f->m_valid) {
      f->m_valid = false;
      if (f->m_firstChild) {
        f = f->m_firstChild;
        continue;
      }
    }
    // With no sibling left, climb until an ancestor has one. Reaching the owner of the starting
    // list means that every subtree in it has been visited.
    while (!f->m_next) {
      f = f->m_parent;
      if (f == owner) return;
    }
    f = f->m_next;
  }
}

// Uses the cached world values as they are, so callers refresh this frame first. The same holds
// for FromWorld.
void CFrame::ToWorld(CVector& out, const CVector& p) const {
  CVector rotated;
  CQuaternion::Rotate(rotated, m_worldRotation, p * m_worldScale);
  out = m_worldPosition + rotated;
}

// Undoes ToWorld in reverse order: with position (10, 0, 0), scale 2 and no rotation, (12, 0, 0)
// becomes (2, 0, 0) and then (1, 0, 0).
void CFrame::FromWorld(CVector& out, const CVector& w) const {
  CVector local;
  CQuaternion::InverseRotate(local, m_worldRotation, w - m_worldPosition);
  out = local * (1.0f / m_worldScale);
}

// ---------------------------------------------------------------------------------------------
// Placement

void CFrame::SetPosition(CFrame* ref, const CVector& point) {
  if (this == RootFrame) return;
  // The parent is tested before RootFrame, so a frame directly under the root takes this path and
  // needs no world values.
  if (ref == m_parent) {
    m_localPosition = point;
  } else if (ref == RootFrame) {
    m_parent->UpdateIfStale();
    m_parent->FromWorld(m_localPosition, point);
  } else {
    // The frame itself as reference uses its current world placement.
    ref->UpdateIfStale();
    m_parent->UpdateIfStale();
    CVector w;
    ref->ToWorld(w, point);
    m_parent->FromWorld(m_localPosition, w);
  }
  // Comes after the conversions, because refreshing ref may refresh this frame too; marking it
  // stale earlier could leave it valid with the old placement.
  Invalidate();
}

void CFrame::GetPosition(CVector& out, CFrame* ref) {
  if (this == RootFrame) {
    if (ref == RootFrame) {
      out = m_localPosition;
    } else {
      ref->UpdateIfStale();
      ref->FromWorld(out, m_localPosition);
    }
    return;
  }
  if (ref == this) {
    out = CVector();
  } else if (ref == m_parent) {
    out = m_localPosition;
  } else if (ref == RootFrame) {
    UpdateIfStale();
    out = m_worldPosition;
  } else {
    // Works from the parent's cache and the local position, so this frame's own cache need not be
    // current.
    m_parent->UpdateIfStale();
    ref->UpdateIfStale();
    CVector w;
    m_parent->ToWorld(w, m_localPosition);
    ref->FromWorld(out, w);
  }
}

void CFrame::Translate(CFrame* ref, const CVector& offset) {
  if (this == RootFrame) return;
  if (ref == m_parent) {
    m_localPosition += offset;
  } else if (ref == this) {
    UpdateIfStale();
    CVector a, b;
    ToWorld(a, CVector());
    ToWorld(b, offset);
    // The difference of the two points drops the frame's position and leaves the offset rotated
    // and scaled into world axes. At world scale 2, an offset of length 1 moves the frame by 2
    // world units.
    Translate(RootFrame, b - a);
    return;  // the nested call invalidated
  } else {
    m_parent->UpdateIfStale();
    ref->UpdateIfStale();
    CVector w, p;
    m_parent->ToWorld(w, m_localPosition);
    ref->FromWorld(p, w);
    p += offset;
    ref->ToWorld(w, p);
    m_parent->FromWorld(m_localPosition, w);
  }
  Invalidate();
}

void CFrame::SetRotation(CFrame* ref, const CQuaternion& q) {
  if (this == RootFrame) return;
  if (ref == m_parent) {
    m_localRotation = q;
  } else if (ref == RootFrame) {
    m_parent->UpdateIfStale();
    m_parent->m_worldRotation.ConjugateMultiply(m_localRotation, q);
  } else {
    ref->UpdateIfStale();
    m_parent->UpdateIfStale();
    CQuaternion w;
    // Composes q with ref's orientation to get the wanted world rotation, from which the parent's
    // is then removed. With the frame itself as ref, q is added to its current orientation.
    ref->m_worldRotation.Multiply(w, q);
    m_parent->m_worldRotation.ConjugateMultiply(m_localRotation, w);
  }
  Invalidate();
}

void CFrame::GetRotation(CQuaternion& out, CFrame* ref) {
  if (this == RootFrame) {
    if (ref == RootFrame) {
      out = m_localRotation;
    } else {
      ref->UpdateIfStale();
      ref->m_worldRotation.ConjugateMultiply(out, m_localRotation);
    }
    return;
  }
  if (ref == this) {
    out = CQuaternion();
  } else if (ref == m_parent) {
    out = m_localRotation;
  } else if (ref == RootFrame) {
    UpdateIfStale();
    out = m_worldRotation;
  } else {
    m_parent->UpdateIfStale();
    ref->UpdateIfStale();
    CQuaternion w;
    m_parent->m_worldRotation.Multiply(w, m_localRotation);
    ref->m_worldRotation.ConjugateMultiply(out, w);
  }
}

// The side of the product selects the axes: q on the left turns about the parent's axes, q on the
// right about the frame's own. Neither case needs world values.
void CFrame::Rotate(CFrame* ref, const CQuaternion& q) {
  if (this == RootFrame) return;
  if (ref == m_parent) {
    CQuaternion r;
    q.Multiply(r, m_localRotation);
    m_localRotation = r;
  } else if (ref == this) {
    CQuaternion r;
    m_localRotation.Multiply(r, q);
    m_localRotation = r;
  } else {
    // Into ref's axes, rotate there, and back into the parent's.
    m_parent->UpdateIfStale();
    ref->UpdateIfStale();
    CQuaternion w, r, qr;
    m_parent->m_worldRotation.Multiply(w, m_localRotation);
    ref->m_worldRotation.ConjugateMultiply(r, w);
    q.Multiply(qr, r);
    ref->m_worldRotation.Multiply(w, qr);
    m_parent->m_worldRotation.ConjugateMultiply(m_localRotation, w);
  }
  Invalidate();
}

void CFrame::SetScale(CFrame* ref, const float& s) {
  if (this == RootFrame) return;
  if (ref == m_parent) {
    m_localScale = s;  // stored as given, 0 included
  } else if (ref == RootFrame) {
    m_parent->UpdateIfStale();
    // Dividing by the parent's world scale gives the local one: a world scale of 2 under a parent
    // of scale 4 is stored as 0.5.
    m_localScale = ZeroToOne((1.0f / m_parent->m_worldScale) * s);
  } else {
    ref->UpdateIfStale();
    m_parent->UpdateIfStale();
    const float w = ZeroToOne(ref->m_worldScale * s);
    m_localScale = ZeroToOne((1.0f / m_parent->m_worldScale) * w);
  }
  Invalidate();
}

void CFrame::GetScale(float& out, CFrame* ref) {
  if (this == RootFrame) {
    if (ref == RootFrame) {
      out = m_localScale;
    } else {
      ref->UpdateIfStale();
      out = ZeroToOne((1.0f / ref->m_worldScale) * m_localScale);
    }
    return;
  }
  if (ref == this) {
    out = 1.0f;
  } else if (ref == m_parent) {
    out = m_localScale;
  } else if (ref == RootFrame) {
    UpdateIfStale();
    out = m_worldScale;
  } else {
    m_parent->UpdateIfStale();
    ref->UpdateIfStale();
    const float w = ZeroToOne(m_parent->m_worldScale * m_localScale);
    out = ZeroToOne(w * (1.0f / ref->m_worldScale));
  }
}

// ---------------------------------------------------------------------------------------------
// Hierarchy

void CFrame::SetParent(CFrame* newParent, bool keepWorld) {
  if (this == RootFrame || newParent == this || newParent == m_parent) return;
  if (!newParent) {
    AssertFailed(__FILE__, __LINE__, "CFrame::SetParent : parent nul");
    return;
  }
  // A parent taken from this frame's own subtree would close a cycle.
  if (IsInSubtree(newParent)) {
    AssertFailed(__FILE__, __LINE__,
                 "CFrame::SetParent : le parent est un descendant du rep\xE8re");
    return;
  }
  // Has to run before the relinking, as it reads the old parent through m_parent. Without
  // keepWorld the local values stay and the frame moves to wherever they place it under the new
  // parent.
  if (keepWorld) ComputeLocalForParent(newParent);
  Unlink();
  LinkToParent(newParent);
  Invalidate();
}

// Each child is inserted at the head, so children A, B, C arrive as C, B, A. A child that
// SetParent refuses stays here, and the loop still goes on to the next.
void CFrame::MoveChildrenTo(CFrame* newParent) {
  CFrame* child = m_firstChild;
  while (child) {
    CFrame* next = child->m_next;  // read before the child leaves this list
    child->SetParent(newParent, true);
    child = next;
  }
}

// Does not take the frame out of an earlier list or look for cycles; callers call Unlink and check
// the subtree beforehand. p must not be null.
void CFrame::LinkToParent(CFrame* p) {
  m_parent = p;
  m_previous = nullptr;
  m_next = p->m_firstChild;
  if (m_next) m_next->m_previous = this;
  p->m_firstChild = this;
}

void CFrame::Unlink() {
  if (m_parent) {
    // Without a previous sibling the frame is either the first child or already unlinked.
    // Comparing with the parent's first child tells the two apart, so a second Unlink does not
    // empty the parent's list.
    if (m_previous)
      m_previous->m_next = m_next;
    else if (m_parent->m_firstChild == this)
      m_parent->m_firstChild = m_next;
    if (m_next) m_next->m_previous = m_previous;
  }
  m_previous = nullptr;
  m_next = nullptr;
}

// Needs a current parent and a new parent outside this frame's subtree. World values are derived
// from the old parent's cache and the local values, then expressed under the new one: local scale
// 3 under 2 is 6 in the world, and 1.5 under a parent of scale 4.
void CFrame::ComputeLocalForParent(CFrame* newParent) {
  CFrame* p = m_parent;
  p->UpdateIfStale();
  newParent->UpdateIfStale();
  m_localScale =
      ZeroToOne(ZeroToOne(p->m_worldScale * m_localScale) * (1.0f / newParent->m_worldScale));
  CVector w;
  p->ToWorld(w, m_localPosition);
  newParent->FromWorld(m_localPosition, w);
  CQuaternion r;
  p->m_worldRotation.Multiply(r, m_localRotation);
  newParent->m_worldRotation.ConjugateMultiply(m_localRotation, r);
}

void CFrame::Assign(const CFrame& other) {
  if (this == RootFrame || this == &other) return;
  // A copy becomes a sibling of its source. The root has no parent, so a copy of it becomes an
  // identity frame directly under it.
  CFrame* target = &other == RootFrame ? RootFrame : other.m_parent;
  // Taking the parent of a frame that lies below this one would close a cycle.
  if (!target || IsInSubtree(target)) {
    AssertFailed(__FILE__, __LINE__,
                 "CFrame::Assign : le parent copi\xE9 est un descendant du rep\xE8re");
    if (!m_parent) LinkToParent(RootFrame);  // a frame under construction still gets a parent
    return;
  }
  // The frame moves to the head of the target's list even if it was already a child there. Its own
  // children stay attached and follow the new placement.
  Unlink();
  LinkToParent(target);
  if (&other == RootFrame) {
    m_localRotation = CQuaternion();
    m_localPosition = CVector();
    m_localScale = 1.0f;
  } else {
    m_localRotation = other.m_localRotation;
    m_localPosition = other.m_localPosition;
    m_localScale = other.m_localScale;
  }
  Invalidate();
}
