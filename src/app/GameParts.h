#pragma once
// What the game task asks of the engines and screens it builds: the game-world engine, the
// adventure engine, the interpreter, the game-database screen, the two in-game panels, the puzzle
// in progress and the game's own sound session. The game builds them through one IGameParts per
// game; the program's parts are the real engines (GameEngines.h), the tests give recording fakes.
#include <cstdint>
#include <functional>
#include <memory>

class CCtrCallbackNode;
class CImage;
class CStrnW;
struct CRect;
class CPuzzle;
class CQuestCallbackNode;
class GTask;

// The game-world engine with its decor manager and object manager.
class IGameWorld {
 public:
  virtual ~IGameWorld() = default;
  // Entity database, renderer, background manager.
  virtual bool Init() = 0;
  virtual void GetViewRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) = 0;
  virtual bool Save() = 0;
  virtual bool Restore() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void EnableEnterRender(bool flag) = 0;
  // The decor manager's two place callbacks (entering a place, and the module callback, which the
  // decor keeps but never runs), given the place and its entry box.
  using AreaCallback = std::function<bool(int32_t, int32_t)>;
  virtual void AddAreaCallbacks(AreaCallback area, AreaCallback module) = 0;
  // Keep a copy of the next rendered frame.
  virtual void KeepNextFrame() = 0;
  virtual void FinalizeArea() = 0;
  // The object manager's frame clock: no pending time, the last step now.
  virtual void ResetFrameClock() = 0;
  // The scene alone into the target.
  virtual void RenderBest(CImage& target) = 0;

  // Rendering.
  // The renderer's view rectangle (the letterbox narrows it and puts it back).
  virtual void SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  // The renderer's translucent dark rectangles, drawn over the scene.
  virtual void AddAlphaRect(uint32_t id, const CRect& rect, int32_t alpha) = 0;
  virtual bool RemAlphaRect(uint32_t id) = 0;
  virtual bool GetAlphaRect(uint32_t id, CRect& rect) = 0;
  // The background manager redraws the whole background during the next frames.
  virtual void RedrawFully(int32_t frames) = 0;
  // Stops the sounds of the current place (before a cinematic).
  virtual void StopPlaceSounds() = 0;
  // The copy of a rendered frame kept at the game's or an area's start; null when none.
  virtual CImage* KeptFrame() = 0;
};

// The adventure engine.
class IGameAdventure {
 public:
  virtual ~IGameAdventure() = default;
  virtual bool Init(int32_t objects, int32_t topics, int32_t third) = 0;
  virtual void SetDefaultScenario(bool on) = 0;
  virtual bool Save() = 0;
  virtual bool Restore() = 0;
  virtual bool RestorePass2() = 0;
  virtual void FreezeTime() = 0;
  virtual void UnFreezeTime() = 0;
  // The controlled character's inventory: its item count, and the item after position index
  // (-1: the first); -1 past the end.
  virtual int32_t NbrItemsInvent(int32_t inventory) = 0;
  virtual int32_t GetItemInvent(int32_t inventory, int32_t index) = 0;

  // Rendering.
  // The subtitle being shown and its colour (0xRRGGBB); false when none.
  virtual bool GetSubTitle(CStrnW& text, uint32_t& colour) = 0;
};

// The script interpreter of the game.
class IGameInterp {
 public:
  virtual ~IGameInterp() = default;
  // 0, 1 when a quest-begin callback refused, 2 when a level could not be loaded.
  virtual int32_t Start(uint32_t area, uint32_t flag) = 0;
  virtual int32_t Restore() = 0;
  virtual bool Save() = 0;
  virtual bool GetRestorePoint(uint32_t& quest, uint32_t& chapter) = 0;
  virtual uint32_t GetPublicVar(uint32_t n) = 0;
  virtual void FreezeTime() = 0;
  virtual void UnFreezeTime() = 0;
  // The interpreter owns the nodes.
  virtual void AddBeginQuestCallback(CQuestCallbackNode* node) = 0;
  virtual void AddEndQuestCallback(CQuestCallbackNode* node) = 0;
  virtual void AddBeginCtrCallback(CCtrCallbackNode* node) = 0;
  virtual void AddEndCtrCallback(CCtrCallbackNode* node) = 0;
};

// The game-database screen: a task of the shell.
class IGameBaseJeu {
 public:
  virtual ~IGameBaseJeu() = default;
  virtual GTask& Task() = 0;
  virtual void SetCurrentQuest(int32_t quest) = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
};

// The in-game panel with the info bar.
class IGameIntJeu {
 public:
  virtual ~IGameIntJeu() = default;
  virtual GTask& Task() = 0;
  virtual void AddItem(int32_t page, const char* name, int32_t id, int32_t state,
                       const char* text) = 0;
  virtual void Suspend() = 0;

  // Rendering.
  // The info bar is open, opening or closing.
  virtual bool InfoBarOpenOrMoving() = 0;
};

// The hourglass panel.
class IGameSablier {
 public:
  virtual ~IGameSablier() = default;
  virtual GTask& Task() = 0;
};

// The game's own sound session.
class IGameSounds {
 public:
  virtual ~IGameSounds() = default;
  // Ids 0 "JPick", 1 "SBoule", 2 "SBJeu", 3 "M_GameOver"; false when it could not be added.
  virtual bool AddSound(const char* name, uint32_t id) = 0;
  virtual void Play(uint32_t id) = 0;
};

// The folders and settings of the world engine's construction, in its argument order.
struct CGameWorldArgs {
  const char* decorScripts;
  const char* decorModules;
  const char* objects;
  const char* warps;
  const char* sounds;
  const char* automataFile;
  int32_t shadows;
  int32_t shadowSize;
  bool warpCache;
  bool softBilinear;
  bool lightSoft;
};

// The same for the adventure engine.
struct CGameAdvArgs {
  const char* scenario;
  const char* catalogs;
  const char* voices;
  const char* sounds;
  bool subTitles;
  int32_t voicesVolume;
};

// Builds the parts of one game. World and adventure come first; the interpreter is built over
// them.
class IGameParts {
 public:
  virtual ~IGameParts() = default;
  virtual std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs& args) = 0;
  virtual std::unique_ptr<IGameAdventure> NewAdventure(const CGameAdvArgs& args) = 0;
  // A new game from that quest and chapter.
  virtual std::unique_ptr<IGameInterp> NewInterp(const char* scenario, uint32_t quest,
                                                 uint32_t chapter) = 0;
  // A saved game: reads its section from the open save archive (a damaged one is fatal).
  virtual std::unique_ptr<IGameInterp> RestoreInterp(const char* scenario) = 0;
  // The puzzle in progress of the open save archive; null when none was saved.
  virtual std::unique_ptr<CPuzzle> RestorePuzzle() = 0;
  virtual std::unique_ptr<IGameBaseJeu> NewBaseJeu(const char* folder, const char* fontName,
                                                   int32_t fontSize) = 0;
  virtual std::unique_ptr<IGameIntJeu> NewIntJeu() = 0;
  virtual std::unique_ptr<IGameSablier> NewSablier() = 0;
  // Null without an initialised sound manager.
  virtual std::unique_ptr<IGameSounds> NewSounds(const char* folder) = 0;
};

// The program's parts: the real engines.
std::unique_ptr<IGameParts> NewGameEngines();
