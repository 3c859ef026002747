// The program's game parts: the real world engine, adventure engine, interpreter, screens,
// puzzles and sound session, each behind the game task's narrow interfaces.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "adventure/AEngine.h"
#include "adventure/AEngineMsg.h"
#include "adventure/AEngineScript.h"
#include "adventure/AdvSoundService.h"
#include "adventure/Confrontation.h"
#include "app/App.h"
#include "app/GameControl.h"
#include "app/GameParts.h"
#include "app/ResidentTasks.h"
#include "decor/DecMan.h"
#include "decor/DecorServices.h"
#include "engine/AdvWorld.h"
#include "engine/GEngine.h"
#include "engine/InterpWorld.h"
#include "engine/RenderAdapter.h"
#include "framework/DirectDraw.h"
#include "fx/FXMan.h"
#include "interp/Interp.h"
#include "interp/SndStreamService.h"
#include "puzzle/PuzzleFactory.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "sound/SndStream.h"
#include "ui/screens/InfoBarEngine.h"
#include "ui/screens/IntBD.h"
#include "ui/screens/IntJeu.h"
#include "ui/screens/IntOptionsSimples.h"
#include "ui/screens/MenuJeu.h"
#include "ui/screens/OptionsServices.h"
#include "ui/widgets/Slider.h"
#include "world/Entity.h"
#include "world/ObjMan.h"
#include "world/WorldSoundService.h"

namespace {

// The display's z-buffer; null when the display was opened without one.
CImage* DisplayDepth() {
  // ZBuffer is a static object whose address is never null, so it is its surface that tells
  // whether a depth buffer exists.
  if (!Vexagen::ZBuffer.Surface()) return nullptr;
  return &Vexagen::ZBuffer;
}

// The screen rectangle the cursor was last drawn in (its right and bottom edges included), which
// a partial frame restores with the background.
bool CursorRect(CRect& rect) {
  const CMouseTask* mouse = FindMouseTask();
  // A missing mouse task or an empty rectangle gives false and leaves rect untouched, so the
  // caller may read rect only after true.
  if (!mouse || mouse->cursorRight <= mouse->cursorLeft || mouse->cursorBottom <= mouse->cursorTop)
    return false;
  // The task's right and bottom lie one past the last pixel, while CRect includes its edges. A
  // cursor from 100 to 132 becomes 100 to 131, still 32 pixels wide.
  rect =
      CRect(mouse->cursorLeft, mouse->cursorTop, mouse->cursorRight - 1, mouse->cursorBottom - 1);
  return true;
}

// The renderer of the world engine; null while it has none.
CRender* Renderer(CGEngine* world) {
  // The cast gives null both for an engine without a render object and for one of another class,
  // so callers need a single null test for all these cases.
  auto* adapter = world ? dynamic_cast<CGRenderAdapter*>(world->Render()) : nullptr;
  return adapter ? &adapter->Renderer() : nullptr;
}

// What the decor reads of the program: the integers of the configuration file (never the
// registry) and the sound manager, whose device tells the decor which sound lines to read.
class CGameDecorServices : public IDecorServices {
 public:
  int GetProfileInt(const char* section, const char* key, int defaultValue) override {
    return CConfig::GetProfileInt(section, key, defaultValue, false);
  }
  ISoundMan* GetSoundMan() override { return &WorldSoundService(); }
};
// Its address also serves as a mark: ~CGameWorld compares it with the registered provider before
// withdrawing it.
CGameDecorServices decorServices;
// The worlds that use it: the provider goes with the last of them.
int32_t decorUsers = 0;

// The confrontations' shadows on the world's renderer: blob shadows while the frame rate is
// low, then the kind the configuration asks for.
class CGameShadows : public IAdvRender {
 public:
  // Only the world is kept. The renderer is looked up again at each call, and without one the call
  // does nothing.
  explicit CGameShadows(CGEngine& world) : m_World(world) {}
  void SetShadowType(int32_t type) override {
    // The renderer's present sizes are passed back to it, so only the type changes.
    if (CRender* render = Renderer(&m_World))
      render->SetShadowType(type, render->m_nShadowSize, render->m_nSecondSize);
  }
  void RestoreShadowType() override {
    // As the options screen gives it: a size of 0 counts as 1.
    const int32_t size = std::max(CConfig::ShadowSize, 1);
    // Type and size come from the configuration, not from what was set before SetShadowType. The
    // one size serves for both: 0 gives 1 and 1, 3 gives 3 and 3.
    if (CRender* render = Renderer(&m_World)) render->SetShadowType(CConfig::Shadow, size, size);
  }

 private:
  CGEngine& m_World;
};

// A place callback of the decor manager that calls the game.
class CGameAreaCallback : public CAreaCallback {
 public:
  explicit CGameAreaCallback(IGameWorld::AreaCallback call)
      : CAreaCallback(0, 0, true, -1), m_Call(std::move(call)) {}
  // The third value is dropped, as the game's callback takes only the place and the entry box.
  void Run(int32_t place, int32_t entryBox, int32_t) override { m_Call(place, entryBox); }

 private:
  IGameWorld::AreaCallback m_Call;
};

// Owns the world engine and the player control built on it. The adventure, the interpreter and the
// menu work with plain references or pointers to these two, so they must be destroyed before this
// object; ~CGameAdventure even calls the control.
class CGameWorld : public IGameWorld {
 public:
  explicit CGameWorld(const CGameWorldArgs& a) {
    CGEngineServices services;
    services.sound = &WorldSoundService();
    services.fx = [](CObjMan* owner, const char* folder) -> IFXMan* {
      return new CFXMan(owner, folder);
    };
    // The task is looked up at each call instead of being stored, so the engine sees the mouse
    // task that exists at that moment.
    services.mouse = []() -> IMouseTask* { return FindMouseTask(); };
    // The world's frame steps the stream channels: without it a voice line would never be seen
    // to end during play (the front end's music task, which also steps them, is gone by then).
    services.streams = [] { CSndStream::Run(); };
    CRenderAdapterOptions render;
    // This setting is read once, while the world is built. CursorRect below is handed over as a
    // function instead, since the cursor moves between frames.
    render.partialBlit = CConfig::PartialBlit;
    render.mouseRect = CursorRect;
    services.render = MakeGRenderFactory(render);
    // The decor reads its settings and finds its sounds through the program from the start: the
    // engine's construction already makes the decor manager.
    SetDecorServices(&decorServices);
    engine = std::make_unique<CGEngine>(a.decorScripts, a.decorModules, a.objects, a.warps,
                                        a.sounds, a.automataFile, a.shadows, a.shadowSize,
                                        a.warpCache, a.softBilinear, 0, a.lightSoft, services);
    // Counted once the engine is built: if its constructor throws, ~CGameWorld does not run and
    // could not take the count back.
    ++decorUsers;
    control = std::make_unique<CGameControlEngines>(*engine);
  }
  ~CGameWorld() override {
    // The control holds a reference to the engine, so it goes first.
    control.reset();
    // The engine is destroyed while the decor services are still registered, because its decor
    // manager was made to work with them.
    engine.reset();
    // Worlds may overlap. With two alive the count is 2; the first to go leaves 1 and the provider
    // stays, the second reaches 0 and withdraws it. The address test leaves alone a provider that
    // someone else has registered meanwhile.
    if (--decorUsers == 0 && GetDecorServices() == &decorServices) SetDecorServices(nullptr);
  }
  bool Init() override { return engine->Init(); }
  void GetViewRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
    engine->GetViewRect(x, y, w, h);
  }
  bool Save() override { return engine->Save(); }
  bool Restore() override { return engine->Restore(); }
  void Pause() override { engine->Pause(); }
  void Resume() override { engine->Resume(); }
  void EnableEnterRender(bool flag) override { engine->EnableEnterRender(flag); }
  void AddAreaCallbacks(AreaCallback area, AreaCallback module) override {
    // Without a decor manager both callbacks are dropped and the caller is not told. Both use the
    // same wrapper class; the list each is added to decides whether it reports areas or modules.
    if (CDecMan* decor = engine->DecMan()) {
      decor->AddAreaCallback(new CGameAreaCallback(std::move(area)));
      decor->AddModuleCallback(new CGameAreaCallback(std::move(module)));
    }
  }
  // This only raises a flag on the engine; nothing is drawn or copied by the call itself.
  void KeepNextFrame() override { engine->m_bSaveEnterRender = true; }
  void FinalizeArea() override {
    if (CDecMan* decor = engine->DecMan()) decor->FinalizeArea();
  }
  void ResetFrameClock() override {
    if (CObjMan* objects = engine->ObjMan()) objects->ResetTime();
  }
  // The depth buffer is asked for at each call and is passed as null when the display has none.
  void RenderBest(CImage& target) override { engine->RenderBest(target, DisplayDepth(), 0); }

  // Rendering.
  void SetViewRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    engine->SetViewRect(x, y, w, h);
  }
  void AddAlphaRect(uint32_t id, const CRect& rect, int32_t alpha) override {
    engine->AddAlphaRect(id, rect, alpha);
  }
  bool RemAlphaRect(uint32_t id) override { return engine->RemAlphaRect(id); }
  bool GetAlphaRect(uint32_t id, CRect& rect) override { return engine->GetAlphaRect(id, rect); }
  void RedrawFully(int32_t frames) override {
    if (CWarpMan* backgrounds = engine->WarpMan()) backgrounds->RedrawFully(frames);
  }
  void StopPlaceSounds() override {
    if (CDecMan* decor = engine->DecMan()) decor->StopSounds();
  }
  CImage* KeptFrame() override { return engine->EnterImage(); }

  // Player control.
  IGameControl* Control() override { return control.get(); }

  // The frame.
  int32_t Run() override { return engine->Run(); }

  // Declared before control so that it also outlives it under the default order of destruction.
  // CGameEngines takes plain pointers to both members.
  std::unique_ptr<CGEngine> engine;
  std::unique_ptr<CGameControlEngines> control;
};

// Whether an effect instance was stopped, from the world's effect manager.
class CGameEffects : public IAdvEffects {
 public:
  explicit CGameEffects(CGEngine& engine) : m_Engine(engine) {}
  bool IsFXStopped(uint32_t id) override {
    CObjMan* objects = m_Engine.ObjMan();
    // A missing object manager or effect manager reads as "not stopped". The id is unsigned here
    // and signed in the effect manager, hence the conversion.
    return objects && objects->m_pFXMan && objects->m_pFXMan->IsFXStopped(int32_t(id));
  }

 private:
  CGEngine& m_Engine;
};

// Owns the adventure engine together with the script and info bar adapters made on it. The engine
// is given pointers to members of this object, so the object must stay at one address while the
// engine lives. The interpreter borrows script and the panels borrow infoBar, so these users must
// be gone before this object is destroyed.
class CGameAdventure : public IGameAdventure {
 public:
  CGameAdventure(const CGameAdvArgs& a, CGEngine& world)
      : m_World(world), m_Effects(world), m_Shadows(world), m_Engine(world) {
    CAdvServices services;
    // The pointers to world, effects and shadows lead to members declared before engine, which are
    // therefore built before it and destroyed after it.
    services.world = &m_World;
    services.sound = &AdvSoundService();
    services.effects = &m_Effects;
    services.render = &m_Shadows;
    // The application's volumes, read when used: a level the options keep counts at once.
    services.generalLevel = [] { return CConfig::VolumeGeneral; };
    services.musicLevel = [] { return CConfig::VolumeMusic; };
    engine = std::make_unique<CAEngine>(a.scenario, a.catalogs, a.voices, a.sounds, a.subTitles,
                                        a.voicesVolume, services);
    script = std::make_unique<CAEngineScript>(*engine);
    infoBar = std::make_unique<ui::CAEngineInfoBar>(*engine);
  }
  ~CGameAdventure() override {
    // The control belongs to the world and lives on, so it must forget this engine before the
    // engine is deleted; afterwards HasAdventure answers false. The pointer is null if
    // NewAdventure never linked the two.
    if (control) control->Attach(nullptr, nullptr);
    // Taken down in the reverse order of construction: the info bar and the script adapter both
    // refer to the engine, which goes last.
    infoBar.reset();
    script.reset();
    engine.reset();
  }
  bool Init(int32_t a, int32_t b, int32_t c) override { return engine->Init(a, b, c); }
  // The engine has no default scenario of its own to switch off.
  void SetDefaultScenario(bool) override {}
  bool Save() override { return engine->Save(); }
  bool Restore() override { return engine->Restore(); }
  bool RestorePass2() override { return engine->RestorePass2(); }
  void FreezeTime() override { engine->FreezeTime(); }
  void UnFreezeTime() override { engine->UnFreezeTime(); }
  int32_t NbrItemsInvent(int32_t inventory) override {
    // The player is asked for at each call, so the count follows the current player and not the
    // one who was active when the adventure was built.
    return engine->NbrItemsInvent(uint32_t(engine->GetPlayerID()), inventory);
  }
  int32_t GetItemInvent(int32_t inventory, int32_t index) override {
    return engine->GetItemInvent(uint32_t(engine->GetPlayerID()), inventory, index);
  }

  // Giving items.
  bool PutItemPlayer(int32_t inventory, int32_t item, bool quiet) override {
    return engine->PutItemPlayer(inventory, item, quiet);
  }

  // The frame.
  std::vector<Notice> TakeNotices(NoticeList which) override {
    // The array is indexed by the NoticeList value, so its order must stay that of the
    // enumeration. A new kind needs its entry at the matching position.
    CNodeList* lists[] = {&engine->m_GeneralNotices, &engine->m_AddedItems, &engine->m_RemovedItems,
                          &engine->m_ItemChecks, &engine->m_BaseJeuNotices};
    CNodeList& list = *lists[which];
    std::vector<Notice> notices;
    // Empties the list from the head, so notices come out in list order and a second call straight
    // after returns none. Each node is unlinked first, its three values are copied, and only then
    // is it deleted.
    while (CNode* node = list.GetHead()) {
      list.Remove(node);
      // The cast is unchecked: these five lists must hold nothing but CAEngineMsg nodes.
      const auto* msg = static_cast<CAEngineMsg*>(node);
      notices.push_back({{msg->m_nValue1, msg->m_nValue2, msg->m_nValue3}});
      delete node;
    }
    return notices;
  }
  uint8_t* FlagByte(Flag flag) {
    CAEngine& e = *engine;
    // As in TakeNotices, the position in the array is the Flag value. The pointer returned leads
    // into the engine itself, so SetFlag changes the engine's own byte and GetFlag sees changes
    // the engine made.
    uint8_t* flags[] = {&e.m_bPlayerReleased, &e.m_bDialOn,         &e.m_bDialOff,
                        &e.m_bHold,           &e.m_bEventInControl, &e.m_bAutoSave,
                        &e.m_bConfBegun,      &e.m_bConfInProgress, &e.m_bConfEnded};
    return flags[flag];
  }
  bool GetFlag(Flag flag) override { return *FlagByte(flag) != 0; }
  void SetFlag(Flag flag, bool on) override { *FlagByte(flag) = on ? 1 : 0; }
  int32_t ConfKind() override { return engine->m_nConfKind; }
  bool ConfSuspendsInput() override {
    // Without a current confrontation, or with one of another class, the cast gives null and input
    // is not suspended.
    auto* conf = dynamic_cast<CConfrontation*>(engine->m_pCurrentConf);
    return conf && conf->IsKind();
  }
  int32_t Run() override { return engine->Run(); }
  void SetSelectedItem(int32_t id, int32_t page) override {
    // The id comes first here and the page second, the reverse of GetItemClick, so take care when
    // passing one's results to the other.
    engine->m_nSelected[0] = id;
    engine->m_nSelected[1] = page;
  }
  uint32_t CurrentQuest() override { return engine->m_nQuest; }
  uint32_t CurrentChapter() override { return engine->m_nChapter; }
  int32_t PlayerLife() override { return m_World.LifePoints(-1); }
  void PlayerDies() override {
    // A hero who is not listed is simply not paused; the event below is sent in either case.
    if (CObjMan* objects = m_Engine.ObjMan())
      if (CEntite* hero = objects->FindEntite(-1)) hero->ForcePause(-1, true);
    // The death request goes to the hero's automaton.
    engine->SendEvent(-1, 28);
  }

  // Rendering.
  bool GetSubTitle(CStrnW& text, uint32_t& colour) override {
    return engine->GetSubTitle(text, colour);
  }

  // These three are declared ahead of engine because it uses them through pointers until its own
  // destruction.
  CAdvWorld m_World;
  CGameEffects m_Effects;
  CGameShadows m_Shadows;
  // This is the world engine. The adventure engine is the member called engine, one line down.
  CGEngine& m_Engine;
  std::unique_ptr<CAEngine> engine;
  std::unique_ptr<CAEngineScript> script;
  std::unique_ptr<ui::CAEngineInfoBar> infoBar;
  // Player control: the world's control, which reads this engine while it lives.
  CGameControlEngines* control = nullptr;
};

// The interpreter's side of a puzzle.
class CGamePuzzleInterp : public puzzle::IPuzzleInterp {
 public:
  explicit CGamePuzzleInterp(CInterp& interp) : m_Interp(interp) {}
  bool GetPuzzle(uint32_t& type) override { return m_Interp.GetPuzzle(type); }
  // The interface has no way to return the interpreter's result, so it is dropped on purpose;
  // IGameInterp::EndPuzzle does return it.
  void EndPuzzle(bool won) override { (void)m_Interp.EndPuzzle(won); }
  // The overload without an argument ends the puzzle without stating that it was won or lost.
  void EndPuzzleLeft() override { m_Interp.EndPuzzle(); }
  void FreezeTime(bool freeze) override {
    if (freeze)
      m_Interp.FreezeTime();
    else
      m_Interp.UnFreezeTime();
  }
  int32_t RuneDuelValue() override { return int32_t(m_Interp.RuneDuelValue()); }

 private:
  CInterp& m_Interp;
};

// Made in two steps: the constructor only ties it to the adventure and the world, and Build
// creates the interpreter. The other methods use interp without a null test, so Build must come
// first, as NewInterp and RestoreInterp see to.
class CGameInterp : public IGameInterp {
 public:
  CGameInterp(CGameAdventure& adv, CGEngine& world) : m_World(world), m_Adv(adv) {}
  // A non-null start must point to two values, the quest and then the chapter: {2, 5} starts at
  // quest 2, chapter 5. Null picks the constructor without them, used when a game is restored.
  void Build(const char* scenario, const uint32_t* start) {
    CInterpServices services;
    services.sound = &SndStreamService();
    // Unlike the world's mouse service, this is looked up once, so the interpreter keeps the task
    // found at this moment.
    services.mouse = FindMouseTask();
    if (start)
      interp = std::make_unique<CInterp>(m_Adv.script.get(), &m_World, scenario, start[0], start[1],
                                         services);
    else
      interp = std::make_unique<CInterp>(m_Adv.script.get(), &m_World, scenario, services);
    // The bridge holds a reference to the interpreter, so it is made after it; being declared
    // after it, it is also destroyed first.
    puzzle = std::make_unique<CGamePuzzleInterp>(*interp);
  }
  int32_t Start(uint32_t area, uint32_t flag) override { return interp->Start(area, flag); }
  int32_t Restore() override { return interp->Restore(); }
  bool Save() override { return interp->Save(); }
  bool GetRestorePoint(uint32_t& quest, uint32_t& chapter) override {
    // The interpreter reports an area too, which this interface does not pass on.
    uint32_t area = 0;
    return interp->GetRestorePoint(quest, chapter, area);
  }
  uint32_t GetPublicVar(uint32_t n) override { return interp->GetPublicVar(n); }
  void FreezeTime() override { interp->FreezeTime(); }
  void UnFreezeTime() override { interp->UnFreezeTime(); }
  void AddBeginQuestCallback(CQuestCallbackNode* node) override {
    interp->AddBeginQuestCallback(node);
  }
  void AddEndQuestCallback(CQuestCallbackNode* node) override { interp->AddEndQuestCallback(node); }
  void AddBeginCtrCallback(CCtrCallbackNode* node) override { interp->AddBeginCtrCallback(node); }
  void AddEndCtrCallback(CCtrCallbackNode* node) override { interp->AddEndCtrCallback(node); }

  // The frame.
  int32_t Run(bool runLoop) override { return interp->Run(runLoop); }
  void RunConfs() override { interp->RunConfs(); }
  std::string CPC() override {
    // An empty name returns an empty string without its buffer being read.
    const CStrn& name = interp->GetCpcName();
    return name.GetLength() > 0 ? std::string(name.GetBuffer()) : std::string();
  }
  int32_t EndCPC() override { return interp->EndCPC(); }
  bool GetPuzzle(uint32_t& type) override { return interp->GetPuzzle(type); }
  int32_t EndPuzzle(bool solved) override { return interp->EndPuzzle(solved); }
  int32_t EndPuzzleLeft() override { return interp->EndPuzzle(); }
  puzzle::IPuzzleInterp& PuzzleInterp() override { return *puzzle; }
  bool SequenceRunning() override { return interp->IsCtrRunning(); }
  CInterp* Interpreter() override { return interp.get(); }

  // Declared before interp, which receives its address and must not outlive it.
  CInterpWorld m_World;
  CGameAdventure& m_Adv;
  std::unique_ptr<CInterp> interp;
  std::unique_ptr<CGamePuzzleInterp> puzzle;
};

class CGameBaseJeu : public IGameBaseJeu {
 public:
  CGameBaseJeu(const char* folder, const char* font, int32_t size)
      : screen(folder, font, size, true, false, CConfig::GetCatalogPath()) {}
  // The task is a member of this wrapper, so whoever runs it must let go of it before the wrapper
  // is destroyed.
  GTask& Task() override { return screen; }
  // The screen keeps no quest of its own yet; the game's is kept here for it.
  void SetCurrentQuest(int32_t q) override { quest = q; }
  void Save() override { screen.Save(); }
  void Restore() override { screen.Restore(); }

  // The frame.
  void Enter() override { screen.Enter(); }
  void Leave() override { screen.Leave(); }
  bool TakeChanged() override { return screen.TakeChanged(); }
  void ActivateEntry(int32_t entry, int32_t q, bool active) override {
    screen.ActivateEntry(entry, q, active);
  }
  bool Showable() override { return screen.Showable(); }

  CIntBaseJeu screen;
  int32_t quest = 0;
};

class CGameIntJeu : public IGameIntJeu {
 public:
  // The info bar engine is borrowed from the adventure, not owned, so this panel must be destroyed
  // before the adventure.
  explicit CGameIntJeu(ui::IInfoBarEngine* engine) : panel("c8jeu", engine) {}
  GTask& Task() override { return panel; }
  void AddItem(int32_t page, const char* name, int32_t id, int32_t state,
               const char* text) override {
    panel.AddItem(page, name, id, state, text);
  }
  void Suspend() override { panel.Suspend(); }

  // Player control.
  bool IsInfoBarOpen() override { return panel.IsInfoBarOpen(); }
  int32_t InfoBarTop() override { return panel.InfoBarTop(); }
  void OpenInfoBar() override { panel.OpenInfoBar(); }
  void CloseInfoBar() override { panel.CloseInfoBar(); }
  void ToggleInfoBar() override { panel.ToggleInfoBar(); }
  int32_t PanelMode() override { return panel.GetMode(); }

  // The frame.
  bool TakeGameClick() override { return panel.TakeGameClick(); }
  bool TakeMenuClick() override { return panel.TakeMenuClick(); }
  bool GetItemClick(int32_t& page, int32_t& id) override { return panel.GetItemClick(page, id); }
  void ClearInfoBarPage(int32_t page) override { panel.ClearInfoBarPage(page); }
  void ShowInfoBarPage(int32_t page, bool open) override { panel.ShowInfoBarPage(page, open); }
  void AddNewItem(int32_t page, const char* name, int32_t id, int32_t state,
                  const char* text) override {
    panel.AddNewItem(page, name, id, state, text);
  }
  void RemoveItem(int32_t page, int32_t id) override { panel.RemoveItem(page, id); }
  void SetItemState(int32_t page, int32_t id, int32_t state) override {
    panel.SetItemState(page, id, state);
  }
  void EnableMenuButton(bool on) override { panel.EnableMenuButton(on); }
  void EnableGameButton(bool on) override { panel.EnableGameButton(on); }
  void Open(int32_t mode) override { panel.Open(mode); }
  void CloseAll(int32_t mode) override { panel.CloseAll(mode); }
  void Resume() override { panel.Resume(); }
  void SetLifeValue(int32_t life) override { panel.SetGaugeValue(life); }
  void StepLifeGauge() override {
    // Does nothing when the panel has no gauge or when the gauge is not a slider.
    if (auto* gauge = dynamic_cast<CWidgetSlider*>(panel.GetGauge())) gauge->Step();
  }

  // Rendering.
  bool InfoBarOpenOrMoving() override { return panel.IsInfoBarOpen() || panel.IsInfoBarMoving(); }

  CIntJeu panel;
};

class CGameSablier : public IGameSablier {
 public:
  // Borrows the same info bar engine as CGameIntJeu, under the same condition on lifetime.
  explicit CGameSablier(ui::IInfoBarEngine* engine) : panel("c8je3", engine) {}
  GTask& Task() override { return panel; }

  // The frame.
  void Close(int32_t mode) override { panel.Close(mode); }

  CIntSablier panel;
};

// Plays sounds by number from one session, which it owns. The map holds plain pointers to sounds
// the session made; nothing here deletes them.
class CGameSounds : public IGameSounds {
 public:
  explicit CGameSounds(std::unique_ptr<IAdvSound::ISession> session)
      : m_pSession(std::move(session)) {}
  bool AddSound(const char* name, uint32_t id) override {
    IAdvSound::ISound* sound = m_pSession->AddSound(name, id, 0);
    // Only a sound that could be added is entered. Adding an id again replaces its entry, while a
    // failed attempt leaves the earlier one playable.
    if (sound) m_Sounds[id] = sound;
    return sound != nullptr;
  }
  void Play(uint32_t id) override {
    // An id that was never added is ignored.
    if (auto found = m_Sounds.find(id); found != m_Sounds.end()) found->second->Play(0);
  }

 private:
  std::unique_ptr<IAdvSound::ISession> m_pSession;
  std::map<uint32_t, IAdvSound::ISound*> m_Sounds;
};

// The in-game menu; while it runs, its options screen reaches the game's adventure engine,
// renderer and background manager.
class CGameMenu : public IGameMenu {
 public:
  // adv may be null, but world may not: Renderer accepts null, yet the background manager is read
  // straight from world. Both are fetched once, so the link keeps what the world had when the menu
  // was built.
  CGameMenu(int32_t user, const char* saveFolder, CAEngine* adv, CGEngine* world)
      : m_Menu(user, saveFolder, &m_Options), m_Link(adv, Renderer(world), world->WarpMan()) {
    ui::SetOptionsGame(&m_Link);
  }
  ~CGameMenu() override {
    // Withdrawn only if the link is still this menu's. If menu B was built while A was alive,
    // destroying A leaves B's link in place.
    if (ui::OptionsGame() == &m_Link) ui::SetOptionsGame(nullptr);
  }
  int32_t Run(int32_t screen, uint32_t options) override { return m_Menu.Run(screen, options); }
  int32_t ChosenSlot() override { return m_Menu.GetChosenSlot(); }

 private:
  // Declared before m_Menu, whose constructor is given its address.
  ui::COptionsStep m_Options;
  CMenuJeu m_Menu;
  ui::COptionsGameLink<CAEngine, CRender, CWarpMan> m_Link;
};

// Builds the parts in a fixed order: first the world, then the adventure, which needs it, then the
// interpreter and the panels, which need the adventure. The caller owns each part returned; this
// object keeps plain pointers, just to connect later parts to earlier ones.
class CGameEngines : public IGameParts {
 public:
  std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs& args) override {
    auto world = std::make_unique<CGameWorld>(args);
    m_pWorld = world->engine.get();
    m_pControl = world->control.get();
    return world;
  }
  std::unique_ptr<IGameAdventure> NewAdventure(const CGameAdvArgs& args) override {
    // Needs NewWorld to have run: m_pWorld and m_pControl are used here without a test.
    auto adv = std::make_unique<CGameAdventure>(args, *m_pWorld);
    m_pAdv = adv.get();
    // The link runs both ways. The control is given the adventure engine and world view to answer
    // its questions, and the adventure keeps the control so that its destructor can detach them.
    adv->control = m_pControl;
    m_pControl->Attach(adv->engine.get(), &adv->m_World);
    return adv;
  }
  std::unique_ptr<IGameInterp> NewInterp(const char* scenario, uint32_t quest,
                                         uint32_t chapter) override {
    auto interp = std::make_unique<CGameInterp>(*m_pAdv, *m_pWorld);
    // A local array is enough, because Build passes on the two values and not the pointer.
    const uint32_t start[2] = {quest, chapter};
    interp->Build(scenario, start);
    m_pInterp = interp.get();
    return interp;
  }
  std::unique_ptr<IGameInterp> RestoreInterp(const char* scenario) override {
    auto interp = std::make_unique<CGameInterp>(*m_pAdv, *m_pWorld);
    interp->Build(scenario, nullptr);
    m_pInterp = interp.get();
    return interp;
  }
  std::unique_ptr<CPuzzle> RestorePuzzle() override {
    // The puzzle reaches the interpreter through the bridge made in Build, so NewInterp or
    // RestoreInterp must have run before.
    return CPuzzleFactory::RestorePuzzle(*m_pInterp->puzzle);
  }
  std::unique_ptr<IGameBaseJeu> NewBaseJeu(const char* folder, const char* font,
                                           int32_t size) override {
    return std::make_unique<CGameBaseJeu>(folder, font, size);
  }
  std::unique_ptr<IGameIntJeu> NewIntJeu() override {
    return std::make_unique<CGameIntJeu>(m_pAdv->infoBar.get());
  }
  std::unique_ptr<IGameSablier> NewSablier() override {
    return std::make_unique<CGameSablier>(m_pAdv->infoBar.get());
  }
  std::unique_ptr<IGameSounds> NewSounds(const char* folder) override {
    IAdvSound& sound = AdvSoundService();
    // Null means no sound: either the device is closed or the session could not be made. The
    // caller has to be ready for it.
    if (!sound.IsDeviceOpen()) return nullptr;
    std::unique_ptr<IAdvSound::ISession> session = sound.NewSession(folder);
    if (!session) return nullptr;
    return std::make_unique<CGameSounds>(std::move(session));
  }

  // The frame.
  std::unique_ptr<IGameMenu> NewMenu(int32_t user, const char* saveFolder) override {
    // The menu can be made before there is an adventure, which is then passed as null; the world
    // must already exist.
    return std::make_unique<CGameMenu>(user, saveFolder, m_pAdv ? m_pAdv->engine.get() : nullptr,
                                       m_pWorld);
  }

 private:
  // Each of these is null until its part is first made, and then names the one made last.
  CGEngine* m_pWorld = nullptr;
  CGameAdventure* m_pAdv = nullptr;
  CGameInterp* m_pInterp = nullptr;
  CGameControlEngines* m_pControl = nullptr;
};

}  // namespace

// The one way in from outside: everything above sits in an unnamed namespace and is reached only
// through the interfaces.
std::unique_ptr<IGameParts> NewGameEngines() { return std::make_unique<CGameEngines>(); }
