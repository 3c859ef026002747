#include "geometry3d/FrameSet.h"

CFrameElement& CFrameSet::AddElement(const std::string& name, CFrame* parent,
                                     const CVector& position, const CQuaternion& rotation,
                                     float scale) {
  auto element = std::make_unique<CFrameElement>();
  element->name = name;
  CFrame* under = parent ? parent : this;
  element->frame.SetParent(under, false);
  element->frame.SetPosition(under, position);
  element->frame.SetRotation(under, rotation);
  element->frame.SetScale(under, scale);
  elements.push_back(std::move(element));
  return *elements.back();
}
