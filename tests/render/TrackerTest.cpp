// The camera tracker over two modules with cube triggers: which camera the zone search picks as
// the target walks (overlaps, chains, disabled cameras, re-entry, locks, the other module, no
// trigger), forcing and aiming, the background names, the warnings, and the save block with a
// restore that keeps the flags scripts changed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "geometry3d/Hull.h"
#include "render/ModuleCopy.h"
#include "render/Tracker.h"
#include "render/Trigger.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"

namespace {

// Records the backgrounds asked for; names listed in `fail` do not load.
class RecordingWarpMan : public CWarpMan {
 public:
  RecordingWarpMan() : CWarpMan("", CPixelFormat(PFID_D16), true, false, nullptr, 8, 8, 8, 8, 1) {}
  // The name is recorded before the failure check, so a refused background still shows up in
  // `asked`.
  bool SetWarp(const char* name, CCamera&) override {
    asked.push_back(name);
    return std::find(fail.begin(), fail.end(), name) == fail.end();
  }
  // Grows across calls, so a test clears it just before the call whose requests it wants to
  // compare.
  std::vector<std::string> asked;
  std::vector<std::string> fail;
};

// The cube [x0, x1] x [-10, 10] x [-10, 10] as a trigger of the module.
CTrigger* Cube(int32_t id, int32_t module, float x0, float x1) {
  std::vector<CVector> corners;
  for (float x : {x0, x1})
    for (float y : {-10.0f, 10.0f})
      for (float z : {-10.0f, 10.0f}) corners.emplace_back(x, y, z);
  // The placement is left at its default, so the x range given here can be compared directly with
  // the x passed to Place. The caller owns the returned trigger.
  CFrame placement;
  return new CTrigger("Z", id, module, placement, CPolytope(corners));
}

// No id is passed: it follows from the digits of the name, so "C07" is found as camera 7 and "C12"
// as camera 12. All cameras share one position, which leaves the triggers alone to decide between
// them.
CGCamera* Camera(const char* name, int32_t module) {
  return new CGCamera(name, CVector(0, -100, -500), CQuaternion(), module);
}

// Module M3: cameras 7, 8, 9; triggers 7 [0, 20], 9 [100, 120] chained to [200, 220], then 8
// [10, 30] chained to [205, 240]. Module M10: camera 12 and its trigger [0, 20].
CNodeList* TwoModules() {
  auto* m3 = new CModuleCopy("M3", 3);
  for (const char* name : {"C07", "C08", "C09"}) m3->m_Cameras.Insert(Camera(name, 3));
  CTrigger* nine = Cube(9, 3, 100, 120);
  CTrigger* link = Cube(9, 3, 200, 220);
  // The chain must be complete before AddCameraTrigger, because the module takes over the links
  // along with the head. Both members carry id 9, so either one selects camera 9.
  nine->AppendLinked(link);
  std::unique_ptr<CTrigger> seven(Cube(7, 3, 0, 20)), eight(Cube(8, 3, 10, 30));
  std::unique_ptr<CTrigger> eightLink(Cube(8, 3, 205, 240));
  eight->AppendLinked(eightLink.get());
  // The order 7, 9, 8 matters, since the search takes the first trigger that holds the target. At
  // x = 210 both the link of 9 [200, 220] and the link of 8 [205, 240] match, and 9 wins only
  // because it was added earlier.
  m3->AddCameraTrigger(*seven);
  m3->AddCameraTrigger(*nine);
  m3->AddCameraTrigger(*eight);
  // The module holds its own copies, so the originals can go. Freeing the head does not free its
  // link, so each is deleted separately.
  delete nine;
  delete link;
  auto* m10 = new CModuleCopy("M10", 10);
  m10->m_Cameras.Insert(Camera("C12", 10));
  std::unique_ptr<CTrigger> twelve(Cube(12, 10, 0, 20));
  m10->AddCameraTrigger(*twelve);
  auto* list = new CNodeList;
  list->Insert(m3);
  list->Insert(m10);
  return list;
}

class TrackerTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
    target = std::make_unique<CEntite>(nullptr, "Wen", "per", 1, nullptr, nullptr, 0, 3, spawn, 100,
                                       0.0f, 0.0f, 0.0f, -1, 0, 0, grey, grey);
    // The tracker receives plain pointers to `warps` and `target`, so both must outlive it.
    tracker = std::make_unique<CTracker>(TwoModules(), &warps, 800, 600, target.get());
    ASSERT_TRUE(tracker->SetModule(3));
    // Drops what the setup traced, so a test reads only the lines it caused itself.
    TakeTrace();
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave the archive open, and the restore test
    // ends without closing it. Saver and restorer are static, so an open one would leak into the
    // next test.
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
    // The tracker goes before the target it points to.
    tracker.reset();
    target.reset();
    if (TraceFile.IsOpen()) TraceFile.Close();
    DiskFixture::TearDown();
  }
  // Closes the file before reading it, then reopens it so that later calls can still trace. Some
  // callers ignore the result just to put earlier lines behind them.
  std::string TakeTrace() {
    TraceFile.Close();
    std::string text = tmp.Read("overlay/c/TRACE.TXT");
    EXPECT_TRUE(OpenTraceFile("TRACE.TXT"));
    return text;
  }
  // Only x and the module vary: y = z = 0 is inside every cube. The module has to be set as well,
  // because x = 15 lies both in trigger 7 of module 3 and in trigger 12 of module 10. No search
  // runs until SearchZone is called.
  void Place(int32_t module, float x) {
    target->m_nMod = module;
    target->GetFrame()->SetPosition(RootFrame, CVector(x, 0, 0));
  }
  // The id must exist, because the result is dereferenced unchecked. The reference is good only
  // until the module list or the tracker is replaced.
  CModuleCopy& Module(int32_t id) {
    return *static_cast<CModuleCopy*>(tracker->Modules().FindById(id));
  }
  CGCamera& Cam(int32_t module, int32_t id) {
    return *static_cast<CGCamera*>(Module(module).m_Cameras.FindById(id));
  }
  // "module/camera" of a camera, "-" for none.
  static std::string Name(const CGCamera* c) {
    return c ? std::to_string(c->m_nMod) + "/" + std::to_string(c->m_nId) : "-";
  }
  // That of the current camera.
  std::string Current() { return Name(tracker->CurrentCamera()); }

  const int32_t grey[3] = {64, 64, 64};
  CFrame spawn;
  RecordingWarpMan warps;
  std::unique_ptr<CEntite> target;
  // Declared after `warps` and `target`, so it is destroyed before them even without TearDown.
  std::unique_ptr<CTracker> tracker;
};

TEST_F(TrackerTest, TheZoneSearchFollowsTheTargetThroughTheTriggers) {
  // The rows are one continuous walk on a single tracker: each starts with the camera, locks and
  // disabled flags the previous rows left, so they cannot be reordered or run alone.
  struct Step {
    // More than a label: a text starting with "no trigger" also tells the check below that the
    // target's walk is not stopped.
    const char* what;
    int32_t module;
    float x;
    // Runs after the target is placed and before the camera is looked up. It is a plain function
    // pointer, so the lambdas cannot capture anything.
    void (*before)(CTracker&);
    const char* camera;  // module/id afterwards
    const char* loads;   // background asked for, "" for none
  } steps[] = {
      {"no trigger, no camera: the first active one", 3, 500, nullptr, "3/7", "M307"},
      {"no trigger: the current camera stays", 3, 600, nullptr, "3/7", ""},
      {"overlap of 7 and 8: the earlier", 3, 15, nullptr, "3/7", ""},
      {"only 8", 3, 25, nullptr, "3/8", "M308"},
      {"the chain of 9 comes before the later chain of 8", 3, 210, nullptr, "3/9", "M309"},
      {"the head of 9: same camera, no reload", 3, 110, nullptr, "3/9", ""},
      {"camera 7 disabled: skipped", 3, 15,
       [](CTracker& t) { EXPECT_TRUE(t.EnableCamera(7, 3, false)); }, "3/8", "M308"},
      {"locked: stays in 9's trigger", 3, 110, [](CTracker& t) { EXPECT_TRUE(t.LockCamera(true)); },
       "3/8", ""},
      {"unlocked", 3, 110, [](CTracker& t) { EXPECT_TRUE(t.LockCamera(false)); }, "3/9", "M309"},
      {"the other module's trigger", 10, 15, nullptr, "10/12", "M1012"},
      {"trigger of 7 disabled, camera back on: 8", 3, 15,
       [](CTracker& t) {
         // Camera 7 is usable again, but its trigger no longer counts. At x = 15 only trigger 8
         // [10, 30] is left, which shows that the trigger's flag is separate from the camera's.
         EXPECT_TRUE(t.EnableCamera(7, 3, true));
         EXPECT_TRUE(t.EnableTrigger(7, 3, false));
       },
       "3/8", "M308"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Place(s.module, s.x);
    if (s.before) s.before(*tracker);
    // The camera the player will see the target's module through is the one the search takes.
    EXPECT_EQ(Name(tracker->ViewCamera(s.module)), s.camera);
    // Cleared after `before` and ViewCamera, so only requests made by SearchZone itself are
    // compared.
    warps.asked.clear();
    // Reset so that a true value afterwards can only come from the search. The first row loads
    // M307 and still expects false: falling back to the first active camera does not stop the
    // walk, while a switch made by a trigger does.
    target->m_bLastReached = false;
    target->m_nBowState = 3;
    EXPECT_TRUE(tracker->SearchZone());
    EXPECT_EQ(Current(), s.camera);
    const bool loads = *s.loads != 0;
    EXPECT_EQ(warps.asked, loads ? std::vector<std::string>{s.loads} : std::vector<std::string>{});
    // A switch stops the target's walk and bow.
    EXPECT_EQ(target->m_bLastReached, loads && std::string(s.what).rfind("no trigger", 0) != 0);
    if (loads) EXPECT_TRUE(tracker->CurrentCamera()->m_bFixed);
  }
  // The switch into module 10 made it current first, at the head of the list.
  const std::string trace = TakeTrace();
  EXPECT_NE(trace.find("Tracker: module courant = M10 (#10)\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Tracker: recherche d'une nouvelle zone...\n"), std::string::npos);
  // The last row brought the target back to module 3, which returned that module to the head of
  // the list in place of M10.
  EXPECT_EQ(tracker->CurrentModule(), 3);
  EXPECT_EQ(tracker->Modules().GetHead()->m_nId, 3);
}

// After a load no camera is current: the camera the player will see (the one the first search
// takes) is that of the trigger holding the target, the first active one only where none holds
// him; a module the target is not in is seen through its first active camera.
TEST_F(TrackerTest, AfterALoadTheCameraThePlayerWillSeeIsTheOneOfTheTriggerHoldingTheTarget) {
  const struct Case {
    const char* what;
    int32_t module;
    float x;
    bool eightOff;        // camera 8 disabled
    int32_t asked;        // the module asked about
    // This differs from `current` only in the last row: module 10 is asked about while the target
    // stands at x = 25 in module 3, so the view is 10/12 but the search takes 3/8.
    const char* view;     // ViewCamera's answer before the search
    const char* current;  // the camera the search takes
  } cases[] = {
      {"in the trigger of the second camera", 3, 25, false, 3, "3/8", "3/8"},
      {"in the chain of the third camera's trigger", 3, 210, false, 3, "3/9", "3/9"},
      {"in no trigger: the first active camera", 3, 500, false, 3, "3/7", "3/7"},
      {"in the trigger of a disabled camera: the first active one", 3, 25, true, 3, "3/7", "3/7"},
      {"in the other module's trigger", 10, 15, false, 10, "10/12", "10/12"},
      {"a module he is not in", 3, 25, false, 10, "10/12", "3/8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh modules also bring every camera back active, so a camera disabled for one row does not
    // affect the next. This is why `eightOff` is applied after it.
    tracker->SetModules(TwoModules());  // a place loaded: no camera current
    ASSERT_TRUE(tracker->SetModule(3));
    ASSERT_EQ(tracker->CurrentCamera(), nullptr);
    if (c.eightOff) EXPECT_TRUE(tracker->EnableCamera(8, 3, false));
    Place(c.module, c.x);
    EXPECT_EQ(Name(tracker->ViewCamera(c.asked)), c.view);
    EXPECT_TRUE(tracker->SearchZone());
    EXPECT_EQ(Current(), c.current);
  }
}

TEST_F(TrackerTest, AFailedSwitchKeepsThePreviousCamera) {
  Place(3, 15);
  ASSERT_TRUE(tracker->SearchZone());
  // Only the background of camera 8 fails. Camera 7 is already current, so there is a previous
  // camera to fall back on.
  warps.fail = {"M308"};
  Place(3, 25);
  EXPECT_FALSE(tracker->SearchZone());
  EXPECT_EQ(Current(), "3/7");
  EXPECT_FALSE(Cam(3, 8).m_bFixed);
  // Forcing depends on the same background load, and the lock is set only once that has succeeded.
  EXPECT_FALSE(tracker->ForceCamera(8, 3, false));
  EXPECT_FALSE(Cam(3, 8).m_bLocked);
}

TEST_F(TrackerTest, ForcingLocksTheCameraAndARetargetForcedFreezesTheAim) {
  Place(3, 15);
  ASSERT_TRUE(tracker->SearchZone());
  // Aiming turns the camera toward the target.
  target->GetFrame()->SetPosition(RootFrame, CVector(300, 40, 200));
  ASSERT_TRUE(tracker->Retarget(false));
  CFrame& eye = Cam(3, 7).m_Camera.frame;
  // World positions are cached, so the frame must be updated after the aim before its position is
  // read.
  eye.UpdateWorld();
  const CVector d = CVector(300, 40, 200) - eye.WorldPosition();
  // A child frame is put on the eye's local z axis at the target's distance; if the aim is right,
  // it lands on the target. From (0, -100, -500) to (300, 40, 200) the offset is (300, 140, 700),
  // a length of about 774.3.
  CFrame ahead(&eye, CVector(0, 0, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)), CQuaternion(),
               1.0f);
  ahead.UpdateWorld();
  EXPECT_NEAR(ahead.WorldPosition().x, 300.0f, 0.05f);
  EXPECT_NEAR(ahead.WorldPosition().y, 40.0f, 0.05f);

  EXPECT_FALSE(tracker->ForceCamera(12, 3, false));  // not a camera of module 3
  EXPECT_FALSE(tracker->ForceCamera(12, -2, false));
  // An inactive camera cannot be forced even when its id and module match. It is switched on again
  // for the successful call below.
  Cam(10, 12).SetActive(false);
  EXPECT_FALSE(tracker->ForceCamera(12, 10, false));
  Cam(10, 12).SetActive(true);
  warps.asked.clear();
  // The last argument freezes the aim; the calls before it passed false.
  ASSERT_TRUE(tracker->ForceCamera(12, 10, true));
  EXPECT_EQ(warps.asked, std::vector<std::string>{"M1012"});
  EXPECT_EQ(Current(), "10/12");
  EXPECT_TRUE(Cam(10, 12).m_bLocked);
  EXPECT_TRUE(tracker->AimFrozen());
  // The lock holds wherever the target goes; the frozen aim ignores retargets.
  Place(3, 25);
  // Position x = 25 lies in trigger 8, yet the search reports success without switching: a lock is
  // not a failure.
  EXPECT_TRUE(tracker->SearchZone());
  EXPECT_EQ(Current(), "10/12");
  // Taken by value, so it still holds the old rotation after the Retarget calls.
  const CQuaternion before = Cam(10, 12).m_Camera.frame.LocalRotation();
  EXPECT_FALSE(tracker->Retarget(false));
  EXPECT_FALSE(tracker->Retarget(true));
  EXPECT_EQ(Cam(10, 12).m_Camera.frame.LocalRotation().w, before.w);
  // Fixed is the current camera's flag.
  EXPECT_TRUE(tracker->IsFixed());
  // The return value says that a current camera was found, not the new state, so switching the
  // flag off also returns true.
  EXPECT_TRUE(tracker->FixCamera(false));
  EXPECT_FALSE(tracker->IsFixed());
}

TEST_F(TrackerTest, CamerasGetTheScreenAndBackgroundNamesTheirModule) {
  const CGCamera& camera = Cam(10, 12);
  // Camera() passes no size, so these values come from the 800 x 600 given to the tracker: the
  // centre is 800 / 2 = 400 and the last row, counted inclusively, is 600 - 1 = 599.
  EXPECT_EQ(camera.m_nWidth, 800);
  EXPECT_EQ(camera.m_nHeight, 600);
  EXPECT_EQ(camera.m_Camera.width, 800);
  EXPECT_EQ(camera.m_Camera.centreX, 400.0f);
  EXPECT_EQ(camera.m_Camera.viewport[CCamera::kViewportBottom], 599);
  // 76 degrees in radians, about 1.3265. The comparison is exact, so the product is formed in long
  // double and rounded to float once; rounding at each step could change the last bit.
  EXPECT_EQ(camera.m_Camera.fov,
            float(static_cast<long double>(76.0f) * static_cast<long double>(3.1415927f) *
                  static_cast<long double>(1.0 / 180.0)));
  // The name is "M", the module number without padding, then the camera number with two digits: 3
  // and 7 give M307, 10 and 12 give M1012.
  struct Case {
    int32_t module, camera;
    const char* name;
  } cases[] = {{3, 7, "M307"}, {10, 12, "M1012"}};
  for (const Case& c : cases) {
    warps.asked.clear();
    EXPECT_TRUE(tracker->SwitchCamera(&Module(c.module), &Cam(c.module, c.camera), nullptr));
    EXPECT_EQ(warps.asked, std::vector<std::string>{c.name});
  }
}

TEST_F(TrackerTest, RefusalsTraceTheirWarnings) {
  struct Case {
    bool (*call)(CTracker&);
    // The accented letter is a single byte, so it is written as an escape. Where a hex digit
    // follows, as in "chec", the literal is split, or the escape would swallow that letter too.
    const char* warning;
  } cases[] = {
      {[](CTracker& t) { return t.SetModule(99); },
       "** WARNING: \xE9"
       "chec CTracker::SetModule (99) : module inexistant..."},
      {[](CTracker& t) { return t.EnableCamera(5, 3, true); },
       "** WARNING: CTracker::EnableCamera (5, 3, 1) : module et/ou cam\xE9ra inexistant(s)..."},
      {[](CTracker& t) { return t.EnableTrigger(7, 4, false); },
       "** WARNING: CTracker::EnableTrigger (7, 4, 0) : module et/ou cam\xE9ra inexistant(s)..."},
      {[](CTracker& t) {
         // Module -1 reaches the current module. With all three of its cameras off,
         // SetDefaultCamera has nothing to choose. This row comes last because it leaves them
         // disabled.
         for (int32_t id : {7, 8, 9}) t.EnableCamera(id, -1, false);
         return t.SetDefaultCamera();
       },
       "** WARNING: \xE9"
       "chec CTracker::SetDefaultCamera() : aucune cam\xE9ra active dans le "
       "module courant..."},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call(*tracker));
    const std::string trace = TakeTrace();
    EXPECT_NE(trace.find(std::string(c.warning) + "\n"), std::string::npos) << trace;
  }
  // The refused SetModule(99) left the current module alone.
  EXPECT_EQ(tracker->CurrentModule(), 3);
  EXPECT_FALSE(tracker->LockCamera(true));  // no current camera
  EXPECT_FALSE(tracker->IsFixed());
}

class TrackerSaveTest : public TrackerTest {
 protected:
  // Saves the tracker and returns the archive's text.
  std::string Save() {
    // Puts a file into the user's save folder so that the folder exists before the archive is
    // created there.
    Install("SAVES/USER03/readme.txt", "");
    EXPECT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    // The tracker's block goes into whichever section is open, and Reopen looks for it in "Eng",
    // so the two names must agree.
    CSaver::WriteSection("Eng");
    EXPECT_TRUE(tracker->Save());
    // The archive must be closed before it is read back, so that all of it is on disk.
    EXPECT_TRUE(CSaver::Close());
    // The archive is found by its extension, whatever its name. The first match is returned, which
    // relies on there being a single archive under the folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.Path()))
      if (entry.path().extension() == ".SAV") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
    ADD_FAILURE() << "no archive";
    return "";
  }
  // Opens the archive inside the "Tracker" block.
  void Reopen() {
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    ASSERT_TRUE(CRestore::FindSection("Eng", false));
    CStrn className;
    uint32_t id = 0;
    // Reads the block's class and id, so the reader then stands where Restore expects to find the
    // tracker's own keys.
    ASSERT_TRUE(CRestore::NextObject(false, className, id));
    ASSERT_TRUE(className == "Tracker");
  }
  // The lines of the archive from the first "{", without their indentation.
  static std::vector<std::string> BlockLines(const std::string& archive) {
    std::vector<std::string> lines;
    // No block is written before the tracker's, so the first brace opens it.
    std::istringstream in(archive.substr(archive.find("{")));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // On a line of spaces only, nothing is found and the whole line is erased; the next check
      // then drops it.
      line.erase(0, line.find_first_not_of(' '));
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(TrackerSaveTest, TheBlockHoldsEveryCameraAndTriggerWithItsChain) {
  Place(3, 15);
  ASSERT_TRUE(tracker->SearchZone());
  // Makes M10 current and moves it to the head, so its camera and trigger are expected before
  // those of M3. Camera 7 keeps its Fixed flag although its module is no longer current.
  ASSERT_TRUE(tracker->SetModule(10));
  const std::vector<std::string> lines = BlockLines(Save());
  auto camera = [](const char* id, const char* fixed) {
    return std::vector<std::string>{"{",
                                    "Class\t\t\"GCamera\"",
                                    std::string("ID  \t\t") + id,
                                    "Active\t\ttrue",
                                    std::string("Fixed\t\t") + fixed,
                                    "Locked\t\tfalse",
                                    "}"};
  };
  auto trigger = [](const char* id) {
    return std::vector<std::string>{"{", "Class\t\t\"Trigger\"", std::string("ID  \t\t") + id,
                                    "Active\t\ttrue", "}"};
  };
  std::vector<std::string> expected = {"{", "Class\t\t\"Tracker\"", "Target\t\t1", "Mod\t\t10"};
  // Within a module the cameras come first, then each trigger followed by its chain, in the order
  // they were added: 7, 9 and its link, 8 and its link. A link repeats the id of its head.
  for (auto part :
       {camera("12", "false"), trigger("12"), camera("7", "true"), camera("8", "false"),
        camera("9", "false"), trigger("7"), trigger("9"), trigger("9"), trigger("8"), trigger("8")})
    expected.insert(expected.end(), part.begin(), part.end());
  expected.push_back("}");
  // Must hold before the range below is formed, or its end would lie past the last line. The block
  // has 4 + 4 x 7 + 6 x 5 + 1 = 63 lines; whatever follows it is not compared.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())),
            expected);
}

TEST_F(TrackerSaveTest, ARestoreKeepsTheEnablesAndLocksOfEveryModule) {
  Place(3, 15);
  ASSERT_TRUE(tracker->SearchZone());
  ASSERT_TRUE(tracker->LockCamera(true));
  ASSERT_TRUE(tracker->EnableCamera(8, 3, false));
  ASSERT_TRUE(tracker->EnableTrigger(12, 10, false));
  // The chained trigger alone is switched off.
  auto* link = static_cast<CTrigger*>(Module(3).m_LinkedTriggers.GetHead());
  ASSERT_EQ(link->m_nId, 9);
  // Set through the pointer because the link shares id 9 with its head, so the id alone does not
  // tell them apart.
  link->SetActive(false);
  tracker->SetTarget(nullptr);
  const std::string archive = Save();
  EXPECT_NE(archive.find("Target\t\t0"), std::string::npos);  // no target: 0

  // A new tracker of the same place, the module list in another order.
  target->m_nMod = 10;
  tracker = std::make_unique<CTracker>(TwoModules(), &warps, 800, 600, target.get());
  // Puts M10 at the head, while the archive was written with M3 first. The saved "Mod" key has to
  // bring module 3 back.
  ASSERT_TRUE(tracker->SetModule(10));
  Reopen();
  ASSERT_TRUE(tracker->Restore());
  EXPECT_EQ(tracker->CurrentModule(), 3);
  EXPECT_TRUE(Cam(3, 7).m_bLocked);
  EXPECT_TRUE(Cam(3, 7).m_bFixed);
  EXPECT_FALSE(Cam(3, 8).m_bActive);
  EXPECT_TRUE(Cam(3, 9).m_bActive);
  EXPECT_FALSE(static_cast<CTrigger*>(Module(10).m_CameraTriggers.GetHead())->m_bActive);
  auto* nine = static_cast<CTrigger*>(Module(3).m_CameraTriggers.FindById(9));
  EXPECT_TRUE(nine->m_bActive);
  // Two saved blocks carry id 9, one active and one not. The first belongs to the head and the
  // second to its link, so restoring both into the head would fail here.
  EXPECT_FALSE(nine->Linked()->m_bActive);
  const std::string trace = TakeTrace();
  EXPECT_NE(trace.find("INFO: fin CTracker::Restore ()...\n"), std::string::npos) << trace;
}

TEST_F(TrackerSaveTest, OldSavesAndSavesWithoutTheModuleKey) {
  struct Case {
    const char* block;
    bool restored;
  } cases[] = {
      // Only the keys: the flags stay as they are.
      {"{\r\n    Class\t\t\"Tracker\"\r\n    Target\t\t1\r\n    Mod\t\t10\r\n}\r\n", true},
      {"{\r\n    Class\t\t\"Tracker\"\r\n    Target\t\t1\r\n}\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const std::string archive = Save();
    const size_t start = archive.find("{");
    // Keeps everything up to the tracker's block and puts the short one in its place, which drops
    // all camera and trigger blocks.
    std::string edited = archive.substr(0, start) + c.block;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.Path()))
      if (entry.path().extension() == ".SAV")
        std::ofstream(entry.path(), std::ios::binary) << edited;
    // Disabled after the save, so the archive knows nothing of it. If the flag is still off after
    // Restore, a missing block has not reset it.
    EXPECT_TRUE(tracker->EnableCamera(9, 3, false));
    Reopen();
    TakeTrace();
    EXPECT_EQ(tracker->Restore(), c.restored);
    // Closed in each round, because the next one writes and edits the archive again.
    CRestore::Close();
    EXPECT_FALSE(Cam(3, 9).m_bActive);
    EXPECT_EQ(tracker->CurrentModule(), c.restored ? 10 : 3);
    const std::string trace = TakeTrace();
    if (!c.restored)
      EXPECT_NE(trace.find("** WARNING: \xE9"
                           "chec CTracker::Restore() : cl\xE9 'Mod' "
                           "inexistante...\n"),
                std::string::npos)
          << trace;
    // The first row leaves module 10 current; the second expects its failed restore to leave
    // module 3 in place.
    ASSERT_TRUE(tracker->SetModule(3));
  }
}

}  // namespace
