// An entity's block of a saved game: the text written, and what reading it back restores.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "ObjManFixture.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

using namespace objmantest;

// Save and Open are the two halves of a round trip. Save writes real entities through CSaver into
// slot 7 and hands back the section's text. Open puts such text, or a hand-written one, into slot
// 8 and leaves CRestore at its start. Next then steps to the entity's block, and only after that
// can a test call Restore on the entity. Writer and reader are used through static calls, so their
// open state is shared by all the tests.
class EntitySaveTest : public ObjManTest {
 protected:
  // A failed ASSERT leaves a test early with its archive still open. Closing both here, before the
  // base class tears down, keeps that state out of the next test.
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    ObjManTest::TearDown();
  }
  // Writes the entities' blocks in a section and returns the archive's text from the section on.
  std::string Save(std::initializer_list<CEntite*> entities) {
    // The empty file makes the folder of user 3 exist before the archive is created in it.
    Put(0, "SAVES/USER03/readme.txt", "");
    EXPECT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    WriteIntSection();
    CSaver::WriteSection("Eng");
    for (CEntite* e : entities) EXPECT_TRUE(e->Save());
    // The archive is closed before its text is read back from disk.
    EXPECT_TRUE(CSaver::Close());
    const std::string all = testsupport::ReadFileBytes(Archive("G07"));
    const size_t at = all.find("[Eng]");
    // Without the section the whole archive is returned, so that a failing comparison shows what
    // was written instead.
    return at == std::string::npos ? all : all.substr(at);
  }
  // Writes an archive of that section text and opens it at the section's first object.
  void Open(const std::string& section) {
    Put(0, "SAVES/USER03/readme.txt", "");
    // CSaver writes the start of the archive, so the tests need to spell out only the section they
    // are about. Slot 8 keeps it apart from the slot 7 archive that Save leaves behind.
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 8, nullptr, false));
    WriteIntSection();
    ASSERT_TRUE(CSaver::Close());
    const std::string path = Archive("G08");
    std::string all = testsupport::ReadFileBytes(path);
    // The text must bring its own "[Eng]" line and CR LF line ends. What Save returns has both,
    // and Lines adds the line ends to hand-written blocks.
    all += section;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before CRestore opens it. Binary mode keeps the CR LF pairs as they are.
    std::ofstream(path, std::ios::binary) << all;
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 8, false)) << trace->Take();
    ASSERT_TRUE(CRestore::FindSection("Eng", false));
  }
  // The interpreter's section comes first in every save.
  static void WriteIntSection() {
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
  }
  // The host path of the slot's archive.
  std::string Archive(const std::string& slot) {
    // Only the start of the file name, such as "G07", and its extension are compared, so the rest
    // of the name may be anything. rfind from position 0 can match nowhere but at the start.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.Path()))
      if (entry.path().filename().string().rfind(slot, 0) == 0 &&
          entry.path().extension() == ".SAV")
        return entry.path().string();
    ADD_FAILURE() << "no archive " << slot;
    return "";
  }
  // Opens the archive at the next "Entite" block.
  void Next() {
    CStrn className;
    uint32_t id = 0;
    ASSERT_TRUE(CRestore::NextObject(true, className, id));
    ASSERT_TRUE(className == "Entite");
  }
  static CVector Position(CEntite& e) {
    CVector p;
    e.m_pReference->GetPosition(p, RootFrame);
    return p;
  }
};

// CR LF line ends and the section's indentation, for goldens written as plain lines.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  // The last line gets its CR LF too, so more text can be appended directly to the result.
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

TEST_F(EntitySaveTest, TheBlockOfALoadedCharacter) {
  RecordingEntite* hero = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  // Positions are saved as whole thousandths: 2.25 is written as 2250, -0.5 as -500, and 0.0004 is
  // less than half a thousandth and becomes 0.
  hero->m_pReference->SetPosition(RootFrame, CVector(2.25f, -0.5f, 0.0004f));
  hero->m_pReference->SetRotation(RootFrame, CQuaternion(0, 0, 0, 1));
  // Mod is written unsigned, so -1 appears in the block as 4294967295.
  hero->m_nMod = -1;
  hero->m_nArea = 3;
  hero->m_bCourse = true;
  // The two maps share the key "peau" and end up in one "Ambient" block: the diffuse tint gives Ri
  // to Ai, the ambient colour Rs to As.
  type->m_DiffuseTints["peau"] = CColor(1.0f, 0.5f, 0.25f, 1.0f);
  type->m_AmbientColours["peau"] = CColor(0.2f, 0.3f, 0.4f, 1.0f);
  const std::string text = Save({hero});
  // Cutting at the first brace drops the section's own line. The comparison runs to the end of the
  // archive, so anything written after the block fails it too.
  const std::string block = text.substr(text.find("    {"));
  // The block and its material, keys padded as written.
  EXPECT_EQ(block, Lines({"    {",
                          "        Class  \t\t\"Entite\"",
                          "        ID     \t\t100",
                          "        Name   \t\t\"heros\"",
                          "        Active \t\ttrue",
                          "        Visible\t\ttrue",
                          "        Valid  \t\ttrue",
                          "        RndAni \t\ttrue",
                          "        ColDec \t\ttrue",
                          "        ColEnt \t\ttrue",
                          "        ColBox \t\tfalse",
                          "        Area   \t\t3",
                          "        Mod    \t\t4294967295",
                          "        VFX    \t\t4294967295",
                          "        RunAni \t\tfalse",
                          "        ObjType\t\t256",
                          "        HasArc\t\tfalse",
                          "        PrendArc\t\tfalse",
                          "        RangeArc\t\tfalse",
                          "        Course\t\ttrue",
                          "        CourseM2\t\tfalse",
                          "        Trans\t\t2250 -500 0",
                          "        Orient\t\t0 0 0 1000",
                          "        AState\t\t\"pause\"",
                          "",
                          "        {",
                          "            Class\t\t\"Ambient\"",
                          "            Name\t\t\"peau\"",
                          "            Ri\t\t1000",
                          "            Gi\t\t500",
                          "            Bi\t\t250",
                          "            Ai\t\t1000",
                          "            Rs\t\t200",
                          "            Gs\t\t300",
                          "            Bs\t\t400",
                          "            As\t\t1000",
                          "        }",
                          "    }"}));
}

TEST_F(EntitySaveTest, ValuesComeBackAsTheySavedThem) {
  RecordingEntite* hero = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  hero->m_pReference->SetPosition(RootFrame, CVector(2.25f, -0.5f, 0.0004f));
  hero->m_nMod = -1;
  hero->m_nVFX = 12;
  hero->m_bHasArc = true;
  hero->m_bPrendArc = true;
  hero->m_bCourseM2 = true;
  hero->m_nBowState = 3;
  hero->m_bColDec = false;
  hero->m_bVisible = false;
  // The pelvis stands at (1, 2, 3) from the entity, so its world point is (3.25, 1.5, 3.0004),
  // which in thousandths is 3250 1500 3000.
  hero->m_SkeletonSet.AddElement("Bip01 Pelvis", nullptr, CVector(1, 2, 3), CQuaternion(), 1.0f);
  const std::string text = Save({hero});

  // A fresh entity of the same id takes everything back but the bow's sequence state.
  man->ReleaseEntite(LIST_CHARACTERS, 100);
  RecordingEntite* again = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  // The new pelvis starts with no offset, so the point checked below can only come from the save.
  CFrameElement& pelvis =
      again->m_SkeletonSet.AddElement("Bip01 Pelvis", nullptr, CVector(), CQuaternion(), 1.0f);
  // The hero was saved in "pause". Starting the new one in "marche" shows that the state is really
  // restored and not just left as loaded.
  again->SetState("marche", false);
  Open(text);
  Next();
  ASSERT_TRUE(again->Restore());
  const CVector p = Position(*again);
  EXPECT_EQ(p.x, 2.25f);
  EXPECT_EQ(p.y, -0.5f);
  // The 0.0004 was lost in the rounding to thousandths, so an exact 0 is expected here.
  EXPECT_EQ(p.z, 0.0f);
  EXPECT_EQ(again->m_nMod, -1);
  EXPECT_EQ(again->m_nVFX, 12);
  EXPECT_TRUE(again->m_bHasArc && again->m_bPrendArc && again->m_bCourseM2);
  EXPECT_FALSE(again->m_bColDec);
  EXPECT_FALSE(again->m_bVisible);
  EXPECT_EQ(again->m_nBowState, 0);
  EXPECT_EQ(again->m_StateName, "pause");
  // The pelvis goes back to the world point it was saved at, in thousandths.
  CVector bip;
  pelvis.frame.GetPosition(bip, RootFrame);
  EXPECT_NEAR(bip.x, 3.25f, 1e-4);
  EXPECT_NEAR(bip.y, 1.5f, 1e-4);
  EXPECT_NEAR(bip.z, 3.0f, 1e-4);
  EXPECT_NE(trace->Take().find("INFO: CEntite[100]::Restore()...\n"), std::string::npos);
}

TEST_F(EntitySaveTest, MissingKeysKeepTheFieldsAndTheLoadedState) {
  RecordingEntite* e = Add(LIST_CHARACTERS, "garde", "per_garde", 7, 4);
  // A state other than the "pause" a loaded character starts in, so that a reset to the default
  // would show.
  e->SetState("marche", false);
  e->m_nArea = 5;
  // Empties the trace, so that the checks below see only what Open, Next and Restore write.
  trace->Take();
  Open(Lines({"[Eng]", "    {", "        Class\t\t\"Entite\"", "        ID\t\t7",
              "        Active\t\tfalse", "    }"}));
  Next();
  ASSERT_TRUE(e->Restore());
  const std::string t = trace->Take();
  EXPECT_FALSE(e->m_bActive);  // Active changed: Enable ran
  EXPECT_NE(t.find("entit\xE9 #7 devient inactive"), std::string::npos) << t;
  EXPECT_EQ(e->m_StateName, "marche");
  EXPECT_EQ(e->m_nArea, 5);
  // Each literal is split after \xE9 because a hex escape takes in every hex digit that follows,
  // and the "c" of "chec" is one. The first warning names the entity by its number, the later ones
  // by its name.
  for (const char* line : {"** WARNING: CEntite[7]::Restore() : \xE9"
                           "chec restauration cl\xE9 'Visible'...\n",
                           "** WARNING: CEntite[ 'garde' ]::Restore() : \xE9"
                           "chec restauration cl\xE9 'RndAni'...\n",
                           "** WARNING: CEntite[ 'garde' ]::Restore() : \xE9"
                           "chec restauration cl\xE9 'Trans'...\n",
                           "** WARNING: CEntite[ 'garde' ]::Restore() : \xE9"
                           "chec restauration cl\xE9 'Orient'...\n"})
    EXPECT_NE(t.find(line), std::string::npos) << line;
}

TEST_F(EntitySaveTest, AHeldObjectGoesBackIntoItsHoldersSlot) {
  RecordingEntite* hero = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  RecordingEntite* sword = Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  ASSERT_TRUE(hero->AttachAccess(sword, 2));
  const std::string text = Save({sword});
  // The held object's block records the holder's id and then the slot: 100 is the hero, 2 the
  // slot.
  EXPECT_NE(text.find("Parent\t\t100 2\r\n"), std::string::npos) << text;
  // The slot is emptied first, so that finding the sword in it afterwards is the work of Restore.
  ASSERT_TRUE(hero->DetachAccess(2));
  ASSERT_EQ(hero->m_pAttached[2], nullptr);
  Open(text);
  Next();
  ASSERT_TRUE(sword->Restore());
  EXPECT_EQ(hero->m_pAttached[2], sword);
}

TEST_F(EntitySaveTest, AParentThatIsNotThereAttachesNothing) {
  RecordingEntite* hero = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  RecordingEntite* sword = Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  // In turn: an id no entity has, a slot the holder does not have, and a slot of -1 as it reads
  // when written unsigned.
  for (const char* parent : {"555 2", "100 7", "100 4294967295"}) {
    SCOPED_TRACE(parent);
    // The temporary string lives until the end of the whole statement, so the pointer stays valid
    // while Lines copies it.
    Open(Lines({"[Eng]", "    {", "        Class\t\t\"Entite\"", "        ID\t\t300",
                (std::string("        Parent\t\t") + parent).c_str(), "    }"}));
    Next();
    trace->Take();
    // A bad holder is only warned about: Restore still succeeds.
    ASSERT_TRUE(sword->Restore());
    for (CEntite* held : hero->m_pAttached) EXPECT_EQ(held, nullptr);
    EXPECT_NE(trace->Take().find("::Restore() : porteur #"), std::string::npos);
    CRestore::Close();
  }
}

// A save may give a held object an effect set that is not its holder's (or the holder one of
// its own): the attach drops the object's, and the object and what it holds take the holder's.
TEST_F(EntitySaveTest, AHeldObjectTakesItsHoldersEffectSet) {
  RecordingEntite* hero = Add(LIST_CHARACTERS, "heros", "wen_heros", 100, 4);
  RecordingEntite* sword = Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  RecordingEntite* gem = Add(LIST_OBJECTS, "gemme", "objet_int", 301, 4);
  ASSERT_TRUE(sword->AttachAccess(gem, 1));
  // A warning is expected when the sword or the gem has a set of its own that differs from the
  // hero's. With the hero at 5, a sword at 7 warns, and so does a sword at 5 holding a gem at 9. A
  // sword at 4294967295, which is -1, has no set to lose and takes the 5 silently.
  const struct {
    int32_t hero;
    const char* swordVfx;
    int32_t gem;  // what the gem's own block of the same save gave it
    bool warned;
  } cases[] = {{-1, "7", -1, true},
               {5, "7", 5, true},
               {5, "5", 9, true},
               {5, "5", 5, false},
               {5, "4294967295", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.swordVfx);
    // Set anew each round, since the round before left the gem with its holder's set.
    hero->m_nVFX = c.hero;
    gem->m_nVFX = c.gem;
    Open(Lines({"[Eng]", "    {", "        Class\t\t\"Entite\"", "        ID\t\t300",
                (std::string("        VFX\t\t") + c.swordVfx).c_str(),
                "        Parent\t\t100 2", "    }"}));
    Next();
    trace->Take();
    ASSERT_TRUE(sword->Restore());
    EXPECT_EQ(hero->m_pAttached[2], sword);
    EXPECT_EQ(sword->m_nVFX, c.hero);
    EXPECT_EQ(gem->m_nVFX, c.hero);
    EXPECT_EQ(trace->Take().find("::AttachAccess (\"epee\") : VFX ") != std::string::npos, c.warned);
    // Frees slot 2 for the next round's attach.
    ASSERT_TRUE(hero->DetachAccess(2));
    CRestore::Close();
  }
  // A holder that the entity itself holds would make the attachments go round: refused.
  ASSERT_TRUE(hero->AttachAccess(sword, 2));
  Open(Lines({"[Eng]", "    {", "        Class\t\t\"Entite\"", "        ID\t\t100",
              "        Parent\t\t300 1", "    }"}));
  Next();
  trace->Take();
  ASSERT_TRUE(hero->Restore());
  EXPECT_EQ(hero->m_pHolder, nullptr);
  EXPECT_NE(trace->Take().find("::Restore() : porteur #300 (lien 1) inexistant"),
            std::string::npos);
  CRestore::Close();
}

TEST_F(EntitySaveTest, MaterialBlocksSetTheTypesColours) {
  RecordingEntite* e = Add(LIST_CHARACTERS, "garde", "per_garde", 7, 4);
  // Gives the material four known base colours, so that the ones missing from the block can be
  // told from the one that is saved.
  type->m_AmbientColours["cuir"] = CColor(0.1f, 0.2f, 0.3f, 0.4f);
  // Three things are checked at once: a material block with only part of its base colour, a nested
  // block of another class that must be passed over, and a following block that Restore must not
  // run into.
  Open(Lines({"[Eng]",
              "    {",
              "        Class\t\t\"Entite\"",
              "        ID\t\t7",
              "        {",
              "            Class\t\t\"Ambient\"",
              "            Name\t\t\"cuir\"",
              "            Ri\t\t1000",
              "            Gi\t\t750",
              "            Bi\t\t500",
              "            Ai\t\t250",
              "            Rs\t\t900",
              "        }",
              "        {",
              "            Class\t\t\"Autre\"",
              "        }",
              "    }",
              "    {",
              "        Class\t\t\"Suivant\"",
              "    }"}));
  Next();
  trace->Take();
  ASSERT_TRUE(e->Restore());
  const CColor& high = type->m_DiffuseTints["cuir"];
  EXPECT_FLOAT_EQ(high.r, 1.0f);
  EXPECT_FLOAT_EQ(high.g, 0.75f);
  EXPECT_FLOAT_EQ(high.b, 0.5f);
  EXPECT_FLOAT_EQ(high.a, 0.25f);
  // Only the red base colour was saved: the others stay the material's.
  const CColor& base = type->m_AmbientColours["cuir"];
  // Rs 900 becomes 0.9, while green keeps the 0.2 set above.
  EXPECT_FLOAT_EQ(base.r, 0.9f);
  EXPECT_FLOAT_EQ(base.g, 0.2f);
  const std::string t = trace->Take();
  EXPECT_NE(t.find("Mat\xE9riau : cuir\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Illumine : 1.000000 0.750000 0.500000 0.250000\n"), std::string::npos) << t;
  EXPECT_NE(t.find("Eteind : 0.900000 0.200000 0.300000 0.400000\n"), std::string::npos) << t;
  // The reader is left in the entity's block: the next object is the following block.
  ASSERT_TRUE(CRestore::SkipBlock());
  CStrn className;
  uint32_t id = 0;
  ASSERT_TRUE(CRestore::NextObject(false, className, id));
  EXPECT_TRUE(className == "Suivant");
}

// Unlike the entity's own keys, whose absence only warns, a missing Name or highlight component
// makes Restore throw.
TEST_F(EntitySaveTest, AMaterialBlockWithoutItsHighlightIsFatal) {
  RecordingEntite* e = Add(LIST_CHARACTERS, "garde", "per_garde", 7, 4);
  struct Case {
    const char* missing;
    const char* message;
  } cases[] = {{"Name",
                "CEntite::Restore(), cl\xE9 Name non trouv\xE9"
                "e"},
               {"Gi",
                "CEntite::Restore(), cl\xE9 Gi non trouv\xE9"
                "e"}};
  for (const Case& c : cases) {
    std::string block = "        {\r\n            Class\t\t\"Ambient\"\r\n";
    // Writes every key but the missing one. For "Gi" the block holds Name, Ri, Bi and Ai.
    for (const char* key : {"Name", "Ri", "Gi", "Bi", "Ai"})
      if (std::string(key) != c.missing)
        block += std::string("            ") + key +
                 (std::string(key) == "Name" ? "\t\t\"cuir\"\r\n" : "\t\t100\r\n");
    block += "        }\r\n";
    // The entity's closing brace is added by hand, because the material block has to stand inside
    // it.
    Open(Lines({"[Eng]", "    {", "        Class\t\t\"Entite\"", "        ID\t\t7"}) + block +
         "    }\r\n");
    Next();
    try {
      e->Restore();
      // Reached only if Restore returns without throwing.
      ADD_FAILURE() << c.missing;
    } catch (const std::domain_error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // The exception left Restore midway through the block, so the archive is closed here before
    // the next case opens its own.
    CRestore::Close();
  }
}

}  // namespace
