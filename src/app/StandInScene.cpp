#include "app/StandInScene.h"

#include "common/File.h"
#include "common/Log.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "meshsoft/MeshSoft.h"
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
  BuildTextures(m_Db, m_Textures, CMaterialTextureLoader(CStrn(kTextureFolder), true));
  for (const auto& [name, record] : m_Db.materials)
    BuildMaterial(record, m_Materials[name], m_Textures);
  for (const auto& [name, record] : m_Db.meshes)
    BuildMeshMaterials(record, m_Meshes[name], m_Materials, CMesh::kBuildRender);
  BuildMeshFrames(m_Db, "", m_Meshes, m_Set);

  m_Camera.SetProjection(camera->second.fov, width, height, 4, 3);
  CCamera::Setup(camera->second, m_Camera);
  m_Camera.SetViewport(0, height - 1, width - 1, 0);
  m_Camera.SetCenter(float(width) / 2.0f, float(height) / 2.0f);
  m_Start = camera->second.position;
  m_bLoaded = true;
  return true;
}

bool CStandInScene::Draw(CImage& target, int frame) {
  if (!m_bLoaded) return false;
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  CVector at = m_Start;
  at.z = WalkDepth(m_Start.z, frame);
  m_Camera.frame.SetPosition(RootFrame, at);
  m_Renderer.ClearDeferred();
  if (!m_Frame.Begin(target)) return false;
  ClearImage(target, 0);
  for (const auto& element : m_Set.elements)
    if (element->mesh)
      meshsoft::SubmitMeshSoft(m_Renderer, m_Camera, element->frame, *element->mesh);
  m_Renderer.FlushAlphaSoft();
  m_Frame.End();
  return true;
}
