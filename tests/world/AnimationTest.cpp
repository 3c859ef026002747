/*
 * Checks how an automaton script becomes moving characters, one layer at a time. An event list
 * turns names into ids, the automaton parser uses those ids as transition keys and adds one
 * animation to the family per state line, and the family's tracks then pose a frame set. Problems
 * are reported through exceptions, recorded warning boxes or the trace; the last two accumulate,
 * so a test empties them before the step it wants to judge. Tests that seed the shared random
 * generator put the seed back to 1 at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "geometry3d/Mesh.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "world/Automate.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/FrameSets.h"

namespace {

// The tests count on this file's content: a length of 10, tracks for "_REPERE" and "BASSIN", and
// none for "jambe" or "corps".
std::string WalkDb() {
  return testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db");
}

std::string EventScript(const std::string& body) { return "\"#EVENT\"\n" + body; }

// An accepted script gives an empty string, which matches no expected message, so a missing
// failure shows up as a mismatch.
std::string EventFailure(const std::string& text) {
  try {
    CEventNameList list(text.data(), text.size());
  } catch (const std::domain_error& e) {
    return e.what();
  }
  return "";
}

TEST(EventNames, PositionsAreIdsAndTagEndsTheList) {
  // Blank lines and the spaces around the header take no id: "run fast" is 1 although an empty
  // line precedes it. The unquoted last line would be a syntax error if "#TAG" did not stop the
  // reading.
  const std::string text =
      "\r\n  \"#EVENT\"  \r\n\"walk\"\n\n\"run fast\"\n\"turn\"\n\"#TAG\"\nnot quoted at all\n";
  CEventNameList list(text.data(), text.size());
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.FindEvent("walk"), 0);
  EXPECT_EQ(list.FindEvent("RUN FAST"), 1);
  EXPECT_EQ(list.FindEvent("turn"), 2);
  // A mere beginning of a name must not match.
  EXPECT_EQ(list.FindEvent("tur"), -1);
  // A last name without a line feed is read.
  const std::string last = EventScript("\"a\"\n\"b\"");
  EXPECT_EQ(CEventNameList(last.data(), last.size()).GetCount(), 2);

  const std::string syntax = "Script \xE9v\xE9nements automate:\nerreur de syntaxe...";
  // A lone quote must not serve as both the opening and the closing one, and an empty name is
  // refused as well. The junk line fails here only because it stands before the tag.
  const struct {
    const char* what;
    std::string text;
  } failures[] = {
      {"empty", ""},
      {"no header", "\"walk\"\n"},
      {"unquoted header", "#EVENT\n"},
      {"unclosed name", EventScript("\"walk\n")},
      {"one quote", EventScript("\"\n")},
      {"two quotes", EventScript("\"\"\n")},
      {"junk before the tag", EventScript("\"a\"\nb\n\"#TAG\"\n")},
  };
  for (const auto& f : failures) EXPECT_EQ(EventFailure(f.text), syntax) << f.what;
}

class AnimationTest : public WorldDiskTest {
 protected:
  // "walk.dat" holds the same bytes as "walk.db", so a test can load a second file under one
  // animation name. The event ids are walk 0, run 1 and Turn 2, and the transition keys expected
  // below rest on that order. Boxes recorded earlier are dropped, so that Boxes() reports only
  // what this test caused.
  void SetUp() override {
    WorldDiskTest::SetUp();
    Put(0, "ANIM/walk.db", WalkDb());
    Put(0, "ANIM/walk.dat", WalkDb());
    platform::TakeBoxRecords();
    const std::string names = EventScript("\"walk\"\n\"run\"\n\"Turn\"\n");
    events = std::make_unique<CEventNameList>(names.data(), names.size());
    family = std::make_unique<CFamily>("hero", 7, "ANIM\\", true);
  }
  // The family goes while the disk set up by the base class is still there. Automata built by
  // Parse release animations of this family when they die, so a test must not keep one beyond its
  // own body.
  void TearDown() override {
    family.reset();
    platform::TakeBoxRecords();
    WorldDiskTest::TearDown();
  }
  // The warning boxes shown since the last call, one text each.
  std::string Boxes() {
    // Each text ends with a bar, so two boxes read "a|b|" and none reads as an empty string.
    // Reading also empties the record.
    std::string all;
    for (const auto& box : platform::TakeBoxRecords())
      all += platform::WideToNarrow(box.text) + "|";
    return all;
  }
  // The automaton is returned even when parsing failed; callers check `ok` before they look at its
  // states.
  std::unique_ptr<CAutomate> Parse(const std::string& text, bool* ok = nullptr) {
    auto automaton = std::make_unique<CAutomate>("hero", "AUT\\", events.get(), 3001);
    const bool result = automaton->Parse(text, family.get(), true);
    if (ok) *ok = result;
    return automaton;
  }

  testsupport::QuietPlatform quiet;
  std::unique_ptr<CEventNameList> events;
  std::unique_ptr<CFamily> family;
};

TEST_F(AnimationTest, AutomatonFilesLoadOrFailWithTheirWarnings) {
  const std::string pause = "pause walk standby\n{\n  default pause\n}\n";
  // A box does not always mean failure: an unknown event is reported and its line skipped, yet the
  // automaton loads. Bad rotation tags only reach the trace.
  const struct {
    const char* what;
    std::string text;
    bool ok;
    const char* box;
    const char* trace;
  } cases[] = {
      {"end present", "PERSO\n" + pause + "end\n", true, "", ""},
      {"end missing", "PERSO\n" + pause, false,
       "Script AUT\\hero.aut:\nErreur de syntaxe ligne #6...|", ""},
      {"end missing, no final line feed", "PERSO\n" + pause.substr(0, pause.size() - 1), false,
       "Script AUT\\hero.aut:\nErreur de syntaxe ligne #6...|", ""},
      {"quoted two-word state", pause + "\"walk fast\" walk\n{\n}\nend\n", true, "", ""},
      {"unclosed quote", pause + "\"walk fast walk\n{\n}\nend\n", false,
       "Script AUT\\hero.aut:\nErreur de syntaxe ligne #5...|", ""},
      {"no brace", pause + "walk walk\nwalk pause\nend\n", false,
       "Script AUT\\hero.aut:\nErreur de syntaxe ligne #6...|", ""},
      {"unknown event", "pause walk\n{\n  jump pause\n  walk pause\n}\nend\n", true,
       "Script AUT\\hero.aut:\n\xE9v\xE9nement jump pas enregistr\xE9...|", ""},
      {"missing animation", pause + "run nowhere\n{\n}\nend\n", false,
       "Automate \"hero\":\nprobl\xE8me sur chargement anim \"nowhere\" ( \xE9tat \"run\" )\n"
       "fichier DB inexistant ou invalide...|",
       ""},
      {"bad rotation tags", "pause walk rotation rotation_4\n{\n}\nend\n", true, "",
       "** WARNING: automate \"hero\": erreur de syntaxe sur tag rotation ( \xE9tat \"pause\" "
       ")...\n"},
      {"no pause state", "walk walk\n{\n}\nend\n", false,
       "Automate \"hero\":\npas d'\xE9tat \"pause\"...|", ""},
  };
  for (const auto& c : cases) {
    // Emptied for each case, so a warning found below cannot come from an earlier one.
    trace->Take();
    bool ok = false;
    Parse(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.what;
    EXPECT_EQ(Boxes(), c.box) << c.what;
    if (*c.trace) EXPECT_NE(trace->Take().find(c.trace), std::string::npos) << c.what;
  }  // The bad rotation tags leave the mode at 0; a good one after them would still count.
  bool ok = false;
  auto bad = Parse("pause walk rotation rotation_4\n{\n}\nend\n", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(bad->m_States.at("pause").rotation, 0);
  // Tags are split at spaces, so "rotation 3" is two words and sets nothing, and 4 is not an
  // accepted mode.
  auto good = Parse("pause walk rotation_4 rotation 3\n{\n}\nend\n", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(good->m_States.at("pause").rotation, 0);
  // The character between the word and the digit is free: "rotation-2" sets 2, and the malformed
  // tags after it do not reset it.
  auto last = Parse("pause walk rotation-2 rotation 3 rotation_x\n{\n}\nend\n", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(last->m_States.at("pause").rotation, 2);
  Boxes();
}

TEST_F(AnimationTest, TagsTransitionsAndMergedBlocks) {
  bool ok = false;
  // The script puts most rules in one text: a leading line that is no state, a quoted state name,
  // a second "pause" block, and an unclosed quote after "end" that would be an error if it were
  // read.
  auto automaton = Parse(
      "paths\n"
      "pause walk standby volatile rotation_3\n{\n  default pause\n  walk \"walk loop\"\n"
      "  WALK run extra words\n}\n"
      "\"walk loop\" walk break direct nocolli static rotation_1 rotation_9\n{\n  turn pause\n}\n"
      "pause walk nocolli\n{\n  run pause\n}\n"
      "end\nnot read at all \"\n",
      &ok);
  ASSERT_TRUE(ok) << Boxes();
  // Three state lines make two states, because the second "pause" block is merged into the first.
  ASSERT_EQ(automaton->m_States.size(), 2u);
  const CAutomateState& pause = automaton->m_States.at("pause");
  EXPECT_EQ(automaton->m_Pause, automaton->FindState("pause"));
  EXPECT_EQ(pause.length, 10);
  EXPECT_TRUE(pause.standby);
  EXPECT_TRUE(pause.isVolatile);
  EXPECT_TRUE(pause.deferring);
  EXPECT_EQ(pause.rotation, 3);
  // No tag in the script sets the stride or the kind, and both read -1 after the parse.
  EXPECT_EQ(pause.stride, -1.0f);
  EXPECT_EQ(pause.kind, -1);
  // "default" and the first event are both 0; the merged block added its transition.
  const std::multimap<int32_t, std::string> expected = {
      {0, "pause"}, {0, "walk loop"}, {0, "run"}, {1, "pause"}};
  // Comparing multimaps also compares the order of equal keys, so the three entries under 0 must
  // stand in script order. The words after "run" on its line are dropped.
  EXPECT_EQ(pause.transitions, expected);
  const CAutomateState& loop = automaton->m_States.at("walk loop");
  EXPECT_TRUE(loop.breakable);
  EXPECT_FALSE(loop.deferring);
  EXPECT_TRUE(loop.nocolli);
  EXPECT_TRUE(loop.isStatic);
  // "rotation_9" comes later but is out of range, so the 1 set before it stays.
  EXPECT_EQ(loop.rotation, 1);
  EXPECT_EQ(loop.transitions, (std::multimap<int32_t, std::string>{{2, "pause"}}));
  EXPECT_FALSE(pause.nocolli);  // the second block's tags change nothing
  // Every state line added its animation once more to the family.
  CFamilyAnim* walk = static_cast<CFamilyAnim*>(family->m_Anims.FindByName("pause"));
  ASSERT_NE(walk, nullptr);
  // The family files an animation under the state's name, not the file's, hence the search for
  // "pause". Its two state lines account for the 2.
  EXPECT_EQ(walk->m_nData, 2);
}

TEST_F(AnimationTest, NextStateFirstOrRandomAndTargetsWithoutState) {
  bool ok = false;
  auto automaton = Parse(
      "pause walk\n{\n  walk left\n  walk right\n  run nowhere\n}\n"
      "left walk\n{\n}\nright walk\n{\n}\nend\n",
      &ok);
  ASSERT_TRUE(ok) << Boxes();
  const auto pause = automaton->FindState("pause");
  // Without the random choice the first transition in script order wins, so "left" comes before
  // "right".
  EXPECT_EQ(automaton->NextState(pause, 0, false)->first, "left");
  // "nowhere" was accepted by the parser although no such state exists; the gap only shows here,
  // as End(). The two lines below get the same answer for an event with no transition and for a
  // start from End() itself.
  EXPECT_EQ(automaton->NextState(pause, 1, false), automaton->End());
  EXPECT_EQ(automaton->NextState(pause, 2, true), automaton->End());
  EXPECT_EQ(automaton->NextState(automaton->End(), 0, false), automaton->End());
  // The fixed seed makes the 200 draws repeatable. About 100 are expected on each side, so the
  // bound of 50 only catches a choice that is clearly lopsided.
  platform::Srand(367);
  int left = 0, right = 0;
  for (int i = 0; i < 200; ++i) {
    const auto next = automaton->NextState(pause, 0, true);
    // Must stop the test here, since the next line dereferences the iterator.
    ASSERT_NE(next, automaton->End());
    (next->first == "left" ? left : right)++;
  }
  EXPECT_GT(left, 50);
  EXPECT_GT(right, 50);
  // Later tests share the generator, so it gets its seed back.
  platform::Srand(1);
}

TEST(PickRandom, TopValueTakesTheLastEntry) {
  const std::multimap<int32_t, std::string> range = {{0, "a"}, {0, "b"}, {0, "c"}};
  for (uint32_t seed = 1; seed < 300; ++seed) {
    // Seeding twice with the same value shows the number that PickRandom is about to draw.
    platform::Srand(seed);
    const int value = platform::Rand();
    platform::Srand(seed);
    const auto picked = CAutomate::PickRandom(range.begin(), range.end());
    // With three entries a draw of 16000 gives 48000 / 32767 = 1.46, so index 1 and "b". A draw of
    // 32767 would give 3, one past the end, and is therefore held at the last entry.
    const size_t k = value == platform::kRandMax ? 2 : size_t(value * 3 / 32767.0);
    EXPECT_EQ(picked->second, std::string(1, char('a' + k))) << seed;
  }
  platform::Srand(1);
}

TEST(ReadWord, WordsQuotesAndEnds) {
  const std::string line = "  state \"two words\"  tag";
  std::string word;
  // The position carries over from call to call; each call goes on where the last one stopped.
  size_t pos = 0;
  ASSERT_TRUE(ReadWord(line, word, pos));
  EXPECT_EQ(word, "state");
  ASSERT_TRUE(ReadWord(line, word, pos));
  EXPECT_EQ(word, "two words");
  ASSERT_TRUE(ReadWord(line, word, pos));
  EXPECT_EQ(word, "tag");
  EXPECT_EQ(pos, line.size());
  // At the end of the line the call still succeeds and gives an empty word. Only an unclosed quote
  // makes it answer false, so a loop over words must test for the empty word.
  ASSERT_TRUE(ReadWord(line, word, pos));
  EXPECT_EQ(word, "");
  size_t open = 0;
  EXPECT_FALSE(ReadWord("\"unclosed", word, open));
}

TEST_F(AnimationTest, FamilyReusesAnimationsAndOrdersTracksLikeTheElements) {
  int32_t length = 0;
  CFamilyAnim* walk = family->AddAnim("Walk", "walk", 100, length, true);
  ASSERT_NE(walk, nullptr);
  EXPECT_EQ(length, 10);
  // The name is matched without regard to case, and a different third argument does not prevent
  // the reuse. The call returns the same object with one more use.
  EXPECT_EQ(family->AddAnim("WALK", "walk", 999, length, true), walk);
  EXPECT_EQ(walk->m_nData, 2);
  EXPECT_EQ(family->m_Anims.GetCount(), 1);
  // Skeleton order: _REPERE, BASSIN, jambe (no track: an empty entry); "corps" is no skeleton.
  ASSERT_EQ(walk->m_Tracks.size(), 3u);
  // The ordered list points at the tracks owned by the map by frame name; it holds no copies.
  EXPECT_EQ(walk->m_Tracks[0], walk->m_TracksByFrame.at("_REPERE").get());
  EXPECT_EQ(walk->m_Tracks[1], walk->m_TracksByFrame.at("BASSIN").get());
  EXPECT_EQ(walk->m_Tracks[2], nullptr);

  // Another file under the same name: a second animation, with the duplicate line.
  trace->Take();
  // An extension in the file name is kept, while "walk" alone gets ".db".
  CFamilyAnim* other = family->AddAnim("walk", "walk.dat", 100, length, true);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, walk);
  // The literal is cut after \xE9 because the "a" that follows is a hexadecimal digit and would be
  // read as part of the escape.
  EXPECT_NE(trace->Take().find("** WARNING: CFamily[ hero ]::AddAnim ('walk', 'walk.dat') : "
                               "cr\xE9"
                               "ation d'un \xE9tat doublon..."),
            std::string::npos);

  // Mesh order: the non-skeleton frames only.
  CFamily meshes("objects", 2, "ANIM\\", false);
  CFamilyAnim* plain = meshes.AddAnim("pause", "walk", 1, length, false);
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(plain->m_Tracks.size(), 1u);
  EXPECT_EQ(plain->m_Tracks[0], nullptr);  // "corps" has no track

  trace->Take();
  // A file that cannot be found gives null and a trace line with the full path, folder and
  // extension included.
  EXPECT_EQ(family->AddAnim("run", "absent", 100, length, true), nullptr);
  EXPECT_NE(trace->Take().find("AddAnim (\"run\", \"ANIM\\absent.db\"): file not found..."),
            std::string::npos);
}

TEST_F(AnimationTest, DestroyingAnAutomatonReleasesItsAnimations) {
  bool ok = false;
  auto automaton = Parse("pause walk\n{\n}\nrun walk\n{\n}\nend\n", &ok);
  ASSERT_TRUE(ok) << Boxes();
  CFamilyAnim* pause = static_cast<CFamilyAnim*>(family->m_Anims.FindByName("pause"));
  CFamilyAnim* run = static_cast<CFamilyAnim*>(family->m_Anims.FindByName("run"));
  ASSERT_TRUE(pause && run);
  EXPECT_EQ(pause->m_nData, 1);
  automaton.reset();
  // Destroying the automaton gives back one use per state line. A count of 0 does not delete the
  // animation: the family keeps it.
  EXPECT_EQ(pause->m_nData, 0);
  EXPECT_EQ(run->m_nData, 0);
  EXPECT_EQ(family->m_Anims.GetCount(), 2);  // the animations stay

  Put(0, "AUT/hero.aut", "pause walk\n{\n}\nend\n");
  EXPECT_TRUE(family->LoadAutomaton("hero", "AUT\\", events.get(), true));
  ASSERT_NE(family->m_pAutomaton, nullptr);
  EXPECT_EQ(family->m_pAutomaton->m_nAnimId, 7);
  // A failed load does not keep the automaton loaded before it: the pointer is null afterwards.
  EXPECT_FALSE(family->LoadAutomaton("missing", "AUT\\", events.get(), true));
  EXPECT_EQ(family->m_pAutomaton, nullptr);
  EXPECT_EQ(Boxes(), "AUT\\missing.aut:\nFile not found...|");
}

// A frame set of n elements: element 0 a root, every other one under the element before it.
void Chain(CFrameSet& set, int n, float step) {
  CFrame* parent = nullptr;
  for (int i = 0; i < n; ++i) {
    // The next element keeps a pointer to this one's frame, so elements must not move in memory as
    // the set grows.
    CFrameElement& e =
        set.AddElement("e" + std::to_string(i), parent, CVector(step, 0, 0), CQuaternion(), 1.0f);
    parent = &e.frame;
  }
}

TEST(FrameSets, AssignmentMirrorsTheSourceHierarchy) {
  CFrameSet source, target;
  source.AddElement("root", nullptr, CVector(1, 0, 0), CQuaternion(), 1.0f);
  source.AddElement("child", &source.elements[0]->frame, CVector(0, 2, 0), CQuaternion(), 1.0f);
  source.AddElement("other root", nullptr, CVector(0, 0, 3), CQuaternion(), 1.0f);
  source.elements[1]->flags = 5;
  source.visible = 1;
  // The target starts longer and chained, so the assignment has to drop two elements and turn
  // element 2 from a child into a root.
  Chain(target, 5, 10.0f);
  target = source;
  ASSERT_EQ(target.elements.size(), 3u);
  EXPECT_EQ(target.visible, 1);
  // Roots hang from the set that holds them, so after the copy they must point at the target and
  // not at the source.
  EXPECT_EQ(target.elements[0]->frame.Parent(), &target);
  EXPECT_EQ(target.elements[1]->frame.Parent(), &target.elements[0]->frame);
  EXPECT_EQ(target.elements[2]->frame.Parent(), &target);
  EXPECT_EQ(target.elements[1]->name, "child");
  EXPECT_EQ(target.elements[1]->flags, 5u);
  CVector where;
  // Measured from the target set, the child adds its parent's offset to its own: (1, 0, 0) + (0,
  // 2, 0) = (1, 2, 0).
  target.elements[1]->frame.GetPosition(where, &target);
  EXPECT_NEAR(where.x, 1.0f, 1e-5);
  EXPECT_NEAR(where.y, 2.0f, 1e-5);
}

TEST_F(AnimationTest, PoseSetMovesRootsOrChildren) {
  int32_t length = 0;
  CFamilyAnim* walk = family->AddAnim("walk", "walk", 1, length, true);
  ASSERT_NE(walk, nullptr);
  // Each flag gets a fresh set, since a pose left by the first would hide what the second does not
  // touch.
  for (int32_t flags : {kPoseRoots, kPoseChildren}) {
    CFrameSet set;
    set.AddElement("_REPERE", nullptr, CVector(), CQuaternion(), 1.0f);
    set.AddElement("BASSIN", &set.elements[0]->frame, CVector(0, -50, 0), CQuaternion(), 1.0f);
    // Time 10 is the walk's full length, so the root has covered the whole stride of 40.
    PoseSet(walk->m_Tracks, 10.0f, set, flags);
    const CVector root = set.elements[0]->frame.LocalPosition();
    const CQuaternion turn = set.elements[1]->frame.LocalRotation();
    if (flags == kPoseRoots) {
      EXPECT_NEAR(root.z, 40.0f, 1e-4);  // the walk's stride
      EXPECT_NEAR(turn.w, 1.0f, 1e-6);
    } else {
      EXPECT_NEAR(root.z, 0.0f, 1e-6);
      // The sine of 45 degrees, which is a quarter turn about y; the root stays at 0 because its
      // flag is not given.
      EXPECT_NEAR(turn.y, 0.7071068f, 1e-5);
    }
  }
}

TEST(FrameSets, BoundsOfOneAlignedElementAreItsBox) {
  CMesh mesh;
  mesh.box.Set(CVector(1, 2, 3), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), 4, 5, 6);
  CFrameSet set;
  // The set only points at the mesh, which is declared first and so outlives it.
  set.AddElement("only", nullptr, CVector(10, 0, 0), CQuaternion(), 1.0f).mesh = &mesh;
  CFrame frame;
  // The frame stands where the element does, so the offset of 10 cancels out and the centre comes
  // back as x = 1 and not 11.
  frame.SetPosition(RootFrame, CVector(10, 0, 0));
  COrientedBox box;
  SetBounds(box, frame, set);
  EXPECT_NEAR(box.centre.x, 1.0f, 1e-5);
  EXPECT_NEAR(box.centre.y, 2.0f, 1e-5);
  EXPECT_NEAR(box.centre.z, 3.0f, 1e-5);
  EXPECT_NEAR(box.halfExtent[0], 4.0f, 1e-5);
  EXPECT_NEAR(box.halfExtent[1], 5.0f, 1e-5);
  EXPECT_NEAR(box.halfExtent[2], 6.0f, 1e-5);
  EXPECT_EQ(Distance(CVector(1, 1, 1), CVector(4, 5, 1)), 5.0f);
}

}  // namespace

namespace {

TEST_F(AnimationTest, CaseRulesDifferByName) {
  bool ok = false;
  auto automaton = Parse(
      "pause walk Break ROTATION_2 rotation_2\n{\n  TURN Pause\n  Walk pause\n}\n"
      "Pause walk\n{\n}\nend\n",
      &ok);
  ASSERT_TRUE(ok) << Boxes();
  int32_t length = 0;
  // The last entry calls AddAnim while the table is being built. That call is the third use
  // counted at the end, next to the two state lines.
  const struct {
    const char* what;
    bool sameThing;
  } cases[] = {
      // State names are case-sensitive: "pause" and "Pause" are two states.
      {"state names", automaton->m_States.size() == 2},
      // Tags too: "Break" is no tag, "ROTATION_2" no rotation tag, "rotation_2" is one.
      {"tags",
       !automaton->m_States.at("pause").breakable && automaton->m_States.at("pause").rotation == 2},
      // Event names ignore case: TURN is "Turn", Walk is "walk".
      {"event names", automaton->m_States.at("pause").transitions ==
                          std::multimap<int32_t, std::string>{{2, "Pause"}, {0, "pause"}}},
      // Family animations ignore case: "PAUSE" finds the state "pause"'s animation.
      {"animation names", family->AddAnim("PAUSE", "walk", 0, length, true) ==
                              family->m_Anims.FindByName("pause", nullptr, true, true)},
  };
  for (const auto& c : cases) EXPECT_TRUE(c.sameThing) << c.what;
  // Both states play animations of the same name, case ignored: one animation, three uses.
  EXPECT_EQ(family->m_Anims.GetCount(), 1);
  EXPECT_EQ(static_cast<CFamilyAnim*>(family->m_Anims.GetHead())->m_nData, 3);
}

TEST_F(AnimationTest, SkeletonRootThatIsNoSkeletonGivesOnlyItsDescendants) {
  // "bone" counts as a skeleton frame by its kind and "tip" by its class. "corps" is neither, so
  // its track stays out of the order although the file has one.
  Put(0, "ANIM/mixed.db",
      dbtool::WriteDb(
          dbtool::ParseDbText("frame \"corps\"\nend\n"
                              "frame \"bone\"\n  parent \"corps\"\n  kind 1\nend\n"
                              "frame \"tip\"\n  parent \"bone\"\n  class \"skeleton\"\nend\n"
                              "frame \"\"\n  parent \"\"\nend\n"
                              "animation \"corps\"\n  word 4\n  poskey 0 0 0 0\nend\n"
                              "animation \"tip\"\n  word 4\n  poskey 0 1 0 0\nend\n")));
  int32_t length = 0;
  CFamilyAnim* anim = family->AddAnim("mixed", "mixed", 1, length, true);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(length, 4);
  // The order is "bone" then "tip": the walk passes through the plain root to reach them without
  // giving it an entry.
  ASSERT_EQ(anim->m_Tracks.size(), 2u);
  EXPECT_EQ(anim->m_Tracks[0], nullptr);  // "bone" has no track
  EXPECT_EQ(anim->m_Tracks[1], anim->m_TracksByFrame.at("tip").get());

  // No track that the order can use: the invalid-file line with the file as given.
  Put(0, "ANIM/none.db", dbtool::WriteDb(dbtool::ParseDbText("frame \"corps\"\nend\n")));
  trace->Take();
  // The file exists but gives no usable track, so the result is null as for a missing file; only
  // the trace text tells the two apart.
  EXPECT_EQ(family->AddAnim("none", "none", 1, length, true), nullptr);
  EXPECT_NE(trace->Take().find("AddAnim (\"none\", \"none\"): fichier DB anim invalide..."),
            std::string::npos);
}

TEST_F(AnimationTest, EventScriptFilesAndOversizedAutomata) {
  Put(0, "AUT/events.txt", EventScript("\"walk\"\n\"run\"\n"));
  // The backslash path finds the file that was put under a forward slash.
  CEventNameList fromFile("AUT\\events.txt");
  EXPECT_EQ(fromFile.GetCount(), 2);
  try {
    CEventNameList missing("AUT\\none.txt");
    ADD_FAILURE() << "no failure";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "Script \xE9v\xE9nements automate:\nfichier introuvable...");
  }
  // One byte over the limit is enough for a refusal, and it is reported with the same box as a
  // file that is not there.
  Put(0, "AUT/big.aut", std::string(kMaxScriptFile + 1, '\n'));
  CAutomate big("big", "AUT\\", events.get(), 1);
  EXPECT_FALSE(big.Load(family.get(), true));
  EXPECT_EQ(Boxes(), "AUT\\big.aut:\nFile not found...|");
}

}  // namespace
