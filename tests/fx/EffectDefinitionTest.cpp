// Effect definitions (.eff): the character entries, the element lines with their options, the
// kind word, and the folders read from "fxauto.cfg".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectWorld.h"

namespace {

using fxtest::EffectWorld;

// Feeds short definition texts to CFXEffet and compares what it stored, traced or refused with
// literal expectations. Element is a plain copy of a CFXElementDef, so whole lists can be compared
// at once and printed when a case fails. The table tests go through the fixture's Effect helper.
// The trace and refusal tests build the effect by hand and call Create themselves, because they
// need its return value and the exact text it traces. The folder test never calls Create, as the
// folders come from the configuration file and not from the definition.
struct Element {
  std::string db, objet, script, frame, son;
  bool zbf;
  int32_t volume;
  bool loops;
};

class EffectDefinitionTest : public EffectWorld {
 protected:
  std::vector<Element> Elements(const CFXEffet& effect) {
    std::vector<Element> out;
    for (const CFXElementDef& d : effect.GetElements())
      out.push_back({d.db, d.objet, d.script, d.frame, d.son, d.zbf, d.volume, d.loops});
    return out;
  }
};

// A new field must be added here, in Elements and in the printer below, or a difference in it
// would pass unnoticed.
bool operator==(const Element& a, const Element& b) {
  return a.db == b.db && a.objet == b.objet && a.script == b.script && a.frame == b.frame &&
         a.son == b.son && a.zbf == b.zbf && a.volume == b.volume && a.loops == b.loops;
}
// GoogleTest finds this operator through Element's namespace and prints failing lists with it
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Element& e) {
  return os << e.db << "/" << e.objet << "/" << e.script << " frame=" << e.frame << " son=" << e.son
            << " zbf=" << e.zbf << " vol=" << e.volume << " loops=" << e.loops;
}

// Options are read only from the line on which the element starts. In the second case torche, A
// and sa stand on three lines, so cadre, though beside sa, already opens the next element. The
// defaults are an empty frame and sound, z-buffer on, volume 100 and no loop, and the out-of-range
// 99999 also ends as 100. In "souffle 40 1 vent 70" only one number follows vent, so the volume
// becomes 70 while the loop flag set by the earlier 1 stays.
TEST_F(EffectDefinitionTest, ElementLinesAndTheirOptions) {
  const struct {
    const char* what;
    const char* body;
    std::vector<Element> elements;
  } cases[] = {
      {"an identifier on the next line is the next element",
       "torche A sa cadre\nbougie B sb\n",
       {{"torche", "A", "sa", "cadre", "", true, 100, false},
        {"bougie", "B", "sb", "", "", true, 100, false}}},
      {"the three names may spread over lines, options may not",
       "torche\nA\nsa cadre\nson\n",
       {{"torche", "A", "sa", "", "", true, 100, false},
        {"cadre", "son", "", "", "", true, 100, false}}},
      {"nozbuffer before the frame",
       "torche A sa NoZBuffer cadre\n",
       {{"torche", "A", "sa", "cadre", "", false, 100, false}}},
      {"nozbuffer after the frame",
       "torche A sa cadre nozbuffer\n",
       {{"torche", "A", "sa", "cadre", "", false, 100, false}}},
      {"a sound with volume and loops",
       "torche A sa cadre souffle 40 1\n",
       {{"torche", "A", "sa", "cadre", "souffle", true, 40, true}}},
      {"loops only when the second number is 1",
       "torche A sa cadre souffle 40 2\n",
       {{"torche", "A", "sa", "cadre", "souffle", true, 40, false}}},
      {"a third identifier replaces the sound, numbers kept",
       "torche A sa cadre souffle 40 1 vent\n",
       {{"torche", "A", "sa", "cadre", "vent", true, 40, true}}},
      {"numbers after a later sound replace the earlier ones",
       "torche A sa cadre souffle 40 1 vent 70\n",
       {{"torche", "A", "sa", "cadre", "vent", true, 70, true}}},
      {"a keyword ends the options and begins the next element",
       "torche A sa cadre loop B sb\n",
       {{"torche", "A", "sa", "cadre", "", true, 100, false},
        {"loop", "B", "sb", "", "", true, 100, false}}},
      {"a number ends the options",
       "torche A sa 12 B sb\n",
       {{"torche", "A", "sa", "", "", true, 100, false},
        {"12", "B", "sb", "", "", true, 100, false}}},
      {"a volume beyond the percent range",
       "torche A sa cadre souffle 99999\n",
       {{"torche", "A", "sa", "cadre", "souffle", true, 100, false}}},
      {"comments count as lines",
       "torche A sa ! commentaire\ncadre x y\n",
       {{"torche", "A", "sa", "", "", true, 100, false},
        {"cadre", "x", "y", "", "", true, 100, false}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "auto" + std::to_string(++n);
    // The kind is the third word; the two before it differ between the tests here without changing
    // the result.
    CFXEffet* effect = Effect(name, std::string("effet v1\nAUTONOME\n") + c.body);
    EXPECT_EQ(effect->GetKind(), CFXEffet::kAutonome);
    EXPECT_EQ(Elements(*effect), c.elements);
  }
}

// A later entry replaces the earlier one whole, not just its name: after "brule souffle 40 1", a
// bare gele has no sound, volume 100 and no loop. Line ends do not matter here, unlike in element
// lines. In "brule", "gele vent" the word gele is taken as the sound of brule, so vent becomes the
// next entry and the one kept.
TEST_F(EffectDefinitionTest, CharacterEntriesKeepTheLast) {
  const struct {
    const char* body;
    const char* perso;
    const char* son;
    int32_t volume;
    bool loops;
  } cases[] = {
      {"brule souffle 40 1\ngele\n", "gele", "", 100, false},
      {"brule souffle\ngele vent 30 1\n", "gele", "vent", 30, true},
      // The sound is the next identifier wherever it stands.
      {"brule\ngele vent\n", "vent", "", 100, false},
      {"brule vent 30 brise\n", "brise", "", 100, false},
      {"12 vent\n", "12", "vent", 100, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    CFXEffet* effect = Effect("perso" + std::to_string(++n), std::string("a b perso\n") + c.body);
    EXPECT_EQ(effect->GetKind(), CFXEffet::kPerso);
    ASSERT_NE(effect->GetPersoDef(), nullptr);
    EXPECT_EQ(effect->GetPersoDef()->perso, c.perso);
    EXPECT_EQ(effect->GetPersoDef()->son, c.son);
    EXPECT_EQ(effect->GetPersoDef()->volume, c.volume);
    EXPECT_EQ(effect->GetPersoDef()->loops, c.loops);
  }
  // A definition without an entry is still accepted, but callers get null instead of an empty
  // character definition.
  CFXEffet* empty = Effect("vide", "a b PERSO\n");
  EXPECT_EQ(empty->GetPersoDef(), nullptr);
}

TEST_F(EffectDefinitionTest, TheReadingIsTraced) {
  Eff("trace", "a b AUTONOME\ntorche A sa nozbuffer cadre souffle\n");
  CFXEffet perso(man.get(), nullptr, "FX\\", "trace");
  // Drops whatever was traced while the effect was built, so the comparison sees only Create's own
  // line.
  trace->Take();
  ASSERT_TRUE(perso.Create());
  EXPECT_EQ(Warnings(),
            "INFO: CFXEffet::Create : "
            "(DB:torche;Objet:A;Frame:cadre;Script:sa;Son:souffle;ZBF:0)\n\r\n");
  Eff("trace2", "a b PERSO\nbrule souffle\n");
  CFXEffet character(man.get(), nullptr, "FX\\", "trace2");
  trace->Take();
  ASSERT_TRUE(character.Create());
  EXPECT_EQ(Warnings(), "INFO: CFXEffet::Create : (Perso:brule;Son:souffle)\n\r\n");
}

TEST_F(EffectDefinitionTest, UnreadableOrUnknownDefinitionsAreRefused) {
  CFXEffet missing(man.get(), nullptr, "FX\\", "absent");
  trace->Take();
  EXPECT_FALSE(missing.Create());
  EXPECT_EQ(Warnings(),
            "** WARNING : CFXScriptLexico::Load : fichier non trouv\xE9 (FX\\absent.eff) !\n\r\n");
  Eff("bizarre", "a b PARTICULES\ntorche A sa\n");
  CFXEffet odd(man.get(), nullptr, "FX\\", "bizarre");
  trace->Take();
  EXPECT_FALSE(odd.Create());
  EXPECT_EQ(
      Warnings(),
      "** WARNING: CFXEffet::Create : type d'effet 'PARTICULES' inconnu (bizarre.eff) !\n\r\n");
  // The element line in the file is well formed, yet a refused kind must leave nothing stored.
  EXPECT_TRUE(odd.GetElements().empty());
}

TEST_F(EffectDefinitionTest, FoldersComeFromTheFirstPathSectionOfIdZero) {
  CFXEffet effect(man.get(), nullptr, "FX\\", "x");
  EXPECT_EQ(effect.GetMeshFolder(), "MESH\\");
  EXPECT_EQ(effect.GetAnimFolder(), "ANIM\\");
  EXPECT_EQ(effect.GetTextureFolder(), "MESH\\");
  // The literals are cut after \xE9 because a hex escape swallows every hex digit that follows:
  // joined up, the a of "ation" would become part of the escape.
  EXPECT_EQ(Warnings(),
            "INFO: cr\xE9"
            "ation base de donn\xE9"
            "es objets autonomes...\n\r\n"
            "INFO: base de donn\xE9"
            "es objets autonomes = OK\n\r\n");

  // Mesh now stands only under ID 3 and must not leak into the result: the section of ID 0 gives
  // Anim alone, so the mesh folder is empty.
  Put(0, "FX/fxauto.cfg",
      "SCRIPT_ENTITE\n[Path]\nID 3\nMesh \"AUTRE\\\"\n[Path]\nID 0\nAnim \"A\\\"\n[End]\n");
  CFXEffet second(man.get(), nullptr, "FX\\", "x");
  EXPECT_EQ(second.GetAnimFolder(), "A\\");
  EXPECT_EQ(second.GetMeshFolder(), "");

  // Without the file the folders stay empty: the element types load from the effects folder.
  std::filesystem::remove(tmp.Path() / "install/GAME/FX/fxauto.cfg");
  trace->Take();
  CFXEffet bare(man.get(), nullptr, "FX\\", "x");
  EXPECT_EQ(bare.GetMeshFolder(), "");
  EXPECT_EQ(Warnings(),
            "INFO: cr\xE9"
            "ation base de donn\xE9"
            "es objets autonomes...\n\r\n"
            "** WARNING: CParse[FX\\fxauto.cfg]::Load () : file not found...\n\r\n");
}

}  // namespace
