#pragma once
// CGame: the task "Game", one per game played. It builds and owns the three engines of a game
// (world, adventure, interpreter), the icons database and its catalog, the game-database screen,
// the in-game panel and hourglass, its own sound session, the puzzle in progress and the
// chronometer; it starts or restores the story, saves the game, and leads the game over and the
// end of the game. The engines are reached through IGameParts (GameParts.h).
#include <cstdint>
#include <memory>
#include <string>

#include "app/ChronoTask.h"
#include "app/GameControl.h"
#include "app/GameParts.h"
#include "common/Strn.h"
#include "framework/GTask.h"
#include "image/Image.h"

class CCatalog;
class CIconsDatabase;
class CMouseTask;
class CPuzzle;
class CTextDrawMulti;
class IAppDisplay;
class IFade16;

class CGame : public GTask {
  // The save archive opened by the restore constructor: closed by whoever ends first (the end
  // of Init, a failed step, a fatal error in the constructor, the destructor).
  struct CArchive {
    bool open = false;
    void Close();
    ~CArchive() { Close(); }
  };
  // First, so that they outlive every part built through them.
  CArchive m_Archive;
  std::unique_ptr<IGameParts> m_pParts;

 public:
  // The first area of a new game's Start: none.
  static constexpr uint32_t kNoArea = 143165576;
  // The thumbnail of a save.
  static constexpr uint32_t kThumbWidth = 192;
  static constexpr uint32_t kThumbHeight = 144;
  // Game modes.
  enum : int32_t { MODE_PLAY = 0, MODE_GAMEOVER = 3, MODE_BASEJEU = 5, MODE_LEAVE = 6 };

  // A new game. Null parts: the real engines.
  CGame(int32_t shadowSize, int32_t quest, int32_t chapter, int32_t shadows, bool warpCache,
        bool softBilinear, bool intro, int32_t movieVolume, bool lightSoft,
        std::unique_ptr<IGameParts> parts = nullptr);
  // A saved game: opens the current user's save archive of that slot (0 with autosave: the
  // automatic save), which the interpreter reads at once. A damaged save is fatal; the archive is
  // closed on the way out.
  CGame(int32_t slot, bool autosave, int32_t shadows, int32_t shadowSize, bool warpCache,
        bool softBilinear, int32_t movieVolume, bool lightSoft,
        std::unique_ptr<IGameParts> parts = nullptr);
  ~CGame() override;
  CGame(const CGame&) = delete;
  CGame& operator=(const CGame&) = delete;

  bool Init() override;
  // One frame: 1 to go on, 2 once the game task must be removed (the front end comes back).
  int Run() override;
  // One frame of the game by render mode (0 the scene with letterbox, subtitle and pause text;
  // 2 the pause text alone; 3 white; 4 black; 6 the quest picture fading into the game), then
  // the running fade to a colour. Always true.
  bool Render() override;
  // The back buffer's picture on every buffer of the flip chain.
  void ShowOnAllBuffers();

  // Writes the save of the current user for that slot. False when nothing was written (the
  // chronometer shows, no engines, no user folder, the archive could not be created or closed);
  // the previous save of the slot is then left as it was.
  bool Save(int32_t slot, bool autosave);
  // The end steps of game over and leaving: false once the game task must end (mode 6 step 8).
  bool RunEndStep();
  // Game over: the interpreter's result 3 or the hero's death.
  void GameOver();
  // The interpreter's result 4: the marker, then the leaving fade.
  void EndGame();
  bool QuitGame();
  void GenerateEndGameTagFile();
  // True when the data disc of that number is there (at once or after asking); false when the
  // player gave up, which leaves the game at once.
  bool CheckCD(int32_t disc);

  bool NewIQuestCallback(uint32_t quest, uint32_t disc);
  bool EndIQuestCallback(uint32_t quest);
  bool NewCTRCallback(uint32_t sequence);
  bool EndCTRCallback(uint32_t sequence);
  bool CallbackArea(int32_t a, int32_t b);
  bool CallbackLeaveArea(int32_t a, int32_t b);

  // A fade of the screen to that colour over 1.5 s.
  void FadeToColor(uint8_t r, uint8_t g, uint8_t b);
  // The thumbnail of a save from a picture: pixel (c, r) is picture (c × w/192, r × h/144), the
  // factors single-precision and the products truncated. A picture that is not 16-bit goes
  // through the image blit.
  static void MakeThumbnail(CImage& picture, CImage& thumbnail);

  // The fields, in their order.
  bool m_bBaseJeuRequest = false;
  int32_t m_nQuest = 0;
  int32_t m_nChapter = 0;
  std::unique_ptr<IGameWorld> m_pEngine;
  std::unique_ptr<IGameAdventure> m_pAdv;
  std::unique_ptr<IGameInterp> m_pInterp;
  std::unique_ptr<CPuzzle> m_pPuzzle;
  void* m_pMovie = nullptr;
  bool m_bReady = false;
  bool m_bIntro = false;
  std::unique_ptr<IGameIntJeu> m_pIntJeu;
  std::unique_ptr<IGameSablier> m_pSablier;
  std::unique_ptr<CIconsDatabase> m_pIcons;
  std::unique_ptr<CCatalog> m_pIconCatalogs[1];
  bool m_bShift = false;
  bool m_bPause = false;
  bool m_bSaveRequest = false;
  int32_t m_nSaveSlot = 0;
  int32_t m_nMovieVolume = 0;
  bool m_bLightSoft = false;
  int32_t m_nCtrBars = 0;
  int32_t m_ViewRect[4] = {0, 0, 0, 0};
  float m_fCtrAngle = 0.0f;
  std::unique_ptr<IFade16> m_Fade;
  bool m_bFadeImageStarted = false;
  CMipImage m_FadeImage;
  bool m_bFadeImagePending = false;
  double m_tEndStep = 0.0;
  CStrn m_SubTitleFont;
  int32_t m_nSubTitleSize = 0;
  std::unique_ptr<IGameBaseJeu> m_pBaseJeu;
  CMouseTask* m_pMouse = nullptr;
  int32_t m_nMouseX = 0, m_nMouseY = 0;
  int32_t m_nClickX = -1, m_nClickY = -1;
  double m_tLastClick = 0.0;
  bool m_bDoubleClick = false;
  int32_t m_nMode = MODE_PLAY;
  int32_t m_nEndStep = 0;
  bool m_bRestore = false;
  bool m_bButtonsEnabled = true;
  bool m_bButtonsLocked = false;
  bool m_bInDialogue = false;
  bool m_bShowCover = true;
  bool m_bFading = false;
  int32_t m_nRenderMode = 0;
  CStrnW m_sPause;
  CStrnW m_sInsertDisc1, m_sInsertDisc2;
  std::unique_ptr<IGameSounds> m_pSounds;
  // Whether the session holds each of its four sounds (played through m_pSounds by id).
  bool m_pSndBaseJeu = false, m_pSndBoule = false, m_pSndPick = false, m_pSndGameOver = false;
  int32_t m_nSkipRender = 0;
  CChronoTask m_Chrono;

  // Player control.
  // The slots record the pointer and the click and handle Escape, the shift keys and Delete;
  // each lets the event go on to the next listener.
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnKeyDown(int keyCode, int character, uint32_t modifiers) override;
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnRButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnMouseMove(int x, int y, uint32_t modifiers) override;
  bool OnActivate(bool active) override;
  void ClearClick();
  // What lies under the pointer, with that kind mask.
  void HitTest(HitRecord& hit, uint32_t mask);
  // Once per frame of play: the hit record, the cursor and the pending click.
  void PlayerControl();
  IGameControl* Control();

  // The frame.
  // One interpreter step and what it asks for (cinematic, puzzle, quest picture, game over, end
  // of the game); its result. Only while playing; 0 in any other mode.
  int32_t RunScript();
  // The adventure engine's notices to the in-game panel, the button lock, the confrontation.
  void UpdateIntJeu();
  // The adventure engine's game-database notices to the game-database screen.
  void UpdateBaseJeu();
  bool EnterBaseJeu();  // false when the book stays closed
  void LeaveBaseJeu();
  void InGameMenu();
  // The countdown's chronometer from public variables 8 (on) and 9 (percent).
  void RunChrono();
  // The saves asked for in this frame (after the end steps).
  void RunSaves();
  // The controlled character's life at the last frame.
  int32_t LastPlayerLife = 0;
  // The option word of the in-game menu; + 8 when saving is offered.
  static constexpr uint32_t kMenuOptions = 0x36;
  static constexpr uint32_t kMenuSave = 8;

 private:
  // An item's icon name and info-bar text in an inventory.
  void ItemEntry(int32_t inventory, int32_t item, CStrn& icon, std::string& text);
  void Build(int32_t shadows, int32_t shadowSize, bool warpCache, bool softBilinear);
  void AddCallbacks();
  bool InitSteps();
  // Mode 6 at that step; the chronometer leaves the task list.
  void Leave(int32_t step);
  void RemoveChrono();
  // Makes a task of the shell inert: paused, hidden and its input suspended.
  static void MakeInert(GTask& task);
  void FreezeEngines();
  void UnFreezeEngines();
  // The settings and folders every puzzle reads, from the program's configuration: a puzzle
  // takes its folders when it is made, so they are filled before any puzzle is made or
  // restored, and again before a kept one runs (the options may have changed meanwhile).
  static void FillPuzzleShell();
  // A puzzle whose Init failed: the error box names the file it could not read, and the
  // program ends with code 1.
  [[noreturn]] static void PuzzleCannotStart(const CPuzzle& puzzle);

  // Rendering.
 public:
  // Letterbox states (m_nCtrBars).
  enum : int32_t { CTR_NONE = 0, CTR_START = 1, CTR_CLOSING = 2, CTR_CLOSED = 3, CTR_OPENING = 4 };
  // Render modes (m_nRenderMode).
  enum : int32_t {
    RENDER_SCENE = 0,
    RENDER_PAUSE = 2,
    RENDER_WHITE = 3,
    RENDER_BLACK = 4,
    RENDER_FADE_IMAGE = 6
  };
  // The letterbox's angle step per frame, in radians.
  static constexpr float kCtrStep = 0.0628f;
  // Rows of a closed letterbox bar: 60 on a 640-wide screen, 80 otherwise.
  static int32_t CtrBarsHeight(int32_t screenWidth);
  // Plays a cinematic of the movies folder to its end (or until the player stops it).
  void PlayMovie(const char* name);
  // One frame of the quest picture's cross-fade into the game (render mode 6).
  void StepFadeImage();

 private:
  // The open display; null without one.
  static IAppDisplay* GameDisplay();
  // A screen-sized copy of the back buffer in the screen's format.
  static void CopyBackBuffer(IAppDisplay& display, CMipImage& copy);
  void RenderScene(IAppDisplay& display);
  // Moves the letterbox one frame on; the bar height to draw, or -1 for none.
  int32_t StepLetterbox(int32_t fullHeight);
  void DrawBars(CImage& target, int32_t height);
  // The subtitle's paragraph laid out for this frame (null without a subtitle), its backing box
  // kept in step.
  std::unique_ptr<CTextDrawMulti> BuildSubtitle(IAppDisplay& display, int32_t barsAtStart);
  void DrawPauseText(IAppDisplay& display, bool pauseMode);
  // The frame the quest picture fades into when the world engine kept none.
  CMipImage m_FadeScene;
};
