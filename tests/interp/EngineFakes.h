/*
 * Lets a test drive the interpreter against scripted engines and compare what it did as plain
 * text. An engine call enters an override, which usually turns the arguments into one line in
 * calls and answers from results or from a field the test has set; some queries reach the shared
 * journal alone. Events and confrontations handed out write to the log of the engine they came
 * from, so that engine has to outlive them. Wait callbacks stay in CFakeGEngine until the test
 * fires them or they are unregistered. A test fills results and the public fields before the calls
 * they should affect, then reads the log with Take.
 */
#pragma once
// Recording fakes of the engines the interpreter calls: every call is logged with its arguments
// ("EnablePerso(5)"), results come from a script keyed by the operation's name (0 by default).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/Engines.h"

// The same call is written in two notations. An undefined uint32_t argument appears as its decimal
// value in calls but as U in the journal, and only the journal line carries the prefix, so an
// expected line for one can't simply be reused for the other.
class CCallLog {
 public:
  std::vector<std::string> calls;
  // The key is the bare name, without prefix or arguments, so repeated calls of one operation get
  // the same answer until the test changes it. Overrides that return Rec as a bool turn any
  // nonzero value into true.
  std::map<std::string, uint32_t> results;
  // One journal may be shared by several fakes, each line starting with the fake's prefix, so
  // that calls to different engines keep their order. Queries that calls does not keep (Note)
  // go there too. Numbers read the way scripts write them: U for the undefined value, -1.
  std::vector<std::string>* journal = nullptr;
  // Held as a raw pointer, so the text must live as long as the log does, as a string literal
  // would. It is read only when a journal line is built.
  const char* prefix = "";

  // Adds the line to calls, hands the same arguments to Note, then looks up the answer. For
  // PlaySound with 7, 100 and true the line is "PlaySound(7, 100, true)", and the return value is
  // the scripted one or 0. The argument types pick the Show overload, so turning a parameter from
  // bool into uint32_t changes the text that tests compare.
  template <typename... T>
  uint32_t Rec(const char* name, T... args) {
    std::string line = std::string(name) + "(";
    // The fold over the comma operator runs from left to right, so arguments keep their order and
    // first suppresses the separator before the first one. Without arguments the line is just the
    // name and "()".
    bool first = true;
    ((line += (first ? "" : ", ") + Show(args), first = false), ...);
    calls.push_back(line + ")");
    Note(name, args...);
    // Uses find, as operator[] would add a key to the test's script on every unscripted call.
    auto it = results.find(name);
    return it == results.end() ? 0 : it->second;
  }
  // Does nothing without a journal and never touches calls, so an override that uses Note alone is
  // invisible to Take. With the prefix "A." and the argument 8, GetEvent gives "A.GetEvent(8)".
  template <typename... T>
  void Note(const char* name, T... args) {
    if (!journal) return;
    std::string line = std::string(prefix) + name + "(";
    bool first = true;
    ((line += (first ? "" : ", ") + Script(args), first = false), ...);
    journal->push_back(line + ")");
  }
  // Moves the lines out and leaves calls empty, so each Take returns just what was recorded since
  // the previous one. The results and the journal are not affected.
  std::vector<std::string> Take() { return std::move(calls); }

 private:
  // Overload choice follows the exact type: all bits set is written 4294967295 as a uint32_t,
  // while the int32_t overload writes -1.
  static std::string Show(uint32_t v) { return std::to_string(v); }
  static std::string Show(int32_t v) { return std::to_string(v); }
  static std::string Show(bool v) { return v ? "true" : "false"; }
  // The null test has to come first, because building a std::string from a null pointer is
  // undefined. A null pointer gives null without quotes, which keeps it apart from the text
  // "null".
  static std::string Show(const char* v) { return v ? "\"" + std::string(v) + "\"" : "null"; }
  // For a uint32_t this plain function wins over the template below, since a non-template is
  // preferred when both match exactly.
  static std::string Script(uint32_t v) {
    if (v == interp::kUndefined) return "U";
    if (v == 0xFFFFFFFFu) return "-1";
    return std::to_string(v);
  }
  // Takes the other argument types and falls back to Show. An int32_t of -1 needs no special case,
  // as Show already writes it that way.
  template <typename T>
  static std::string Script(T v) {
    return Show(v);
  }
};

// An event whose state is plain fields that the test sets and reads. Its log stays null until
// GetEvent has returned it once; before that, calls on it leave no trace. After that they go
// through Note, so they show in the journal and not in the engine's calls.
class CFakeEvent : public IAdvEvent {
 public:
  uint32_t count = 0;
  bool busy = false;
  bool enabled = true;
  CCallLog* log = nullptr;  // its engine's journal, with the event's name ("Event8")
  std::string name;
  uint32_t GetCount() const override { return count; }
  bool IsBusy() const override { return busy; }
  // The request is noted even when it doesn't change the flag, so repeated enables can be counted
  // in the journal.
  void Enable(bool enable) override {
    if (log) log->Note((name + ".Enable").c_str(), enable);
    enabled = enable;
  }
  uint32_t GetSubSelection() const override { return 0; }
  // Changes no state and reports false for any sub-event. The journal line, such as
  // "Event8.EnableSubEvent(2, true)" after the prefix, is its only effect.
  bool EnableSubEvent(uint32_t sub, bool enable) override {
    if (log) log->Note((name + ".EnableSubEvent").c_str(), sub, enable);
    return false;
  }
};

// A confrontation built from its script description; the test decides when it finishes.
class CFakeConfrontation : public IConfrontation {
 public:
  // desc is the object's own copy of the description, so a test can inspect it later. The log must
  // not be null and must outlive this object, since every logged call and the destructor write
  // through it unchecked.
  CFakeConfrontation(const CConfDesc& d, CCallLog* log)
      : IConfrontation(static_cast<int32_t>(d.id)), desc(d), m_pLog(log) {}
  // Leaves a line in the log, so a test can check when and how often a confrontation is deleted
  // relative to other calls. The id belongs to the base class, which is destroyed after this body,
  // so it is still valid here.
  ~CFakeConfrontation() override { m_pLog->Rec("~Confrontation", m_nId); }
  void Activate(bool a) override {
    m_pLog->Rec("Activate", m_nId, a);
    active = a;
  }
  // Returns true while the confrontation goes on. Nothing in this class sets finished, so Run
  // keeps returning true until the test changes the field.
  bool Run() override {
    m_pLog->Rec("Run", m_nId);
    return !finished;
  }
  bool IsActive() const override { return active; }
  bool IsFinished() const override { return finished; }
  int32_t GetKind() const override { return kind; }

  CConfDesc desc;
  bool active = false;
  bool finished = false;
  int32_t kind = 1;

 private:
  CCallLog* m_pLog;
};

// An event as its factory receives it: the fields the kind takes, in their order.
inline std::string ShowEvent(const char* factory, int32_t level, const CEvtDesc& e,
                             const std::vector<std::string>& fields) {
  // The quotes make an empty text visible as "" in the line.
  auto text = [](const std::string& t) { return "\"" + t + "\""; };
  auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string out = std::string(factory) + "(" + std::to_string(level);
  // The caller's list fixes which values are written and in what order; the names themselves are
  // not printed. Level 1 with ID 7 and AREA 3 starts as "(1, 7, 3". Some names write two values:
  // pair with trigger 4 and dist 10 gives "4, 10". A name without a branch below yields an empty
  // value between the separators, so a new name in a list needs its own branch here.
  for (const std::string& f : fields) {
    std::string v;
    if (f == "ID")
      v = std::to_string(e.id);
    else if (f == "AREA")
      v = std::to_string(e.area);
    else if (f == "CAMERA")
      v = std::to_string(e.camera);
    else if (f == "pair" || f == "TRIGGER+DIST")
      v = std::to_string(e.trigger) + ", " + std::to_string(e.dist);
    else if (f == "tentity")
      v = std::to_string(e.triggerEntity);
    else if (f == "orient")
      v = std::to_string(e.orientation);
    else if (f == "ENTITE")
      v = std::to_string(e.entite);
    else if (f == "items") {
      // Items are separated by spaces inside brackets, so a list of varying length still reads as
      // one value: 4 and 9 give "[4 9]", no items give "[]". The count field prints itemCount as
      // received and is not derived from this list.
      v = "[";
      for (size_t i = 0; i < e.items.size(); ++i) v += (i ? " " : "") + std::to_string(e.items[i]);
      v += "]";
    } else if (f == "count")
      v = std::to_string(e.itemCount);
    else if (f == "height")
      v = std::to_string(e.height);
    else if (f == "STATUS")
      v = flag(e.status);
    else if (f == "ACTION")
      v = flag(e.action);
    else if (f == "COMMENT")
      v = std::to_string(e.comment);
    else if (f == "PRE")
      v = flag(e.pre);
    else if (f == "sound1")
      v = text(e.sound1);
    else if (f == "sound2")
      v = std::to_string(e.sound2);
    else if (f == "sound3")
      v = text(e.sound3);
    else if (f == "FX")
      v = std::to_string(e.fx);
    else if (f == "FXFRAME")
      v = text(e.fxFrame);
    else if (f == "fxaccess")
      v = flag(e.fxAccess);
    else if (f == "fxsync")
      v = text(e.fxSync[0]) + ", " + text(e.fxSync[1]);
    else if (f == "BASEJEU")
      v = std::to_string(e.baseJeu);
    else if (f == "BASEDOC")
      v = std::to_string(e.baseDoc);
    else if (f == "PERSIST")
      v = flag(e.persist);
    else if (f == "RANDOM")
      v = std::to_string(e.random);
    else if (f == "DELAY")
      v = std::to_string(e.delay);
    else if (f == "anim1")
      v = std::to_string(static_cast<int32_t>(e.anim1));
    else if (f == "anim2")
      v = text(e.anim2);
    else if (f == "ANIMTIR")
      v = text(e.animTir);
    else if (f == "sync")
      v = text(e.sync[0]) + ", " + text(e.sync[1]);
    else if (f == "PAUSE")
      v = flag(e.pause);
    else if (f == "PERSO")
      v = std::to_string(e.perso);
    else if (f == "curseur")
      v = std::to_string(e.curseur1) + ", " + flag(e.curseur2);
    else if (f == "REACTIF")
      v = flag(e.reactif);
    // The separator can come first without a check, because the level has already been written.
    out += ", " + v;
  }
  return out + ")";
}

// The CreateEvt methods that take a CEvtDesc, and AddSubDial, push their line straight into calls.
// They bypass Rec, so they don't reach the journal. CreateEvtDial does go through Rec and appears
// in both.
class CFakeAEngine : public IAEngine, public CCallLog {
 public:
  std::map<std::string, int32_t> entities;  // GetEntiteID
  // Only listed fields reach the line. DELAY and RANDOM are not listed here, so a description may
  // hold anything in them without a test on this line noticing. The same holds for the fields left
  // out of the lists below.
  void CreateEvtPick(int32_t l, const CEvtDesc& e) override {
    calls.push_back(
        ShowEvent("CreateEvtPick", l, e,
                  {"ID",     "AREA",  "CAMERA",  "pair",    "tentity", "orient",  "ENTITE",
                   "items",  "count", "height",  "STATUS",  "ACTION",  "COMMENT", "sound1",
                   "sound2", "FX",    "BASEJEU", "BASEDOC", "PERSIST", "curseur", "REACTIF"}));
  }
  // Same order as CreateEvtPick, with DELAY inserted between PERSIST and curseur.
  void CreateEvtExplore(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent(
        "CreateEvtExplore", l, e,
        {"ID",      "AREA",    "CAMERA",  "pair",   "tentity", "orient", "ENTITE", "items",
         "count",   "height",  "STATUS",  "ACTION", "COMMENT", "sound1", "sound2", "FX",
         "BASEJEU", "BASEDOC", "PERSIST", "DELAY",  "curseur", "REACTIF"}));
  }
  // Same order as CreateEvtPick, without ENTITE and count.
  void CreateEvtGive(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent("CreateEvtGive", l, e,
                              {"ID", "AREA", "CAMERA", "pair", "tentity", "orient", "items",
                               "height", "STATUS", "ACTION", "COMMENT", "sound1", "sound2", "FX",
                               "BASEJEU", "BASEDOC", "PERSIST", "curseur", "REACTIF"}));
  }
  // ENTITE comes after the two animations here, not right after orient as in CreateEvtPick, so the
  // positions in the two lines don't correspond.
  void CreateEvtUse(int32_t l, const CEvtDesc& e) override {
    calls.push_back(
        ShowEvent("CreateEvtUse", l, e,
                  {"ID",      "AREA",    "CAMERA",  "pair", "tentity", "orient",   "items",
                   "anim1",   "anim2",   "ENTITE",  "sync", "STATUS",  "ACTION",   "COMMENT",
                   "sound1",  "sound2",  "sound3",  "FX",   "FXFRAME", "fxaccess", "fxsync",
                   "BASEJEU", "BASEDOC", "PERSIST", "PRE",  "curseur", "REACTIF"}));
  }
  // Follows CreateEvtUse, with ANIMTIR added before ENTITE. TRIGGER+DIST is written exactly like
  // pair.
  void CreateEvtTir(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent(
        "CreateEvtTir", l, e,
        {"ID",      "AREA",    "CAMERA",  "TRIGGER+DIST", "tentity", "orient",  "items",
         "anim1",   "anim2",   "ANIMTIR", "ENTITE",       "sync",    "STATUS",  "ACTION",
         "COMMENT", "sound1",  "sound2",  "sound3",       "FX",      "FXFRAME", "fxaccess",
         "fxsync",  "BASEJEU", "BASEDOC", "PERSIST",      "PRE",     "curseur", "REACTIF"}));
  }
  // Has no items and ends with PAUSE and PERSO, where the item events end with the cursor pair and
  // REACTIF.
  void CreateEvtActGen(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent(
        "CreateEvtActGen", l, e,
        {"ID", "AREA", "CAMERA", "pair", "tentity", "orient", "anim1", "anim2", "STATUS", "ACTION",
         "COMMENT", "sound1", "sound2", "BASEJEU", "BASEDOC", "PERSIST", "PAUSE", "PERSO"}));
  }
  // There is no CAMERA here, nor in the sound and save events, so the trigger follows the area
  // directly.
  void CreateEvtComme(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent("CreateEvtComme", l, e,
                              {"ID", "AREA", "pair", "tentity", "orient", "items", "count",
                               "STATUS", "ACTION", "COMMENT", "sound1", "sound2", "BASEJEU",
                               "BASEDOC", "PERSIST", "RANDOM", "DELAY", "curseur", "REACTIF"}));
  }
  void CreateEvtSound(int32_t l, const CEvtDesc& e) override {
    calls.push_back(
        ShowEvent("CreateEvtSound", l, e,
                  {"ID", "AREA", "pair", "tentity", "orient", "STATUS", "ACTION", "COMMENT",
                   "sound1", "sound2", "BASEJEU", "BASEDOC", "PERSIST", "RANDOM", "DELAY"}));
  }
  void CreateEvtSave(int32_t l, const CEvtDesc& e) override {
    calls.push_back(ShowEvent("CreateEvtSave", l, e,
                              {"ID", "AREA", "pair", "tentity", "orient", "STATUS", "PERSIST"}));
  }
  void CreateEvtDial(int32_t l, const CDialDesc& d) override {
    const std::string U = std::to_string(interp::kUndefined);
    // Whether a member shows as a number or as true or false depends on its type in CDialDesc,
    // through the choice of the Show overload.
    Rec("CreateEvtDial", l, d.id, d.area, d.camera, d.entite, d.trigger1, d.dist1, d.trigger2,
        d.dist2, d.triggerEntity, d.orientation1, d.orientation2, d.status, d.action, d.curseur1,
        d.curseur2, d.reactif, d.aauto);
  }
  // Builds the line by hand because its layout depends on the kind: the common part ends with the
  // exchange lists, then one of two field sets follows. The kind is labelled in the text so that a
  // reader knows which set to expect.
  void AddSubDial(int32_t l, uint32_t dialog, uint32_t area, const CSubDialDesc& d) override {
    auto text = [](const std::string& t) { return "\"" + t + "\""; };
    auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
    std::string lists;
    // Each exchange becomes one group, values before the bar and pairs after it: values 1 and 2
    // with pairs 3 and 4 give "(1 2|3 4)". Groups follow each other without a separator, and no
    // exchanges leave the place empty.
    for (const CExchangeDesc& x : d.exchanges) {
      lists += "(";
      for (size_t i = 0; i < x.values.size(); ++i)
        lists += (i ? " " : "") + std::to_string(x.values[i]);
      lists += "|";
      for (size_t i = 0; i < x.pairs.size(); ++i)
        lists += (i ? " " : "") + std::to_string(x.pairs[i]);
      lists += ")";
    }
    std::string out = "AddSubDial(" + std::to_string(l) + ", " + std::to_string(dialog) + ", " +
                      std::to_string(area) + ", kind " + std::to_string(d.kind) + ", " +
                      std::to_string(d.id) + ", " + std::to_string(d.entite) + ", " + lists;
    if (d.kind != CSubDialDesc::kUse) {
      out += ", " + text(d.text) + ", " + std::to_string(d.number) + ", " + std::to_string(d.fx) +
             ", " + std::to_string(d.baseDoc) + ", " + std::to_string(d.baseJeu) + ", " +
             flag(d.brk) + ", " + flag(d.status);
      // Height and access are written for kind 5 alone, after the status. Other kinds in this
      // branch omit them, so their lines are two values shorter.
      if (d.kind == 5) out += ", " + std::to_string(d.height) + ", " + std::to_string(d.access);
    } else {
      // The cast writes anim1 as a signed number, so a 32-bit value with all bits set reads -1.
      // ShowEvent does the same.
      out += ", " + std::to_string(static_cast<int32_t>(d.anim1)) + ", " + text(d.anim2) + ", " +
             std::to_string(d.access) + ", " + text(d.sync[0]) + ", " + text(d.sync[1]) + ", " +
             text(d.sound1) + ", " + std::to_string(d.sound2) + ", " + text(d.sound3) + ", " +
             std::to_string(d.fx) + ", " + text(d.fxFrame) + ", " + flag(d.fxAccess) + ", " +
             text(d.fxSync[0]) + ", " + text(d.fxSync[1]) + ", " + std::to_string(d.baseDoc) +
             ", " + std::to_string(d.baseJeu) + ", " + flag(d.brk) + ", " + flag(d.status);
    }
    calls.push_back(out + ")");
  }
  // Leaves no line in calls or in the journal. An unknown name gives -1. The name must not be
  // null, since the lookup builds a std::string from it.
  int32_t GetEntiteID(const char* name) override {
    auto it = entities.find(name);
    return it == entities.end() ? -1 : it->second;
  }
  // Filled by the test, keyed by event id. A std::map doesn't move its elements when others are
  // added, so a pointer from GetEvent stays valid until that entry is erased.
  std::map<uint32_t, CFakeEvent> events;
  std::vector<IConfrontation*> activeConfs;  // the engine's list: refers, never owns
  bool refuseConfs = false;
  uint32_t subTitle = interp::kUndefined;
  int32_t player = -1;

  void NewQuest(uint32_t q, uint32_t f) override { Rec("NewQuest", q, f); }
  void LoadArea(uint32_t a) override { Rec("LoadArea", a); }
  void OpenChapter(uint32_t c) override { Rec("OpenChapter", c); }
  void CloseChapter() override { Rec("CloseChapter"); }
  uint32_t CurrentArea() override { return Rec("CurrentArea"); }
  void FreezeTime() override { Rec("FreezeTime"); }
  void UnFreezeTime() override { Rec("UnFreezeTime"); }
  // Returns null for an id the test has not added. On each successful lookup the event gets this
  // log and its name, so the test doesn't have to connect them itself.
  IAdvEvent* GetEvent(uint32_t id) override {
    Note("GetEvent", id);
    auto it = events.find(id);
    if (it == events.end()) return nullptr;
    it->second.log = this;
    it->second.name = "Event" + std::to_string(id);
    return &it->second;
  }
  bool DialCommand(uint32_t e, uint32_t a, uint32_t c, uint32_t v, uint32_t v2) override {
    return Rec("DialCommand", e, a, c, v, v2);
  }
  // Two script entries feed one call: "DialStateCount" fills the output count and "DialState"
  // gives the return value. The count is written even when the return value is false.
  bool DialState(uint32_t d, int32_t t, uint32_t s, uint32_t& count) override {
    count = results.count("DialStateCount") ? results["DialStateCount"] : 0;
    return Rec("DialState", d, t, s);
  }
  void AddActiveConf(IConfrontation* c) override {
    Rec("AddActiveConf", c->m_nId);
    activeConfs.push_back(c);
  }
  // Drops every entry equal to the pointer, so a confrontation added twice is gone after one
  // removal. An unlisted pointer is logged and otherwise ignored. The object itself is not
  // deleted, but it must still be alive because its id is read.
  void RemoveActiveConf(IConfrontation* c) override {
    Rec("RemoveActiveConf", c->m_nId);
    std::erase(activeConfs, c);
  }
  // Empties the list without a log line and without deleting anything.
  void ForgetActiveConfs() override { activeConfs.clear(); }
  int32_t ActiveConfCount() override { return static_cast<int32_t>(activeConfs.size()); }
  void SetConfStarted(bool f) override { Rec("SetConfStarted", f); }
  void SetConfRunning(bool f) override { Rec("SetConfRunning", f); }
  void SetConfEnded(bool f) override { Rec("SetConfEnded", f); }
  void SetConfKind(int32_t k) override { Rec("SetConfKind", k); }
  // The request is logged before the refusal is checked, so a refused one still shows in calls. A
  // created confrontation is not kept here, and this class never deletes it; its "~Confrontation"
  // line appears when its holder does so. It logs into this engine, so it must be gone before the
  // engine is.
  IConfrontation* NewConfrontation(const CConfDesc& d, CInterp&) override {
    Rec("NewConfrontation", d.id);
    if (refuseConfs) return nullptr;
    return new CFakeConfrontation(d, this);
  }
  void RequestAutoSave() override { Rec("RequestAutoSave"); }
  // The answer comes from the subTitle field, so a results entry with this name has no effect.
  // GetPlayerID works the same way with player.
  uint32_t CurrentSubTitle() override {
    Note("CurrentSubTitle");
    return subTitle;
  }
  uint32_t CurrentComment() override { return Rec("CurrentComment"); }
  void Comment(uint32_t t, uint32_t s) override { Rec("Comment", t, s); }
  void ActivateBaseDoc(uint32_t d) override { Rec("ActivateBaseDoc", d); }
  void ActivateBaseJeu(uint32_t e, uint32_t ev, uint32_t s, bool r, bool c) override {
    Rec("ActivateBaseJeu", e, ev, s, r, c);
  }
  bool ControlPerso(uint32_t c) override { return Rec("ControlPerso", c); }
  int32_t GetPlayerID() override {
    Note("GetPlayerID");
    return player;
  }
  bool PersoActive(uint32_t c) override { return Rec("PersoActive", c); }
  bool PersoReady(uint32_t c) override { return Rec("PersoReady", c); }
  // Reads six values without a check, so the pointer must refer to at least six.
  bool SetEntiteAmbient(uint32_t e, const uint32_t* s) override {
    return Rec("SetEntiteAmbient", e, s[0], s[1], s[2], s[3], s[4], s[5]);
  }
  bool SetEntiteDiffuse(uint32_t e, uint32_t v) override { return Rec("SetEntiteDiffuse", e, v); }
  bool ViseeActive(uint32_t e, bool f) override { return Rec("ViseeActive", e, f); }
  bool IllumineEntite(uint32_t e, bool f) override { return Rec("IllumineEntite", e, f); }
  bool SetAATarget(uint32_t c, uint32_t t) override { return Rec("SetAATarget", c, t); }
  bool EnablePerso(uint32_t c, bool e) override { return Rec("EnablePerso", c, e); }
  bool ShowPerso(uint32_t c) override { return Rec("ShowPerso", c); }
  bool HidePerso(uint32_t c) override { return Rec("HidePerso", c); }
  bool LoadPerso(int32_t s, uint32_t c, uint32_t b, uint32_t a, uint32_t l, uint32_t r, bool e,
                 bool v, bool d) override {
    return Rec("LoadPerso", s, c, b, a, l, r, e, v, d);
  }
  bool LoadAccess(int32_t s, uint32_t o, bool e) override { return Rec("LoadAccess", s, o, e); }
  bool UnloadPerso(uint32_t c) override { return Rec("UnloadPerso", c); }
  bool UnloadAccess(int32_t s, uint32_t o) override { return Rec("UnloadAccess", s, o); }
  bool SendEvent(const char* n, uint32_t c) override { return Rec("SendEvent", n, c); }
  bool MoveToBox(uint32_t c, uint32_t b) override { return Rec("MoveToBox", c, b); }
  bool MoveToObj(uint32_t e, uint32_t t) override { return Rec("MoveToObj", e, t); }
  bool EnableColliEnt(uint32_t c, bool e) override { return Rec("EnableColliEnt", c, e); }
  bool EnableColliDec(uint32_t c, bool e) override { return Rec("EnableColliDec", c, e); }
  bool EnableColliBox(uint32_t c, bool e) override { return Rec("EnableColliBox", c, e); }
  bool EnableObjetDecor(int32_t s, uint32_t o, uint32_t a, bool f) override {
    return Rec("EnableObjetDecor", s, o, a, f);
  }
  bool HasItemInvent(uint32_t c, uint32_t i, uint32_t t) override {
    return Rec("HasItemInvent", c, i, t);
  }
  bool HasInvent(uint32_t c, uint32_t i) override { return Rec("HasInvent", c, i); }
  bool RemItemInvent(uint32_t c, uint32_t i, uint32_t t) override {
    return Rec("RemItemInvent", c, i, t);
  }
  bool PutItemPlayer(uint32_t i, uint32_t t, bool q) override {
    return Rec("PutItemPlayer", i, t, q);
  }
  bool RemItemPlayer(uint32_t i, uint32_t t) override { return Rec("RemItemPlayer", i, t); }
  bool AddItem(uint32_t c, uint32_t i) override { return Rec("AddItem", c, i); }
  bool DelItem(uint32_t c, uint32_t i) override { return Rec("DelItem", c, i); }
  bool AddItemInvent(uint32_t c, uint32_t i, uint32_t t) override {
    return Rec("AddItemInvent", c, i, t);
  }
  void Track(uint32_t e) override { Rec("Track", e); }
  bool DoorLocked(uint32_t d, uint32_t a) override { return Rec("DoorLocked", d, a); }
  bool LockDoor(int32_t s, uint32_t d, uint32_t a) override { return Rec("LockDoor", s, d, a); }
  bool UnlockDoor(int32_t s, uint32_t d, uint32_t a) override { return Rec("UnlockDoor", s, d, a); }
  bool OpenDoor(int32_t s, uint32_t d, uint32_t a, bool o) override {
    return Rec("OpenDoor", s, d, a, o);
  }
  bool CloseDoor(int32_t s, uint32_t d, uint32_t a, bool o) override {
    return Rec("CloseDoor", s, d, a, o);
  }
  bool EnableExitMod(int32_t s, uint32_t t, uint32_t a, bool f) override {
    return Rec("EnableExitMod", s, t, a, f);
  }
  bool VFXDone(uint32_t e) override { return Rec("VFXDone", e); }
  bool VFXPaused(uint32_t e) override { return Rec("VFXPaused", e); }
  bool StartVFX(uint32_t e) override { return Rec("StartVFX", e); }
  bool StopVFX(uint32_t e) override { return Rec("StopVFX", e); }
  bool PauseVFX(uint32_t e) override { return Rec("PauseVFX", e); }
  bool ResumeVFX(uint32_t e) override { return Rec("ResumeVFX", e); }
  bool LoadVFX(int32_t s, uint32_t e, uint32_t c) override { return Rec("LoadVFX", s, e, c); }
  bool LoadVFXBox(int32_t s, uint32_t e, uint32_t b, uint32_t a, bool f) override {
    return Rec("LoadVFXBox", s, e, b, a, f);
  }
  bool LoadVFXLink(int32_t s, uint32_t e, uint32_t c, const char* fr, bool f) override {
    return Rec("LoadVFXLink", s, e, c, fr, f);
  }
  bool UnloadVFX(uint32_t e) override { return Rec("UnloadVFX", e); }
  bool LoadVFXFloat(int32_t s, uint32_t e) override { return Rec("LoadVFXFloat", s, e); }
  bool LinkVFX(uint32_t e, uint32_t c, const char* f) override { return Rec("LinkVFX", e, c, f); }
  bool UnlinkVFX(uint32_t e, uint32_t c) override { return Rec("UnlinkVFX", e, c); }
  // The volume comes from the "MusicVolume" entry and the success flag from "GetMusicVolume". A
  // test that scripts the volume alone gets the value together with false.
  bool GetMusicVolume(uint32_t& v) override {
    v = results.count("MusicVolume") ? results["MusicVolume"] : 0;
    return Rec("GetMusicVolume");
  }
  bool EnableDecSound(int32_t s, uint32_t n, uint32_t a, bool f) override {
    return Rec("EnableDecSound", s, n, a, f);
  }
  bool LoadSound2D(int32_t s, const char* n, uint32_t i) override {
    return Rec("LoadSound2D", s, n, i);
  }
  bool LoadSound3D(int32_t s, const char* n, uint32_t i, uint32_t b, uint32_t a) override {
    return Rec("LoadSound3D", s, n, i, b, a);
  }
  bool UnloadSound(uint32_t s) override { return Rec("UnloadSound", s); }
  bool PlaySound(uint32_t s, uint32_t v, bool l) override { return Rec("PlaySound", s, v, l); }
  bool StopSound(uint32_t s) override { return Rec("StopSound", s); }
  bool PlayMusic(const char* n, uint32_t v, uint32_t f) override {
    return Rec("PlayMusic", n, v, f);
  }
  bool StopMusic(bool f) override { return Rec("StopMusic", f); }
  bool SetMusicVolume(uint32_t v, bool f) override { return Rec("SetMusicVolume", v, f); }
  bool RestoreMusicVolume(bool f) override { return Rec("RestoreMusicVolume", f); }
};

// Owns the callbacks it accepts: each is deleted after Fire, by a matching unregister call, or
// with the fake itself. Time never passes on its own here, so a wait ends only when the test fires
// it.
class CFakeGEngine : public IGEngine, public CCallLog {
 public:
  // A registered wait callback, as the object manager keeps it.
  struct CRegistered {
    std::string kind;  // "State", "VFX", "Sync" or "Goto"
    uint32_t source;
    std::unique_ptr<CWaitCallback> callback;
  };
  std::vector<CRegistered> registered;
  int refuseRegistrations = 0;  // the next n registrations are refused

  // Calls back the registered callback of that kind and source, then deletes it, as the manager
  // does with a callback whose keep word is 0. False when none is registered.
  bool Fire(const std::string& kind, uint32_t source) {
    // Takes the first match in registration order and stops there. If two callbacks wait on the
    // same kind and source, it takes two calls of Fire to run both.
    for (auto it = registered.begin(); it != registered.end(); ++it) {
      if (it->kind != kind || it->source != source) continue;
      // The callback leaves the list before it is called. It may then register or unregister
      // others without invalidating the iterator in use, and an attempt to unregister itself finds
      // nothing and can't delete it while it runs. The local pointer deletes it on return.
      std::unique_ptr<CWaitCallback> callback = std::move(it->callback);
      registered.erase(it);
      callback->Call(source, callback->GetOwner());
      return true;
    }
    return false;
  }

  bool goZIPending = false;
  int32_t areaType = 0;
  bool areaLoaded = false;
  uint32_t area = 0;

  void ShowCursor(bool s) override { Rec("ShowCursor", s); }
  void MouseActivate(bool a) override { Rec("MouseActivate", a); }
  // Like the object manager, the request raises the pending flag.
  void GoZI(uint32_t a, uint32_t b, uint32_t c) override {
    Rec("GoZI", a, b, c);
    // No method here lowers the flag again; the test resets it to play the end of the transition.
    goZIPending = true;
  }
  bool IsGoZIPending() override { return goZIPending; }
  void RangeArc(uint32_t e) override { Rec("RangeArc", e); }
  void PrendArc(uint32_t e, bool f) override { Rec("PrendArc", e, f); }
  void ForcePause(uint32_t e, int32_t s, bool f) override { Rec("ForcePause", e, s, f); }
  void SetEntiteObjType(uint32_t e, uint32_t t) override { Rec("SetEntiteObjType", e, t); }
  void SetEntiteState(uint32_t e, const char* s) override { Rec("SetEntiteState", e, s); }
  bool AccessMain(uint32_t c, uint32_t s) override { return Rec("AccessMain", c, s); }
  bool AccessLinked(uint32_t o) override { return Rec("AccessLinked", o); }
  void AttachMain(uint32_t c, uint32_t o, uint32_t s) override { Rec("AttachMain", c, o, s); }
  void DetachMain(uint32_t c, uint32_t s) override { Rec("DetachMain", c, s); }
  void BeginOrientationEntiteVersEntite(uint32_t e, uint32_t t) override {
    Rec("BeginOrientationEntiteVersEntite", e, t);
  }
  void BeginOrientationEntiteVersBox(uint32_t e, uint32_t b) override {
    Rec("BeginOrientationEntiteVersBox", e, b);
  }
  void EntiteGoBox(uint32_t e, uint32_t b, uint32_t d, uint32_t f) override {
    Rec("EntiteGoBox", e, b, d, f);
  }
  void EntiteGoIBox(uint32_t e, uint32_t b, uint32_t d, uint32_t f) override {
    Rec("EntiteGoIBox", e, b, d, f);
  }
  void EntiteGoEntite(uint32_t e, uint32_t t, uint32_t d, uint32_t f) override {
    Rec("EntiteGoEntite", e, t, d, f);
  }
  // The result of a registration comes from Register, so a results entry for it has no effect;
  // refuseRegistrations is the way to make it fail.
  bool EntiteCallback(CWaitCallback* c, uint32_t e) override {
    return Register("State", c, e, "EntiteCallback");
  }
  // Takes no separate source argument: the callback's own instance number serves as the source,
  // and that number must be given to Fire and to UnregisterVFXCallback.
  bool RegisterVFXCallback(CWaitCallback* c) override {
    return Register("VFX", c, c->m_nInstance, "RegisterVFXCallback");
  }
  bool EntiteSyncCallback(CWaitCallback* c, uint32_t e) override {
    return Register("Sync", c, e, "EntiteSyncCallback");
  }
  bool EntiteGotoCallback(CWaitCallback* c, uint32_t e) override {
    return Register("Goto", c, e, "EntiteGotoCallback");
  }
  bool UnregisterEntiteCallback(int32_t id, uint32_t e) override {
    return Unregister("State", id, e, "UnregisterEntiteCallback");
  }
  bool UnregisterVFXCallback(int32_t id, uint32_t i) override {
    return Unregister("VFX", id, i, "UnregisterVFXCallback");
  }
  bool UnregisterEntiteSyncCallback(int32_t id, uint32_t e) override {
    return Unregister("Sync", id, e, "UnregisterEntiteSyncCallback");
  }
  bool UnregisterEntiteGotoCallback(int32_t id, uint32_t e) override {
    return Unregister("Goto", id, e, "UnregisterEntiteGotoCallback");
  }
  bool CameraLocked() override { return Rec("CameraLocked"); }
  bool CameraFixed() override { return Rec("CameraFixed"); }
  bool CameraActive(uint32_t c) override { return Rec("CameraActive", c); }
  bool CameraTriggerActive(uint32_t t) override { return Rec("CameraTriggerActive", t); }
  bool LockCamera() override { return Rec("LockCamera"); }
  bool UnlockCamera() override { return Rec("UnlockCamera"); }
  bool FixCamera() override { return Rec("FixCamera"); }
  bool UnfixCamera() override { return Rec("UnfixCamera"); }
  bool ForceCamera(uint32_t c, int32_t m, bool r) override { return Rec("ForceCamera", c, m, r); }
  bool EnableCamera(uint32_t c, int32_t m) override { return Rec("EnableCamera", c, m); }
  bool DisableCamera(uint32_t c, int32_t m) override { return Rec("DisableCamera", c, m); }
  bool EnableCameraTrigger(uint32_t t, int32_t m) override {
    return Rec("EnableCameraTrigger", t, m);
  }
  bool DisableCameraTrigger(uint32_t t, int32_t m) override {
    return Rec("DisableCameraTrigger", t, m);
  }
  bool RetargetCamera(bool f) override { return Rec("RetargetCamera", f); }
  // Success depends on areaLoaded, not on the script. When it is false, the caller's variable
  // keeps its old value.
  bool CurrentArea(uint32_t& a) override {
    Rec("CurrentArea");
    if (areaLoaded) a = area;
    return areaLoaded;
  }
  int32_t GetAreaType() override {
    Note("GetAreaType");
    return areaType;
  }
  void SetAreaParent(uint32_t a) override { Rec("SetAreaParent", a); }
  bool ResetExitToMod(uint32_t e) override { return Rec("ResetExitToMod", e); }
  void EnableColliObjet(uint32_t o, uint32_t m) override { Rec("EnableColliObjet", o, m); }
  void DisableColliObjet(uint32_t o, uint32_t m) override { Rec("DisableColliObjet", o, m); }
  void CreateTimer(uint32_t t) override { Rec("CreateTimer", t); }
  void ReleaseTimer(uint32_t t) override { Rec("ReleaseTimer", t); }
  void StartTimer(uint32_t t) override { Rec("StartTimer", t); }
  void StopTimer(uint32_t t) override { Rec("StopTimer", t); }
  void PauseTimer(uint32_t t, uint32_t v) override { Rec("PauseTimer", t, v); }
  void ResumeTimer(uint32_t t, uint32_t v) override { Rec("ResumeTimer", t, v); }
  uint32_t TimerValue(uint32_t t) override { return Rec("TimerValue", t); }
  bool TimerRunning(uint32_t t) override { return Rec("TimerRunning", t); }
  bool TimerPaused(uint32_t t) override { return Rec("TimerPaused", t); }

 private:
  // Logs the callback's name, id and source under the name of the public method, before deciding
  // whether to accept it, so refused attempts are visible too.
  bool Register(const char* kind, CWaitCallback* c, uint32_t source, const char* call) {
    Rec(call, c->GetName(), c->m_nId, source);
    // Counts down one per attempt: with 2, the first two registrations fail and the third is kept.
    // A refused callback is neither stored nor deleted, so it stays with the caller.
    if (refuseRegistrations > 0) {
      --refuseRegistrations;
      return false;
    }
    // From here on the list owns the callback, and the caller must not delete it.
    registered.push_back({kind, source, std::unique_ptr<CWaitCallback>(c)});
    return true;
  }
  // Returns false when nothing matches, for instance because the callback has already fired.
  bool Unregister(const char* kind, int32_t id, uint32_t source, const char* call) {
    Rec(call, id, source);
    for (auto it = registered.begin(); it != registered.end(); ++it) {
      // Kind, source and id must all match, so another callback waiting on the same source is left
      // alone. Erasing the entry deletes the callback without calling it, and pointers to it are
      // invalid afterwards.
      if (it->kind == kind && it->source == source && it->callback->m_nId == id) {
        registered.erase(it);
        return true;
      }
    }
    return false;
  }
};

// Both queries are noted in the journal only, so calls stays empty unless a test records into it
// directly.
class CFakeSndStream : public ISndStream, public CCallLog {
 public:
  bool initialized = false;
  int32_t state[2] = {kNone, kNone};
  bool IsInitialized() override {
    Note("IsInitialized");
    return initialized;
  }
  // The channel indexes the two-element array without a check, so it must be 0 or 1.
  int32_t GetChannelState(int32_t channel) override {
    Note("GetChannelState", channel);
    return state[channel];
  }
};

// Keeps just the latest values and no log, so a test sees the final state but not how often or in
// what order it was set. Both flags start as true.
class CFakeMouseTask : public IMouseTask {
 public:
  bool visible = true;
  bool active = true;
  void SetVisible(bool v) override { visible = v; }
  void SetActive(bool a) override { active = a; }
};
