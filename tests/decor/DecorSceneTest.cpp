// Module scene loading by names: which cameras, lamps, boxes, trigger volumes and waypoints a
// scene makes, waypoint links, and the shadow frame of the shadow lamp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DecorTestSupport.h"
#include "decor/Decor.h"
#include "world/GCamera.h"
#include "world/GLight.h"

namespace {

// The eight corners of a cube reaching from -1 to 1 on each axis, with no faces. Frames that name
// this mesh get an extent, which is what a volume needs before the scene makes it.
constexpr char kCube[] =
    "mesh \"cube\"\n"
    "  vertices -1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1  -1 -1 1  1 -1 1  1 1 1  -1 1 1\n"
    "end\n";

// Load writes scene text to the test disk and reads it back through a real CDecor, so the tests
// see what the name rules make of each node. Names and Ids then flatten a node list for
// comparison. A test that loads twice fills the same waypoint table both times.
class DecorSceneTest : public DecorTest {
 protected:
  // Loads the scene "DECOR\<module>.db" made from text into a module of that name.
  std::unique_ptr<CDecor> Load(const std::string& text, const std::string& module = "hall") {
    PutScene(module, text);
    auto decor = std::make_unique<CDecor>(module.c_str(), "DECOR\\", 1, 2, 3, nullptr);
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
    // function returns one. After a failed load the caller still gets the decor.
    EXPECT_TRUE(decor->LoadScene(&wayPoints));
    return decor;
  }
  // Walks from the head, so a comparison checks the order of the list as well as its content.
  static std::vector<std::string> Names(const CNodeList& list) {
    std::vector<std::string> names;
    for (CNode* n = list.GetHead(); n; n = n->GetNext()) names.push_back(n->GetName());
    return names;
  }
  static std::vector<int32_t> Ids(const CNodeList& list) {
    std::vector<int32_t> ids;
    for (CNode* n = list.GetHead(); n; n = n->GetNext()) ids.push_back(n->m_nId);
    return ids;
  }
  CWayPointTable wayPoints;
};

// C1 has one digit, C123 three, CAM none and X07 the wrong letter, so four of the six make no
// camera. The letter may be of either case. The list is in name order, not file order: C05 is
// written after c07 but comes first.
TEST_F(DecorSceneTest, CamerasAreCAndExactlyTwoDigits) {
  auto decor = Load(
      "camera \"C1\"\nend\ncamera \"C123\"\nend\ncamera \"c07\"\nend\ncamera \"C05\"\nend\n"
      "camera \"CAM\"\nend\ncamera \"X07\"\nend\n");
  EXPECT_EQ(Names(decor->m_Cameras), (std::vector<std::string>{"C05", "c07"}));
  EXPECT_EQ(Ids(decor->m_Cameras), (std::vector<int32_t>{5, 7}));
  // 1 is the first of the three numbers Load gives the CDecor.
  EXPECT_EQ(static_cast<CGCamera*>(decor->m_Cameras.GetHead())->m_nMod, 1);
}

// Text after the two digits is allowed (L05x), while L1 and Lamp lack the digits. OMBRE all in
// capitals is neither a lamp nor the shadow lamp.
TEST_F(DecorSceneTest, LampsAreLAndTwoDigitsAndTheShadowLampBeginsWithOmbre) {
  auto decor = Load(
      "light \"L05x\"\nend\nlight \"l02\"\nend\nlight \"L1\"\nend\nlight \"OMBRE\"\nend\n"
      "light \"Lamp\"\nend\n");
  // The default ambient lamp comes first, then the lamps in name order.
  EXPECT_EQ(Names(decor->m_Lamps), (std::vector<std::string>{"Ambient", "L05x", "l02"}));
  // 8888 is the id of the default ambient lamp. 5 comes before 2 because the order is that of the
  // names, and capital L sorts before small l.
  EXPECT_EQ(Ids(decor->m_Lamps), (std::vector<int32_t>{8888, 5, 2}));
  EXPECT_FALSE(decor->m_bHasShadowLight);

  // Both spellings count as shadow lamps, so this scene has two of them and the load reports it in
  // a message box.
  decor = Load("light \"Ombre01\"\nend\nlight \"ombre2\"\nend\n");
  EXPECT_TRUE(decor->m_bHasShadowLight);
  // The literal is split after \xE9 because the e that follows is a hex digit and would be read as
  // part of the escape. A single text here also shows that the first scene raised no box.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"DECOR\\hall.db:\nplusieurs lights d'ombre port\xE9"
                                              "e..."});
}

// Z04_1 hangs on Z04 and is absent from the list itself. Z05_1 has no Z05 to hang on, so it stands
// in the list under its own name with id 5.
TEST_F(DecorSceneTest, CameraTriggersChainTheirLinkedVolumes) {
  auto decor = Load(std::string(kCube) +
                    "frame \"Z04\"\n mesh \"cube\"\nend\nframe \"Z04_1\"\n mesh \"cube\"\nend\n"
                    "frame \"Z05_1\"\n mesh \"cube\"\nend\nframe \"Z06x\"\n mesh \"cube\"\nend\n");
  EXPECT_EQ(Names(decor->m_CameraTriggers), (std::vector<std::string>{"Z04", "Z05_1", "Z06x"}));
  EXPECT_EQ(Ids(decor->m_CameraTriggers), (std::vector<int32_t>{4, 5, 6}));
  auto* z4 = static_cast<CTrigger*>(decor->m_CameraTriggers.GetHead());
  ASSERT_NE(z4->Linked(), nullptr);
  EXPECT_STREQ(z4->Linked()->GetName(), "Z04_1");
  EXPECT_EQ(z4->Linked()->Linked(), nullptr);
}

// P01 is one digit short and makes no box, while P0123 takes its whole number, 123. P001 and p001
// share id 1 and both stay, so an id does not identify one box. t7 has a mesh and still makes no
// trigger.
TEST_F(DecorSceneTest, BoxesAndVolumesByName) {
  auto decor = Load(std::string(kCube) +
                    "frame \"P001\"\nend\nframe \"p001\"\nend\nframe \"P01\"\nend\n"
                    "frame \"P0123\"\nend\n"
                    "frame \"T01\"\n mesh \"cube\"\nend\nframe \"t7\"\n mesh \"cube\"\nend\n"
                    "frame \"T02\"\nend\nframe \"T03\"\n mesh \"none\"\nend\n");
  // Upper case sorts first, so P001 comes before p001.
  EXPECT_EQ(Names(decor->m_PosBoxes), (std::vector<std::string>{"P001", "P0123", "p001"}));
  EXPECT_EQ(Ids(decor->m_PosBoxes), (std::vector<int32_t>{1, 123, 1}));
  auto* box = static_cast<CDecBox*>(decor->m_PosBoxes.GetHead());
  EXPECT_EQ(box->m_bFlag, 1);
  EXPECT_EQ(box->GetFrame(), &box->m_Frame2);
  // Volumes without a mesh (or with one that names nothing) bound nothing and are not made.
  EXPECT_EQ(Names(decor->m_Triggers), (std::vector<std::string>{"T01"}));
  // The trace is taken once into a string because two searches read it.
  const std::string log = trace->Take();
  EXPECT_NE(log.find("volume T02 sans plan"), std::string::npos);
  EXPECT_NE(log.find("volume T03 sans plan"), std::string::npos);
}

// A waypoint with three digits is stored in lower case with its module added, so PP_012 becomes
// pp_012_hall. PP_020_cave already carries a module and keeps it, and PP_12, a digit short, gets
// none.
TEST_F(DecorSceneTest, WaypointNamesAndLinks) {
  auto decor = Load(
      "frame \"PP_012\"\n position 0 0 0\n texts \"pp_001pp_002\"\nend\n"
      "frame \"pp_001\"\n position 3 4 0\nend\n"
      "frame \"pp_002\"\n position 0 0 2\n texts \"PP_012 PP_020_cave PP_7\"\nend\n"
      "frame \"PP_020_cave\"\n position 0 0 -1\nend\n"
      "frame \"PP_12\"\n texts \"PP_0\"\nend\n",
      "hall");
  std::vector<std::string> names;
  for (const auto& [name, point] : wayPoints) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"pp_001_hall", "pp_002_hall", "pp_012_hall",
                                             "pp_020_cave", "pp_12"}));
  // Two lower-case links back to back are each linked once.
  const auto& links = wayPoints.at("pp_012_hall").links;
  ASSERT_EQ(links.size(), 2u);
  // A link holds the distance between the two points: from (0,0,0) to (3,4,0) is the root of 9 +
  // 16, so 5.
  EXPECT_EQ(links.at("pp_001_hall"), 5.0f);
  EXPECT_EQ(links.at("pp_002_hall"), 2.0f);
  // The eleven-character form names a waypoint of another module; PP_7 is cut short.
  const auto& back = wayPoints.at("pp_002_hall").links;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at("pp_012_hall"), 2.0f);
  // From z = 2 to z = -1, so 3.
  EXPECT_EQ(back.at("pp_020_cave"), 3.0f);
  // Links run one way: pp_012 names pp_001, but that gives pp_001 no link back.
  EXPECT_TRUE(wayPoints.at("pp_001_hall").links.empty());
  const std::string log = trace->Take();
  EXPECT_NE(log.find("Module hall:\nPt de passage pp_001 n'a aucun lien..."), std::string::npos)
      << log;
  EXPECT_NE(log.find("Dans pt de passage pp_002,\n le pt de passage PP_7 n'existe pas..."),
            std::string::npos);
  EXPECT_NE(log.find("le pt de passage PP_0 n'existe pas..."), std::string::npos);
}

TEST_F(DecorSceneTest, AWaypointAlreadyInTheTableKeepsItsFirstRecord) {
  // The record is put in before the load, with a position other than the scene's 1 2 3, so the
  // check tells which of the two was kept.
  wayPoints["pp_001_hall"].position = CVector(9, 9, 9);
  auto decor = Load("frame \"PP_001\"\n position 1 2 3\nend\n");
  EXPECT_EQ(wayPoints.at("pp_001_hall").position.x, 9.0f);
  // Without a table the scene makes no waypoint.
  PutScene("cave", "frame \"PP_001\"\nend\n");
  CDecor cave("cave", "DECOR\\", 2, 2, 3, nullptr);
  ASSERT_TRUE(cave.LoadScene(nullptr));
  // The one record is the one put in above; loading the cave added none.
  EXPECT_EQ(wayPoints.size(), 1u);
}

// The factor is twice the component, held at 1: 0.25 gives 0.5, and 0.70710677 would give 1.41 but
// is cut to 1. Doubling a float is exact, so the values are compared without a tolerance.
TEST(ShadowFactorTest, FullUpFromOneHalfElseTwiceTheComponent) {
  const std::pair<float, float> cases[] = {
      {0.70710677f, 1.0f}, {0.5f, 1.0f}, {0.25f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
  for (auto [z, factor] : cases) EXPECT_EQ(ShadowFactor(z), factor) << z;
}

TEST_F(DecorSceneTest, TheShadowFactorFollowsTheLightsTilt) {
  struct Case {
    CVector direction;
    float factor;
  };
  // Makes (0.25, c, 0) a unit vector: 0.0625 is 0.25 squared, so c is about 0.968.
  const float c = std::sqrt(1.0f - 0.0625f);
  const Case cases[] = {
      {{0.70710677f, 0.70710677f, 0.0f}, 1.0f},  // 45 degrees from the frame's z axis
      {{0.25f, c, 0.0f}, 0.5f},
  };
  for (const Case& k : cases) {
    // A new decor for each case, so the shadow flag and factor checked below come from this light
    // and not from the one before.
    CDecor decor("hall", "DECOR\\", 1, 2, 3, nullptr);
    CFrame light(RootFrame, {0, -500, 0}, CQuaternion(k.direction, CVector(0, 0, 1)), 1.0f);
    decor.ComputeShadowFrame(light);
    EXPECT_TRUE(decor.m_bHasShadowLight);
    EXPECT_NEAR(decor.m_fShadowFactor, k.factor, 1e-5f);
    EXPECT_EQ(decor.m_ShadowFrame.Parent(), RootFrame);
  }
}

// A shadow lamp shining straight down (or up) still gives the shadows a frame: its y axis points
// back along the light and its other axes lie across it, all finite.
TEST_F(DecorSceneTest, AStraightDownShadowLampGivesAFrameAcrossTheLight) {
  for (float down : {1.0f, -1.0f}) {
    CDecor decor("hall", "DECOR\\", 1, 2, 3, nullptr);
    CFrame light(RootFrame, {0, -500, 0}, CQuaternion(CVector(0, down, 0), CVector(0, 0, 1)), 1.0f);
    decor.ComputeShadowFrame(light);
    ASSERT_TRUE(decor.m_bHasShadowLight);
    CQuaternion q;
    decor.m_ShadowFrame.GetRotation(q, RootFrame);
    CVector x, y, z;
    // Turning the unit axes by the frame's rotation relative to the root gives the frame's own
    // axes in world space.
    CQuaternion::Rotate(x, q, CVector(1, 0, 0));
    CQuaternion::Rotate(y, q, CVector(0, 1, 0));
    CQuaternion::Rotate(z, q, CVector(0, 0, 1));
    // The checks below read only the y components, so a NaN in the x or z of an axis would pass
    // them unnoticed.
    for (const CVector& axis : {x, y, z})
      EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z)) << down;
    // For down = 1 the light runs along +y and the frame's y axis must be -1 there; for down = -1
    // it is the reverse.
    EXPECT_NEAR(y.y, -down, 1e-5f) << down;
    EXPECT_NEAR(x.y, 0.0f, 1e-5f) << down;
    EXPECT_NEAR(z.y, 0.0f, 1e-5f) << down;
    EXPECT_TRUE(std::isfinite(decor.m_fShadowFactor));
  }
}

}  // namespace
