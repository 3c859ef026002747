// The scripts' command table run through the interpreter's real handlers into the adventure
// engine itself (over the recording world), checking what each row says the engine shows.
// The world-engine side of the table (cameras, timers, decor, the mouse, streams) belongs to the
// world's own engines: those rows are skipped here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "../interp/CommandContract.h"
#include "AdvFakes.h"
#include "adventure/AEngine.h"
#include "adventure/AEngineScript.h"
#include "adventure/EvtDial.h"
#include "adventure/SubDial.h"

namespace {

using contract::CommandContract;

using interp::kUndefined;

// "U" gives kUndefined. Other text is read in base 0, so "12" gives 12 and "0x1f" gives 31, while
// a leading zero means octal. Text that doesn't begin with a number makes stoul throw.
uint32_t Num(const std::string& text) {
  return text == "U" ? kUndefined : static_cast<uint32_t>(std::stoul(text, nullptr, 0));
}

// The whole text must match, not a part of it. The groups in m point into text, so the string
// passed in has to outlive the use of m.
bool Match(const std::string& text, const char* pattern, std::smatch& m) {
  return std::regex_match(text, m, std::regex(pattern));
}

// Whether the list holds a message of that kind whose first values are these.
bool HasMsg(const CNodeList& list, int32_t kind, const std::vector<uint32_t>& values) {
  for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
    // The cast is unchecked: the lists passed in must hold CAEngineMsg nodes.
    const auto* msg = static_cast<const CAEngineMsg*>(n);
    const uint32_t v[3] = {msg->m_nValue1, msg->m_nValue2, msg->m_nValue3};
    bool same = msg->Kind() == kind;
    // Values the caller leaves out are not compared, so {5} accepts a message 5, 1, 2 and an empty
    // vector compares the kind alone. A fourth value would be ignored.
    for (size_t i = 0; same && i < values.size() && i < 3; ++i) same = v[i] == values[i];
    if (same) return true;
  }
  return false;
}

// The sub-dialogue types as the table names them: how a script makes one, the list it lands
// in and the dialogue code that disables it.
struct SubType {
  // The word as it stands in facts and effects, matched exactly by Type.
  const char* word;
  // Goes into CSubDialDesc::kind on creation. It differs from the list, which Find takes to look
  // the entry up again.
  int32_t kind;
  int32_t list;
  // The code passed to DialCommand, with the entry's number as the argument, to switch the entry
  // off.
  uint32_t disable;
};
// For "subject", kind 4 creates the entry, list kSujet finds it and command 16 disables it. Apply
// creates one entry per line of this table in each dialogue, so a new line also adds an entry
// there.
constexpr SubType kSubTypes[] = {
    {"stand", 0, CSubDial::kStand, 12}, {"retour", 2, CSubDial::kRetour, 5},
    {"fin", 3, CSubDial::kFin, 14},     {"subject", 4, CSubDial::kSujet, 16},
    {"give", 5, CSubDial::kGive, 20},   {"use", CSubDialDesc::kUse, CSubDial::kUse, 18},
};
// An unknown word throws instead of falling back on some type, so a misspelt row cannot pass by
// checking the wrong list.
const SubType& Type(const std::string& word) {
  for (const SubType& type : kSubTypes)
    if (word == type.word) return type;
  throw std::invalid_argument("sub-dialogue type " + word);
}

// A small world for one row: areas, characters with inventories, events and dialogues, doors,
// named entities. Every area of it holds the doors 1 to 9.
class CRealEngines : public contract::IContractEngines {
 public:
  CRealEngines() {
    CAEngine::SetConsoleSink([](const char*) {});
  }
  // Script goes first because it was built on a reference to the engine. Both go while the silent
  // sink is still installed, so whatever they might print on the way out is swallowed.
  ~CRealEngines() override {
    script.reset();
    engine.reset();
    CAEngine::SetConsoleSink(nullptr);
  }

  IAEngine* Adv() override {
    // The engine is made on the first request, after Build has gathered the row's facts. A fact
    // recorded after that would not be applied.
    if (!engine) Make();
    return script.get();
  }
  IGEngine* World() override { return &gworld; }
  // The interpreter gets the same sound fake as the engine in Make and a clock that stands at the
  // same 100.0, so both sides see one set of channels and one time.
  CInterpServices Services() override {
    CInterpServices services;
    services.sound = &sound;
    services.mouse = &mouse;
    services.clock = [] { return 100.0; };
    return services;
  }

  bool Answer(const std::string&) override { return true; }  // the world stands for the answers
  bool Records() const override { return false; }
  std::vector<std::string> TakeCalls() override { return {}; }
  bool Observes() const override { return true; }

  // Accepts or declines a fact without acting on it. Accepted facts wait in `facts` until Make
  // applies them to a living engine.
  bool Build(const std::string& fact) override {
    // A pattern added here needs a branch in Apply, which passes over a fact it doesn't know in
    // silence. "sound device" and "stream channels ready" need none, since the sound fake starts
    // with both available.
    static const char* const kFacts[] = {
        R"(area \d+ current)",
        R"(area \d+ with door \d+)",
        R"(character \d+ (controlled|(enabled )?in area \d+|in the current area)( with .*)?)",
        R"(event \d+ in area \d+)",
        (R"(dialogue event \d+ in area \d+( played once|)"
         R"( with (stand|retour|fin|subject|give|use) entry \d+ disabled| with subject \d+ enabled)?)"),
        R"(subtitle \d+ on screen)",
        R"(entity \w+ in the current area)",
        R"(door \d+ of area \d+ locked)",
        R"(sound device|stream channels ready|no sound device)",
    };
    for (const char* pattern : kFacts) {
      if (!std::regex_match(fact, std::regex(pattern))) continue;
      // Held back: characters hold entities only once the engine and its area exist.
      if (fact.find(" holding ") != std::string::npos) return false;
      // The order is kept, and it matters: a later fact may rely on the area an earlier one
      // entered.
      facts.push_back(fact);
      return true;
    }
    return false;
  }

  bool CanObserve(const std::string& effect) const override {
    if (effect.rfind("log ", 0) == 0)
      return effect.find("CGEngine::") == std::string::npos &&
             effect.find("CDecMan::") == std::string::npos &&
             effect.find("CTracker::") == std::string::npos;
    // Each pattern needs a matching branch in Holds. Without one the effect would be taken as
    // observable and then fail at the closing return false.
    static const char* const kEffects[] = {
        R"(-|autosave requested|no notice|no general notice)",
        R"(subtitle \d+ colour 0x[0-9a-f]+)",
        R"(last other speaker \d+)",
        R"(notice (basedoc|general|added|removed)( \d+)+)",
        R"(notice basejeu \d+ event \w+ sub \w+ reserved \d ctr \d)",
        R"(controlled \d+)",
        R"(character \d+ (with|without) (item \d+ in )?inventory \d+)",
        (R"(character \d+ of scope \d in area \d+ at box \d+ (enabled|disabled) )"
         R"((visible|hidden) (with|without) decor collisions)"),
        R"(entity \d+ (not )?loaded)",
        R"(character \d+ effect \d+)",
        R"(event \d+ enabled)",
        R"(dialogue \d+ (not )?once)",
        R"(dialogue \d+ (stand|retour|fin|subject|give|use) \d+ (enabled|disabled))",
        R"(door \d+ of area \d+ of scope \d (locked|open))",
        R"(entity door \d+ locked)",
        R"(door \d+ open when area \d+ is loaded)",
        R"(entity \w+ got event \d+)",
        R"(tracker follows \d+)",
    };
    for (const char* pattern : kEffects)
      if (std::regex_match(effect, std::regex(pattern))) return true;
    return false;
  }

  // An effect that holds comes back word for word, one that doesn't gets the prefix "not shown: ",
  // so comparing the result with the input names the failing effects. They are checked in the
  // order given, and the check for a door opened on loading changes the area for those after it.
  std::vector<std::string> Check(const std::vector<std::string>& effects,
                                 const std::string& trace) override {
    std::vector<std::string> shown;
    for (const std::string& effect : effects)
      shown.push_back(Holds(effect, trace) ? effect : "not shown: " + effect);
    return shown;
  }

 private:
  void Make() {
    CAdvServices services;
    // The one fake world serves as both world and effects, so the two interfaces share a model.
    services.world = &world;
    services.sound = &sound;
    services.effects = &world;
    services.clock = [] { return 100.0; };
    services.seconds = [] { return 1000u; };
    engine =
        std::make_unique<CAEngine>("DIAL\\", "CAT\\", "VOICES\\", "SOUNDS\\", true, 100, services);
    // Init and the script come before the facts, because Apply works through the engine's own
    // methods.
    engine->Init(0, 1, 2);
    script = std::make_unique<CAEngineScript>(*engine);
    for (const std::string& fact : facts) Apply(fact);
    // What the set-up produced is not the row's doing.
    for (CNodeList* list : Notices()) list->DeleteAll();
    // The queue is not among the lists of Notices, so it is emptied separately. A subtitle or
    // autosave left over from the facts would otherwise count as the row's effect.
    engine->m_Queue.DeleteAll();
    engine->m_bAutoSave = 0;
  }

  // Used both to clear the lists after the set-up and to judge "no notice" and "-". A list missing
  // here would escape both.
  std::vector<CNodeList*> Notices() {
    return {&engine->m_AddedItems,     &engine->m_RemovedItems,   &engine->m_ItemChecks,
            &engine->m_GeneralNotices, &engine->m_BaseDocNotices, &engine->m_BaseJeuNotices};
  }

  void EnterArea(uint32_t area) {
    // The decor manager answers the interpreter too.
    gworld.areaLoaded = true;
    gworld.area = area;
    // Entering an area starts with nine unlocked, closed doors. They must be there before
    // LoadArea, so that a door command sent while loading finds its door. The world's own area
    // number is not written here; the fake writes it in its own LoadArea.
    world.doors.clear();
    for (uint32_t door = 1; door <= 9; ++door) world.doors[door] = {};
    engine->LoadArea(area);
  }

  uint32_t CurrentOr12() {
    // A fact that needs a current area enters 12 if the row named none before it. An "area N
    // current" fact therefore has to precede the facts that depend on it.
    if (!world.areaLoaded) EnterArea(12);
    return world.area;
  }

  // Group numbers follow the opening brackets. "character 3 in area 7 with item 2 in inventory 1"
  // gives m[1] = 3, m[4] = 7 and m[6] = "item 2 in inventory 1".
  void Apply(const std::string& fact) {
    std::smatch m;
    if (Match(fact, R"(area (\d+) current)", m)) {
      EnterArea(Num(m[1]));
    } else if (Match(fact,
                     R"(character (\d+) (controlled|(enabled )?in area (\d+)|)"
                     R"(in the current area)( with (.*))?)",
                     m)) {
      const uint32_t id = Num(m[1]);
      // m[4] is filled by "in area N" alone. "controlled" and "in the current area" take the
      // current area, entering 12 if there is none.
      const uint32_t area = m[4].matched ? Num(m[4]) : CurrentOr12();
      engine->LoadPerso(2, id, 1, area, kUndefined, kUndefined, true, true, true);
      // Written straight into the model, because ControlPerso would also log a call.
      if (m[2] == "controlled") world.player = static_cast<int32_t>(id);
      // Empty when the fact has no "with" part, and then the loop below does nothing.
      std::string with = m[6];
      std::smatch part;
      // Takes one inventory per round: "item 4 in inventory 1 and inventory 2" puts item 4 into
      // inventory 1, then adds an empty inventory 2.
      while (std::regex_search(with, part, std::regex(R"((item (\d+) in )?inventory (\d+))"))) {
        const auto number = static_cast<int32_t>(Num(part[3]));
        // A fact may name one inventory several times, once per item, so it is added just the
        // first time.
        if (!engine->HasInvent(id, number)) engine->AddInvent(id, number);
        if (part[1].matched) engine->AddItemInvent(id, number, static_cast<int32_t>(Num(part[2])));
        // part points into `with`, so its numbers must have been read before the string is
        // replaced.
        with = part.suffix();
      }
    } else if (Match(fact, R"(event (\d+) in area (\d+))", m)) {
      CEvtDesc event;
      event.id = Num(m[1]);
      event.area = Num(m[2]);
      engine->m_SrvEvt.CreateEvtComme(2, event);
    } else if (Match(fact, R"(dialogue event (\d+) in area (\d+)(.*))", m)) {
      CDialDesc dialog;
      dialog.id = Num(m[1]);
      dialog.area = Num(m[2]);
      dialog.entite = 5;
      engine->m_SrvEvt.CreateEvtDial(2, dialog);
      // The dialogue gets one entry of each type, all with id 5, so that is the entry number a row
      // can name. "with subject 5 enabled" sends no further command: the entry stays as created.
      for (const SubType& type : kSubTypes) {
        CSubDialDesc sub;
        sub.kind = type.kind;
        sub.id = 5;
        sub.entite = 5;
        engine->m_SrvEvt.CreateSubDial(2, dialog.id, dialog.area, sub);
      }
      const std::string rest = m[3];
      std::smatch off;
      if (rest == " played once") engine->m_SrvEvt.DialCommand(dialog.id, dialog.area, 40, 1, 0);
      if (Match(rest, R"( with (\w+) entry (\d+) disabled)", off)) {
        const SubType& type = Type(off[1]);
        engine->m_SrvEvt.DialCommand(dialog.id, dialog.area, type.disable, Num(off[2]), 0);
        // Else an enabling row would hold without doing anything.
        CEvtDial* dial = Dialog(m[1]);
        CSubDial* sub = dial ? dial->Find(type.list, Num(off[2])) : nullptr;
        // Reports a set-up that didn't take, either because the entry is missing or because it is
        // still active, instead of letting the row pass by accident.
        if (!sub || sub->IsActive()) ADD_FAILURE() << "not disabled: " << fact;
      }
    } else if (Match(fact, R"(subtitle (\d+) on screen)", m)) {
      engine->m_nSubTitle = Num(m[1]);
    } else if (Match(fact, R"(entity (\w+) in the current area)", m)) {
      CurrentOr12();
      // Named entities share the one id, so a second such fact would rename the first. The
      // automaton is needed because the fake's SendEvent queues a code just for entities that have
      // one, and "entity X got event N" reads that queue.
      world.entities[kNamed] = 0;
      world.names[kNamed] = m[1];
      world.Automate(kNamed, {});
    } else if (Match(fact, R"(door (\d+) of area (\d+) locked)", m)) {
      engine->LockDoor(2, Num(m[1]), Num(m[2]));
    } else if (fact == "no sound device") {
      // The device and the stream manager are separate switches in the fake, and this fact turns
      // off both.
      sound.deviceOpen = false;
      sound.managerUp = false;
    }
  }

  CPerso* Perso(const std::string& id) { return engine->GetPerso(Num(id)); }

  // IsDialog is asked before the cast, so an event of another sort gives null, as a missing one
  // does.
  CEvtDial* Dialog(const std::string& id) {
    CEvent* event = engine->m_SrvEvt.GetEvent(Num(id));
    return event && event->IsDialog() ? static_cast<CEvtDial*>(event) : nullptr;
  }

  bool Holds(const std::string& effect, const std::string& trace) {
    std::smatch m;
    bool noNotice = true;
    for (CNodeList* list : Notices()) noNotice = noNotice && list->m_pHead == nullptr;
    // "-" demands silence everywhere: an empty trace, no notice in the six lists and an empty
    // message queue.
    if (effect == "-") return trace.empty() && noNotice && !engine->m_Queue.m_pHead;
    // The text after "log " is put through Traced, the form in which the trace holds it, and may
    // stand anywhere in the trace.
    if (effect.rfind("log ", 0) == 0)
      return trace.find(contract::Traced(effect.substr(4).c_str())) != std::string::npos;
    if (effect == "autosave requested") return engine->m_bAutoSave != 0;
    if (effect == "no notice") return noNotice;
    if (effect == "no general notice") return !engine->m_GeneralNotices.m_pHead;
    if (Match(effect, R"(subtitle (\d+) colour (0x[0-9a-f]+))", m))
      return HasMsg(engine->m_Queue, CAEngineMsg::kSubTitle, {Num(m[1]), Num(m[2]), 1});
    if (Match(effect, R"(last other speaker (\d+))", m)) return engine->m_nPartner == Num(m[1]);
    if (Match(effect, R"(notice (basedoc|general|added|removed)((?: \d+)+))", m)) {
      std::vector<uint32_t> values;
      std::string rest = m[2];
      // Reads the numbers one by one: " 6 12 3" gives {6, 12, 3}.
      for (std::smatch v; std::regex_search(rest, v, std::regex(R"(\d+)")); rest = v.suffix())
        values.push_back(Num(v[0]));
      // For basedoc and general the first number is the message kind, so "notice general 6 12 3"
      // looks for kind 6 with values 12 and 3. For added and removed the kind is fixed and all the
      // numbers are values.
      if (m[1] == "basedoc" || m[1] == "general") {
        const auto kind = static_cast<int32_t>(values.front());
        values.erase(values.begin());
        return HasMsg(m[1] == "basedoc" ? engine->m_BaseDocNotices : engine->m_GeneralNotices, kind,
                      values);
      }
      if (m[1] == "added") return HasMsg(engine->m_AddedItems, CAEngineMsg::kPutItem, values);
      return HasMsg(engine->m_RemovedItems, CAEngineMsg::kRemoveItem, values);
    }
    if (Match(effect, R"(notice basejeu (\d+) event (\w+) sub (\w+) reserved (\d) ctr (\d))", m)) {
      for (CNode* n = engine->m_BaseJeuNotices.m_pHead; n; n = n->m_pNext) {
        auto* msg = static_cast<CAEngineMsg*>(n);
        auto* record = static_cast<CBaseJeuRecord*>(msg->Payload());
        // The payload is tested for null before its fields are read. Ids are compared as unsigned
        // because Num turns "U" into the unsigned kUndefined. The record must also name the
        // controlled character, which the row's text doesn't mention.
        if (msg->Kind() == CAEngineMsg::kBaseJeu && msg->m_nValue1 == Num(m[1]) && record &&
            static_cast<uint32_t>(record->m_nId) == Num(m[2]) &&
            static_cast<uint32_t>(record->m_nPriority) == Num(m[3]) &&
            record->m_bFlag1 == Num(m[4]) && record->m_bFlag2 == Num(m[5]) &&
            record->m_nCharacter == world.player)
          return true;
      }
      return false;
    }
    if (Match(effect, R"(controlled (\d+))", m))
      return world.player == static_cast<int32_t>(Num(m[1]));
    if (Match(effect, R"(character (\d+) (with|without) (item (\d+) in )?inventory (\d+))", m)) {
      CPerso* perso = Perso(m[1]);
      // A missing character fails "without" as well as "with": the row must not pass because
      // nobody was there.
      if (!perso) return false;
      CInventory* inventory = perso->GetInvent(static_cast<int32_t>(Num(m[5])));
      // With an item named, a missing inventory counts as not having it, so "without item 4 in
      // inventory 1" also holds when there is no inventory 1.
      const bool has = m[3].matched
                           ? inventory && inventory->HasItem(static_cast<int32_t>(Num(m[4])))
                           : inventory != nullptr;
      return has == (m[2] == "with");
    }
    if (Match(effect,
              R"(character (\d+) of scope (\d) in area (\d+) at box (\d+) )"
              R"((enabled|disabled) (visible|hidden) (with|without) decor collisions)",
              m)) {
      // Read from the engine's own record of the character, not from the fake world's entities.
      CPerso* perso = Perso(m[1]);
      return perso && perso->Scope() == static_cast<int32_t>(Num(m[2])) &&
             perso->m_nArea == Num(m[3]) && perso->m_nBox == Num(m[4]) &&
             perso->IsEnabled() == (m[5] == "enabled") &&
             (perso->m_bVisible != 0) == (m[6] == "visible") &&
             (perso->m_bColliDec != 0) == (m[7] == "with");
    }
    if (Match(effect, R"(entity (\d+) (not )?loaded)", m))
      return (world.entities.count(static_cast<int32_t>(Num(m[1]))) != 0) == !m[2].matched;
    if (Match(effect, R"(character (\d+) effect (\d+))", m))
      return Perso(m[1]) && Perso(m[1])->m_nFX == Num(m[2]);
    if (Match(effect, R"(event (\d+) enabled)", m)) {
      CEvent* event = engine->m_SrvEvt.GetEvent(Num(m[1]));
      return event && event->IsEnabled();
    }
    if (Match(effect, R"(dialogue (\d+) (not )?once)", m))
      return Dialog(m[1]) && (Dialog(m[1])->m_bOnce != 0) == !m[2].matched;
    if (Match(effect, R"(dialogue (\d+) (\w+) (\d+) (enabled|disabled))", m)) {
      CSubDial* sub = Dialog(m[1]) ? Dialog(m[1])->Find(Type(m[2]).list, Num(m[3])) : nullptr;
      return sub && sub->IsActive() == (m[4] == "enabled");
    }
    if (Match(effect, R"(door (\d+) of area (\d+) of scope (\d) (locked|open))", m)) {
      CAdvDoor* door = engine->GetAdvDoor(Num(m[1]), Num(m[2]));
      // "open" asks just whether the door is closed and "locked" just whether it is locked.
      // Neither says anything about the other state.
      return door && door->Scope() == static_cast<int32_t>(Num(m[3])) &&
             (m[4] == "locked" ? door->IsLocked() : !door->IsClosed());
    }
    if (Match(effect, R"(entity door (\d+) locked)", m))
      return world.doors.count(Num(m[1])) && world.doors[Num(m[1])].locked;
    if (Match(effect, R"(door (\d+) open when area (\d+) is loaded)", m)) {
      // Not opened in the area that is current now; opened at once when its own area comes.
      const uint32_t door = Num(m[1]);
      if (world.doors.count(door) && world.doors[door].open) return false;
      // EnterArea replaces the doors with closed ones, so a door found open afterwards was opened
      // by the engine during this load.
      EnterArea(Num(m[2]));
      return world.area == Num(m[2]) && world.doors[door].open;
    }
    if (Match(effect, R"(entity (\w+) got event (\d+))", m)) {
      const int32_t id = world.GetEntiteID(m[1].str().c_str());
      // GetEntiteID answers -1 for an unknown name; going on would create an automaton under -1.
      if (id == -1) return false;
      const std::vector<uint32_t>& queue = world.automata[id].queue;
      return std::find(queue.begin(), queue.end(), Num(m[2])) != queue.end();
    }
    if (Match(effect, R"(tracker follows (\d+))", m))
      return world.tracked == static_cast<int32_t>(Num(m[1]));
    return false;
  }

  static constexpr int32_t kNamed = 40;  // the entity a name stands for

  std::vector<std::string> facts;
  // The engine holds pointers to these fakes. They are declared before it, so they are destroyed
  // after it.
  CFakeAdvWorld world;
  CFakeAdvSound sound;
  CFakeGEngine gworld;
  CFakeMouseTask mouse;
  std::unique_ptr<CAEngine> engine;
  std::unique_ptr<CAEngineScript> script;
};

// Makes a fresh set of engines per call, so no world or log is carried over from an earlier one.
std::unique_ptr<contract::IContractEngines> MakeReal() { return std::make_unique<CRealEngines>(); }

INSTANTIATE_TEST_SUITE_P(AdventureEngine, CommandContract,
                         testing::ValuesIn(contract::Cases(&MakeReal)), contract::CaseName);

}  // namespace
