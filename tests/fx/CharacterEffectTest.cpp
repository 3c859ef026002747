// Character effects: scripts analysed into per-element programs, run on the character's own
// clock, written into its elements, with their life-cycle traces, messages and save block.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FxFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "fx/FXPerso.h"
#include "platform/MessageBox.h"

namespace {

using fxtest::FxTest;

// The key span is 20 frames, so at 30 frames per second a step of 0.5 s lands on frame 15, which
// is 15/20 = 0.75 of the way from red to blue. A second such step reaches frame 30, past the last
// key.
const char kFade[] =
    "TRANSPARENCY = { fade : NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255 }\n";
// Four images over 60 frames give 15 frames per image, so frame 15 shows image 1. With 64-wide
// images in a 256-wide sheet, that image sits at offset 64/256 = 0.25 across and 0 down.
const char kCharacterScroll[] =
    "MAPPING = { scroll : NumberOfTextures = 4 Duree = 60 SizeX = 256 SizeY = 128\n"
    "  SizeTextureX = 64 SizeTextureY = 64 }\n";

// Gives a copy of the scroll section under another name, so that one script can hold several
// independent effects. The 6 is the length of "scroll", whose first occurrence is the section's
// own name.
std::string Scroll(const std::string& name) {
  std::string text = kCharacterScroll;
  text.replace(text.find("scroll"), 6, name);
  return text;
}

class CharacterEffectTest : public FxTest {
 protected:
  // Builds the effect on the fixture's character and empties the trace, so a test sees messages
  // from Start onwards. Tests that check what the constructor reports must build CFXPerso
  // themselves, because this helper throws those messages away.
  std::unique_ptr<CFXPerso> Effect(const std::string& script, const char* name = "effet") {
    Script(name, script);
    auto fx = std::make_unique<CFXPerso>(&fxDecor, 12, "FX\\", name, entity.get());
    trace->Take();
    return fx;
  }
  std::vector<std::string> Names(const std::vector<CFXElementScript>& scripts) {
    std::vector<std::string> names;
    for (const auto& s : scripts) names.push_back(s.name);
    return names;
  }
  // A transparency effect shows in the specular colour of the slot's material, so the tests read
  // their results from there.
  CColor Colour(size_t slot) { return Material(entity.get(), slot).specular; }
};

// A script without a main still yields its definitions, but nothing is instantiated. With no
// program to finish, the effect keeps counting time (5 runs of 1.0 s give 5.0), leaves the
// materials alone and needs an explicit Stop. The PALETTE section adds no definition, hence 2 and
// not 3.
TEST_F(CharacterEffectTest, SectionsAloneGiveNoInstancesAndTheEffectRunsUntilStopped) {
  auto fx = Effect(std::string(kFade) + kCharacterScroll + "PALETTE { a = 1 b ( ) }\n");
  EXPECT_EQ(fx->GetDefinitions().size(), 2u);
  EXPECT_TRUE(fx->GetInstances().empty());
  const CColor before = Colour(0);
  fx->Start();
  for (int i = 0; i < 5; ++i) fx->Run(1.0);
  EXPECT_TRUE(fx->m_bRunning);
  EXPECT_FALSE(fx->m_bEnded);
  EXPECT_EQ(Colour(0), before);
  EXPECT_DOUBLE_EQ(fx->m_dTotalTime, 5.0);
  fx->Stop();
  EXPECT_TRUE(fx->m_bStopped);
  EXPECT_EQ(
      trace->Take(),
      "FX INFO (Perso) : effet effet [START]\n\r\nFX INFO (Perso) : effet effet [STOP]\n\r\n");
}

TEST_F(CharacterEffectTest, AnEmptyMainMakesOneInstancePerMeshElementEndedByTheFirstRun) {
  auto fx = Effect("main { }");
  const std::vector<std::string> meshes = MeshNames(entity.get());
  ASSERT_EQ(meshes.size(), 3u);  // "vide" carries no mesh
  EXPECT_EQ(Names(fx->GetTemplates()), meshes);
  EXPECT_EQ(Names(fx->GetInstances()), meshes);
  EXPECT_EQ(fx->GetInstances()[1].element->name, meshes[1]);
  // No Run call follows: Start alone carries the empty program through to its end, which is why
  // START and END are both in the trace and m_nVFX is already back at -1.
  fx->Start();
  EXPECT_TRUE(fx->m_bEnded);
  EXPECT_FALSE(fx->m_bRunning);
  EXPECT_TRUE(fx->m_bWasStarted);
  EXPECT_EQ(entity->m_nVFX, -1);
  EXPECT_EQ(trace->Take(),
            "FX INFO (Perso) : effet effet [START]\n\r\nFX INFO (Perso) : effet effet [END]\n\r\n");
}

// Follows one fade from start to end. Start itself writes the first key, the run to frame 15
// blends 0.25 red with 0.75 blue, and the next run passes the last key. m_nVFX is 1 while the
// effect runs and -1 once it has ended.
TEST_F(CharacterEffectTest, EachElementFollowsItsOwnCopyOfATransparencyThenTheEffectEnds) {
  auto fx = Effect(std::string(kFade) + "main { fade(30); }");
  fx->Start();
  EXPECT_EQ(entity->m_nVFX, 1);
  for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(Colour(slot), CColor(1, 0, 0, 0.33333334f));
  fx->Run(0.5);  // frame 15
  for (size_t slot = 0; slot < 3; ++slot) {
    EXPECT_FLOAT_EQ(Colour(slot).r, 0.25f);
    EXPECT_FLOAT_EQ(Colour(slot).b, 0.75f);
  }
  // Three copies, none of them the definition's object.
  const CFXBase* definition = fx->GetDefinitions()[0].effect.get();
  EXPECT_NE(fx->GetInstances()[0].refs[0].effect.get(), fx->GetInstances()[1].refs[0].effect.get());
  EXPECT_NE(fx->GetInstances()[0].refs[0].effect.get(), definition);
  // The definition serves as a model for the copies and is not run itself, so its state stays
  // untouched while they advance.
  EXPECT_FALSE(definition->m_bRunning);
  fx->Run(0.5);  // the copies wrap: each resets its element, then the effect ends
  EXPECT_TRUE(fx->m_bEnded);
  EXPECT_EQ(Colour(0), CColor(1, 1, 1, 0));
  EXPECT_EQ(Material(entity.get(), 0).flags, 0x1000000u);
  EXPECT_EQ(entity->m_nVFX, -1);
}

// Unlike a transparency, a mapping that passes its 60 frames does not finish its step, so a main
// holding just a mapping runs until something stops it.
TEST_F(CharacterEffectTest, AMappingAloneNeverEnds) {
  auto fx = Effect(std::string(kCharacterScroll) + "main { scroll(30); }");
  fx->Start();
  fx->Run(0.5);  // frame 15: image 1
  EXPECT_EQ(entity->m_TextureOffsets[2], std::make_pair(0.25f, 0.0f));
  // A foreign scale is planted here to show that a running mapping writes the character's scale
  // back to 1, 1 and does not merely leave it as found.
  entity->m_TextureScale = {3.0f, 3.0f};
  for (int i = 0; i < 200; ++i) fx->Run(1.0);
  EXPECT_TRUE(fx->m_bRunning);
  EXPECT_EQ(entity->m_TextureScale, std::make_pair(1.0f, 1.0f));
}

TEST_F(CharacterEffectTest, LoopsRunTheirBlockCountTimes) {
  const struct {
    const char* loop;
    int runsToEnd;  // -1: never
    bool endless;
  } cases[] = {
      {"loop(0)", 0, false}, {"loop(1)", 2, false}, {"loop(2)", 3, false}, {"loop()", -1, true}};
  for (const auto& c : cases) {
    auto fx = Effect(std::string(kFade) + "main { " + c.loop + " { fade(30); }; }");
    EXPECT_EQ(fx->m_bEndlessLoop, c.endless) << c.loop;
    fx->Start();
    int runs = 0;
    // The cap of 20 runs is what lets the endless case leave this loop; an effect still going by
    // then is reported as -1.
    while (!fx->m_bEnded && runs < 20) {
      fx->Run(0.5);
      ++runs;
    }
    EXPECT_EQ(fx->m_bEnded ? runs : -1, c.runsToEnd) << c.loop;
  }
}

TEST_F(CharacterEffectTest, ParallelEntriesStartOnWholeSeconds) {
  auto fx = Effect(Scroll("m0") + Scroll("m1") + Scroll("m2") + Scroll("m3") +
                   "main { parallelEffects { Frame 0: { m0(30); } Frame 15: { m1(30); }\n"
                   "  Frame 40: { m2(30); } Frame 45: { m3(30); } }; }");
  auto started = [&] {
    std::vector<bool> running;
    for (const auto& ref : fx->GetInstances()[0].refs) running.push_back(ref.effect->m_bRunning);
    return running;
  };
  fx->Start();
  const struct {
    double dt;
    std::vector<bool> running;
  } steps[] = {{0.0, {true, false, false, false}},
               {0.5, {true, false, false, false}},
               {0.5, {true, true, false, false}},
               {0.5, {true, true, false, false}},
               {0.5, {true, true, true, true}}};
  double t = 0.0;
  for (const auto& s : steps) {
    // The first step has no time to run: it checks the state left by Start itself, where the Frame
    // 0 entry is already going.
    if (s.dt > 0) fx->Run(s.dt);
    t += s.dt;
    EXPECT_EQ(started(), s.running) << "at " << t << " s";
  }
}

// An instance's position in the whole list picks the material slot it writes to, whatever element
// it names. The four instances tete, jambe, vide, tete therefore take slots 0 to 3, although the
// character has 3 slots. The last one must be skipped without the material list growing.
TEST_F(CharacterEffectTest, SlotsCountOnAcrossMainSectionsAndBeyondTheElementsNothingIsApplied) {
  auto fx = Effect(std::string(kFade) +
                   "main : x tete { fade(30); }\nmain : x jambe, vide, tete { fade(30); }");
  EXPECT_EQ(Names(fx->GetInstances()), (std::vector<std::string>{"tete", "jambe", "vide", "tete"}));
  const CColor untouched = Colour(2);
  fx->Start();
  fx->Run(0.5);
  EXPECT_FLOAT_EQ(Colour(0).b, 0.75f);
  EXPECT_FLOAT_EQ(Colour(1).b, 0.75f);  // jambe's instance is slot 1
  EXPECT_FLOAT_EQ(Colour(2).b, 0.75f);  // and vide's, without a mesh, slot 2
  EXPECT_NE(Colour(2), untouched);
  EXPECT_EQ(entity->m_ElementMaterials.size(), 3u);  // slot 3 had nowhere to go
}

// The second argument of the call, 7, ends up as the rate of the definition, but the copy that
// runs has 30. The copy is also the one bound to the character.
TEST_F(CharacterEffectTest, RunningCopiesStartAtRateThirtyWhateverTheCallGave) {
  auto fx = Effect(std::string(kFade) + "main { fade(5, 7); }");
  EXPECT_EQ(fx->GetDefinitions()[0].effect->m_nRate, 7);
  EXPECT_EQ(fx->GetInstances()[0].refs[0].effect->m_nRate, 30);
  EXPECT_EQ(fx->GetInstances()[0].refs[0].effect->m_pCharacter, entity.get());
}

TEST_F(CharacterEffectTest, AnEffectCalledTwiceIsDrivenByItsFirstCopy) {
  auto fx = Effect(std::string(kFade) + "main { fade(30); fade(30); }");
  // This refers into the effect's own instance list, so it is good as long as the instances are
  // not rebuilt, as PrepareRestart does.
  const auto& refs = fx->GetInstances()[0].refs;
  ASSERT_EQ(refs.size(), 2u);
  fx->Start();
  EXPECT_TRUE(refs[0].effect->m_bRunning);
  EXPECT_FALSE(refs[1].effect->m_bRunning);
  fx->Run(0.5);
  fx->Run(0.5);  // the first copy finishes: both calls are its steps, so the program ends
  EXPECT_TRUE(fx->m_bEnded);
  EXPECT_FALSE(refs[1].effect->m_bRunning);
}

TEST_F(CharacterEffectTest, PauseHoldsTheClockAndARestartRunsFreshCopies) {
  auto fx = Effect(std::string(kCharacterScroll) + "main { scroll(30); }");
  fx->Start();
  fx->Pause();
  // Five seconds pass while paused and none may reach the clock, otherwise the value after Resume
  // would be 5.5 instead of 0.5.
  fx->Run(5.0);
  EXPECT_EQ(fx->m_dClock, 0.0);
  fx->Resume();
  fx->Run(0.5);
  EXPECT_EQ(fx->m_dClock, 0.5);
  const CFXBase* first = fx->GetInstances()[0].refs[0].effect.get();
  fx->Stop();
  // After the stop, this replaces the effect copies inside the instances, and the new ones are not
  // yet running.
  fx->PrepareRestart();
  EXPECT_NE(fx->GetInstances()[0].refs[0].effect.get(), first);
  EXPECT_FALSE(fx->GetInstances()[0].refs[0].effect->m_bRunning);
}

// An unknown element name costs a warning, not the instance: "bras" keeps its place in the list
// with a null element. Code that walks the instances must therefore check element before using it.
TEST_F(CharacterEffectTest, NamedElementsTheCharacterLacksAreTracedAndStillRun) {
  trace->Take();
  Script("noms", std::string(kFade) + "main : x tete, bras { fade(30); }");
  CFXPerso fx(&fxDecor, 12, "FX\\", "noms", entity.get());
  EXPECT_EQ(Warnings().find("** WARNING: CFXPerso::Analyse: element bras non trouv\xE9 dans "
                            "l'objet perso...\r\n"),
            0u);
  ASSERT_EQ(fx.GetInstances().size(), 2u);
  EXPECT_EQ(fx.GetInstances()[1].element, nullptr);
  fx.Start();
  fx.Run(0.5);
  EXPECT_TRUE(fx.m_bRunning);
}

// A script file that cannot be found is traced but does not make the constructor throw, in
// contrast to a main block that cannot be read.
TEST_F(CharacterEffectTest, AMissingScriptLeavesAnEffectWithoutInstances) {
  CFXPerso fx(&fxDecor, 12, "FX\\", "absent", entity.get());
  EXPECT_NE(trace->Take().find("fichier non trouv\xE9 (FX\\absent.ses)"), std::string::npos);
  EXPECT_TRUE(fx.GetInstances().empty());
}

// Field errors are traced and reading goes on.
TEST_F(CharacterEffectTest, FieldMessages) {
  const struct {
    const char* fields;
    const char* message;
  } cases[] = {
      {"NbKeys 2 Degree0 = 1 Degree20 = 2 }",
       "** WARNING: CObjetEffets::Lit_Champs()\nFichier champs.ses : '=' manquant !! Ligne : 2"},
      {"NbKeys = 2\n\nDegree0 = 1, x = 3 }",
       "** WARNING: CObjetEffets::Lit_Champs()\n Fichier champs.ses : Num\xE9rique attendu !! "
       "Ligne : 4"},
  };
  for (const auto& c : cases) {
    Script("champs", std::string("TRANSPARENCY = { fade :\n") + c.fields + "\nmain { }");
    CFXPerso fx(&fxDecor, 12, "FX\\", "champs", entity.get());
    // Only the start of the trace is compared, message plus the two characters of its line end, so
    // further warnings may follow the first one.
    EXPECT_EQ(Warnings().substr(0, std::string(c.message).size() + 2),
              std::string(c.message) + "\r\n")
        << c.fields;
    // The main after the faulty section still gives its three instances, which proves that reading
    // went on past the error.
    EXPECT_EQ(fx.GetInstances().size(), 3u);
  }
  // A position that is not a number takes the last number read.
  Script("liste", "TRANSPARENCY = { fade : NbKeys = 2 Degree0 = 9, x, 7 Degree20 = 1 }");
  CFXPerso fx(&fxDecor, 12, "FX\\", "liste", entity.get());
  auto* t = static_cast<CFXTransparency*>(fx.GetDefinitions()[0].effect.get());
  EXPECT_EQ(t->m_KeyColours[0], CColor(9 * 0.003921569f, 9 * 0.003921569f, 0, 0));
}

// A main block that cannot be read ends the program with the script's name.
TEST_F(CharacterEffectTest, StatementMessagesAndTheFatalInvalidMain) {
  const std::string head = std::string(kFade) + "\n\n";  // the main starts on line 4
  const struct {
    const char* main;
    const char* message;
  } cases[] = {
      {"main { fade(30) }", "CFXPerso::Block()\nFichier bad.ses : ';' manquant !! Ligne : 4"},
      {"main { fade(30);\n", "CFXPerso::Block()\nFichier bad.ses : '}' manquante !! Ligne : 5"},
      {"main { nope(30); }",
       "CFXPerso::appel_effet()\nFichier bad.ses : Nom d'effet inconnu!! Ligne : 4"},
      {"main { Fade(30); }",
       "CFXPerso::appel_effet()\nFichier bad.ses : Nom d'effet inconnu!! Ligne : 4"},
      {"main { fade 30; }",
       "CFXPerso::appel_effet()\nFichier bad.ses : '(' manquante !! Ligne : 4"},
      {"main { fade(); }",
       "CFXPerso::appel_effet()\nFichier bad.ses : Num\xE9rique attendu !! Ligne : 4"},
      {"main { fade(30, x); }",
       "CFXPerso::appel_effet()\nFichier bad.ses : Num\xE9rique attendu !! Ligne : 4"},
      {"main { fade(30; }",
       "CFXPerso::appel_effet()\nFichier bad.ses : ')' manquante !! Ligne : 4"},
      {"main { parallelEffects Frame 0: { fade(30); } ; }",
       "CFXPerso::effet_parallel()\nFichier bad.ses : '{' manquante !! Ligne : 4"},
      {"main { parallelEffects { Frame 0: { fade(30); }\n; }",
       "CFXPerso::effet_parallel()\nFichier bad.ses : '}' manquante !! Ligne : 5"},
      {"main { parallelEffects { Frame x: { fade(30); } }; }",
       "CFXPerso::effet_parallel()\nFichier bad.ses : Num\xE9rique attendu !! Ligne : 4"},
      {"main { parallelEffects { Frame 0 { fade(30); } }; }",
       "CFXPerso::effet_parallel()\nFichier bad.ses : ':' manquants !! Ligne : 4"},
      {"main { loop { fade(30); }; }",
       "CFXPerso::Boucle()\nFichier bad.ses : '(' manquante !! Ligne : 4"},
      {"main { loop(2 { fade(30); }; }",
       "CFXPerso::Boucle()\nFichier bad.ses : ')' manquante !! Ligne : 4"},
  };
  for (const auto& c : cases) {
    Script("bad", head + c.main);
    // Trace and box records are both emptied before each script, so the position 0 and the count
    // of 1 checked below belong to this construction alone.
    trace->Take();
    platform::TakeBoxRecords();
    EXPECT_THROW(CFXPerso(&fxDecor, 12, "FX\\", "bad", entity.get()), std::domain_error) << c.main;
    const std::string traced = Warnings();
    // The order matters: the precise statement error must open the trace, ahead of the general
    // message naming the script, so that the cause is read first.
    EXPECT_EQ(traced.find(std::string("** WARNING: ") + c.message + "\r\n"), 0u) << c.main << "\n"
                                                                                 << traced;
    EXPECT_NE(traced.find("** WARNING: CFXPerso()\nScript : bad invalide !!\n\r\n"),
              std::string::npos)
        << c.main;
    EXPECT_NE(traced.find("** FATAL ERROR: CFXPerso()\nScript : bad invalide !!"),
              std::string::npos)
        << c.main;
    EXPECT_EQ(platform::TakeBoxRecords().size(), 1u) << c.main;
  }
  // A failed statement followed by "}" ends its block, which then reads well.
  Script("bad", head + "main { fade( }");
  CFXPerso quiet(&fxDecor, 12, "FX\\", "bad", entity.get());
  EXPECT_EQ(Warnings(),
            "** WARNING: CFXPerso::appel_effet()\nFichier bad.ses : Num\xE9rique attendu !! "
            "Ligne : 4\r\n");
  EXPECT_EQ(quiet.GetInstances().size(), 3u);
}

// Opens a save with its "FX" section ready to be written, so a test can save effects at once and
// then call Reopen to switch from writing to reading.
class CharacterSaveTest : public CharacterEffectTest {
 protected:
  void SetUp() override {
    CharacterEffectTest::SetUp();
    Put(0, "SAVES/USER03/readme.txt", "x");
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    // The interpreter's section comes first in every save.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 3);
    ASSERT_TRUE(CSaver::WriteSection("FX"));
  }
  // The saver and the restorer are used without an object, so an open one would carry over into
  // the next test. Which one is open depends on whether the test got as far as Reopen, so both are
  // checked.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    CharacterEffectTest::TearDown();
  }
  // The save must be closed before it is opened for reading. Leaves the restorer at the "FX"
  // section with an empty trace, and returns the raw bytes of the file for layout checks. It uses
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::string Reopen() {
    EXPECT_TRUE(CSaver::Close());
    EXPECT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    EXPECT_TRUE(CRestore::FindSection("FX", false));
    trace->Take();
    return testsupport::ReadFileBytes(
        (tmp.Path() / "overlay/c/GAME/SAVES/USER03/G07c.SAV").string());
  }
};

// What is saved is whether the effect was started, not how far it got. A started effect comes back
// as ended, so it does not play again, even though this mapping was still running when saved. One
// that was not started comes back neither started nor ended.
TEST_F(CharacterSaveTest, AStartedEffectComesBackEnded) {
  auto fx = Effect(std::string(kCharacterScroll) + "main { scroll(30); }");
  fx->Start();
  auto idle = Effect(std::string(kCharacterScroll) + "main { scroll(30); }", "repos");
  auto endless = Effect(std::string(kCharacterScroll) + "main { loop() { scroll(30); }; }", "sans_fin");
  ASSERT_TRUE(fx->Save());
  ASSERT_TRUE(endless->Save());  // writes nothing
  ASSERT_TRUE(idle->Save());
  const std::string text = Reopen();
  EXPECT_NE(text.find("[FX]\r\n\r\n\r\n    {\r\n        Class     \t\t\"CFXPerso\"\r\n"
                      "        ID        \t\t12\r\n        WasStarted\t\ttrue\r\n    }\r\n"
                      "\r\n    {\r\n"),
            std::string::npos)
      << text;
  // The endless effect was saved between the other two but has no block, so the second block read
  // is the idle one.
  const struct { bool started; } blocks[] = {{true}, {false}};
  for (const auto& b : blocks) {
    CStrn cls;
    uint32_t id = 0;
    ASSERT_TRUE(CRestore::NextObject(true, cls, id));
    EXPECT_EQ(cls.Compare("CFXPerso"), 0);
    EXPECT_EQ(id, 12u);
    auto back = Effect(std::string(kCharacterScroll) + "main { scroll(30); }", "retour");
    // NextObject has already read the class and ID, so Restore takes up the block at WasStarted.
    // It does not move past the block's end, hence the SkipBlock below.
    back->Restore();
    EXPECT_EQ(back->m_bWasStarted, b.started);
    EXPECT_EQ(back->m_bEnded, b.started);
    EXPECT_FALSE(back->m_bRunning);
    EXPECT_TRUE(CRestore::SkipBlock());  // the rest of the block is its owner's
  }
  CStrn cls;
  uint32_t id = 0;
  // Finding no third object confirms that the endless effect left nothing in the file.
  EXPECT_FALSE(CRestore::NextObject(true, cls, id));
}

TEST_F(CharacterSaveTest, AMissingWasStartedIsTracedAndCountsAsFalse) {
  // The block is written by hand to leave WasStarted out. The key "Class" is padded to ten
  // characters, the same width as "WasStarted", to match the layout of a real save.
  CSaver::BeginBlock();
  CSaver::WriteString("Class     ", "CFXPerso");
  CSaver::EndBlock();
  Reopen();
  CStrn cls;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, cls, id));
  auto back = Effect("main { }", "retour");
  back->Restore();
  EXPECT_FALSE(back->m_bWasStarted);
  EXPECT_FALSE(back->m_bEnded);
  // The literal is split after \xE9 because the next letter, c, is also a hexadecimal digit and
  // would be read as part of the escape.
  EXPECT_EQ(trace->Take(),
            "** WARNING: CFXPerso::Restore() : \xE9"
            "chec restauration cl\xE9 'WasStarted'...\n\r\n");
}

}  // namespace
