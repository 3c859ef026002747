// Runtime lights from scene-database light records.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/Light.h"

namespace {

// Wraps the body in a record named "L" and parses it. Each body line must end with its own
// newline, or the closing "end" would join it. The record is returned by value, so it outlives the
// local database.
CDbLight LightRecord(const std::string& body) {
  const CDbFile db = LoadText("light \"L\"\n" + body + "end\n");
  return db.lights.at("L");
}

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// The five low bits stay in place and the others move: 0x40 becomes 0x100, 0x200 becomes 0x3000
// and 0x400 becomes 0x5000. These overlap, so 0x748 merges to 0x7108.
TEST(ConvertLight, EveryKindKeepsItsTypeAndTranslatesItsBits) {
  const struct {
    uint32_t record;
    uint32_t light;
  } cases[] = {
      {0x01, 0x01},              // ambient
      {0x02, 0x02},              // directional
      {0x04, 0x04},              // mesh-directional
      {0x08, 0x08},              // point
      {0x10, 0x10},              // spot
      {0x48, 0x108},             // specular
      {0x110, 0x1010},           // constant attenuation
      {0x208, 0x3008},           // constant and linear
      {0x410, 0x5010},           // constant and quadratic
      {0x10000002, 0x20000002},  // range falloff
      {0x10000748, 0x20007108},  // all of them at once
      {0x2FFFF8A0, 0x00},        // every other bit is dropped
      {0x1F, 0x1F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.record));
    CLight light;
    ConvertLight(LightRecord("flags " + Hex(c.record) + "\n"), light);
    EXPECT_EQ(light.flags, c.light) << Hex(light.flags);
  }
}

TEST(ConvertLight, ColoursAreBytesOf0xAARRGGBBAndTheDiffuseIsScaled) {
  CLight light;
  ConvertLight(LightRecord("ambient 0x80FF4000\ndiffuse 0xFF204060\nspecular 0x01000000\n"
                           "intensity 0.5\n"),
               light);
  // The float nearest to 1/255, given by its bits because the comparisons below are exact; 255
  // times it rounds to exactly 1.
  const float k = std::bit_cast<float>(0x3B808081u);
  EXPECT_EQ(light.ambient, CColor(255 * k, 64 * k, 0, 128 * k));
  EXPECT_EQ(light.ambient.r, 1.0f);
  // The intensity scales all four diffuse channels, alpha included, while ambient and specular
  // stay unscaled.
  EXPECT_EQ(light.diffuse, CColor(32 * k * 0.5f, 64 * k * 0.5f, 96 * k * 0.5f, 255 * k * 0.5f));
  EXPECT_EQ(light.specular, CColor(0, 0, 0, k));
}

// The first range is taken only when above zero, the other two already from zero up: "0" leaves
// range0 at 1, but "0 0" overwrites range1 and range2.
TEST(ConvertLight, RangesOnlyWhereTheRecordGivesThem) {
  const struct {
    const char* ranges;
    float r0, r1, r2;
  } cases[] = {
      {"range 0 -1 -0.5", 1.0f, 7.0f, 8.0f},  // kept: the light's own values
      {"range -3 0 0", 1.0f, 0.0f, 0.0f},
      {"range 2.5 3 4", 2.5f, 3.0f, 4.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ranges);
    CLight light;
    EXPECT_EQ(light.range0, 1.0f);
    // Values that no case supplies, so a kept range can be told from a written one.
    light.range1 = 7.0f;
    light.range2 = 8.0f;
    ConvertLight(LightRecord(std::string(c.ranges) + "\n"), light);
    EXPECT_EQ(light.range0, c.r0);
    EXPECT_EQ(light.range1, c.r1);
    EXPECT_EQ(light.range2, c.r2);
  }
}

TEST(ConvertLight, NameConeExponentAndPlacement) {
  // The offset, turn and scale of this parent would show up in the results below if the record's
  // placement were applied relative to it instead of to the root.
  CFrame parent(RootFrame, {100, 0, 0}, CQuaternion({1, 0, 0}, 1.0f), 2.0f);
  CLight light;
  light.frame.SetParent(&parent, false);
  light.word = 77;
  EXPECT_EQ(light.exponent, 1.0f);
  EXPECT_EQ(light.coneCos, 1.0f);
  const CQuaternion rotation({0, 1, 0}, 0.5f);
  ConvertLight(LightRecord("name \"Sun\"\ncone 1\nposition 1 2 3\nrotation " +
                           ExactFloat(rotation.x) + " " + ExactFloat(rotation.y) + " " +
                           ExactFloat(rotation.z) + " " + ExactFloat(rotation.w) + "\n"),
               light);
  EXPECT_EQ(light.name, "Sun");
  EXPECT_EQ(light.coneAngle, 1.0f);
  EXPECT_EQ(light.coneCos, std::cos(1.0f));
  // The record gives no exponent, yet conversion changes it from 1 to 4, whereas word keeps what
  // was set before.
  EXPECT_EQ(light.exponent, 4.0f);
  EXPECT_EQ(light.word, 77u);
  CVector p;
  light.frame.GetPosition(p, RootFrame);
  EXPECT_TRUE(VectorNear(p, {1, 2, 3}, 1e-4f));
  CQuaternion q;
  light.frame.GetRotation(q, RootFrame);
  EXPECT_TRUE(RotationNear(q, rotation));
}

}  // namespace
