/*
 * Builds a frame's list of element frames and copies it, turning parent links inside the source
 * set into the matching links inside the copy.
 */
#include "geometry3d/FrameSet.h"

#include <algorithm>

CFrameElement& CFrameSet::AddElement(const std::string& name, CFrame* parent,
                                     const CVector& position, const CQuaternion& rotation,
                                     float scale) {
  auto element = std::make_unique<CFrameElement>();
  element->name = name;
  CFrame* under = parent ? parent : this;
  // The parent link comes first because the three placement calls after it are given relative to
  // that same frame.
  element->frame.SetParent(under, false);
  element->frame.SetPosition(under, position);
  element->frame.SetRotation(under, rotation);
  element->frame.SetScale(under, scale);
  elements.push_back(std::move(element));
  return *elements.back();
}

CFrameSet& CFrameSet::operator=(const CFrameSet& other) {
  visible = other.visible;
  CFrame::operator=(other);
  if (this == &other) return *this;
  const size_t common = std::min(elements.size(), other.elements.size());
  for (size_t i = 0; i < common; ++i) *elements[i] = *other.elements[i];
  while (elements.size() > other.elements.size()) elements.pop_back();
  for (size_t i = common; i < other.elements.size(); ++i)
    elements.push_back(std::make_unique<CFrameElement>(*other.elements[i]));
  // Relinking waits until all elements exist, since a parent may have a higher index than its
  // child: if source element 1 hangs under source element 3, elements[1] is put under elements[3].
  for (size_t i = 0; i < elements.size(); ++i) {
    const CFrame* parent = other.elements[i]->frame.Parent();
    CFrame* mirrored = nullptr;
    if (parent == &other) {
      mirrored = this;
    } else {
      for (size_t j = 0; j < other.elements.size() && !mirrored; ++j)
        if (&other.elements[j]->frame == parent) mirrored = &elements[j]->frame;
    }
    // A parent outside the other set is kept as it is.
    if (mirrored) elements[i]->frame.SetParent(mirrored, true);
  }
  return *this;
}
