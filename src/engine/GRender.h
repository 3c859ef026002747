#pragma once
// What the world engine asks of the scene renderer it builds at Init: the frame, the background
// manager it draws from, the depth format of its depth images, the view rectangle and the alpha
// rectangles drawn last. The renderer implements it; the tests use a recording fake.
#include <cstdint>
#include <functional>
#include <memory>

#include "image/PixelFormat.h"
#include "image/Rect.h"

class CDecMan;
class CGCamera;
class CImage;
class CObjMan;
class CWarpMan;

class IGRender {
 public:
  virtual ~IGRender() = default;
  virtual void SetWarpMan(CWarpMan* warpMan) = 0;
  virtual CPixelFormat DepthFormat() const = 0;
  // One frame seen by the camera into the target (depth target may be null); the word is passed
  // on unread.
  virtual void Render(CGCamera& camera, CImage& target, CImage* depthTarget, uint32_t word) = 0;
  virtual void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
  virtual void AddAlphaRect(uint32_t id, const CRect& rect, int32_t level) = 0;
  // False, with the renderer's warning, when no rectangle has the id.
  virtual bool RemAlphaRect(uint32_t id) = 0;
  virtual bool GetAlphaRect(uint32_t id, CRect& rect) const = 0;
};

// The renderer's construction: no view rectangle (the whole screen), the shadow settings, the
// per-entity lights switch and the managers whose entities and lamps it draws.
struct CGRenderArgs {
  int32_t shadowMode = 1;
  int32_t shadowWidth = 256;
  int32_t shadowHeight = 256;
  bool perEntityLights = false;
  CObjMan* objects = nullptr;
  CDecMan* decor = nullptr;
};
using GRenderFactory = std::function<std::unique_ptr<IGRender>(const CGRenderArgs&)>;
