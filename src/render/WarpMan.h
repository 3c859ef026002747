#pragma once
// The background manager: owns the images every pre-rendered background fills (colour, depth and,
// for shadow type 2, the shadow depth), the current background and, with the memory cache on,
// every background loaded since the last module change. It switches backgrounds when the camera
// tracker changes camera and places that camera like the background's own; each frame the
// renderer has it restore the picture and the depth under what was drawn (wholly, or only the
// dirty spans recorded for the buffer being drawn), copy the shadow depth and draw the foreground
// sprites.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "geometry3d/SpanBuffer.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

class CCamera;
class CSpriteMan;
class CWarp;

class CWarpMan {
 public:
  // Full copies made after a background change before partial restores are allowed.
  static constexpr int32_t kFullRestores = 3;

  // clip null: the whole screen (ScreenWidth x ScreenHeight). One dirty-span buffer per buffer of
  // the display's flip chain (BackBufferCount), each sized to the clip rectangle; the colour image
  // is width x height in ScreenPixelFormat, the depth image in depthFormat.
  CWarpMan(const char* folder, const CPixelFormat& depthFormat, bool cache, bool softBilinear,
           const CRect* clip, int32_t width, int32_t height, int32_t shadowWidth,
           int32_t shadowHeight, int32_t shadowType);
  virtual ~CWarpMan();
  CWarpMan(const CWarpMan&) = delete;
  CWarpMan& operator=(const CWarpMan&) = delete;

  // Makes the named background current (from the cache, or created and loaded) and places the
  // camera on it: position, field of view, and turned toward the background's target. False when
  // the background does not load: nothing changes, a background made for the call is deleted,
  // and the current one still holds the shared images.
  virtual bool SetWarp(const char* name, CCamera& camera);
  void SetShadowType(int32_t type, int32_t shadowWidth, int32_t shadowHeight);
  void ResizeShadowSpans(int32_t width, int32_t height);
  // The per-frame step; false would make the engine's frame step fail.
  bool Run();
  // Copies the picture into the target: the whole clip rectangle for the first three restores
  // after a change and whenever partial is false, else only the dirty spans.
  void RestoreBackground(CImage& target, bool partial);
  // Copies the depth into the target: dirty spans when partial, else the clip rectangle.
  void RestoreDepth(CImage& target, bool partial);
  // Copies the shadow span buffer's spans of the shadow depth image into the target.
  void CopyShadowDepth(CImage& target);
  // Draws every foreground sprite, visible or not, at its current frame.
  void DrawForeground(CImage& target);
  // Module change: deletes every background, the current one included; none is current.
  void EmptyCache();

  // The spans of the buffer's rows from source to destination (row by row, every run of set
  // cells). Nothing is copied when the two pixel formats differ; rows and columns outside either
  // image are skipped.
  static void CopySpans(CImage& destination, const CSpanBuffer& spans, const CImage& source);
  // Each rectangle clipped to its own image; copies the overlap of the two sizes from their
  // top-left corners when both are not empty and the formats are equal.
  static void CopyImageRect(CImage& destination, const CRect& destinationRect, CImage& source,
                            const CRect& sourceRect);
  // The part of the clip rectangle that lies in the target but beyond `source` (right of its
  // width, below its height) filled with `byte`: nothing when the source covers the rectangle.
  void FillBeyond(CImage& target, const CImage& source, uint8_t byte) const;

  // The dirty spans of the flip-chain buffer being drawn (CurrentBackBuffer).
  CSpanBuffer& DirtySpans();
  CSpanBuffer& DirtySpans(uint32_t buffer) { return m_DirtySpans[buffer % m_DirtySpans.size()]; }
  size_t DirtySpanCount() const { return m_DirtySpans.size(); }
  CSpanBuffer& ShadowSpans() { return m_ShadowSpans; }
  const CRect& ClipRect() const { return m_ClipRect; }
  void SetClipRect(const CRect& rect) { m_ClipRect = rect; }
  CWarp* Current() const { return m_pCurrent; }
  const CNodeList& Cache() const { return m_Cache; }
  bool CacheOn() const { return m_bCache; }
  bool SoftBilinear() const { return m_bSoftBilinear; }
  int32_t Countdown() const { return m_nCountdown; }
  // Whole backgrounds again for the next frames (the window was covered).
  void RedrawFully() { m_nCountdown = kFullRestores; }

  // The whole background is copied during the next `frames` frames (the view grew, a box over
  // it went away, a video drew over the screen).
  void RedrawFully(int32_t frames) { m_nCountdown = frames; }
  int32_t ShadowType() const { return m_nShadowType; }
  CMipImage& ColourImage() { return m_Colour; }
  CMipImage& DepthImage() { return m_Depth; }
  CMipImage& ShadowImage() { return m_Shadow; }
  CSpriteMan* Foreground() const { return m_pForeground; }
  CSpriteMan* Background() const { return m_pBackground; }
  const CStrn& Folder() const { return m_Folder; }

 private:
  bool m_bCache;
  CRect m_ClipRect;
  bool m_bSoftBilinear;
  std::vector<CSpanBuffer> m_DirtySpans;
  CSpanBuffer m_ShadowSpans;
  CNodeList m_Cache;  // of CWarp, owned
  CWarp* m_pCurrent = nullptr;
  CMipImage m_Colour;
  CMipImage m_Depth;
  CMipImage m_Shadow;
  int32_t m_nCountdown = kFullRestores;
  int32_t m_nWidth;
  int32_t m_nHeight;
  int32_t m_nShadowWidth;
  int32_t m_nShadowHeight;
  int32_t m_nShadowType;
  CPixelFormat m_pfDepth;
  CStrn m_Folder;
  CSpriteMan* m_pBackground = nullptr;
  CSpriteMan* m_pForeground = nullptr;
};
