/*
 * Readies a target for the software rasterizer: Begin sizes or clears the depth image, then binds
 * both images before drawing starts.
 */
#include "meshsoft/SoftFrame.h"

#include <algorithm>

#include "image/PixelFormat.h"
#include "image/Rect.h"
#include "render/MeshRender.h"

namespace meshsoft {

bool CSoftFrame::Begin(CImage& target) {
  CPixelFormat format;
  m_State.GetZBufferFormat(format);
  const uint32_t width = target.Width(), height = target.Height();
  if (!target.Pixels() || width == 0 || height == 0 || format.BytesPerPixel() == 0) return false;
  if (m_Depth.Width() != width || m_Depth.Height() != height || !(m_Depth.Format() == format)) {
    // Assigning may move the bytes, so the image is attached again afterwards.
    m_DepthBytes.assign(size_t(width) * height * format.BytesPerPixel(), 0);
    m_Depth.Attach(width, height, format, m_DepthBytes.data());
  } else {
    std::fill(m_DepthBytes.begin(), m_DepthBytes.end(), 0);
  }
  m_State.SetTarget(&target);
  m_State.SetZBuffer(&m_Depth);
  // The corners are inclusive: 640 by 480 gives 639, 479.
  m_State.SetClipRect(CRect(0, 0, int32_t(width) - 1, int32_t(height) - 1));
  m_State.Begin();
  return true;
}

void CSoftFrame::End() { m_State.End(); }

void CSoftFrame::Connect(CMeshRender& renderer) {
  // The renderer keeps pointers into this frame, which must outlive their use.
  renderer.raster = &m_Raster;
  renderer.softOptions = m_Options;
}

}  // namespace meshsoft
