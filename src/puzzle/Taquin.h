#pragma once
// The sliding-block puzzle (type 1, "Taquin"): the 32 cubes of CTaquinGrid as a 3D scene over the
// puzzle's picture. The player points at a cube's face (its hidden face box), an arrow shows the
// push, a click pushes the line; the puzzle turns about its centre, switches between three camera
// views and glides back to its start. Solved, it turns back, glides to the ending animation's
// camera and plays that animation over a pre-rendered depth image.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adventure/AdvServices.h"
#include "geometry3d/AnimTrack.h"
#include "geometry3d/Quaternion.h"
#include "geometry3d/Vector.h"
#include "puzzle/Puzzle.h"
#include "puzzle/TaquinGrid.h"
#include "ui/widgets/WidgetInterface.h"

class CTaquin;

class CTaquinScreen : public CWidgetInterface {
 public:
  static constexpr int32_t kViewDown = 999000;
  static constexpr int32_t kTurnRight = 999001;
  static constexpr int32_t kTurnLeft = 999003;
  static constexpr int32_t kViewUp = 999004;
  static constexpr int32_t kReset = 999100;
  static constexpr int32_t kLeave = 999200;
  static constexpr int32_t kRenderPriority = 1001;

  explicit CTaquinScreen(CTaquin* puzzle);
  ~CTaquinScreen() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  bool OnLButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;

  CTaquin* m_pPuzzle;
};

// A second scene the puzzle keeps: the ending animation, its objects, tracks and camera.
struct CTaquinEnding {
  CTaquinEnding() = default;
  CTaquinEnding(const CTaquinEnding&) = delete;
  CTaquinEnding& operator=(const CTaquinEnding&) = delete;
  ~CTaquinEnding() { Clear(); }
  void Clear();
  CPuzzleSceneParts Parts() {
    return {db, cameras, nullptr, textures, materials, meshes, frames, bones, objects};
  }

  CDbFile db;
  std::vector<std::unique_ptr<CCamera>> cameras;
  CTextureTable textures;
  CMaterialTable materials;
  CMeshTable meshes;
  CFrameSet frames;
  CFrameSet bones;
  std::vector<CPuzzleObject> objects;
  // Each track with the frame it moves.
  std::vector<std::pair<CAnimTrack, CFrame*>> tracks;
  float length = 0.0f;
  CCamera* camera = nullptr;
};

class CTaquin : public CPuzzle {
 public:
  static constexpr uint32_t kType = 1;
  enum PlayState : int32_t {
    kViewGlide = 0,
    kResetGlide = 1,
    kPlay = 2,
    kSolved = 3,
    kEnding = 4,
    kWonState = 5,
    kClosingGlide = 6,
  };
  // Keys (the program's key codes).
  static constexpr int kKeyUp = 109;
  static constexpr int kKeyLeft = 111;
  static constexpr int kKeyRight = 112;
  static constexpr int kKeyDown = 114;
  static constexpr int kKeyDepth = 44;  // Z
  static constexpr int kKeyLose = 25;   // P, with [Display] "LightSoft"
  static constexpr int kKeyWin = 34;    // G, with [Display] "LightSoft"
  // Glides: t grows by this step each frame and ends past kGlideEnd (51 frames).
  static constexpr float kGlideStep = 0.02f;
  static constexpr float kGlideEnd = 1.01f;
  // The turn of one frame, in radians (5 degrees).
  static constexpr float kTurnStep = 0.08726647f;
  // The cursor during glides.
  static constexpr int32_t kCursorGlide = 100;
  // The face boxes' prefixes, by direction.
  static constexpr const char* kBoxPrefix[CTaquinGrid::kDirections] = {"BXP", "BXN", "BYP",
                                                                       "BYN", "BZP", "BZN"};
  // The arrow of each direction.
  static constexpr int kArrowOf[CTaquinGrid::kDirections] = {0, 1, 2, 3, 5, 4};
  // A cube's move for a push, in the centre's axes.
  static CVector Offset(int direction);

  // What the class shares between its instances: the glides' timers, whether the program's first
  // ending frame was skipped, and the widget that last had the rollover.
  struct Shared {
    float glide = 0.0f;
    float closing = 0.0f;
    bool endingFrameSkipped = false;
    CWidgetObjet* rollover = nullptr;
  };
  static Shared& SharedState();

  explicit CTaquin(puzzle::IPuzzleInterp* interp);
  ~CTaquin() override;

  bool Init() override;
  int Run() override;
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnKeyDown(int keyCode, int character, uint32_t modifiers) override;
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;
  bool Save() override;
  bool Restore() override;
  void RenderInterface() override;
  void RenderSoft(CImage& target, CImage* zbuffer, uint32_t flag) override;
  void RenderD3D(CImage& target, CImage* zbuffer, uint32_t flag) override;
  void DrawSceneSoft(CImage& target, CImage* zbuffer, uint32_t flag) override;
  void DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag) override;

  void ResetGrid() { m_Grid.Reset(); }
  // Places the face boxes under the centre and each cube under its "BZN" box.
  void InitCentre();
  bool LoadEnding();
  // Fills the ending depth from the ".zbf3" file; a missing file is fatal.
  void LoadEndingDepth();
  void ViewUp();
  void ViewDown();
  // The reset button: a glide of every object back to its place at the first Init.
  void ResetPuzzle();
  // The object under the cursor: the nearest mesh box of the objects not named "c...".
  void PickObject();
  // Puts the direction's arrow where the cursor meets the pointed cube; false when it does not.
  bool PlaceArrow(int direction);
  // A push of the line through a cube: the face boxes move, then the grid.
  bool CanMove(int32_t cube, int direction) const { return m_Grid.CanMove(cube, direction); }
  void DoMove(int32_t cube, int direction);
  bool IsSolved() const { return m_Grid.IsSolved(); }
  // The push a click on the hovered face box asks for; true when one was tried.
  bool Push();
  // One frame of the ending animation.
  void StepEnding();
  // Leaves with status 4: the closing fade, and the screen goes.
  void Leave();

  CPuzzleObject* Cube(int32_t n) { return n >= 1 && n <= 32 ? m_pCubes[n] : nullptr; }
  CPuzzleObject* Box(int32_t n, int direction) {
    return n >= 1 && n <= 32 ? m_pBoxes[n][direction] : nullptr;
  }

  std::unique_ptr<CTaquinScreen> m_pScreen;
  CTaquinGrid m_Grid;
  CQuaternion m_FirstOrientation;
  CQuaternion m_SpareOrientation;
  CQuaternion m_SolvedOrientation;
  CVector m_CentreStartPosition;
  CQuaternion m_CentreStartRotation;
  CPuzzleObject* m_pCentre = nullptr;
  CPuzzleObject* m_pArrows[6] = {};
  CPuzzleObject* m_pCubes[33] = {};
  CPuzzleObject* m_pBoxes[33][CTaquinGrid::kDirections] = {};
  // (object name, material slot) to the current diffuse colour.
  puzzle::ColourTable m_Colours;
  // World placements of the objects with a mesh: at the first Init, and when a reset began.
  struct Placement {
    CVector position;
    CQuaternion rotation;
  };
  std::map<std::string, Placement> m_StartPlacements;
  std::map<std::string, Placement> m_ResetPlacements;
  CTaquinEnding m_Ending;
  // 16-bit device depths and the software rasterizer's depths of the ending's picture.
  std::vector<uint16_t> m_EndingDepth16;
  std::vector<uint32_t> m_EndingDepth32;
  uint32_t m_nEndingDepthWidth = 0;
  uint32_t m_nEndingDepthHeight = 0;
  float m_fEndingKey = 0.0f;
  std::unique_ptr<IAdvSound::ISession> m_pSounds;
  IAdvSound::ISound* m_pTrigger = nullptr;
  int32_t m_nPlayState = kPlay;
  int32_t m_nView = 0;
  int32_t m_nTurnLeft = 0;
  int32_t m_nTurnRight = 0;
  bool m_bKeyLeft = false;
  bool m_bKeyRight = false;
  uint8_t m_bEndingShown = 0;
  uint8_t m_bUseEndingDepth = 1;
  bool m_bLightSoft = false;
  // A glide's start: the camera's world placement when it began.
  Placement m_GlideFrom;
  bool m_bArrowShown = false;
  int32_t m_nArrowDirection = -1;

 private:
  void HideArrows();
  // The ending depth into the device's depth buffer (16 bits); false when it cannot be.
  bool FillDeviceDepth();
  // The cursor's segment from the near to the far plane of the current camera, in world space.
  bool CursorSegment(CVector& p0, CVector& p1) const;
  void SetCursor(int32_t id);
  void CameraGlideStep(CCamera& to);
  void HighlightLine(int32_t cube, int direction);
  // The colour-table step of one object, applied to its materials.
  void ColourObject(CPuzzleObject& object);
};
