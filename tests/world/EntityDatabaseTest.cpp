// The entity database: reading "Entite.cfg" and the definitions the object manager keeps.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeWorldServices.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "world/Entity.h"
#include "world/EventNames.h"
#include "world/ObjDef.h"
#include "world/ObjMan.h"
#include "world/ScriptObj.h"

namespace {

// The first line is the list's header and each following line one name, numbered from 0: "default"
// is 0 and "marche" is 1, the number the last test expects from FindEvent.
constexpr char kEvents[] = "\"#EVENT\"\n\"default\"\n\"marche\"\n";

// Returns the raw bytes with no conversion, so the UTF-16 test can widen them one at a time.
std::string Fixture() {
  return testsupport::ReadFileBytes(std::string(WORLD_SOURCE_DATA_DIR) + "/Entite.cfg");
}

// Every definition with its texts, parameters and sounds, one line each.
std::string Dump(const CObjMan& man) {
  // The result is a plain string that outlives the manager, so a dump can be taken, the manager
  // destroyed and the text compared with another manager's.
  std::string out;
  // This order fixes the order of the output: families, then types, then entities. The expected
  // text of the fixture test depends on it.
  const CNodeList* lists[] = {&man.m_FamilyDefs, &man.m_TypeDefs, &man.m_EntityDefs};
  for (const CNodeList* list : lists) {
    for (CNode* n = list->GetHead(); n; n = n->GetNext()) {
      // The static cast holds only while these lists contain nothing but CObjDef nodes.
      auto* def = static_cast<CObjDef*>(n);
      out += std::string(def->GetName()) + " " + std::to_string(def->m_nId) + " |";
      for (const auto& s : def->m_String) out += " '" + std::string(s.GetBuffer()) + "'";
      out += " |";
      for (int i = 0; i < CObjDef::kParams; ++i) out += " " + std::to_string(def->GetParam(i));
      // A sound is printed as list, name, id, three numbers, text and three flags run together. So
      // "[2 marche.wav 4 1 2 3 'marche' 001]" is a sound of list 2 with id 4, numbers 1, 2, 3, and
      // only m_bFlag set.
      for (int l = 0; l < SOUND_LISTS; ++l)
        for (CNode* s = def->m_Sounds[l].GetHead(); s; s = s->GetNext()) {
          auto* sd = static_cast<CSoundDef*>(s);
          out += " [" + std::to_string(l) + " " + sd->GetName() + " " + std::to_string(sd->m_nId) +
                 " " + std::to_string(sd->m_nNumber1) + " " + std::to_string(sd->m_nNumber2) + " " +
                 std::to_string(sd->m_nNumber3) + " '" + sd->m_Text.GetBuffer() + "' " +
                 std::to_string(sd->m_bSyncA) + std::to_string(sd->m_bSynchronised) +
                 std::to_string(sd->m_bFlag) + "]";
        }
      out += "\n";
    }
  }
  return out;
}

// Supplies the events file, the fake sound device and the effect log to managers built by Make.
// Such a manager keeps pointers into these members, so it must be destroyed before the fixture, as
// the tests' local unique_ptr ensures.
class EntityDatabaseTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // The events file has to be there before a manager is constructed, because the constructor
    // throws std::domain_error when it can't find it.
    Put(0, "OBJETS/events.txt", kEvents);
  }
  // A manager over the given database text, with the fakes.
  std::unique_ptr<CObjMan> Make(const std::string& text) {
    // Each call replaces the same database file, and a manager reads it only in Init. Where two
    // managers live in one test, the first must have run Init before the second is made.
    Put(0, "OBJETS/Entite.cfg", text);
    return std::make_unique<CObjMan>("OBJETS\\", nullptr, "events.txt", &sound,
                                     [this](CObjMan*, const char* path) {
                                       // The path is logged here and the fake receives the same
                                       // vector, so creation, effect definitions and deletion
                                       // appear in fxLog in the order they happen.
                                       fxLog.push_back(std::string("made ") + path);
                                       return new FakeFXMan(&fxLog);
                                     });
  }
  // The warning boxes shown since the last call, one text each.
  std::string Boxes() {
    std::string all;
    // Taking the records empties them, so each call reports only new boxes. The "|" after each
    // text keeps neighbouring boxes apart and makes their number visible in one comparison.
    for (const auto& box : platform::TakeBoxRecords())
      all += platform::WideToNarrow(box.text) + "|";
    return all;
  }
  testsupport::QuietPlatform quiet;
  FakeSoundMan sound;
  std::vector<std::string> fxLog;
};

// Three outcomes are told apart: Init returns true, Init returns false without an exception, or
// Init throws std::domain_error with the number of the offending line.
TEST_F(EntityDatabaseTest, HeadersKeysAndSyntaxErrors) {
  enum Outcome { kAccepted, kRefused, kSyntax };
  const struct {
    const char* what;
    const char* text;
    Outcome outcome;
    unsigned line;  // of the syntax error
  } cases[] = {
      {"signature followed by text", "SCRIPT_ENTITE v1.2\n[End]\n", kAccepted, 0},
      {"signature after comments and blanks", "// base\n\n  SCRIPT_ENTITE\n[END]\n", kAccepted, 0},
      {"lower-case signature", "script_entite\n[End]\n", kRefused, 0},
      {"signature not first", "[End]\nSCRIPT_ENTITE\n", kRefused, 0},
      {"empty file", "", kRefused, 0},
      {"end in lower case", "SCRIPT_ENTITE\n[end]\n", kAccepted, 0},
      {"End header with blanks inside", "SCRIPT_ENTITE\n[  End] trailing\n", kAccepted, 0},
      {"end in mixed case is no end", "SCRIPT_ENTITE\n[eNd]\n", kSyntax, 2},
      {"unknown header", "SCRIPT_ENTITE\n[Type]\n[Objet]\n[End]\n", kSyntax, 3},
      {"header without closing bracket", "SCRIPT_ENTITE\n[Type\n[End]\n", kSyntax, 2},
      {"empty header", "SCRIPT_ENTITE\n[]\n[End]\n", kSyntax, 2},
      {"key before any section", "SCRIPT_ENTITE\nNom \"a\"\n[End]\n", kSyntax, 2},
      {"unknown key", "SCRIPT_ENTITE\n[Type]\nCouleur 3\n[End]\n", kSyntax, 3},
      {"unquoted text", "SCRIPT_ENTITE\n[Type]\nNom Coffre\n[End]\n", kSyntax, 3},
      {"missing number", "SCRIPT_ENTITE\n\n[Type]\nID\n[End]\n", kSyntax, 4},
      {"missing end", "SCRIPT_ENTITE\n[Type]\nID 3\n", kSyntax, 3},
      {"lower-case keys", "SCRIPT_ENTITE\n[type]\nnom \"T\"\nid 4\n[End]\n", kAccepted, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto man = Make(c.text);
    // Both start in the failed state, so a throw leaves ok false, and a refusal differs from a
    // syntax error only by the empty error text.
    bool ok = false;
    std::string error;
    try {
      ok = man->Init();
    } catch (const std::domain_error& e) {
      error = e.what();
    }
    switch (c.outcome) {
      case kAccepted:
        EXPECT_TRUE(ok);
        EXPECT_EQ(error, "");
        break;
      case kRefused:
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "");
        // Refused quietly: no effect manager, no error text.
        EXPECT_TRUE(fxLog.empty());
        break;
      case kSyntax:
        EXPECT_EQ(error,
                  "Script entites,\n\n[ligne " + std::to_string(c.line) + "]: Erreur de syntaxe.");
        break;
    }
    // The manager goes before the log is cleared, because deleting its effect manager adds a
    // "deleted" entry. In the other order that entry would remain and break the empty-log check of
    // a later refused row.
    man.reset();
    fxLog.clear();
  }
  // The lower-case keys made a definition.
  auto man = Make("SCRIPT_ENTITE\n[type]\nnom \"T\"\nid 4\n[End]\n");
  // The ASSERT forms stop the test here, since the next lines dereference what the lookup returns.
  ASSERT_TRUE(man->Init());
  ASSERT_NE(man->FindTypeDef(4), nullptr);
  EXPECT_STREQ(man->FindTypeDef(4)->GetName(), "T");
}

// An absent database makes Init return false with a trace message, whereas an absent events file
// already makes the constructor throw.
TEST_F(EntityDatabaseTest, MissingFileIsRefused) {
  // Built directly and not through Make, which would write the very file that has to be missing.
  CObjMan man("OBJETS\\", nullptr, "events.txt", &sound);
  EXPECT_FALSE(man.Init());
  EXPECT_NE(trace->Take().find("Entite.cfg]::Load () : file not found"), std::string::npos);
}

// Loads the whole fixture once and checks what comes out of it: folders, unit, definitions,
// reports, effects and sound session. In the dump, parameter 0 links the levels: Wen has 10, the
// id of type Heros, and Heros has 1, the id of family Humain. Coffre names no family, so it gets
// id 2, the first one free after Humain. Parameter 7 of a type is 1 with a family of its own and 0
// with an orphan one.
TEST_F(EntityDatabaseTest, FixtureDefinitionsFoldersUnitAndEffects) {
  auto man = Make(Fixture());
  ASSERT_TRUE(man->Init());
  EXPECT_STREQ(man->m_MeshFolder, "MESH\\");
  EXPECT_STREQ(man->m_AnimFolder, "ANIM\\");
  EXPECT_STREQ(man->m_TextureFolder, "TEX\\");
  EXPECT_STREQ(man->m_AutoFolder, "AUTO\\");
  EXPECT_STREQ(man->m_ProgramFolder, "PROG\\");
  EXPECT_STREQ(man->m_SoundFolder, "SONS\\");
  EXPECT_STREQ(man->m_IconFolder, "ICONES\\");
  // Comes from the fixture's Config section. It differs from the default of 10, so a unit that was
  // not read would show.
  EXPECT_EQ(man->m_nUnit, 12);

  // The parameter rows of one type and one entity; a type without Shade counts as shaded, one
  // without Squelette gets an orphan family after the used ids.
  EXPECT_EQ(
      Dump(*man),
      "Humain 1 | 'humain.aut' '' '' '' | 0 0 0 0 0 0 0 0 0 0 0 [0 pas.wav 3 10 20 30 '' 001]\n"
      "Orphelin002 2 | '' '' '' '' | 0 0 0 0 0 0 0 0 0 0 0\n"
      "Heros 10 | 'heros.aut' 'heros_anim' 'heros.ico' '' | 1 110 300 45 20 1 0 1 1 0 0"
      " [2 marche.wav 4 1 2 3 'marche' 001] [2 course.wav 5 4 5 6 'course' 001]\n"
      "Coffre 20 | '' '' '' '' | 2 -1 -1 -1 -1 -1 1 0 -1 -1 0\n"
      "Wen 100 | '' '' '' 'wen' | 10 100 250 90 30 1 1 101 0 0 3"
      " [4 coup.wav 6 11 12 1 'coup' 111]\n"
      "Coffre1 200 | '' '' '' 'objet_int' | 20 -1 -1 -1 -1 -1 -1 -1 0 0 -1\n");

  // Incorrect definitions are reported one by one and left out; the others still load.
  const std::string log = trace->Take();
  // The literals are split after \xE9 because a hex escape takes in every hex digit that follows.
  // Without the split, the "f" of "finie" or the "e" of "es" would become part of the escape.
  for (const char* text : {"famille du type Inconnue pas d\xE9"
                           "finie...",
                           "[Fantome] : type \"Spectre\" pas d\xE9"
                           "fini...",
                           "d\xE9"
                           "finition objet #3 incorrecte...",
                           "d\xE9"
                           "finition effet #2 incorrecte...",
                           "INFO: base de donn\xE9"
                           "es entit\xE9s = OK"})
    EXPECT_NE(log.find(text), std::string::npos) << text;
  // The fixture sets a unit, so the warning about a missing one must not appear.
  EXPECT_EQ(log.find("pas d'unit"), std::string::npos);
  // Every incorrect definition gives one box, in the order they are met. The closing INFO line
  // goes to the trace only, so it is absent here.
  EXPECT_EQ(Boxes(),
            "Script Entit\xE9s:\nfamille du type Inconnue pas d\xE9"
            "finie...|"
            "Script Entit\xE9s:\n[Fantome] : type \"Spectre\" pas d\xE9"
            "fini...|"
            "Script Entit\xE9s:\nd\xE9"
            "finition objet #3 incorrecte...|"
            "Script Entit\xE9s:\nd\xE9"
            "finition effet #2 incorrecte...|");

  // The effect manager over the effects file, then the instances (Taille 100 and Radius 0 when
  // absent); the sound session over the sounds folder.
  EXPECT_EQ(fxLog, (std::vector<std::string>{"made OBJETS\\effets.txt", "define 7 feu 3 50 10",
                                             "define 8 fumee 0 100 0"}));
  // The session path is the manager's base folder followed by m_SoundFolder.
  EXPECT_EQ(sound.sessions, std::vector<std::string>{"OBJETS\\SONS\\"});
  ASSERT_NE(man->m_pSoundSession, nullptr);
  man.reset();
  // The log belongs to the fixture, so it can still be read after the manager is gone. Its last
  // entry proves that the manager deleted the effect manager it was given.
  EXPECT_EQ(fxLog.back(), "deleted");
}

// The same database gives different sound definitions depending on the state of the device, which
// is set before the manager is made.
TEST_F(EntityDatabaseTest, SoundsFollowTheDevice) {
  // Emulated 3D takes the "_E" keys.
  sound.mode = ISoundMan::kEmulated3D;
  auto emulated = Make(Fixture());
  ASSERT_TRUE(emulated->Init());
  const std::string dump = Dump(*emulated);
  EXPECT_NE(dump.find("[0 pas_e.wav 3 11 21 31 '' 001]"), std::string::npos) << dump;
  EXPECT_NE(dump.find("[2 marche_e.wav 4 7 8 9 'marche' 001]"), std::string::npos);
  // "course" has no "_E" key in the fixture, so it is left out altogether; the plain sound is not
  // used in its place.
  EXPECT_EQ(dump.find("course"), std::string::npos);
  // On the other device this entry reads "[4 coup.wav 6 11 12 1 'coup' 111]". Here the last number
  // is 0 and m_bSyncA is off as well.
  EXPECT_NE(dump.find("[4 coup_e.wav 6 13 14 0 'coup' 011]"), std::string::npos);
  emulated.reset();

  // A closed device: no sound definition, no session.
  sound.open = false;
  // The first manager opened a session, so the record is emptied; otherwise the check below would
  // see that one.
  sound.sessions.clear();
  auto closed = Make(Fixture());
  ASSERT_TRUE(closed->Init());
  // Dump writes a bracket only in front of a sound, so a dump with no bracket has no sound in any
  // list.
  EXPECT_EQ(Dump(*closed).find('['), std::string::npos);
  EXPECT_TRUE(sound.sessions.empty());
  EXPECT_EQ(closed->m_pSoundSession, nullptr);
}

// The reader must accept a UTF-16 file and end up with the same definitions as from the one-byte
// text.
TEST_F(EntityDatabaseTest, Utf16CopyGivesTheSameDefinitions) {
  auto narrow = Make(Fixture());
  ASSERT_TRUE(narrow->Init());
  const std::string expected = Dump(*narrow);
  narrow.reset();

  // FF FE is the byte order mark of little-endian UTF-16.
  std::string wide = "\xFF\xFE";
  for (char c : Fixture()) {
    // The low byte comes first and the high byte is zero, so "S" becomes 53 00 and a byte E9
    // becomes U+00E9.
    wide += c;
    wide += '\0';
  }
  auto copy = Make(wide);
  ASSERT_TRUE(copy->Init());
  EXPECT_EQ(Dump(*copy), expected);
  // Dump does not print the unit, so it is compared on its own.
  EXPECT_EQ(copy->m_nUnit, 12);
}

// Covers the id search for orphan families, the default unit and keys given twice in one section.
TEST_F(EntityDatabaseTest, OrphanFamiliesUnitDefaultAndRepeatedKeys) {
  auto man = Make(
      "SCRIPT_ENTITE\n"
      "[Type a]\nNom \"A\"\nID 1\n"
      "[Type b]\nNom \"B\"\nID 2\n"
      "[Squelette]\nNom \"Os\"\nID 5\n"
      "[Type c]\nNom \"C\"\nID 3\nSquelette \"os\"\n"
      "[Config]\nID 3\nUnit 7\n"
      "[End]\n");
  ASSERT_TRUE(man->Init());
  // The two types without Squelette take orphan families 1 and 2 (families come first, "Os"
  // holds 5).
  EXPECT_STREQ(man->FindFamilyDef(1)->GetName(), "Orphelin001");
  EXPECT_STREQ(man->FindFamilyDef(2)->GetName(), "Orphelin002");
  // Types a and b point at their own new families, the lowest ids not in use. Type c names "os" in
  // lower case and still finds "Os", so it gets 5 and, unlike the orphans, a 1 in parameter 7.
  EXPECT_EQ(man->FindTypeDef(1)->GetParam(0), 1);
  EXPECT_EQ(man->FindTypeDef(2)->GetParam(0), 2);
  EXPECT_EQ(man->FindTypeDef(3)->GetParam(0), 5);
  EXPECT_EQ(man->FindTypeDef(3)->GetParam(7), 1);
  // The unit of a Config section other than id 0 is not read.
  EXPECT_EQ(man->m_nUnit, 10);
  EXPECT_NE(trace->Take().find("** WARNING: CObjMan::Init() : pas d'unit\xE9 d\xE9"
                               "finie..."),
            std::string::npos);

  // A repeated ID: the definition takes the first, the section keeps the last.
  auto repeated = Make(
      "SCRIPT_ENTITE\n[Config]\nID 3\nID 0\nUnit 7\n"
      "[Squelette]\nNom \"Os\"\nID 4\nID 6\n[End]\n");
  ASSERT_TRUE(repeated->Init());
  // The Config section ends up with id 0, its last, so Unit 7 is read where the first text fell
  // back to 10. The family is registered under its first id, 4.
  EXPECT_EQ(repeated->m_nUnit, 7);
  EXPECT_STREQ(repeated->FindFamilyDef(4)->GetName(), "Os");
}

// Fills ids 1 to 512 so that the only type, which names no family, must be given 513.
TEST_F(EntityDatabaseTest, OrphanIdsGoOnPastFiveHundredTwelve) {
  std::string text = "SCRIPT_ENTITE\n";
  for (int id = 1; id <= 512; ++id)
    text += "[Squelette]\nNom \"F" + std::to_string(id) + "\"\nID " + std::to_string(id) + "\n";
  text += "[Type]\nNom \"T\"\nID 1\n[End]\n";
  auto man = Make(text);
  ASSERT_TRUE(man->Init());
  EXPECT_EQ(man->FindTypeDef(1)->GetParam(0), 513);
  EXPECT_STREQ(man->FindFamilyDef(513)->GetName(), "Orphelin513");
  // Family 512 is still the database's own.
  EXPECT_STREQ(man->FindFamilyDef(512)->GetName(), "F512");
}

// Reads the file with CScriptObj alone, without a manager, to check the return values and what the
// output arguments hold after a failure.
TEST_F(EntityDatabaseTest, ReaderAccessors) {
  Put(0, "OBJETS/Entite.cfg", Fixture());
  CScriptObj script("OBJETS\\Entite.cfg");
  ASSERT_TRUE(script.Load());
  // Counts sections as they stand in the file. The third, index 2, is included although GetEffect
  // refuses it further down.
  EXPECT_EQ(script.GetSectionCount(SECTION_VFX), 3);
  CScriptSection* section = nullptr;
  CStrn name;
  int32_t id = 0;
  ASSERT_TRUE(script.GetSection(SECTION_ENTITE, 0, section, name, id));
  EXPECT_STREQ(section->GetName(), "Entite 1");
  EXPECT_STREQ(name, "Wen");
  EXPECT_EQ(id, 100);
  // A section without Nom: no section, an empty name.
  EXPECT_FALSE(script.GetSection(SECTION_ENTITE, 3, section, name, id));
  EXPECT_EQ(section, nullptr);
  EXPECT_STREQ(name, "");
  EXPECT_FALSE(script.GetSection(SECTION_ENTITE, 9, section, name, id));
  // An index past the last section also resets the id, so the 100 read earlier does not survive.
  EXPECT_EQ(id, -1);

  CScriptSection* type = script.GetSectionAt(SECTION_TYPE, 0);
  int32_t number = 0;
  EXPECT_FALSE(script.GetNumber(type, KEY_CIBLE, 0, 0, number));
  EXPECT_EQ(number, -1);
  // The arguments after the key are the occurrence of that key and the field in it, both from 0.
  // Occurrence 1 is the "course" sound: field 5 is its last number, 6, and field 2 its file name.
  EXPECT_TRUE(script.GetNumber(type, KEY_STATSOUND, 1, 5, number));
  EXPECT_EQ(number, 6);
  EXPECT_TRUE(script.GetText(type, KEY_STATSOUND, 1, 2, name));
  EXPECT_STREQ(name, "course.wav");
  // There are only two occurrences, so index 2 fails and clears the name left by the call before.
  EXPECT_FALSE(script.GetText(type, KEY_STATSOUND, 2, 2, name));
  EXPECT_STREQ(name, "");
  // The two results match the definitions made for Heros: two sounds on the normal device and one
  // under emulated 3D.
  EXPECT_EQ(script.GetSoundCount(SECTION_TYPE, 0, KEY_STATSOUND, false), 2);
  EXPECT_EQ(script.GetSoundCount(SECTION_TYPE, 0, KEY_STATSOUND, true), 1);
  EXPECT_TRUE(script.GetPath(KEY_EFFET, name));
  EXPECT_STREQ(name, "effets.txt");
  int32_t flags, size, radius;
  ASSERT_TRUE(script.GetEffect(1, name, id, flags, size, radius));
  // A missing size or radius is -1 at this level. The manager turns them into 100 and 0, as in
  // "define 8 fumee 0 100 0".
  EXPECT_EQ(std::vector<int32_t>({id, flags, size, radius}), std::vector<int32_t>({8, 0, -1, -1}));
  EXPECT_FALSE(script.GetEffect(2, name, id, flags, size, radius));
}

// Checks the manager before Init: the global pointer, the events list and which listed entities it
// deletes.
TEST_F(EntityDatabaseTest, ManagerShellEventsPointerAndOwnership) {
  EXPECT_THROW(CObjMan("OBJETS\\", nullptr, "absent.txt"), std::domain_error);
  // A constructor that throws must leave the global pointer null, not aimed at an object that
  // never came to exist.
  EXPECT_EQ(TheObjMan, nullptr);

  const int32_t grey[3] = {64, 64, 64};
  CFrame spawn;
  // Returns a bare pointer. The manager deletes those put in the character and object lists; the
  // test deletes the one in the effects list.
  auto make = [&](const char* name, int32_t id) {
    return new CEntite(nullptr, name, "per", id, nullptr, nullptr, 0, 0, spawn, 100, 0.0f, 0.0f,
                       0.0f, -1, 0, 0, grey, grey);
  };
  {
    auto man = Make("SCRIPT_ENTITE\n[End]\n");
    EXPECT_EQ(TheObjMan, man.get());
    ASSERT_NE(man->m_pEvents, nullptr);
    EXPECT_EQ(man->m_pEvents->FindEvent("marche"), 1);
    EXPECT_FALSE(man->m_bFrozen);
    // Before Init nothing is read: empty folders, no unit.
    EXPECT_TRUE(man->m_MeshFolder.IsEmpty());
    EXPECT_EQ(man->m_nUnit, 0);

    // A character holding a listed object on a frame (link not owned): the list deletes the
    // object, the holder does not delete it a second time.
    CEntite* hero = make("heros", 1);
    CEntite* torch = make("torche", 2);
    CEntite* effect = make("effet", 3);
    // Declared after man, so it would be destroyed first at the end of the block. The explicit
    // reset below deletes the entities while the frame linked to the torch still exists.
    CFrame hand;
    man->AddToList(LIST_CHARACTERS, hero);
    man->AddToList(LIST_OBJECTS, torch);
    man->AddToList(LIST_EFFECTS, effect);
    hero->LinkToFrame(torch, &hand, false);
    man.reset();
    EXPECT_EQ(TheObjMan, nullptr);
    // The effects' list only refers to its entities.
    EXPECT_FALSE(effect->m_bListed);
    // The entity survived its manager, so the test still owns it and must free it.
    delete effect;
  }
}

}  // namespace
