/*
 * Lets the adventure engine run in a test with no game around it: one class plays the world and
 * its effects, the other the sound sessions and stream channels. A test fills the public maps and
 * sets, hands the object to the engine, then reads the model or the call log. A typical operation
 * records its call before it checks refusals and ids, so a failed call still shows in the log
 * while the model stays as it was. Time passes by itself just for stream channels; automata,
 * effects and walks advance when the test calls Play, FireEffect or Arrive. A callback node
 * belongs to the fake once its registration answers true, and stays with the caller on false.
 */
#pragma once
// Recording fakes of the adventure engine's neighbours over a small model of the world: the
// loaded area, its doors, decor sounds, decor objects and exits, the effect instances with their
// area and state, the entities with their exit words and positions, the sound sessions. Every
// call is logged with its arguments ("LockDoor(12, true)"); answers follow the model, and an
// operation named in `refuse` answers false whatever the model says.
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../interp/EngineFakes.h"
#include "adventure/AdvServices.h"
#include "adventure/EvtUse.h"
#include "common/EntityCallback.h"
#include "common/Log.h"
#include "common/Strn.h"
#include "geometry3d/Frame.h"
#include "sound/Adpcm.h"

// One object stands behind both interfaces, so calls through either reach the same model and the
// same log, where their relative order can be checked.
class CFakeAdvWorld : public IAdvWorld, public IAdvEffects, public CCallLog {
 public:
  struct Door {
    bool locked = false;
    bool open = false;
  };
  // started and stopped are not opposites: a newly loaded effect may be neither, and IsFXStopped
  // becomes true after an explicit StopVFX.
  struct Effect {
    uint32_t area = 0;
    bool placed = false;  // loaded at a box of an area
    bool started = false;
    bool stopped = false;
    bool paused = false;
    // Set by the test; no method here ends an effect.
    bool done = false;
  };

  // The model.
  bool areaLoaded = false;
  // Meaningful while areaLoaded is true; before that CurrentArea answers false.
  uint32_t area = 0;
  std::map<uint32_t, Door> doors;  // the doors of the current area
  std::map<uint32_t, Effect> effects;
  std::map<uint32_t, bool> decorSounds, decorObjects, exits;  // of the current area
  std::map<uint32_t, int32_t> exitEntities;                   // exit -> the entity it names
  std::map<int32_t, uint32_t> entities;                       // id -> exit word
  std::map<int32_t, CVector> positions;
  // -1 means nobody is controlled. Several methods also take -1 as an id and put this value in its
  // place.
  int32_t player = -1;
  std::set<int32_t> targetting;
  std::map<int32_t, std::string> names;
  // Holds method names as passed to Allowed. The four LoadVFX overloads share the name "LoadVFX",
  // so they are refused together.
  std::set<std::string> refuse;

  // Changes the number alone. Doors, decor sounds, objects and exits stay as they were, so a test
  // that changes area refills them itself.
  void EnterArea(uint32_t a) {
    areaLoaded = true;
    area = a;
  }

  bool CurrentArea(uint32_t& a) override {
    Rec("CurrentArea");
    // Without an area the caller's variable is left untouched.
    if (!areaLoaded) return false;
    a = area;
    return true;
  }
  bool EnableSound(uint32_t id, bool on) override {
    Rec("EnableSound", id, on);
    return Switch(decorSounds, "EnableSound", id, on);
  }
  bool SoundActive(uint32_t id) override {
    Rec("SoundActive", id);
    // count is asked first because operator[] would add the id, and EnableSound would then take
    // the unknown sound for a known one.
    return decorSounds.count(id) && decorSounds[id];
  }
  bool EnableExitToMod(uint32_t id, bool on) override {
    Rec("EnableExitToMod", id, on);
    return Switch(exits, "EnableExitToMod", id, on);
  }
  bool ExitToModActive(uint32_t id) override {
    Rec("ExitToModActive", id);
    return exits.count(id) && exits[id];
  }
  bool FindExitToMod(uint32_t id, int32_t& entity) override {
    Rec("FindExitToMod", id);
    // The exit must be listed in exitEntities and an area must be loaded. Whether the exit is
    // enabled plays no part.
    if (!areaLoaded || !exitEntities.count(id)) return false;
    entity = exitEntities[id];
    return true;
  }
  bool LockDoor(uint32_t id, bool on) override {
    Rec("LockDoor", id, on);
    // A refused call or a door missing from the current set answers false and changes nothing.
    if (!Allowed("LockDoor") || !doors.count(id)) return false;
    doors[id].locked = on;
    return true;
  }
  // Opens or closes at once whatever `immediate` says; that flag shows in the log alone. The lock
  // is not consulted, so a locked door can be opened through this call.
  bool ChangeDoorState(uint32_t id, bool open, bool immediate) override {
    Rec("ChangeDoorState", id, open, immediate);
    if (!Allowed("ChangeDoorState") || !doors.count(id)) return false;
    doors[id].open = open;
    return true;
  }
  bool EnableObjetDecorFixe(uint32_t id, bool on) override {
    Rec("EnableObjetDecorFixe", id, on);
    return Switch(decorObjects, "EnableObjetDecorFixe", id, on);
  }
  bool ObjetDecorFixeActif(uint32_t id) override {
    Rec("ObjetDecorFixeActif", id);
    return decorObjects.count(id) && decorObjects[id];
  }
  // The sound pointer is left out of the log, since an address would differ from run to run.
  void MoveSoundToBox(IAdvSound::ISound*, uint32_t box, uint32_t flag) override {
    Rec("MoveSoundToBox", box, flag);
  }
  bool LoadVFX(uint32_t id) override {
    Rec("LoadVFX", id);
    if (!Allowed("LoadVFX")) return false;
    // Loading an id again replaces the old instance: its started, stopped and paused marks are
    // lost.
    effects[id] = Effect{};
    return true;
  }
  bool LoadVFX(uint32_t id, int32_t entity, uint32_t flag) override {
    Rec("LoadVFX", id, entity, flag);
    if (!Allowed("LoadVFX")) return false;
    effects[id] = Effect{};
    return true;
  }
  bool LoadVFX(uint32_t id, int32_t entity, const char* frame, bool started) override {
    Rec("LoadVFX", id, entity, frame, started);
    if (!Allowed("LoadVFX")) return false;
    effects[id] = Effect{};
    // The one overload that can leave the effect started straight away; the others wait for
    // StartVFX.
    effects[id].started = started;
    return true;
  }
  // The one overload that marks the effect as placed, so VFXArea has an answer for effects loaded
  // this way and for no others. `enabled` is logged but not kept.
  bool LoadVFX(uint32_t id, uint32_t box, uint32_t a, bool enabled) override {
    Rec("LoadVFX", id, box, a, enabled);
    if (!Allowed("LoadVFX")) return false;
    Effect e;
    e.area = a;
    e.placed = true;
    effects[id] = e;
    return true;
  }
  // The instance goes with the callbacks filed on it, uncalled.
  void ReleaseVFX(uint32_t id) override {
    Rec("ReleaseVFX", id);
    effects.erase(id);
    // Nodes are filed by their own id, not by instance, so the whole map is searched. erase hands
    // back the next position, which is why the loop header doesn't advance.
    for (auto it = effectNodes.begin(); it != effectNodes.end();)
      it = it->second->m_nInstance == id ? effectNodes.erase(it) : std::next(it);
  }
  bool StartVFX(uint32_t id) override {
    Rec("StartVFX", id);
    // Starting clears an earlier stop but leaves a pause in force until ResumeVFX.
    return SetFX(id, "StartVFX", [](Effect& e) { e.started = true, e.stopped = false; });
  }
  bool StopVFX(uint32_t id) override {
    Rec("StopVFX", id);
    return SetFX(id, "StopVFX", [](Effect& e) { e.started = false, e.stopped = true; });
  }
  bool PauseVFX(uint32_t id) override {
    Rec("PauseVFX", id);
    return SetFX(id, "PauseVFX", [](Effect& e) { e.paused = true; });
  }
  bool ResumeVFX(uint32_t id) override {
    Rec("ResumeVFX", id);
    return SetFX(id, "ResumeVFX", [](Effect& e) { e.paused = false; });
  }
  bool VFXExists(uint32_t id) override {
    Rec("VFXExists", id);
    return effects.count(id) != 0;
  }
  bool VFXDone(uint32_t id) override {
    Rec("VFXDone", id);
    // An id with no effect counts as done, so a wait on a released effect comes to an end.
    return !effects.count(id) || effects[id].done;
  }
  bool VFXArea(uint32_t id, uint32_t& a) override {
    Rec("VFXArea", id);
    // Effects that hang on an entity, or were loaded by id alone, have no area: the answer is
    // false and `a` stays unchanged.
    if (!effects.count(id) || !effects[id].placed) return false;
    a = effects[id].area;
    return true;
  }
  bool IsFXStopped(uint32_t id) override {
    Rec("IsFXStopped", id);
    // Unlike VFXDone, a missing effect answers false here.
    return effects.count(id) && effects[id].stopped;
  }
  int32_t PlayerID() override { return player; }
  bool ControlPerso(int32_t id) override {
    Rec("ControlPerso", id);
    // The character must already be among the entities, usually through LoadPerso, or the old
    // player stays in control.
    if (!Allowed("ControlPerso") || !entities.count(id)) return false;
    player = id;
    return true;
  }
  bool LoadPerso(int32_t id, uint32_t box, uint32_t a, int32_t flag) override {
    Rec("LoadPerso", id, box, a, flag);
    if (!Allowed("LoadPerso")) return false;
    // The entity now exists with exit word 0; loading it again resets the word. Box and area are
    // just logged: a test that needs EntiteArea fills entityAreas itself.
    entities[id] = 0;
    return true;
  }
  bool ReleaseEntite(int32_t list, int32_t id) override {
    Rec("ReleaseEntite", list, id);
    // Removes the entity alone. Its name, position and automaton stay, and so does `player` if it
    // was the one controlled.
    return entities.erase(id) != 0;
  }
  // These five switches keep no state: the log shows what was asked, and the answer tells whether
  // the entity exists and the call was not refused.
  bool Enable(int32_t id, bool on) override { return Entity("Enable", id, on); }
  bool Show(int32_t id, bool on) override { return Entity("Show", id, on); }
  bool EnableColliDec(int32_t id, bool on) override { return Entity("EnableColliDec", id, on); }
  bool EnableColliEnt(int32_t id, bool on) override { return Entity("EnableColliEnt", id, on); }
  bool EnableColliBox(int32_t id, bool on) override { return Entity("EnableColliBox", id, on); }
  bool MoveEntiteToIPBox(int32_t id, uint32_t box, uint32_t f1, uint32_t f2) override {
    Rec("MoveEntiteToIPBox", id, box, f1, f2);
    return Allowed("MoveEntiteToIPBox") && entities.count(id);
  }
  bool OrienteEntiteVersBox(int32_t id, uint32_t box, uint32_t flag, uint32_t speed) override {
    Rec("OrienteEntiteVersBox", id, box, flag, speed);
    return Allowed("OrienteEntiteVersBox") && entities.count(id);
  }
  // The log shows the id as passed, -1 included, before it is replaced by the player. Queueing
  // needs an automaton while the answer needs an entry in `entities`, so an entity with no
  // automaton answers true and keeps nothing.
  bool SendEvent(uint32_t code, int32_t id) override {
    Rec("SendEvent", code, id);
    if (id == -1) id = player;
    if (automata.count(id)) automata[id].queue.push_back(code);
    return entities.count(id) != 0;
  }
  bool EntiteTargetting(int32_t id) override {
    Rec("EntiteTargetting", id);
    return targetting.count(id) != 0;
  }
  bool EntiteInfo(int32_t id, CStrn& name) override {
    Rec("EntiteInfo", id);
    if (!names.count(id)) return false;
    name = names[id].c_str();
    return true;
  }
  bool MoveVFXToEntite(uint32_t effect, int32_t id, const char* frame, uint32_t flag) override {
    Rec("MoveVFXToEntite", effect, id, frame, flag);
    // Both the effect and the entity must exist.
    return Allowed("MoveVFXToEntite") && effects.count(effect) && entities.count(id);
  }
  bool UnlinkVFX(uint32_t effect) override {
    Rec("UnlinkVFX", effect);
    return Allowed("UnlinkVFX") && effects.count(effect);
  }
  bool FindEntite(int32_t id) override {
    Rec("FindEntite", id);
    return entities.count(id) != 0;
  }
  void SetEntiteExitState(int32_t id, uint32_t word) override {
    Rec("SetEntiteExitState", id, word);
    // Also creates an entity that was not there, so FindEntite finds it from then on.
    entities[id] = word;
  }
  bool EntiteFrame(int32_t id, CFrame& frame) override {
    Rec("EntiteFrame", id);
    // Replaced before the look-up, so the warning below prints the player's number, not -1.
    if (id == -1) id = player;
    if (!positions.count(id)) {
      Trace(
          "** WARNING: \xE9"
          "chec CObjMan::EntiteFrame (%d) : entit\xE9 #%d inexistante...\n",
          id, id);
      return false;
    }
    // Just the position is written, relative to RootFrame. A rotation already in the caller's
    // frame is kept.
    frame.SetPosition(RootFrame, positions[id]);
    return true;
  }
  uint32_t EntiteModule(int32_t id) override {
    auto it = modules.find(id);
    return it == modules.end() ? 0x8888888u : it->second;
  }
  // Gives the same value for an unknown zone as EntiteModule does for an unknown entity, so two
  // unknowns compare as being in one module.
  uint32_t TriggerModule(uint32_t zone) override {
    auto it = triggerModules.find(zone);
    return it == triggerModules.end() ? 0x8888888u : it->second;
  }
  bool EntiteInTrigger(int32_t id, uint32_t zone) override {
    return inTrigger.count({id, zone}) != 0;
  }
  bool EntiteDistance(int32_t id, int32_t target, float& distance) override {
    // The pair is ordered: an entry for (1, 2) doesn't answer for (2, 1).
    auto it = distances.find({id, target});
    if (it == distances.end()) return false;
    distance = it->second;
    return true;
  }
  int32_t Run() override {
    Rec("Run");
    // With moveTo = 7 and runResult = 0, the first Run enters area 7 and answers 1, and the next
    // answers 0, since moveTo is used up.
    if (!moveTo) return runResult;
    // The player walked into another module.
    EnterArea(*moveTo);
    moveTo.reset();
    return 1;
  }
  bool HasTrackerCamera() override { return tracker; }
  bool NewQuete(uint32_t quest) override {
    Rec("NewQuete", quest);
    return Allowed("NewQuete");
  }
  bool LoadArea(uint32_t a) override {
    Rec("LoadArea", a);
    // A refused load leaves the old area current.
    if (!Allowed("LoadArea")) return false;
    EnterArea(a);
    return true;
  }
  void SetAreaChanged() override { Rec("SetAreaChanged"); }
  void FinalizeArea() override { Rec("FinalizeArea"); }
  void RestartFrameClock() override { Rec("RestartFrameClock"); }
  const char* SoundDirectory() override { return "WORLDSND\\"; }
  bool EntiteArea(int32_t id, uint32_t& a) override {
    Rec("EntiteArea", id);
    auto it = entityAreas.find(id);
    if (it == entityAreas.end()) return false;
    a = it->second;
    return true;
  }
  bool LoadObjet(int32_t id, int32_t box, int32_t a) override {
    Rec("LoadObjet", id, box, a);
    if (!Allowed("LoadObjet")) return false;
    // As with LoadPerso, the object becomes an entity with exit word 0, while box and area go to
    // the log alone.
    entities[id] = 0;
    return true;
  }
  // The pointer is borrowed and the call isn't logged. ForgetEvent has to be called before the
  // event dies.
  void SetCurrentEvent(int32_t id, CEvent* event) override { currentEvents[id] = event; }
  void ForgetEvent(const CEvent* event) override {
    // Goes through all entities, because several may have the same event current. The entries
    // stay, holding null.
    for (auto& entry : currentEvents)
      if (entry.second == event) entry.second = nullptr;
  }
  int32_t CursorEntity() override { return cursor; }
  // Answers from `busy`, not from the automaton's current state: an entity is in pause unless the
  // test says otherwise.
  bool InPause(int32_t id) override { return !busy.count(id); }
  int32_t cursor = -1;     // the entity under the cursor
  std::set<int32_t> busy;  // entities whose automaton is not in a pause state

  // Automata: the states an entity knows (an entity without an entry has no automaton), its
  // current state, its event queue and the callback nodes filed on it (owned).
  struct Automaton {
    // The names File accepts. Automate adds "pause" to them.
    std::set<std::string> states;
    std::string current = "pause";
    std::vector<uint32_t> queue;
    std::vector<CEntityCallbackNode*> callbacks;
    // Written by ForcePause and SetPauseLevel. PauseLevel doesn't read it; that one answers from
    // the pauseLevels map.
    int32_t pauseLevel = 0;
    // Once set by BeginOrientationEntiteVersEntite it stays until the test clears it, unless
    // instantTurns is on.
    bool turning = false;
  };
  std::map<int32_t, Automaton> automata;
  // Entities are alive, active and without a bow until listed here.
  std::set<int32_t> holdsBow, dead, inactive;
  bool instantTurns = false;  // a turn is over as soon as it begins
  int32_t previousHit = -1;

  // The name table, the camera tracker's entity and the lighting, aiming and placing calls.
  int32_t GetEntiteID(const char* name) override {
    Rec("GetEntiteID", name);
    // Names are compared exactly. If two entities share one, the lower id wins because the map is
    // ordered; an unknown name gives -1.
    for (const auto& entry : names)
      if (entry.second == name) return entry.first;
    return -1;
  }
  void Track(int32_t id) override {
    Rec("Track", id);
    tracked = id;
  }
  bool SetEntiteAmbient(uint32_t id, const uint32_t* six) override {
    // Reads six values from the pointer, so the caller's array must hold at least that many.
    Rec("SetEntiteAmbient", id, six[0], six[1], six[2], six[3], six[4], six[5]);
    return entities.count(static_cast<int32_t>(id)) != 0;
  }
  bool SetEntiteDiffuse(uint32_t id, uint32_t value) override {
    Rec("SetEntiteDiffuse", id, value);
    return entities.count(static_cast<int32_t>(id)) != 0;
  }
  bool CanIllumineEntite(uint32_t id, bool flag) override {
    Rec("CanIllumineEntite", id, flag);
    return entities.count(static_cast<int32_t>(id)) != 0;
  }
  bool ViseeActive(uint32_t id, bool flag) override {
    Rec("ViseeActive", id, flag);
    return entities.count(static_cast<int32_t>(id)) != 0;
  }
  bool MoveEntiteToEntite(int32_t id, int32_t target, bool flag) override {
    Rec("MoveEntiteToEntite", id, target, flag);
    return entities.count(id) && entities.count(target);
  }
  // -1 until something is tracked. Track accepts ids of entities that don't exist.
  int32_t tracked = -1;

  ~CFakeAdvWorld() override {
    // Nodes still waiting are deleted without being called.
    for (auto& a : automata)
      for (CEntityCallbackNode* n : a.second.callbacks) delete n;
  }
  // An entity with an automaton that knows these states.
  Automaton& Automate(int32_t id, std::set<std::string> states) {
    Automaton& a = automata[id];
    // Calling it again replaces the known states but keeps the queue, the current state and the
    // nodes already filed.
    a.states = std::move(states);
    // "pause" is the state an automaton starts in and the one ForcePause returns to, so callbacks
    // can be filed on it without the test listing it.
    a.states.insert("pause");
    return a;
  }
  // The test plays the automaton: the state is reached and the nodes filed on it are called by
  // priority (equal priorities in filing order); a called node is dropped.
  void Play(int32_t id, const std::string& state) {
    Automaton& a = automata[id];
    // Set before the callbacks run, so EntiteState called from one already gives the new state.
    // The name isn't checked against `states`.
    a.current = state;
    // Collected first, because a callback may file new nodes while it runs. Those wait for the
    // next Play even if they name the same state.
    std::vector<CEntityCallbackNode*> due;
    for (CEntityCallbackNode* n : a.callbacks)
      if (n->GetName() && state == n->GetName()) due.push_back(n);
    // Filed as A with priority 1, B with 5 and C with 5, the nodes run B, C, A.
    std::stable_sort(due.begin(), due.end(), [](CEntityCallbackNode* x, CEntityCallbackNode* y) {
      return x->m_nPriority > y->m_nPriority;
    });
    for (CEntityCallbackNode* n : due) {
      // Taken off the list before the call: ForcePause refuses while nodes are filed, and a
      // callback that calls it must not be blocked by its own node.
      a.callbacks.erase(std::find(a.callbacks.begin(), a.callbacks.end(), n));
      n->Call(id, "", n->GetOwner());
      delete n;
    }
  }
  // Asks count first, because operator[] would give the entity an automaton and File would then no
  // longer report it as having none.
  size_t Filed(int32_t id) { return automata.count(id) ? automata[id].callbacks.size() : 0; }

  bool RegisterCallback(int32_t id, CEntityCallbackNode* node) override {
    Rec("RegisterCallback", id, node->GetName());
    // The id is used as it stands; just EntiteCallback below turns -1 into the player.
    return File(id, node);
  }
  bool EntiteCallback(CEntityCallbackNode* node, int32_t id) override {
    Rec("EntiteCallback", node->GetName(), id);
    return File(id == -1 ? player : id, node);
  }
  bool UnregisterCallback(int32_t id, int32_t callbackId) override {
    Rec("UnregisterCallback", id, callbackId);
    if (id == -1) id = player;
    auto& list = automata[id].callbacks;
    for (auto it = list.begin(); it != list.end(); ++it) {
      // The first node with that id is deleted uncalled. The loop returns right after the erase,
      // as the iterator is no longer valid.
      if ((*it)->m_nId != callbackId) continue;
      delete *it;
      list.erase(it);
      return true;
    }
    return false;
  }
  bool ForcePause(int32_t id, int32_t level, bool force) override {
    Rec("ForcePause", id, level, force);
    if (id == -1) id = player;
    Automaton& a = automata[id];
    // Callbacks still waiting would be cut off by a pause, so the call is refused with a warning
    // and nothing changes.
    if (!a.callbacks.empty()) {
      Trace("** WARNING: CEntite[\"%d\"]::ForcePause() ignor\xE9 : callback(s) en cours...\n", id);
      return false;
    }
    // A level has to rise above the present one: at level 1, asking for 1 fails and asking for 2
    // succeeds. -1 passes whatever the level is.
    if (level != -1 && level <= a.pauseLevel) return false;
    a.current = "pause";
    // -1 brings the entity back to level 0, and the next line also drops its current event.
    a.pauseLevel = level == -1 ? 0 : level;
    if (level == -1) currentEvents[id] = nullptr;
    if ((level > 1 || level == -1) && force) underway.erase(id);  // the walk is given up
    return true;
  }
  void SetPauseLevel(int32_t id, int32_t level) override {
    Rec("SetPauseLevel", id, level);
    automata[id == -1 ? player : id].pauseLevel = level;
  }
  bool BeginOrientationEntiteVersEntite(int32_t id, int32_t target) override {
    Rec("BeginOrientation", id, target);
    // With instantTurns on, OrientationInProgress is false straight away, so code that waits for
    // the turn goes on without the test stepping in.
    automata[id].turning = !instantTurns;
    return true;
  }
  bool OrientationInProgress(int32_t id) override {
    return automata.count(id) && automata[id].turning;
  }
  bool HasArc(int32_t id) override { return holdsBow.count(id) != 0; }
  // Queues directly: unlike SendEvent it doesn't replace -1 and gives an entity without an
  // automaton one.
  void QueueEvent(int32_t id, uint32_t code) override {
    Rec("QueueEvent", id, code);
    automata[id].queue.push_back(code);
  }
  void PurgeEvtQueue(int32_t id) override {
    Rec("PurgeEvtQueue", id);
    automata[id].queue.clear();
  }
  bool EntiteState(int32_t id, CStrn& name) override {
    if (!automata.count(id)) {
      // The name is cleared as well, so the caller doesn't go on with an old state.
      name = "";
      return false;
    }
    name = automata[id].current.c_str();
    return true;
  }
  // Sets the state without calling the nodes filed on it; Play does that.
  void SetEntiteState(int32_t id, const char* name) override {
    Rec("SetEntiteState", id, name);
    automata[id].current = name;
  }
  bool IsEntiteDead(int32_t id) override { return dead.count(id) != 0; }
  bool EntiteActive(int32_t id) override { return !inactive.count(id); }
  void TouchActivity(int32_t id) override { Rec("TouchActivity", id); }
  bool AttachMain(int32_t character, int32_t object, bool flag) override {
    Rec("AttachMain", character, object, flag);
    return true;
  }
  int32_t PreviousHit(float point[3]) override {
    // The point is copied out even when previousHit is -1 and nothing was hit.
    for (int i = 0; i < 3; ++i) point[i] = hitPoint[i];
    return previousHit;
  }
  float hitPoint[3] = {0.0f, 0.0f, 0.0f};

  bool DetachMain(int32_t character, bool flag) override {
    Rec("DetachMain", character, flag);
    return true;
  }
  // Answers true even if the bow is already out, whereas PrendArc answers false then.
  bool PrendArcForce(int32_t id, bool force) override {
    Rec("PrendArcForce", id, force);
    holdsBow.insert(id);
    return true;
  }
  void SetBowZone(int32_t id, int32_t zone) override { Rec("SetBowZone", id, zone); }
  bool OrienteEntiteVersEntite(int32_t id, int32_t target, bool immediate, bool flag) override {
    Rec("OrienteEntiteVersEntite", id, target, immediate, flag);
    return true;
  }
  bool InFirstList(int32_t id) override {
    // With -1 the question is whether there is a projectile at all.
    return id == -1 ? !firstList.empty() : firstList.count(id) != 0;
  }
  void ClearStuckProjectiles(int32_t target) override { Rec("ClearStuckProjectiles", target); }
  // A launch keeps the callback node (owned) until the test reports the projectile's result.
  bool AddProjectile(int32_t shooter, int32_t projectile, int32_t target, int32_t speed,
                     const float aim[3], CProjectileCallback* callback) override {
    // The aim is logged as whole numbers cut towards zero, so 1.9 shows as 1 and -1.9 as -1.
    Rec("AddProjectile", shooter, projectile, target, speed, static_cast<int32_t>(aim[0]),
        static_cast<int32_t>(aim[1]), static_cast<int32_t>(aim[2]));
    if (!Allowed("AddProjectile")) return false;
    // Ownership passes here, after the refusal check: a refused launch leaves the callback with
    // the caller.
    shots.emplace_back(callback);
    return true;
  }
  std::set<int32_t> firstList;  // the projectile entities
  std::vector<std::unique_ptr<CProjectileCallback>> shots;

  // Flight: the entities' frames (owned by the test), boxes, meshes and stuck-projectile
  // records, the place as a box of the world, the camera.
  struct HitRecord {
    // Set by the test and handed out by HitList; nothing here acts on it.
    bool meshTest = false;
    int32_t count = 0;
    std::vector<std::pair<int32_t, int32_t>> stuck;  // (mesh, projectile)
  };
  std::map<std::pair<int32_t, std::string>, CFrame*> namedFrames;
  std::map<std::pair<int32_t, int32_t>, CFrame*> handFrames;
  std::map<int32_t, CFrame*> repereFrames;
  std::map<int32_t, COrientedBox> boxes;
  std::map<int32_t, std::vector<CAdvMeshView>> meshes;
  std::map<int32_t, HitRecord> hitLists;
  // Wide enough that ordinary positions count as inside until a test narrows the box.
  CVector placeMin{-1e6f, -1e6f, -1e6f}, placeMax{1e6f, 1e6f, 1e6f};
  // Empty means there is no camera, and CameraPosition then answers false.
  std::optional<CVector> camera;
  std::map<int32_t, std::pair<CVector, CQuaternion>> placed;

  CFrame* FindFrame(int32_t id, const char* name) override {
    // The frame name must match exactly. An unknown pair gives null, as in the other two frame
    // look-ups.
    auto it = namedFrames.find({id, name});
    return it == namedFrames.end() ? nullptr : it->second;
  }
  CFrame* HandFrame(int32_t id, int32_t hand) override {
    auto it = handFrames.find({id, hand});
    return it == handFrames.end() ? nullptr : it->second;
  }
  CFrame* RepereFrame(int32_t id) override {
    auto it = repereFrames.find(id);
    return it == repereFrames.end() ? nullptr : it->second;
  }
  bool RepereBox(int32_t id, COrientedBox& box) override {
    auto it = boxes.find(id);
    if (it == boxes.end()) return false;
    box = it->second;
    return true;
  }
  int32_t MeshCount(int32_t id) override {
    return meshes.count(id) ? static_cast<int32_t>(meshes[id].size()) : 0;
  }
  bool MeshView(int32_t id, int32_t index, CAdvMeshView& view) override {
    // The index is checked while still signed, so a negative one is turned away before the cast to
    // size_t.
    if (!meshes.count(id) || index < 0 || index >= static_cast<int32_t>(meshes[id].size()))
      return false;
    view = meshes[id][static_cast<size_t>(index)];
    return true;
  }
  bool HitList(int32_t id, bool& meshTest) override {
    auto it = hitLists.find(id);
    // False means the entity keeps no hit record. CountHit and StickProjectile create one when it
    // is missing, so the answer can turn true after a hit.
    if (it == hitLists.end()) return false;
    meshTest = it->second.meshTest;
    return true;
  }
  void CountHit(int32_t id) override {
    Rec("CountHit", id);
    ++hitLists[id].count;
  }
  void StickProjectile(int32_t target, int32_t mesh, int32_t projectile) override {
    Rec("StickProjectile", target, mesh, projectile);
    hitLists[target].stuck.emplace_back(mesh, projectile);
  }
  bool InsidePlace(const CVector& p) override {
    // The faces belong to the place: a point exactly on placeMin or placeMax is inside.
    return p.x >= placeMin.x && p.y >= placeMin.y && p.z >= placeMin.z && p.x <= placeMax.x &&
           p.y <= placeMax.y && p.z <= placeMax.z;
  }
  bool CameraPosition(CVector& position) override {
    if (!camera) return false;
    position = *camera;
    return true;
  }
  void PlaceEntite(int32_t id, const CFrame& frame) override {
    // The argument is const, so position and rotation are asked of a copy. Both are taken relative
    // to RootFrame and kept in `placed`; `positions`, which EntiteFrame reads, is not updated.
    CFrame copy(frame);
    CVector p;
    CQuaternion q;
    copy.GetPosition(p, RootFrame);
    copy.GetRotation(q, RootFrame);
    placed[id] = {p, q};
  }

  // Confrontations: the fight state of entities, what they were told to do, the callback nodes
  // filed on effects and walks (owned until the test fires or drops them).
  std::map<int32_t, int32_t> life, pauseLevels;
  // underway: the entities on their way along a walk (GoTo starts one; a test ends it).
  std::set<int32_t> running, stoppable, facing, facingBoxes, underway;
  std::map<std::pair<int32_t, uint32_t>, double> boxDistances;
  std::map<uint32_t, CVector> triggerPositions;
  std::map<int32_t, std::unique_ptr<CWaitCallback>> effectNodes;   // by id
  std::map<int32_t, std::unique_ptr<CWaitCallback>> arrivalNodes;  // by entity
  // An entity without an entry has 0 points. IsEntiteDead doesn't look here; it reads the `dead`
  // set.
  int32_t LifePoints(int32_t id) override { return life.count(id) ? life[id] : 0; }
  void SetLifePoints(int32_t id, int32_t points) override {
    Rec("SetLifePoints", id, points);
    life[id] = points;
  }
  int32_t PauseLevel(int32_t id) override { return pauseLevels.count(id) ? pauseLevels[id] : 0; }
  bool PrendArc(int32_t id) override {
    Rec("PrendArc", id);
    // True when the bow was not out before, so a second call in a row answers false. RangeArc
    // mirrors this on the way back.
    return holdsBow.insert(id).second;
  }
  bool RangeArc(int32_t id) override {
    Rec("RangeArc", id);
    return holdsBow.erase(id) != 0;
  }
  void BeginCourseM2(int32_t id) override { Rec("BeginCourseM2", id); }
  void EndCourseM2(int32_t id) override { Rec("EndCourseM2", id); }
  bool IsRunning(int32_t id) override { return running.count(id) != 0; }
  bool OnItsWay(int32_t id) override { return underway.count(id) != 0; }
  bool StopMove(int32_t id) override {
    Rec("StopMove", id);
    return stoppable.count(id) != 0;
  }
  bool TurnEntiteVersEntite(int32_t id, int32_t target, uint32_t speed) override {
    Rec("TurnEntiteVersEntite", id, target, speed);
    return true;
  }
  // Doesn't put the entity on its way, so OnItsWay stays as it was; GoTo does.
  bool EntiteGoBox(int32_t id, uint32_t box) override {
    Rec("EntiteGoBox", id, box);
    return true;
  }
  bool GoTo(int32_t id, const CVector& p) override {
    // The log carries the target cut to whole numbers. The entity is marked as walking, but its
    // position doesn't change.
    Rec("GoTo", id, static_cast<int32_t>(p.x), static_cast<int32_t>(p.y),
        static_cast<int32_t>(p.z));
    underway.insert(id);
    return true;
  }
  bool EntiteGotoCallback(CWaitCallback* node, int32_t id) override {
    Rec("EntiteGotoCallback", node->GetName(), id);
    if (!Allowed("EntiteGotoCallback")) return false;
    // One node per entity: a newer one deletes the older without calling it.
    arrivalNodes[id].reset(node);
    return true;
  }
  bool UnregisterEntiteGotoCallback(int32_t callbackId, int32_t id) override {
    Rec("UnregisterEntiteGotoCallback", callbackId, id);
    // The entity alone decides what goes; callbackId is just logged. The node is deleted uncalled.
    return arrivalNodes.erase(id) != 0;
  }
  bool RegisterVFXCallback(CWaitCallback* node) override {
    Rec("RegisterVFXCallback", node->m_nId);
    if (!Allowed("RegisterVFXCallback")) return false;
    // Filed under the node's own id, so two nodes with the same id replace each other even if they
    // wait on different effects.
    effectNodes[node->m_nId].reset(node);
    return true;
  }
  bool UnregisterVFXCallback(int32_t callbackId, uint32_t instance) override {
    Rec("UnregisterVFXCallback", callbackId, instance);
    // Looks the node up by callback id; the instance goes to the log and isn't compared.
    return effectNodes.erase(callbackId) != 0;
  }
  bool LinkToFrame(int32_t id, int32_t other, const char* frame) override {
    Rec("LinkToFrame", id, other, frame);
    return true;
  }
  bool Unlink(int32_t other) override {
    Rec("Unlink", other);
    return true;
  }
  bool MoveToBox(int32_t id, uint32_t box) override {
    Rec("MoveToBox", id, box);
    return true;
  }
  double EntiteBoxDistance(int32_t id, uint32_t box) override {
    auto it = boxDistances.find({id, box});
    // A pair without an entry gets a huge distance, so it reads as far away rather than as an
    // error.
    return it == boxDistances.end() ? 4294967296.0 : it->second;
  }
  bool EntiteNearAndFacing(int32_t id, int32_t target, float distance, float) override {
    float d = 0.0f;
    // The entity must be in `facing`, whoever the target is. Distance 0 skips the range test;
    // otherwise the known distance must be strictly smaller, so 5.0 is not near for a limit of
    // 5.0, and an unknown distance fails.
    return facing.count(id) &&
           (distance == 0.0f || (EntiteDistance(id, target, d) && d < distance));
  }
  bool EntiteFacesBox(int32_t id, uint32_t, float) override { return facingBoxes.count(id) != 0; }
  bool TriggerPosition(uint32_t zone, CVector& p) override {
    auto it = triggerPositions.find(zone);
    if (it == triggerPositions.end()) return false;
    p = it->second;
    return true;
  }
  // The effect ends (or the entity arrives): its node is called and dropped.
  bool FireEffect(int32_t id) {
    auto it = effectNodes.find(id);
    if (it == effectNodes.end()) return false;
    // The node leaves the map before it is called, so the callback can file a new one under the
    // same id without losing it. The local pointer keeps the called node alive until the end.
    std::unique_ptr<CWaitCallback> node = std::move(it->second);
    effectNodes.erase(it);
    // The value passed is the callback's id, not the effect instance.
    node->Call(static_cast<uint32_t>(id), node->GetOwner());
    return true;
  }
  // Same order as FireEffect, but with the entity as key and argument. It doesn't take the entity
  // out of `underway`: a test that also asks OnItsWay does that itself.
  bool Arrive(int32_t entity) {
    auto it = arrivalNodes.find(entity);
    if (it == arrivalNodes.end()) return false;
    std::unique_ptr<CWaitCallback> node = std::move(it->second);
    arrivalNodes.erase(it);
    node->Call(static_cast<uint32_t>(entity), node->GetOwner());
    return true;
  }

  // The frame step: its answer, or a module change to that area.
  bool tracker = true;
  // What Run answers while no module change is waiting.
  int32_t runResult = 0;
  std::optional<uint32_t> moveTo;
  std::map<int32_t, uint32_t> entityAreas;  // where entities stand, for area changes
  // Borrowed pointers: SetCurrentEvent fills them, ForgetEvent and a ForcePause with level -1 set
  // them to null.
  std::map<int32_t, CEvent*> currentEvents;

  // Event zones: entity -> module, trigger zone -> module, (entity, zone) inside,
  // (entity, target) -> distance.
  std::map<int32_t, uint32_t> modules;
  std::map<uint32_t, uint32_t> triggerModules;
  std::set<std::pair<int32_t, uint32_t>> inTrigger;
  std::map<std::pair<int32_t, int32_t>, float> distances;

 private:
  // The node is taken over just on the last path. On either warning it is still the caller's to
  // delete.
  bool File(int32_t id, CEntityCallbackNode* node) {
    auto it = automata.find(id);
    if (it == automata.end()) {
      Trace(
          "** WARNING: \xE9"
          "chec CEntite[ %d ]::RegisterCallback () : entit\xE9 n'a pas d'automate...\n",
          id);
      return false;
    }
    // After Automate(3, {"walk"}), entity 3 accepts nodes for "walk" and "pause". A node without a
    // name is looked up as "".
    if (!it->second.states.count(node->GetName() ? node->GetName() : "")) {
      Trace(
          "** WARNING: \xE9"
          "chec CEntite[ %d ]::RegisterCallback (), \xE9tat '%s' n'existe pas...\n",
          id, node->GetName() ? node->GetName() : "");
      return false;
    }
    it->second.callbacks.push_back(node);
    return true;
  }
  bool Allowed(const char* name) const { return !refuse.count(name); }
  bool Entity(const char* name, int32_t id, bool on) {
    Rec(name, id, on);
    // An unknown entity makes the answer false, though the call has already been logged.
    return Allowed(name) && entities.count(id);
  }
  bool Switch(std::map<uint32_t, bool>& things, const char* name, uint32_t id, bool on) {
    // Needs a loaded area and an id the test has listed; an unknown id is not added. Switching to
    // the state it already has still answers true.
    if (!Allowed(name) || !areaLoaded || !things.count(id)) return false;
    things[id] = on;
    return true;
  }
  // Shared by start, stop, pause and resume: the change is applied just to an effect that exists,
  // so these calls cannot create one by accident.
  template <typename F>
  bool SetFX(uint32_t id, const char* name, F change) {
    if (!Allowed(name) || !effects.count(id)) return false;
    change(effects[id]);
    return true;
  }
};

// Sounds, sessions and the two stream channels. A session keeps its live sounds, so a test sees
// what is still loaded. A channel plays its file for the file's length on the test's clock and
// then stops by itself; the interpreter sees the same channels.
class CFakeAdvSound : public IAdvSound, public ISndStream, public CCallLog {
 public:
  // Has no log of its own: it writes into that of the CFakeAdvSound that made it, so sounds and
  // sessions appear there in one order.
  class Sound : public ISound {
   public:
    Sound(CCallLog* log, uint32_t id) : m_log(log), m_id(id) {}
    void Play(uint32_t flags) override { m_log->Rec("Play", m_id, flags); }
    void SetVolume(uint32_t volume) override { m_log->Rec("SetVolume", m_id, volume); }
    bool Stop() override {
      m_log->Rec("Stop", m_id);
      return true;
    }
    // The answer is whatever the log returns for this call, and nonzero means playing. Play and
    // Stop don't influence it here.
    bool IsPlaying() override { return m_log->Rec("IsPlaying", m_id) != 0; }

   private:
    CCallLog* m_log;
    uint32_t m_id;
  };

  // Writes to its owner even in the destructor, so the CFakeAdvSound must outlive its sessions.
  class Session : public ISession {
   public:
    Session(CFakeAdvSound* owner, std::string dir) : m_owner(owner), directory(std::move(dir)) {
      ++owner->liveSessions;
    }
    ~Session() override {
      m_owner->Rec("~Session", directory.c_str());
      --m_owner->liveSessions;
    }
    bool AddGroup(const char* name, uint32_t id) override {
      // The log's answer is read the other way round from IsPlaying: zero means the group was
      // added.
      return m_owner->Rec("AddGroup", name, id) == 0;
    }
    // The group is logged and not kept, so the sound is found later by its id alone.
    ISound* AddSound(uint32_t group, const char* name, uint32_t id, uint32_t flags) override {
      m_owner->Rec("AddSound", group, name, id, flags);
      return Make(id);
    }
    ISound* AddSound(const char* name, uint32_t id, uint32_t flags) override {
      m_owner->Rec("AddSound", name, id, flags);
      return Make(id);
    }
    // Creates the same kind of sound as the 2D calls; the difference shows in the log.
    ISound* AddSound3D(const char* name, uint32_t id, uint32_t flags) override {
      m_owner->Rec("AddSound3D", name, id, flags);
      return Make(id);
    }
    bool Rem(uint32_t id) override {
      m_owner->Rec("Rem", id);
      // If several sounds share the id, one of them goes and the others stay loaded.
      auto it = sounds.find(id);
      if (it == sounds.end()) return false;
      sounds.erase(it);
      return true;
    }
    bool RemSound(ISound* sound) override {
      for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        // Compares the pointer itself, so it removes exactly this sound even among others with its
        // id. The caller's pointer is dead afterwards.
        if (it->second.get() != sound) continue;
        m_owner->Rec("RemSound", it->first);
        sounds.erase(it);
        return true;
      }
      m_owner->Rec("RemSound", "unknown");
      return false;
    }

    // Sounds of one id may be loaded side by side (a 2D and a 3D one).
    std::multimap<uint32_t, std::unique_ptr<Sound>> sounds;

   private:
    ISound* Make(uint32_t id) {
      // The one name "AddSound" refuses all three ways of adding, the 3D one included. The call
      // has been logged by then.
      if (m_owner->refuse.count("AddSound")) return nullptr;
      // The session keeps ownership: the pointer handed out lasts until Rem, RemSound or the end
      // of the session.
      return sounds.emplace(id, std::make_unique<Sound>(m_owner, id))->second.get();
    }
    CFakeAdvSound* m_owner;

   public:
    std::string directory;
  };

  struct Channel {
    std::string path;
    uint32_t mode = 0;
    uint32_t volume = 0;  // at creation
    // The volume now, which SetChannelVolume changes while the creation volume stays.
    float current = 0.0f;
    int32_t state = IAdvSound::kStopped;
    // The clock's time at the last PlayChannel; together with `seconds` it gives the moment the
    // channel stops.
    double start = 0.0;
    double seconds = 0.0;  // the file's length
  };

  // Independent of managerUp: a test for a machine without sound turns off both.
  bool deviceOpen = true;
  bool managerUp = true;
  int liveSessions = 0;
  std::set<std::string> refuse;
  // In seconds. The default stands still at 0, so a playing channel doesn't reach its end until
  // the test supplies a moving clock.
  std::function<double()> clock = [] { return 0.0; };
  // A channel exists while it has an entry here: InitChannel adds it and ReleaseChannel removes
  // it.
  std::map<uint32_t, Channel> channels;

  bool IsDeviceOpen() override { return deviceOpen; }
  std::unique_ptr<ISession> NewSession(const char* directory) override {
    Rec("NewSession", directory);
    return std::make_unique<Session>(this, directory);
  }

  bool StreamManagerUp() override { return managerUp; }
  int32_t ChannelState(uint32_t channel) override {
    auto it = channels.find(channel);
    if (it == channels.end()) return IAdvSound::kNoChannel;
    Channel& c = it->second;
    // The end of the file is noticed when somebody asks: started at 10.0 with 2.5 seconds to play,
    // the channel is playing at 12.4 and stopped at 12.5.
    if (c.state == IAdvSound::kPlaying && clock() >= c.start + c.seconds)
      c.state = IAdvSound::kStopped;
    return c.state;
  }
  bool InitChannel(uint32_t channel, const char* path, uint32_t mode, uint32_t volume,
                   bool is3D) override {
    Rec("InitChannel", channel, path, mode, volume, is3D);
    if (refuse.count("InitChannel")) return false;
    // As a stream would: the file must be there with a header the codec accepts.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing file gives no bytes and ends here too. The test must stay ahead of the next calls,
    // which read the header and subtract its size from the unsigned length.
    if (bytes.size() < ADPCM_HEADER_SIZE) return false;
    uint32_t size = 0, rate = 0, stereo = 0;
    if (Adpcm_CapFrames(bytes.data(), bytes.size() - ADPCM_HEADER_SIZE) != ADPCM_OK ||
        Adpcm_GetPcmSize(bytes.data(), &size, &rate, &stereo) != ADPCM_OK)
      return false;
    // Stored once everything has succeeded, so a failed call leaves an earlier channel of that
    // number as it was. The new one is stopped until PlayChannel.
    Channel c;
    c.path = path;
    c.mode = mode;
    c.volume = volume;
    c.current = static_cast<float>(volume);
    // From milliseconds to the clock's seconds: 1500 becomes 1.5.
    c.seconds = Adpcm_DurationMs(size, rate, stereo) / 1000.0;
    channels[channel] = c;
    return true;
  }
  bool PlayChannel(uint32_t channel) override {
    Rec("PlayChannel", channel);
    if (refuse.count("PlayChannel") || !channels.count(channel)) return false;
    channels[channel].state = IAdvSound::kPlaying;
    // Playing again starts the full length over from the present time.
    channels[channel].start = clock();
    return true;
  }
  bool StopChannel(uint32_t channel, bool fade) override {
    Rec("StopChannel", channel, fade);
    if (!channels.count(channel)) return false;
    // A fade stays in kFading until the channel is played, stopped without a fade, initialised
    // again or released; the clock doesn't finish it.
    channels[channel].state = fade ? IAdvSound::kFading : IAdvSound::kStopped;
    return true;
  }
  bool SetChannelVolume(uint32_t channel, uint32_t volume, bool fade) override {
    Rec("SetChannelVolume", channel, volume, fade);
    if (!channels.count(channel)) return false;
    // Takes effect at once even with `fade`, which shows in the log alone.
    channels[channel].current = static_cast<float>(volume);
    return true;
  }
  float ChannelVolume(uint32_t channel) override {
    // A missing channel reads as silent rather than failing.
    return channels.count(channel) ? channels[channel].current : 0.0f;
  }
  uint32_t ChannelCreationVolume(uint32_t channel) override {
    return channels.count(channel) ? channels[channel].volume : 0;
  }
  void ReleaseChannel(uint32_t channel) override {
    Rec("ReleaseChannel", channel);
    channels.erase(channel);
  }

  // The interpreter's view of the same channels.
  bool IsInitialized() override { return managerUp; }
  int32_t GetChannelState(int32_t channel) override {
    // Goes through ChannelState, so the interpreter also sees a file that has run out as stopped,
    // and gets kNoChannel for a number that was not set up.
    return ChannelState(static_cast<uint32_t>(channel));
  }
};
