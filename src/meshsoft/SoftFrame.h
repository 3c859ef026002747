#pragma once
// The drawing set-up of the software path for one target. Without a 3D device the display has
// no depth surface, yet every textured request of the mesh drawers carries the depth bits, which
// the rasterizer serves only with a depth image bound: the frame owns one, in the rasterizer's
// depth format and of the target's size, clears it at the start of every frame and binds it with
// the target. The drawers' options are shading on and depth on.
#include <cstdint>
#include <vector>

#include "image/Image.h"
#include "raster/RasterState.h"
#include "render/MeshRaster.h"

class CMeshRender;

namespace meshsoft {

class CSoftFrame {
 public:
  explicit CSoftFrame(RasterState& state) : m_State(state), m_Raster(state) {}
  CSoftFrame(const CSoftFrame&) = delete;
  CSoftFrame& operator=(const CSoftFrame&) = delete;

  // Binds the target (its pixels must be reachable: a memory image or a locked surface) with its
  // whole area as clip rectangle, (re)makes the depth image when the target's size changed,
  // clears it to 0 (farther than anything) and begins drawing. False, with nothing bound, when
  // the target has no pixels or the rasterizer has no depth format.
  bool Begin(CImage& target);
  void End();

  // Points the renderer at this frame's rasterizer and options.
  void Connect(CMeshRender& renderer);

  CMeshRasterState& Raster() { return m_Raster; }
  const CImage& Depth() const { return m_Depth; }
  const uint8_t* Options() const { return m_Options; }

 private:
  RasterState& m_State;
  CMeshRasterState m_Raster;
  std::vector<uint8_t> m_DepthBytes;
  CMemoryImage m_Depth;
  uint8_t m_Options[2] = {1, 1};  // shading, depth
};

}  // namespace meshsoft
