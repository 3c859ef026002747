/*
 * Answers the engine's service calls from plain public fields, so a test sets the outcome
 * beforehand and reads afterwards what was asked. FakeSoundMan holds the clock and passes its
 * address to the sessions it creates, which pass it on to their sounds, so the manager must
 * outlive both. A session owns its sounds and gives out raw pointers to them. FakeFXMan writes to
 * a log that belongs to the test and can be read after the manager is gone, while FakeColModule
 * works alone and changes the frame it is given.
 */
#pragma once
// Recording stand-ins for the services the world engine calls through narrow interfaces: the
// sound manager (each sound plays for a set time on a clock the test moves), the effect manager
// and a decor module's collision module.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "geometry3d/Frame.h"
#include "geometry3d/Vector.h"
#include "world/EntityCollision.h"
#include "world/EntitySound.h"
#include "world/FXMan.h"

// The time every fake sound plays, on the clock below.
struct FakeSoundClock {
  // Nothing here advances it; sounds notice a new time when they are next asked.
  double now = 0.0;
  double length = 2.0;
};

class FakeSound : public ISound {
 public:
  FakeSound(FakeSoundClock* clock, std::string file, int32_t id, bool is3D)
      : clock(clock), file(std::move(file)), id(id), is3D(is3D) {}
  // Playing again restarts the time, so a sound that is still running lasts longer. Bit 0 of the
  // flags means looping.
  void Play(uint32_t flags) override {
    started = clock->now;
    playing = true;
    looping = (flags & 1) != 0;
    ++plays;
  }
  void SetVolume(int32_t v) override { volume = v; }
  // Asks IsPlaying first, so a sound that has run out reports false. Started at 0 with length 2,
  // Stop gives true at 1.5 and false at 2.
  bool Stop() override {
    bool was = IsPlaying();
    playing = false;
    return was;
  }
  // Just sets a flag: the clock runs on, and a paused sound can still reach its end.
  void Pause() override { paused = true; }
  void Resume() override { paused = false; }
  // The end is found on demand, and the flag is cleared for good, so turning the clock back
  // doesn't revive the sound. A looping sound goes on until Stop.
  bool IsPlaying() override {
    if (playing && !looping && clock->now - started >= clock->length) playing = false;
    return playing;
  }
  void Position(const CVector& p, bool) override { position = p; }
  void Distances(float mn, float mx, bool) override {
    minimum = mn;
    maximum = mx;
  }
  bool Apply3D() override { return is3D; }

  FakeSoundClock* clock;
  std::string file;
  int32_t id;
  bool is3D;
  int32_t group = -1;
  double started = 0.0;
  bool playing = false;
  bool looping = false;
  bool paused = false;
  int plays = 0;
  int32_t volume = 100;
  CVector position;
  float minimum = 0.0f, maximum = 0.0f;
};

class FakeSndSession : public ISndSession {
 public:
  FakeSndSession(FakeSoundClock* clock, std::string folder)
      : clock(clock), folder(std::move(folder)) {}
  ISound* AddSound(const char* file, int32_t id) override { return Add(file, id, false, -1); }
  ISound* AddSound3D(const char* file, int32_t id) override { return Add(file, id, true, -1); }
  // The try is logged before the checks, so refused ones are visible too. The group must have been
  // added first, and the file must not be listed in missing; otherwise the result is null.
  ISound* AddSound3D(int32_t group, const char* file, int32_t id, bool quiet) override {
    tries.push_back(std::string(file) + (quiet ? " (quiet)" : ""));
    if (!groups.count(group) || missing.count(file)) return nullptr;
    return Add(file, id, true, group);
  }
  void AddGroup(const char* name, int32_t id) override { groups[id] = name; }
  // Destroys the group's sounds, so pointers handed out for them are dead afterwards.
  void RemGroup(int32_t id) override {
    groups.erase(id);
    std::erase_if(sounds, [id](const auto& s) { return s->group == id; });
  }
  void StopGroup(int32_t id) override {
    stops.push_back(id);
    for (auto& s : sounds)
      if (s->group == id) s->Stop();
  }
  // Reaches the sounds without a group, marked -1; grouped ones play on until StopGroup.
  void StopAll() override {
    for (auto& s : sounds)
      if (s->group == -1) s->Stop();
  }

  FakeSoundClock* clock;
  std::string folder;
  std::map<int32_t, std::string> groups;
  std::vector<std::unique_ptr<FakeSound>> sounds;
  // Files that cannot be loaded, the group additions tried and the groups stopped, in order.
  std::set<std::string> missing;
  std::vector<std::string> tries;
  std::vector<int32_t> stops;

 private:
  // The returned pointer stays valid while the vector grows, because the vector moves the
  // unique_ptr and not the sound.
  ISound* Add(const char* file, int32_t id, bool is3D, int32_t group) {
    sounds.push_back(std::make_unique<FakeSound>(clock, file, id, is3D));
    sounds.back()->group = group;
    return sounds.back().get();
  }
};

class FakeSoundMan : public ISoundMan {
 public:
  bool IsDeviceOpen() const override { return open; }
  Mode GetMode() const override { return mode; }
  // The value is stored even when the device is closed; only the result tells the difference.
  bool ListenerRolloff(float r, bool) override {
    rolloff = r;
    return open;
  }
  void SetListener(CFrame& frame, bool) override { frame.GetPosition(listener, RootFrame); }
  void Commit3D() override { ++commits; }
  // The caller gets ownership of the new session. The sessions field keeps folder names, not the
  // objects.
  ISndSession* CreateSession(const char* folder) override {
    sessions.push_back(folder);
    return new FakeSndSession(&clock, folder);
  }

  bool open = true;
  Mode mode = kHardware3D;
  float rolloff = 0.0f;
  CVector listener;
  int commits = 0;
  std::vector<std::string> sessions;
  FakeSoundClock clock;
};

class FakeFXMan : public IFXMan {
 public:
  explicit FakeFXMan(std::vector<std::string>* log) : log(log) {}
  // Leaves a last entry, so a test can see when the owner deleted the manager.
  ~FakeFXMan() override { log->push_back("deleted"); }
  void DefineInstance(int32_t instance, const char* effect, int32_t flags, int32_t size,
                      int32_t radius) override {
    log->push_back("define " + std::to_string(instance) + " " + effect + " " +
                   std::to_string(flags) + " " + std::to_string(size) + " " +
                   std::to_string(radius));
  }
  // The three loads ignore their pointers and differ by their text in the log.
  bool LoadFX(int32_t i, CGFrameNode*, int32_t, bool) override { return Note("load box", i); }
  bool LoadFX(int32_t i, CEntite*, const char*, bool, bool) override {
    return Note("load frame", i);
  }
  bool LoadFX(int32_t i, CEntite*, bool) override { return Note("load entity", i); }
  bool ReleaseFX(int32_t i) override { return Note("release", i); }
  bool StartFX(int32_t i) override { return Note("start", i); }
  bool StopFX(int32_t i) override { return Note("stop", i); }
  bool PauseFX(int32_t i) override { return Note("pause", i); }
  bool ResumeFX(int32_t i) override { return Note("resume", i); }
  bool UnlinkFX(int32_t i) override { return Note("unlink", i); }
  // Queries go through Note as well, so an effect is reported as done, stopped and existing all at
  // once.
  bool IsFXDone(int32_t i) override { return Note("done?", i); }
  bool IsFXStopped(int32_t i) override { return Note("stopped?", i); }
  bool FXExists(int32_t i) override { return Note("exists?", i); }
  bool GetFXArea(int32_t i, int32_t& area) override {
    area = 0;
    return Note("area?", i);
  }
  bool MoveFXToEntite(int32_t i, CEntite*, const char*, bool) override { return Note("move", i); }
  bool RegisterFXCallback(CCallbackNode*) override { return Note("register", 0); }
  // The second argument is the one logged; the first is dropped.
  bool UnregisterFXCallback(int32_t, int32_t i) override { return Note("unregister", i); }
  CEntite* GetFirstEntiteFX(int32_t, int32_t) override { return nullptr; }
  CEntite* GetNextEntiteFX(int32_t, int32_t) override { return nullptr; }
  void RunEffects(double) override { log->push_back("run"); }
  bool Save() override { return Note("save", 0); }
  bool Restore() override { return Note("restore", 0); }

  std::vector<std::string>* log;

 private:
  bool Note(const char* what, int32_t i) {
    log->push_back(std::string(what) + " " + std::to_string(i));
    return true;
  }
};

// Pushes every mover by a fixed shift and records the calls.
class FakeColModule : public IColModule {
 public:
  // Records the position from before the shift as wanted, so a test can compare both. The radius
  // and flags are recorded but don't affect the result, and noFloor may be null.
  bool Collide(const CVector& previous, CFrame& frame, float radius, bool floor, int32_t selfId,
               bool entities, bool* noFloor) override {
    CVector p;
    frame.GetPosition(p, RootFrame);
    frame.SetPosition(RootFrame, p + shift);
    calls.push_back({previous, p, radius, floor, selfId, entities});
    if (noFloor) *noFloor = reportNoFloor;
    return true;
  }
  bool TestSegment(CFrame&, CFrame&, float*) override { return true; }
  void AddObstacle(int32_t, const COrientedBox*, const CFrame&) override {}
  void AddCylinder(int32_t, float, CFrame*) override {}

  // The field order must match the braced list in Collide.
  struct Call {
    CVector previous, wanted;
    float radius;
    bool floor;
    int32_t self;
    bool entities;
  };
  CVector shift;
  bool reportNoFloor = false;
  std::vector<Call> calls;
};
