// The interpreter's view of the adventure engine: what its calls reach when their values are
// in the order the interpreter passes them.
#include <memory>

#include "AdvTestSupport.h"
#include "adventure/AEngineScript.h"
#include "adventure/EvtDial.h"
#include "adventure/SubDial.h"

namespace {

// Runs the script layer on the fixture's engine. The script object is made on first use, so a test
// that reads only the world calls Script() once at its start to bring it up.
class AEngineScriptTest : public AdvTest {
 protected:
  CAEngineScript& Script() {
    if (!m_script) m_script = std::make_unique<CAEngineScript>(Engine());
    return *m_script;
  }
  // Dialogue 8 of area 12, made by a chapter's compile.
  CEvtDial* Dialogue() {
    CDialDesc dialog;
    dialog.id = 8;
    dialog.area = 12;
    dialog.entite = 6;
    Script().CreateEvtDial(2, dialog);
    CEvent* event = Engine().m_SrvEvt.GetEvent(8);
    // The cast is valid only after IsDialog; a missing or different event gives null, which the
    // tests stop on.
    return event && event->IsDialog() ? static_cast<CEvtDial*>(event) : nullptr;
  }

 private:
  std::unique_ptr<CAEngineScript> m_script;
};

TEST_F(AEngineScriptTest, SubDialoguesReachTheirDialogueByLevelThenIdThenArea) {
  CEvtDial* dialog = Dialogue();
  ASSERT_NE(dialog, nullptr);
  struct Case {
    int32_t level;
    uint32_t id;
    uint32_t area;
    bool filed;
  };
  // Three distinct values: any two swapped name no dialogue.
  const Case cases[] = {
      {2, 8, 12, true}, {12, 8, 2, false}, {2, 12, 8, false}, {8, 2, 12, false}, {1, 8, 12, false}};
  // Each case files under a fresh id, 21 to 25, so a line filed by an earlier case cannot make a
  // later one look found.
  uint32_t sub = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.level << ", " << c.id << ", " << c.area);
    CSubDialDesc desc;
    desc.kind = CSubDial::kSujet;
    desc.id = ++sub;
    desc.entite = 6;
    Script().AddSubDial(c.level, c.id, c.area, desc);
    // Only level 2 with id 8 and area 12 matches the dialogue made above. The last case has the
    // right id and area but level 1, so the level must match too.
    EXPECT_EQ(dialog->Find(CSubDial::kSujet, sub) != nullptr, c.filed);
  }
}

TEST_F(AEngineScriptTest, DialogueStatesAnswerTheTriggersStepCodes) {
  CEvtDial* dialog = Dialogue();
  ASSERT_NE(dialog, nullptr);
  // The step codes STAND 1, RETOUR 2, FIN 3, SUJET 4, GIVE 5, USE 6 and their lists.
  const int32_t kinds[] = {0, 2, 3, 4, 5, CSubDialDesc::kUse};
  // Index i ties a kind to the list it must land in, and code i + 1 reads that list: kind 2 at i =
  // 1 goes to kRetour, read by code 2.
  const int32_t lists[] = {CSubDial::kStand, CSubDial::kRetour, CSubDial::kFin,
                           CSubDial::kSujet, CSubDial::kGive,   CSubDial::kUse};
  for (int32_t i = 0; i < 6; ++i) {
    CSubDialDesc desc;
    desc.kind = kinds[i];
    desc.id = 5;
    desc.entite = 6;
    Script().AddSubDial(2, 8, 12, desc);
    CSubDial* sub = dialog->Find(lists[i], 5);
    ASSERT_NE(sub, nullptr) << i;
    sub->m_bOnce = 1;
    // All six lines share id 5, so the counts 10 to 15 tell which list answered; code 4 must give
    // 13.
    sub->m_nCount = 10 + static_cast<uint32_t>(i);
  }
  for (int32_t code = 1; code <= 14; ++code) {
    SCOPED_TRACE(code);
    uint32_t count = 0;
    const bool reached = Script().DialState(8, code, 5, count);
    // Codes 7 to 14 name no list and must be refused.
    EXPECT_EQ(reached, code <= 6);
    if (code <= 6) EXPECT_EQ(count, 10u + static_cast<uint32_t>(code - 1));
  }
  uint32_t count = 0;
  EXPECT_FALSE(Script().DialState(9, 1, 5, count));  // no such dialogue
}

TEST_F(AEngineScriptTest, EventsAreSentToTheEntityTheScriptNames) {
  Script();
  world.entities[40] = 0;
  world.names[40] = "door";
  world.Automate(40, {});
  EXPECT_EQ(Script().GetEntiteID("door"), 40);
  EXPECT_EQ(Script().GetEntiteID("nobody"), -1);

  EXPECT_TRUE(Script().SendEvent("door", 5));
  EXPECT_EQ(world.automata[40].queue, std::vector<uint32_t>{5});

  // Unknown: -1 would stand for the controlled character, so nothing is sent.
  world.player = 40;
  WorldCalls();
  // Drops the trace so far, so the warnings found below come from these two sends.
  Trace();
  for (const char* name : {"nobody", ""}) {
    EXPECT_FALSE(Script().SendEvent(name, 6));
    EXPECT_NE(Trace().find(std::string("** WARNING: \xE9"
                                       "chec CAEngine::SendEvent(\"") +
                           name + "\", 6) : entit\xE9 inexistante...\n"),
              std::string::npos);
  }
  for (const std::string& call : WorldCalls())
    EXPECT_EQ(call.rfind("SendEvent", 0), std::string::npos);
  EXPECT_EQ(world.automata[40].queue, std::vector<uint32_t>{5});
}

}  // namespace
