#pragma once
// What the game task asks of the engines and screens it builds: the game-world engine, the
// adventure engine, the interpreter, the game-database screen, the two in-game panels, the puzzle
// in progress and the game's own sound session. The game builds them through one IGameParts per
// game; the program's parts are the real engines (GameEngines.h), the tests give recording fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CCtrCallbackNode;
class CEntite;
class CInterp;
class CImage;
class CStrnW;
struct CRect;
class CPuzzle;
class CQuestCallbackNode;
class GTask;
struct HitRecord;
class IGameControl;

namespace puzzle {
class IPuzzleInterp;
}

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

  // Player control.
  // What the player control asks of the engines; null when nothing answers it.
  virtual IGameControl* Control() { return nullptr; }

  // The frame.
  // The world's step, when no adventure engine runs it.
  virtual int32_t Run() = 0;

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

  // Giving items.
  // Puts the item into the controlled character's inventory, with the info bar's notice for
  // inventory 0 unless quiet; false when the character has no such inventory.
  virtual bool PutItemPlayer(int32_t inventory, int32_t item, bool quiet) = 0;

  // The frame.
  // The notice lists the game reads each frame, each taken whole (the engine's list is left
  // empty). Values as the engine gives them: general (kind, page), added items (item,
  // inventory, quiet), removed items (item, inventory), item states (item, inventory, state),
  // game-database entries (entry).
  enum NoticeList : int32_t {
    NOTICE_GENERAL,
    NOTICE_ADDED,
    NOTICE_REMOVED,
    NOTICE_STATES,
    NOTICE_BASEJEU
  };
  struct Notice {
    uint32_t values[3];
  };
  virtual std::vector<Notice> TakeNotices(NoticeList list) = 0;
  // The flags the engine raises for the game; the game clears some of them as it handles them.
  enum Flag : int32_t {
    FLAG_CLEAR_INFOBAR,
    FLAG_DIALOGUE_STARTED,
    FLAG_DIALOGUE_ENDED,
    FLAG_LOCK,
    FLAG_EVENT_CONTROL,
    FLAG_AUTOSAVE,
    FLAG_CONF_STARTED,
    FLAG_CONF_RUNNING,
    FLAG_CONF_ENDED
  };
  virtual bool GetFlag(Flag flag) = 0;
  virtual void SetFlag(Flag flag, bool on) = 0;
  // The running confrontation's kind (1 or 2), and whether the current confrontation is one
  // whose start suspends the panel's input.
  virtual int32_t ConfKind() = 0;
  virtual bool ConfSuspendsInput() = 0;
  // One step: adventure clock, events, messages, the world's step.
  virtual int32_t Run() = 0;
  // The inventory item the player clicked (id, page); -1, -1 for none.
  virtual void SetSelectedItem(int32_t id, int32_t page) = 0;
  virtual uint32_t CurrentQuest() = 0;
  virtual uint32_t CurrentChapter() = 0;
  // The controlled character's life points.
  virtual int32_t PlayerLife() = 0;
  // The controlled character dies in a confrontation: forced pause, death request (28).
  virtual void PlayerDies() = 0;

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

  // The frame.
  // One step of the scripts: 0 running, 3 game over, 4 end of the game, -1 error, other values
  // the interpreter's own.
  virtual int32_t Run(bool runLoop) = 0;
  virtual void RunConfs() = 0;
  // The pending cinematic's name; empty when none. EndCPC ends it and gives the step's result.
  virtual std::string CPC() = 0;
  virtual int32_t EndCPC() = 0;
  // A puzzle asked for by the script, with its type.
  virtual bool GetPuzzle(uint32_t& type) = 0;
  // The puzzle ended (solved or not), or was left with its state kept.
  virtual int32_t EndPuzzle(bool solved) = 0;
  virtual int32_t EndPuzzleLeft() = 0;
  // The puzzles' side of the interpreter.
  virtual puzzle::IPuzzleInterp& PuzzleInterp() = 0;
  // A sequence (its time-lines) runs.
  virtual bool SequenceRunning() = 0;
  // The script interpreter itself, for the tools that read or set its variables; none without
  // one.
  virtual CInterp* Interpreter() { return nullptr; }
};

// The game-database screen: a task of the shell.
class IGameBaseJeu {
 public:
  virtual ~IGameBaseJeu() = default;
  virtual GTask& Task() = 0;
  virtual void SetCurrentQuest(int32_t quest) = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;

  // The frame.
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  // True once when the screen asked to close.
  virtual bool TakeChanged() = 0;
  virtual void ActivateEntry(int32_t entry, int32_t quest, bool active) = 0;
  // False when the screen cannot be shown at the running screen size: it is then never entered.
  virtual bool Showable() = 0;
};

// The in-game panel with the info bar.
class IGameIntJeu {
 public:
  virtual ~IGameIntJeu() = default;
  virtual GTask& Task() = 0;
  virtual void AddItem(int32_t page, const char* name, int32_t id, int32_t state,
                       const char* text) = 0;
  virtual void Suspend() = 0;

  // Player control.
  virtual bool IsInfoBarOpen() = 0;
  // The open info bar's first screen row: clicks from there down are the bar's.
  virtual int32_t InfoBarTop() = 0;
  virtual void OpenInfoBar() = 0;
  virtual void CloseInfoBar() = 0;
  virtual void ToggleInfoBar() = 0;
  // The panel's mode.
  virtual int32_t PanelMode() = 0;

  // The frame.
  virtual bool TakeGameClick() = 0;
  virtual bool TakeMenuClick() = 0;
  // An inventory click: its page and item.
  virtual bool GetItemClick(int32_t& page, int32_t& id) = 0;
  virtual void ClearInfoBarPage(int32_t page) = 0;
  virtual void ShowInfoBarPage(int32_t page, bool open) = 0;
  // Adds and announces the item.
  virtual void AddNewItem(int32_t page, const char* name, int32_t id, int32_t state,
                          const char* text) = 0;
  virtual void RemoveItem(int32_t page, int32_t id) = 0;
  virtual void SetItemState(int32_t page, int32_t id, int32_t state) = 0;
  virtual void EnableMenuButton(bool on) = 0;
  virtual void EnableGameButton(bool on) = 0;
  virtual void Open(int32_t mode) = 0;
  virtual void CloseAll(int32_t mode) = 0;
  virtual void Resume() = 0;
  // The confrontation's life gauge: its value, and one step towards it.
  virtual void SetLifeValue(int32_t life) = 0;
  virtual void StepLifeGauge() = 0;

  // Rendering.
  // The info bar is open, opening or closing.
  virtual bool InfoBarOpenOrMoving() = 0;
};

// The hourglass panel.
class IGameSablier {
 public:
  virtual ~IGameSablier() = default;
  virtual GTask& Task() = 0;

  // The frame.
  virtual void Close(int32_t mode) = 0;
};

// The in-game menu of one user: its screens run modally.
class IGameMenu {
 public:
  virtual ~IGameMenu() = default;
  // From that screen with the option word: 4 game database, 8 save, 16 quit, others resume.
  virtual int32_t Run(int32_t screen, uint32_t options) = 0;
  // The slot chosen for a save.
  virtual int32_t ChosenSlot() = 0;
};

// The game's own sound session.
class IGameSounds {
 public:
  virtual ~IGameSounds() = default;
  // Ids 0 "JPick", 1 "SBoule", 2 "SBJeu", 3 "M_GameOver"; false when it could not be added.
  virtual bool AddSound(const char* name, uint32_t id) = 0;
  virtual void Play(uint32_t id) = 0;
};

// Player control.
// What the player control asks of the world and adventure engines. Entities are handles that
// only the engines look into; null stands for none.
class IGameControl {
 public:
  virtual ~IGameControl() = default;
  // The hit test under the screen point (x, y) with that kind mask; false (the record untouched)
  // without a current camera.
  virtual bool HitTest(int32_t x, int32_t y, uint32_t mask, HitRecord& hit) = 0;
  // The world's run flag: the hero runs while a shift key is held.
  virtual void SetRunFlag(bool on) = 0;
  // The background manager copies whole backgrounds for the next frames.
  virtual void RedrawFully() = 0;
  // After the hit test of the frame: the object manager's entity under the cursor and the
  // adventure engine's view of the hit record (read at its next step as the previous frame's).
  virtual void SetCursorHit(const HitRecord& hit) = 0;
  // Whether the camera tracker's current trigger volume exists and leaves the point outside.
  virtual bool OutsideCameraTrigger(const float point[3]) = 0;

  // The controlled character (the first entity of the current place).
  virtual CEntite* Hero() = 0;
  // Its bow flags: holding it, taking it or putting it away.
  virtual bool BowBusy(CEntite* hero) = 0;
  // 0 free, 1, 2, 3 busy.
  virtual int32_t PauseStatus(CEntite* entity) = 0;
  virtual bool DeferredClick(CEntite* hero) = 0;
  virtual void SetDeferredClick(CEntite* hero, bool on) = 0;
  virtual void SetTargetEntity(CEntite* hero, CEntite* target) = 0;
  // Walks (running first when asked) to the point, stopping at that distance from it.
  virtual void GoTo(CEntite* hero, const float point[3], float distance, bool run) = 0;
  virtual void LookAt(CEntite* hero, const float point[3], bool hasTarget) = 0;
  virtual bool IsDead(CEntite* entity) = 0;
  virtual bool CanHighlight(CEntite* entity) = 0;
  virtual void UpdateRandomAnim(CEntite* entity) = 0;
  // The entity's own radius when positive, else its type's when positive, else 20.
  virtual float Radius(CEntite* entity) = 0;
  // The hero's current event when it is enabled, its condition holds for the hero and targets
  // that entity: its kind and its own cursor (0 when it has none).
  virtual bool EventOn(CEntite* hero, CEntite* target, int32_t& kind, int32_t& cursor) = 0;

  // The adventure engine; the rest answers nothing without one.
  virtual bool HasAdventure() = 0;
  virtual bool SubtitleShown() = 0;
  virtual void SetSkip() = 0;
  virtual void UpdateDialogue(bool force) = 0;
  virtual void SetAction() = 0;
  virtual void SetBrowse() = 0;
  // The selected inventory item's id; -1 when none (its page is -1).
  virtual int32_t SelectedItem() = 0;
  virtual void Deselect() = 0;
  virtual bool ConfRunning() = 0;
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

  // The frame.
  // The in-game menu for that user, its saves in that folder.
  virtual std::unique_ptr<IGameMenu> NewMenu(int32_t user, const char* saveFolder) = 0;
};

// The program's parts: the real engines.
std::unique_ptr<IGameParts> NewGameEngines();
