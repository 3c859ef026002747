// What the effects write into an entity (element overrides, texture offsets) and read of it
// (the time and length of its current state).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "WorldTestSupport.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/Family.h"
#include "world/Objet.h"

namespace {

const int32_t kGrey[3] = {64, 64, 64};

// Gives an entity the decor it is constructed with but finds no box, shadow or collision module,
// so these tests depend on the entity alone.
class NoDecor : public IEntityDecor {
 public:
  CGFrameNode* GetPosBox(uint32_t, int32_t) override { return nullptr; }
  CGFrameNode* GetInBox(uint32_t, int32_t) override { return nullptr; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  bool ShadowFrame(int32_t, CFrame&, float&) override { return false; }
  IColModule* GetColBase(int32_t) override { return nullptr; }
};

// Builds one triangle mesh and one frame per element, numbered from 0. Scene(3) has frames e0, e1
// and e2 and gives the type three element slots, as the size check in the first test confirms.
std::string Scene(int elements) {
  std::string text = "material \"m\"\nend\n";
  for (int i = 0; i < elements; ++i) {
    const std::string n = std::to_string(i);
    text += "mesh \"m" + n + "\"\n  materials \"m\"\n  vertex 0 0 0\n  vertex 1 0 0\n" +
            "  vertex 0 1 0\n  face 0 1 2 0\nend\nframe \"e" + n + "\"\n  mesh \"m" + n +
            "\"\nend\n";
  }
  return text;
}

// Sets up a chain of three entities: holder, with three elements, holds held, which holds inner,
// both with two. The attachment pointers are plain, while the unique_ptr members own the entities.
class EntityEffectsTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    Put(0, "MESH/trois.db", dbtool::WriteDb(dbtool::ParseDbText(Scene(3))));
    Put(0, "MESH/deux.db", dbtool::WriteDb(dbtool::ParseDbText(Scene(2))));
    for (const char* name : {"trois", "deux"}) {
      types.push_back(std::make_unique<CObjet>(name, 7, 100, &family));
      ASSERT_TRUE(types.back()->Load("MESH\\", nullptr));
    }
    holder = New("holder", types[0].get());
    held = New("held", types[1].get());
    inner = New("inner", types[1].get());
    // Different slots are used on the two levels, so reaching inner does not depend on one
    // particular slot number.
    holder->m_pAttached[2] = held.get();
    held->m_pAttached[6] = inner.get();
    // Drops the messages from loading, so that a test comparing the whole trace sees only its own.
    trace->Take();
  }
  void TearDown() override {
    // Entities go before the types they point to, and the holder before what it holds, so no
    // entity is left with a pointer to a deleted one.
    holder.reset();
    held.reset();
    inner.reset();
    types.clear();
    WorldDiskTest::TearDown();
  }
  std::unique_ptr<CEntite> New(const char* name, CObjet* type) {
    auto e = std::make_unique<CEntite>(&decor, name, 3, type, nullptr, 0, 0, 100, 0.0f, 90.0f,
                                       30.0f, -1, -1, kGrey, kGrey);
    // The result is not checked here; a test that needs a loaded entity looks at m_bLoaded.
    e->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
    return e;
  }
  testsupport::QuietPlatform quiet;
  NoDecor decor;
  CFamily family{"rien", 3, "ANIM\\", false};
  std::vector<std::unique_ptr<CObjet>> types;
  std::unique_ptr<CEntite> holder, held, inner;
};

// The index applies only to the entity called. What it holds is written in full, down through
// every level of holding.
TEST_F(EntityEffectsTest, OneSlotOfTheEntityAndEveryElementOfWhatItHolds) {
  const CColor red(1, 0, 0, 0.5f);
  holder->SetElementColour(1, red);
  holder->SetElementFlags(1, 0x3000000);
  holder->SetElementTransparency(1, 0.25f);
  ASSERT_EQ(holder->m_ElementMaterials.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const bool set = i == 1;
    // Comparing with set checks both directions: slot 1 must have the new value, and slots 0 and 2
    // must not.
    EXPECT_EQ(holder->m_ElementMaterials[i].specular == red, set) << i;
    EXPECT_EQ(holder->m_ElementMaterials[i].flags == 0x3000000u, set) << i;
    EXPECT_EQ(holder->m_ElementMaterials[i].transparency == 0.25f, set) << i;
  }
  for (CEntite* e : {held.get(), inner.get()})
    for (const CElementMaterial& m : e->m_ElementMaterials) {
      EXPECT_EQ(m.specular, red) << e->GetName();
      EXPECT_EQ(m.flags, 0x3000000u);
      EXPECT_EQ(m.transparency, 0.25f);
    }
  // A slot beyond the type's elements writes nothing of its own, the held entities all the same.
  const CColor blue(0, 0, 1, 0);
  // Valid slots are 0 to 2, so 3 and -1 are the nearest values outside on either side.
  holder->SetElementColour(3, blue);
  holder->SetElementColour(-1, blue);
  EXPECT_EQ(holder->m_ElementMaterials[2].specular, CElementMaterial{}.specular);
  EXPECT_EQ(inner->m_ElementMaterials[1].specular, blue);
}

TEST_F(EntityEffectsTest, AllElementsFormsReachEveryHeldEntity) {
  holder->SetAllElementsColour(CColor(0, 1, 0, 1));
  holder->SetAllElementsFlags(0x1000000);
  holder->SetAllElementsTransparency(0.5f);
  for (CEntite* e : {holder.get(), held.get(), inner.get()})
    for (const CElementMaterial& m : e->m_ElementMaterials) {
      EXPECT_EQ(m.specular, CColor(0, 1, 0, 1));
      EXPECT_EQ(m.flags, 0x1000000u);
      EXPECT_EQ(m.transparency, 0.5f);
    }
  // Held entities do not write their holder.
  held->SetAllElementsFlags(7);
  // The write starts at held and goes down: inner changes to 7, while the holder above keeps its
  // earlier flags.
  EXPECT_EQ(holder->m_ElementMaterials[0].flags, 0x1000000u);
  EXPECT_EQ(inner->m_ElementMaterials[0].flags, 7u);
}

// Unlike colours and flags, an offset stays with the entity called.
TEST_F(EntityEffectsTest, TextureOffsetsOfOneSlotOnly) {
  holder->SetElementUVOffset(2, 0.25f, 0.5f);
  holder->SetElementUVOffset(3, 9.0f, 9.0f);
  EXPECT_EQ(holder->m_TextureOffsets[2], std::make_pair(0.25f, 0.5f));
  EXPECT_EQ(holder->m_TextureOffsets[0], std::make_pair(0.0f, 0.0f));
  // Slot 0 of held would have changed if the offset were passed on to every element, as a colour
  // is.
  EXPECT_EQ(held->m_TextureOffsets[0], std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(holder->m_TextureScale, std::make_pair(1.0f, 1.0f));
}

TEST_F(EntityEffectsTest, StateTimeAndLengthNeedAnAnimation) {
  // Without an animation the time is -1 and the length 0, and each query leaves one warning in the
  // trace.
  EXPECT_EQ(holder->CurrentStateTime(), -1.0);
  EXPECT_EQ(holder->CurrentStateLen(), 0);
  EXPECT_EQ(trace->Take(),
            "** WARNING: \xE9"
            "chec CEntite[holder]::CurrentStateTime() : entit\xE9 n'a ni automate ni anim "
            "simple...\n\r\n"
            "** WARNING: \xE9"
            "chec CEntite[holder]::CurrentStateLen() : entit\xE9 n'a ni automate ni anim "
            "simple...\n\r\n");
  // The walk of the world fixtures: a 10-frame animation as the type's "pause".
  const std::string walk = testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db");
  Put(0, "MESH/walker.db", walk);
  Put(0, "ANIM/walk.db", walk);
  // The family and the type are declared before the entity, so they are destroyed after it.
  CFamily humans("humain", 1, "ANIM\\", true);
  CGAnimType walker("walker", 6, 100, &humans);
  ASSERT_TRUE(walker.LoadAnimated("MESH\\", nullptr, "walk"));
  auto e = New("marcheur", &walker);
  ASSERT_TRUE(e->m_bLoaded);
  // The time is set by hand, so 4.5 must come back unchanged, next to a length of 10 frames.
  e->m_dAnimTime = 4.5;
  // Clears what loading wrote, so the empty trace at the end concerns the two queries alone.
  trace->Take();
  EXPECT_EQ(e->CurrentStateTime(), 4.5);
  EXPECT_EQ(e->CurrentStateLen(), 10);
  EXPECT_EQ(trace->Take(), "");
}

}  // namespace
