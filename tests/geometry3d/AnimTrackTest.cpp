// Animation tracks: conversion from the scene database's records and sampling onto a frame.
#include <gtest/gtest.h>

#include <string>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/AnimTrack.h"
#include "geometry3d/Frame.h"

namespace {

// Turns animation text into tracks and samples them onto a frame, checking the frame's local pose.
// Track wraps the key lines in an animation named "A", loads the text and converts the record; the
// AnimFrame tests then pass the track to CAnimTrack::Apply with a time and a channel mask.
// Expected values are worked out by hand from the keys, several tests sharing kKeys.
CAnimTrack Track(const std::string& keys) {
  const CDbFile db = LoadText("animation \"A\"\n" + keys + "end\n");
  CAnimTrack track;
  ConvertAnimation(db.animations.at("A"), track);
  return track;
}

// A quarter turn about z.
const CQuaternion kQuarter(0, 0, 0.70710678f, 0.70710678f);

// Position keys 0 -> (0,0,0), 10 -> (10,20,-10), 30 -> (10,20,30); rotation keys 0 -> identity,
// 20 -> a quarter about z; scale keys 10 -> 2, 20 -> 4.
const char kKeys[] = R"(
  word 0x55
  poskey 0 0 0 0
  poskey 10 10 20 -10
  poskey 30 10 20 30
  rotkey 0 0 0 0 1
  rotkey 20 0 0 0.70710678 0.70710678
  scalekey 10 2 0 0
  scalekey 20 4 0 0
  notekey 5 "step"
  notekey 5 "again"
  notekey 2 "first"
)";

// A copy of the frame's local values, so a pose taken before Apply stays unchanged for comparison
// afterwards.
struct Pose {
  CVector position;
  CQuaternion rotation;
  float scale;
};

// A frame under a placed parent, so that local values differ from world values.
class AnimFrame : public ::testing::Test {
 protected:
  AnimFrame()
      : parent(RootFrame, {5, 5, 5}, CQuaternion({1, 0, 0}, 0.3f), 2.0f),
        frame(&parent, {7, 8, 9}, CQuaternion({0, 1, 0}, 0.2f), 3.0f) {}
  Pose Local() { return {frame.LocalPosition(), frame.LocalRotation(), frame.LocalScale()}; }
  // The parent has to be declared before the frame: members are built in declaration order and the
  // frame's constructor takes the parent's address. Destruction runs in reverse, so the child goes
  // first.
  CFrame parent;
  CFrame frame;
};

TEST(ConvertAnimation, KeysBecomeTimeAndValue) {
  const CAnimTrack track = Track(kKeys);
  EXPECT_EQ(track.name, "A");
  EXPECT_EQ(track.word, 0x55u);
  ASSERT_EQ(track.positionKeys.size(), 3u);
  EXPECT_EQ(track.positionKeys[1].time, 10.0f);
  EXPECT_EQ(track.positionKeys[1].value, CVector(10, 20, -10));
  ASSERT_EQ(track.rotationKeys.size(), 2u);
  EXPECT_EQ(track.rotationKeys[1].time, 20.0f);
  ASSERT_EQ(track.scaleKeys.size(), 2u);
  EXPECT_EQ(track.scaleKeys[0].value, 2.0f);
  // Notes by time; a second note at one time keeps the first.
  ASSERT_EQ(track.notes.size(), 2u);
  // The text lists the notes at 5, 5 and 2, so finding 2 in front shows the order comes from the
  // time and not from the text.
  EXPECT_EQ(track.notes.begin()->first, 2.0f);
  EXPECT_EQ(track.notes.at(5.0f), "step");
}

TEST(ConvertAnimation, DetailedKeysWinOverSimpleOnes) {
  // One detailed list is enough: the simple lists are ignored, the other channels stay empty.
  const CAnimTrack track = Track(R"(
  scalekey 0 3 0 0
  simplerotkey 0 0 0 0 1
  simpleposkey 0 1 2 3
  simplescalekey 0 9 0 0
)");
  EXPECT_TRUE(track.rotationKeys.empty());
  EXPECT_TRUE(track.positionKeys.empty());
  ASSERT_EQ(track.scaleKeys.size(), 1u);
  EXPECT_EQ(track.scaleKeys[0].value, 3.0f);

  // With no detailed key present, the simple lists fill the three channels.
  const CAnimTrack simple = Track(R"(
  simplerotkey 4 0 0 0 1
  simpleposkey 4 1 2 3
  simplescalekey 4 9 0 0
  simplescalekey 8 0 0 0
)");
  ASSERT_EQ(simple.rotationKeys.size(), 1u);
  ASSERT_EQ(simple.positionKeys.size(), 1u);
  EXPECT_EQ(simple.positionKeys[0].value, CVector(1, 2, 3));
  ASSERT_EQ(simple.scaleKeys.size(), 2u);
  EXPECT_EQ(simple.scaleKeys[0].time, 4.0f);
  EXPECT_EQ(simple.scaleKeys[1].value, 1.0f);  // a scale of 0 stands for 1
}

// The value comes from the first number after the time: in "0 0 5 5" that is the 0, which becomes
// 1, and the two fives have no effect on it.
TEST(ConvertAnimation, AZeroScaleKeyBecomesOne) {
  const CAnimTrack track = Track("  scalekey 0 0 5 5\n  scalekey 1 0.5 0 0\n");
  EXPECT_EQ(track.scaleKeys[0].value, 1.0f);
  EXPECT_EQ(track.scaleKeys[1].value, 0.5f);
}

TEST_F(AnimFrame, TheMaskChoosesTheChannels) {
  const CAnimTrack track = Track(kKeys);
  const Pose before = Local();
  // Bit 0x1 selects rotation, 0x2 position and 0x4 scale. When none of these is set, as with 0x0
  // or 0x10, the three channels are applied; a higher bit beside them changes nothing, so 0x12
  // acts as 0x2.
  const struct {
    int mask;
    bool rotation, position, scale;
  } cases[] = {
      {0x0, true, true, true},   {0x10, true, true, true},   {0x1F, true, true, true},
      {0x1, true, false, false}, {0x2, false, true, false},  {0x4, false, false, true},
      {0x6, false, true, true},  {0x12, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // The starting pose is put back for each case; otherwise a channel written by an earlier mask
    // would look like a change made by this one.
    frame.SetPosition(&parent, before.position);
    frame.SetRotation(&parent, before.rotation);
    frame.SetScale(&parent, before.scale);
    // Time 20 lies halfway between the position keys at 10 and 30, so z is -10 + 0.5 * 40 = 10. It
    // falls on the last rotation and scale keys, so those two can be compared exactly.
    CAnimTrack::Apply(track, 20.0f, frame, c.mask);
    const Pose after = Local();
    EXPECT_EQ(after.rotation, c.rotation ? kQuarter : before.rotation);
    EXPECT_TRUE(VectorNear(after.position, c.position ? CVector(10, 20, 10) : before.position));
    EXPECT_EQ(after.scale, c.scale ? 4.0f : before.scale);
  }
}

TEST_F(AnimFrame, NoExtrapolationBeforeTheFirstOrAfterTheLastKey) {
  const CAnimTrack track = Track(kKeys);
  CAnimTrack::Apply(track, -5.0f, frame, 0);
  EXPECT_EQ(Local().position, CVector(0, 0, 0));
  EXPECT_EQ(Local().rotation, CQuaternion(0, 0, 0, 1));
  // Each channel clamps to its own keys: the first scale key is at 10, not 0, and its value 2
  // already holds at -5.
  EXPECT_EQ(Local().scale, 2.0f);
  CAnimTrack::Apply(track, 1000.0f, frame, 0);
  EXPECT_EQ(Local().position, CVector(10, 20, 30));
  EXPECT_EQ(Local().rotation, kQuarter);
  EXPECT_EQ(Local().scale, 4.0f);
}

TEST_F(AnimFrame, BetweenKeysValuesAreInterpolated) {
  const CAnimTrack track = Track(kKeys);
  CAnimTrack::Apply(track, 15.0f, frame, 0);
  // Scale is halfway from 10 to 20, giving 3. Position is a quarter of the way from 10 to 30, so z
  // is -10 + 0.25 * 40 = 0. Rotation is at 15 / 20, three quarters of the quarter turn.
  EXPECT_EQ(Local().scale, 3.0f);
  EXPECT_TRUE(VectorNear(Local().position, {10, 20, 0}));
  EXPECT_TRUE(RotationNear(Local().rotation, CQuaternion({0, 0, 1}, kPi / 2 * 0.75f)));
  // A quarter of the way to the key at 10, so (10, 20, -10) is scaled by 0.25.
  CAnimTrack::Apply(track, 2.5f, frame, 0x2);
  EXPECT_TRUE(VectorNear(Local().position, {2.5f, 5, -2.5f}));
}

// A key hit exactly gives its value as stored, even one that interpolation would not reproduce
// (this rotation is not of unit length).
TEST_F(AnimFrame, ATimeOnAKeyIsNotInterpolated) {
  const CAnimTrack track = Track(R"(
  rotkey 0 0 0 0 1
  rotkey 10 0 0.5 0 0.5
  rotkey 20 0 0 0 1
  poskey 0 0 0 0
  poskey 3 1 1 1
)");
  CAnimTrack::Apply(track, 10.0f, frame, 0x1);
  EXPECT_EQ(Local().rotation, CQuaternion(0, 0.5f, 0, 0.5f));
  CAnimTrack::Apply(track, 3.0f, frame, 0x2);
  EXPECT_EQ(Local().position, CVector(1, 1, 1));
}

TEST_F(AnimFrame, ASingleKeyIsConstant) {
  const CAnimTrack track = Track("  poskey 7 1 2 3\n  scalekey 7 0.25 0 0\n");
  const CQuaternion rotation = Local().rotation;
  // The times lie before, on and after the key at 7; with one key there is no pair to interpolate
  // between.
  for (float t : {-100.0f, 0.0f, 7.0f, 7.5f, 1e9f}) {
    CAnimTrack::Apply(track, t, frame, 0);
    EXPECT_EQ(Local().position, CVector(1, 2, 3)) << t;
    EXPECT_EQ(Local().scale, 0.25f) << t;
    EXPECT_EQ(Local().rotation, rotation) << t;  // no rotation keys: left alone
  }
}

TEST_F(AnimFrame, AScaleInterpolatedToZeroIsOne) {
  const CAnimTrack track = Track("  scalekey 0 2 0 0\n  scalekey 2 -2 0 0\n");
  // Halfway from 2 to -2 the scale would be 0, and 1 is set in its place, as for a zero key in the
  // conversion.
  CAnimTrack::Apply(track, 1.0f, frame, 0x4);
  EXPECT_EQ(Local().scale, 1.0f);
  // Away from zero the plain result stands: 2 - 0.125 * 4 = 1.5 here, and 2 - 0.75 * 4 = -1 below,
  // so a negative scale is kept.
  CAnimTrack::Apply(track, 0.25f, frame, 0x4);
  EXPECT_EQ(Local().scale, 1.5f);
  CAnimTrack::Apply(track, 1.5f, frame, 0x4);
  EXPECT_EQ(Local().scale, -1.0f);
}

TEST_F(AnimFrame, AnEmptyTrackChangesNothing) {
  const CAnimTrack track = Track("");
  const Pose before = Local();
  // Mask 0 asks for the three channels, yet a channel without keys leaves the frame's value as it
  // was.
  CAnimTrack::Apply(track, 3.0f, frame, 0);
  EXPECT_EQ(Local().position, before.position);
  EXPECT_EQ(Local().rotation, before.rotation);
  EXPECT_EQ(Local().scale, before.scale);
}

}  // namespace
