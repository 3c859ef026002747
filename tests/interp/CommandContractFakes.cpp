// The command contract with the recording engines, and the coverage chapter: every entry of the
// table called once from one chapter, against the same engines.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "CommandContract.h"
#include "InterpTestSupport.h"

namespace {

using contract::CommandContract;
using contract::Row;

// One journal for the three recording engines, each line marked with its engine.
void ShareJournal(std::vector<std::string>& journal, CFakeAEngine& adv, CFakeGEngine& world,
                  CFakeSndStream& sound) {
  // Pointing the three engines at one vector keeps their calls in the order they happened, which
  // separate journals would lose. The engines hold only its address, so the vector has to outlive
  // the calls they record.
  adv.journal = world.journal = sound.journal = &journal;
  adv.prefix = "A.";
  world.prefix = "G.";
  sound.prefix = "S.";
}

// An object must stay where it was built: the engines point at its own journal member, and a
// copy's engines would go on writing to the journal of the source.
class CFakeEngines : public contract::IContractEngines {
 public:
  CFakeEngines() { ShareJournal(journal, adv, world, sound); }
  IAEngine* Adv() override { return &adv; }
  IGEngine* World() override { return &world; }
  // The clock is fixed at 100.0, so nothing a row triggers can depend on real time. The sound and
  // mouse pointers stay owned by this object.
  CInterpServices Services() override {
    CInterpServices services;
    services.sound = &sound;
    services.mouse = &mouse;
    services.clock = [] { return 100.0; };
    return services;
  }

  bool Answer(const std::string& fact) override {
    // "A.PersoActive=1" has its '=' at 13, so substr(2, 11) stores 1 under "PersoActive" in the
    // adventure engine.
    const size_t eq = fact.find('=');
    if (eq != std::string::npos && fact.size() > 2 && fact[1] == '.') {
      CCallLog& log = fact[0] == 'A' ? static_cast<CCallLog&>(adv) : world;
      log.results[fact.substr(2, eq - 2)] = static_cast<uint32_t>(std::stoul(fact.substr(eq + 1)));
      return fact[0] == 'A' || fact[0] == 'G';
    }
    // A lone word such as "zi" has no blank, so it is taken whole and n stays 0. For "player -1",
    // stoul skips the blank and wraps the minus, n becomes 0xFFFFFFFF and the cast below turns it
    // back into -1.
    const size_t blank = fact.find(' ');
    const std::string word = fact.substr(0, blank);
    const uint32_t n =
        blank == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(fact.substr(blank)));
    if (word == "player") {
      adv.player = static_cast<int32_t>(n);
    } else if (word == "event") {
      // Indexing alone creates the entry, with its default state; that is all an existing event
      // needs.
      adv.events[n];
    } else if (word == "subtitle") {
      adv.subTitle = n;
    } else if (word == "area") {
      world.areaLoaded = true;
      world.area = n;
    } else if (word == "zi") {
      world.areaType = 2;
    } else if (word == "stream") {
      sound.initialized = true;
    } else if (word == "music") {
      sound.state[1] = ISndStream::kPlaying;
    } else if (word == "paused") {
      sound.state[1] = ISndStream::kPaused;
    } else {
      // An unknown word skips the row on this engine set instead of failing it.
      return false;
    }
    return true;
  }
  bool Build(const std::string&) override { return true; }  // the answers stand for the world
  bool Records() const override { return true; }
  // Moving hands the lines over and empties the member, while the vector itself stays in place for
  // the engines that point at it.
  std::vector<std::string> TakeCalls() override { return std::move(journal); }
  bool Observes() const override { return false; }
  std::vector<std::string> Check(const std::vector<std::string>&, const std::string&) override {
    return {};
  }

  std::vector<std::string> journal;
  CFakeAEngine adv;
  CFakeGEngine world;
  CFakeSndStream sound;
  CFakeMouseTask mouse;
};

std::unique_ptr<contract::IContractEngines> MakeFakes() { return std::make_unique<CFakeEngines>(); }

INSTANTIATE_TEST_SUITE_P(Fakes, CommandContract, testing::ValuesIn(contract::Cases(&MakeFakes)),
                         contract::CaseName);

// The cast to unsigned char is needed because toupper is undefined for negative values other than
// EOF.
std::string Upper(std::string text) {
  for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return text;
}

// The entry a row calls: "OBJ.ENABLE" from "OBJ.ENABLE(5)".
std::string EntryOf(const Row& row) {
  // "Obj.Enable(5)" is cut at '(' and gives "OBJ" and "ENABLE". The domain must have exactly three
  // letters, since the name is read from position 4.
  const std::string call = row.call;
  const std::string name = call.substr(0, call.find('('));
  return Upper(name.substr(0, 3)) + "." + Upper(name.substr(4));
}

using Contract = InterpTest;

TEST_F(Contract, CoverageChapterCallsEveryEntryOnce) {
  // The first row without answers of each entry, in registration order; INT.GOZI closes the loop
  // because the request it raises suspends the loop after it.
  std::string loop;
  std::string gozi;
  std::vector<std::string> expected;
  std::vector<std::string> goziCalls;
  std::string expectedTrace;
  int variables = 0;
  for (int32_t d = 0; d < interp::kDomainCount; ++d) {
    for (bool command : {false, true}) {
      const CNodeList& table = command ? m_interp->GetCmdTable(d) : m_interp->GetVarTable(d);
      for (CNode* node = table.m_pHead; node; node = node->m_pNext) {
        const auto* entry = static_cast<const CCommand*>(node);
        const std::string name = std::string(interp::kDomains[d]) + "." + entry->GetName();
        const Row* found = nullptr;
        // The form has to match too, as TIM.PAUSE is both a variable and a command. Rows with
        // answers are left out because one engine state serves the whole chapter.
        for (const Row& row : contract::Rows()) {
          if (EntryOf(row) == name && (row.form == contract::kStatement) == command &&
              !*row.answers && (row.level == 2 || row.level == contract::kEachLevel)) {
            found = &row;
            break;
          }
        }
        // Adding a failure and going on lists every entry without a row in one run.
        if (!found) {
          ADD_FAILURE() << name << (command ? " command" : " variable")
                        << ": no row without answers";
          continue;
        }
        const std::vector<std::string> calls = contract::Split(found->calls, 2);
        if (name == "INT.GOZI") {
          gozi = "#" + std::string(found->call) + "\n";
          goziCalls = calls;
          continue;
        }
        if (command) {
          loop += "#" + std::string(found->call) + "\n";
        } else {
          // Each variable becomes an IF that adds 1 to $hits when the value is the row's, so the
          // final count shows whether all of them held.
          loop += "IF @" + std::string(found->call) + " = " + std::to_string(found->value) +
                  "\n{\nADD $hits, 1\n}\n";
          ++variables;
        }
        expected.insert(expected.end(), calls.begin(), calls.end());
        expectedTrace += contract::Traced(found->log);
      }
    }
  }
  ASSERT_FALSE(gozi.empty());
  expected.insert(expected.end(), goziCalls.begin(), goziCalls.end());

  CompileOk(2, "SECTION DECLARE\n$hits 0\nSECTION END\nSECTION LOOP\n" + loop + gozi +
                   "ADD $hits, 1000\nSECTION END\n");
  std::vector<std::string> journal;
  // Attached after compiling, so the journal holds only what the run calls; the trace of the
  // compile is dropped for the same reason.
  ShareJournal(journal, m_adv, m_world, m_sound);
  TakeTrace();
  EXPECT_EQ(RunLoop(), CInterp::kGoZI);
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(TakeTrace(), expectedTrace);
  EXPECT_EQ(Var("hits"), static_cast<uint32_t>(variables));  // every IF held; nothing after GOZI
  EXPECT_NE(m_interp->GetSuspended(), nullptr);
}

}  // namespace
