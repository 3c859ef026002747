#pragma once
// The base of every puzzle scene: a full-screen picture task with opening and closing fades, an
// optional 3D scene drawn over the picture every frame, subtitles from a catalog with voices
// named by a dialogue script, a clock that only runs while the application is active, a status
// that tells the game how the puzzle ended, and a save section.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Strn.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Color.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Light.h"
#include "image/Image.h"
#include "meshsoft/SoftFrame.h"
#include "puzzle/PuzzleHost.h"
#include "raster/RasterState.h"
#include "render/D3DDrawState.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "ui/screens/ScreenTask.h"
#include "world/SceneBuilders.h"

class CCatalog;

class CDialScript;
class IAdvSound;

namespace puzzle {
// Per-object material colours of the puzzles that fade highlights: (object name, material slot)
// to the current colour.
using ColourTable = std::map<std::pair<std::string, uint32_t>, CColor>;
}  // namespace puzzle

// One object of a puzzle's scene, found by name and picked with the cursor.
struct CPuzzleObject {
  // The element that places it under the scene root (owned by the puzzle's frame set).
  CFrameElement* element = nullptr;
  std::string name;
  int32_t highlighted = 0;  // drawn brightened this frame
  int32_t hidden = 0;       // left out of drawing
  const CMesh* mesh = nullptr;

  CFrame& Frame() { return element->frame; }
};

// The parts of a scene that BuildScene fills from a scene database: the puzzle's own scene, and
// any second scene a puzzle keeps (an ending's).
struct CPuzzleSceneParts {
  CDbFile& db;
  std::vector<std::unique_ptr<CCamera>>& cameras;
  std::vector<std::unique_ptr<CLight>>* lights;  // null: the scene's lights are not built
  CTextureTable& textures;
  CMaterialTable& materials;
  CMeshTable& meshes;
  CFrameSet& frames;
  CFrameSet& bones;
  std::vector<CPuzzleObject>& objects;
};

class CPuzzle : public CScreenTask {
 public:
  // Status values: what the game reports to the interpreter when the puzzle's task ends.
  static constexpr uint32_t kWon = 1;
  static constexpr uint32_t kLost = 2;
  static constexpr uint32_t kRunning = 3;
  static constexpr uint32_t kLeft = 4;
  // The current subtitle when none is shown.
  static constexpr uint32_t kNoSubtitle = 0x8888888;
  // The materials' diffuse level: normal and highlighted.
  static constexpr float kNormalLevel = 102.0f / 255.0f;
  static constexpr float kHighlightLevel = 170.0f / 255.0f;
  // The camera template's depth range, set again after every camera record.
  static constexpr float kNear = 20.0f;
  static constexpr float kFar = 500000.0f;

  // The subclass then sets the type, its task name and its own fields.
  explicit CPuzzle(puzzle::IPuzzleInterp* interp);
  ~CPuzzle() override;

  uint32_t GetType() const { return m_nType; }
  // The file that stopped the last Init (its picture or its scene); empty when none did.
  const CStrn& UnreadFile() const { return m_UnreadFile; }
  uint32_t GetStatus() const { return m_nStatus; }
  void SetStatus(uint32_t status) { m_nStatus = status; }

  // The base part every puzzle's Init calls first: subtitles, then the first time the picture
  // and the scene, later only a restart of the opening fade.
  bool Init() override;
  // The clock, the stream channels' frame step, then the fade state machine.
  int Run() override;
  // Through the fades the picture task draws; otherwise the scene and the subtitles.
  bool Render() override;
  // Time spent inactive does not count.
  bool OnActivate(bool active) override;

  // Writes the section "Puzzle" with the type; puzzles that save more write after it.
  virtual bool Save();
  // Reads the rest of the section; the base has nothing to read.
  virtual bool Restore() { return true; }
  // Clears the target, then draws the background and the scene.
  virtual void RenderScene(CImage& target, CImage* zbuffer, uint32_t flag);
  // The puzzle's 2D layer over the scene: drawn into the opening fade's end image, and by each
  // puzzle's own drawing (a screen of widgets draws itself as a task).
  virtual void RenderInterface() = 0;
  virtual void RenderSoft(CImage& target, CImage* zbuffer, uint32_t flag);
  virtual void RenderD3D(CImage& target, CImage* zbuffer, uint32_t flag);
  // The device path's start of a frame: the target cleared and the picture copied on, the
  // target unlocked again.
  void CopyBackground(CImage& target);
  virtual void DrawSceneSoft(CImage& target, CImage* zbuffer, uint32_t flag);
  virtual void DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag);

  bool InitSubtitles();
  // Loads the closing picture (name + "F.tga"); false, with a warning, when it cannot.
  bool Load();
  // The first frame drawn over the picture becomes the end of the opening fade.
  void PrepareFadeIn();
  // The last frame becomes the start of the closing fade, which ends on the closing picture when
  // one is set.
  void PrepareFadeOut();
  // Ends the puzzle with a status (won, lost or left), through the closing fade when fading.
  void End(uint32_t status);

  // The cursor's segment from the near to the far plane of a camera, in world space; false
  // without a camera.
  static bool CursorSegment(CCamera* camera, CVector& p0, CVector& p1);
  // The screen point of a world point seen by a camera; false behind it or without a camera.
  static bool ScreenPoint(CCamera* camera, const CVector& world, int32_t& x, int32_t& y);
  // The last object with a mesh and that name (null: the empty name); null when none.
  CPuzzleObject* FindObject(const char* name);

  void BeginSubtitle(uint32_t n);
  void PlayVoice();
  void UpdateSubtitle(bool force);
  // False without a current subtitle, catalog or subtitles; else the text (or the placeholder of a
  // missing string) and the entry's colour.
  bool GetSubtitleText(CStrnW& text, uint32_t& colour);
  void RenderSubtitles();
  // The box the subtitle is laid out in at a screen width: left, width and bottom.
  struct SubtitleBox {
    int32_t left, width, bottom;
  };
  static SubtitleBox SubtitleBoxFor(int32_t screenWidth);
  // Blends the backdrop's rows 50 % toward black, clipped to the target.
  static void BlendBackdrop(CImage& target, const CRect& backdrop);
  // The backdrop as a half-grey quad blended on the 3D device; false without a device.
  bool DrawBackdropD3D(const CRect& backdrop);

  // The scene, once built.
  void BuildScene();
  void InitRenderer();
  // Builds a scene's parts from its database (already read) as the puzzle's scene is built:
  // cameras on the puzzle's template, lights with the puzzle's attenuation, textures from the
  // puzzle's texture folder, materials at the normal level, frames and objects.
  void BuildSceneParts(CPuzzleSceneParts parts);
  // Empties a scene's parts in the order their pointers need.
  static void ClearSceneParts(CPuzzleSceneParts parts);

  // One software frame: BeginSoftFrame binds the target and the puzzle's depth image (cleared);
  // SubmitObjectSoft sends one object's mesh through the pipeline seen from a camera;
  // EndSoftFrame draws the queued transparent faces and releases the target.
  bool BeginSoftFrame(CImage& target);
  void SubmitObjectSoft(CCamera& camera, CPuzzleObject& object);
  void EndSoftFrame();
  // The same on the 3D device: BeginD3DFrame sets the viewport and the draw states, clears the
  // depth and begins the scene (false without a device or when the scene was built without one:
  // its textures are then in software form and the software frame draws it); SubmitObjectD3D
  // draws one object's mesh into the vertex batch; EndD3DFrame flushes the batch as one triangle
  // list, then the queued transparent faces, and ends the scene.
  bool DeviceScene() const;
  // Without a device scene, DrawSceneSoft into the locked target; true when it drew.
  bool DrawnInSoftware(CImage& target, CImage* zbuffer, uint32_t flag);
  // Each material of the object's mesh takes its colour from the table (keyed by object name
  // and material slot) after one highlight step; the diffuse colour, and the ambient one too
  // when asked.
  static void ColourFromTable(CPuzzleObject& object, puzzle::ColourTable& table,
                              void (*step)(CColor&, bool), bool ambientToo);
  // clearDepth false: the caller filled the device's depth buffer itself.
  bool BeginD3DFrame(CImage& target, bool clearDepth = true);
  void SubmitObjectD3D(CCamera& camera, CPuzzleObject& object);
  void EndD3DFrame();

  // Fields in the order every puzzle shares.
  uint8_t m_bInitialised = 0;
  CPuzzleObject* m_pHovered = nullptr;
  uint32_t m_nType = 0;
  GTask* m_pMouse = nullptr;
  puzzle::IPuzzleInterp* m_pInterp;
  uint32_t m_nStatus = kRunning;
  uint8_t m_bLoadScene = 0;
  uint8_t m_bClosingPicture = 0;
  CMipImage m_Background;
  CMipImage m_ClosingImage;
  float m_fFrameRate = 0.0f;
  // Clock: seconds of GetTime.
  double m_dLastTime = 0.0;
  double m_dAddend = 0.0;
  double m_dPendingTime = 0.0;
  double m_dSubtitleClock = 0.0;
  uint8_t m_bPaused = 0;
  uint32_t m_nSubtitle = kNoSubtitle;
  uint32_t m_nSubtitleColour = 0;
  uint8_t m_bNoVoice = 1;
  std::unique_ptr<CCatalog> m_pCatalog;
  std::unique_ptr<CDialScript> m_pDialScript;
  bool m_bDialLoaded = false;
  CStrn m_VoicesPath;
  CStrn m_CatalogPath;
  CStrn m_DialPath;
  CStrn m_FontName;
  int32_t m_nFontSize = 0;
  // Drawing: the software mesh renderer draws through the puzzle's rasterizer state and its
  // depth image; the Direct3D one keeps the scene lights and the device's state record.
  CMeshRender m_SoftRender{2048, 2048, 16};
  CMeshRender m_D3DRender{2048, 2048, 16};
  RasterState m_Raster;
  meshsoft::CSoftFrame m_SoftFrame{m_Raster};
  CD3DDrawState m_DrawState;
  // The device's vertex batch; the scene goes to the device when its textures were built for it.
  CD3DPolyBuffer m_Buffer;
  uint8_t m_bDeviceScene = 0;
  int32_t m_Viewport[4] = {0, 0, 0, 0};
  // The scene.
  CDbFile m_Db;
  std::vector<std::unique_ptr<CCamera>> m_Cameras;
  CCamera* m_pCamera = nullptr;
  std::vector<std::unique_ptr<CLight>> m_Lights;
  CLight* m_pLastLight = nullptr;
  CTextureTable m_Textures;
  CMaterialTable m_Materials;
  CMeshTable m_Meshes;
  CFrameSet m_Frames;  // the objects' frames under the scene root
  CFrameSet m_Bones;   // skeleton records, kept out of the objects
  std::vector<CPuzzleObject> m_Objects;

 protected:
  // The time since the last step, without the time spent inactive.
  double StepClock();
  // The sound service (the shell's, else the program's).
  IAdvSound& Sound();

 private:
  // m_Background made at the screen's size from the picture, black where the picture does not
  // reach (a screen larger than the picture's 800 x 600).
  void MakeBackground();
  void ClearScene();
  void ReleaseVoice();
  void SetMaterialLevel(const CMesh& mesh, float level);
  CPuzzleSceneParts OwnScene();

  CStrn m_UnreadFile;
};

namespace puzzle {

// Draw flags of the software scene pass: the camera's mode bits 1 and 2 with the puzzle's fixed
// pipeline bits; a mesh with flag 0x10 adds 0x1080000; without lights the lighting bits 0xc00000
// are cleared. (The mesh submitter computes the same word for every scene.)
constexpr uint32_t kMeshFlagExtra = 0x10;
constexpr uint32_t DrawFlags(uint32_t cameraMode, uint32_t meshFlags, bool lights) {
  uint32_t flags = ((cameraMode & 6) | 0x67000) << 8;
  if (meshFlags & kMeshFlagExtra) flags |= 0x1080000;
  if (!lights) flags &= ~0xc00000u;
  return flags;
}

// A point of a frame's space in world space, and back; the distance of two points.
CVector ToWorld(CFrame& frame, const CVector& p);
CVector FromWorld(CFrame& frame, const CVector& w);
float Distance(const CVector& a, const CVector& b);

// How long a subtitle without a voice stays, in seconds of active time.
constexpr double SubtitleSeconds(uint32_t length) { return length * 0.0625; }

// A voice name from a dialogue script names a file of the voices folder only: no separator, no
// drive, no "..".
bool IsPlainFileName(const char* name);

}  // namespace puzzle
