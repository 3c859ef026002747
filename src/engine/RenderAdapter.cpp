/*
 * Puts a CRender behind the engine's renderer interface and forwards calls to it. The renderer
 * reads the scene through World, which adds the owner's cursor rectangle and hides effects when
 * there is no effect manager. World is built first because the renderer receives a plain pointer
 * to it.
 */
#include "engine/RenderAdapter.h"

#include <algorithm>

#include "decor/DecMan.h"
#include "world/ObjMan.h"

// The renderer's view of the world, with the cursor rectangle the owner gives.
class CGRenderAdapter::World : public CRenderWorldOf<CObjMan, CDecMan> {
 public:
  World(CObjMan& objects, CDecMan& decor, std::function<bool(CRect&)> mouseRect)
      : CRenderWorldOf(objects, decor), m_Objects(objects), m_MouseRect(std::move(mouseRect)) {}
  // Without a function the answer is false and the rectangle is untouched; calling an empty
  // std::function would throw.
  bool MouseRect(CRect& rect) override { return m_MouseRect && m_MouseRect(rect); }
  // A world engine made without an effect manager has no effect entities.
  CEntite* GetFirstEntiteVFX(int32_t module) override {
    // Tested on each call, so the answer follows the effect manager's presence at that moment.
    return m_Objects.m_pFXMan ? CRenderWorldOf::GetFirstEntiteVFX(module) : nullptr;
  }
  CEntite* GetNextEntiteVFX(int32_t module) override {
    return m_Objects.m_pFXMan ? CRenderWorldOf::GetNextEntiteVFX(module) : nullptr;
  }

 private:
  CObjMan& m_Objects;
  std::function<bool(CRect&)> m_MouseRect;
};

CGRenderAdapter::CGRenderAdapter(CObjMan* objects, CDecMan* decor, const CGRenderArgs& args,
                                 CRenderAdapterOptions options) {
  // If either manager is null, no World is made and the renderer gets a null world.
  if (objects && decor)
    m_pWorld = std::make_unique<World>(*objects, *decor, std::move(options.mouseRect));
  // The background manager is made after the renderer (it needs the renderer's depth format):
  // it comes through SetWarpMan.
  m_pRender = std::make_unique<CRender>(nullptr, nullptr, args.shadowMode, args.shadowWidth,
                                        args.shadowHeight, uint8_t(args.perEntityLights ? 1 : 0),
                                        m_pWorld.get());
  m_pRender->SetPartialBlit(options.partialBlit);
}

// Defined here, where World is complete, as its unique_ptr needs. The renderer is declared after
// World and so is destroyed first, while its pointer still holds.
CGRenderAdapter::~CGRenderAdapter() = default;

void CGRenderAdapter::SetWarpMan(CWarpMan* warpMan) { m_pRender->SetWarpMan(warpMan); }

CPixelFormat CGRenderAdapter::DepthFormat() const { return m_pRender->DepthFormat(); }

void CGRenderAdapter::Render(CGCamera& camera, CImage& target, CImage* depthTarget, uint32_t word) {
  m_pRender->Render(camera, target, depthTarget, word);
}

void CGRenderAdapter::SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_pRender->SetViewRect(x, y, width, height);
}

void CGRenderAdapter::GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  m_pRender->GetViewRect(x, y, width, height);
}

void CGRenderAdapter::AddAlphaRect(uint32_t id, const CRect& rect, int32_t level) {
  // Clamped before the cast, which would turn -1 into 4294967295.
  m_pRender->AddAlphaRect(id, rect, uint32_t(std::max(level, 0)));
}

bool CGRenderAdapter::RemAlphaRect(uint32_t id) { return m_pRender->RemAlphaRect(id); }

bool CGRenderAdapter::GetAlphaRect(uint32_t id, CRect& rect) const {
  return m_pRender->GetAlphaRect(id, rect);
}

GRenderFactory MakeGRenderFactory(CRenderAdapterOptions options) {
  // The options are captured by copy, so the factory can be kept and called more than once.
  return [options](const CGRenderArgs& args) -> std::unique_ptr<IGRender> {
    return std::make_unique<CGRenderAdapter>(args.objects, args.decor, args, options);
  };
}
