// CInterp: loading the three levels, the step of every frame, running and resuming programs, and
// the quest and sequence callbacks.
#include "common/Log.h"
#include "interp/Condition.h"
#include "interp/Interp.h"
#include "interp/ProgNode.h"
#include "interp/ScenParse.h"
#include "interp/WaitNode.h"

namespace {

// Printed before each of the three level loads, so that every compilation starts under its own
// rule in the log.
constexpr const char kSeparator[] = "===========================================\n";

}  // namespace

// ---- Start and the step ----

int32_t CInterp::Start(uint32_t area, uint32_t flag) {
  // A game that cannot be loaded is an error for the caller, not a game running nothing.
  if (!CompileGame()) return 2;
  // LoadQuest tells 1 (a begin callback answered false) from 2 (a script, compilation or prologue
  // failed), and both go to the caller unchanged. The chapter comes last because its prologue runs
  // on top of the game and quest levels.
  const int32_t result = LoadQuest(area, flag);
  if (result != 0) return result;
  return LoadChapter() ? 0 : 2;
}

int32_t CInterp::Run(bool runLoop) {
  // While a cinematic is named nothing moves: no sequence step, no program, no clock reset.
  if (!m_sCpc.IsEmpty()) return IRC_CPC;
  // A puzzle asked by the loop that the end of another action resumed waits for the game like a
  // cinematic: resumed now, the loop would go on past it before it is played. A puzzle a save put
  // back has no place in the loop yet: the loop runs from its beginning and suspends at its first
  // statement, where the puzzle's end resumes it.
  if (m_nPuzzleId != U && m_pSuspended) return IRC_PUZZLE;
  // This also catches a game over set during a resumed walk, which does not stop on it itself.
  if (m_bGameOver) return IRC_GAMEOVER;

  int32_t result = kDone;
  // A running sequence takes the whole step in place of the loop. The mouse is hidden again on
  // every such step and comes back in the one where StepCtr reports the end; the result of EndCtr
  // is then handled below like that of a program.
  if (m_pTimeLines) {
    IMouseTask* mouse = m_Services.mouse;
    if (mouse) {
      mouse->SetVisible(false);
      mouse->SetActive(false);
    }
    if (StepCtr()) {
      result = EndCtr();
      if (mouse) {
        mouse->SetVisible(true);
        mouse->SetActive(true);
      }
    }
  } else if (!runLoop) {
    // With runLoop false only a sequence can advance, and the result is returned without any
    // progression, since the switch below is skipped.
    result = kDone;
  } else if (m_bEndChapter) {
    // An ENDC of the loop that the end of a cinematic or a puzzle resumed: that result went to
    // the game, which has no progression to do; the chapter ends here.
    result = kEndChapter;
  } else if (m_pSuspended) {
    Trace(
        "INFO: CInterp::Run() : reprise ex\xE9"
        "cution boucle...\n");
    result = Resume();
  } else {
    // Passing true makes RunProgram record the statement it stops at, so that a later step can
    // resume there instead of starting the loop again.
    result = RunProgram(m_Scope[2].m_Loop, true);
  }

  if (runLoop) {
    RefreshPublicVars();
    switch (result) {
      case kEndChapter: {
        // The flag has done its work; left set, any epilogue statement would end the epilogue
        // with the same result and fail the progression.
        m_bEndChapter = false;
        Trace(
            "INFO: CInterp::Run() : ex\xE9"
            "cution \xE9pilogue chapitre...\n");
        // An epilogue has to run to its end in one go: a puzzle, sequence or cinematic asked by it
        // gives a result other than kDone and fails the progression.
        if (RunProgram(m_Scope[2].m_Epilogue) != kDone) return IRC_ERROR;
        Trace("INFO: CInterp::Run() : fin de chapitre...\n");
        m_pAdv->CloseChapter();
        ++m_nChapter;
        result = IRC_NEXTCHAPTER;
        // m_nChapter already holds the next number here. With FIRST = 3 and NBR = 4 the quest has
        // chapters 3 to 6, so it ends when the counter reaches 7.
        if (m_nChapter == m_nQuestFirst + m_nQuestCount) {
          // The end callbacks run while m_nQuest still names the finished quest, because Listens
          // and Call are given that number. One answering false stops the progression before the
          // quest epilogue.
          if (!CallEndQuestCallbacks()) return IRC_ERROR;
          m_nPuzzleStatus = kPuzzleNone;
          Trace(
              "INFO: CInterp::Run() : ex\xE9"
              "cution \xE9pilogue qu\xEAte...\n");
          if (RunProgram(m_Scope[1].m_Epilogue) != kDone) return IRC_ERROR;
          ++m_nQuest;
          // The same count one level up: with FIRST = 1 and NBR = 2, quest 3 does not exist, so
          // the game epilogue runs and nothing more is loaded.
          if (m_nQuest == m_nGameFirst + m_nGameCount) {
            Trace(
                "INFO: CInterp::Run() : ex\xE9"
                "cution \xE9pilogue jeu...\n");
            if (RunProgram(m_Scope[0].m_Epilogue) != kDone) return IRC_ERROR;
            ResetClock();
            return IRC_ENDGAME;
          }
          // U leaves the choice of area to the new quest's own AREA constant. The load also
          // refreshes m_nQuestFirst, so the chapter number can be set only after it.
          if (LoadQuest(U, 1) != 0) return IRC_ERROR;
          m_nChapter = m_nQuestFirst;
          result = IRC_NEXTQUEST;
        }
        // Common to a new chapter and a new quest; both counters must be final here because the
        // script name is built from them.
        if (!LoadChapter()) return IRC_ERROR;
        break;
      }
      // The statement only stored the request. The sequence begins here, once the program has been
      // left and its place recorded.
      case kRunCtr:
        BeginCtr();
        result = IRC_RUNNING;
        break;
      case kGameOver:
        Trace("INFO: CInterp::Run() : game over...\n");
        result = IRC_GAMEOVER;
        break;
      case kGoZI:
        result = IRC_RUNNING;
        break;
      // kDone and the puzzle and cinematic results need no work here and go to the caller as they
      // are.
      default:
        break;
    }
  }
  ResetClock();
  return result;
}

// ---- Programs ----

int32_t CInterp::RunProgram(CNodeList& list, bool chapterLoop) {
  // Exec does not report a stop through its return value. A statement leaves its request in the
  // interpreter's members, so these are looked at after every statement, before the next one can
  // run.
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) {
    auto* prog = static_cast<CProgNode*>(node);
    if (prog->GetKind() == CProgNode::kCondition) {
      auto* cond = static_cast<CCondition*>(prog);
      if (cond->Test(*this, true)) {
        // A stop inside the body goes up through all the enclosing conditions at once. AfterBody
        // is then not called here; for the loop, ResumeWalk calls it when the rest of the body has
        // run.
        const int32_t result = RunProgram(cond->m_Body, chapterLoop);
        if (result != kDone) return result;
        cond->AfterBody();
      }
      continue;
    }
    prog->Exec(*this);
    if (m_bEndChapter) return kEndChapter;
    if (m_bGameOver) return kGameOver;
    // Prologues and epilogues fail on these results; only the loop is resumed at the node.
    if (m_nPuzzleId != U) {
      if (chapterLoop) m_pSuspended = prog;
      return kPuzzle;
    }
    if (m_nCtrId != U) {
      if (chapterLoop) m_pSuspended = prog;
      return kRunCtr;
    }
    if (!m_sCpc.IsEmpty()) {
      if (chapterLoop) m_pSuspended = prog;
      return kCpc;
    }
    // Tested for the chapter loop alone, so a pending change does not make a prologue or an
    // epilogue fail. m_pWorld may be null.
    if (chapterLoop && m_pWorld && m_pWorld->IsGoZIPending()) {
      m_pSuspended = prog;
      return kGoZI;
    }
  }
  return kDone;
}

int32_t CInterp::ResumeProgram(CNodeList& list, CProgNode* target) {
  // Shared by all the recursive calls, so that finding the target in a nested body also switches
  // the outer lists to normal execution. If the target is nowhere in the list, nothing is executed
  // or tested and the result is kDone.
  bool found = false;
  return ResumeWalk(list, target, found);
}

int32_t CInterp::ResumeWalk(CNodeList& list, CProgNode* target, bool& found) {
  // Up to the target the walk only searches; after it, it runs like RunProgram with chapterLoop
  // set. For A, IF { B, C }, D suspended at B: A is skipped, the IF is entered without a test, C
  // runs, the IF gets its AfterBody, then D runs.
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) {
    auto* prog = static_cast<CProgNode*>(node);
    if (prog->GetKind() == CProgNode::kCondition) {
      auto* cond = static_cast<CCondition*>(prog);
      if (!found) {
        // The target may lie in this body: its test was passed when the loop suspended.
        const int32_t result = ResumeWalk(cond->m_Body, target, found);
        // True only if the target was in this body or deeper; otherwise the condition lies before
        // the target and is passed over without AfterBody.
        if (found) {
          if (result != kDone) return result;
          cond->AfterBody();
        }
        continue;
      }
      if (cond->Test(*this, true)) {
        const int32_t result = ResumeWalk(cond->m_Body, target, found);
        if (result != kDone) return result;
        cond->AfterBody();
      }
      continue;
    }
    if (!found) {
      // The target is not executed again: it ran when the loop suspended, and a second Exec would
      // ask for the same puzzle or sequence once more.
      if (prog == target) found = true;
      continue;
    }
    prog->Exec(*this);
    if (m_bEndChapter) return kEndChapter;
    // A game over set here is seen by the next step.
    if (m_nPuzzleId != U) {
      // The rest of the loop can suspend as well, which records a new place for the next resume.
      m_pSuspended = prog;
      return kPuzzle;
    }
    if (m_nCtrId != U) {
      m_pSuspended = prog;
      return kRunCtr;
    }
    if (!m_sCpc.IsEmpty()) {
      m_pSuspended = prog;
      return kCpc;
    }
    if (m_pWorld && m_pWorld->IsGoZIPending()) {
      m_pSuspended = prog;
      return kGoZI;
    }
  }
  return kDone;
}

int32_t CInterp::Resume() {
  CProgNode* target = m_pSuspended;
  // Cleared before the walk, not after, because the walk may store a new suspended statement that
  // must survive.
  m_pSuspended = nullptr;
  if (!target) return kDone;
  return ResumeProgram(m_Scope[2].m_Loop, target);
}

// ---- Loading the levels ----

bool CInterp::CompileGame() {
  Trace(kSeparator);
  Trace("INFO: compilation ent\xEAte de jeu ...\n");
  CScenParse tree;
  const CStrn path = m_sScriptFolder + "GH_C.snr";
  if (!tree.Load(path, "SCRIPT_GHEAD")) return false;
  TakeDeclarations(tree, 0);
  // Constants are looked up without the '_' that the script and the message show. They come from
  // TakeDeclarations, which therefore has to run first.
  if (!m_Scope[0].FindConst("NBR", m_nGameCount))
    FatalError("%s",
               "Ent\xEAte de jeu :\nconstante syst\xE8me _NBR non d\xE9"
               "clar\xE9"
               "e...\n");
  if (!m_Scope[0].FindConst("FIRST", m_nGameFirst))
    FatalError("%s",
               "Ent\xEAte de jeu :\nconstante syst\xE8me _FIRST non d\xE9"
               "clar\xE9"
               "e...\n");
  if (!CompileEvents(tree, 0) || !CompileDialogs(tree, 0)) return false;
  CompileSections(tree, 0);
  Trace("INFO: fin compilation prologue jeu: Ok\n");
  Trace(
      "INFO: ex\xE9"
      "cution prologue jeu...\n");
  // Events, dialogs and sections are compiled before this, and a prologue that asks for anything
  // that would suspend it fails the load.
  if (RunProgram(m_Scope[0].m_Prologue) != kDone) return false;
  RefreshPublicVars();
  Trace(
      "INFO: fin ex\xE9"
      "cution prologue jeu: Ok\n");
  return true;
}

int32_t CInterp::LoadQuest(uint32_t area, uint32_t flag) {
  Trace(kSeparator);
  Trace("INFO: compilation ent\xEAte de qu\xEAte ...\n");
  CScenParse tree;
  CStrn name;
  // Quest 3 gives "Q03H_C.snr".
  name.Format("Q%02uH_C.snr", m_nQuest);
  if (!tree.Load(m_sScriptFolder + name, "SCRIPT_QHEAD")) return 2;
  TakeDeclarations(tree, 1);
  m_bEndChapter = false;
  const CScope& quest = m_Scope[1];
  if (!quest.FindConst("NBR", m_nQuestCount))
    FatalError(
        "Ent\xEAte de qu\xEAte #%u :\nconstante syst\xE8me _NBR non d\xE9"
        "clar\xE9"
        "e...\n",
        m_nQuest);
  if (!quest.FindConst("FIRST", m_nQuestFirst))
    FatalError(
        "Ent\xEAte de qu\xEAte #%u :\nconstante syst\xE8me _FIRST non d\xE9"
        "clar\xE9"
        "e...\n",
        m_nQuest);
  // Unlike NBR and FIRST, a missing VOL is tolerated: the volume becomes 1, with a warning. It is
  // set before the begin callbacks, which receive it.
  if (!quest.FindConst("VOL", m_nVolume)) {
    m_nVolume = 1;
    Trace(
        "** WARNING: ent\xEAte de qu\xEAte #%u :constante syst\xE8me _VOL non d\xE9"
        "clar\xE9"
        "e...\n",
        m_nQuest);
  }
  if (!CallBeginQuestCallbacks()) return 1;
  uint32_t start = area;
  // The area saved in the archive comes first, then the caller's, then the quest's AREA constant.
  // The constant is required only if neither of the others is given.
  if (m_bRestored) {
    start = m_nRestoredArea;
  } else if (area == U && !quest.FindConst("AREA", start)) {
    FatalError(
        "Ent\xEAte de qu\xEAte #%u :\nconstante syst\xE8me _AREA non d\xE9"
        "clar\xE9"
        "e...\n",
        m_nQuest);
  }
  m_pAdv->NewQuest(m_nQuest, flag);
  m_pAdv->LoadArea(start);
  if (!CompileEvents(tree, 1) || !CompileDialogs(tree, 1)) return 2;
  CompileSections(tree, 1);
  Trace("INFO: fin compilation prologue qu\xEAte: Ok\n");
  Trace(
      "INFO: ex\xE9"
      "cution prologue qu\xEAte...\n");
  if (RunProgram(m_Scope[1].m_Prologue) != kDone) return 2;
  RefreshPublicVars();
  Trace(
      "INFO: fin ex\xE9"
      "cution prologue qu\xEAte: Ok\n");
  return 0;
}

bool CInterp::LoadChapter() {
  Trace(kSeparator);
  Trace("INFO: compilation chapitre ...\n");
  CScenParse tree;
  CStrn name;
  // Quest 2, chapter 11 gives "Q02C11_C.snr".
  name.Format("Q%02uC%02u_C.snr", m_nQuest, m_nChapter);
  if (!tree.Load(m_sScriptFolder + name, "SCRIPT_CHAPTER")) return false;
  TakeDeclarations(tree, 2);
  m_bEndChapter = false;
  m_pAdv->OpenChapter(m_nChapter);
  if (!CompileEvents(tree, 2) || !CompileDialogs(tree, 2)) return false;
  CompileSections(tree, 2);
  Trace("INFO: fin compilation chapitre: Ok\n");
  Trace(
      "INFO: ex\xE9"
      "cution prologue chapitre...\n");
  // RunProgram looks at these after every statement, so a value left from the previous chapter
  // would stop the prologue at its first statement and fail the load.
  m_bEndChapter = false;
  m_bGameOver = false;
  m_nCtrId = U;
  if (RunProgram(m_Scope[2].m_Prologue) != kDone) return false;
  RefreshPublicVars();
  ResetClock();
  Trace(
      "INFO: fin ex\xE9"
      "cution prologue chapitre: Ok\n");
  return true;
}

// ---- Callbacks ----

namespace {

void InsertByPriority(CNodeList& list, CCallbackNode* node) {
  list.Insert(node, list.FindInsertPos(node->m_nPriority));
}

}  // namespace

void CInterp::AddBeginQuestCallback(CQuestCallbackNode* node) {
  // A null node trips the assertion and is otherwise ignored, here and in the three functions
  // below.
  VX_ASSERT(node);
  if (node) InsertByPriority(m_BeginQuestCallbacks, node);
}

void CInterp::AddEndQuestCallback(CQuestCallbackNode* node) {
  VX_ASSERT(node);
  if (node) InsertByPriority(m_EndQuestCallbacks, node);
}

void CInterp::AddBeginCtrCallback(CCtrCallbackNode* node) {
  VX_ASSERT(node);
  if (node) InsertByPriority(m_BeginCtrCallbacks, node);
}

void CInterp::AddEndCtrCallback(CCtrCallbackNode* node) {
  VX_ASSERT(node);
  if (node) InsertByPriority(m_EndCtrCallbacks, node);
}

bool CInterp::CallQuestCallbacks(CNodeList& list) {
  CNode* next = nullptr;
  for (CNode* node = list.m_pHead; node; node = next) {
    // Read before the call, because ReleaseCalledNode may take the node out of the list.
    next = node->m_pNext;
    auto* callback = static_cast<CQuestCallbackNode*>(node);
    // A node waiting for another quest is neither called nor released, so it stays in the list for
    // later.
    if (!callback->Listens(m_nQuest)) continue;
    const bool ok = callback->Call(m_nQuest, m_nVolume, callback->GetOwner());
    // Released before the answer is examined, so a callback that stops the walk is handled like
    // the others. The nodes after it are not called.
    ReleaseCalledNode(list, callback);
    if (!ok) return false;
  }
  return true;
}

bool CInterp::CallBeginQuestCallbacks() { return CallQuestCallbacks(m_BeginQuestCallbacks); }

bool CInterp::CallEndQuestCallbacks() { return CallQuestCallbacks(m_EndQuestCallbacks); }

void CInterp::CallCtrCallbacks(CNodeList& list, uint32_t sequence) {
  CNode* next = nullptr;
  for (CNode* node = list.m_pHead; node; node = next) {
    // Same precaution as for the quest callbacks, but there is no filter and no answer here: every
    // node in the list gets the sequence number.
    next = node->m_pNext;
    auto* callback = static_cast<CCtrCallbackNode*>(node);
    callback->Call(sequence, callback->GetOwner());
    ReleaseCalledNode(list, callback);
  }
}
