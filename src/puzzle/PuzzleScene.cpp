// The puzzle's 3D scene: building it from the scene database, the renderers' set-up, drawing it
// over the background, and finding its objects.
#include <cmath>
#include <cstring>

#include "common/Log.h"
#include "framework/Direct3D.h"
#include "geometry3d/GeometryPipeline.h"
#include "image/Pixel16.h"
#include "image/Rect.h"
#include "meshsoft/MeshSoft.h"
#include "platform/DirectXErrors.h"
#include "platform/display/Direct3D.h"
#include "puzzle/Puzzle.h"
#include "render/SubmitMesh.h"
#include "ui/widgets/GestionInt.h"

namespace {

const char* NameOf(const GTask& task) { return task.GetName() ? task.GetName() : ""; }

void SetLevel(CColor& colour, float level) { colour = CColor(level, level, level, level); }

// The attenuation every puzzle light gets, whatever its record says.
constexpr float kAttenuation[3] = {1e-10f, 0.0002f, 5e-6f};

// Whether the pipeline gives the mesh's vertices colours (lighting, or held lit colours). Only
// then are its textures multiplied by them on the device: an unlit mesh has no vertex colours,
// and shows its textures as they are, as the software drawers show them.
bool GetsVertexColours(const CMeshRender& renderer, const CMesh& mesh) {
  if (!(mesh.flags & CMesh::kFlagRenderVertices)) return false;
  return !renderer.lights.empty() || renderer.litColorMode != CGeometryPipeline::kModeOff;
}

}  // namespace

namespace puzzle {

CVector ToWorld(CFrame& frame, const CVector& p) {
  frame.UpdateWorld();
  CVector out;
  CQuaternion::Rotate(out, frame.WorldRotation(), p * frame.WorldScale());
  return out + frame.WorldPosition();
}

CVector FromWorld(CFrame& frame, const CVector& w) {
  frame.UpdateWorld();
  CVector out;
  CQuaternion::InverseRotate(out, frame.WorldRotation(), w - frame.WorldPosition());
  const float s = frame.WorldScale();
  return s != 0.0f ? out * (1.0f / s) : out;
}

float Distance(const CVector& a, const CVector& b) {
  const CVector d = b - a;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace puzzle

bool CPuzzle::CursorSegment(CCamera* camera, CVector& p0, CVector& p1) {
  if (!camera) return false;
  int32_t x = 0, y = 0;
  ui::InterfaceShell().GetMousePosition(x, y);
  CVector nearView, farView;
  camera->Unproject(nearView, CVector{float(x), float(y), 1.0f / camera->near});
  camera->Unproject(farView, CVector{float(x), float(y), 1.0f / camera->far});
  p0 = puzzle::ToWorld(camera->frame, nearView);
  p1 = puzzle::ToWorld(camera->frame, farView);
  return true;
}

bool CPuzzle::ScreenPoint(CCamera* camera, const CVector& world, int32_t& x, int32_t& y) {
  if (!camera) return false;
  const CVector view = puzzle::FromWorld(camera->frame, world);
  if (view.z <= 0.0f) return false;
  CVector screen;
  camera->Project(screen, view);
  x = int32_t(screen.x);
  y = int32_t(screen.y);
  return true;
}

CPuzzleSceneParts CPuzzle::OwnScene() {
  return {m_Db,     m_Cameras, &m_Lights, m_Textures, m_Materials,
          m_Meshes, m_Frames,  m_Bones,   m_Objects};
}

void CPuzzle::ClearSceneParts(CPuzzleSceneParts parts) {
  parts.objects.clear();
  // Frames before the meshes they point at, children before parents.
  while (!parts.frames.elements.empty()) parts.frames.elements.pop_back();
  while (!parts.bones.elements.empty()) parts.bones.elements.pop_back();
  if (parts.lights) parts.lights->clear();
  parts.cameras.clear();
  parts.meshes.clear();
  parts.materials.clear();
  parts.textures.clear();
}

void CPuzzle::ClearScene() {
  m_pHovered = nullptr;
  m_SoftRender.ClearLights();
  m_D3DRender.ClearLights();
  m_pLastLight = nullptr;
  m_pCamera = nullptr;
  ClearSceneParts(OwnScene());
}

void CPuzzle::BuildScene() {
  ClearScene();
  // Textures in the form of the drawers that will draw them: the device's when there is one.
  m_bDeviceScene = !SoftwareRendering && Vexagen::D3DDeviceInterface != nullptr;
  BuildSceneParts(OwnScene());
  m_pCamera = m_Cameras.empty() ? nullptr : m_Cameras.front().get();
  m_pLastLight = m_Lights.empty() ? nullptr : m_Lights.back().get();
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh) continue;
    CVector at;
    object.Frame().GetPosition(at, RootFrame);
    Trace("%s\t%f\t%f\t%f\n", object.name.c_str(), double(at.x), double(at.y), double(at.z));
  }
}

void CPuzzle::BuildSceneParts(CPuzzleSceneParts parts) {
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  const int32_t width = display.Width(), height = display.Height();
  const char* name = NameOf(*this);
  const CDbFile& db = parts.db;

  // Every camera starts from the same template; the record then sets it up, and the puzzle's
  // depth range applies whatever the record says.
  auto prepare = [&](CCamera& camera) {
    camera.SetCenter(float(width) / 2.0f, float(height) / 2.0f);
    camera.SetViewport(0, height - 1, width - 1, 0);
    camera.SetProjection(CCamera::kDefaultFov, width, height, 4, 3);
    camera.SetNear(kNear);
    camera.SetFar(kFar);
    camera.name = "Default";
  };
  for (const auto& [key, record] : db.cameras) {
    auto camera = std::make_unique<CCamera>();
    prepare(*camera);
    CCamera::Setup(record, *camera);
    camera->SetNear(kNear);
    camera->SetFar(kFar);
    Trace("%s : Chargement camera %s\n", name, record.name.c_str());
    parts.cameras.push_back(std::move(camera));
  }

  if (parts.lights)
    for (const auto& [key, record] : db.lights) {
      auto light = std::make_unique<CLight>();
      ConvertLight(record, *light);
      light->range0 = kAttenuation[0];
      light->range1 = kAttenuation[1];
      light->range2 = kAttenuation[2];
      Trace("INFO : %s : Chargement light %s\n", name, record.name.c_str());
      parts.lights->push_back(std::move(light));
    }

  CStrn textures = puzzle::Shell().objetsPath;
  textures += "Textures\\";
  textures += name;
  textures += "\\";
  Trace("BSOFT  %s\n", m_bDeviceScene ? "false" : "true");
  BuildTextures(db, parts.textures, CMaterialTextureLoader(textures, !m_bDeviceScene));
  for (const auto& [key, record] : db.materials) {
    CMaterial& material = parts.materials[key];
    BuildMaterial(record, material, parts.textures);
    SetLevel(material.diffuse, kNormalLevel);
  }
  for (const auto& [key, record] : db.meshes)
    BuildMeshMaterials(record, parts.meshes[key], parts.materials, CMesh::kBuildRender);

  if (!db.frames.empty()) {
    BuildMeshFrames(db, "", parts.meshes, parts.frames);
    BuildSkeletonFrames(db, "", parts.meshes, parts.bones);
    // Skinned meshes follow the bones of the skeleton records.
    for (const auto& element : parts.frames.elements)
      if (element->mesh && !element->mesh->boneNames.empty())
        BindMeshBones(const_cast<CMesh&>(*element->mesh), element->frame, parts.bones);
  } else {
    for (auto& [key, mesh] : parts.meshes)
      MakeElementFrame(parts.frames, &mesh, nullptr, key, CQuaternion(), CVector(), 1.0f, 0);
  }
  for (const auto& element : parts.frames.elements) {
    CPuzzleObject object;
    object.element = element.get();
    object.name = element->name;
    object.mesh = element->mesh;
    parts.objects.push_back(object);
  }
}

void CPuzzle::InitRenderer() {
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  const int32_t width = display.Width(), height = display.Height();
  m_Viewport[0] = 0;
  m_Viewport[1] = height - 1;
  m_Viewport[2] = width - 1;
  m_Viewport[3] = 0;
  if (Vexagen::D3DViewportInterface)
    Vexagen::CDirect3DViewport::Viewport(CRect(0, 0, width - 1, height - 1));
  // The capability lines, the capability word and the device states, when a 3D device exists.
  CheckCaps(m_DrawState, 0);
  m_DrawState.m_bStatesInitialised = 1;
  // Only the Direct3D renderer lights the scene: software draws never take the lighting steps.
  m_D3DRender.ClearLights();
  for (const auto& light : m_Lights) m_D3DRender.AddLight(light.get());
  if (m_pCamera) {
    m_pCamera->SetWidth(width);
    m_pCamera->SetHeight(height);
    m_pCamera->SetCenter(float(width) / 2.0f, float(height) / 2.0f);
    m_pCamera->SetViewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
  }
}

void CPuzzle::SetMaterialLevel(const CMesh& mesh, float level) {
  for (CMaterial* material : mesh.materials) {
    if (!material) continue;
    SetLevel(material->diffuse, level);
    SetLevel(material->ambient, level);
  }
}

bool CPuzzle::BeginSoftFrame(CImage& target) {
  // The puzzle's own depth image serves every frame: the display gives none without a device,
  // and a device's depth surface is not in the rasterizer's format.
  if (!m_SoftFrame.Begin(target)) return false;
  m_SoftRender.ClearDeferred();
  return true;
}

void CPuzzle::SubmitObjectSoft(CCamera& camera, CPuzzleObject& object) {
  meshsoft::SubmitMeshSoft(m_SoftRender, camera, object.Frame(), *object.mesh);
}

void CPuzzle::EndSoftFrame() {
  m_SoftRender.FlushAlphaSoft();
  m_SoftFrame.End();
}

void CPuzzle::DrawSceneSoft(CImage& target, CImage*, uint32_t) {
  if (!m_pCamera || !BeginSoftFrame(target)) return;
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh || object.hidden) continue;
    if (object.highlighted) SetMaterialLevel(*object.mesh, kHighlightLevel);
    SubmitObjectSoft(*m_pCamera, object);
    if (object.highlighted) SetMaterialLevel(*object.mesh, kNormalLevel);
  }
  EndSoftFrame();
}

bool CPuzzle::DeviceScene() const {
  return m_bDeviceScene && Vexagen::D3DDeviceInterface != nullptr;
}

bool CPuzzle::DrawnInSoftware(CImage& target, CImage* zbuffer, uint32_t flag) {
  if (DeviceScene()) return false;
  // Built without a device, the scene's textures are in software form: the software drawers
  // draw it into the locked target.
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  DrawSceneSoft(target, zbuffer, flag);
  return true;
}

void CPuzzle::ColourFromTable(CPuzzleObject& object, puzzle::ColourTable& table,
                              void (*step)(CColor&, bool), bool ambientToo) {
  for (uint32_t m = 0; m < object.mesh->materials.size(); ++m) {
    CMaterial* material = object.mesh->materials[m];
    if (!material) continue;
    auto it = table.find({object.name, m});
    if (it == table.end()) continue;
    step(it->second, object.highlighted != 0);
    material->diffuse = it->second;
    if (ambientToo) material->ambient = it->second;
  }
}

bool CPuzzle::BeginD3DFrame(CImage& target, bool clearDepth) {
  if (!DeviceScene()) return false;
  platform::IDirect3DDevice* device = Vexagen::D3DDeviceInterface.get();
  const int32_t width = int32_t(target.Width()), height = int32_t(target.Height());
  if (Vexagen::D3DViewportInterface)
    Vexagen::CDirect3DViewport::Viewport(CRect(0, 0, width - 1, height - 1));
  SetDrawStates();
  m_Buffer.SetDevice(device);
  m_Buffer.Reset();
  m_D3DRender.polyBuffer = &m_Buffer;
  m_D3DRender.drawState = &m_DrawState;
  m_D3DRender.ClearDeferred();
  // The picture is already on the target: only the depth starts again.
  if (clearDepth)
    device->Clear({platform::D3DRect{0, 0, width, height}}, platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  if (device->BeginScene() != platform::DD_OK) return false;
  m_DrawState.m_bDepthTest = 1;
  return true;
}

void CPuzzle::SubmitObjectD3D(CCamera& camera, CPuzzleObject& object) {
  m_DrawState.m_bModulate = GetsVertexColours(m_D3DRender, *object.mesh) ? 1 : 0;
  SubmitMesh(m_D3DRender, camera, object.Frame(), *object.mesh, &CMeshRender::DrawMeshD3D);
}

void CPuzzle::EndD3DFrame() {
  // The opaque faces as one list of triangles, then the transparent ones over them, sorted.
  m_Buffer.Flush();
  m_D3DRender.FlushAlphaD3D();
  Vexagen::D3DDeviceInterface->EndScene();
}

void CPuzzle::DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag) {
  if (DrawnInSoftware(target, zbuffer, flag)) return;
  if (!m_pCamera || !BeginD3DFrame(target)) return;
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh || object.hidden) continue;
    if (object.highlighted) SetMaterialLevel(*object.mesh, kHighlightLevel);
    SubmitObjectD3D(*m_pCamera, object);
    if (object.highlighted) SetMaterialLevel(*object.mesh, kNormalLevel);
  }
  EndD3DFrame();
}

CPuzzleObject* CPuzzle::FindObject(const char* name) {
  const char* wanted = name ? name : "";
  CPuzzleObject* found = nullptr;
  for (CPuzzleObject& object : m_Objects)
    if (object.mesh && object.name == wanted) found = &object;
  return found;
}
