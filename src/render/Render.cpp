/*
 * Draws the moving part of a frame over a background held by a warp manager, either through a
 * Direct3D device or with a software rasterizer. A frame runs in fixed stages: the entities are
 * prepared, which settles their visibility and shadows and collects the dirty spans; the
 * background, foreground and depth are restored; then shadows, entities, effects and alpha
 * rectangles are drawn in that order. The dirty spans link one partial frame to the next, since
 * the areas marked in one frame are erased at the start of the following one. Lamps, deferred
 * faces and material modes sit in one shared mesh renderer, so each pass clears or resets what it
 * uses. Projected shadows take a second pipeline that rasterizes in software, and their result is
 * multiplied over the screen by the device.
 */
#include "render/Render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>

#include "common/Log.h"
#include "framework/Clock.h"
#include "framework/DebugStream.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "framework/Input.h"
#include "framework/Keys.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Hull.h"
#include "geometry3d/Mesh.h"
#include "geometry3d/ShadowProjector.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "platform/Clock.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "raster/RasterContext.h"
#include "render/Display.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/Objet.h"

// Set at the end of the constructor, so the last renderer built is the one seen here; the
// destructor clears it only while it still points to that same object.
CRender* TheSceneRender = nullptr;

namespace {

using namespace platform;

// Stage-0 texture coordinates of the pipeline, and the mode that scales and offsets them.
constexpr uint32_t kStage0Mesh = CGeometryPipeline::kTexMesh;
constexpr uint32_t kStage0Scaled = CGeometryPipeline::kTexScaled;
// The alpha rectangles lie just in front of the far plane, on top of everything else.
constexpr float kPlaqueDepth = 0.99999f;
// Debug keys of the shared lamps' attenuation (numpad 8, 2, 7, 1).
constexpr int kKeyLinearDown = 72;
constexpr int kKeyLinearUp = 80;
constexpr int kKeyQuadraticDown = 71;
constexpr int kKeyQuadraticUp = 79;

// The rule of the background's 16-bit depth: d = A - w x C, w the reciprocal depth.
constexpr double kRenderDepthA = 1.0101009607315063;
// Solved for w, d = 0 gives about 0.01 and d = 1 about 0.0001, the reciprocals of depths 100 and
// 10000. ConvertSoftDepth relies on this inverse, so A and C must change together with the
// background's depth.
constexpr double kRenderDepthC = 101.01010131835938;
constexpr double kDepthUnits = 2147483648.0;  // rasterizer depth per unit of reciprocal depth

// Repeats one level in all four ARGB bytes, alpha included, so 0x40 gives 0x40404040. The level
// must not exceed 255, or its upper bits would spill into the neighbouring channels; callers clamp
// it first.
uint32_t Grey(uint32_t g) { return g << 24 | g << 16 | g << 8 | g; }

CVector WorldPosition(CFrame& frame) {
  CVector p;
  frame.GetPosition(p, RootFrame);
  return p;
}

// The frame the element is drawn with: the first skeleton frame for a skinned object.
bool Skinned(const CEntite& entity) {
  // Both the type and the entity need skeleton frames. DrawElement takes the front element of the
  // entity's skeleton on the strength of this test alone.
  return entity.m_pType && !entity.m_pType->m_SkeletonSet.elements.empty() &&
         !entity.m_SkeletonSet.elements.empty();
}

// The size test comes first so that an unnamed element, which is drawable, is not indexed. The
// shadow passes use this rule; DrawEntity applies the same "_" test itself, but not to effects.
bool Drawable(const CFrameElement& element) {
  return element.mesh && !(element.name.size() && element.name[0] == '_');
}

}  // namespace

// The clamp keeps the read inside the four corners even when the assertion does not stop
// execution: index 7 yields corner 3.
const CVector& CShadowPlaque::Corner(uint32_t index) const {
  VX_ASSERT(index < 4);
  return corners[std::min<uint32_t>(index, 3)];
}

// ---------------------------------------------------------------------------------------------
// Construction and set-up.

CRender::CRender(CWarpMan* warpMan, const CRect* view, int32_t shadowType, int32_t shadowSize,
                 int32_t secondSize, uint8_t perEntityLights, IRenderWorld* world)
    : m_pWarpMan(warpMan),
      m_nShadowSize(shadowSize),
      m_nSecondSize(secondSize),
      m_bPerEntityLights(perEntityLights),
      m_nShadowType(shadowType),
      m_pWorld(world) {
  m_PolyBuffer.Reset();
  m_ViewRect = CRect();
  Vexagen::DebugStream << "D\xE9"
                          "but constructeur CRender "
                       << std::endl;
  m_RasterState.GetZBufferFormat(m_DepthFormat);
  // The mesh renderer is wired to one back end for its whole life: the vertex buffer and draw
  // state for a device, or the rasterizer and its options in software.
  if (!SoftwareRendering) {
    m_MeshRender.polyBuffer = &m_PolyBuffer;
    m_MeshRender.drawState = &m_DrawState;
    CheckCaps(m_DrawState, 0);
    m_DrawState.m_bModulate = 1;
  } else {
    // No device in software mode: the software drawers on the renderer's rasterizer state.
    m_MeshRender.raster = &m_Raster;
    // The options are shared by address, which is how FlushAlphaSoftWithoutDepth can change one of
    // them around a single flush.
    m_MeshRender.softOptions = m_SoftOptions;
  }
  LoadShadows();
  LoadPlaque();
  // Rectangles here include their right and bottom pixels, so an 800 x 600 screen gives 0, 0, 799,
  // 599.
  m_ViewRect = view ? *view : CRect(0, 0, ScreenWidth - 1, ScreenHeight - 1);
  m_ViewOrigin[0] = m_ViewOrigin[1] = 0;
  // Render sets up the camera from the view origin and size, while clipping uses m_ViewRect;
  // SetViewRect changes only the latter. The max keeps a negative screen size from turning into a
  // huge unsigned one.
  m_ViewSize[0] = uint32_t(std::max(ScreenWidth, 0));
  m_ViewSize[1] = uint32_t(std::max(ScreenHeight, 0));
  Vexagen::DebugStream << "Fin constructeur CRender " << std::endl;
  TheSceneRender = this;
}

// The renderer owns the alpha rectangles still in its list and frees them here.
CRender::~CRender() {
  m_AlphaRects.DeleteAll();
  if (TheSceneRender == this) TheSceneRender = nullptr;
}

void CRender::SetDevice(platform::IDirect3DDevice* device) {
  m_pDevice = device;
  m_PolyBuffer.SetDevice(device);
}

// A device given through SetDevice takes precedence over the global one. The result is null in
// software mode and may be null otherwise, so callers test it before drawing.
platform::IDirect3DDevice* CRender::Device() const {
  if (Software()) return nullptr;
  return m_pDevice ? m_pDevice : Vexagen::D3DDeviceInterface.get();
}

bool CRender::Software() const { return SoftwareRendering; }

// Gives the shadow type really drawn: projected shadows (2) become blob shadows (1) in software
// mode. Code that chooses between the two techniques must ask this rather than read m_nShadowType.
int32_t CRender::FrameShadowType() const {
  return m_nShadowType == 2 && Software() ? 1 : m_nShadowType;
}

// Null without a warp manager, so each use tests the pointer before adding an area.
CSpanBuffer* CRender::Dirty() { return m_pWarpMan ? &m_pWarpMan->DirtySpans() : nullptr; }

// Loads the image used by the alpha rectangles. The device path supplies formats for plain, keyed
// and alpha textures; the software path forces a software image in the screen's format.
void CRender::LoadPlaque() {
  if (!Software()) {
    CNamedTextureLoader loader;
    loader.m_PlainFormat = ScreenPixelFormat;
    loader.m_KeyedFormat = KeyedTexturePixelFormat;
    loader.m_AlphaFormat = AlphaTexturePixelFormat;
    loader.m_bColorKeyed = true;
    loader.m_Folder = m_pWorld ? m_pWorld->TextureFolder() : "";
    loader.Load("Plak_ST.tga", m_PlaqueTexture);
  } else {
    // The software flush of the alpha rectangles draws with the texture's image.
    CNamedTextureLoader loader;
    loader.m_PlainFormat = ScreenPixelFormat;
    loader.m_Folder = m_pWorld ? m_pWorld->TextureFolder() : "";
    loader.m_bForceSoftware = true;
    loader.Load("Plak_ST.tga", m_PlaqueTexture);
  }
  // The material points into a member of the renderer, so the pointer stays good when
  // SetShadowType loads the texture again.
  m_PlaqueMaterial.texture = &m_PlaqueTexture.texture;
}

void CRender::LoadShadows() {
  // Projected shadows fall back to blob shadows in software mode, so type 2 loads the blob
  // texture too.
  if (m_nShadowType == 1 || m_nShadowType == 2) {
    CNamedTextureLoader loader;
    loader.m_PlainFormat = ScreenPixelFormat;
    loader.m_KeyedFormat = KeyedTexturePixelFormat;
    loader.m_AlphaFormat = AlphaTexturePixelFormat;
    loader.m_bColorKeyed = true;
    loader.m_Folder = m_pWorld ? m_pWorld->TextureFolder() : "";
    loader.Load(Software() ? "ombre.tga" : "ombreH.tga", m_ShadowTexture);
    m_ShadowMaterial.texture = &m_ShadowTexture.texture;
    // About 0.502, a half grey. It is just a starting value: AddPlaqueFace replaces the diffuse
    // colour with each plaque's own.
    const float c = 128.0f * 0.003921569f;
    m_ShadowMaterial.diffuse = CColor{c, c, c, c};
    m_ShadowMaterial.flags = 0x3000001;
  }
  if (m_nShadowType != 1 && m_nShadowType != 2) return;
  // The shadow camera sees a 128 x 128 image, centred at 64, under an angle of pi / 9, or 20
  // degrees. Its position and rotation are set later, in Render and PrepareEntites.
  m_ShadowCamera.SetCenter(64.0f, 64.0f);
  m_ShadowCamera.SetViewport(0, 127, 127, 0);
  m_ShadowCamera.SetProjection(3.1415927f * 0.11111111f, 128, 128, 128, 128);
  m_ShadowCamera.SetNear(100.0f);
  m_ShadowCamera.SetFar(10000.0f);
  m_ShadowCamera.name = "camShadows";
  m_ShadowPipeline.raster = &m_Raster;
  m_ShadowPipeline.softOptions = &m_ShadowOption;
  // A size of zero or less becomes 1, so that the surface, the centre and the viewport below stay
  // valid.
  const int32_t size = std::max(m_nShadowSize, 1);
  if (m_nShadowType == 2 && !Software()) {
    // The square screen-shadow texture, white until a shadow is multiplied into it.
    m_ShadowSurface.Initialize(uint32_t(size), uint32_t(size), CPixelFormat(PFID_A4R4G4B4), 0x11);
    if (m_ShadowSurface.Surface()) Vexagen::Clear(m_ShadowSurface, CColor32(0xffffffffu));
  }
  // This camera looks from the viewer's place into the square shadow image. Render overwrites its
  // angle, near and far planes and frame from the view camera in each frame, but the centre and
  // viewport set here remain.
  m_DepthCamera.SetCenter(float(size) * 0.5f, float(size) * 0.5f);
  m_DepthCamera.SetViewport(0, size - 1, size - 1, 0);
  m_DepthCamera.SetProjection(3.1415927f * 0.42222222f, size, size, ScreenHeight, ScreenWidth);
  m_DepthCamera.SetNear(100.0f);
  m_DepthCamera.SetFar(10000.0f);
  m_DepthCamera.name = "Default";
}

// Reloads the textures and cameras for the new type. The shadow depth image is allocated by
// SetWarpMan from m_nShadowSize, so call that afterwards for the image to follow a new size.
void CRender::SetShadowType(int32_t type, int32_t size, int32_t secondSize) {
  m_nShadowType = type;
  m_nShadowSize = size;
  m_nSecondSize = secondSize;
  LoadShadows();
  LoadPlaque();
}

// Besides storing the manager, this allocates the depth image that projected shadows test for
// before doing anything; the constructor does not, so those shadows need this call.
void CRender::SetWarpMan(CWarpMan* warpMan) {
  m_pWarpMan = warpMan;
  if (m_nShadowType == 2 && !Software()) {
    const uint32_t size = uint32_t(std::max(m_nShadowSize, 1));
    // The vector owns the memory and the image only refers to it, so a new assign must be followed
    // by a new Attach. At 4 bytes per pixel, a size of 256 takes 262144 bytes.
    m_ShadowDepthBytes.assign(size_t(size) * size * 4, 0);
    m_ShadowDepth.Attach(size, size, CPixelFormat(PFID_Z32), m_ShadowDepthBytes.data());
    if (m_pWarpMan) m_pWarpMan->ResizeShadowSpans(int32_t(size), int32_t(size));
  }
}

void CRender::SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  // The last column and row are included: x = 10 with width 100 ends at 109. GetViewRect adds the
  // 1 back.
  m_ViewRect = CRect(x, y, x + width - 1, y + height - 1);
  if (m_pWarpMan) m_pWarpMan->SetClipRect(m_ViewRect);
}

void CRender::GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const {
  x = m_ViewRect.left;
  y = m_ViewRect.top;
  width = m_ViewRect.right - m_ViewRect.left + 1;
  height = m_ViewRect.bottom - m_ViewRect.top + 1;
}

// ---------------------------------------------------------------------------------------------
// Arithmetic of the passes.

uint32_t CRender::ShadeTintStep(uint32_t argb, bool inShade) {
  // Moves red, green and blue one step of 25 towards black in shade or towards white out of it,
  // and forces alpha to 255. Because it is applied once per frame to the previous result, a full
  // change from 255 to 0 takes 11 frames. Going up, 230 becomes exactly 255, and anything above it
  // is capped instead of carrying into the next channel.
  uint32_t out = 0xff000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    int32_t c = int32_t((argb >> shift) & 0xff);
    if (inShade) {
      c = std::max(c - 25, 0);
    } else {
      c = c > 230 ? 255 : c + 25;
    }
    out |= uint32_t(c) << shift;
  }
  return out;
}

// The shadow level, a percentage, counts in software only. With opacity 0.5 and level 60, software
// gives 0.5 x 153 = 76 and the device path 127.
uint32_t CRender::PlaqueGrey(float opacity, int32_t level, bool software) {
  const float scale = software ? float(level * 255 / 100) : 255.0f;
  const float g = opacity * scale;
  // Written as a negated comparison so that a NaN also yields 0 and never reaches the integer
  // conversion.
  if (!(g > 0.0f)) return 0;
  return std::min<uint32_t>(uint32_t(g), 255);
}

// The result multiplies the screen, so 255 means no shadow and the level limits how dark it may
// get. At level 60 the floor is 255 - 153 = 102: opacity 0.75 would give 63 and is raised to 102,
// while opacity 0.25 gives 191 and stays.
uint32_t CRender::ProjectedShadowGrey(float opacity, int32_t level) {
  int32_t g = int32_t((1.0f - opacity) * 255.0f);
  const int32_t floor = 255 - level * 255 / 100;
  if (g < floor) g = floor;
  return uint32_t(std::clamp(g, 0, 255));
}

// Computes a lamp's colour from its distance. When it returns false, out is left unwritten and
// BuildEntityLights leaves the lamp off the list. Beyond the outer radius it still returns true,
// with black.
bool CRender::FadeLamp(float d, int32_t inner, int32_t outer, const CColor& base, CColor& out) {
  const float in = float(inner), ou = float(outer);
  if ((d == in && inner < outer) || d == ou) return false;
  if (d < in) {
    out = base;
  } else if (d > ou) {
    out = CColor{0.0f, 0.0f, 0.0f, base.a};
  } else {
    // Reached only with d between the radii and below the outer one, so the divisor is positive.
    // For radii 200 and 600, a distance of 300 gives f = 1 - 100 / 400 = 0.75.
    const float f = 1.0f - (d - in) / (ou - in);
    out = CColor{base.r * f, base.g * f, base.b * f, base.a * f};
  }
  return true;
}

// Builds the starting flags of an element; DrawElement adds to them as the stages run. A rigid
// mesh under camera mode 6, without lamps, gives 0x600 and 0x6700000 less 0x400000, so 0x6300600.
uint32_t CRender::ElementFlags(int32_t cameraMode, bool skinned, uint32_t meshFlags, bool lights) {
  uint32_t flags = uint32_t(cameraMode & 6) * 256;
  if (skinned) {
    flags |= 0x7700000u;
  } else {
    flags |= 0x6700000u;
    if (meshFlags & 0x10) flags |= 0x1080000u;
  }
  // Clears the bit that makes DrawElement light the vertices, since there is no lamp to light them
  // with.
  if (!lights) flags &= ~0xC00000u;
  return flags;
}

// The product is formed in 64 bits so that large coordinates cannot overflow. With size 256 and an
// 800 x 600 view, point 128, 64 becomes 400, 150. A size of zero or less gives the origin instead
// of dividing.
CPoint CRender::ScaleOutlinePoint(const CPoint& point, int32_t size, int32_t width,
                                  int32_t height) {
  if (size <= 0) return {0, 0};
  return {int32_t(int64_t(point.x) * width / size), int32_t(int64_t(point.y) * height / size)};
}

// ---------------------------------------------------------------------------------------------
// The frame.

void CRender::Render(CGCamera& node, CImage& target, CImage* depth, uint32_t) {
  // The mode is read once, so that a change of m_bPartialBlit during the frame cannot mix partial
  // and full steps.
  m_bPartial = m_bPartialBlit;
  // Works on a copy: the size, centre and viewport set below do not alter the node's own camera.
  CCamera camera = node.m_Camera;
  const int32_t module = node.m_nMod;
  const int32_t x = int32_t(m_ViewOrigin[0]), y = int32_t(m_ViewOrigin[1]);
  const int32_t width = int32_t(m_ViewSize[0]), height = int32_t(m_ViewSize[1]);
  camera.SetWidth(width);
  camera.SetHeight(height);
  camera.SetCenter(float(x + width / 2), float(y + height / 2));
  camera.SetViewport(y, y + height - 1, x + width - 1, x);

  if (m_bPartial && m_pWarpMan) {
    // The spans still describe what the previous frame drew. They must be used to erase it before
    // they are cleared; the other order would leave old images on the screen.
    m_pWarpMan->RestoreBackground(target, true);
    m_pWarpMan->DirtySpans().Clear();
    m_pWarpMan->ShadowSpans().Clear();
  }
  // From here on the manager is used without further tests.
  if (!m_pWarpMan) return;

  CFrame shadowFrame;
  // Blob plaques lie in the module's shadow frame; projected shadows are cast from its light.
  const bool hasShadowFrame =
      m_pWorld && (FrameShadowType() == 2 ? m_pWorld->ShadowLightFrame(module, shadowFrame)
                                          : m_pWorld->ShadowFrame(module, shadowFrame));
  // When the world has no frame for this module, the shadow camera keeps the one it had.
  if (hasShadowFrame) {
    CVector p;
    CQuaternion q;
    shadowFrame.GetPosition(p, RootFrame);
    shadowFrame.GetRotation(q, RootFrame);
    m_ShadowCamera.frame.SetPosition(RootFrame, p);
    m_ShadowCamera.frame.SetRotation(RootFrame, q);
  }
  {
    CVector p;
    CQuaternion q;
    camera.frame.GetPosition(p, RootFrame);
    camera.frame.GetRotation(q, RootFrame);
    // The projected shadows' depth is rendered as the viewer sees the scene, so this camera must
    // follow the view camera before the entities are prepared.
    m_DepthCamera.frame.SetPosition(RootFrame, p);
    m_DepthCamera.frame.SetRotation(RootFrame, q);
    m_DepthCamera.SetProjection(camera.fov, -1, 0, 0, 0);
    m_DepthCamera.SetNear(camera.near);
    m_DepthCamera.SetFar(camera.far);
  }

  // Filled by PrepareEntites, drawn by RenderEntites and emptied at the end of the frame; the list
  // owns its plaques.
  CNodeList plaques;
  // Set only for the length of this call. The software passes lock and measure the target through
  // it, and do nothing while it is null.
  m_pTarget = &target;
  PrepareEntites(camera, module, true, plaques);

  // The rectangles and the mouse area have to be in the spans before the background is restored
  // below, because the partial restore covers just the marked areas.
  if (m_bPartial) {
    CSpanBuffer& dirty = m_pWarpMan->DirtySpans();
    for (CNode* n = m_AlphaRects.GetHead(); n; n = n->GetNext()) {
      const auto* r = static_cast<const CAlphaRect*>(n);
      dirty.AddRect(CRect(r->left, r->top, r->right, r->bottom));
    }
    CRect mouse, clipped;
    if (m_pWorld && m_pWorld->MouseRect(mouse) && IntersectRects(clipped, mouse, m_ViewRect))
      dirty.AddRect(clipped);
  }

  // Background, foreground and depth must all be in place before the entities, which are drawn
  // over the picture and hidden by its depth.
  m_pWarpMan->RestoreBackground(target, m_bPartial);
  m_pWarpMan->DrawForeground(target);
  if (Software()) {
    // The background's depth is read from the manager's image itself; there is no device
    // z-buffer to fill.
    ConvertSoftDepth();
  } else if (depth) {
    m_pWarpMan->RestoreDepth(*depth, m_bPartial);
  }
  // The shadow depth starts as a copy of the background's; DrawEntiteShadowDepth then adds the
  // entities to it, so this must come before RenderEntites.
  if (m_nShadowType == 2 && !Software() && m_ShadowDepth.Pixels())
    m_pWarpMan->CopyShadowDepth(m_ShadowDepth);

  RenderEntites(camera, module, true, plaques);
  DrawAlphaRects();

  if (m_bPartial) {
    target.Lock(IMAGE_LOCK_WRITE, 0);
    DrawText(target, CPoint{10, 82}, "P",
             CRect(0, 0, int32_t(target.Width()) - 1, int32_t(target.Height()) - 1),
             CColor32(0xffffffffu));
    target.UnlockAll();
  }
  plaques.DeleteAll();
  m_pTarget = nullptr;
}

// Fills the z-buffer of the software rasterizer from the manager's depth image, inside the view
// only. BeginSoft refuses to start until this has attached m_SoftDepth at least once.
void CRender::ConvertSoftDepth() {
  CImage& source = m_pWarpMan->DepthImage();
  // The rasterizer clips to the view, which spans the screen: its depth image is the screen's,
  // as the 3D device's z-buffer is, whatever the background's size (800 x 600 under a screen of
  // 1024 x 768).
  const uint32_t width = m_pTarget->Width(), height = m_pTarget->Height();
  const int32_t sourceWidth = int32_t(source.Width()), sourceHeight = int32_t(source.Height());
  CPixelFormat format;
  m_RasterState.GetZBufferFormat(format);
  // A background whose depth is already in the rasterizer's format is copied as it is.
  const bool same = source.Format() == format;
  // Only two cases can be converted: a source already in the 4-byte raster format, or a 16-bit one
  // that goes through the table. Otherwise the depth buffer stays as it was.
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0 ||
      format.BytesPerPixel() != 4 || (!same && source.BytesPerPixel() != 2))
    return;
  // The buffer is kept between frames and allocated again only when the target's size changes; the
  // image then has to be attached to the new memory.
  if (m_SoftDepth.Width() != width || m_SoftDepth.Height() != height) {
    m_SoftDepthBytes.assign(size_t(width) * height * 4, 0);
    m_SoftDepth.Attach(width, height, format, m_SoftDepthBytes.data());
  }
  // A lookup table of the 65536 depths: w = (A - d) / C, as rasterizer units.
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536);
    for (uint32_t d = 0; d < 65536; ++d) {
      // Larger values are nearer: d = 0 gives about 21.47 million units and d = 65535 about
      // 214700. The table is built once, on first use, and spares a division per pixel.
      const double w = (kRenderDepthA - double(d) / 65535.0) / kRenderDepthC;
      t[d] = uint32_t(std::clamp(w * kDepthUnits, 0.0, 4294967295.0));
    }
    return t;
  }();
  // Beyond the background the farthest depth, as the device path fills its z-buffer there.
  const uint32_t far = table[0xFFFF];
  CRect v;
  // This keeps the rows and columns below inside the target, and therefore inside
  // m_SoftDepthBytes.
  if (!ViewOnTarget(v)) return;
  const int32_t top = v.top, bottom = v.bottom, left = v.left, right = v.right;
  // The columns of the view that the background covers: left .. covered - 1.
  const int32_t covered = std::clamp(sourceWidth, left, right + 1);
  source.Lock(IMAGE_LOCK_READ, 0);
  for (int32_t row = top; row <= bottom; ++row) {
    auto* to = reinterpret_cast<uint32_t*>(m_SoftDepthBytes.data()) + size_t(row) * width;
    // For an 800 x 600 background in a 1024 x 768 view, row 100 is converted in columns 0 to 799
    // and filled in 800 to 1023, while row 600 is filled from end to end.
    const int32_t end = row < sourceHeight ? covered : left;
    std::fill(to + end, to + right + 1, far);
    if (end == left) continue;
    const uint8_t* line = source.Pixels() + ptrdiff_t(row) * source.RowStep();
    if (same) {
      std::memcpy(to + left, line + size_t(left) * 4, size_t(end - left) * 4);
      continue;
    }
    const auto* from = reinterpret_cast<const uint16_t*>(line);
    for (int32_t col = left; col < end; ++col) to[col] = table[from[col]];
  }
  source.UnlockAll();
}

// ---------------------------------------------------------------------------------------------
// Alpha rectangles.

void CRender::AddAlphaRect(uint32_t id, const CRect& rect, uint32_t level) {
  // The list takes ownership of the new node. The drawing code reads the level back as
  // m_nPriority. Ids are not checked for duplicates, and the lookups below stop at the first
  // match.
  m_AlphaRects.Insert(new CAlphaRect(id, rect, level));
}

bool CRender::RemAlphaRect(uint32_t id) {
  for (CNode* n = m_AlphaRects.GetHead(); n; n = n->GetNext())
    if (uint32_t(n->m_nId) == id) {
      // Unlinked before it is freed, and the loop ends at once because n can no longer be
      // followed.
      m_AlphaRects.Remove(n);
      delete n;
      return true;
    }
  Trace(
      "** WARNING: \xE9"
      "chec CRender::RemAlphaRect (%u)...\n",
      id);
  return false;
}

// When the id is not found, rect is left untouched, so callers must look at the result first.
bool CRender::GetAlphaRect(uint32_t id, CRect& rect) const {
  for (CNode* n = m_AlphaRects.GetHead(); n; n = n->GetNext())
    if (uint32_t(n->m_nId) == id) {
      const auto& r = *static_cast<const CAlphaRect*>(n);
      rect = CRect(r.left, r.top, r.right, r.bottom);
      return true;
    }
  return false;
}

void CRender::DrawAlphaRects() {
  m_RasterState.SetClipRect(m_ViewRect);
  // Modulation is switched off for this pass only, so each way out of the function has to set it
  // back to 1.
  m_DrawState.m_bModulate = 0;
  m_DrawState.m_bDepthTest = 0;
  if (Software()) {
    DrawAlphaRectsSoft();
    m_DrawState.m_bModulate = 1;
    return;
  }
  IDirect3DDevice* device = Device();
  if (!device) {
    m_DrawState.m_bModulate = 1;
    return;
  }
  CTexture& texture = m_PlaqueTexture.texture;
  device->SetTexture(0, texture.surface.Texture());
  // The number of alpha bits in the loaded texture decides how opacity is formed. With more than
  // one bit, the texture's alpha is multiplied by the level.
  const int32_t alphaBits = CountMaskBits(texture.surface.Format().alphaMask);
  m_PolyBuffer.m_bColorMode = 0;
  m_PolyBuffer.m_bAlphaOnly = 1;
  m_PolyBuffer.SetColor(m_PlaqueMaterial.diffuse.ToARGB());
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  if (alphaBits > 1) {
    device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    // This Direct3D factor also fixes the destination to the inverse source alpha, which is why no
    // destination blend is set in this branch.
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, m_DrawState.m_bDepthTest);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  } else {
    // With one alpha bit or none, the texture's alpha is ignored and the rectangle's level alone
    // is the opacity.
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    if (m_PlaqueMaterial.flags & 1) {
      device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
      // With a reference of 1 and "greater or equal", only pixels of zero alpha are rejected.
      device->SetRenderState(D3DRENDERSTATE_ALPHAREF, 1);
      device->SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    } else {
      device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
    }
  }
  device->BeginScene();
  m_PolyBuffer.Reset();
  CSpanBuffer* dirty = Dirty();
  for (CNode* n = m_AlphaRects.GetHead(); n; n = n->GetNext()) {
    const auto* r = static_cast<const CAlphaRect*>(n);
    // Capped because Grey needs a single byte: a level of 300 is drawn as 255.
    const uint32_t level = std::min<uint32_t>(uint32_t(r->m_nPriority), 255);
    m_PlaqueMaterial.diffuse = CColor::FromARGB(Grey(level));
    m_PolyBuffer.SetColor(m_PlaqueMaterial.diffuse.ToARGB());
    m_PolyBuffer.BeginFan();
    const struct {
      int32_t x, y;
      float u, v;
    } corners[4] = {{r->left, r->top, 0, 0},
                    {r->left, r->bottom, 0, 1},
                    {r->right, r->bottom, 1, 1},
                    {r->right, r->top, 1, 0}};
    for (const auto& c : corners) {
      m_PolyBuffer.Current().diffuse = 0x80808080u;
      m_PolyBuffer.SetUV0(c.u, c.v);
      m_PolyBuffer.AddVertexFlipZ(float(c.x), float(c.y), kPlaqueDepth);
    }
    if (dirty) dirty->AddRect(CRect(r->left, r->top, r->right, r->bottom));
  }
  m_PolyBuffer.Flush();
  m_PolyBuffer.Flush();
  device->EndScene();
  m_DrawState.m_bModulate = 1;
}

void CRender::DrawAlphaRectsSoft() {
  if (m_AlphaRects.GetCount() == 0 || !m_pTarget) return;
  // Nothing has been locked when this fails, so there is no EndSoft to call on that path.
  if (!BeginSoft()) return;
  m_MeshRender.ClearDeferred();
  CSpanBuffer* dirty = Dirty();
  // Each rectangle is a deferred face of the plaque material at its level, in list order.
  std::deque<CMaterial>& copies = m_MeshRender.materialCopies;
  for (CNode* n = m_AlphaRects.GetHead(); n; n = n->GetNext()) {
    const auto* r = static_cast<const CAlphaRect*>(n);
    const uint32_t level = std::min<uint32_t>(uint32_t(r->m_nPriority), 255);
    copies.push_back(m_PlaqueMaterial);
    // Faces keep a pointer to their material until the flush. A deque's push_back does not move
    // earlier elements, whereas a vector could reallocate and leave those pointers dangling.
    CMaterial& material = copies.back();
    material.diffuse = CColor::FromARGB(Grey(level));
    material.flags = 0x2000000u;
    DeferredFace face;
    face.attributeMask = DEFERRED_DIFFUSE | DEFERRED_UV0;
    face.vertexCount = 4;
    // One key for all: the flush keeps equal keys in their order, the list's.
    face.depthKey = kPlaqueDepth;
    face.material = &material;
    // An index rather than a pointer, since deferredVertices may reallocate as more corners are
    // added.
    face.firstVertex = uint32_t(m_MeshRender.deferredVertices.size());
    // The rectangle includes its right and bottom pixels, so the far edges are one further:
    // columns 10 to 19 become a quad from 10 to 20, ten pixels wide.
    const struct {
      int32_t x, y;
      float u, v;
    } corners[4] = {{r->left, r->top, 0, 0},
                    {r->left, r->bottom + 1, 0, 1},
                    {r->right + 1, r->bottom + 1, 1, 1},
                    {r->right + 1, r->top, 1, 0}};
    for (const auto& c : corners) {
      DeferredVertex v;
      v.x = float(c.x);
      v.y = float(c.y);
      v.z = 1.0f - kPlaqueDepth;
      v.rhw = kPlaqueDepth;
      v.u0 = c.u;
      v.v0 = c.v;
      v.diffuse = Grey(level);
      m_MeshRender.deferredVertices.push_back(v);
    }
    m_MeshRender.deferredFaces.push_back(face);
    if (dirty) dirty->AddRect(CRect(r->left, r->top, r->right, r->bottom));
  }
  // Without depth test: the rectangles lie over everything.
  FlushAlphaSoftWithoutDepth();
  EndSoft();
}

void CRender::FlushAlphaSoftWithoutDepth() {
  // Byte 1 of the options is the depth test, which the mesh renderer reads through its pointer to
  // this array. The old value is put back so that the entity pass keeps its own setting.
  const uint8_t saved = m_SoftOptions[1];
  m_SoftOptions[1] = 0;
  m_MeshRender.FlushAlphaSoft();
  m_SoftOptions[1] = saved;
}

// ---------------------------------------------------------------------------------------------
// Entity preparation.

void CRender::PrepareEntites(CCamera& camera, int32_t module, bool shadows, CNodeList& plaques) {
  // Must run before the background is restored, because it decides which areas become dirty.
  // Without a world it does nothing, and neither does RenderEntites.
  if (!m_pWorld) return;
  const int32_t shadowType = FrameShadowType();
  // Render clears these spans in partial mode only, so they are cleared here for full frames too.
  if (shadows && shadowType == 2 && m_pWarpMan) m_pWarpMan->ShadowSpans().Clear();
  // GetNextEntite receives no current entity, so the world keeps the position of the walk. Do not
  // start another walk of the same kind inside the loop body.
  for (CEntite* e = m_pWorld->GetFirstEntite(module); e; e = m_pWorld->GetNextEntite(module)) {
    if (shadowType == 1 && e->m_pReference) {
      CVector p = WorldPosition(*e->m_pReference);
      // Heights grow downwards, so this places the shadow camera 100 units above the entity's
      // reference frame. Its rotation remains the one set in Render.
      p.y -= 100.0f;
      m_ShadowCamera.frame.SetPosition(RootFrame, p);
    }
    // Visibility comes first, because the shadow step returns early for an entity not marked
    // visible.
    UpdateEntiteVisibility(*e, camera);
    PrepareEntiteShadow(*e, camera, module, shadows, plaques);
  }
  for (CEntite* e = m_pWorld->GetFirstEntiteVFX(module); e; e = m_pWorld->GetNextEntiteVFX(module))
    UpdateEntiteVisibility(*e, camera);
}

// Both flags are reset before the tests, so each early return leaves the entity hidden. An entity
// counts as visible when the screen rectangle of its bounding box meets the view.
void CRender::UpdateEntiteVisibility(CEntite& entity, CCamera& camera) {
  entity.DrawSprites(&camera.frame);
  entity.m_MeshSet.visible = 0;
  entity.m_bOnScreen = false;
  // The bounding box is kept in world coordinates.
  const CScreenRect screen = ScreenRectOfBox(camera, RootFrame, entity.GetBoundingBox());
  if (!screen.visible) return;
  CRect clipped;
  if (!IntersectRects(clipped, screen.rect, m_ViewRect)) return;
  entity.m_MeshSet.visible = 1;
  entity.m_bOnScreen = true;
  // Marks only entities without a shadow; for casters, PrepareEntiteShadow marks the dirty areas.
  if (!entity.m_bCastsShadow || m_nShadowType == 0)
    if (CSpanBuffer* dirty = Dirty()) dirty->AddRect(clipped);
}

void CRender::PrepareEntiteShadow(CEntite& entity, CCamera& camera, int32_t module, bool shadows,
                                  CNodeList& plaques) {
  // Last frame's outline goes: an entity that left the view casts no projected shadow.
  if (entity.m_pShadowOutline) entity.m_pShadowOutline->outline.clear();
  // This relies on the flag UpdateEntiteVisibility has just set in the same frame.
  if (!entity.m_MeshSet.visible) return;
  CFrame* frame = entity.GetFrame();
  if (entity.m_bShaded && m_pWorld) {
    const bool inShade = m_pWorld->Shaded(WorldPosition(*frame), module);
    // One step per frame, so an entity crossing the edge of a shaded zone fades instead of
    // jumping. DrawEntity gives the resulting colour to the shade-map lamps.
    entity.m_nLightColour = ShadeTintStep(entity.m_nLightColour, inShade);
    entity.m_bInShadeZone = inShade;
    if (entity.m_bCastsShadow) entity.m_bInShade = inShade;
  } else if (entity.m_bCastsShadow) {
    entity.m_bInShade = false;
  }
  if (!shadows || !entity.m_bCastsShadow || m_nShadowType == 0) return;
  if (FrameShadowType() == 2) {
    PrepareShadowOutline(entity);
    return;
  }

  // Handed over to the plaque list, which Render empties after drawing.
  auto* plaque = new CShadowPlaque(entity.m_nId);
  for (int k = 0; k < 4; ++k) plaque->corners[k] = entity.m_ShadowQuad[k];
  plaque->position = WorldPosition(*frame);
  const int32_t level = m_pWorld ? m_pWorld->ModuleShadowLevel(module) : 100;
  plaque->colour = Grey(PlaqueGrey(entity.m_fShadeFactor, level, Software()));
  plaques.Insert(plaque);

  // Its screen area: the shadow quad's box under a frame turned like the shadow camera, at the
  // plaque, a little above the floor.
  CFrame area;
  CQuaternion q;
  m_ShadowCamera.frame.GetRotation(q, RootFrame);
  area.SetRotation(RootFrame, q);
  area.SetPosition(RootFrame, plaque->position + CVector(0.0f, -0.02f, 0.0f));
  const COrientedBox box = entity.ScreenBounds(&area);
  const CProjectedRect projected = ProjectBoxCorners(camera, RootFrame, box);
  CRect clipped;
  if (projected.visible && IntersectRects(clipped, projected.rect, m_ViewRect))
    if (CSpanBuffer* dirty = Dirty()) dirty->AddRect(clipped);
  // The entity itself is dirty too: its shadow area need not cover it.
  const CScreenRect screen = ScreenRectOfBox(camera, RootFrame, entity.GetBoundingBox());
  if (screen.visible && IntersectRects(clipped, screen.rect, m_ViewRect))
    if (CSpanBuffer* dirty = Dirty()) dirty->AddRect(clipped);
}

// ---------------------------------------------------------------------------------------------
// The entity pass.

void CRender::DefaultStates(IDirect3DDevice& device) {
  // The base state of a pass: no blending, and both colour and alpha taken from the vertex diffuse
  // (argument 2), not from the texture, until later code sets otherwise.
  device.SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device.SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
  device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
}

// Adds the module's first map lamp at most once per light list. The flag that guards this has to
// be cleared whenever the list is started again, as RenderEntites and BuildEntityLights do.
void CRender::AppendMapLight(int32_t module) {
  // The shade-map lamp goes into every light list built, not only the first of the pass: with
  // per-entity lamps the list is rebuilt for each entity.
  if (m_bMapLightAdded || !m_pWorld->ShadeMap(module)) return;
  if (CGLight* lamp = m_pWorld->GetFirstMapLight(module)) {
    m_MeshRender.AddLight(&lamp->m_Light);
    m_bMapLightAdded = true;
  }
}

// Starts the light list of the pass. With per-entity lamps it only advances the flicker, once per
// pass, and leaves the list to BuildEntityLights; otherwise it adds the ambient lamp and then the
// module's lamps.
void CRender::BuildSharedLights(int32_t module) {
  m_MeshRender.ClearLights();
  if (m_bPerEntityLights) {
    for (CGLight* l = m_pWorld->GetFirstLight(module); l; l = m_pWorld->GetNextLight(module))
      l->UpdateFlicker();
    return;
  }
  if (CGLight* ambient = m_pWorld->GetAmbientLight(module))
    m_MeshRender.AddLight(&ambient->m_Light);
  for (CGLight* l = m_pWorld->GetFirstLight(module); l; l = m_pWorld->GetNextLight(module)) {
    l->UpdateFlicker();
    CLight& record = l->m_Light;
    const struct {
      int key;
      float* value;
      float factor;
      const char* text;
    } keys[] = {
        {kKeyLinearDown, &record.range1, 0.5f, " LinearAttenuation  %f flag %d  \n"},
        {kKeyLinearUp, &record.range1, 2.0f, " LinearAttenuation  %f flag %d  \n"},
        {kKeyQuadraticDown, &record.range2, 0.5f, " QuadraticAttenuation  %f flag %d  \n"},
        {kKeyQuadraticUp, &record.range2, 2.0f, " QuadraticAttenuation  %f flag %d  \n"},
    };
    // The factor is applied in each pass while the key is held, so three frames on a halving key
    // leave one eighth. It changes the lamp's own record, so the new value persists.
    for (const auto& k : keys)
      if (Vexagen::KeyHeld(k.key)) {
        *k.value *= k.factor;
        Trace(k.text, double(*k.value), int(record.flags));
      }
    m_MeshRender.AddLight(&record);
  }
}

// Rebuilds the whole list for one entity, so it must run before that entity's elements are drawn.
// The map lamp's flag is cleared along with the list, so that DrawEntity can add that lamp again.
void CRender::BuildEntityLights(CEntite& entity, int32_t module) {
  m_MeshRender.ClearLights();
  m_bMapLightAdded = false;
  if (CGLight* ambient = m_pWorld->GetAmbientLight(module))
    m_MeshRender.AddLight(&ambient->m_Light);
  const CVector at = WorldPosition(*entity.GetFrame());
  for (CGLight* l = m_pWorld->GetFirstLight(module); l; l = m_pWorld->GetNextLight(module)) {
    if (l->m_nFlags & CGLight::kDistanceFaded) {
      const CVector d = WorldPosition(l->m_Light.frame) - at;
      const float distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // The faded colour is written into the lamp itself but is computed from its base colour, so
      // successive entities do not dim it cumulatively.
      if (!FadeLamp(distance, l->m_nFadeInner, l->m_nFadeOuter, l->m_BaseColors[0],
                    l->m_Light.diffuse))
        continue;
    }
    m_MeshRender.AddLight(&l->m_Light);
  }
}

void CRender::RenderEntites(CCamera& camera, int32_t module, bool shadows, CNodeList& plaques) {
  if (!m_pWorld) return;
  const bool software = Software();
  IDirect3DDevice* device = Device();
  if (!software && !device) return;
  m_bMapLightAdded = false;
  BuildSharedLights(module);
  // The global viewport is set only when drawing goes to the global device, not to one given
  // through SetDevice.
  if (!software && Vexagen::D3DViewportInterface && !m_pDevice)
    Vexagen::CDirect3DViewport::Viewport(m_ViewRect);
  m_DrawState.m_bDepthTest = 0;
  // The plaques open and close their own scenes or software pass, so they must be finished before
  // the entity pass opens below. Being drawn first, they also end up under the entities.
  if (shadows && FrameShadowType() == 1) DrawShadowPlaques(camera, plaques, module);

  if (software) {
    if (!BeginSoft()) return;
  } else {
    DefaultStates(*device);
    m_DrawState.m_nFalseColor = 0;
    m_DrawState.m_bStatesInitialised = 1;
    device->BeginScene();
    m_PolyBuffer.Reset();
  }
  // Drops whatever faces the plaques left, so that the flush at the end of the pass draws only
  // faces deferred from here on.
  m_MeshRender.ClearDeferred();
  // All drawable entities must be in the shadow depth before the first shadow is projected. The
  // product goes to the screen before the entities are drawn, so it darkens the background and not
  // them.
  if (shadows && FrameShadowType() == 2) {
    for (CEntite* e = m_pWorld->GetFirstEntite(module); e; e = m_pWorld->GetNextEntite(module))
      if (e->m_nId != 0 && std::any_of(e->m_MeshSet.elements.begin(), e->m_MeshSet.elements.end(),
                                       [](const auto& element) { return Drawable(*element); }))
        DrawEntiteShadowDepth(*e);
    DrawProjectedShadows(module);
    MultiplyShadowSurface();
  }

  m_MeshRender.stageModes[0] = kStage0Mesh;
  for (CEntite* e = m_pWorld->GetFirstEntite(module); e; e = m_pWorld->GetNextEntite(module))
    DrawEntity(camera, *e, module, false);
  m_MeshRender.stageModes[0] = kStage0Mesh;
  // Effects come after the ordinary entities, and are tested by their own m_bVisible flag.
  for (CEntite* e = m_pWorld->GetFirstEntiteVFX(module); e; e = m_pWorld->GetNextEntiteVFX(module))
    if (e->m_bVisible) DrawEntity(camera, *e, module, true);

  // Faces deferred by both loops are drawn last, with the depth test on whatever the last entity
  // had set.
  m_DrawState.m_bDepthTest = 1;
  if (software) {
    m_MeshRender.FlushAlphaSoft();
    EndSoft();
  } else {
    m_MeshRender.FlushAlphaD3D();
    m_PolyBuffer.Flush();
    device->EndScene();
  }
}

void CRender::DrawEntity(CCamera& camera, CEntite& entity, int32_t module, bool effect) {
  if (!entity.m_pType) return;
  CObjet& type = *entity.m_pType;
  // Effects do not rebuild the list: they are drawn with the lamps that are current when their
  // turn comes.
  if (!effect && m_bPerEntityLights) BuildEntityLights(entity, module);
  const bool overridden = entity.OverrideIndex() >= 0;
  // A type whose scene database gave no mesh element has nothing to draw; staging its texture
  // parameters reads no element, so such an entity is simply drawn empty.
  auto stageScaled = [&](size_t pair) {
    m_MeshRender.stageModes[0] = kStage0Scaled;
    m_MeshRender.stageScales[0][0] = entity.m_TextureScale.first;
    m_MeshRender.stageScales[0][1] = entity.m_TextureScale.second;
    const auto offset = pair < entity.m_TextureOffsets.size() ? entity.m_TextureOffsets[pair]
                                                              : std::pair<float, float>{0, 0};
    m_MeshRender.stageOffsets[0][0] = offset.first;
    m_MeshRender.stageOffsets[0][1] = offset.second;
  };
  if (effect || overridden) {
    stageScaled(0);
  } else if (m_MeshRender.stageModes[0] == kStage0Scaled) {
    m_MeshRender.stageModes[0] = kStage0Mesh;
  }
  m_DrawState.m_bDepthTest = entity.m_nBlendedDepth;
  if (effect) {
    if (overridden) {
      entity.OverrideAllMaterials();
    } else {
      // Materials belong to the type and are shared by its entities, so changes made for another
      // entity have to be undone before this one is drawn.
      for (uint32_t i = 0; i < type.m_nElements; ++i) type.RestoreMaterials(i);
    }
    entity.ApplyAmbient();
  }
  // Entity types carry no flag that hides their root element: every element with a mesh is drawn
  // here but the "_" ones (the pivot and reference markers among them) of the entity pass.
  uint32_t index = 0;
  for (const auto& element : entity.m_MeshSet.elements) {
    // An element without a mesh does not advance the index, whereas a skipped "_" element does.
    // The index therefore counts elements with a mesh, and it selects both the materials and the
    // texture offsets.
    if (!element->mesh) continue;
    if (!effect && !element->name.empty() && element->name[0] == '_') {
      ++index;
      continue;
    }
    if (!effect && m_pWorld->ShadeMap(module)) {
      // The map lamps take this entity's current shade tint, set before the lamp joins the list
      // and before the element is lit.
      const CColor colour = CColor::FromARGB(entity.m_nLightColour);
      for (CGLight* l = m_pWorld->GetFirstMapLight(module); l;
           l = m_pWorld->GetNextMapLight(module))
        l->m_Light.diffuse = colour;
      AppendMapLight(module);
    }
    if (index < type.m_nElements) {
      if (overridden) {
        entity.OverrideElementMaterials(index);
      } else {
        type.RestoreMaterials(index);
      }
    }
    entity.ApplyAmbient();
    // Each element of an effect has its own offset pair, so this has to come before the index
    // advances.
    if (effect) stageScaled(index);
    ++index;
    DrawElement(camera, entity, element->frame, *element->mesh);
  }
}

void CRender::DrawElement(CCamera& camera, CEntite& entity, CFrame& frame, const CMesh& mesh) {
  CMeshRender& r = m_MeshRender;
  // Runs the stages in a fixed order: transform, face list, texture coordinates, lighting, fog,
  // drawing. Each stage may return flag bits that steer the later ones.
  r.textureLevel = 0;
  const bool skinned = Skinned(entity);
  uint32_t flags = ElementFlags(camera.mode, skinned, mesh.flags, !r.lights.empty());
  // A skinned mesh is lit in the first frame of its skeleton, a rigid one in its own element
  // frame.
  CFrame& lightFrame = skinned ? entity.m_SkeletonSet.elements.front()->frame : frame;
  CFrame& texFrame = skinned && entity.m_pReference ? *entity.m_pReference : frame;
  if (skinned)
    r.TransformMeshFrames(camera, entity.m_SkeletonSet, mesh, flags);
  else
    r.TransformMesh(camera, frame, mesh, flags);
  // If the transform leaves a bit in the low six of clipAnd, the element is dropped before further
  // work, but the resets at the end still run.
  if (!(r.clipAnd & 0x3F)) {
    r.BuildFaceList(mesh, flags);
    flags |= r.GenerateTexCoords(camera, texFrame, mesh, flags);
    if (skinned || !(r.clipAnd & 0x3F)) {
      if (mesh.flags & 0x20) {
        if (!skinned && r.litColorMode != CGeometryPipeline::kModeOff) {
          flags |= r.GetLitColorFlag(camera, lightFrame, mesh, flags);
          r.currentLitColors = r.litColors.data();
        }
        if (flags & 0x400000) {
          const double start = Vexagen::GetTime();
          r.SetupLights(camera, lightFrame, mesh, flags);
          if (flags & 0x800000) {
            // Specular values are prepared before the vertices are lit, and bit 0x40000 records
            // that they are present.
            r.currentSpecularValues = skinned ? r.specularValues.data()
                                              : r.LightSpecular(camera, lightFrame, mesh, flags);
            flags |= 0x40000;
          }
          r.currentLitColors = r.LightVertices(camera, lightFrame, mesh, flags);
          flags |= 0x20000;
          m_dLightingTime += Vexagen::GetTime() - start;
        } else if (r.currentLitColors) {
          flags |= 0x20000;
        } else if (flags & 0x10000000) {
          r.currentLitColors = r.litColors.data();
          flags |= 0x20000;
        }
        if (skinned || r.fogMode != CGeometryPipeline::kModeOff)
          flags |= r.ComputeFog(camera, lightFrame, mesh, flags);
      }
      if (Software())
        r.DrawMeshSoft(camera, mesh, flags);
      else
        r.DrawMeshD3D(camera, mesh, flags);
    }
  }
  // These settings hold for a single element. They are reset even when nothing was drawn, so that
  // the next element does not inherit them.
  r.ResetModes();
  r.overrideMaterial = nullptr;
  r.faceTag = 0;
  r.overrideTable = {};
  r.drawMode = 0;
}

// ---------------------------------------------------------------------------------------------
// Blob shadows.

void CRender::AddPlaqueFace(CCamera& camera, const CShadowPlaque& plaque) {
  CMeshRender& r = m_MeshRender;
  CFrame frame;
  CQuaternion q;
  m_ShadowCamera.frame.GetRotation(q, RootFrame);
  frame.SetRotation(RootFrame, q);
  // Lifted by 0.1, as negative y is upwards, so that the plaque does not coincide with the floor.
  frame.SetPosition(RootFrame, plaque.position + CVector(0.0f, -0.1f, 0.0f));
  r.quadTransform.SetRelative(&camera.frame, &frame, CTransform::kRotationTranslationScale);
  r.quadCamera = &camera;
  m_ShadowMaterial.diffuse = CColor::FromARGB(plaque.colour);
  r.quadMaterial = &m_ShadowMaterial;
  DeferredFace face;
  face.attributeMask = 15;
  face.material = r.quadMaterial;
  face.firstVertex = uint32_t(r.deferredVertices.size());
  // Stored before its corners, because AddQuadCorner completes the last face of the list; the
  // result is read back from there below.
  r.deferredFaces.push_back(face);
  r.textureLevel = 0;
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (uint32_t k = 0; k < 4; ++k) {
    r.cornerTemplate = DeferredVertex{};
    r.cornerTemplate.diffuse = 0xffffffffu;
    r.cornerTemplate.u0 = uv[k][0];
    r.cornerTemplate.v0 = uv[k][1];
    r.AddQuadCorner(plaque.Corner(k));
  }
  DeferredFace& built = r.deferredFaces.back();
  // A plaque with no corners left is undone completely: its vertices are cut off as well as the
  // face, so later faces start at the right index.
  if (built.vertexCount == DeferredFace::kDropped || built.vertexCount == 0) {
    r.deferredVertices.resize(built.firstVertex);
    r.deferredFaces.pop_back();
  } else {
    // The corners have added up their depths in the key. The average is what is wanted: 0.2, 0.2,
    // 0.4 and 0.4 sum to 1.2 and give 0.3. The count cannot be zero here.
    built.depthKey /= float(built.vertexCount);
  }
}

void CRender::DrawShadowPlaques(CCamera& camera, CNodeList& plaques, int32_t) {
  m_MeshRender.stageModes[0] = kStage0Mesh;
  // Drawn whenever there is a plaque: each plaque stands for a visible shadow caster.
  if (plaques.GetCount() == 0) return;
  if (Software()) {
    DrawShadowPlaquesSoft(camera, plaques);
    return;
  }
  IDirect3DDevice* device = Device();
  if (!device) return;
  // Each plaque is flushed on its own, before AddPlaqueFace rewrites the colour of the shared
  // shadow material for the next one.
  for (CNode* n = plaques.GetHead(); n; n = n->GetNext()) {
    DefaultStates(*device);
    m_DrawState.m_nFalseColor = 0;
    m_DrawState.m_bStatesInitialised = 1;
    device->BeginScene();
    m_PolyBuffer.Reset();
    m_MeshRender.ClearDeferred();
    AddPlaqueFace(camera, *static_cast<const CShadowPlaque*>(n));
    m_MeshRender.FlushAlphaD3D();
    m_PolyBuffer.Flush();
    device->EndScene();
  }
}

void CRender::DrawShadowPlaquesSoft(CCamera& camera, CNodeList& plaques) {
  if (!BeginSoft()) return;
  m_MeshRender.ClearDeferred();
  for (CNode* n = plaques.GetHead(); n; n = n->GetNext())
    AddPlaqueFace(camera, *static_cast<const CShadowPlaque*>(n));
  // Without depth test, as on the 3D device (whose blended-depth byte is 0 for the plaques): a
  // plaque lies on the floor, whose depth in the background would hide it wherever the two meet.
  FlushAlphaSoftWithoutDepth();
  EndSoft();
}

// Projected shadows: the screen-shadow texture multiplied over the whole display.
void CRender::MultiplyShadowSurface() {
  IDirect3DDevice* device = Device();
  if (!device) return;
  device->SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  // With zero for the source and the source colour for the destination, the screen is multiplied
  // by the texture: white changes nothing, and a shadow of 102 turns a pixel of 200 into 200 x 102
  // / 255 = 80.
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_SRCCOLOR);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  device->SetTexture(0, m_ShadowSurface.Texture());
  // The filter must not reach across the surface's edges: with the entity pass's WRAP a shadow
  // on the bottom edge would darken the screen's top rows (which partial blitting never
  // redraws), and one on the right edge its left columns.
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
  m_PolyBuffer.Flush();
  m_PolyBuffer.BeginFan();
  const float w = float(ScreenWidth), h = float(ScreenHeight);
  // The quad covers the whole screen whatever the view rectangle is, stretching the square shadow
  // texture over it.
  const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
  for (const auto& c : corners) {
    m_PolyBuffer.SetUV0(c[2], c[3]);
    m_PolyBuffer.AddVertex(c[0], c[1], 0.5f, 0.5f);
  }
  m_PolyBuffer.Flush();
  // Puts back the wrapping that the entity pass expects from DefaultStates.
  device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
  device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
  // Shadows are multiplied into this surface, so it must be white again before the next frame or
  // the old shadows would remain and add up.
  if (m_ShadowSurface.Surface()) Vexagen::Clear(m_ShadowSurface, CColor32(0xffffffffu));
}

// ---------------------------------------------------------------------------------------------
// Software drawing.

bool CRender::ViewOnTarget(CRect& rect) const {
  // Gives the inclusive part of the view that lies on the target, and false when nothing is left:
  // a view of columns 0 to 1023 on a target 800 wide ends at 799.
  if (!m_pTarget || m_pTarget->Width() == 0 || m_pTarget->Height() == 0) return false;
  const CRect target(0, 0, int32_t(m_pTarget->Width()) - 1, int32_t(m_pTarget->Height()) - 1);
  return IntersectRects(rect, m_ViewRect, target) && rect.left <= rect.right &&
         rect.top <= rect.bottom;
}

// Locks the target and binds it with the software depth buffer. A second call while a pass is open
// succeeds without locking again, but the first EndSoft closes the pass for both, so passes must
// not be nested.
bool CRender::BeginSoft() {
  if (m_bSoftBegun) return true;
  CRect clip;
  if (!m_pTarget || !m_SoftDepth.Pixels() || !ViewOnTarget(clip)) return false;
  m_pTarget->Lock(IMAGE_LOCK_WRITE, 0);
  if (!m_pTarget->Pixels()) {
    // The lock is released even though it gave no pixels, which leaves the target as it was found.
    m_pTarget->UnlockAll();
    return false;
  }
  m_RasterState.SetTarget(m_pTarget);
  m_RasterState.SetZBuffer(&m_SoftDepth);
  // The rasterizer clips to nothing but this rectangle.
  m_RasterState.SetClipRect(clip);
  m_RasterState.Begin();
  m_bSoftBegun = true;
  return true;
}

// Harmless when no pass is open. m_pTarget must still be the image that BeginSoft locked.
void CRender::EndSoft() {
  if (!m_bSoftBegun) return;
  m_RasterState.End();
  m_pTarget->UnlockAll();
  m_bSoftBegun = false;
}

// ---------------------------------------------------------------------------------------------
// Projected shadows.

void CRender::PrepareShadowOutline(CEntite& entity) {
  if (!m_pWarpMan || !m_ShadowDepth.Pixels() || !m_ShadowSurface.Surface()) return;
  // The shadow camera is shared: fitting it to this entity must not move the next one's light.
  CVector light;
  m_ShadowCamera.frame.GetPosition(light, RootFrame);
  entity.PrepareScreenBounds(m_DepthCamera, m_ShadowCamera, m_pWarpMan->ShadowSpans(),
                             m_ShadowSurface, m_ShadowDepth);
  m_ShadowCamera.frame.SetPosition(RootFrame, light);
  const std::vector<CPoint>& outline = entity.m_pShadowOutline->outline;
  // An empty outline means no shadow this frame, and DrawProjectedShadows skips the entity for the
  // same reason.
  if (outline.empty()) return;
  // The outline is in shadow-image pixels: scaled to the view, whatever the display's size.
  std::vector<CPoint> screen;
  screen.reserve(outline.size());
  const int32_t size = std::max(m_nShadowSize, 1);
  for (const CPoint& p : outline) {
    CPoint q = ScaleOutlinePoint(p, size, int32_t(m_ViewSize[0]), int32_t(m_ViewSize[1]));
    // The origin is added after the scaling, since it is already in screen pixels.
    q.x += int32_t(m_ViewOrigin[0]);
    q.y += int32_t(m_ViewOrigin[1]);
    screen.push_back(q);
  }
  if (CSpanBuffer* dirty = Dirty()) dirty->AddPolygon(screen.data(), int(screen.size()));
}

// Feeds an entity's drawable elements to the shadow pipeline. The caller chooses the result
// beforehand by binding a depth image and a raster routine: the scene's depth with one camera, a
// silhouette with the other.
void CRender::DrawShadowElements(CCamera& camera, CEntite& entity) {
  CMeshRender& r = m_ShadowPipeline;
  const bool skinned = Skinned(entity);
  for (const auto& element : entity.m_MeshSet.elements) {
    if (!Drawable(*element)) continue;
    const CMesh& mesh = *element->mesh;
    // Positions only: no lamps, colours or texture coordinates.
    uint32_t flags = uint32_t(camera.mode & 6) * 256;
    if (skinned) {
      // The same base as in ElementFlags without the lighting bit 0x400000. The added bits do not
      // overlap, so the sums act as ORs.
      flags += 0x7300000u;
      r.TransformMeshFrames(camera, entity.m_SkeletonSet, mesh, flags);
    } else {
      flags += 0x6300000u;
      if (mesh.flags & 0x10) flags += 0x1080000u;
      r.TransformMesh(camera, element->frame, mesh, flags);
    }
    if (!(r.clipAnd & 0x3F)) r.DrawShadow(camera, mesh, flags);
    r.ResetModes();
  }
}

void CRender::DrawEntiteShadowDepth(CEntite& entity) {
  if (!m_ShadowDepth.Pixels()) return;
  // No colour target: only the depth image is written, on top of the background's depth that
  // Render copied into it.
  m_RasterState.SetTarget(nullptr);
  m_RasterState.SetZBuffer(&m_ShadowDepth);
  m_RasterState.SetClipRect(
      CRect(0, 0, int32_t(m_ShadowDepth.Width()) - 1, int32_t(m_ShadowDepth.Height()) - 1));
  m_RasterState.SelectRoutine(RASTER_RHW | RASTER_ZBUFFER);
  // Declared before Begin, so that the lock outlasts End and is released on return.
  CImageLockScope lock(m_ShadowDepth, IMAGE_LOCK_WRITE);
  m_RasterState.Begin();
  DrawShadowElements(m_DepthCamera, entity);
  m_RasterState.End();
}

void CRender::DrawEntiteSilhouette(CEntite& entity) {
  if (!entity.m_pShadowOutline) return;
  CShadowProjector& outline = *entity.m_pShadowOutline;
  // Fitting moves the shared shadow camera, which is then used to draw the silhouette;
  // DrawProjectedShadows puts it back afterwards.
  if (m_nShadowType == 2) outline.FitCamera();
  CMipImage& silhouette = outline.shadowTexture;
  if (!silhouette.Width()) return;
  CImageLockScope lock(silhouette, IMAGE_LOCK_WRITE);
  // Cleared row by row through PixelAddress, at 2 bytes per pixel, so nothing is assumed about the
  // distance between rows.
  for (uint32_t y = 0; y < silhouette.Height(); ++y)
    std::memset(silhouette.PixelAddress(0, y), 0, size_t(silhouette.Width()) * 2);
  m_RasterState.SetTarget(nullptr);
  // The silhouette is bound as the z-buffer, so what is drawn into it is depth as seen by the
  // shadow camera, not colour.
  m_RasterState.SetZBuffer(&silhouette);
  m_RasterState.SetClipRect(
      CRect(0, 0, int32_t(silhouette.Width()) - 1, int32_t(silhouette.Height()) - 1));
  m_RasterState.SelectRoutine(RASTER_B15 | RASTER_RHW | RASTER_ZBUFFER);
  m_RasterState.Begin();
  DrawShadowElements(m_ShadowCamera, entity);
  m_RasterState.End();
}

void CRender::DrawProjectedShadows(int32_t module) {
  if (!m_pWorld) return;
  CVector light;
  m_ShadowCamera.frame.GetPosition(light, RootFrame);
  const int32_t level = m_pWorld->ModuleShadowLevel(module);
  for (CEntite* e = m_pWorld->GetFirstEntite(module); e; e = m_pWorld->GetNextEntite(module)) {
    // PrepareEntiteShadow empties the outline of an entity that is out of view, so this test keeps
    // out shadows from earlier frames.
    if (!e->m_bCastsShadow || !e->m_pShadowOutline || e->m_pShadowOutline->outline.empty())
      continue;
    DrawEntiteSilhouette(*e);
    CShadowProjector& outline = *e->m_pShadowOutline;
    const uint32_t g = ProjectedShadowGrey(e->m_fShadeFactor, level);
    outline.shadowColour = CColor32(Grey(g));
    outline.Draw();
    // Returns the camera to the light after each entity, so that the next silhouette is fitted
    // from the light and not from where the last fit ended.
    m_ShadowCamera.frame.SetPosition(RootFrame, light);
  }
}
