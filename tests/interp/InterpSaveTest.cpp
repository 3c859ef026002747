// The section "Int" of a save archive: written by the interpreter, read back by the restore
// constructor and Restore into freshly compiled scripts.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "InterpTestSupport.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Condition.h"

namespace {

constexpr uint32_t kSaveU = CInterp::U;

const char kGame[] =
    "SCRIPT_GHEAD\nSECTION DECLARE\n_NBR 1\n_FIRST 1\n$pub4 0\n$g 0\nSECTION END\n"
    "SECTION INIT\n#NAR.COMMENT(1, 0)\nSECTION END\n";
const char kQuest[] =
    "SCRIPT_QHEAD\nSECTION DECLARE\n_NBR 2\n_FIRST 1\n_AREA 10\n_VOL 1\n$q 0\nSECTION END\n"
    "SECTION INIT\n#NAR.COMMENT(11, 0)\nSECTION END\n";
// The chapter's prologue changes a; the loop holds every kind of trigger, one inside an IF body.
const char kChapter[] =
    "SCRIPT_CHAPTER\nSECTION DECLARE\n$a 1\n$b 2\n$Class 3\n$d 4\nSECTION END\n"
    "SECTION INIT\n#NAR.COMMENT(101, 0)\nADD $a, 10\nSECTION END\n"
    "SECTION CTR\nCTR\n{\nID 5\nPROG\n{\nSYNCTIME 100\n}\n}\nSECTION END\n"
    "SECTION LOOP\n"
    "ONEVENT 3 PERM\n{\nADD $b, 1\n}\n"
    "IF $a = 0\n{\nONPUZZLE 2\n{\nADD $b, 1\n}\n}\n"
    "ONCONF 4\n{\n}\n"
    "ONEXIT 6\n{\n}\n"
    "ONDIALOG 7 SUJET 8 PERM\n{\n}\n"
    "IF $b = 99\n{\nRUN 5\n}\n"
    "SECTION END\n";

class Saves : public InterpTest {
 protected:
  Saves() {
    m_folder = m_dir / "x";
    m_folder.pop_back();
    m_dir.Write("USER01/keep", "");
    m_dir.Write("GH_C.snr", kGame);
    m_dir.Write("Q01H_C.snr", kQuest);
    m_dir.Write("Q01C01_C.snr", kChapter);
  }
  ~Saves() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
  }
  CInterpServices Services() {
    CInterpServices services;
    services.mouse = &m_mouse;
    services.clock = [this] { return m_now; };
    return services;
  }
  void NewGame() {
    m_interp.reset();
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, m_folder.c_str(), 1, 1, Services());
  }
  // Writes the interpreter's section into save slot 1 and returns the archive's text.
  std::string SaveGame() {
    EXPECT_TRUE(CSaver::Create(m_folder.c_str(), 1, 1, nullptr, false));
    EXPECT_TRUE(m_interp->Save());
    EXPECT_TRUE(CSaver::Close());
    return Archive();
  }
  std::string Archive() { return testsupport::ReadFileBytes(m_dir / "USER01/G01c.SAV"); }
  void WriteArchive(const std::string& text) { m_dir.Write("USER01/G01c.SAV", text); }
  // Opens slot 1 and builds the restore interpreter (its constructor reads the section).
  void OpenRestored() {
    m_interp.reset();
    ASSERT_TRUE(CRestore::Open(m_folder.c_str(), 1, 1, false));
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, m_folder.c_str(), Services());
  }
  uint32_t Level(int32_t level, const char* name) {
    uint32_t index = 0;
    EXPECT_TRUE(m_interp->GetScope(level).FindVar(name, index)) << name;
    return m_interp->GetVar(index);
  }
  CScriptTrigger* Trigger(int32_t kind) {
    std::function<CScriptTrigger*(CNodeList&)> find = [&](CNodeList& list) -> CScriptTrigger* {
      for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
        auto* prog = static_cast<CProgNode*>(n);
        if (prog->GetKind() != CProgNode::kCondition) continue;
        auto* cond = static_cast<CCondition*>(prog);
        if (cond->GetTrigger() == kind) return static_cast<CScriptTrigger*>(cond);
        if (CScriptTrigger* t = find(cond->m_Body)) return t;
      }
      return nullptr;
    };
    return find(m_interp->GetScope(2).m_Loop);
  }
  std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  std::string m_folder;
};

TEST_F(Saves, RoundTripDuringASequence) {
  NewGame();
  m_adv.events[3].count = 0;
  ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
  m_adv.events[3].count = 2;
  m_interp->Run(true);  // the permanent trigger fires once per step: count 1
  uint32_t index = 0;
  ASSERT_TRUE(m_interp->FindVar("g", 2, index));
  m_interp->SetVar(index, 77);
  ASSERT_TRUE(m_interp->FindVar("q", 2, index));
  m_interp->SetVar(index, 88);
  ASSERT_TRUE(m_interp->FindVar("Class", 2, index));
  m_interp->SetVar(index, 33);
  ASSERT_TRUE(m_interp->FindVar("b", 2, index));
  m_interp->SetVar(index, 99);
  m_interp->Run(true);  // count 2; b is 100 and RUN 5 is not reached
  m_interp->SetVar(index, 99);
  m_interp->Run(true);  // no new occurrence; b is 99: the sequence starts
  ASSERT_TRUE(m_interp->IsCtrRunning());
  Trigger(CCondition::kOnConf)->SetDone(true);
  m_interp->SetPuzzleStatus(CInterp::kPuzzleFailed);
  m_adv.results["CurrentArea"] = 12;
  SaveGame();

  m_adv.events[3].count = 5;  // the recompiled trigger would start from here
  m_adv.Take();
  OpenRestored();
  uint32_t quest = 0, chapter = 0, area = 0;
  ASSERT_TRUE(m_interp->GetRestorePoint(quest, chapter, area));
  EXPECT_EQ(quest, 1u);
  EXPECT_EQ(chapter, 1u);
  EXPECT_EQ(area, 12u);
  TakeTrace();
  ASSERT_EQ(m_interp->Restore(), 0);
  EXPECT_FALSE(m_interp->GetRestorePoint(quest, chapter, area));
  // The saved area is loaded; the prologues ran before the values came back.
  const std::vector<std::string> calls = m_adv.Take();
  EXPECT_EQ(calls,
            std::vector<std::string>({"Comment(1, 0)", "NewQuest(1, 1)", "LoadArea(12)",
                                      "Comment(11, 0)", "OpenChapter(1)", "Comment(101, 0)"}));
  EXPECT_EQ(Level(0, "g"), 77u);
  EXPECT_EQ(Level(1, "q"), 88u);
  EXPECT_EQ(Level(2, "a"), 11u);  // saved after its prologue: not 21
  EXPECT_EQ(Level(2, "b"), 99u);
  EXPECT_EQ(Level(2, "Class"), 33u);  // not taken for the block's own class key
  EXPECT_EQ(m_interp->GetPublicVar(4), 0u);
  EXPECT_EQ(Trigger(CCondition::kOnEvent)->GetCount(), 2u);
  EXPECT_FALSE(Trigger(CCondition::kOnEvent)->IsDone());
  EXPECT_TRUE(Trigger(CCondition::kOnConf)->IsDone());
  EXPECT_EQ(m_interp->GetPuzzleStatus(), CInterp::kPuzzleFailed);
  EXPECT_EQ(m_interp->GetPuzzleId(), kSaveU);
  // No sequence runs after a restore; the loop starts from its beginning.
  EXPECT_FALSE(m_interp->IsCtrRunning());
  EXPECT_EQ(m_interp->GetSuspended(), nullptr);
  const std::string trace = TakeTrace();
  EXPECT_NE(trace.find("INFO: CInterp::CScope::Restore() : restauration var $b=99\n"),
            std::string::npos);
  EXPECT_NE(trace.find("INFO: restauration COnConf[34]::Restore() : done=true\n"),
            std::string::npos);
  EXPECT_NE(trace.find("INFO: fin CInterp::Restore()...\n"), std::string::npos);
}

TEST_F(Saves, SectionText) {
  m_dir.Write("Q01C01_C.snr",
              "SCRIPT_CHAPTER\nSECTION DECLARE\n$a 4\nSECTION END\nSECTION LOOP\n"
              "IF $a = 1\n{\nONEVENT 3\n{\n}\n}\nONDIALOG 7 SUJET 8\n{\n}\nSECTION END\n");
  NewGame();
  ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
  m_adv.results["CurrentArea"] = 10;
  const std::string text = SaveGame();
  const size_t at = text.find("[Int]");
  ASSERT_NE(at, std::string::npos);
  // The IF writes no block but its body is searched; the keys keep their blanks.
  EXPECT_EQ(text.substr(at),
            "[Int]\r\n"
            "\r\n"
            "    Quest\t\t1\r\n"
            "    Chapt\t\t1\r\n"
            "    Area\t\t10\r\n"
            "    PuzzID\t\t143165576\r\n"
            "    PuzzStat\t\t0\r\n"
            "\r\n"
            "    {\r\n"
            "        Class\t\t\"Scope\"\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Vars\"\r\n"
            "            pub4\t\t0\r\n"
            "            g\t\t0\r\n"
            "        }\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Handlers\"\r\n"
            "        }\r\n"
            "    }\r\n"
            "\r\n"
            "    {\r\n"
            "        Class\t\t\"Scope\"\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Vars\"\r\n"
            "            q\t\t0\r\n"
            "        }\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Handlers\"\r\n"
            "        }\r\n"
            "    }\r\n"
            "\r\n"
            "    {\r\n"
            "        Class\t\t\"Scope\"\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Vars\"\r\n"
            "            a\t\t4\r\n"
            "        }\r\n"
            "\r\n"
            "        {\r\n"
            "            Class\t\t\"Handlers\"\r\n"
            "\r\n"
            "            {\r\n"
            "                Class\t\t\"OnEvent\"\r\n"
            "                ID   \t\t3\r\n"
            "                Done \t\tfalse\r\n"
            "                Count\t\t0\r\n"
            "            }\r\n"
            "\r\n"
            "            {\r\n"
            "                Class\t\t\"OnDial\"\r\n"
            "                ID  \t\t7\r\n"
            "                Sub  \t\t4 8\r\n"
            "                Done\t\tfalse\r\n"
            "                Count\t\t0\r\n"
            "            }\r\n"
            "        }\r\n"
            "    }\r\n");
}

TEST_F(Saves, ChangedScriptsAndEditedArchives) {
  NewGame();
  ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
  Trigger(CCondition::kOnDial)->SetDone(true);
  const std::string saved = SaveGame();
  struct Case {
    const char* what;
    std::string archive;
    std::string chapter;
    std::vector<std::string> warnings;
  } cases[] = {
      {"a variable no longer declared",
       saved,
       Replace(kChapter, "$d 4\n", "$c 7\n"),
       {"** WARNING: CInterp::CScope::Restore() : \xE9"
        "chec restauration var $d (variable inexistante)...\n"}},
      {"an OnEvent id that no trigger watches",
       Replace(saved, "ID   \t\t3", "ID   \t\t4"),
       kChapter,
       {"** WARNING: CInterp::CScope::RestoreHandlers() : \xE9"
        "chec restauration OnEvent #4...\n"}},
      {"an OnDial of another sub-dialogue",
       Replace(saved, "Sub  \t\t4 8", "Sub  \t\t4 9"),
       kChapter,
       {"** WARNING: CInterp::CScope::RestoreHandlers() : \xE9"
        "chec restauration OnDial #[7 4 9]...\n"}},
      {"OnEvent without Done",
       Replace(saved, "Done \t\tfalse\r\n                Count\t\t0", "X 1"),
       kChapter,
       {"** WARNING: \xE9"
        "chec COnEvent[23]::Restore() : cl\xE9 'Done' inexistante...\n"}},
      {"OnDial without Count",
       Replace(saved, "Done\t\ttrue\r\n                Count\t\t0", "Done\t\ttrue"),
       kChapter,
       {"** WARNING: \xE9"
        "chec COnDial[40]::Restore() : cl\xE9 'Count' inexistante...\n"}},
      {"OnDial without Done",
       Replace(saved, "Done\t\ttrue\r\n                Count\t\t0", "Count\t\t0"),
       kChapter,
       {"** WARNING: \xE9"
        "chec COnDial[40]::Restore()...\n"}},
      {"no puzzle keys",
       Replace(Replace(saved, "    PuzzID\t\t143165576\r\n", ""), "    PuzzStat\t\t0\r\n", ""),
       kChapter,
       {"** WARNING: CInterp::Restore(): pas de cl\xE9 PuzzID\n",
        "** WARNING: CInterp::Restore(): pas de cl\xE9 PuzzStat\n"}},
  };
  for (const Case& c : cases) {
    WriteArchive(c.archive);
    m_dir.Write("Q01C01_C.snr", c.chapter);
    OpenRestored();
    TakeTrace();
    ASSERT_EQ(m_interp->Restore(), 0) << c.what;
    const std::string trace = TakeTrace();
    for (const std::string& warning : c.warnings)
      EXPECT_NE(trace.find(warning), std::string::npos) << c.what << "\n" << trace;
    EXPECT_NE(trace.find("INFO: fin CInterp::Restore()...\n"), std::string::npos) << c.what;
    CRestore::Close();
  }
  // The new variable kept its declared value; an OnDial restores by its id, type and sub.
  m_dir.Write("Q01C01_C.snr", Replace(kChapter, "$d 4\n", "$c 7\n"));
  WriteArchive(saved);
  OpenRestored();
  ASSERT_EQ(m_interp->Restore(), 0);
  EXPECT_EQ(Level(2, "c"), 7u);
  EXPECT_TRUE(Trigger(CCondition::kOnDial)->IsDone());
}

TEST_F(Saves, DamagedValuesStopOnlyTheirScope) {
  NewGame();
  ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
  uint32_t index = 0;
  ASSERT_TRUE(m_interp->FindVar("q", 2, index));
  m_interp->SetVar(index, 5);
  ASSERT_TRUE(m_interp->FindVar("g", 2, index));
  m_interp->SetVar(index, 6);
  const std::string saved = SaveGame();
  WriteArchive(Replace(saved, "pub4\t\t0", "pub4\t\tabc"));
  OpenRestored();
  ASSERT_EQ(m_interp->Restore(), 0);
  EXPECT_EQ(Level(0, "g"), 0u);  // after the damaged value: not read
  EXPECT_EQ(Level(1, "q"), 5u);  // the next scope reads from its own block
}

// The tower's chain: a duel, then the blocks asked by the duel's ONPUZZLE, saved while the blocks
// wait. Restored, the loop runs from its beginning; the restored puzzle suspends it at its first
// statement, or, when no statement is reached, ends without anything to resume. A puzzle id that
// names no puzzle (an edited save) is ended as lost the same way.
TEST_F(Saves, PendingPuzzleRestored) {
  const std::string chain =
      "ONEVENT 1 PERM\n{\n"
      "IF $garde = 0\n{\nPUZZLE 3\nONPUZZLE 1 PERM\n{\nSET $garde, 1\n}\n}\n"
      "IF $garde = 1\n{\nPUZZLE 1\nONPUZZLE 1 PERM\n{\nSET $blocs, 1\n}\n}\n"
      "}\n";
  struct Case {
    const char* name;
    std::string loop;
    uint32_t savedId;          // the PuzzID the save holds
    int32_t firstStep;         // the first step after the restore
    uint32_t stepsAfterEnd;    // $steps once the puzzle has ended
  };
  const Case cases[] = {
      {"statement first", "ADD $steps, 1\n" + chain, 1, CInterp::IRC_PUZZLE, 2},
      {"triggers only", chain, 1, CInterp::kDone, 0},
      {"unknown puzzle", "ADD $steps, 1\n" + chain, 9, CInterp::IRC_PUZZLE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.Write("Q01C01_C.snr",
                "SCRIPT_CHAPTER\nSECTION DECLARE\n$garde 0\n$blocs 0\n$steps 0\nSECTION END\n"
                "SECTION LOOP\n" + c.loop + "SECTION END\n");
    NewGame();
    m_adv.events[1].count = 0;
    ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
    m_adv.events[1].count = 1;
    ASSERT_EQ(m_interp->Run(true), CInterp::IRC_PUZZLE);
    uint32_t id = 0;
    ASSERT_TRUE(m_interp->GetPuzzle(id));
    EXPECT_EQ(id, 3u);
    // The duel won: the resumed loop asks for the blocks at once.
    EXPECT_EQ(m_interp->EndPuzzle(true), CInterp::kPuzzle);
    ASSERT_TRUE(m_interp->GetPuzzle(id));
    EXPECT_EQ(id, 1u);
    std::string saved = SaveGame();
    if (c.savedId != 1) saved = Replace(saved, "PuzzID\t\t1\r\n", "PuzzID\t\t9\r\n");
    WriteArchive(saved);

    OpenRestored();
    ASSERT_EQ(m_interp->Restore(), 0);
    CRestore::Close();
    ASSERT_TRUE(m_interp->GetPuzzle(id));
    EXPECT_EQ(id, c.savedId);
    EXPECT_EQ(Level(2, "garde"), 1u);
    EXPECT_EQ(m_interp->Run(true), c.firstStep);
    EXPECT_EQ(m_interp->GetSuspended() != nullptr, c.firstStep == CInterp::IRC_PUZZLE);
    // The game ends the puzzle (solved, or lost when the factory knows no such puzzle).
    const bool solved = c.savedId == 1;
    EXPECT_EQ(m_interp->EndPuzzle(solved), CInterp::kDone);
    EXPECT_FALSE(m_interp->GetPuzzle(id));
    EXPECT_EQ(m_interp->GetPuzzleStatus(),
              solved ? CInterp::kPuzzleSolved : CInterp::kPuzzleFailed);
    EXPECT_EQ(Level(2, "steps"), c.stepsAfterEnd);
    // The blocks' own ONPUZZLE was not part of the restore: the next climb asks for them again.
    EXPECT_EQ(Level(2, "blocs"), 0u);
    m_adv.events[1].count = 2;
    EXPECT_EQ(m_interp->Run(true), CInterp::IRC_PUZZLE);
    ASSERT_TRUE(m_interp->GetPuzzle(id));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(m_interp->EndPuzzle(true), CInterp::kDone);
    EXPECT_EQ(Level(2, "blocs"), 1u);
  }
}

TEST_F(Saves, ConstructorAndRestoreFailures) {
  NewGame();
  ASSERT_EQ(m_interp->Start(kSaveU, 1), 0);
  const std::string saved = SaveGame();
  // The reader itself refuses an archive without the section or its quest and chapter.
  for (const std::string& damaged :
       {Replace(saved, "[Int]", "[Other]"), Replace(saved, "Quest\t\t1", "Quest\t\tx"),
        Replace(saved, "    Chapt\t\t1\r\n", "")}) {
    WriteArchive(damaged);
    EXPECT_FALSE(CRestore::Open(m_folder.c_str(), 1, 1, false));
  }
  // An area that is not a number stops the restore with the constructor's text.
  WriteArchive(Replace(saved, "Area\t\t0", "Area\t\t-1"));
  m_interp.reset();
  ASSERT_TRUE(CRestore::Open(m_folder.c_str(), 1, 1, false));
  try {
    CInterp interp(&m_adv, &m_world, m_folder.c_str(), Services());
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(),
                 "CInterp::CInterp(): archive corrompue\n(cl\xE9 'Area' introuvable ou valeur "
                 "invalide)");
  }
  CRestore::Close();
  // The archive gone by the time Restore looks for the section again: 2.
  WriteArchive(saved);
  OpenRestored();
  CRestore::Close();
  EXPECT_EQ(m_interp->Restore(), 2);
}

}  // namespace
