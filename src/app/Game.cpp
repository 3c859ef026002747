// The game task: its construction, Init (a new or a restored game) and release.
#include "app/Game.h"

#include <cstdio>
#include <string>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/IconsDatabase.h"
#include "app/ResidentTasks.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "framework/Clock.h"
#include "framework/DebugStream.h"
#include "image/PixelFormat.h"
#include "interp/InterpCallbacks.h"
#include "puzzle/Puzzle.h"

namespace {

// Progress lines for a debugger.
void Progress(const char* text) { Vexagen::DebugStream << text << '\n' << std::flush; }

// The interpreter's quest and sequence boundaries, forwarded to the game.
class CGameQuestNode : public CQuestCallbackNode {
 public:
  CGameQuestNode(CGame* game, bool begin)
      : CQuestCallbackNode("IQuest", 0, 0, game, 1, -1), m_bBegin(begin) {}
  // The owner is the game given to the constructor, passed back as a plain pointer; the flag fixed
  // at construction picks the begin or the end handler, so one class serves both lists.
  bool Call(uint32_t quest, uint32_t disc, void* owner) override {
    CGame* game = static_cast<CGame*>(owner);
    return m_bBegin ? game->NewIQuestCallback(quest, disc) : game->EndIQuestCallback(quest);
  }
  // The copy points at the same game and does not own it; CopyCallbackFrom carries over the base
  // class's part.
  CGameQuestNode* Clone() const override {
    auto* copy = new CGameQuestNode(static_cast<CGame*>(m_pOwner), m_bBegin);
    copy->CopyCallbackFrom(*this);
    return copy;
  }

 private:
  bool m_bBegin;
};

class CGameCtrNode : public CCtrCallbackNode {
 public:
  CGameCtrNode(CGame* game, bool begin)
      : CCtrCallbackNode("ICTR", 0, 0, game, 1), m_bBegin(begin) {}
  bool Call(uint32_t sequence, void* owner) override {
    CGame* game = static_cast<CGame*>(owner);
    return m_bBegin ? game->NewCTRCallback(sequence) : game->EndCTRCallback(sequence);
  }
  CGameCtrNode* Clone() const override {
    auto* copy = new CGameCtrNode(static_cast<CGame*>(m_pOwner), m_bBegin);
    copy->CopyCallbackFrom(*this);
    return copy;
  }

 private:
  bool m_bBegin;
};

// Folds ASCII letters only. The last comparison is true only if both texts end together, so
// "Master" does not match "Masters".
bool SameName(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

// The names of the puzzle tasks: such a task is the puzzle itself, owned by the shell's lists.
bool PuzzleTaskListed() {
  for (const char* name : {"Taquin", "Master", "Runes"}) {
    if (CApp::FindTaskByName(name) != nullptr) return true;
    // The modal stack is searched separately from the shell's lookup by name, and nodes without a
    // name are passed over.
    for (CNode* node = CApp::ModalStack.GetHead(); node; node = node->GetNext()) {
      const char* listed = node->GetName();
      if (listed && SameName(listed, name)) return true;
    }
  }
  return false;
}

// Compares addresses only and never reads through the task pointer; a null task is simply not
// found.
bool Listed(CNodeList& list, const CNode* task) {
  for (CNode* node = list.GetHead(); node; node = node->GetNext())
    if (node == task) return true;
  return false;
}

}  // namespace

void CGame::CArchive::Close() {
  // The flag makes a second call harmless, which matters because InitSteps, Init and the
  // destructor can each close the same archive.
  if (!open) return;
  open = false;
  CRestore::Close();  // traces "INFO: CRestore::Close()"
}

CGame::CGame(int32_t shadowSize, int32_t quest, int32_t chapter, int32_t shadows, bool warpCache,
             bool softBilinear, bool intro, int32_t movieVolume, bool lightSoft,
             std::unique_ptr<IGameParts> parts)
    : GTask("Game", 1, 100, 100), m_pParts(parts ? std::move(parts) : NewGameEngines()) {
  m_nQuest = quest;
  m_nChapter = chapter;
  m_nMovieVolume = movieVolume;
  m_bLightSoft = lightSoft;
  m_tLastClick = Vexagen::GetTime();
  // Build reads m_bLightSoft, so that member has to be set before this call.
  Build(shadows, shadowSize, warpCache, softBilinear);
  m_pInterp = m_pParts->NewInterp(CConfig::GetDataPath(CConfig::PATH_SCENARIO), uint32_t(quest),
                                  uint32_t(chapter));
  AddCallbacks();
  m_bIntro = intro;
}

// The archive opened here stays open after construction, because Init goes on with the restore and
// closes it at the end. The quest and chapter are not known yet; Init takes them from the
// interpreter's restore point.
CGame::CGame(int32_t slot, bool autosave, int32_t shadows, int32_t shadowSize, bool warpCache,
             bool softBilinear, int32_t movieVolume, bool lightSoft,
             std::unique_ptr<IGameParts> parts)
    : GTask("Game", 1, 100, 100), m_pParts(parts ? std::move(parts) : NewGameEngines()) {
  m_nMovieVolume = movieVolume;
  m_bLightSoft = lightSoft;
  m_Archive.open = CRestore::Open(CConfig::GetDataPath(CConfig::PATH_ARCHIVE),
                                  uint32_t(CConfig::CurrentUser), uint32_t(slot), autosave);
  // Whatever Open answered, what it left open is ours to close.
  m_Archive.open = m_Archive.open || CRestore::IsOpen();
  m_bRestore = true;
  m_tLastClick = Vexagen::GetTime();
  Build(shadows, shadowSize, warpCache, softBilinear);
  // An archive the reader refused has nothing to restore from: Init refuses the load.
  if (m_Archive.open) {
    m_pInterp = m_pParts->RestoreInterp(CConfig::GetDataPath(CConfig::PATH_SCENARIO));
    AddCallbacks();
  }
  m_bIntro = false;
}

// Needs an interpreter, so the restoring constructor calls it only when the archive opened. The
// game keeps no pointer to the four nodes, but each of them points back at the game.
void CGame::AddCallbacks() {
  m_pInterp->AddBeginQuestCallback(new CGameQuestNode(this, true));
  m_pInterp->AddEndQuestCallback(new CGameQuestNode(this, false));
  m_pInterp->AddBeginCtrCallback(new CGameCtrNode(this, true));
  m_pInterp->AddEndCtrCallback(new CGameCtrNode(this, false));
}

void CGame::Build(int32_t shadows, int32_t shadowSize, bool warpCache, bool softBilinear) {
  // Without a display the fade keeps its default state, so the game can also be built with no
  // screen.
  if (IAppDisplay* display = AppServices().display; display && display->Exists())
    m_Fade = display->CreateFade16(display->PixelFormat().GetId() == PFID_R5G6B5);

  const CStrn scriptDecor = CConfig::GetDataPath(CConfig::PATH_SCRIPT_DECOR);
  const CStrn modulesDecor = CConfig::GetDataPath(CConfig::PATH_MODULES_DECOR);
  const CStrn objets = CConfig::GetDataPath(CConfig::PATH_OBJETS);
  const CStrn warps = CConfig::GetDataPath(CConfig::PATH_WARPS);
  const CStrn sound = CConfig::GetDataPath(CConfig::PATH_SOUND);
  // The folder pointers handed over belong to local strings and are valid only until Build
  // returns.
  m_pEngine =
      m_pParts->NewWorld({scriptDecor.GetBuffer(), modulesDecor.GetBuffer(), objets.GetBuffer(),
                          warps.GetBuffer(), sound.GetBuffer(), CConfig::ScriptAutomate.GetBuffer(),
                          shadows, shadowSize, warpCache, softBilinear, m_bLightSoft});

  const CStrn scenario = CConfig::GetDataPath(CConfig::PATH_SCENARIO);
  const CStrn catalogs = CConfig::GetCatalogPath();
  const CStrn voices = CConfig::GetVoicesPath();
  m_pAdv = m_pParts->NewAdventure({scenario.GetBuffer(), catalogs.GetBuffer(), voices.GetBuffer(),
                                   sound.GetBuffer(), CConfig::SubTitles, CConfig::VolumeVoices});

  m_pIcons = std::make_unique<CIconsDatabase>();
  // Only given its file name here; InitSteps loads it, and a failure there ends the start of the
  // game, unlike the texts below, whose absence is merely traced.
  m_pIconCatalogs[0] = std::make_unique<CCatalog>(catalogs + "IconsObj.cat");

  CCatalog texts(catalogs + "Wendrik.cat");
  if (texts.Load()) {
    texts.GetString(301, m_sPause);
    texts.GetString(509, m_sInsertDisc1);
    texts.GetString(510, m_sInsertDisc2);
  } else {
    Trace("** WARNING: CGame::Build() : impossible de charger 'wendrik.cat'...\n");
  }

  // Null both when there is no such task and when it is of another class; later uses test the
  // pointer.
  m_pMouse = dynamic_cast<CMouseTask*>(CApp::FindTaskByName("mouse"));
  if (m_pMouse == nullptr)
    Trace(
        "** WARNING: CGame::Build() : t\xE2"
        "che 'Mouse' inexistante...\n");

  CConfig::GetFont(CConfig::FONT_SUBTITLES, m_SubTitleFont, m_nSubTitleSize);

  m_pSounds = m_pParts->NewSounds(CConfig::GetDataPath(CConfig::PATH_INTERFACE) + "Sounds\\");
  if (m_pSounds) {
    m_pSndPick = m_pSounds->AddSound("JPick", 0);
    m_pSndBoule = m_pSounds->AddSound("SBoule", 1);
    m_pSndBaseJeu = m_pSounds->AddSound("SBJeu", 2);
    m_pSndGameOver = m_pSounds->AddSound("M_GameOver", 3);
  }

  // Its result is not used, but a chronometer without its sprite must not stay shown: it would
  // refuse every save of the game.
  if (!m_Chrono.Init()) m_Chrono.End();
}

void CGame::MakeInert(GTask& task) {
  task.m_bPaused = 1;
  task.m_bHidden = 1;
  task.SuspendInput();
}

// InitSteps can return at many points, so the archive is closed here once for all of them. After a
// complete restore it is already closed and the call does nothing.
bool CGame::Init() {
  const bool ok = InitSteps();
  // A restore that ends early leaves no archive open.
  m_Archive.Close();
  return ok;
}

// Brings the game up in a fixed order: world, adventure, game database, icons, scenario,
// interface, area callbacks. False means that the game cannot start. True alone does not mean that
// it is ready, since the interpreter can end the start early with result 1; m_bReady tells the two
// apart.
bool CGame::InitSteps() {
  if (!m_bRestore && !CheckCD(1)) return false;
  // The constructor cannot return a failure, so a missing interpreter is the sign that the archive
  // was refused.
  if (m_bRestore && !m_pInterp) {
    // The player is told which save failed and is back in the front end with the others.
    Warning(
        "CGame::Init() : sauvegarde \"%s\" illisible, chargement refus\xE9",
        CRestore::GetName());
    return false;
  }

  Progress(
      "D\xE9"
      "but init CGame");
  if (!m_pEngine->Init()) return false;
  m_pEngine->GetViewRect(m_ViewRect[0], m_ViewRect[1], m_ViewRect[2], m_ViewRect[3]);

  Progress(
      "D\xE9"
      "but init m_pAdv->Init");
  if (!m_pAdv->Init(0, 1, 2)) return false;
  Progress("Fin init m_pAdv->Init");

  if (m_bRestore) {
    uint32_t quest = 0, chapter = 0;
    // Read ahead of the real restore because the picture name and the game database below need the
    // quest. When no restore point is given, the quest keeps the value it had.
    if (m_pInterp->GetRestorePoint(quest, chapter)) {
      m_nQuest = int32_t(quest);
      m_nChapter = int32_t(chapter);
    }
  }

  char name[32];
  // Two digits at least: quest 3 gives "InterQ03".
  std::snprintf(name, sizeof name, "InterQ%02u", unsigned(m_nQuest));
  if (IAppDisplay* display = AppServices().display; display && display->Exists())
    CApp::ShowScreenPicture(name, true);

  Progress(
      "D\xE9"
      "but init Base Jeu");
  CStrn fontName;
  int32_t size640 = 0, size800 = 0;
  CConfig::GetFontSizes(CConfig::FONT_GAMEDB, fontName, size640, size800);
  m_pBaseJeu = m_pParts->NewBaseJeu(CConfig::GetDataPath(CConfig::PATH_BASEJEU), fontName, size800);
  CApp::AddTask(&m_pBaseJeu->Task(), false, false, true);
  // The task is in the shell's list from now on, but stays paused, hidden and without input.
  MakeInert(m_pBaseJeu->Task());
  CApp::SetRPri(&m_pBaseJeu->Task(), 99);
  m_pBaseJeu->SetCurrentQuest(m_nQuest);
  if (m_bRestore) m_pBaseJeu->Restore();
  Progress("Fin init Base Jeu");

  Progress("Debut init script icones");
  if (!m_pIcons->Load(CConfig::GetDataPath(CConfig::PATH_INTERFACE) + "IconsC.cfg")) return false;
  Progress("Fin init script icones");

  Progress("Debut init catalogues bulles icones");
  // Empty slots of the table are skipped; a catalogue that is present must load.
  for (auto& catalog : m_pIconCatalogs)
    if (catalog && !catalog->Load()) return false;
  Progress("Fin init catalogues bulles icones");

  Progress("Debut init sc\xE9nario");
  Progress("sc\xE9nario int\xE9gration N2");
  m_pAdv->SetDefaultScenario(false);
  Trace(
      "INFO: CAEngine : %s sc\xE9nario par d\xE9"
      "faut\n",
      "d\xE9"
      "sactivation");
  Progress("sc\xE9nario script externe");

  if (m_bRestore) {
    Progress("sc\xE9nario m_bRestore");
    // The interpreter comes first, then the puzzle, the adventure and the world, and last the
    // adventure's second pass, which runs only once the world is back. Result 2 is a failure.
    // Result 1 ends Init with success before the interface is made, and the puzzle has been
    // restored by then in either case.
    const int32_t result = m_pInterp->Restore();
    // A kept puzzle is made again here, not by the frame that would make a new one.
    FillPuzzleShell();
    m_pPuzzle = m_pParts->RestorePuzzle();
    if (result == 2) return false;
    if (result == 1) return true;
    Progress("sc\xE9nario m_pAdv->Restore () 18");
    if (!m_pAdv->Restore()) return false;
    Progress("sc\xE9nario m_pAdv->Restore () 19");
    if (!m_pEngine->Restore()) return false;
    Progress("sc\xE9nario m_pAdv->Restore () 20");
    if (!m_pAdv->RestorePass2()) return false;
  } else {
    Progress("sc\xE9nario pas de m_bRestore");
    Progress("sc\xE9nario pas de prologue");
    const int32_t result = m_pInterp->Start(kNoArea, 1);
    Progress("Fin pInterp->Init ()");
    if (result == 2) return false;
    if (result == 1) return true;
  }

  Progress("Fin init sc\xE9nario");
  Progress("Debut init interface");
  m_pIntJeu = m_pParts->NewIntJeu();
  m_pSablier = m_pParts->NewSablier();
  CApp::AddTask(&m_pIntJeu->Task(), false, false, true);
  MakeInert(m_pIntJeu->Task());
  CApp::AddTask(&m_pSablier->Task(), false, false, true);
  MakeInert(m_pSablier->Task());
  if (m_pMouse) m_pMouse->visible = false;

  // Refills the inventory bar, which was created empty just above, from the restored adventure.
  if (m_bRestore) {
    const int32_t count = m_pAdv->NbrItemsInvent(0);
    int32_t index = -1;
    for (int32_t i = 0; i < count; ++i) {
      // The call takes the index before the wanted one: for three items it gets -1, 0 and 1. A
      // negative item ends the loop early.
      const int32_t item = m_pAdv->GetItemInvent(0, index);
      if (item < 0) break;
      index = i;
      CStrn icon;
      std::string text;
      ItemEntry(CIconsDatabase::PAGE_OBJETS, item, icon, text);
      m_pIntJeu->AddItem(0, icon, item, 1, text.c_str());
    }
  }

  Progress("Fin init interface");
  // Registered only now, so area changes made while the scenario was starting or being restored do
  // not reach these two handlers. Both capture the game, which must outlive the engine's use of
  // them.
  m_pEngine->AddAreaCallbacks([this](int32_t a, int32_t b) { return CallbackArea(a, b); },
                              [this](int32_t a, int32_t b) { return CallbackLeaveArea(a, b); });
  m_pEngine->EnableEnterRender(false);
  m_pEngine->KeepNextFrame();
  m_pEngine->FinalizeArea();
  m_pEngine->ResetFrameClock();

  if (m_bRestore) {
    // Cleared only on the complete path; an early return leaves the flag set.
    m_bRestore = false;
    m_Archive.Close();
  }
  m_bShowCover = false;
  m_bReady = true;
  Progress("Fin init CGame");
  return true;
}

// Tasks are taken out of the shell's lists before they are deleted, since the shell holds plain
// pointers to them. The chronometer is a member, so it too must be unlinked before the game's
// memory goes.
CGame::~CGame() {
  m_Archive.Close();
  RemoveChrono();
  if (m_pBaseJeu) {
    CApp::RemTask(&m_pBaseJeu->Task());
    m_pBaseJeu.reset();
  }
  m_pSounds.reset();
  if (m_pIntJeu) {
    CApp::RemTask(&m_pIntJeu->Task());
    m_pIntJeu.reset();
  }
  if (m_pSablier) {
    CApp::RemTask(&m_pSablier->Task());
    m_pSablier.reset();
  }
  m_pIconCatalogs[0].reset();
  m_pIcons.reset();
  // A puzzle in the task list or on the modal stack is the shell's to delete.
  if (m_pPuzzle && (PuzzleTaskListed() || Listed(CApp::TaskList, m_pPuzzle.get()) ||
                    Listed(CApp::ModalStack, m_pPuzzle.get())))
    (void)m_pPuzzle.release();
  // Does nothing after the release above; otherwise the puzzle is deleted here, while the
  // interpreter and the engines still exist.
  m_pPuzzle.reset();
  // The explicit order matters: the interpreter's callbacks and the engine's area handlers refer
  // to this game, so both owners go while its members are still alive.
  m_pInterp.reset();
  m_pAdv.reset();
  m_pEngine.reset();
}

void CGame::RemoveChrono() {
  // The test allows repeated calls, as when Leave is followed by the destructor. The task is only
  // unlinked, never deleted, because it is part of the game object.
  if (Listed(CApp::TaskList, &m_Chrono)) CApp::RemTask(&m_Chrono);
}

// Only records the mode and the step to go on from; apart from the chronometer nothing is released
// here, and the engines stay until the destructor.
void CGame::Leave(int32_t step) {
  m_nMode = MODE_LEAVE;
  m_nEndStep = step;
  RemoveChrono();
}
