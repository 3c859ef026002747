/*
 * Converts the view record field by field at fixed offsets, independent of the struct's layout in
 * memory.
 */
#include "render/WarpView.h"

#include "render/LittleEndian.h"

using namespace render_le;

// No length is passed: the caller must have 36 readable bytes.
void CWarpView::Read(const uint8_t* bytes) {
  position = {F32(bytes), F32(bytes + 4), F32(bytes + 8)};
  target = {F32(bytes + 12), F32(bytes + 16), F32(bytes + 20)};
  fov = F32(bytes + 24);
  width = U32(bytes + 28);
  height = U32(bytes + 32);
}

// The offsets must stay the same as in Read.
void CWarpView::Write(uint8_t* bytes) const {
  PutF32(bytes, position.x);
  PutF32(bytes + 4, position.y);
  PutF32(bytes + 8, position.z);
  PutF32(bytes + 12, target.x);
  PutF32(bytes + 16, target.y);
  PutF32(bytes + 20, target.z);
  PutF32(bytes + 24, fov);
  PutU32(bytes + 28, width);
  PutU32(bytes + 32, height);
}
