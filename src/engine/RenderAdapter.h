#pragma once
// The world engine's renderer: the scene renderer CRender behind the engine's IGRender, drawing
// the entities of the engine's object manager with the lamps, shadow frames and shade maps of
// its decor manager.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/GRender.h"
#include "render/Render.h"

class CDecMan;
class CObjMan;

// What the owner knows and the renderer cannot read itself.
struct CRenderAdapterOptions {
  bool partialBlit = false;               // the configuration's partial blitting
  std::function<bool(CRect&)> mouseRect;  // the cursor's last screen rectangle (empty: none)
};

class CGRenderAdapter : public IGRender {
 public:
  // Either manager may be null: the renderer then draws the background alone.
  CGRenderAdapter(CObjMan* objects, CDecMan* decor, const CGRenderArgs& args,
                  CRenderAdapterOptions options = {});
  ~CGRenderAdapter() override;

  void SetWarpMan(CWarpMan* warpMan) override;
  CPixelFormat DepthFormat() const override;
  void Render(CGCamera& camera, CImage& target, CImage* depthTarget, uint32_t word) override;
  void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const override;
  // A negative level counts as 0.
  void AddAlphaRect(uint32_t id, const CRect& rect, int32_t level) override;
  bool RemAlphaRect(uint32_t id) override;
  bool GetAlphaRect(uint32_t id, CRect& rect) const override;

  CRender& Renderer() { return *m_pRender; }

 private:
  class World;
  std::unique_ptr<World> m_pWorld;
  std::unique_ptr<CRender> m_pRender;
};

// The engine's renderer maker: a CGRenderAdapter over the managers the engine hands it.
GRenderFactory MakeGRenderFactory(CRenderAdapterOptions options = {});
