// The game task's frame: the engines' step, the adventure engine's notices to the in-game panel
// and the game-database screen, the interpreter's step and what it asks for (cinematic, puzzle,
// quest picture, game over, end of the game), the in-game menu, the chronometer and the saves at
// the end of the frame.
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Config.h"
#include "app/Game.h"
#include "app/IconsDatabase.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "image/Draw.h"
#include "platform/CodePage.h"
#include "puzzle/Puzzle.h"
#include "puzzle/PuzzleFactory.h"

namespace {

IAppDisplay* Display() {
  IAppDisplay* display = AppServices().display;
  return display && display->Exists() ? display : nullptr;
}

using Notice = IGameAdventure::Notice;

}  // namespace

// Refilled before a launch in RunScript, even for a puzzle kept from earlier, so a change of
// volume or subtitles made in between reaches it.
void CGame::FillPuzzleShell() {
  puzzle::CPuzzleShell& shell = puzzle::Shell();
  shell.screensPath = CConfig::GetDataPath(CConfig::PATH_SCREENS);
  shell.objetsPath = CConfig::GetDataPath(CConfig::PATH_OBJETS);
  shell.scenarioPath = CConfig::GetDataPath(CConfig::PATH_SCENARIO);
  shell.warpsPath = CConfig::GetDataPath(CConfig::PATH_WARPS);
  shell.interfacePath = CConfig::GetDataPath(CConfig::PATH_INTERFACE);
  shell.voicesPath = CConfig::GetVoicesPath();
  shell.catalogPath = CConfig::GetCatalogPath();
  CConfig::GetFont(CConfig::FONT_SUBTITLES, shell.subtitleFont, shell.subtitleFontSize);
  shell.subtitles = CConfig::SubTitles;
  shell.lightSoft = CConfig::LightSoft;
  shell.voicesVolume = CConfig::VolumeVoices;
  shell.generalVolume = CConfig::VolumeGeneral;
  shell.findTask = [](const char* name) { return CApp::FindTaskByName(name); };
}

void CGame::PuzzleCannotStart(const CPuzzle& puzzle) {
  // The game cannot go on without it: the player is told why, in one line, and the program
  // ends as for any task that cannot start.
  const char* name = puzzle.GetName() ? puzzle.GetName() : "";
  // An empty name means the puzzle recorded no file it failed to read, so the player is sent to
  // the trace instead of being given a file name.
  const CStrn& unread = puzzle.UnreadFile();
  if (unread.GetLength() == 0) {
    Trace("** FATAL ERROR: CGame::RunScript() : puzzle '%s' : d\xE9marrage impossible\n", name);
    CApp::FatalExit(1, "Le puzzle %s n'a pas pu d\xE9marrer (voir le fichier de traces).", name);
  }
  Trace("** FATAL ERROR: CGame::RunScript() : puzzle '%s' : '%s' illisible\n", name,
        unread.GetBuffer());
  CApp::FatalExit(1, "Le puzzle %s n'a pas pu d\xE9marrer : %s absent ou illisible.", name,
                  unread.GetBuffer());
}

// Returns 2 when the task is not ready or once leaving has reached end step 8, and 1 otherwise.
// The order inside a frame matters: clicks, the engines' step, their notices, player control, the
// script, then the end step and the saves.
int CGame::Run() {
  if (!m_bReady) return 2;

  // Counts down the frames during which the task stays hidden. With 3, as set after a puzzle, the
  // next two calls leave it hidden and the third shows it again before stepping the game.
  if (m_nSkipRender > 0) {
    Trace("INFO: CGame::Run() : skip render; cnt = %u\n", unsigned(m_nSkipRender));
    if (--m_nSkipRender == 0) m_bHidden = 0;
  }

  if (m_bIntro && m_nQuest == 1) {
    PlayMovie("Cine01");
    // The white goes into the back buffer first because ShowOnAllBuffers copies that buffer to the
    // others; none is then left with an older picture.
    if (IAppDisplay* display = Display()) {
      display->Clear(0);
      ClearImage(display->BackBuffer(), 0xFFFFFFFFu);
    }
    ShowOnAllBuffers();
    m_bIntro = false;
  }

  if (m_nMode == MODE_GAMEOVER && m_nEndStep == 0) {
    if (m_pIntJeu) MakeInert(m_pIntJeu->Task());
    QuitGame();
  }

  // While the game database is up, nothing below runs: no engine, script, end step or save. On the
  // frame where the screen closes, LeaveBaseJeu restores play mode, but the game itself steps
  // again only at the next call.
  if (m_nMode == MODE_BASEJEU) {
    if (m_pBaseJeu && m_pBaseJeu->TakeChanged()) LeaveBaseJeu();
    return 1;
  }

  if (!m_bPause && m_nMode != MODE_LEAVE) {
    if (m_pIntJeu && m_pAdv) {
      // The click is tested first, so it is consumed even when a request from the menu is already
      // pending. If EnterBaseJeu refuses, the frame carries on as usual. A request made by the
      // menu just below waits for the next frame.
      if ((m_pIntJeu->TakeGameClick() || m_bBaseJeuRequest) && EnterBaseJeu()) return 1;
      if (m_pIntJeu->TakeMenuClick()) InGameMenu();
    }
    m_pInterp->RunConfs();
    if (m_pAdv) {
      int32_t page = -1, item = -1;
      if (m_pIntJeu && m_pIntJeu->GetItemClick(page, item)) {
        Trace("        <<<< S\xE9lection item %u/%u >>>>\n", unsigned(item), unsigned(page));
        m_pAdv->SetSelectedItem(item, page);
      }
      // The selected item is handed over before this step so that the step sees it, and the
      // notices are read after it so that the panel and the database follow in the same frame.
      // This step includes the world's own, which is why the world is run directly only when there
      // is no adventure engine.
      m_pAdv->Run();
      UpdateIntJeu();
      UpdateBaseJeu();
    } else {
      m_pEngine->Run();
    }
    // The mode is tested again because the steps above may have called GameOver (death in a
    // confrontation) or QuitGame (from the menu).
    if (m_nMode == MODE_PLAY) PlayerControl();
    if (RunScript() == -1) {
      // No message to the player: the game ends at the end of this frame.
      Trace("** WARNING: CGame::Run() : erreur interpr\xE9teur => fin du jeu...\n");
      Leave(8);
    }
    RunChrono();
  }

  // Both stand outside the pause test, so they also run while the game is paused.
  RunEndStep();
  RunSaves();

  if (m_nMode == MODE_LEAVE) {
    // Step 7 waits for Render to clear m_bFading; the step then becomes 8 and this same call
    // returns 2.
    if (m_nEndStep == 7 && !m_bFading) {
      m_nEndStep = 8;
      m_nRenderMode = 4;
    }
    if (m_nEndStep == 8) return 2;
  }
  return 1;
}

void CGame::RunSaves() {
  if (m_nMode == MODE_GAMEOVER || CConfig::InstallType == CConfig::INSTALL_VOLATILE) return;
  if (!m_pEngine) return;
  // Slot 0 is also the one the automatic save writes, hence the second argument, true for that
  // slot alone.
  if (m_pAdv && m_bSaveRequest) Save(m_nSaveSlot, m_nSaveSlot == 0);
  // The engine lowers its request only at its next step: taken here, a paused game does not
  // save again at every frame.
  const bool automatic = m_pAdv && m_pAdv->GetFlag(IGameAdventure::FLAG_AUTOSAVE);
  if (automatic) m_pAdv->SetFlag(IGameAdventure::FLAG_AUTOSAVE, false);
  if (automatic || (m_bSaveRequest && m_nSaveSlot == 0)) Save(0, true);
}

// Public variable 8 switches the chronometer and variable 9 feeds it. Its paused flag means "not
// running": nonzero starts it, zero ends it, and in between it gets one step per unpaused frame.
// InGameMenu reads the same flag to withhold saving while it runs.
void CGame::RunChrono() {
  const uint32_t on = m_pInterp->GetPublicVar(8);
  if (m_Chrono.m_bPaused) {
    if (on == 0) return;
    CApp::AddTask(&m_Chrono, false, false, true);
    m_Chrono.Begin(m_pInterp->GetPublicVar(9));
  } else if (on == 0) {
    m_Chrono.End();
    RemoveChrono();
  } else {
    m_Chrono.Step(m_pInterp->GetPublicVar(9));
  }
}

// The result starts as the interpreter's, but the end of a cinematic or a puzzle replaces it. If
// Run gives 0 and EndPuzzle then gives 3, the game over happens in this same frame; a -1 from
// either makes Run leave the game.
int32_t CGame::RunScript() {
  if (m_nMode != MODE_PLAY) return 0;
  int32_t r = m_pInterp->Run(true);
  if (r == -1) return -1;

  if (m_pIntJeu) {
    // m_bButtonsEnabled is the state last sent to the panel and m_bButtonsLocked the one wanted by
    // UpdateIntJeu, so the panel is called only when they disagree.
    if (m_bButtonsEnabled && m_bButtonsLocked) {
      m_pIntJeu->EnableMenuButton(false);
      m_pIntJeu->EnableGameButton(false);
      m_bButtonsEnabled = false;
    } else if (!m_bButtonsEnabled && !m_bButtonsLocked) {
      m_pIntJeu->EnableMenuButton(true);
      m_pIntJeu->EnableGameButton(true);
      m_bButtonsEnabled = true;
    }
    // Repeated at each step of a running sequence, unless the script sets public variable 6 to
    // keep the panels.
    if (m_pInterp->SequenceRunning() && m_pInterp->GetPublicVar(6) == 0) m_pIntJeu->CloseAll(0);
  }

  const std::string movie = m_pInterp->CPC();
  if (!movie.empty()) {
    FreezeEngines();
    if (m_pIntJeu) m_pIntJeu->Suspend();
    m_bHidden = 1;
    if (Display()) CApp::FadeOutScreen();
    PlayMovie(movie.c_str());
    r = m_pInterp->EndCPC();
    ShowOnAllBuffers();
    // The script chooses how many frames stay hidden after the cinematic. Zero must show the task
    // here, because Run's countdown acts only on a positive count.
    m_nSkipRender = int32_t(m_pInterp->GetPublicVar(7));
    if (m_nSkipRender == 0) m_bHidden = 0;
    UnFreezeEngines();
  }

  uint32_t type = 0;
  if (m_pInterp->GetPuzzle(type)) {
    FreezeEngines();
    m_bHidden = 1;
    // A puzzle left earlier is kept for its next launch only: the script asking for another
    // kind gets that kind, not the kept one again.
    if (m_pPuzzle && m_pPuzzle->GetType() != type) m_pPuzzle.reset();
    FillPuzzleShell();
    if (!m_pPuzzle) {
      m_pPuzzle = CPuzzleFactory::CreatePuzzle(type, m_pInterp->PuzzleInterp());
    }
    if (!m_pPuzzle) {
      // A type that names no puzzle (the factory warned): lost, so that the script goes on.
      r = m_pInterp->EndPuzzle(false);
    } else {
      // Only a puzzle that started ends by its end request.
      m_pPuzzle->m_bEndRequest = 0;
      // This call returns once the puzzle is over, so its status can be read right after. The end
      // request is cleared beforehand because a puzzle kept from an earlier launch may still carry
      // the old one, which would make a failed start look like a normal end.
      CApp::AddTask(m_pPuzzle.get(), false, true, false);
      if (!m_pPuzzle->m_bEndRequest) PuzzleCannotStart(*m_pPuzzle);
      const uint32_t status = m_pPuzzle->GetStatus();
      // A puzzle that was left keeps its object, so that its next launch finds its state; a won or
      // lost one is destroyed.
      if (status == CPuzzle::kLeft) {
        m_pInterp->EndPuzzleLeft();
      } else {
        r = m_pInterp->EndPuzzle(status == CPuzzle::kWon);
        m_pPuzzle.reset();
      }
    }
    UnFreezeEngines();
    ShowOnAllBuffers();
    m_nSkipRender = 3;
  }

  // Handled after the cinematic and the puzzle, so its hidden flag and count replace theirs.
  // Clearing m_bFadeImageStarted makes StepFadeImage prepare its pictures at its first call.
  if (m_bFadeImagePending) {
    m_nSkipRender = 3;
    m_bHidden = 1;
    m_nRenderMode = 6;
    if (m_Fade) m_Fade->SetFade(1000, false);  // 31 levels
    m_bFadeImageStarted = false;
    m_bFadeImagePending = false;
  }

  if (r == 3) {
    Trace("**** Game : GameOver : CInterp::IRC_GAMEOVER *****\n");
    GameOver();
  } else if (r == 4) {
    EndGame();
  }
  return r;
}

// Only inventory 0 has texts; for the others, or without its catalog, the text comes back empty.
void CGame::ItemEntry(int32_t inventory, int32_t item, CStrn& icon, std::string& text) {
  // An item without an icon entry gets icon 0; one without a text gets none (both traced).
  icon = m_pIcons->GetIconName(inventory, item);
  text.clear();
  if (inventory == 0 && m_pIconCatalogs[0]) {
    CStrnW wide;
    m_pIconCatalogs[0]->GetString(item, wide);
    text = platform::WideToNarrow(std::u16string_view(wide.GetBuffer(), size_t(wide.GetLength())));
  }
}

void CGame::UpdateIntJeu() {
  if (!m_pIntJeu || !m_pAdv) return;
  IGameAdventure& adv = *m_pAdv;
  IGameIntJeu& panel = *m_pIntJeu;
  // Lists are emptied as they are taken, so a notice is handled once. They are applied as clears,
  // additions, removals, then states: an item added in the frame of a clear survives it, and one
  // added with state 1 then ends with the state its own notice gives, say 2.
  const std::vector<Notice> general = adv.TakeNotices(IGameAdventure::NOTICE_GENERAL);
  const std::vector<Notice> added = adv.TakeNotices(IGameAdventure::NOTICE_ADDED);
  const std::vector<Notice> removed = adv.TakeNotices(IGameAdventure::NOTICE_REMOVED);
  const std::vector<Notice> states = adv.TakeNotices(IGameAdventure::NOTICE_STATES);

  for (const Notice& n : general) {
    if (n.values[0] == 5) panel.ClearInfoBarPage(int32_t(n.values[1]));
    if (n.values[0] == 6) panel.ClearInfoBarPage(-1);
    if (n.values[0] == 1) panel.ShowInfoBarPage(int32_t(n.values[1]), false);
  }
  if (adv.GetFlag(IGameAdventure::FLAG_CLEAR_INFOBAR)) {
    adv.SetFlag(IGameAdventure::FLAG_CLEAR_INFOBAR, false);
    panel.ClearInfoBarPage(-1);
  }

  bool announced = false;
  for (const Notice& n : added) {
    const auto item = int32_t(n.values[0]);
    const auto inventory = int32_t(n.values[1]);
    CStrn icon;
    std::string text;
    ItemEntry(inventory, item, icon, text);
    if (n.values[2] == 1) {
      panel.AddItem(inventory, icon, item, 1, text.c_str());
    } else {
      panel.AddNewItem(inventory, icon, item, 1, text.c_str());
      announced = true;
    }
  }
  // One sound per frame however many items were announced; quiet additions alone play none.
  if (announced && m_pSounds && m_pSndPick) m_pSounds->Play(0);
  for (const Notice& n : removed) panel.RemoveItem(int32_t(n.values[1]), int32_t(n.values[0]));
  for (const Notice& n : states)
    panel.SetItemState(int32_t(n.values[1]), int32_t(n.values[0]), int32_t(n.values[2]));

  // The end is read before the start, so when both flags are up in one frame the dialogue counts
  // as running.
  if (adv.GetFlag(IGameAdventure::FLAG_DIALOGUE_ENDED)) {
    m_bInDialogue = false;
    m_bButtonsLocked = false;
  }
  if (adv.GetFlag(IGameAdventure::FLAG_DIALOGUE_STARTED)) {
    m_bInDialogue = true;
    m_bButtonsLocked = false;
  }
  if (adv.GetFlag(IGameAdventure::FLAG_LOCK)) m_bButtonsLocked = true;
  // Outside a dialogue this overwrites the lock set just above, so FLAG_LOCK has an effect only
  // during one.
  if (!m_bInDialogue) m_bButtonsLocked = adv.GetFlag(IGameAdventure::FLAG_EVENT_CONTROL);

  // Kept up to date outside confrontations too, so a starting one sets its gauge from the current
  // life.
  const int32_t life = adv.PlayerLife();
  const bool changed = life != LastPlayerLife;
  LastPlayerLife = life;

  // End, running and start are tested in this order, so a confrontation that starts in the frame
  // where another ends is not closed with it, and its first life check comes at the next frame.
  if (adv.GetFlag(IGameAdventure::FLAG_CONF_ENDED)) {
    Trace("***** Aventure : EndConf *****\n");
    adv.SetFlag(IGameAdventure::FLAG_CONF_ENDED, false);
    adv.SetFlag(IGameAdventure::FLAG_CONF_RUNNING, false);
    if (adv.ConfKind() == 1) panel.CloseAll(1);
    if (adv.ConfKind() == 2 && m_pSablier) m_pSablier->Close(1);
    panel.Suspend();
  }
  if (adv.GetFlag(IGameAdventure::FLAG_CONF_RUNNING) && adv.ConfKind() == 1) {
    if (LastPlayerLife > 0) {
      if (changed) panel.StepLifeGauge();
    } else {
      Trace("***** Game : Conf : Mort *****\n");
      // Lowered before the death is handled, so that the next frame does not handle it again.
      adv.SetFlag(IGameAdventure::FLAG_CONF_RUNNING, false);
      panel.CloseAll(1);
      adv.PlayerDies();
      GameOver();
    }
  }
  if (adv.GetFlag(IGameAdventure::FLAG_CONF_STARTED)) {
    adv.SetFlag(IGameAdventure::FLAG_CONF_STARTED, false);
    adv.SetFlag(IGameAdventure::FLAG_CONF_RUNNING, true);
    if (adv.ConfKind() == 1) {
      panel.SetLifeValue(LastPlayerLife);
      panel.Open(6);
      if (adv.ConfSuspendsInput()) panel.Suspend();
    }
  }
}

void CGame::UpdateBaseJeu() {
  if (!m_pBaseJeu || !m_pAdv) return;
  const std::vector<Notice> notices = m_pAdv->TakeNotices(IGameAdventure::NOTICE_BASEJEU);
  for (const Notice& n : notices) {
    const uint32_t quest = m_pAdv->CurrentQuest();
    Trace("INFO: CGame::UpdateBaseJeu() : activation puce base jeu #%d / Q%u\n",
          int32_t(n.values[0]), unsigned(quest));
    m_pBaseJeu->ActivateEntry(int32_t(n.values[0]), int32_t(quest), true);
  }
  // One sound for the whole batch of entries.
  if (!notices.empty() && m_pSounds && m_pSndBaseJeu) m_pSounds->Play(2);
}

bool CGame::EnterBaseJeu() {
  // Cleared before the test, so a refused request is not tried again at every frame.
  m_bBaseJeuRequest = false;
  // A book whose sheets do not fit the screen stays closed: the game goes on as if not asked.
  if (!m_pBaseJeu || !m_pBaseJeu->Showable()) return false;
  FreezeEngines();
  if (m_pIntJeu) {
    m_pIntJeu->Suspend();
    m_pIntJeu->CloseInfoBar();
  }
  m_bHidden = 1;
  m_pBaseJeu->Enter();
  m_nMode = MODE_BASEJEU;
  return true;
}

void CGame::LeaveBaseJeu() {
  if (!m_pBaseJeu) return;
  m_pBaseJeu->Leave();
  if (m_pIntJeu) m_pIntJeu->Resume();
  m_bHidden = 0;
  UnFreezeEngines();
  m_nMode = MODE_PLAY;
}

// Runs the menu to its end, then turns its choice into a request: the game database opens at a
// later frame's start, and a save is made by RunSaves. Quitting is started at once.
void CGame::InGameMenu() {
  if (m_pIntJeu) {
    m_pIntJeu->Suspend();
    m_pIntJeu->CloseInfoBar();
  }
  FreezeEngines();
  m_bHidden = 1;

  const bool confrontation = m_pAdv && m_pAdv->GetFlag(IGameAdventure::FLAG_CONF_RUNNING);
  // Saving is offered only when no confrontation is running and the chronometer is stopped.
  const uint32_t options = kMenuOptions | (!confrontation && m_Chrono.m_bPaused ? kMenuSave : 0);
  int32_t result = 0, slot = 0;
  {
    // The inner block destroys the menu before its choice is acted on and the engines restart.
    // Without a menu the result stays 0 and the game simply resumes.
    std::unique_ptr<IGameMenu> menu = m_pParts->NewMenu(
        CConfig::CurrentUser, CConfig::GetDataPath(CConfig::PATH_ARCHIVE).GetBuffer());
    if (menu) {
      result = menu->Run(1, options);
      slot = menu->ChosenSlot();
    }
  }
  if (result == 4) {
    m_bBaseJeuRequest = true;
  } else if (result == 8) {
    m_bSaveRequest = true;
    m_nSaveSlot = slot;
  } else if (result == 16) {
    QuitGame();
  }

  m_bHidden = 0;
  if (result == 16 && m_pIntJeu) MakeInert(m_pIntJeu->Task());
  // The panel comes back as the menu found it (a fight's gauge with it), as it does when the
  // game database closes; a panel that was off before the menu stays off.
  else if (m_pIntJeu)
    m_pIntJeu->Resume();
  UnFreezeEngines();
}
