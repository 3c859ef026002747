#pragma once
// The vertex pipeline: takes one mesh at a time from its object space to the screen and leaves,
// in arrays of its own, everything the mesh drawers read: camera-space and screen positions, a
// clip code per vertex, a flag byte per face, per-vertex lit colours and specular or fog values,
// and generated texture coordinates. The mesh drawers derive from it and read the arrays directly,
// so they are public.
//
// Each geometry stage runs on the processor class chosen from the framework's feature word
// (PipelineClass.h); the portable routines here are the reference every class must agree with,
// and the only ones for parallel and toward-a-point cameras and for two-frame meshes.
//
// One thread: the texture-coordinate step keeps a process-wide scratch array, so no two
// pipelines may be inside TransformMesh or the optional steps at the same time.
#include <cstdint>
#include <vector>

#include "geometry3d/Color.h"
#include "geometry3d/Mesh.h"
#include "geometry3d/PipelineClass.h"
#include "geometry3d/Vector.h"

class CCamera;
class CDepthPyramid;
class CFrame;
class CFrameSet;
class CLight;
class COrientedBox;
class CTransform;
struct CMaterial;

// The render flags word: built by the submitter, passed to TransformMesh and the optional steps,
// widened with their results and handed to the drawers.
namespace RenderFlags {
constexpr uint32_t kStage0Coords = 0x1;  // texture stage 0 has pipeline coordinates
constexpr uint32_t kStage1Coords = 0x2;  // texture stage 1 has pipeline coordinates
// Projection kind, (camera mode & 6) << 8; also the shadow drawer's kind.
constexpr uint32_t kParallel = 0x200;
constexpr uint32_t kTowardPoint = 0x400;
constexpr uint32_t kProjectionMask = 0xE00;    // 0x800 selects no stage variant
constexpr uint32_t kCulled = 0x1000;           // the back-face stage has run (drivers, internally)
constexpr uint32_t kProjected = 0x2000;        // the projection stage has run (drivers, internally)
constexpr uint32_t kNoClip = 0x4000;           // clip OR is 0 (TransformMesh, internally)
constexpr uint32_t kLitColors = 0x20000;       // current lit colours are valid
constexpr uint32_t kSpecularValues = 0x40000;  // current specular values are valid
constexpr uint32_t kTwoFrames = 0x80000;       // marked vertices follow the frame's parent
constexpr uint32_t kTransform = 0x100000;      // without it only the face flags are published
constexpr uint32_t kBoxTest = 0x200000;
constexpr uint32_t kLight = 0x400000;
constexpr uint32_t kSpecular = 0x800000;
constexpr uint32_t kCameraSpace = 0x1000000;  // skinned: normals and lighting in camera space
constexpr uint32_t kOcclusion = 0x2000000;    // test the box against the attached depth pyramid
constexpr uint32_t kNoEffect = 0x4000000;
constexpr uint32_t kLitColorsHeld = 0x10000000;  // the lit-colour array already holds the colours

// The bits both drawing families dispatch on, and the twelve variants they have; any other key
// draws with the plain variant (key 0).
constexpr uint32_t kDrawerKeyMask = 0x60EFF;
constexpr uint32_t kDrawerKeys[12] = {0,       0x20000, 0x40000, 0x60000, 1,       0x20001,
                                      0x40001, 0x60001, 3,       0x20003, 0x40003, 0x60003};
// The index in kDrawerKeys of the drawer variant for flags.
int DrawerVariant(uint32_t flags);
// 0, kParallel or kTowardPoint: the shadow drawer for flags; any other key gives the perspective
// one (0).
uint32_t ShadowKind(uint32_t flags);
}  // namespace RenderFlags

// Vertex clip code bits (one byte per vertex) and face flag bits (one byte per face).
namespace ClipCodes {
constexpr uint8_t kLeft = 0x01;
constexpr uint8_t kTop = 0x02;
constexpr uint8_t kRight = 0x04;
constexpr uint8_t kBottom = 0x08;
constexpr uint8_t kNear = 0x10;
constexpr uint8_t kFar = 0x20;
constexpr uint8_t kPlanes = 0x3F;
constexpr uint8_t kHidden = 0x40;  // face flag: not drawn
constexpr uint8_t kUsed = 0x80;    // vertex: belongs to a kept face; face: clipped and kept
}  // namespace ClipCodes

// A light prepared for one mesh in its lighting space.
struct CLightRecord {
  CVector position;
  CVector direction;
  uint32_t flags = 0;
  CColor diffuseProduct;   // material diffuse x light diffuse x 255
  CColor specularProduct;  // material specular x light specular x 255
  float k0 = 0.0f;
  float k1 = 0.0f;
  float k2 = 0.0f;            // range point lights: 1 / (range1 - range0)
  float spotExponent = 0.0f;  // range spot lights: 1 / (range2 - cone cosine)
  CColor ambient;
  CColor diffuse;
  CColor specular;
  float inverseRange = 0.0f;  // range spot lights: 1 / range1
  // Apart from inverseRange, so a range spot light keeps its falloff when specular is on.
  float specularPower = 0.0f;
  float cutoff = 0.0f;
};

// Seconds per stage and counts; written by the pipeline, read by nobody in the engine.
struct CPipelineStatistics {
  double boxTest = 0.0;
  double occlusion = 0.0;
  double transform = 0.0;
  double culling = 0.0;
  double projection = 0.0;
  double normals = 0.0;
  double lighting = 0.0;
  double texGeneration = 0.0;
  double drawing = 0.0;
  uint32_t meshesSubmitted = 0;
  uint32_t meshesNotCulled = 0;
  uint32_t verticesProjected = 0;
};

class CGeometryPipeline {
 public:
  // Off, for the lit-colour and fog modes and for stage 1 of a new pipeline.
  static constexpr uint32_t kModeOff = 0x10000000;
  // Texture stage modes.
  static constexpr uint32_t kTexMesh = 0;
  static constexpr uint32_t kTexSphereMap = 1;
  static constexpr uint32_t kTexScaled = 2;
  static constexpr uint32_t kTexLightSpot = 8;
  static constexpr uint32_t kTexPlanar = 16;
  // Fog modes.
  static constexpr uint32_t kFogLinear = 1;
  static constexpr uint32_t kFogFree = 2;
  // Lit-colour mode "on".
  static constexpr uint32_t kLitColorOn = 1;
  // Every capacity grows in steps of this many elements.
  static constexpr uint32_t kCapacityStep = 2048;

  // Vertex and face capacities, light capacity.
  CGeometryPipeline(uint32_t vertices, uint32_t faces, uint32_t lights);
  virtual ~CGeometryPipeline() = default;
  CGeometryPipeline(const CGeometryPipeline&) = delete;
  CGeometryPipeline& operator=(const CGeometryPipeline&) = delete;

  // Reallocates (zeroed) the arrays whose capacity changes; the light records only for a
  // non-zero light capacity. All four capacities are stored.
  void Reserve(uint32_t vertices, uint32_t faces, uint32_t renderVertices, uint32_t lights);
  // Raises each capacity below the mesh's count to the next multiple of 2048 above it.
  void EnsureCapacity(const CMesh& mesh);

  // The geometry stages for a rigid or two-frame mesh; returns the current face flags. Leaves
  // clip OR and clip AND; clip AND & 0x3F non-zero means the mesh must not be drawn.
  const uint8_t* TransformMesh(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  // The same for a mesh skinned by runs of vertices, one run per element of bones.
  const uint8_t* TransformMeshFrames(CCamera& camera, CFrameSet& bones, const CMesh& mesh,
                                     uint32_t flags);

  // The portable stages.
  void TransformClip(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  void TransformClipTwoFrames(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  void TransformClipFrames(CCamera& camera, CFrameSet& bones, const CMesh& mesh, uint32_t flags);
  // True when the attached depth pyramid hides the box (transform: box space to view space).
  bool OccludedBox(const CCamera& camera, const CTransform& transform, const COrientedBox& box);
  // Back-face culling, by localFlags & 0x1004E00; false when no variant applies.
  bool CullFaces(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t localFlags);
  // Screen records of the used vertices that are not near-coded, in the projection kind of flags.
  void ProjectVertices(const CCamera& camera, const CMesh& mesh, uint32_t flags);
  // Applies and detaches the face mask; returns the current face flags.
  const uint8_t* FinishFaceFlags(const CMesh& mesh);
  // After every mesh: no current lit colours or specular values, both stages at mode 0 without
  // sources, lit-colour and fog modes off.
  void ResetModes();

  // Lighting and fog (VertexLighting.cpp).
  void AddLight(CLight* light);
  void ClearLights();
  void SetupLights(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  const uint32_t* LightVertices(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  const uint32_t* LightSpecular(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  uint32_t GetLitColorFlag(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  uint32_t ComputeFog(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);
  // Camera-space unit normals of the render normals, from the face normals of the last cull.
  void ComputeVertexNormals(const CMesh& mesh);
  // Adds one record's diffuse light at P with unit normal n to acc.
  static void LightVertex(CColor& acc, const CLightRecord& record, const CVector& P,
                          const CVector& n);
  static void SpecularVertex(CColor& acc, const CLightRecord& record, const CVector& eye,
                             const CVector& P, const CVector& n);
  // 0xAARRGGBB, each channel truncated and clamped to 0..255.
  static uint32_t PackColor(const CColor& c);

  // Texture-coordinate generation (TexCoordGen.cpp): bit i set when stage i has coordinates.
  uint32_t GenerateTexCoords(CCamera& camera, CFrame& frame, const CMesh& mesh, uint32_t flags);

  // Per-vertex arrays (vertex capacity).
  CAlignedVector<CVector4> cameraPositions;
  CAlignedVector<CVector4> screenPositions;  // x, y, depth, 1/z
  CAlignedVector<uint8_t> vertexCodes;
  // Per-face arrays (face capacity).
  CAlignedVector<uint8_t> faceFlags;
  CAlignedVector<uint8_t> maskedFaceFlags;
  uint8_t* currentFaceFlags = nullptr;
  CAlignedVector<CVector4> faceNormals;  // camera-space meshes: unnormalised cross products
  // Left by the back-face stage: the camera in the mesh's object space, and in parallel mode
  // its viewing direction there.
  CVector eyePosition;
  CVector viewDirection;
  // Per render vertex (render-vertex capacity): camera-space unit normals, w marks a normal.
  CAlignedVector<CVector4> vertexNormals;
  // One entry per material group of the current mesh, filled by the drawer; null entries skip.
  std::vector<const CMaterial*> materials;
  std::vector<CLight*> lights;
  CAlignedVector<CLightRecord> lightRecords;
  uint32_t lightRecordCount = 0;
  CAlignedVector<uint32_t> litColors;
  const uint32_t* currentLitColors = nullptr;
  CAlignedVector<uint32_t> specularValues;
  const uint32_t* currentSpecularValues = nullptr;
  uint32_t stageModes[2] = {kTexMesh, kModeOff};
  const CTexCoord* stageSources[2] = {nullptr, nullptr};
  float stageOffsets[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  float stageScales[2][2] = {{1.0f, 1.0f}, {1.0f, 1.0f}};
  CAlignedVector<CTexCoord> stageCoords[2];  // corner k of face f at 3f + k
  const CTexCoord* stageResults[2] = {nullptr, nullptr};
  uint32_t litColorMode = kModeOff;
  uint32_t fogMode = kModeOff;
  uint32_t clipOr = 0;
  uint32_t clipAnd = 0;
  CDepthPyramid* depthPyramid = nullptr;
  // Per-face visibility for the next mesh only (0 hides the face); detached after use.
  const uint8_t* faceMask = nullptr;
  uint32_t faceCapacity = 0;
  uint32_t vertexCapacity = 0;
  uint32_t lightCapacity = 0;
  uint32_t renderVertexCapacity = 0;
  // Reciprocal depths where fog begins (near) and is complete (far), and 255 / (near - far).
  float fogNear = 0.0f;
  float fogFar = 0.0f;
  float fogScale = 0.0f;
  CPipelineStatistics statistics;

 private:
  // The processor-class hooks of the stage dispatch. Every class answers with the portable
  // routine until it has kernels of its own.
  void SetMode(ProcessorClass cls);
  void TransformDriver(ProcessorClass cls, CCamera& camera, CFrame& frame, const CMesh& mesh,
                       uint32_t* flags);
  void BoneRunDriver(ProcessorClass cls, CCamera& camera, CFrameSet& bones, const CMesh& mesh,
                     uint32_t* flags);
  void CullDriver(ProcessorClass cls, CCamera& camera, CFrame& frame, const CMesh& mesh,
                  uint32_t localFlags);
  void ProjectDriver(ProcessorClass cls, const CCamera& camera, const CMesh& mesh, uint32_t flags);
  void VertexNormalsDriver(ProcessorClass cls, const CMesh& mesh);

  // Writes the clip code of camera-space point p (camera modes 1, 2 and 4) and folds it into
  // clip AND and clip OR.
  void ClipVertex(const CCamera& camera, int mode, uint32_t index, const CVector& p);
  void ClearRecords(uint32_t count);
  // Stage 3 by the projection kind of flags.
  void ProjectStage(ProcessorClass cls, const CCamera& camera, const CMesh& mesh, uint32_t flags);
  // Position and normal of render vertex j in the lighting space.
  void SurfaceAt(const CMesh& mesh, uint32_t j, bool cameraSpace, CVector& P, CVector& n) const;
};
