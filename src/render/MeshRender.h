#pragma once
// The drawing back end of the vertex pipeline: after a mesh is transformed it picks one of twelve
// drawers by the render flags (for Direct3D or for the software rasterizer), and at the end of a
// pass draws the translucent faces the drawers deferred, farthest first.
//
// The drawers live in the mesh-drawing modules above this one; each family fills a table of
// twelve, indexed like RenderFlags::kDrawerKeys (MeshDrawer below). A renderer uses its own table
// when one is set, else the process-wide table of its family; a variant without a drawer draws
// nothing and is counted in undrawnMeshes.
//
// Direct3D instances draw through a CD3DPolyBuffer with the renderer's CD3DDrawState as option
// record; software instances through a CMeshRasterState with two option bytes (0: monochrome
// shading, 1: depth test).
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Material.h"
#include "geometry3d/Transform.h"
#include "render/D3DDrawState.h"

class CCamera;
class CD3DPolyBuffer;
class CMeshRasterState;

// One vertex of a deferred polygon; the default is what a new vertex starts from.
struct DeferredVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;  // depth, 0..1
  float rhw = 0.0f;
  float u0 = 0.0f;
  float v0 = 0.0f;
  float u1 = 0.0f;
  float v1 = 0.0f;
  uint32_t diffuse = 0xffffffff;
  uint32_t specular = 0;
};
static_assert(sizeof(DeferredVertex) == 40);

// Which fields of a face's deferred vertices are meaningful.
enum : uint32_t {
  DEFERRED_DIFFUSE = 0x1,
  DEFERRED_SPECULAR = 0x2,
  DEFERRED_UV0 = 0x4,
  DEFERRED_UV1 = 0x8,
};

// One deferred polygon. The material pointer makes it 40 bytes here, not 32.
struct DeferredFace {
  static constexpr uint32_t kDropped = 0xffffffff;  // vertex count of a face a corner dropped
  // The face's flag byte from the pipeline; the low six bits are its clip outcodes.
  uint32_t faceFlags = 0;
  // DEFERRED_* bits (the face's components).
  uint32_t attributeMask = 0;
  uint32_t vertexCount = 0;
  // Mean reciprocal w of the vertices: smaller is farther.
  float depthKey = 0.0f;
  const CMaterial* material = nullptr;
  // The draw's face word (the second material word, the stage-1 material): faces with another
  // word start a new run like faces with another material.
  uint32_t faceTag = 0;
  // Index of the first vertex in the deferred vertices.
  uint32_t firstVertex = 0;
  // Mip level of the texture (the software flush locks this level).
  uint32_t textureLevel = 0;
};

// The twelve drawers, in the order of RenderFlags::kDrawerKeys.
enum MeshDrawer : int {
  kDrawBasic,
  kDrawLit,
  kDrawSpec,
  kDrawLitSpec,
  kDrawTexGen1,
  kDrawTexGen1Lit,
  kDrawTexGen1Spec,
  kDrawTexGen1LitSpec,
  kDrawTexGen2,
  kDrawTexGen2Lit,
  kDrawTexGen2Spec,
  kDrawTexGen2LitSpec,
  kMeshDrawerCount
};

class CMeshRender;

// A drawer draws the mesh the pipeline has just transformed; it returns the material groups it
// walked, which the dispatch ignores.
using MeshDrawerFunction = uint32_t (*)(CMeshRender& renderer, CCamera& camera, const CMesh& mesh);
struct CMeshDrawerTable {
  MeshDrawerFunction drawers[kMeshDrawerCount] = {};
};
// The process-wide tables the drawing modules fill.
CMeshDrawerTable& MeshDrawersD3D();
CMeshDrawerTable& MeshDrawersSoft();

class CMeshRender : public CGeometryPipeline {
 public:
  // The material flag that makes a per-draw copy of the material.
  static constexpr uint32_t kMaterialCopied = 0x1000000;
  static constexpr uint32_t kReserved = 2048;

  CMeshRender(uint32_t vertices, uint32_t faces, uint32_t lights);
  ~CMeshRender() override;

  // Draws the mesh just transformed with the drawer of flags & 0x60eff (any key not in the
  // table: the basic drawer), timed into statistics.drawing; the texture level goes back to 0.
  void DrawMeshD3D(CCamera& camera, const CMesh& mesh, uint32_t flags);
  void DrawMeshSoft(CCamera& camera, const CMesh& mesh, uint32_t flags);

  // Fills the material list for the coming draw: per slot the override material, else the
  // override table's entry, else the mesh's own; materials with kMaterialCopied are copied and
  // the copy is used; one null entry ends the list.
  void BuildFaceList(const CMesh& mesh, uint32_t flags);

  // Sorts the deferred faces farthest first (equal keys keep their order) and draws them in runs
  // of one material and face word.
  void FlushAlphaD3D();
  void FlushAlphaSoft();

  // Texture, stage and blend states and the buffer's colour rule for a material (null: the
  // false colour). The last two words are not used.
  void SetMaterialD3D(CD3DPolyBuffer& buffer, const CMaterial* material, uint32_t = 0,
                      uint32_t = 0);
  // Unlocks the material's texture image (and palette image) and clears them from the state.
  static void UnbindTextureSoft(CMeshRasterState& raster, const CMaterial* material);

  // Adds one corner to the quad face being built (the last deferred face): through the quad
  // transform, projected by the quad camera from the corner template. A corner nearer than the
  // near plane drops the face (vertex count DeferredFace::kDropped).
  void AddQuadCorner(const CVector& point);

  // Empties the deferred stores, the sort slots and the material copies (a pass begins); their
  // capacity stays.
  void ClearDeferred();

  // The shadow passes: the faces of the mesh just transformed, positions only, rasterized on the
  // raster state with the routine the caller selected. Faces crossing the near or far plane are
  // cut there; the three differ in how a cut point is projected (toward the eye, straight, or
  // toward the camera's point). DrawShadow picks one by the render flags' bits 9-10 (0x600 draws
  // nothing).
  void DrawShadowPerspective(CCamera& camera, const CMesh& mesh);
  void DrawShadowParallel(CCamera& camera, const CMesh& mesh);
  void DrawShadowPoint(CCamera& camera, const CMesh& mesh);
  void DrawShadow(CCamera& camera, const CMesh& mesh, uint32_t flags);
  // Faces the shadow passes met and drew.
  uint32_t shadowFaces = 0;
  uint32_t shadowFacesDrawn = 0;

  // Drawing target and option record: one pair or the other, connected by the owner, not owned.
  CD3DPolyBuffer* polyBuffer = nullptr;
  CD3DDrawState* drawState = nullptr;
  CMeshRasterState* raster = nullptr;
  const uint8_t* softOptions = nullptr;

  std::vector<DeferredVertex> deferredVertices;
  std::vector<DeferredFace> deferredFaces;
  std::vector<DeferredFace*> sortSlots;

  // Scratch of the drawers for the mesh being drawn.
  const uint8_t* variantFaceFlags = nullptr;
  uint32_t variantMeshWord = 0;

  // The override words, set by a caller before a draw and cleared after it. The override table
  // gives slot i its entry i; slots past its end keep the mesh's own material.
  const CMaterial* overrideMaterial = nullptr;
  uint32_t faceTag = 0;
  std::span<CMaterial* const> overrideTable;
  uint32_t drawMode = 0;

  // Per-draw copies of kMaterialCopied materials; a deque keeps their addresses.
  std::deque<CMaterial> materialCopies;

  CTransform quadTransform;
  CCamera* quadCamera = nullptr;
  const CMaterial* quadMaterial = nullptr;
  DeferredVertex cornerTemplate;
  uint32_t textureLevel = 0;

  // Drawer tables of this renderer; null uses the process-wide table of the family.
  const CMeshDrawerTable* drawersD3D = nullptr;
  const CMeshDrawerTable* drawersSoft = nullptr;
  // Draws whose variant had no drawer.
  uint32_t undrawnMeshes = 0;

 private:
  void DrawShadowFaces(CCamera& camera, const CMesh& mesh, int projection);
  void Dispatch(const CMeshDrawerTable& table, CCamera& camera, const CMesh& mesh, uint32_t flags);
  // Fills the sort slots with the faces, farthest first; false when there are none.
  bool SortDeferred();
  // True when the face has a polygon to draw whose vertices all lie in the store.
  bool Drawable(const DeferredFace& face) const;
  // Material states of the software flush for a new run.
  void BindSoft(const DeferredFace& face);

  // The record of an instance without a device state record of its owner's.
  CD3DDrawState& DrawState() { return drawState ? *drawState : m_OwnDrawState; }
  CD3DDrawState m_OwnDrawState;
};
