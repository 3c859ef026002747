#pragma once
// The scene renderer: composes one frame of the game world over the pre-rendered background of
// the camera's module: the background, its sprites and its depth, the entities in 3D with their
// lamps, blob or projected shadows and shade tint, the translucent faces farthest first, and
// last the alpha rectangles. It keeps the screen areas drawn over in the background manager's
// dirty spans when partial blitting is on.
//
// With a 3D device the passes draw through the Direct3D mesh renderer and the polygon buffer.
// In software mode no device is touched: the entities are drawn by the software drawers on the
// renderer's rasterizer state, depth-tested against the background's depth, and the blob
// shadows and alpha rectangles go through the software flush of translucent faces.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "framework/DirectDraw.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Material.h"
#include "geometry3d/SpanBuffer.h"
#include "geometry3d/Vector.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"
#include "raster/RasterState.h"
#include "render/D3DDrawState.h"
#include "render/MeshRaster.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

class CEntite;
class CFrame;
class CGCamera;
class CGLight;
class CWarpMan;

namespace platform {
class IDirect3DDevice;
}

// What the renderer asks of the world: the object manager's walks and the decor manager's
// lamps, shadow frames and shade maps, by module. The world engine implements it over its
// managers (CRenderWorldOf below); tests record through a fake.
class IRenderWorld {
 public:
  virtual ~IRenderWorld() = default;
  // The shown entities of the module and of the modules linked to it (null at the end).
  virtual CEntite* GetFirstEntite(int32_t module) = 0;
  virtual CEntite* GetNextEntite(int32_t module) = 0;
  // The effect entities of the module.
  virtual CEntite* GetFirstEntiteVFX(int32_t module) {
    (void)module;
    return nullptr;
  }
  virtual CEntite* GetNextEntiteVFX(int32_t module) {
    (void)module;
    return nullptr;
  }
  // The frame blob shadows are cast from (the module's "Ombre" lamp) and the light frame of
  // projected shadows; false when the module has none.
  virtual bool ShadowFrame(int32_t module, CFrame& frame) = 0;
  virtual bool ShadowLightFrame(int32_t module, CFrame& frame) = 0;
  // The darkest a shadow may make the floor, percent.
  virtual int32_t ModuleShadowLevel(int32_t module) = 0;
  virtual bool Shaded(const CVector& position, int32_t module) = 0;
  virtual CGLight* GetAmbientLight(int32_t module) = 0;
  virtual CGLight* GetFirstLight(int32_t module) = 0;
  virtual CGLight* GetNextLight(int32_t module) = 0;
  virtual CGLight* GetFirstMapLight(int32_t module) = 0;
  virtual CGLight* GetNextMapLight(int32_t module) = 0;
  // True when a shade map is active in the module.
  virtual bool ShadeMap(int32_t module) = 0;
  // The folder the shadow and plaque textures are read from (data folder + texture folder).
  virtual const char* TextureFolder() = 0;
  // The screen rectangle the mouse cursor was last drawn in; false when there is none.
  virtual bool MouseRect(CRect& rect) {
    (void)rect;
    return false;
  }
};

// IRenderWorld over an object manager and a decor manager of the usual operations.
template <class ObjMan, class DecMan>
class CRenderWorldOf : public IRenderWorld {
 public:
  CRenderWorldOf(ObjMan& objects, DecMan& decor) : m_Objects(objects), m_Decor(decor) {}
  CEntite* GetFirstEntite(int32_t module) override {
    return m_Objects.GetFirstEntite(module, true, false, false);
  }
  CEntite* GetNextEntite(int32_t module) override {
    return m_Objects.GetNextEntite(module, true, false, false);
  }
  // The running effect entities of the module and of those linked to it: the walk's show-all
  // flag (for placing effects) would also give stopped, ended and never started ones, of any
  // module, which would then stand frozen wherever they were left.
  CEntite* GetFirstEntiteVFX(int32_t module) override {
    return m_Objects.GetFirstEntiteVFX(module, false);
  }
  CEntite* GetNextEntiteVFX(int32_t module) override {
    return m_Objects.GetNextEntiteVFX(module, false);
  }
  bool ShadowFrame(int32_t module, CFrame& frame) override {
    float factor = 0.0f;
    return m_Decor.ShadowFrame(module, frame, factor);
  }
  bool ShadowLightFrame(int32_t module, CFrame& frame) override {
    return m_Decor.ShadowLightFrame(module, frame);
  }
  int32_t ModuleShadowLevel(int32_t module) override { return m_Decor.ModuleShadowLevel(module); }
  bool Shaded(const CVector& position, int32_t module) override {
    return m_Decor.Shaded(position, module);
  }
  CGLight* GetAmbientLight(int32_t module) override { return m_Decor.GetAmbientLight(module); }
  CGLight* GetFirstLight(int32_t module) override { return m_Decor.GetFirstLight(module); }
  CGLight* GetNextLight(int32_t module) override { return m_Decor.GetNextLight(module); }
  CGLight* GetFirstMapLight(int32_t module) override { return m_Decor.GetFirstMapLight(module); }
  CGLight* GetNextMapLight(int32_t module) override { return m_Decor.GetNextMapLight(module); }
  bool ShadeMap(int32_t module) override { return m_Decor.ShadeMap(module); }
  const char* TextureFolder() override {
    const char* objects = m_Objects.m_ObjectsFolder.GetBuffer();
    const char* textures = m_Objects.m_TextureFolder.GetBuffer();
    m_Folder = std::string(objects ? objects : "") + (textures ? textures : "");
    return m_Folder.c_str();
  }

 private:
  ObjMan& m_Objects;
  DecMan& m_Decor;
  std::string m_Folder;
};

// A translucent textured plaque darkening part of the screen: id = the caller's id, priority =
// the level (0..255, above counts as 255).
class CAlphaRect : public CNode {
 public:
  CAlphaRect(uint32_t id, const CRect& rect, uint32_t level)
      : CNode(int32_t(id), int32_t(level)),
        left(rect.left),
        top(rect.top),
        right(rect.right),
        bottom(rect.bottom) {}
  int32_t left, top, right, bottom;
};

// A blob shadow of one frame: its corners in the plaque's own frame, its world position and its
// grey colour.
class CShadowPlaque : public CNode {
 public:
  explicit CShadowPlaque(int32_t id) : CNode(id, 0) {}
  // Corner 0 to 3; a larger index is a programming error.
  const CVector& Corner(uint32_t index) const;
  CVector corners[4];
  CVector position;
  uint32_t colour = 0;
};

class CRender {
 public:
  // The view rectangle may be null (the whole screen); shadow type 0 none, 1 blob, 2 projected.
  CRender(CWarpMan* warpMan, const CRect* view, int32_t shadowType, int32_t shadowSize,
          int32_t secondSize, uint8_t perEntityLights, IRenderWorld* world = nullptr);
  ~CRender();
  CRender(const CRender&) = delete;
  CRender& operator=(const CRender&) = delete;

  void SetWorld(IRenderWorld* world) { m_pWorld = world; }
  // The format the rasterizer's depth images take (the background manager's depth is made in it
  // by the world engine).
  const CPixelFormat& DepthFormat() const { return m_DepthFormat; }
  void SetPartialBlit(bool on) { m_bPartialBlit = on; }
  // The device the passes draw on (tests); null, the default, is the framework's 3D device.
  void SetDevice(platform::IDirect3DDevice* device);

  void LoadPlaque();
  void LoadShadows();
  void SetShadowType(int32_t type, int32_t size, int32_t secondSize);
  void SetWarpMan(CWarpMan* warpMan);
  // Inclusive bounds: top y, bottom y + height - 1, right x + width - 1, left x.
  void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height);
  void GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;

  // One frame with the tracker's camera into the target (the back buffer); depth is the 3D
  // device's z-buffer, null in software mode.
  void Render(CGCamera& camera, CImage& target, CImage* depth, uint32_t unused = 0);

  void AddAlphaRect(uint32_t id, const CRect& rect, uint32_t level);
  // False, with a warning, when no rectangle has the id.
  bool RemAlphaRect(uint32_t id);
  // False when no rectangle has the id.
  bool GetAlphaRect(uint32_t id, CRect& rect) const;
  void DrawAlphaRects();

  void PrepareEntites(CCamera& camera, int32_t module, bool shadows, CNodeList& plaques);
  void UpdateEntiteVisibility(CEntite& entity, CCamera& camera);
  void PrepareEntiteShadow(CEntite& entity, CCamera& camera, int32_t module, bool shadows,
                           CNodeList& plaques);
  void RenderEntites(CCamera& camera, int32_t module, bool shadows, CNodeList& plaques);
  void DrawShadowPlaques(CCamera& camera, CNodeList& plaques, int32_t module);
  // Projected shadows (type 2, 3D device): the entity's elements into the shadow depth image as
  // the depth camera sees them; its silhouette from the shadow camera; every caster's silhouette
  // projected into the shadow surface.
  void DrawEntiteShadowDepth(CEntite& entity);
  void DrawEntiteSilhouette(CEntite& entity);
  void DrawProjectedShadows(int32_t module);
  // The kind of shadow the frame draws: projected shadows fall back to blob shadows in software
  // mode.
  int32_t FrameShadowType() const;

  // The arithmetic of the passes, exposed for their callers' checks.
  // One frame of shade tint: 25 per channel toward black in shade, toward white outside (above
  // 230 becomes 255), alpha 255.
  static uint32_t ShadeTintStep(uint32_t argb, bool inShade);
  // The grey of a blob plaque: opacity x 255, or in software opacity x (level x 255 / 100).
  static uint32_t PlaqueGrey(float opacity, int32_t level, bool software);
  // The grey of a projected shadow: (1 - opacity) x 255, not below 255 - level x 255 / 100.
  static uint32_t ProjectedShadowGrey(float opacity, int32_t level);
  // A lamp's second colour at distance d for fade distances inner, outer; false when the lamp is
  // left out (d equal to inner or outer).
  static bool FadeLamp(float d, int32_t inner, int32_t outer, const CColor& base, CColor& out);
  // The render flags of one element before lighting.
  static uint32_t ElementFlags(int32_t cameraMode, bool skinned, uint32_t meshFlags, bool lights);
  // A point of a shadow image of side size as a screen point of a view width x height.
  static CPoint ScaleOutlinePoint(const CPoint& point, int32_t size, int32_t width, int32_t height);

  // Members, in the order they are built.
  CWarpMan* m_pWarpMan;
  CPixelFormat m_DepthFormat;
  CCamera m_ShadowCamera;
  CMeshRender m_ShadowPipeline{2048, 2048, 0};
  CMeshRender m_MeshRender{2048, 2048, 16};
  CD3DDrawState m_DrawState;
  RasterState m_RasterState;
  CMeshRasterState m_Raster{m_RasterState};
  uint8_t m_SoftOptions[2] = {1, 1};  // monochrome shading, depth test
  uint8_t m_ShadowOption = 0;
  CD3DPolyBuffer m_PolyBuffer;
  CRect m_ViewRect;
  CTextureEntry m_ShadowTexture;
  CMaterial m_ShadowMaterial;
  Vexagen::CDirectDrawSurface m_ShadowSurface;
  int32_t m_nShadowSize;
  int32_t m_nSecondSize;
  uint8_t m_bPerEntityLights;
  CMemoryImage m_ShadowDepth;
  std::vector<uint8_t> m_ShadowDepthBytes;
  CCamera m_DepthCamera;
  int32_t m_nShadowType;
  uint32_t m_ViewOrigin[2] = {0, 0};
  uint32_t m_ViewSize[2] = {0, 0};
  CTextureEntry m_PlaqueTexture;
  CNodeList m_AlphaRects;
  CMaterial m_PlaqueMaterial;

  // Software mode: the depth buffer of the rasterizer, the target's size: the background's
  // depth as the rasterizer's 32-bit depth, the farthest depth beyond the background.
  CMemoryImage m_SoftDepth;
  std::vector<uint8_t> m_SoftDepthBytes;
  // The target of the frame being drawn (software mode binds it to the rasterizer).
  CImage* m_pTarget = nullptr;
  IRenderWorld* m_pWorld = nullptr;
  // The configuration's partial blitting ([Display] "Blit partiel"), read at every frame.
  bool m_bPartialBlit = false;
  // Lighting time of the entity pass, seconds.
  double m_dLightingTime = 0.0;

 private:
  platform::IDirect3DDevice* Device() const;
  bool Software() const;
  void DefaultStates(platform::IDirect3DDevice& device);
  void BuildSharedLights(int32_t module);
  void BuildEntityLights(CEntite& entity, int32_t module);
  void AppendMapLight(int32_t module);
  void DrawElement(CCamera& camera, CEntite& entity, CFrame& frame, const CMesh& mesh);
  void DrawEntity(CCamera& camera, CEntite& entity, int32_t module, bool effect);
  void DrawShadowPlaquesSoft(CCamera& camera, CNodeList& plaques);
  void AddPlaqueFace(CCamera& camera, const CShadowPlaque& plaque);
  void DrawAlphaRectsSoft();
  // The deferred faces drawn in software over everything (no depth test).
  void FlushAlphaSoftWithoutDepth();
  void MultiplyShadowSurface();
  // The entity's projected-shadow outline for the frame, marked in the dirty spans.
  void PrepareShadowOutline(CEntite& entity);
  // The drawable elements of the entity through the shadow pipeline, as the camera sees them,
  // with the rasterizer's routine already chosen; the base render flags give the transform.
  void DrawShadowElements(CCamera& camera, CEntite& entity);
  // The background's 16-bit depth as 32-bit rasterizer depth, over the view rectangle; the
  // farthest depth where the view reaches beyond the background.
  void ConvertSoftDepth();
  // The part of the view rectangle on the drawing target (a script may move the view off the
  // screen); false when none of it is.
  bool ViewOnTarget(CRect& rect) const;
  // False, drawing nothing, when none of the view is on the target.
  bool BeginSoft();
  void EndSoft();
  CSpanBuffer* Dirty();

  platform::IDirect3DDevice* m_pDevice = nullptr;
  bool m_bPartial = false;
  bool m_bMapLightAdded = false;
  bool m_bSoftBegun = false;
};

// The renderer of the current game, set by its constructor and cleared by its destructor.
extern CRender* TheSceneRender;
