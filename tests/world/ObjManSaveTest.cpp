// The object manager's block of a saved game and the doors' blocks: written, read back into a
// freshly built world, matched by number or name, and damaged archives refused without losing
// what was already restored. Entities here write and read a few keys of their own.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ObjManFixture.h"
#include "TestSupport.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace {

using namespace objmantest;

// An entity that saves its name, visibility and module, with a nested block as real entities
// have, and counts its restores.
class SavingEntite : public RecordingEntite {
 public:
  using RecordingEntite::RecordingEntite;
  bool Save() override {
    if (refuseSave) return false;
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "Entite");
    CSaver::WriteInt("ID", m_nId);
    CSaver::WriteString("Name", GetName());
    CSaver::WriteBool("Visible", m_bVisible);
    CSaver::WriteInt("Mod", m_nMod);
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "Ambient");
    CSaver::WriteInt("R", m_ColourOne[0]);
    CSaver::EndBlock();
    return CSaver::EndBlock();
  }
  bool Restore() override {
    ++restores;
    ParseValue v[1] = {};
    int32_t count = 0;
    if (CRestore::ReadKey("Visible", "b", v, count)) m_bVisible = v[0].n != 0;
    if (CRestore::ReadKey("Mod", "d", v, count)) m_nMod = int32_t(v[0].n);
    // Reading the nested block moves the reader: the manager must not depend on where it ends.
    CStrn className;
    uint32_t id = 0;
    if (CRestore::NextObject(false, className, id) && className == "Ambient" &&
        CRestore::ReadKey("R", "d", v, count))
      m_ColourOne[0] = int32_t(v[0].n);
    return true;
  }
  bool refuseSave = false;
  int restores = 0;
};

// An effect manager whose block holds one number.
class SavingFXMan : public FakeFXMan {
 public:
  using FakeFXMan::FakeFXMan;
  bool Save() override {
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "FXMan");
    CSaver::WriteInt("Effects", effects);
    return CSaver::EndBlock();
  }
  bool Restore() override {
    CStrn className;
    uint32_t id = 0;
    ParseValue v[1] = {};
    int32_t count = 0;
    if (!CRestore::NextObject(false, className, id) || className != "FXMan" ||
        !CRestore::ReadKey("Effects", "d", v, count))
      return false;
    effects = int32_t(v[0].n);
    return true;
  }
  int32_t effects = 0;
};

class ObjManSaveTest : public ObjManTest {
 protected:
  void SetUp() override {
    ObjManTest::SetUp();
    Install("GAME/SAVES/USER01/readme.txt");
  }
  void TearDown() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    ObjManTest::TearDown();
  }
  // The world of the loading tests: door entities first, characters with an alter ego, an
  // object, a decor object, two doors and the effects. Built again on a new manager each time.
  void Build(bool withAlterEgo = true) {
    man.reset();
    man = std::make_unique<CObjMan>("OBJETS\\", &decor, "events.txt");
    auto* fxMan = new SavingFXMan(&fx);
    man->m_pFXMan = fxMan;
    effects = fxMan;
    auto* door1 = Add<SavingEntite>(LIST_CHARACTERS, "Porte1", "door", 50, 4, "porte");
    auto* door2 = Add<SavingEntite>(LIST_CHARACTERS, "Porte2", "door", 51, 5, "porte");
    Add<SavingEntite>(LIST_CHARACTERS, "Wen", "wen", 1, 4);
    Add<SavingEntite>(LIST_CHARACTERS, "Ida", "per", 2, 4);
    if (withAlterEgo) Add<SavingEntite>(LIST_ALTER_EGOS, "IdaBis", "per", 2, 4);
    Add<SavingEntite>(LIST_OBJECTS, "Cle", "objet_int", 200, 4);
    Add<SavingEntite>(LIST_DECOR, "Vase", "objet_dec", 300, 4);
    AddDoor(1, door1, false, false);
    AddDoor(2, door2, false, false);
    trace->Take();
  }
  // The state a game reaches before it is saved.
  void Play() {
    Entity(LIST_CHARACTERS, 2)->m_bVisible = false;
    Entity(LIST_CHARACTERS, 1)->m_nMod = 5;
    Entity(LIST_OBJECTS, 200)->m_ColourOne[0] = 17;
    if (auto* ego = Entity(LIST_ALTER_EGOS, 2)) ego->m_nMod = -1;
    man->FindDoor(1)->Open(true);
    man->LockDoor(1, true);
    man->FindDoor(2)->m_nStatus = CDoor::kClosing;
    effects->effects = 3;
  }
  SavingEntite* Entity(int32_t list, int32_t id) {
    return static_cast<SavingEntite*>(man->FindInList(list, id));
  }
  std::string ArchivePath(uint32_t slot) {
    return (tmp.Path() / ("overlay/c/GAME/SAVES/USER01/G0" + std::to_string(slot) + "c.SAV"))
        .string();
  }
  // The interpreter's section comes first in every save.
  static void Header() {
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
  }
  // Saves the manager into the slot; the text from the world's section on.
  std::string SaveTo(uint32_t slot, bool expect = true) {
    EXPECT_TRUE(CSaver::Create("SAVES\\", 1, slot, nullptr, false));
    Header();
    CSaver::WriteSection("Eng");
    EXPECT_EQ(man->Save(), expect);
    EXPECT_TRUE(CSaver::Close());
    const std::string text = testsupport::ReadFileBytes(ArchivePath(slot));
    return text.substr(text.find("[Eng]"));
  }
  // Opens the slot with the reader inside the manager's block, as the world engine leaves it.
  bool OpenAt(uint32_t slot) {
    if (!CRestore::Open("SAVES\\", 1, slot, false) || !CRestore::FindSection("Eng", false))
      return false;
    CStrn className;
    uint32_t id = 0;
    return CRestore::NextObject(false, className, id) && className == "ObjMan";
  }
  void Damage(uint32_t slot, const std::string& from, const std::string& to) {
    std::string text = testsupport::ReadFileBytes(ArchivePath(slot));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(ArchivePath(slot), std::ios::binary) << text;
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  SavingFXMan* effects = nullptr;
};

TEST_F(ObjManSaveTest, ASavedWorldComesBackIntoAFreshOne) {
  Build();
  Play();
  const std::string saved = SaveTo(2);
  // The groups in order, each entity with its own block, the doors with theirs.
  const size_t alter = saved.find("\"Alter\""), standard = saved.find("\"Standard\""),
               doors = saved.find("\"Portes\""), fxBlock = saved.find("\"FXMan\"");
  ASSERT_NE(fxBlock, std::string::npos) << saved;
  EXPECT_LT(alter, standard);
  EXPECT_LT(standard, doors);
  EXPECT_LT(doors, fxBlock);
  EXPECT_LT(saved.find("\"IdaBis\""), standard);
  for (const char* name : {"\"Porte1\"", "\"Porte2\"", "\"Wen\"", "\"Ida\"", "\"Cle\"", "\"Vase\""})
    EXPECT_TRUE(Has(saved.substr(standard, doors - standard), name)) << name;
  EXPECT_TRUE(Has(saved,
                  "            {\r\n"
                  "                Class\t\t\"Porte\"\r\n"
                  "                ID\t\t1\r\n"
                  "                Open\t\ttrue\r\n"
                  "                Locked\t\ttrue\r\n"
                  "                Status\t\t0\r\n"
                  "            }\r\n"))
      << saved;

  Build();
  ASSERT_TRUE(OpenAt(2));
  trace->Take();
  EXPECT_TRUE(man->Restore());
  const std::string log = trace->Take();
  EXPECT_EQ(log.find("INFO: CObjMan::Restore()...\n"), 0u) << log;
  EXPECT_TRUE(Has(log, "INFO: fin CObjMan::Restore()...\n")) << log;
  EXPECT_FALSE(Has(log, "WARNING")) << log;
  CRestore::Close();
  EXPECT_EQ(SaveTo(3), saved);
  EXPECT_EQ(Entity(LIST_OBJECTS, 200)->m_ColourOne[0], 17) << "nested blocks read";
  EXPECT_EQ(man->FindDoor(2)->m_nStatus, CDoor::kClosing);
  EXPECT_EQ(effects->effects, 3);
}

TEST_F(ObjManSaveTest, NoAlterEgosWriteAnEmptyGroupThatRestores) {
  Build(false);
  Play();
  const std::string saved = SaveTo(2);
  EXPECT_TRUE(Has(saved,
                  "        {\r\n"
                  "            Class\t\t\"Alter\"\r\n"
                  "        }\r\n"))
      << saved;
  Build(false);
  ASSERT_TRUE(OpenAt(2));
  EXPECT_TRUE(man->Restore());
  EXPECT_FALSE(Entity(LIST_CHARACTERS, 2)->m_bVisible);
  EXPECT_EQ(Entity(LIST_CHARACTERS, 2)->restores, 1);
}

TEST_F(ObjManSaveTest, AnAlterEgoNowInTheCharactersGoesBackToItsList) {
  Build();
  Play();
  SaveTo(2);
  Build();
  // The scripts swapped the two since: the saved alter ego stands in list 0.
  ASSERT_TRUE(man->SwapAlterEgo(2, false));
  ASSERT_EQ(Entity(LIST_CHARACTERS, 2)->GetName(), std::string("IdaBis"));
  ASSERT_TRUE(OpenAt(2));
  EXPECT_TRUE(man->Restore());
  SavingEntite* ego = Entity(LIST_ALTER_EGOS, 2);
  SavingEntite* ida = Entity(LIST_CHARACTERS, 2);
  EXPECT_EQ(ego->GetName(), std::string("IdaBis"));
  EXPECT_EQ(ida->GetName(), std::string("Ida"));
  EXPECT_EQ(ego->m_nMod, -1) << "restored from the alter-ego block";
  EXPECT_EQ(ego->restores, 1);
  EXPECT_FALSE(ida->m_bVisible) << "restored from the standard block";
  EXPECT_EQ(ida->restores, 1);
}

TEST_F(ObjManSaveTest, UnknownEntitiesAlterEgosAndDoorsAreSkipped) {
  Build();
  Play();
  SaveTo(2);
  // Another place: no hero, no alter ego, only the second door.
  Build(false);
  man->ReleaseEntite(LIST_CHARACTERS, 1);
  CDoor* first = man->FindDoor(1);
  man->m_Lists[LIST_DOORS].Remove(first);
  delete first;
  trace->Take();
  ASSERT_TRUE(OpenAt(2));
  EXPECT_TRUE(man->Restore());
  const std::string log = trace->Take();
  EXPECT_TRUE(Has(log,
                  "** WARNING: \xE9"
                  "chec CObjMan::Restore() : entite alter-ego #2 inexistante...\n"))
      << log;
  EXPECT_TRUE(Has(log,
                  "** WARNING: \xE9"
                  "chec CObjMan::Restore() : entite #1 inexistante...\n"));
  EXPECT_TRUE(Has(log,
                  "** WARNING: \xE9"
                  "chec CObjMan::Restore() : porte #1 inexistante...\n"));
  EXPECT_TRUE(Has(log, "INFO: fin CObjMan::Restore()...\n"));
  // What follows them is restored.
  EXPECT_FALSE(Entity(LIST_CHARACTERS, 2)->m_bVisible);
  EXPECT_EQ(Entity(LIST_OBJECTS, 200)->m_ColourOne[0], 17);
  EXPECT_EQ(man->FindDoor(2)->m_nStatus, CDoor::kClosing);
  EXPECT_EQ(effects->effects, 3);
}

TEST_F(ObjManSaveTest, DamagedBlocksEndTheRestoreKeepingWhatCameBefore) {
  // Each damage: what the archive loses, the trace it gives, and whether the standard entities
  // were restored before the refusal.
  const struct {
    const char* what;
    std::string from, to;
    const char* warning;
    bool standardRestored;
  } cases[] = {
      {"no doors group", "Class\t\t\"Portes\"", "Class\t\t\"Doors\"", nullptr, true},
      {"no standard group", "Class\t\t\"Standard\"", "Class\t\t\"Normal\"", nullptr, false},
      {"no alter group", "Class\t\t\"Alter\"", "Class\t\t\"Autre\"", nullptr, false},
      {"an alter ego without its name", "Name\t\t\"IdaBis\"", "Nom\t\t\"IdaBis\"",
       "** WARNING: \xE9"
       "chec CObjMan::Restore() : entite #2 : cl\xE9 'Name' inexistante...\n",
       false},
      {"no effects block", "Class\t\t\"FXMan\"", "Class\t\t\"FXMen\"", nullptr, true},
      {"a cut archive", "\"Portes\"", "\"Portes\"\r\n[Fin]\r\n", nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    Play();
    SaveTo(2);
    Damage(2, c.from, c.to);
    Build();
    ASSERT_TRUE(OpenAt(2));
    EXPECT_FALSE(man->Restore());
    const std::string log = trace->Take();
    if (c.warning) EXPECT_TRUE(Has(log, c.warning)) << log;
    EXPECT_FALSE(Has(log, "INFO: fin CObjMan::Restore()...\n"));
    EXPECT_EQ(Entity(LIST_CHARACTERS, 2)->m_bVisible, !c.standardRestored);
    CRestore::Close();
  }
}

TEST_F(ObjManSaveTest, AFailedEntityOrEffectSaveFailsTheBlock) {
  Build();
  Entity(LIST_OBJECTS, 200)->refuseSave = true;
  SaveTo(2, false);
  Build();
  effects = nullptr;
  class Refusing : public FakeFXMan {
   public:
    using FakeFXMan::FakeFXMan;
    bool Save() override { return false; }
  };
  delete man->m_pFXMan;
  man->m_pFXMan = new Refusing(&fx);
  SaveTo(3, false);
}

}  // namespace
