// Loading and running the three levels from script files: start, progression through chapters
// and quests, the quest callbacks and the system constants.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "InterpTestSupport.h"

namespace {

constexpr uint32_t kLevelsU = CInterp::U;

// A quest callback that writes its calls into the adventure fake's log, so they interleave with
// the engine calls in one sequence.
class CLogQuestCallback : public CQuestCallbackNode {
 public:
  static int live;
  CLogQuestCallback(const char* what, CCallLog* log, int32_t keep = 1, int32_t quest = -1,
                    bool answer = true)
      : CQuestCallbackNode("IQuest", 0, 0, log, keep, quest), m_sWhat(what), m_bAnswer(answer) {
    ++live;
  }
  ~CLogQuestCallback() override { --live; }
  bool Call(uint32_t quest, uint32_t disc, void* owner) override {
    static_cast<CCallLog*>(owner)->Rec(m_sWhat.c_str(), quest, disc);
    return m_bAnswer;
  }

 private:
  std::string m_sWhat;
  bool m_bAnswer;
};
int CLogQuestCallback::live = 0;

// The trace lines that tell the story of a load or a step: the separators, INFO lines, warnings
// and the compile's section lines (the reader's own lines name host paths).
std::vector<std::string> StoryLines(const std::string& trace) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < trace.size()) {
    size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    std::string line = trace.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("INFO: ", 0) == 0 || line.rfind("** ", 0) == 0 || line.rfind("====", 0) == 0 ||
        line.rfind("  Compilation", 0) == 0) {
      lines.push_back(line);
    }
    start = end + 1;
  }
  return lines;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

const std::string kSep = "===========================================";
const std::string kEvents = "  Compilation \xE9v\xE9nements standards...";
const std::string kDialogs = "  Compilation \xE9v\xE9nements dialogues...";

std::vector<std::string> GameLoad(const std::vector<std::string>& publics) {
  std::vector<std::string> lines = {kSep, "INFO: compilation ent\xEAte de jeu ..."};
  Append(lines, publics);
  Append(lines, {kEvents, kDialogs, "  Compilation prologue...", "  Compilation \xE9pilogue...",
                 "INFO: fin compilation prologue jeu: Ok",
                 "INFO: ex\xE9"
                 "cution prologue jeu...",
                 "INFO: fin ex\xE9"
                 "cution prologue jeu: Ok"});
  return lines;
}

std::vector<std::string> QuestLoad(const std::string& warning = "") {
  std::vector<std::string> lines = {kSep, "INFO: compilation ent\xEAte de qu\xEAte ..."};
  if (!warning.empty()) lines.push_back(warning);
  Append(lines, {kEvents, kDialogs, "  Compilation prologue...", "  Compilation \xE9pilogue...",
                 "INFO: fin compilation prologue qu\xEAte: Ok",
                 "INFO: ex\xE9"
                 "cution prologue qu\xEAte...",
                 "INFO: fin ex\xE9"
                 "cution prologue qu\xEAte: Ok"});
  return lines;
}

std::vector<std::string> ChapterLoad() {
  return {kSep,
          "INFO: compilation chapitre ...",
          kEvents,
          kDialogs,
          "  Compilation prologue...",
          "  Compilation ctr...",
          "  Compilation conf...",
          "  Compilation boucle...",
          "  Compilation \xE9pilogue...",
          "INFO: fin compilation chapitre: Ok",
          "INFO: ex\xE9"
          "cution prologue chapitre...",
          "INFO: fin ex\xE9"
          "cution prologue chapitre: Ok"};
}

const std::string kChapterEnd[] = {
    "INFO: CInterp::Run() : ex\xE9"
    "cution \xE9pilogue chapitre...",
    "INFO: CInterp::Run() : fin de chapitre..."};
const std::string kQuestEpilogue =
    "INFO: CInterp::Run() : ex\xE9"
    "cution \xE9pilogue qu\xEAte...";
const std::string kGameEpilogue =
    "INFO: CInterp::Run() : ex\xE9"
    "cution \xE9pilogue jeu...";

std::string Header(const std::string& consts, int prologue, int epilogue,
                   const std::string& vars = "") {
  return "SECTION DECLARE\n" + consts + vars + "SECTION END\nSECTION INIT\n#NAR.COMMENT(" +
         std::to_string(prologue) + ", 0)\nSECTION END\nSECTION EXIT\n#NAR.COMMENT(" +
         std::to_string(epilogue) + ", 0)\nSECTION END\n";
}

// A chapter whose loop ends it at once; its prologue and epilogue say which chapter ran.
std::string Chapter(int number, const std::string& init = "") {
  return "SCRIPT_CHAPTER\nSECTION DECLARE\n$c 0\nSECTION END\nSECTION INIT\n#NAR.COMMENT(" +
         std::to_string(number * 100 + 1) + ", 0)\n" + init +
         "SECTION END\nSECTION LOOP\nENDC\nADD $c, 1\nSECTION END\nSECTION EXIT\n#NAR.COMMENT(" +
         std::to_string(number * 100 + 9) + ", 0)\nSECTION END\n";
}

class Levels : public InterpTest {
 protected:
  // An interpreter reading its scripts from the test's folder, starting at quest 1, chapter 1 or
  // the given ones.
  void NewInterp(uint32_t quest = 1, uint32_t chapter = 1) {
    std::string folder = m_dir / "x";
    folder.pop_back();
    CInterpServices services;
    services.mouse = &m_mouse;
    services.clock = [this] { return m_now; };
    m_interp.reset();
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, folder.c_str(), quest, chapter,
                                         std::move(services));
    m_interp->AddBeginQuestCallback(new CLogQuestCallback("BeginQuest", &m_adv));
    m_interp->AddEndQuestCallback(new CLogQuestCallback("EndQuest", &m_adv));
  }

  // The mini-game: two quests, chapters 1 and 2 in the first, chapter 3 in the second.
  void WriteMiniGame() {
    std::string pubs;
    for (int n = 4; n <= 9; ++n) pubs += "$pub" + std::to_string(n) + " 0\n";
    m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_NBR 2\n_FIRST 1\n", 1, 9, pubs));
    m_dir.Write("Q01H_C.snr",
                "SCRIPT_QHEAD\n" + Header("_NBR 2\n_FIRST 1\n_AREA 10\n_VOL 1\n", 11, 19));
    m_dir.Write("Q01C01_C.snr", Chapter(1, "SET $pub7, 5\n"));
    m_dir.Write("Q01C02_C.snr", Chapter(2));
    m_dir.Write("Q02H_C.snr", "SCRIPT_QHEAD\n" + Header("_FIRST 3\n_NBR 1\n_AREA 20\n", 21, 29));
    m_dir.Write("Q02C03_C.snr", Chapter(3));
  }

  // Expects a fatal error with that text.
  void ExpectFatal(const std::function<void()>& run, const std::string& text) {
    try {
      run();
      ADD_FAILURE() << "no fatal error; expected " << text;
    } catch (const std::domain_error& e) {
      EXPECT_EQ(e.what(), text);
    }
  }
};

TEST_F(Levels, TheMiniGameRunsToItsEnd) {
  WriteMiniGame();
  NewInterp();
  TakeTrace();
  ASSERT_EQ(m_interp->Start(kLevelsU, 1), 0);
  std::vector<std::string> publics;
  for (int n = 4; n <= 9; ++n)
    publics.push_back("INFO: CInterp::CScope::BuildVars () : variable publique #" +
                      std::to_string(n) + " = 0...");
  std::vector<std::string> expected = GameLoad(publics);
  Append(expected, QuestLoad());
  Append(expected, ChapterLoad());
  EXPECT_EQ(StoryLines(TakeTrace()), expected);
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Comment(1, 0)", "BeginQuest(1, 1)", "NewQuest(1, 1)",
                                      "LoadArea(10)", "Comment(11, 0)", "OpenChapter(1)",
                                      "Comment(101, 0)"}));
  // Public values are refreshed after the prologues.
  EXPECT_EQ(m_interp->GetPublicVar(7), 5u);
  EXPECT_EQ(m_interp->GetPublicVar(4), 0u);

  // Chapter 1 ends: chapter 2 of the same quest.
  m_now += 0.25;
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_NEXTCHAPTER);
  EXPECT_DOUBLE_EQ(m_interp->GetStepTime(), 0.0);  // the clock restarts with every step
  expected = {kChapterEnd[0], kChapterEnd[1]};
  Append(expected, ChapterLoad());
  EXPECT_EQ(StoryLines(TakeTrace()), expected);
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"Comment(109, 0)", "CloseChapter()",
                                                    "OpenChapter(2)", "Comment(201, 0)"}));
  EXPECT_EQ(m_interp->GetChapter(), 2u);

  // Chapter 2 ends quest 1: quest 2 starts at its own first chapter, 3, without _VOL.
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_NEXTQUEST);
  expected = {kChapterEnd[0], kChapterEnd[1], kQuestEpilogue};
  Append(expected, QuestLoad("** WARNING: ent\xEAte de qu\xEAte #2 :constante syst\xE8me _VOL non "
                             "d\xE9"
                             "clar\xE9"
                             "e..."));
  Append(expected, ChapterLoad());
  EXPECT_EQ(StoryLines(TakeTrace()), expected);
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Comment(209, 0)", "CloseChapter()", "EndQuest(1, 1)",
                                      "Comment(19, 0)", "BeginQuest(2, 1)", "NewQuest(2, 1)",
                                      "LoadArea(20)", "Comment(21, 0)", "OpenChapter(3)",
                                      "Comment(301, 0)"}));
  EXPECT_EQ(m_interp->GetQuest(), 2u);
  EXPECT_EQ(m_interp->GetChapter(), 3u);
  EXPECT_EQ(m_interp->GetVolume(), 1u);

  // The last chapter of the last quest: three epilogues, then the end of the game.
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_ENDGAME);
  EXPECT_EQ(StoryLines(TakeTrace()), std::vector<std::string>({kChapterEnd[0], kChapterEnd[1],
                                                               kQuestEpilogue, kGameEpilogue}));
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Comment(309, 0)", "CloseChapter()", "EndQuest(2, 1)",
                                      "Comment(29, 0)", "Comment(9, 0)"}));
}

// The rune duel reads the game's public variable 5 when it starts: the value a script set just
// before asking for the duel, even before the step refreshes the public table; a game that
// declares no such variable leaves it unset, and the duel then warns and plays without a stake.
TEST_F(Levels, TheRuneDuelValueIsPublicVariableFiveAsItStands) {
  WriteMiniGame();
  m_dir.Write("Q01C01_C.snr", Chapter(1, "SET $pub5, 1\n"));
  NewInterp();
  ASSERT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_interp->RuneDuelValue(), 1u);
  uint32_t index = kLevelsU;
  ASSERT_TRUE(m_interp->GetScope(0).FindVar("pub5", index));
  ASSERT_TRUE(m_interp->SetVar(index, 0));
  EXPECT_EQ(m_interp->RuneDuelValue(), 0u);
  EXPECT_EQ(m_interp->GetPublicVar(5), 1u);  // the table waits for the next refresh

  m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_NBR 2\n_FIRST 1\n", 1, 9, "$pub4 0\n"));
  m_dir.Write("Q01C01_C.snr", Chapter(1));
  NewInterp();
  ASSERT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_interp->RuneDuelValue(), kLevelsU);
}

TEST_F(Levels, QuestFromItsFirstChapterAndThreeEpiloguesInOneStep) {
  m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_FIRST 1\n_NBR 1\n", 1, 9));
  m_dir.Write("Q01H_C.snr",
              "SCRIPT_QHEAD\n" + Header("_FIRST 3\n_NBR 2\n_AREA 4\n_VOL 2\n", 11, 19));
  m_dir.Write("Q01C03_C.snr", Chapter(3));
  m_dir.Write("Q01C04_C.snr", Chapter(4));
  NewInterp(1, 3);
  ASSERT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_NEXTCHAPTER);
  EXPECT_EQ(m_interp->GetChapter(), 4u);
  m_adv.Take();
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_ENDGAME);
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Comment(409, 0)", "CloseChapter()", "EndQuest(1, 2)",
                                      "Comment(19, 0)", "Comment(9, 0)"}));
}

TEST_F(Levels, StartAreaAndMissingConstants) {
  const std::string gh = "SCRIPT_GHEAD\n" + Header("_NBR 1\n_FIRST 1\n", 1, 9);
  m_dir.Write("Q01C01_C.snr", Chapter(1));
  // Without _AREA the quest loads only with an area given.
  m_dir.Write("GH_C.snr", gh);
  m_dir.Write("Q01H_C.snr", "SCRIPT_QHEAD\n" + Header("_NBR 1\n_FIRST 1\n_VOL 1\n", 11, 19));
  NewInterp();
  EXPECT_EQ(m_interp->Start(55, 0), 0);
  const std::vector<std::string> calls = m_adv.Take();
  EXPECT_EQ(calls[2], "NewQuest(1, 0)");
  EXPECT_EQ(calls[3], "LoadArea(55)");

  struct Case {
    const char* game;
    const char* quest;
    const char* fatal;
  } cases[] = {
      {"_FIRST 1\n", "_NBR 1\n_FIRST 1\n_AREA 2\n",
       "Ent\xEAte de jeu :\nconstante syst\xE8me _NBR non d\xE9"
       "clar\xE9"
       "e...\n"},
      {"_NBR 1\n", "_NBR 1\n_FIRST 1\n_AREA 2\n",
       "Ent\xEAte de jeu :\nconstante syst\xE8me _FIRST non d\xE9"
       "clar\xE9"
       "e...\n"},
      {"_NBR 1\n_FIRST 1\n", "_FIRST 1\n_AREA 2\n",
       "Ent\xEAte de qu\xEAte #1 :\nconstante syst\xE8me _NBR non d\xE9"
       "clar\xE9"
       "e...\n"},
      {"_NBR 1\n_FIRST 1\n", "_NBR 1\n_AREA 2\n",
       "Ent\xEAte de qu\xEAte #1 :\nconstante syst\xE8me _FIRST non d\xE9"
       "clar\xE9"
       "e...\n"},
      {"_NBR 1\n_FIRST 1\n", "_NBR 1\n_FIRST 1\n",
       "Ent\xEAte de qu\xEAte #1 :\nconstante syst\xE8me _AREA non d\xE9"
       "clar\xE9"
       "e...\n"},
  };
  for (const Case& c : cases) {
    m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header(c.game, 1, 9));
    m_dir.Write("Q01H_C.snr", "SCRIPT_QHEAD\n" + Header(c.quest, 11, 19));
    NewInterp();
    ExpectFatal([this] { m_interp->Start(kLevelsU, 1); }, c.fatal);
  }
}

TEST_F(Levels, LoadFailuresAreErrors) {
  // A missing game header, quest header or chapter: Start reports 2.
  NewInterp();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 2);
  m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_NBR 1\n_FIRST 1\n", 1, 9));
  NewInterp();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 2);
  m_dir.Write("Q01H_C.snr", "SCRIPT_QHEAD\n" + Header("_NBR 2\n_FIRST 1\n_AREA 2\n", 11, 19));
  NewInterp();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 2);
  // With chapter 1 there, the missing chapter 2 makes the step an error.
  m_dir.Write("Q01C01_C.snr", Chapter(1));
  NewInterp();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_ERROR);
}

TEST_F(Levels, RequestsInAPrologueFailTheLoad) {
  m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_NBR 1\n_FIRST 1\n", 1, 9));
  m_dir.Write("Q01H_C.snr", "SCRIPT_QHEAD\n" + Header("_NBR 1\n_FIRST 1\n_AREA 2\n", 11, 19));
  for (const char* request : {"RUN 1\n", "CPC \"intro\"\n", "PUZZLE 2\n"}) {
    m_dir.Write("Q01C01_C.snr", Chapter(1, request));
    NewInterp();
    EXPECT_EQ(m_interp->Start(kLevelsU, 1), 2) << request;
  }
  // An interface request waits for the chapter loop: a prologue runs on.
  m_world.goZIPending = true;
  m_dir.Write("Q01C01_C.snr", Chapter(1, "#NAR.COMMENT(7, 0)\n"));
  NewInterp();
  m_adv.Take();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_adv.Take().back(), "Comment(7, 0)");
}

TEST_F(Levels, QuestCallbacks) {
  m_dir.Write("GH_C.snr", "SCRIPT_GHEAD\n" + Header("_NBR 1\n_FIRST 1\n", 1, 9));
  m_dir.Write("Q01H_C.snr", "SCRIPT_QHEAD\n" + Header("_NBR 1\n_FIRST 1\n_AREA 2\n", 11, 19));
  m_dir.Write("Q01C01_C.snr", Chapter(1));
  // Order by priority, the quest filter, and the nodes without keep flag deleted after a call.
  NewInterp();
  m_interp->AddBeginQuestCallback(new CLogQuestCallback("Other", &m_adv, 1, 2));
  m_interp->AddBeginQuestCallback(new CLogQuestCallback("Once", &m_adv, 0, 1));
  auto* first = new CLogQuestCallback("First", &m_adv);
  first->m_nPriority = 5;
  m_interp->AddBeginQuestCallback(first);
  const int live = CLogQuestCallback::live;
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 0);
  const std::vector<std::string> calls = m_adv.Take();
  EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 4),
            std::vector<std::string>({"First(1, 1)", "BeginQuest(1, 1)", "Once(1, 1)"}));
  EXPECT_EQ(CLogQuestCallback::live, live - 1);
  EXPECT_TRUE(m_interp->CallBeginQuestCallbacks());
  EXPECT_EQ(m_adv.Take(), std::vector<std::string>({"First(1, 1)", "BeginQuest(1, 1)"}));

  // A refused quest begin: 1 before any engine call.
  NewInterp();
  m_interp->AddBeginQuestCallback(new CLogQuestCallback("No", &m_adv, 1, -1, false));
  m_adv.Take();
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 1);
  EXPECT_EQ(m_adv.Take(),
            std::vector<std::string>({"Comment(1, 0)", "BeginQuest(1, 1)", "No(1, 1)"}));

  // A refused quest end fails the step.
  NewInterp();
  m_interp->AddEndQuestCallback(new CLogQuestCallback("No", &m_adv, 1, -1, false));
  EXPECT_EQ(m_interp->Start(kLevelsU, 1), 0);
  EXPECT_EQ(m_interp->Run(true), CInterp::IRC_ERROR);

  testsupport::AssertionsThrow asserts;
  EXPECT_THROW(m_interp->AddBeginQuestCallback(nullptr), testsupport::AssertionFailure);
  EXPECT_THROW(m_interp->AddEndQuestCallback(nullptr), testsupport::AssertionFailure);
}

}  // namespace
