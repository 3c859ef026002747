/*
 * Checks scene nodes, cameras and lights: what construction derives from names and records, what a
 * clone shares with its source, what a camera saves and how a lamp flickers. Identifiers come from
 * the digits in a node's name. Frames are placed under a parent that clones keep in common, while
 * the frame itself is copied. The flicker cases depend on two pieces of global state, the clock
 * and the random generator, which the fixture controls and then resets.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/GNode.h"

namespace {

void ExpectVector(const CVector& got, const CVector& want) {
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
}

TEST(SceneNode, ClonesCopyKeysFlagsAndFrame) {
  CGNode node("N1", 4, 9, 3);
  // Values other than the defaults, so that a field left out of the copy would show.
  node.m_nData = 7;
  node.m_bFlag = 2;
  node.SetActive(false);
  // Clone returns a new object that the caller must delete.
  std::unique_ptr<CGNode> copy(node.Clone());
  EXPECT_STREQ(copy->GetName(), "N1");
  EXPECT_EQ(copy->m_nId, 4);
  EXPECT_EQ(copy->m_nPriority, 9);
  EXPECT_EQ(copy->m_nData, 7);
  EXPECT_EQ(copy->m_bFlag, 2);
  EXPECT_FALSE(copy->m_bActive);
  EXPECT_EQ(copy->m_nMod, 3);
  // A copy starts outside any list, so it has no successor.
  EXPECT_EQ(copy->GetNext(), nullptr);

  CFrame parent;
  CFrame placed(&parent, CVector(1, 2, 3), CQuaternion(), 1.0f);
  CGFrameNode frameNode("F", 1, 0, -1, placed);
  frameNode.m_bFrameFlag = false;
  std::unique_ptr<CGFrameNode> frameCopy(frameNode.Clone());
  // The frame pointer must lead to the copy's own frame; copied as it stands, it would still refer
  // to the source node and dangle once that is gone.
  EXPECT_EQ(frameCopy->GetFrame(), &frameCopy->m_Frame);
  // The parent is shared and not cloned, so it has to outlive both nodes.
  EXPECT_EQ(frameCopy->m_Frame.Parent(), &parent);
  ExpectVector(frameCopy->m_Frame.LocalPosition(), CVector(1, 2, 3));
  EXPECT_FALSE(frameCopy->m_bFrameFlag);
  EXPECT_TRUE(frameCopy->m_bActive);
  CGFrameNode plain("P", 2, 0, 0);
  EXPECT_EQ(plain.m_Frame.Parent(), RootFrame);
  EXPECT_TRUE(plain.m_bFrameFlag);
}

TEST(SceneNode, IdIsTheNumberAfterTheFirstLetter) {
  // One character is skipped, whatever its case, and a number is read from there: leading blanks
  // and a minus sign are accepted, reading stops at the first non-digit, and no digits give 0. Too
  // large a number stops at INT32_MAX. An empty name must not be skipped past its terminator.
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {{"C07", 7}, {"c99", 99}, {"L12x", 12}, {"Cx1", 0},
               {"C", 0},   {"", 0},     {"C -3", -3}, {"C99999999999", INT32_MAX}};
  for (const auto& c : cases) EXPECT_EQ(NodeIdFromName(c.name), c.id) << c.name;
  EXPECT_EQ(NodeIdFromName(nullptr), 0);
}

TEST(SceneCamera, C12IsAFreshCameraOfTheModule) {
  const CVector position(10, -20, 30);
  const CQuaternion rotation(CVector(0, 1, 0), 0.5f);
  CGCamera camera("C12", position, rotation, 4);
  EXPECT_EQ(camera.m_nId, 12);
  EXPECT_EQ(camera.m_nMod, 4);
  EXPECT_EQ(camera.m_nData, 0);
  EXPECT_TRUE(camera.m_bActive);
  EXPECT_FALSE(camera.m_bFixed);
  EXPECT_FALSE(camera.m_bLocked);
  EXPECT_EQ(camera.m_fFov, 76.0f);
  EXPECT_EQ(camera.m_nWidth, 640);
  EXPECT_EQ(camera.m_nHeight, 480);
  const CCamera& c = camera.m_Camera;
  EXPECT_EQ(c.near, 100.0f);
  EXPECT_EQ(c.far, 10000.0f);
  EXPECT_EQ(c.centreX, 320.0f);
  EXPECT_EQ(c.centreY, 240.0f);
  EXPECT_EQ(c.width, 640);
  EXPECT_EQ(c.height, 480);
  EXPECT_EQ(c.viewport[0], 0);
  // Viewport edges are inclusive pixel positions, so they end at 479 and 639 for a size of 640 by
  // 480.
  EXPECT_EQ(c.viewport[1], 479);
  EXPECT_EQ(c.viewport[2], 639);
  EXPECT_EQ(c.viewport[3], 0);
  // 76 x 3.1415927 x 0.0055555557 rounded once: one unit above the float-by-float product.
  EXPECT_EQ(std::bit_cast<uint32_t>(c.fov), 0x3FA9C920u);
  CVector world;
  camera.m_Camera.frame.GetPosition(world, RootFrame);
  ExpectVector(world, position);
  CQuaternion turned;
  camera.m_Camera.frame.GetRotation(turned, RootFrame);
  // A quaternion and its negative describe the same rotation, so the size of the dot product is
  // compared with 1 and its sign is ignored.
  EXPECT_NEAR(std::fabs(turned.x * rotation.x + turned.y * rotation.y + turned.z * rotation.z +
                        turned.w * rotation.w),
              1.0, 1e-5);
}

TEST(SceneCamera, CloneIsAFullIndependentCopy) {
  CGCamera camera("C03", CVector(1, 2, 3), CQuaternion(), 2);
  camera.m_bLocked = true;
  camera.m_nWidth = 320;
  camera.SetActive(false);
  std::unique_ptr<CGCamera> copy(camera.Clone());
  EXPECT_STREQ(copy->GetName(), "C03");
  // The name is compared by address: the copy has its own string and survives the source.
  EXPECT_NE(copy->GetName(), camera.GetName());
  EXPECT_EQ(copy->m_nId, 3);
  EXPECT_EQ(copy->m_nMod, 2);
  EXPECT_FALSE(copy->m_bActive);
  EXPECT_TRUE(copy->m_bLocked);
  EXPECT_EQ(copy->m_nWidth, 320);
  EXPECT_EQ(copy->m_Camera.near, 100.0f);
  EXPECT_NE(&copy->m_Camera.frame, &camera.m_Camera.frame);
  EXPECT_EQ(copy->m_Camera.frame.Parent(), camera.m_Camera.frame.Parent());
  // Moving the source after cloning shows that the copy's position does not follow it.
  camera.m_Camera.frame.SetPosition(RootFrame, CVector(9, 9, 9));
  CVector where;
  copy->m_Camera.frame.GetPosition(where, RootFrame);
  ExpectVector(where, CVector(1, 2, 3));
}

class SceneCameraSaveTest : public WorldDiskTest {};

TEST_F(SceneCameraSaveTest, SaveWritesOneBlockOfFiveKeys) {
  Install("GAME/SAVES/USER01/readme.txt");
  CGCamera camera("C12", CVector(), CQuaternion(), 0);
  camera.m_bLocked = true;
  // The numbers 1 and 2 reappear in the path read below, as USER01 and G02c.SAV.
  ASSERT_TRUE(CSaver::Create("SAVES\\", 1, 2, nullptr, false));
  // The caller writes the section heading; Save adds just the block in braces, through the saver
  // opened above.
  CSaver::WriteSection("Tracker");
  EXPECT_TRUE(camera.Save());
  // The file is closed before it is read back, so that buffered output is in it.
  ASSERT_TRUE(CSaver::Close());
  const std::string saved = tmp.Read("overlay/c/GAME/SAVES/USER01/G02c.SAV");
  const std::string block =
      "[Tracker]\r\n"
      "\r\n"
      "\r\n"
      "    {\r\n"
      "        Class\t\t\"GCamera\"\r\n"
      "        ID  \t\t12\r\n"
      "        Active\t\ttrue\r\n"
      "        Fixed\t\tfalse\r\n"
      "        Locked\t\ttrue\r\n"
      "    }\r\n";
  EXPECT_NE(saved.find(block), std::string::npos) << saved;
}

// The values differ from field to field and from what the light is expected to hold, so a swapped
// or wrongly kept field fails a test.
CDbLight LampRecord() {
  CDbLight record;
  record.name = "L03";
  record.rotation = CQuaternion(CVector(1, 0, 0), 0.25f);
  record.position = CVector(500, 600, 700);
  record.ambient = 0x80FF4020;
  record.diffuse = 0xFF336699;
  record.specular = 0x01020304;
  record.range0 = 5.0f;
  record.range1 = 6.0f;
  record.range2 = 7.0f;
  record.coneAngle = 0.5f;
  record.intensity = 2.0f;
  record.flags = 0x400 | 0x40 | 0x8;
  return record;
}

void ExpectColor(const CColor& got, const CColor& want) {
  EXPECT_FLOAT_EQ(got.r, want.r);
  EXPECT_FLOAT_EQ(got.g, want.g);
  EXPECT_FLOAT_EQ(got.b, want.b);
  EXPECT_FLOAT_EQ(got.a, want.a);
}

TEST(SceneLight, LampKeepsItsColoursAndTakesTheGamesFalloff) {
  const CVector position(1, 2, 3);
  CGLight lamp("L03", position, CQuaternion(), LampRecord());
  EXPECT_EQ(lamp.m_nId, 3);
  EXPECT_EQ(lamp.m_nMod, 0);
  EXPECT_TRUE(lamp.m_bActive);
  EXPECT_EQ(lamp.m_nFlags, 0u);
  const CLight& light = lamp.m_Light;
  // Of the record's 0x448 only 0x8 is left, and 0x7000 is added. The record's ranges 5, 6 and 7
  // are likewise replaced by fixed values.
  EXPECT_EQ(light.flags, 0x7008u);
  EXPECT_EQ(light.range0, 0.5f);
  EXPECT_EQ(light.range1, 0.0016f);
  EXPECT_EQ(light.range2, 0.000001f);
  // The colour words as stored, without the record's intensity.
  ExpectColor(light.ambient, CColor(1.0f, 0.2509804f, 0.1254902f, 0.5019608f));
  // 0xFF336699 gives 51/255, 102/255 and 153/255; the record's intensity of 2 would have doubled
  // them.
  ExpectColor(light.diffuse, CColor(0.2f, 0.4f, 0.6f, 1.0f));
  ExpectColor(light.specular, CColor(2 / 255.0f, 3 / 255.0f, 4 / 255.0f, 1 / 255.0f));
  // Base colours: the record's second colour first.
  ExpectColor(lamp.m_BaseColors[0], light.diffuse);
  ExpectColor(lamp.m_BaseColors[1], light.ambient);
  ExpectColor(lamp.m_BaseColors[2], light.specular);
  // What the conversion gave and nothing overrides.
  EXPECT_EQ(light.name, "L03");
  EXPECT_EQ(light.coneAngle, 0.5f);
  EXPECT_EQ(light.coneCos, std::cos(0.5f));
  EXPECT_EQ(light.exponent, 4.0f);
  // Placed by the given position, not the record's.
  CVector world;
  lamp.m_Light.frame.GetPosition(world, RootFrame);
  ExpectVector(world, position);
}

TEST(SceneLight, DefaultAmbientIsWhiteAndUnattenuated) {
  CGLight ambient;
  EXPECT_STREQ(ambient.GetName(), "Ambient");
  EXPECT_EQ(ambient.m_nId, 8888);
  EXPECT_EQ(ambient.m_nMod, 0);
  const CLight& light = ambient.m_Light;
  EXPECT_EQ(light.flags, 1u);
  for (const CColor& c : {light.ambient, light.diffuse, light.specular})
    ExpectColor(c, CColor(1, 1, 1, 1));
  EXPECT_EQ(light.range0, 1e-10f);
  EXPECT_EQ(light.range1, 0.0f);
  EXPECT_EQ(light.range2, 0.0f);
  EXPECT_EQ(light.exponent, 0.0f);
  EXPECT_EQ(light.coneAngle, 0.785f);
  // Compared by bits, so a cosine rounded differently in the last place fails.
  EXPECT_EQ(std::bit_cast<uint32_t>(light.coneCos), 0x3F351765u);
}

class FlickerTest : public ::testing::Test {
 protected:
  // With the virtual clock, time moves only when a test advances it, in microseconds; it starts at
  // one second. The old mode is kept because the clock is shared by the whole process.
  void SetUp() override {
    mode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
  }
  void TearDown() override {
    platform::SetClockMode(mode);
    platform::Srand(1);
  }
  // The noise the next frame draws after seeding, worked out from the generator itself.
  static float NoiseAfter(uint32_t seed) {
    platform::Srand(seed);
    if (platform::Rand() % 6 != 0) return 0.15f;
    return float(platform::Rand() % 15) * 0.01f;
  }
  platform::ClockMode mode = platform::ClockMode::Real;
};

TEST_F(FlickerTest, OnlyAFlickeringLampChangesAndAWrappedPhaseRestartsAtTheBase) {
  CGLight lamp("L01", CVector(), CQuaternion(), LampRecord());
  const CColor loaded = lamp.m_Light.diffuse;
  platform::AdvanceVirtualClock(3000000);
  // Without the flickering flag, an update leaves the colour alone however much time has passed.
  lamp.UpdateFlicker();
  ExpectColor(lamp.m_Light.diffuse, loaded);

  lamp.m_nFlags = CGLight::kFlickering;
  // At this period the phase grows by 0.6 a second.
  lamp.m_fFlickerPeriod = 100.0f;
  const CColor& base = lamp.m_BaseColors[0];
  // Seeds giving both kinds of noise: the usual 0.15 and a dip.
  int dips = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    // Past 6.28318 / 0.6 seconds the phase wraps: intensity = noise + 0.65.
    platform::AdvanceVirtualClock(10500000);
    // Advancing by 10.5 seconds gives a phase of at least 6.3, just over a full turn. From the
    // second round on, the extra second at the end of the previous round makes it 11.5 seconds and
    // 6.9.
    const float noise = NoiseAfter(seed);
    dips += noise != 0.15f;
    platform::Srand(seed);
    lamp.UpdateFlicker();
    const double restarted = Vexagen::GetTime();
    EXPECT_NEAR(lamp.m_dFlickerStart, restarted, 1e-3) << seed;
    const float intensity = noise + 0.6499999762f;
    // The colour is worked out from the base colour and not from the last frame, so the factors do
    // not build up over time. With the usual noise the factor is 0.8, and a base red of 0.2
    // becomes 0.16. Alpha is not scaled.
    ExpectColor(lamp.m_Light.diffuse,
                CColor(base.r * intensity, base.g * intensity, base.b * intensity, base.a));

    // One second later: phase 0.6, intensity noise + |sin 0.6| / 4 + 0.65.
    platform::AdvanceVirtualClock(1000000);
    const float later = NoiseAfter(seed + 100);
    platform::Srand(seed + 100);
    lamp.UpdateFlicker();
    // With the usual noise this is 0.15 + 0.141 + 0.65, about 0.941.
    const double swing = later + std::fabs(std::sin(0.6) * 0.25) + 0.65;
    EXPECT_NEAR(lamp.m_Light.diffuse.r, base.r * swing, 1e-5) << seed;
    EXPECT_EQ(lamp.m_Light.diffuse.a, base.a);
  }
  // Makes sure that the seeds reached the rarer branch; without a dip the loop would have tested
  // just the constant noise.
  EXPECT_GT(dips, 0);
}

}  // namespace
