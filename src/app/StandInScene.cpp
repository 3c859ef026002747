/*
 * Builds a 3D scene from a database file and draws it with a moving camera. Load chooses between
 * the 3D device and software drawing, and that choice fixes the form of the textures as well as
 * the path Draw takes. Both paths place the camera, empty the deferred list, submit the meshes and
 * then flush the deferred translucent faces, so that these blend over what is already drawn.
 */
#include "app/StandInScene.h"

#include "common/File.h"
#include "common/Log.h"
#include "framework/Direct3D.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "image/Pixel16.h"
#include "meshsoft/MeshSoft.h"
#include "platform/DirectXErrors.h"
#include "platform/display/Direct3D.h"
#include "render/SubmitMesh.h"
#include "world/Texture.h"

namespace {

bool ExistsOnAnyChannel(const char* name) {
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name, channel)) return true;
  return false;
}

}  // namespace

CStandInScene::CStandInScene() {
  // One light from behind the camera, a little from above and the left, and ambient light so that
  // faces turned away from it stay visible.
  m_Light.flags = CLight::kDirectional;
  m_Light.diffuse = {0.75f, 0.75f, 0.7f, 1.0f};
  m_Light.frame.SetRotation(RootFrame, CQuaternion(0.2588190f, 0.1305262f, 0.0f, 0.9571103f));
  m_Ambient.flags = CLight::kAmbient;
  m_Ambient.ambient = {0.35f, 0.35f, 0.4f, 1.0f};
  m_Renderer.AddLight(&m_Light);
  m_Renderer.AddLight(&m_Ambient);
  m_Frame.Connect(m_Renderer);
}

CStandInScene::~CStandInScene() {
  // The element frames hang under the set: they go before the meshes they point at.
  while (!m_Set.elements.empty()) m_Set.elements.pop_back();
}

bool CStandInScene::Load(int32_t width, int32_t height) {
  m_bLoaded = false;
  if (!ExistsOnAnyChannel(kFile) || !ReadDbFile(kFile, m_Db)) return false;
  auto camera = m_Db.cameras.find(kCamera);
  if (camera == m_Db.cameras.end()) {
    Trace("** WARNING: %s has no camera \"%s\": no 3D scene\n", kFile, kCamera);
    return false;
  }
  // Decided once per Load: a later change of SoftwareRendering has no effect on this scene until
  // it is loaded again.
  m_bDevice = !SoftwareRendering && Vexagen::D3DDeviceInterface != nullptr;
  // The order is fixed by what each step reads: materials look up textures, meshes look up
  // materials, and the frames are built from the meshes.
  BuildTextures(m_Db, m_Textures, CMaterialTextureLoader(CStrn(kTextureFolder), !m_bDevice));
  for (const auto& [name, record] : m_Db.materials)
    BuildMaterial(record, m_Materials[name], m_Textures);
  for (const auto& [name, record] : m_Db.meshes)
    BuildMeshMaterials(record, m_Meshes[name], m_Materials, CMesh::kBuildRender);
  BuildMeshFrames(m_Db, "", m_Meshes, m_Set);

  m_Camera.SetProjection(camera->second.fov, width, height, 4, 3);
  CCamera::Setup(camera->second, m_Camera);
  m_Camera.SetViewport(0, height - 1, width - 1, 0);
  // The viewport uses the last pixel and the centre uses the full size: 640 by 480 gives 639 and
  // 479, but a centre of 320 and 240.
  m_Camera.SetCenter(float(width) / 2.0f, float(height) / 2.0f);
  m_Start = camera->second.position;
  m_nWidth = width;
  m_nHeight = height;
  if (m_bDevice) {
    CheckCaps(m_DrawState, 0);
    m_Renderer.polyBuffer = &m_Buffer;
    m_Renderer.drawState = &m_DrawState;
  }
  m_bLoaded = true;
  return true;
}

void CStandInScene::PlaceCamera(int frame) {
  // Computed from the stored start and not from the previous position, so skipped or repeated
  // frames cause no drift. Frame 95 gives 95 % 90 = 5, which is 50 units past the start.
  CVector at = m_Start;
  at.z = WalkDepth(m_Start.z, frame);
  m_Camera.frame.SetPosition(RootFrame, at);
}

bool CStandInScene::Draw(CImage& target, int frame) {
  if (!m_bLoaded) return false;
  if (m_bDevice) return DrawOnDevice(frame);
  // The scope holds the lock for the whole software draw and releases it on the early return too.
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  PlaceCamera(frame);
  m_Renderer.ClearDeferred();
  if (!m_Frame.Begin(target)) return false;
  ClearImage(target, 0);
  for (const auto& element : m_Set.elements)
    if (element->mesh)
      meshsoft::SubmitMeshSoft(m_Renderer, m_Camera, element->frame, *element->mesh);
  // Has to run before m_Frame.End, while the software frame is still open.
  m_Renderer.FlushAlphaSoft();
  m_Frame.End();
  return true;
}

bool CStandInScene::DrawOnDevice(int frame) {
  // Fetched anew for each frame, so a device that has gone since Load makes the draw return false.
  platform::IDirect3DDevice* device = Vexagen::D3DDeviceInterface.get();
  if (!device) return false;
  PlaceCamera(frame);
  m_Renderer.ClearDeferred();
  m_Buffer.Reset();
  const platform::D3DRect all{0, 0, m_nWidth, m_nHeight};
  device->Clear({all}, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  // A failed BeginScene returns here, so EndScene is called only for a scene that was begun.
  if (device->BeginScene() != platform::DD_OK) return false;
  // Every mesh of the room is drawn depth-tested, its textures modulated by its lit colours.
  m_DrawState.m_bDepthTest = 1;
  m_DrawState.m_bModulate = 1;
  for (const auto& element : m_Set.elements)
    if (element->mesh)
      SubmitMesh(m_Renderer, m_Camera, element->frame, *element->mesh, &CMeshRender::DrawMeshD3D);
  m_Renderer.FlushAlphaD3D();
  device->EndScene();
  return true;
}
