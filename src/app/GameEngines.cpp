// The program's game parts: the real world engine, adventure engine, interpreter, screens,
// puzzles and sound session, each behind the game task's narrow interfaces.
#include <map>

#include "adventure/AEngine.h"
#include "adventure/AEngineScript.h"
#include "adventure/AdvSoundService.h"
#include "app/App.h"
#include "app/GameParts.h"
#include "app/ResidentTasks.h"
#include "decor/DecMan.h"
#include "engine/AdvWorld.h"
#include "engine/GEngine.h"
#include "engine/InterpWorld.h"
#include "engine/RenderAdapter.h"
#include "framework/DirectDraw.h"
#include "fx/FXMan.h"
#include "interp/Interp.h"
#include "interp/SndStreamService.h"
#include "puzzle/PuzzleFactory.h"
#include "render/WarpMan.h"
#include "ui/screens/InfoBarEngine.h"
#include "ui/screens/IntBD.h"
#include "ui/screens/IntJeu.h"
#include "world/ObjMan.h"
#include "world/WorldSoundService.h"

namespace {

// The display's z-buffer; null when the display was opened without one.
CImage* DisplayDepth() {
  if (!Vexagen::ZBuffer.Surface()) return nullptr;
  return &Vexagen::ZBuffer;
}

// The screen rectangle the cursor was last drawn in (its right and bottom edges included), which
// a partial frame restores with the background.
bool CursorRect(CRect& rect) {
  const CMouseTask* mouse = FindMouseTask();
  if (!mouse || mouse->cursorRight <= mouse->cursorLeft || mouse->cursorBottom <= mouse->cursorTop)
    return false;
  rect =
      CRect(mouse->cursorLeft, mouse->cursorTop, mouse->cursorRight - 1, mouse->cursorBottom - 1);
  return true;
}

// A place callback of the decor manager that calls the game.
class CGameAreaCallback : public CAreaCallback {
 public:
  explicit CGameAreaCallback(IGameWorld::AreaCallback call)
      : CAreaCallback(0, 0, true, -1), m_Call(std::move(call)) {}
  void Run(int32_t place, int32_t entryBox, int32_t) override { m_Call(place, entryBox); }

 private:
  IGameWorld::AreaCallback m_Call;
};

class CGameWorld : public IGameWorld {
 public:
  explicit CGameWorld(const CGameWorldArgs& a) {
    CGEngineServices services;
    services.sound = &WorldSoundService();
    services.fx = [](CObjMan* owner, const char* folder) -> IFXMan* {
      return new CFXMan(owner, folder);
    };
    services.mouse = []() -> IMouseTask* { return FindMouseTask(); };
    CRenderAdapterOptions render;
    render.partialBlit = CConfig::PartialBlit;
    render.mouseRect = CursorRect;
    services.render = MakeGRenderFactory(render);
    engine = std::make_unique<CGEngine>(a.decorScripts, a.decorModules, a.objects, a.warps,
                                        a.sounds, a.automataFile, a.shadows, a.shadowSize,
                                        a.warpCache, a.softBilinear, 0, a.lightSoft, services);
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
    if (CDecMan* decor = engine->DecMan()) {
      decor->AddAreaCallback(new CGameAreaCallback(std::move(area)));
      decor->AddModuleCallback(new CGameAreaCallback(std::move(module)));
    }
  }
  void KeepNextFrame() override { engine->m_bSaveEnterRender = true; }
  void FinalizeArea() override {
    if (CDecMan* decor = engine->DecMan()) decor->FinalizeArea();
  }
  void ResetFrameClock() override {
    if (CObjMan* objects = engine->ObjMan()) objects->ResetTime();
  }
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

  std::unique_ptr<CGEngine> engine;
};

// Whether an effect instance was stopped, from the world's effect manager.
class CGameEffects : public IAdvEffects {
 public:
  explicit CGameEffects(CGEngine& engine) : m_Engine(engine) {}
  bool IsFXStopped(uint32_t id) override {
    CObjMan* objects = m_Engine.ObjMan();
    return objects && objects->m_pFXMan && objects->m_pFXMan->IsFXStopped(int32_t(id));
  }

 private:
  CGEngine& m_Engine;
};

class CGameAdventure : public IGameAdventure {
 public:
  CGameAdventure(const CGameAdvArgs& a, CGEngine& world) : m_World(world), m_Effects(world) {
    CAdvServices services;
    services.world = &m_World;
    services.sound = &AdvSoundService();
    services.effects = &m_Effects;
    engine = std::make_unique<CAEngine>(a.scenario, a.catalogs, a.voices, a.sounds, a.subTitles,
                                        a.voicesVolume, services);
    script = std::make_unique<CAEngineScript>(*engine);
    infoBar = std::make_unique<ui::CAEngineInfoBar>(*engine);
  }
  ~CGameAdventure() override {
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
    return engine->NbrItemsInvent(uint32_t(engine->GetPlayerID()), inventory);
  }
  int32_t GetItemInvent(int32_t inventory, int32_t index) override {
    return engine->GetItemInvent(uint32_t(engine->GetPlayerID()), inventory, index);
  }

  // Rendering.
  bool GetSubTitle(CStrnW& text, uint32_t& colour) override {
    return engine->GetSubTitle(text, colour);
  }

  CAdvWorld m_World;
  CGameEffects m_Effects;
  std::unique_ptr<CAEngine> engine;
  std::unique_ptr<CAEngineScript> script;
  std::unique_ptr<ui::CAEngineInfoBar> infoBar;
};

// The interpreter's side of a puzzle.
class CGamePuzzleInterp : public puzzle::IPuzzleInterp {
 public:
  explicit CGamePuzzleInterp(CInterp& interp) : m_Interp(interp) {}
  bool GetPuzzle(uint32_t& type) override { return m_Interp.GetPuzzle(type); }
  void EndPuzzle(bool won) override { m_Interp.EndPuzzle(won); }
  void EndPuzzleLeft() override { m_Interp.EndPuzzle(); }
  void FreezeTime(bool freeze) override {
    if (freeze)
      m_Interp.FreezeTime();
    else
      m_Interp.UnFreezeTime();
  }

 private:
  CInterp& m_Interp;
};

class CGameInterp : public IGameInterp {
 public:
  CGameInterp(CGameAdventure& adv, CGEngine& world) : m_World(world), m_Adv(adv) {}
  void Build(const char* scenario, const uint32_t* start) {
    CInterpServices services;
    services.sound = &SndStreamService();
    services.mouse = FindMouseTask();
    if (start)
      interp = std::make_unique<CInterp>(m_Adv.script.get(), &m_World, scenario, start[0], start[1],
                                         services);
    else
      interp = std::make_unique<CInterp>(m_Adv.script.get(), &m_World, scenario, services);
    puzzle = std::make_unique<CGamePuzzleInterp>(*interp);
  }
  int32_t Start(uint32_t area, uint32_t flag) override { return interp->Start(area, flag); }
  int32_t Restore() override { return interp->Restore(); }
  bool Save() override { return interp->Save(); }
  bool GetRestorePoint(uint32_t& quest, uint32_t& chapter) override {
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

  CInterpWorld m_World;
  CGameAdventure& m_Adv;
  std::unique_ptr<CInterp> interp;
  std::unique_ptr<CGamePuzzleInterp> puzzle;
};

class CGameBaseJeu : public IGameBaseJeu {
 public:
  CGameBaseJeu(const char* folder, const char* font, int32_t size)
      : screen(folder, font, size, true, false, CConfig::GetCatalogPath()) {}
  GTask& Task() override { return screen; }
  // The screen keeps no quest of its own yet; the game's is kept here for it.
  void SetCurrentQuest(int32_t q) override { quest = q; }
  void Save() override { screen.Save(); }
  void Restore() override { screen.Restore(); }

  CIntBaseJeu screen;
  int32_t quest = 0;
};

class CGameIntJeu : public IGameIntJeu {
 public:
  explicit CGameIntJeu(ui::IInfoBarEngine* engine) : panel("c8jeu", engine) {}
  GTask& Task() override { return panel; }
  void AddItem(int32_t page, const char* name, int32_t id, int32_t state,
               const char* text) override {
    panel.AddItem(page, name, id, state, text);
  }
  void Suspend() override { panel.Suspend(); }

  // Rendering.
  bool InfoBarOpenOrMoving() override { return panel.IsInfoBarOpen() || panel.IsInfoBarMoving(); }

  CIntJeu panel;
};

class CGameSablier : public IGameSablier {
 public:
  explicit CGameSablier(ui::IInfoBarEngine* engine) : panel("c8je3", engine) {}
  GTask& Task() override { return panel; }

  CIntSablier panel;
};

class CGameSounds : public IGameSounds {
 public:
  explicit CGameSounds(std::unique_ptr<IAdvSound::ISession> session)
      : m_pSession(std::move(session)) {}
  bool AddSound(const char* name, uint32_t id) override {
    IAdvSound::ISound* sound = m_pSession->AddSound(name, id, 0);
    if (sound) m_Sounds[id] = sound;
    return sound != nullptr;
  }
  void Play(uint32_t id) override {
    if (auto found = m_Sounds.find(id); found != m_Sounds.end()) found->second->Play(0);
  }

 private:
  std::unique_ptr<IAdvSound::ISession> m_pSession;
  std::map<uint32_t, IAdvSound::ISound*> m_Sounds;
};

class CGameEngines : public IGameParts {
 public:
  std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs& args) override {
    auto world = std::make_unique<CGameWorld>(args);
    m_pWorld = world->engine.get();
    return world;
  }
  std::unique_ptr<IGameAdventure> NewAdventure(const CGameAdvArgs& args) override {
    auto adv = std::make_unique<CGameAdventure>(args, *m_pWorld);
    m_pAdv = adv.get();
    return adv;
  }
  std::unique_ptr<IGameInterp> NewInterp(const char* scenario, uint32_t quest,
                                         uint32_t chapter) override {
    auto interp = std::make_unique<CGameInterp>(*m_pAdv, *m_pWorld);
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
    if (!sound.IsDeviceOpen()) return nullptr;
    std::unique_ptr<IAdvSound::ISession> session = sound.NewSession(folder);
    if (!session) return nullptr;
    return std::make_unique<CGameSounds>(std::move(session));
  }

 private:
  CGEngine* m_pWorld = nullptr;
  CGameAdventure* m_pAdv = nullptr;
  CGameInterp* m_pInterp = nullptr;
};

}  // namespace

std::unique_ptr<IGameParts> NewGameEngines() { return std::make_unique<CGameEngines>(); }
