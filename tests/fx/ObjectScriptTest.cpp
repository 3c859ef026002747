// Object effect scripts: the object dialect of the language, the element check, and the
// templates handed back in the object's element order.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FxFixture.h"
#include "framework/DebugStream.h"
#include "fx/ObjetEffets.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

using fxtest::FxTest;

const char kScriptFade[] =
    "TRANSPARENCY = { fade : NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255 }\n";

std::string debugLines;
// Appends to a string at namespace scope, shared by the tests of this file; SetUp empties it so
// that one test does not see another's lines.
void KeepDebug(const char* text) { debugLines += text; }

class ObjectScriptTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    debugLines.clear();
    previous = Vexagen::SetDebugOutputFunction(KeepDebug);
  }
  // The earlier debug output function goes back in place, since the replacement is global and
  // would otherwise outlast the test.
  void TearDown() override {
    Vexagen::SetDebugOutputFunction(previous);
    FxTest::TearDown();
  }
  // Analyses the text for the object (the character entity unless given) and keeps the result.
  bool Analyse(const std::string& script, CEntite* object = nullptr, bool noObject = false) {
    // The size passed on is that of the script without this byte, so the '#' lies just past the
    // text and is not scanned.
    std::string text = script + '#';  // room for the lexer's NUL
    // A null object argument means the default character, so a separate flag is needed to hand the
    // analyser a real null.
    analyser = std::make_unique<CObjetEffets>(noObject ? nullptr
                                              : object ? object
                                                       : entity.get(),
                                              "FX\\");
    const bool ok = analyser->Analyse(text.data(), uint32_t(script.size()), "objet");
    // Copied after a refusal too, which lets the tests check that a refused script leaves no
    // templates.
    result = analyser->GetResult();
    analyser.reset();  // the result outlives the analysis
    return ok;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& s : result) names.push_back(s.name);
    return names;
  }
  Vexagen::DebugOutputFunction previous = nullptr;
  std::unique_ptr<CObjetEffets> analyser;
  std::vector<CFXElementScript> result;
};

// The effect is defined and called, yet the analysis succeeds without templates or warnings, so a
// true return alone does not mean that there is something to play.
TEST_F(ObjectScriptTest, AMainWithoutColonIsSkipped) {
  EXPECT_TRUE(Analyse(std::string(kScriptFade) + "main { fade(30); }"));
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(Warnings(), "");
}

TEST_F(ObjectScriptTest, TemplatesFollowTheObjectsElementOrder) {
  // The names are read from the entity because slot order need not be the order of the frames in
  // the scene text.
  const std::vector<std::string> meshes = MeshNames(entity.get());
  ASSERT_EQ(meshes.size(), 3u);
  // Named in the reverse of the element order, the frame without mesh among them.
  EXPECT_TRUE(Analyse(std::string(kScriptFade) + "main : x " + meshes[2] + ", vide, " + meshes[0] +
                      " { fade(12); }"));
  // The script gives meshes[2], vide, meshes[0] and the result is meshes[0], meshes[2]. The frame
  // "vide" exists, so it is accepted, but has no mesh and gets no template.
  EXPECT_EQ(Names(), (std::vector<std::string>{meshes[0], meshes[2]}));
  EXPECT_EQ(result[0].root, result[1].root);  // one program for the section
  EXPECT_EQ(result[0].element, nullptr);      // the instances look their element up
  ASSERT_EQ(result[0].refs.size(), 1u);
  EXPECT_EQ(result[0].refs[0].effect, result[1].refs[0].effect);
  EXPECT_EQ(result[0].refs[0].effect->m_nOwnerKind, CFXBase::kObject);
  EXPECT_EQ(result[0].refs[0].effect->m_pDriver, entity.get());
  EXPECT_EQ(result[0].refs[0].effect->m_nRate, 12);
  // The whole text is compared, so meshes[1], left out of the script, is the one frame reported;
  // "vide" causes no line. The file name in the message is the "objet" given to Analyse plus
  // ".ses".
  EXPECT_EQ(debugLines, "Warning!!!! la frame '" + meshes[1] +
                            "' de l'objet 'perso'\n n'est pas r\xE9"
                            "f\xE9renc\xE9"
                            "e dans le script 'objet.ses'\n");
}

// The name is repeated both inside one header and in a second main. Neither adds a template, and
// the later main's "other" does not replace "fade".
TEST_F(ObjectScriptTest, ANameGivenTwiceKeepsItsFirstTemplate) {
  const std::string tete = "tete";
  EXPECT_TRUE(Analyse(std::string(kScriptFade) +
                      "TRANSPARENCY = { other : NbKeys = 2 Degree0 = 0 Degree9 = 0 }\n"
                      "main : x tete, tete { fade(30); }\nmain : x tete { other(30); }"));
  ASSERT_EQ(Names(), std::vector<std::string>{tete});
  EXPECT_EQ(result[0].refs.at(0).name, "fade");
}

// A call starting with X_ or x_ becomes an element start step instead of an effect lookup, so
// these undefined names raise no error. The parallel step keeps an unset start, while its entry
// passes frame 40 down to the call inside it.
TEST_F(ObjectScriptTest, ElementStartsAndTheRateTokenRule) {
  EXPECT_TRUE(Analyse(std::string(kScriptFade) +
                      "main : x tete { X_foo; x_bar; parallelEffects { Frame 40: { fade(abc); } }; "
                      "}"));
  ASSERT_EQ(result.size(), 1u);
  const CFXScriptNode* block = result[0].root->m_Children.at(0).get();
  ASSERT_EQ(block->Count(), 3);
  const struct {
    int32_t kind;
    const char* name;
    int64_t start;
  } steps[] = {{CFXScriptStep::kElementStart, "X_foo", 0},
               {CFXScriptStep::kElementStart, "x_bar", 0},
               {CFXScriptStep::kParallel, "", CFXScriptStep::kUnsetStart}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(block->m_Children[i]->m_Step.kind, steps[i].kind);
    EXPECT_EQ(block->m_Children[i]->m_Step.name, steps[i].name);
    EXPECT_EQ(block->m_Children[i]->m_Step.start, steps[i].start);
  }
  const CFXScriptNode* entry = block->m_Children[2]->m_Children.at(0).get();
  EXPECT_EQ(entry->m_Step.start, 40);
  EXPECT_EQ(entry->m_Children.at(0)->m_Step.start, 40);  // the call inside the entry
  EXPECT_EQ(result[0].refs.at(0).effect->m_nRate, 30);   // an identifier gives 30

  // A number in the call sets the rate and anything else in first place leaves 30: (12) gives 12,
  // (;) gives 30, and (x, 7) gives 7 because the number after the comma still counts.
  const struct {
    const char* call;
    int32_t rate;
  } rates[] = {{"fade(12)", 12}, {"fade(x, 7)", 7}, {"fade(;)", 30}};
  for (const auto& r : rates) {
    EXPECT_TRUE(Analyse(std::string(kScriptFade) + "main : x tete { " + r.call + "; }"));
    ASSERT_EQ(result.size(), 1u) << r.call;
    EXPECT_EQ(result[0].refs.at(0).effect->m_nRate, r.rate) << r.call;
  }
}

TEST_F(ObjectScriptTest, WithoutAnObjectTheResultIsEmpty) {
  EXPECT_TRUE(Analyse(std::string(kScriptFade) + "main : x tete { fade(30); }", nullptr, true));
  EXPECT_TRUE(result.empty());
}

// The fixture's character has no frame "bras". The message must reach both the message box and the
// trace, and in the tests the end of the program shows as a std::domain_error.
TEST_F(ObjectScriptTest, AFrameTheObjectLacksEndsTheProgram) {
  // Drops boxes recorded earlier, so that the count of one below belongs to this script.
  platform::TakeBoxRecords();
  EXPECT_THROW(Analyse(std::string(kScriptFade) + "main : x tete, bras { fade(30); }"),
               std::domain_error);
  const auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, platform::NarrowToWide(
                               "CObjetEffets : La frame bras n'existe pas dans l'objet perso !!"));
  EXPECT_NE(Warnings().find("** FATAL ERROR: CObjetEffets : La frame bras n'existe pas dans "
                            "l'objet perso !!"),
            std::string::npos);
}

TEST_F(ObjectScriptTest, MessagesNameNoFileAndAnUnreadableMainIsRefused) {
  const std::string head = std::string(kScriptFade) + "\n";  // the main starts on line 3
  // Errors in a definition's fields warn and the analysis still succeeds; errors inside the main
  // program refuse the whole script. That difference is what the refused column records.
  const struct {
    const char* text;
    const char* message;
    bool refused;
  } cases[] = {
      {"TRANSPARENCY = { t : NbKeys 2 }",
       "CObjetEffets::lit_champs()\nFichier  : '=' manquant !! Ligne : 3", false},
      {"TRANSPARENCY = { t : Degree0 = 1, x }",
       "CObjetEffets::lit_champs()\n Fichier  : Num\xE9rique attendu !! Ligne : 3", false},
      {"main : x tete { fade(30) }", "CObjetEffets::Block()\nFichier  : ';' manquant !! Ligne : 3",
       true},
      {"main : x tete { fade(30);", "CObjetEffets::Block()\nFichier  : '}' manquante !! Ligne : 3",
       true},
      {"main : x tete { nope(30); }",
       "CObjetEffets::Appel_Effet()\nFichier  : Nom d'effet inconnu!! Ligne : 3", true},
      {"main : x tete { fade 30; }",
       "CObjetEffets::Appel_Effet()\nFichier  : '(' manquante !! Ligne : 3", true},
      {"main : x tete { fade(30, x); }",
       "CObjetEffets::Appel_Effet()\nFichier  : Num\xE9rique attendu !! Ligne : 3", true},
      {"main : x tete { fade(); }",
       "CObjetEffets::Appel_Effet()\nFichier  : ')' manquante !! Ligne : 3", true},
      {"main : x tete { parallelEffects Frame 0: { fade(30); }; }",
       "CObjetEffets::effet_parallel()\nFichier  : '{' manquante !! Ligne : 3", true},
      {"main : x tete { parallelEffects { Frame 0: { fade(30); } ; }",
       "CObjetEffets::effet_parallel()\nFichier  : '}' manquante !! Ligne : 3", true},
      {"main : x tete { parallelEffects { Frame : { fade(30); } }; }",
       "CObjetEffets::effet_parallel()\nFichier  : Num\xE9rique attendu !! Ligne : 3", true},
      {"main : x tete { parallelEffects { Frame 0 { fade(30); } }; }",
       "CObjetEffets::effet_parallel()\nFichier  : ':' manquants !! Ligne : 3", true},
      {"main : x tete { loop 2 { fade(30); }; }",
       "CObjetEffets::Boucle()\nFichier  : '(' manquante !! Ligne : 3", true},
      {"main : x tete { loop( { fade(30); }; }",
       "CObjetEffets::Boucle()\nFichier  : ')' manquante !! Ligne : 3", true},
  };
  for (const auto& c : cases) {
    // Empties the trace, so that the position 0 expected below means the first warning of this
    // script.
    Warnings();
    const bool ok = Analyse(head + c.text);
    const std::string traced = Warnings();
    EXPECT_EQ(traced.find(std::string("** WARNING: ") + c.message + "\r\n"), 0u) << c.text << "\n"
                                                                                 << traced;
    EXPECT_EQ(ok, !c.refused) << c.text;
    // The closing "invalide" line must appear exactly when the script is refused, so a field error
    // must not produce it.
    EXPECT_EQ(
        traced.find("** WARNING: CObjetEffets()\nScript : invalide !!\r\n") != std::string::npos,
        c.refused)
        << c.text;
    if (c.refused) EXPECT_TRUE(result.empty()) << c.text;
  }
}

}  // namespace

namespace {

// Programs are walked recursively: nesting beyond the limit is refused, not followed.
TEST_F(ObjectScriptTest, BlocksNestedTooDeepAreRefused) {
  // The depth counts blocks, the innermost included: nested(1) is "{ fade(30); }" and nested(3) is
  // "{ loop(1) { loop(1) { fade(30); }; }; }".
  const auto nested = [](int depth) {
    std::string text = std::string(kScriptFade) + "main : x tete ";
    for (int i = 1; i < depth; ++i) text += "{ loop(1) ";
    text += "{ fade(30); }";
    for (int i = 1; i < depth; ++i) text += "; }";
    return text;
  };
  // Both sides of the limit are tried: kMaxDepth blocks still give a template, one more is
  // refused.
  EXPECT_TRUE(Analyse(nested(CFXScriptAnalyse::kMaxDepth)));
  EXPECT_EQ(result.size(), 1u);
  Warnings();
  EXPECT_FALSE(Analyse(nested(CFXScriptAnalyse::kMaxDepth + 1)));
  EXPECT_EQ(Warnings().find("** WARNING: CObjetEffets::Block()\nFichier  : blocs trop "
                            "imbriqu\xE9s !! Ligne : 2\r\n"),
            0u);
}

}  // namespace
