// A decor module from the "Hall" scene (made with dbtool, its shade map with zbf3's shade-map
// writer) and a script block written by each test: cameras, lamps, boxes, exits, game
// triggers, sounds, objects and doors, activation, and the fatal errors of missing script data.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "DecorTestSupport.h"
#include "decor/Decor.h"
#include "decor/DecorSound.h"
#include "decor/ScriptDec.h"
#include "render/ShadeMap.h"
#include "world/ColModule.h"
#include "world/GCamera.h"
#include "world/GLight.h"

namespace {

// Most tests build on this block, and several of its lines are meant to miss. CAM 2 names a camera
// without a trigger, TRIG 32 names the volume that TODEC 20 has taken, and BSND 42 and OBJ 52 name
// position box 99, which no PBOX line defines. Init must still succeed with them. The block ends
// in a newline so that tests can append further lines.
constexpr char kHallBlock[] =
    "FILE \"Hall\"\n"
    "ZFAR 1000\n"
    "IN 1 5 2\n"
    "PBOX 10 5 3\n"
    "PBOX 11 1 0\n"
    "PBOX 12 2 7\n"
    "CAM 1 1 1\n"
    "CAM 2 2 0\n"
    "LIGHT 1 1 1 2 100 500\n"
    "TODEC 20 1 11 1 5 1 1\n"
    "TRIG 30 2 1\n"
    "TRIG 31 2 0\n"
    "TRIG 32 1 1\n"
    "MASTERVOL 80 50\n"
    "SNDDIST 4 40\n"
    "BSND 40 11 50 100 0 1 \"drip.wav\"\n"
    "BSND 41 12 100 50 10 0 \"wind.wav\"\n"
    "BSND 42 99 100 100 0 1 \"lost.wav\"\n"
    "ASND 0 50 100 0 1 70\n"
    "OBJ 50 \"vase\" 11 1\n"
    "OBJF 51 \"statue\" 12 0\n"
    "OBJ 52 \"ghost\" 99 1\n"
    "DOOR 60 \"porte\" 12 3 1 0 1\n";

// CDecor gets a raw pointer to the script. Because script is declared before decor, it is
// destroyed after it when the fixture goes away.
class HallTest : public DecorTest {
 protected:
  // Both files are in place before a test body runs, so a test can overwrite one of them before
  // calling Init, as the broken shade map test does.
  void SetUp() override {
    DecorTest::SetUp();
    Put(0, "DECOR/Hall.db", testsupport::ReadFileBytes(DECOR_DATA_DIR "/Hall.db"));
    // The collision floor spans 200 x 100 units: 16 x 8 cells; the cell under the floor's
    // origin is shaded.
    Put(0, "DECOR/Hall.smc", ShadeMapFile(16, 8, {{8, 4}}));
  }
  // The ID and mod values must agree with the place 3 and module 4 that Init passes to CDecor. The
  // block has to end in a newline, or its last line would run into SECTION END. The function
  // returns void because the fatal gtest assertion in it needs that.
  void WriteScript(const std::string& block) {
    Put(0, "SDC/Q001.sdc",
        "SCRIPT_DECOR\nSECTION ZINTER\n[def,1]\nID 3\n[mod,4]\n" + block + "SECTION END\n");
    script = std::make_unique<CScriptDec>("SDC\\Q001.sdc");
    ASSERT_TRUE(script->Load());
  }
  // Init of module 4 of place 3; the fatal error's text in error.
  bool Init(const std::string& block, std::string* error = nullptr) {
    // False has two sources here: CDecor::Init returning false, and a thrown domain_error. Only
    // the second writes to error, so a test that must tell them apart has to compare the text.
    // Each call builds a new script and a new CDecor, but this helper does not empty wayPoints.
    WriteScript(block);
    decor =
        std::make_unique<CDecor>("Hall", "DECOR\\", 4, CScriptDec::SECTION_ZINTER, 3, script.get());
    try {
      return decor->Init(4, &wayPoints);
    } catch (const std::domain_error& e) {
      if (error) *error = e.what();
      return false;
    }
  }
  // The cast is unchecked, so the caller must ask for the type the list really holds. A null
  // result stays null through the cast, which lets tests check for a missing id afterwards.
  template <typename T>
  T* Find(CNodeList& list, int32_t id) {
    return static_cast<T*>(list.FindById(id));
  }

  std::unique_ptr<CScriptDec> script;
  std::unique_ptr<CDecor> decor;
  CWayPointTable wayPoints;
};

CVector WorldPosition(CFrame& frame) {
  CVector p;
  frame.GetPosition(p, RootFrame);
  return p;
}

TEST_F(HallTest, CamerasGetTheFarDistanceAndThoseWithoutTriggerAreSwitchedOff) {
  ASSERT_TRUE(Init(kHallBlock));
  // The log is kept in one string because it is searched twice, once for the warning on camera 2
  // and once to prove that camera 1 got none.
  const std::string log = trace->Take();
  ASSERT_EQ(decor->m_Cameras.GetCount(), 2);
  // The script's ZFAR 1000 reaches both cameras as 17, so the number in the script is not the
  // number stored in the camera.
  for (int32_t id : {1, 2})
    EXPECT_EQ(Find<CGCamera>(decor->m_Cameras, id)->m_Camera.far, 17.0f) << id;
  EXPECT_TRUE(Find<CGCamera>(decor->m_Cameras, 1)->m_bActive);
  EXPECT_FALSE(Find<CGCamera>(decor->m_Cameras, 2)->m_bActive);
  EXPECT_NE(log.find("** WARNING: module 'Hall': cam\xE9ra #2 n'a pas de trigger associ\xE9 "
                     "(cam\xE9ra d'action ?)..."),
            std::string::npos);
  EXPECT_EQ(log.find("#1 n'a pas de trigger"), std::string::npos);
  // Z01 is camera trigger 1, with Z01_1 linked to it.
  ASSERT_EQ(decor->m_CameraTriggers.GetCount(), 1);
  auto* z = Find<CTrigger>(decor->m_CameraTriggers, 1);
  ASSERT_NE(z, nullptr);
  ASSERT_NE(z->Linked(), nullptr);
  EXPECT_STREQ(z->Linked()->GetName(), "Z01_1");
  // CAM 1 makes an action camera; CAM 2 names a camera without trigger.
  ASSERT_EQ(decor->m_ActionCameras.GetCount(), 1);
  const CNode* action = decor->m_ActionCameras.GetHead();
  EXPECT_STREQ(action->GetName(), "Camera Action");
  EXPECT_EQ(action->m_nPriority, 1);
  EXPECT_EQ(action->m_bFlag, 1);
  const auto boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      "Module Hall: trigger cam\xE9ra d'action #2 inexistant...\n"),
            boxes.end());
}

TEST_F(HallTest, WithoutZFarTheCamerasKeepTheirFarDistance) {
  // A lone IN line is the smallest block used here that Init accepts, since a block without an
  // entry box is a fatal error.
  ASSERT_TRUE(Init("IN 1 5 2\n"));
  EXPECT_EQ(Find<CGCamera>(decor->m_Cameras, 1)->m_Camera.far, 10000.0f);
  // The literal is split after the escape because a hex escape takes in every hex digit that
  // follows. Unsplit, the f of the next letters would become part of the escape. Where the next
  // letter is no hex digit, as the r in the camera messages, no split is needed.
  EXPECT_NE(trace->Take().find("pas de z-far d\xE9"
                               "fini => utilisation d\xE9"
                               "faut"),
            std::string::npos);
}

TEST_F(HallTest, LampsNamedByTheScriptStayAndTheOthersGo) {
  struct Case {
    int lightSoft;
    uint32_t type;
  };
  // Setting 1 drops the 0x7000 bits from the lamp's flags and leaves 8. The setting goes in before
  // Init because the flags are already fixed when Init returns.
  for (const Case c : {Case{0, 0x7008u}, Case{1, 8u}}) {
    services.ints["Display/LightSoft"] = c.lightSoft;
    ASSERT_TRUE(Init(kHallBlock));
    ASSERT_EQ(decor->m_Lamps.GetCount(), 1) << "L02 is named by no line";
    auto* lamp = Find<CGLight>(decor->m_Lamps, 1);
    ASSERT_NE(lamp, nullptr);
    EXPECT_STREQ(lamp->GetName(), "L01");
    EXPECT_EQ(lamp->m_nPriority, 1);
    EXPECT_EQ(lamp->m_Light.flags, c.type) << c.lightSoft;
    // These three come from the end of the line LIGHT 1 1 1 2 100 500.
    EXPECT_EQ(lamp->m_fFadeParam, 2.0f);
    EXPECT_EQ(lamp->m_nFadeInner, 100);
    EXPECT_EQ(lamp->m_nFadeOuter, 500);
    EXPECT_EQ(decor->m_MapLamps.GetCount(), 0);
    // No ALIGHT line: the scene's default ambient lamp.
    ASSERT_NE(decor->m_pAmbient, nullptr);
    EXPECT_EQ(decor->m_pAmbient->m_nId, 8888);
    // The walk keeps its place in m_LampIterator, so FirstLamp has to come before NextLamp. It
    // yields the one scripted lamp and then null, so the ambient lamp is not part of it.
    EXPECT_EQ(CDecor::FirstLamp(decor->m_LampIterator), lamp);
    EXPECT_EQ(CDecor::NextLamp(decor->m_LampIterator), nullptr);
  }
}

TEST_F(HallTest, EntryAndPositionBoxesComeFromTheSceneBoxes) {
  ASSERT_TRUE(Init(kHallBlock));
  ASSERT_EQ(decor->m_InBoxes.GetCount(), 1);
  auto* in = Find<CDecBox>(decor->m_InBoxes, 1);
  ASSERT_NE(in, nullptr);
  // The line IN 1 5 2 packs two numbers into one field: the 2 goes into the upper 16 bits and the
  // box number 5 into the lower, giving 0x00020005. The same 5, padded to three digits, gives the
  // scene name P005.
  EXPECT_EQ(in->m_nPriority, 0x00020005);
  EXPECT_STREQ(in->GetName(), "P005");

  // PBOX 10 names P005, already an entry box: a copy. PBOX 11 takes P001, not p001.
  ASSERT_EQ(decor->m_PosBoxes.GetCount(), 3);
  auto* copy = Find<CDecBox>(decor->m_PosBoxes, 10);
  ASSERT_NE(copy, nullptr);
  // The copy must be a node of its own because the two uses store different things in m_nPriority:
  // 3 here from the PBOX line, the packed value in the entry box. Sharing one node would let one
  // overwrite the other. Only the place in the world is the same.
  EXPECT_NE(copy, in);
  EXPECT_STREQ(copy->GetName(), "P005");
  EXPECT_EQ(copy->m_nPriority, 3);
  const CVector a = WorldPosition(*copy->GetFrame()), b = WorldPosition(*in->GetFrame());
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.z, b.z);
  EXPECT_STREQ(Find<CDecBox>(decor->m_PosBoxes, 11)->GetName(), "P001");
  EXPECT_EQ(Find<CDecBox>(decor->m_PosBoxes, 12)->m_nPriority, 7);
  // Boxes are turned a quarter turn about their x axis.
  CQuaternion q;
  in->GetFrame()->GetRotation(q, RootFrame);
  // A turn of minus 90 degrees about x has the half angle 45 degrees, hence -0.7071 in x and
  // 0.7071 in w. The opposite signs would describe the same rotation but fail this check.
  EXPECT_NEAR(q.x, -0.70710677f, 1e-6f);
  EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
}

TEST_F(HallTest, ExitsTakeTheirVolumesAndGameTriggersCloneTheRest) {
  ASSERT_TRUE(Init(kHallBlock));
  ASSERT_EQ(decor->m_Exits.GetCount(), 1);
  auto* exit = Find<CExitToMod>(decor->m_Exits, 20);
  ASSERT_NE(exit, nullptr);
  EXPECT_STREQ(exit->GetName(), "T01");
  // In TODEC 20 1 11 1 5 1 1 the 20 is the id, the next 1 selects T01, 11 is the target position
  // box and 5 is the exit value.
  EXPECT_EQ(exit->m_nTargetBox, 11);
  EXPECT_TRUE(exit->m_bExitFlag);
  EXPECT_EQ(exit->m_nExitValue, 5);
  EXPECT_TRUE(exit->m_bLink);
  EXPECT_TRUE(exit->m_bActive);
  EXPECT_FALSE(exit->m_bCrossed);
  // The exit's clone is a plain trigger.
  std::unique_ptr<CTrigger> clone(exit->Clone());
  EXPECT_EQ(dynamic_cast<CExitToMod*>(clone.get()), nullptr);
  EXPECT_EQ(clone->m_nId, 20);

  // Two TRIG lines on T02 make two triggers; T01 went to the exit.
  ASSERT_EQ(decor->m_Triggers.GetCount(), 2);
  // Both lines name volume 2 but end in 1 and 0. With a separate clone for each, one can be active
  // while the other is not.
  auto* t30 = Find<CTrigger>(decor->m_Triggers, 30);
  auto* t31 = Find<CTrigger>(decor->m_Triggers, 31);
  ASSERT_TRUE(t30 && t31);
  EXPECT_NE(t30, t31);
  EXPECT_TRUE(t30->m_bActive);
  EXPECT_FALSE(t31->m_bActive);
  const auto boxes = Boxes();
  // Exits claim their volumes before the game triggers look for theirs, so TRIG 32 no longer finds
  // volume 1. The line is dropped with a message and Init goes on. The message pads the number to
  // three digits although the scene node is called T01.
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      "Module Hall: trigger de jeu #32: polytope T001 inexistant...\n"),
            boxes.end());

  // A point inside T02 (at -100, 0, 0, ten units wide) and one outside.
  CFrame inside(RootFrame, {-95, 0, 3}, CQuaternion(0, 0, 0, 1), 1.0f);
  CFrame outside(RootFrame, {-85, 0, 0}, CQuaternion(0, 0, 0, 1), 1.0f);
  EXPECT_TRUE(t30->Contains(inside));
  EXPECT_FALSE(t30->Contains(outside));
  CFrame atExit(RootFrame, {104, 0, 0}, CQuaternion(0, 0, 0, 1), 1.0f);
  EXPECT_EQ(CDecor::FindExitAt(atExit, decor->m_Exits), exit);
  EXPECT_EQ(CDecor::FindExitAt(inside, decor->m_Exits), nullptr);
  CGFrameNode walker("hero", 0, 0, 4, atExit);
  EXPECT_EQ(CDecor::FindExitContaining(walker, decor->m_Exits), exit);
  // The walker has not moved. Only its module number now differs from the decor's 4, which is
  // enough for FindExitContaining to reject it, while FindExitAt goes by position alone.
  walker.m_nMod = 5;
  EXPECT_EQ(CDecor::FindExitContaining(walker, decor->m_Exits), nullptr);
}

TEST_F(HallTest, BoxSoundsPlayAtTheirVolumeAndPlace) {
  ASSERT_TRUE(Init(kHallBlock));
  EXPECT_EQ(decor->m_nAmbientVolume, 80);
  EXPECT_EQ(decor->m_nBoxSoundVolume, 50);
  ASSERT_NE(decor->m_pSounds, nullptr);
  // The count is asserted first because the entries for 40 and 41 are used below. Sound 42 is left
  // out entirely rather than made without a position.
  ASSERT_EQ(decor->m_pSounds->m_Entries.size(), 2u) << "sound 42 names a missing box";
  auto* drip = decor->m_pSounds->Find(40);
  ASSERT_NE(drip, nullptr);
  // The volume in the BSND line is a percentage of the second MASTERVOL number: 50 x 50 / 100 =
  // 25.
  EXPECT_EQ(drip->state->volume, 25);
  auto* sound = static_cast<FakeSound*>(drip->sound);
  EXPECT_EQ(sound->file, "drip.wav");
  EXPECT_TRUE(sound->is3D);
  const CVector box = WorldPosition(*Find<CDecBox>(decor->m_PosBoxes, 11)->GetFrame());
  EXPECT_EQ(sound->position.x, box.x);
  EXPECT_EQ(sound->position.z, box.z);
  EXPECT_EQ(sound->minimum, 4.0f);
  EXPECT_EQ(sound->maximum, 40.0f);
  EXPECT_EQ(services.sound.sessions, std::vector<std::string>{"DECOR\\Sound\\"});

  // Init only prepares the sound. It starts, looping, with the first UpdateSounds, because its
  // line ends in 1 and so has it enabled from the start.
  decor->UpdateSounds(0.5);
  EXPECT_TRUE(sound->playing);
  EXPECT_TRUE(sound->looping);
  EXPECT_EQ(sound->volume, 25);
  EXPECT_TRUE(decor->SoundActive(40));

  // An occasional sound is only enabled; a continuous one stops when disabled.
  auto* wind = static_cast<FakeSound*>(decor->m_pSounds->Find(41)->sound);
  EXPECT_TRUE(decor->EnableSound(41, true));
  EXPECT_TRUE(decor->m_pSounds->Find(41)->state->enabled);
  EXPECT_EQ(wind->plays, 0);
  // Disabling takes effect at once, with no further UpdateSounds. Enabling sound 41 above only set
  // its state, and its fake has still not played.
  EXPECT_TRUE(decor->EnableSound(40, false));
  EXPECT_FALSE(sound->playing);
  EXPECT_FALSE(decor->EnableSound(99, true));
  const std::string log = trace->Take();
  EXPECT_NE(log.find("INFO: CDecor[Hall]::EnableSound (40, false) : son #40 devient inactif..."),
            std::string::npos);
  EXPECT_NE(log.find("** WARNING: CDecor[Hall]::EnableSound (99, true) failed..."),
            std::string::npos);
}

TEST_F(HallTest, WithoutSoundDeviceNoSoundIsMade) {
  // The device has to be closed before Init, which is where the sound table would be made.
  // Afterwards m_pSounds is null, and updating, stopping and enabling must all cope with that.
  // Enabling then reports false.
  services.sound.open = false;
  ASSERT_TRUE(Init(kHallBlock));
  EXPECT_EQ(decor->m_pSounds, nullptr);
  EXPECT_TRUE(services.sound.sessions.empty());
  decor->UpdateSounds(1.0);
  decor->StopSounds();
  EXPECT_FALSE(decor->EnableSound(40, true));
}

TEST_F(HallTest, ObjectsAndDoorsNeedTheirPositionBoxes) {
  ASSERT_TRUE(Init(kHallBlock));
  ASSERT_EQ(decor->m_DecorObjects.GetCount(), 1);
  const CNode* vase = decor->m_DecorObjects.GetHead();
  EXPECT_STREQ(vase->GetName(), "vase");
  EXPECT_EQ(vase->m_nId, 50);
  // For objects and doors m_nPriority holds the id of the position box they stand at, here 11 from
  // the OBJ line.
  EXPECT_EQ(vase->m_nPriority, 11);
  EXPECT_EQ(vase->m_bFlag, 1);
  // OBJF lines go into a list of their own, so the statue does not count among the decor objects.
  // Its flag is the 0 at the end of its line.
  ASSERT_EQ(decor->m_FixedObjects.GetCount(), 1);
  EXPECT_EQ(decor->m_FixedObjects.GetHead()->m_bFlag, 0);
  ASSERT_EQ(decor->m_Doors.GetCount(), 1);
  auto* door = static_cast<CDecDoor*>(decor->m_Doors.GetHead());
  EXPECT_STREQ(door->GetName(), "porte");
  EXPECT_EQ(door->m_nPriority, 12);
  // After the name, DOOR 60 reads 12 3 1 0 1: position box, value, first and second switch, and
  // flag.
  EXPECT_EQ(door->m_nValue, 3);
  EXPECT_TRUE(door->m_bFirst);
  EXPECT_FALSE(door->m_bSecond);
  EXPECT_EQ(door->m_bFlag, 1);
  const auto boxes = Boxes();
  // A missing position box costs only the object or sound that names it. A missing entry box or
  // polytope for a box, by contrast, ends Init with an exception.
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      "Module Hall:\nboite pos #99 objet d\xE9"
                      "cor #52 inexistante...\n"),
            boxes.end());
  EXPECT_NE(
      std::find(boxes.begin(), boxes.end(), "Module Hall:\nboite pos #99 son #42 inexistante...\n"),
      boxes.end());
}

TEST_F(HallTest, TuningValuesHaveTheirDefaults) {
  ASSERT_TRUE(Init(kHallBlock));
  EXPECT_EQ(decor->m_nRotSpeed, 100);
  EXPECT_EQ(decor->m_nRotSpeedIni, 300);
  EXPECT_EQ(decor->m_nAntenna, 1);
  EXPECT_EQ(decor->m_nShadowLevel, 50);
  EXPECT_FALSE(decor->m_bPartialBack);
  // The second Init replaces the decor, so these values cannot be left over from the first. One
  // SHADOWDARKNESS line fills both shadow levels, and a BPARTIEL of 2 counts as true.
  ASSERT_TRUE(Init(std::string(kHallBlock) +
                   "ROTSPEED 7\nROTSPEEDINI 8\nLGANTENNE 9\nSHADOWDARKNESS 30\nBPARTIEL 2\n"));
  EXPECT_EQ(decor->m_nRotSpeed, 7);
  EXPECT_EQ(decor->m_nRotSpeedIni, 8);
  EXPECT_EQ(decor->m_nAntenna, 9);
  EXPECT_EQ(decor->m_nShadowLevel, 30);
  EXPECT_EQ(decor->m_nShadowLevel2, 30);
  EXPECT_TRUE(decor->m_bPartialBack);
}

TEST_F(HallTest, ActivationUnpacksTheShadeMapAndSetsTheAmbientSounds) {
  ASSERT_TRUE(Init(kHallBlock));
  CDecorSounds ambient(services.sound, "DECOR\\Sound\\");
  auto* rain = ambient.Add("rain.wav", 70, false);
  auto* birds = ambient.Add("birds.wav", 71, false);
  ASSERT_TRUE(rain && birds);
  // This sound starts out enabled so that the check after activation proves that Activate switches
  // off the ambient sounds the module does not name.
  birds->state->enabled = true;

  EXPECT_FALSE(decor->HasShadeMap());
  decor->Activate(&ambient, true);
  EXPECT_TRUE(decor->m_bActive);
  ASSERT_TRUE(decor->HasShadeMap());
  // The scale is cells per world unit, map size over floor size. Both axes come to 0.08, so a cell
  // is 12.5 units wide.
  EXPECT_EQ(decor->m_fScaleX, 16.0f / 200.0f);
  EXPECT_EQ(decor->m_fScaleY, 8.0f / 100.0f);
  // The ASND line: volume 80 x 50 / 100, enabled; the other ambient sound is disabled.
  EXPECT_EQ(rain->state->volume, 40);
  EXPECT_TRUE(rain->state->enabled);
  EXPECT_TRUE(rain->state->Continuous());
  EXPECT_FALSE(birds->state->enabled);
  auto* rainSound = static_cast<FakeSound*>(rain->sound);
  EXPECT_EQ(rainSound->volume, 40);
  EXPECT_NE(trace->Take().find("INFO: module 'Hall' : cr\xE9"
                               "ation son ambiant 'rain.wav'..."),
            std::string::npos);

  // Activating an active module only logs a warning.
  decor->Activate(&ambient, true);
  EXPECT_NE(trace->Take().find("** WARNING: activation/d\xE9sactivation module Hall d\xE9j\xE0 "
                               "effective..."),
            std::string::npos);

  // The box sound must be playing first, or the check that deactivation stops it would prove
  // nothing. Deactivation also lets go of the unpacked shade map, so a module has one only while
  // it is active.
  decor->UpdateSounds(1.0);
  auto* drip = static_cast<FakeSound*>(decor->m_pSounds->Find(40)->sound);
  EXPECT_TRUE(drip->playing);
  decor->Activate(&ambient, false);
  EXPECT_FALSE(decor->m_bActive);
  EXPECT_FALSE(decor->HasShadeMap());
  EXPECT_FALSE(drip->playing);
}

TEST_F(HallTest, AmbientLinesHandAPlayingContinuousSoundOver) {
  struct Case {
    const char* line;
    bool paused, resumed;
    int32_t volume;
  };
  const Case cases[] = {
      {"ASND 0 50 100 0 0 70\n", true, false, 40},   // now disabled: paused
      {"ASND 0 100 100 0 1 70\n", false, true, 80},  // louder: new volume, resumed
      {"ASND 0 50 100 0 1 70\n", false, false, 40},  // the same settings: left alone
      {"ASND 0 50 50 10 1 70\n", false, false, 40},  // now occasional: left to the step
  };
  for (const Case& c : cases) {
    std::string block = kHallBlock;
    // The 21 is the length of the ASND line with its newline, so exactly that line is exchanged.
    // If the block's line changes and is no longer found, replace throws out_of_range.
    block.replace(block.find("ASND 0 50 100 0 1 70\n"), 21, c.line);
    ASSERT_TRUE(Init(block));
    CDecorSounds ambient(services.sound, "DECOR\\Sound\\");
    auto* rain = ambient.Add("rain.wav", 70, false);
    auto* sound = static_cast<FakeSound*>(rain->sound);
    rain->state->enabled = true;
    // 40 is what the block's own line works out to, 80 x 50 / 100. The rows with 50 therefore meet
    // an unchanged volume, and only the row with 100 gives a new one, 80. Enabled and volume must
    // be set before Step, which starts the sound.
    rain->state->volume = 40;
    ambient.Step(0.1);
    ASSERT_TRUE(sound->playing);
    // A resume clears the mark, a pause sets it.
    sound->paused = c.resumed;
    // The pause mark was preset so that each action shows: the row to be resumed starts with it
    // set and must lose it, and the others start without it, so only a real pause can set it.
    decor->Activate(&ambient, true);
    EXPECT_EQ(sound->paused, c.paused) << c.line;
    EXPECT_EQ(sound->volume, c.volume) << c.line;
    // This flag in the state is separate from the fake's own playing, which was true before
    // Activate in every row. Only the resumed row expects it to be set.
    EXPECT_EQ(rain->state->playing, c.resumed) << c.line;
  }
}

TEST_F(HallTest, AnAmbientLineNamingNoSoundOfThePlaceIsSkippedWithAWarning) {
  ASSERT_TRUE(Init(std::string(kHallBlock) + "ASND 0 50 100 0 1 77\n"));
  // Empties the list of messages that the deliberate misses in the block left during Init. The
  // later check compares the whole list and would fail with them still in it.
  Boxes();
  CDecorSounds ambient(services.sound, "DECOR\\Sound\\");
  ASSERT_NE(ambient.Add("rain.wav", 70, false), nullptr);
  decor->Activate(&ambient, true);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Module Hall:\nson ambiant #77 inexistant...\n"});
  // The valid ASND line for sound 70 still takes effect, so one bad line does not stop the others.
  EXPECT_TRUE(ambient.Find(70)->state->enabled);
}

TEST_F(HallTest, TheShadeMapShadesTheCellUnderTheCollisionOrigin) {
  ASSERT_TRUE(Init(kHallBlock));
  // Activation works without an ambient sound table, and the shade map is unpacked all the same.
  decor->Activate(nullptr, true);
  ASSERT_TRUE(decor->HasShadeMap());
  // The floor's frame sits at (10, 0, 20): its origin maps to column 8, row 8 - 4.
  const CVector origin(10, 0, 20);
  const CVector local = decor->WorldToColBase(origin);
  EXPECT_NEAR(local.x, 0.0f, 1e-4f);
  EXPECT_NEAR(local.y, 0.0f, 1e-4f);
  EXPECT_TRUE(decor->Shaded(origin));
  // 200 units over 16 columns make 12.5 units a cell, so these two points fall into the direct
  // neighbours on either side of the shaded column.
  EXPECT_FALSE(decor->Shaded(CVector(10 + 12.5f, 0, 20)));
  EXPECT_FALSE(decor->Shaded(CVector(10 - 12.5f, 0, 20)));
  EXPECT_FALSE(decor->Shaded(CVector(5000, 0, 20)));
  // NaN fails every ordered comparison, and converting it to an integer is undefined in C++, so it
  // has to be turned away before a cell index is formed. The point at 5000 is simply beyond the
  // map.
  EXPECT_FALSE(decor->Shaded(CVector(std::nanf(""), 0, 20)));
}

TEST_F(HallTest, ABrokenOrMissingShadeMapShadesNothing) {
  // The overwritten file does not hurt Init, which still succeeds. The bad data shows only after
  // activation, as a module without a shade map.
  Put(0, "DECOR/Hall.smc", "short");
  ASSERT_TRUE(Init(kHallBlock));
  decor->Activate(nullptr, true);
  EXPECT_FALSE(decor->HasShadeMap());
  EXPECT_FALSE(decor->Shaded(CVector(10, 0, 20)));
}

TEST_F(HallTest, CollisionBoundsWithoutExtentGiveNoShade) {
  ASSERT_TRUE(Init(kHallBlock));
  // Equal bounds would make the row scale a division by zero. Changing them after Init is early
  // enough because Activate is what reads them.
  decor->m_pColBase->m_Bounds.max.y = decor->m_pColBase->m_Bounds.min.y;
  decor->Activate(nullptr, true);
  EXPECT_FALSE(decor->HasShadeMap());
  EXPECT_FALSE(decor->Shaded(CVector(10, 0, 20)));
}

TEST_F(HallTest, SceneGivesShadowLightCollisionBaseAndWaypoints) {
  ASSERT_TRUE(Init(kHallBlock));
  EXPECT_TRUE(decor->m_bHasShadowLight);
  EXPECT_NEAR(decor->m_fShadowFactor, 0.5f, 1e-5f);
  ASSERT_NE(decor->m_pColBase, nullptr);
  EXPECT_EQ(decor->m_pColBase->GetName(), "Col");
  EXPECT_EQ(decor->m_pColBase->GetModule(), 4);

  ASSERT_EQ(wayPoints.size(), 2u);
  const CWayPoint& first = wayPoints.at("pp_001_hall");
  EXPECT_EQ(first.name, "pp_001_hall");
  EXPECT_EQ(first.weight, 1.0f);
  // Links are keyed by the other waypoint's name and hold the distance, 50, in both directions.
  // The sizes are checked as well, so an extra link would be noticed.
  ASSERT_EQ(first.links.size(), 1u);
  EXPECT_NEAR(first.links.at("pp_002_hall"), 50.0f, 1e-4f);
  const CWayPoint& second = wayPoints.at("pp_002_hall");
  EXPECT_EQ(second.position.z, 40.0f);
  ASSERT_EQ(second.links.size(), 1u);
  EXPECT_NEAR(second.links.at("pp_001_hall"), 50.0f, 1e-4f);
}

TEST_F(HallTest, MissingSceneFailsTheInit) {
  // The Init helper is fixed to the Hall scene, so this test builds its own decor. A missing scene
  // makes Init return false without throwing, unlike missing script data.
  WriteScript("IN 1 5 2\n");
  CDecor other("Cave", "DECOR\\", 4, CScriptDec::SECTION_ZINTER, 3, script.get());
  EXPECT_FALSE(other.Init(4, &wayPoints));
}

TEST_F(HallTest, MissingScriptDataEndsTheGame) {
  struct Case {
    const char* block;
    std::string error;
  };
  const Case cases[] = {
      {"ZFAR 1000\n",
       "Module Hall:\naucune boite d'entr\xE9"
       "e d\xE9"
       "finie dans le script...\n"},
      {"IN 1 9 0\n",
       "Module Hall: boite d'entr\xE9"
       "e #1:\npolytope P009 inexistant...\n"},
      {"IN 1 5 0\nPBOX 3 8 0\n",
       "Module Hall: boite de position #3:\npolytope P008 inexistant...\n"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Init(c.block, &error));
    // Comparing the text proves that the exception was thrown, since a plain false from Init would
    // leave error empty.
    EXPECT_EQ(error, c.error) << c.block;
  }
  // A module without a block in the script.
  WriteScript("IN 1 5 0\n");
  // The script only holds a block for module 4, so asking for module 9 finds none. The call is
  // wrapped by hand because the helper always uses module 4, and returning without an exception
  // counts as a failure.
  CDecor stray("Hall", "DECOR\\", 9, CScriptDec::SECTION_ZINTER, 3, script.get());
  try {
    stray.Init(9, &wayPoints);
    ADD_FAILURE() << "no error";
  } catch (const std::domain_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Module Hall:\npas de d\xE9"
              "finition dans le script...\n");
  }
}

}  // namespace
