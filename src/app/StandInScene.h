#pragma once
// The 3D scene the stand-in game task draws until the scene renderer exists: the sample game's
// SCENES\SAMPLE3D.DB (a lit, textured room, a box with an 8-bit texture, a translucent pane),
// built by the world's scene builders and drawn every frame through the vertex pipeline and the
// mesh drawers, the translucent faces last: on the 3D device when the display has one and does
// not draw in software, else with the software drawers. The camera walks through the room and
// through the pane. Without the file nothing is loaded.
#include <cstdint>

#include "geometry3d/Camera.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Light.h"
#include "meshsoft/SoftFrame.h"
#include "raster/RasterState.h"
#include "render/D3DDrawState.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/SceneBuilders.h"

class CImage;

class CStandInScene {
 public:
  static constexpr const char* kFile = "SCENES\\SAMPLE3D.DB";
  static constexpr const char* kTextureFolder = "SCENES\\";
  static constexpr const char* kCamera = "Walk";

  CStandInScene();
  ~CStandInScene();

  // Loads the scene for a target of this size, its textures in the form the display draws them
  // (device surfaces or software images); false when the file is missing or unreadable or has no
  // camera.
  bool Load(int32_t width, int32_t height);
  // Draws the scene as the camera stands at this frame (into the target, or on the device into
  // its render target); false when nothing was loaded or the target cannot be drawn.
  bool Draw(CImage& target, int frame);
  // True when the scene draws on the 3D device.
  bool OnDevice() const { return m_bDevice; }

  // The camera's depth at a frame: it walks 10 units a frame from its start and starts again
  // every 90 frames.
  static float WalkDepth(float start, int frame) { return start + 10.0f * float(frame % 90); }

  const CMeshRender& Renderer() const { return m_Renderer; }

 private:
  CDbFile m_Db;
  CTextureTable m_Textures;
  CMaterialTable m_Materials;
  CMeshTable m_Meshes;
  CFrameSet m_Set;
  CCamera m_Camera;
  CVector m_Start;
  CLight m_Light, m_Ambient;
  RasterState m_State;
  meshsoft::CSoftFrame m_Frame{m_State};
  CMeshRender m_Renderer{2048, 2048, 4};
  CD3DPolyBuffer m_Buffer;
  CD3DDrawState m_DrawState;
  int32_t m_nWidth = 0, m_nHeight = 0;
  bool m_bDevice = false;
  bool m_bLoaded = false;

  void PlaceCamera(int frame);
  bool DrawOnDevice(int frame);
};
