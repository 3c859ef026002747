/*
 * Switches between pre-rendered backgrounds that all write into one shared set of images, then
 * copies those images to the frame's targets. SetWarp has the chosen background fill the colour
 * and depth images and aims the camera; the restore methods afterwards read only the images, not
 * the background. Since the images hold one background at a time, the load state of the one left
 * behind is lowered so that its next Load refills them. With the cache on the list owns the
 * backgrounds, otherwise m_pCurrent owns the single one alive between calls.
 */
#include "render/WarpMan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/Log.h"
#include "framework/DebugStream.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Quaternion.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "render/Display.h"
#include "render/Sprite.h"
#include "render/Warp.h"
#include "world/GCamera.h"

// At least one dirty-span buffer is made even when BackBufferCount is 0, because
// DirtySpans(buffer) takes its index modulo their number.
CWarpMan::CWarpMan(const char* folder, const CPixelFormat& depthFormat, bool cache,
                   bool softBilinear, const CRect* clip, int32_t width, int32_t height,
                   int32_t shadowWidth, int32_t shadowHeight, int32_t shadowType)
    : m_bCache(cache),
      m_ClipRect(clip ? *clip : CRect(0, 0, ScreenWidth - 1, ScreenHeight - 1)),
      m_bSoftBilinear(softBilinear),
      m_DirtySpans(std::max<uint32_t>(BackBufferCount, 1)),
      m_nWidth(width),
      m_nHeight(height),
      m_nShadowWidth(shadowWidth),
      m_nShadowHeight(shadowHeight),
      m_nShadowType(shadowType),
      m_pfDepth(depthFormat),
      m_Folder(folder ? folder : "") {
  // The clip rectangle's right and bottom edges are inclusive, hence the + 1: 0 to 799 is 800
  // columns.
  const int32_t clipWidth = m_ClipRect.right - m_ClipRect.left + 1;
  const int32_t clipHeight = m_ClipRect.bottom - m_ClipRect.top + 1;
  for (CSpanBuffer& spans : m_DirtySpans) spans.Resize(clipWidth, clipHeight);
  m_Colour.Create(uint32_t(width), uint32_t(height), ScreenPixelFormat, width, 1);
  m_Depth.Create(uint32_t(width), uint32_t(height), depthFormat, 0, 1);
  if (shadowType == 2)
    m_Shadow.Create(uint32_t(shadowWidth), uint32_t(shadowHeight), CPixelFormat(PFID_Z32), 0, 1);
  Vexagen::DebugStream << "D\xE9"
                          "but constructeur CWarpMan "
                       << std::endl;
  Vexagen::DebugStream << (cache ? "Cache m\xE9moire CWarpMan actif"
                                 : "Cache m\xE9moire CWarpMan inactif")
                       << std::endl;
  Vexagen::DebugStream << "Fin constructeur CWarpMan " << std::endl;
}

CWarpMan::~CWarpMan() {
  // Backgrounds go first, while the images and sprite slots they point to still exist. The sprite
  // sets in the slots belong to the manager and are deleted after them.
  EmptyCache();
  delete m_pForeground;
  delete m_pBackground;
}

void CWarpMan::EmptyCache() {
  // Without the cache the current background is in no list and must be deleted here. With it,
  // DeleteAll deletes it along with the others, and a delete here would be a second one.
  if (m_pCurrent && !m_bCache) delete m_pCurrent;
  m_pCurrent = nullptr;
  m_Cache.DeleteAll();
}

bool CWarpMan::SetWarp(const char* name, CCamera& camera) {
  auto* warp = static_cast<CWarp*>(m_Cache.FindByName(name, nullptr, true, true));
  std::unique_ptr<CWarp> made;
  if (warp) {
    Trace("CWarpMan : %s trouv\xE9 dans le cache\n", name);
  } else {
    Trace("CWarpMan : %s non trouv\xE9 dans le cache\n", name);
    // The background gets pointers to the manager's images, folder and sprite slots, so it must
    // not outlive the manager. Until Load succeeds, made owns it and any early return deletes it.
    made = std::make_unique<CWarp>(name, &m_Colour, &m_Depth, &m_Shadow, ScreenPixelFormat,
                                   m_pfDepth, m_nWidth, m_nHeight, &m_Folder, m_nShadowType,
                                   &m_pForeground, &m_pBackground);
    warp = made.get();
  }
  if (!warp->Load()) {
    // The failed background is dropped (kept, the next call would answer true without a
    // picture); the current one may have lost its pixels to the attempt and is refilled.
    if (!made) {
      // A cached background is owned by the list, so it is unlinked before it is deleted, and
      // m_pCurrent is cleared if it pointed there.
      m_Cache.Remove(warp);
      if (warp == m_pCurrent) m_pCurrent = nullptr;
      delete warp;
    }
    if (m_pCurrent && m_pCurrent->GetLoadState() != CWarp::kStateCreated) {
      // Lowering the state to loaded makes Load fill the shared images again instead of taking
      // them as still valid.
      m_pCurrent->SetLoadState(CWarp::kStateLoaded);
      m_pCurrent->Load();
    }
    return false;
  }
  // Ownership passes to the cache or, without it, to m_pCurrent at the end of the method. The
  // countdown is set here as well as at the switch below, because the very first background
  // replaces none.
  if (made) {
    if (m_bCache) m_Cache.Insert(warp);
    made.release();
    m_nCountdown = kFullRestores;
  }

  camera.frame.SetPosition(RootFrame, warp->GetPosCam());
  camera.SetProjection(DegreesToRadians(warp->GetFov()), -1, -1, 4, 3);
  // The world position read on the next line has to reflect the position just set, so the frame is
  // updated first.
  camera.frame.UpdateWorld();
  const CVector direction = warp->GetTargetCam() - camera.frame.WorldPosition();
  CQuaternion q(direction, CVector(0.0f, -1.0f, 0.0f));
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // A target on the camera's own position gives no direction: the camera keeps its rotation.
  if (length > 0.0f && std::isfinite(length)) {
    // The quaternion is scaled to unit length before it is used as a rotation.
    q = CQuaternion(q.x / length, q.y / length, q.z / length, q.w / length);
    camera.frame.SetRotation(RootFrame, q);
  }

  if (m_pCurrent && m_pCurrent != warp) {
    // The shared images now hold the new background. If the old one stays cached, this state makes
    // its next Load refill them.
    m_pCurrent->SetLoadState(CWarp::kStateLoaded);
    if (!m_bCache) delete m_pCurrent;
    m_nCountdown = kFullRestores;
  }
  m_pCurrent = warp;
  return true;
}

void CWarpMan::SetShadowType(int32_t type, int32_t shadowWidth, int32_t shadowHeight) {
  m_nShadowWidth = shadowWidth;
  m_nShadowHeight = shadowHeight;
  // The shadow image exists only for type 2: it is freed on leaving that type and created again,
  // at the new size, whenever type 2 is set.
  if (m_nShadowType == 2 && type != 2) m_Shadow.Free();
  m_nShadowType = type;
  if (type == 2)
    m_Shadow.Create(uint32_t(shadowWidth), uint32_t(shadowHeight), CPixelFormat(PFID_Z32), 0, 1);
  if (m_pCurrent) m_pCurrent->SetShadowType(type);
}

void CWarpMan::ResizeShadowSpans(int32_t width, int32_t height) {
  m_ShadowSpans.Resize(width, height);
}

bool CWarpMan::Run() {
  // Every background's own step is done at once: nothing fails here.
  return true;
}

CSpanBuffer& CWarpMan::DirtySpans() { return DirtySpans(CurrentBackBuffer); }

// The backgrounds are 800 x 600 whatever the screen: on a larger screen (1024 x 768) the rest of
// it is no background's, and is cleared at every restore (black, the farthest depth), or what a
// figure or a screen once drew there would stay on it.
void CWarpMan::RestoreBackground(CImage& target, bool partial) {
  if (!m_pCurrent) return;
  // Each call uses up one full copy, whatever partial says: from a countdown of 3, three calls
  // copy the whole rectangle and the fourth is the first to obey partial.
  if (m_nCountdown >= 1) {
    CopyImageRect(target, m_ClipRect, m_Colour, m_ClipRect);
    --m_nCountdown;
  } else if (partial) {
    // CopySpans does not lock the images itself, so its callers hold both locks around it.
    // CopyImageRect takes its own.
    CImageLockScope lockTarget(target, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
    CImageLockScope lockColour(m_Colour, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
    CopySpans(target, DirtySpans(), m_Colour);
  } else {
    CopyImageRect(target, m_ClipRect, m_Colour, m_ClipRect);
  }
  FillBeyond(target, m_Colour, 0);
}

void CWarpMan::RestoreDepth(CImage& target, bool partial) {
  if (!m_pCurrent) return;
  if (partial) {
    CImageLockScope lockTarget(target, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
    CImageLockScope lockDepth(m_Depth, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
    CopySpans(target, DirtySpans(), m_Depth);
  } else {
    CopyImageRect(target, m_ClipRect, m_Depth, m_ClipRect);
  }
  // Bytes of 0xFF make 65535 in a 16-bit depth image, the value of the far plane.
  FillBeyond(target, m_Depth, 0xFF);
}

void CWarpMan::CopyShadowDepth(CImage& target) {
  CImageLockScope lockTarget(target, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
  CImageLockScope lockShadow(m_Shadow, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
  CopySpans(target, m_ShadowSpans, m_Shadow);
}

void CWarpMan::DrawForeground(CImage& target) {
  if (!m_pForeground) return;
  // The loop walks the nodes itself; the set's own iterator is just left at the first sprite.
  m_pForeground->m_pIterator = static_cast<CSpriteE*>(m_pForeground->m_Sprites.GetHead());
  CImageLockScope lockTarget(target, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
  for (CNode* node = m_pForeground->m_Sprites.GetHead(); node; node = node->GetNext())
    static_cast<CSpriteE*>(node)->Draw(target, SPR_CURRENT_FRAME);
}

void CWarpMan::CopySpans(CImage& destination, const CSpanBuffer& spans, const CImage& source) {
  // Pixels of another size would be copied at the wrong offsets and beyond the target's rows.
  if (!(destination.Format() == source.Format())) return;
  // A top row below the bottom row marks a span buffer with nothing recorded.
  if (!destination.Pixels() || !source.Pixels() || spans.topRow > spans.bottomRow) return;
  const size_t bytes = destination.BytesPerPixel();
  const int32_t width = int32_t(std::min(destination.Width(), source.Width()));
  const int32_t height = int32_t(std::min(destination.Height(), source.Height()));
  const int32_t first = std::max(spans.topRow, 0);
  // With no rows in the buffer this gives -1 and the loop does not run.
  const int32_t last = std::min({spans.bottomRow, height - 1, int32_t(spans.rows.size()) - 1});
  const int32_t cell = int32_t(spans.cellSize);
  for (int32_t row = first; row <= last; ++row) {
    uint64_t mask = spans.rows[size_t(row)];
    uint8_t* to = destination.PixelAddress(0, row);
    const uint8_t* from = source.PixelAddress(0, row);
    while (mask) {
      // The leftmost cell of the run is the highest set bit (cell c is bit 63 - c).
      const int32_t start = std::countl_zero(mask);
      // Shifting the run to the top lets the leading ones be counted. With cells 2 to 4 set, start
      // is 2 and run is 3, and the mask then keeps only cells 5 and up. A run reaching cell 63
      // needs the separate case, as shifting a 64-bit value by 64 is undefined.
      const int32_t run = std::countl_one(mask << start);
      mask &= run + start >= 64 ? 0 : ~uint64_t(0) >> (start + run);
      const int32_t x0 = start * cell;
      // The last cells may reach past the image. With 16-pixel cells and a width of 800, a run of
      // 4 from cell 48 covers 768 to 832 and is cut to 800; a run starting beyond the width copies
      // nothing.
      const int32_t x1 = std::min((start + run) * cell, width);
      if (x1 > x0)
        std::memcpy(to + size_t(x0) * bytes, from + size_t(x0) * bytes, size_t(x1 - x0) * bytes);
    }
  }
}

namespace {

// The rectangle clipped to the image's pixels; false when nothing is left.
bool ClipToImage(CRect& rect, const CImage& image) {
  // Edges are inclusive, so the last valid column is the width minus 1 and a rectangle with left
  // equal to right is still one pixel wide.
  rect.left = std::max(rect.left, 0);
  rect.top = std::max(rect.top, 0);
  rect.right = std::min(rect.right, int32_t(image.Width()) - 1);
  rect.bottom = std::min(rect.bottom, int32_t(image.Height()) - 1);
  return rect.left <= rect.right && rect.top <= rect.bottom;
}

}  // namespace

void CWarpMan::CopyImageRect(CImage& destination, const CRect& destinationRect, CImage& source,
                             const CRect& sourceRect) {
  CImageLockScope lockDestination(destination, IMAGE_LOCK_WRITE);
  CImageLockScope lockSource(source, IMAGE_LOCK_READ);
  CRect to = destinationRect, from = sourceRect;
  if (!ClipToImage(to, destination) || !ClipToImage(from, source)) return;
  if (!(destination.Format() == source.Format())) return;
  if (!destination.Pixels() || !source.Pixels()) return;
  // The smaller of the two clipped sizes is copied. A 1024 x 768 clip rectangle over an 800 x 600
  // source gives 600 rows of 800 pixels.
  const int32_t rows = std::min(to.bottom - to.top, from.bottom - from.top) + 1;
  const size_t bytes = size_t(std::min(to.right - to.left, from.right - from.left) + 1) *
                       destination.BytesPerPixel();
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(destination.PixelAddress(to.left, to.top + y),
                source.PixelAddress(from.left, from.top + y), bytes);
}

void CWarpMan::FillBeyond(CImage& target, const CImage& source, uint8_t byte) const {
  const int32_t width = int32_t(source.Width()), height = int32_t(source.Height());
  // Inclusive edges again: a right edge of 799 is covered by a width of 800, while 1023 leaves
  // columns to fill. The target is locked only in that case, and the filling is done by the free
  // function of the same name, which needs the :: to be found from inside this member.
  if (m_ClipRect.right < width && m_ClipRect.bottom < height) return;
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  ::FillBeyond(target, m_ClipRect, width, height, byte);
}
