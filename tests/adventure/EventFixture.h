#pragma once
// Events over the fake world: the hero 9 stands in trigger zone 50 of module 1, with an
// automaton that knows the pick states; the events' target is entity 20. The events share one
// set of flags and see the line source of a make-believe engine (its queue and running line).
#include <cstdio>
#include <memory>
#include <string>

#include "AdvTestSupport.h"
#include "adventure/AEngineMsg.h"
#include "adventure/Event.h"
#include "interp/Engines.h"

class EventFixture : public AdvTest {
 protected:
  static constexpr uint32_t U = interp::kUndefined;

  EventFixture() {
    world.player = 9;
    world.entities[9] = 0;
    world.entities[20] = 0;
    world.modules[9] = 1;
    world.triggerModules[50] = 1;
    world.inTrigger.insert({9, 50});
    world.positions[9] = CVector(1.0f, 0.0f, 0.0f);
    world.positions[30] = CVector(5.0f, 6.0f, 7.0f);
    world.Automate(
        9, {"pause - pick 0", "pick 0 - pause", "pause - pick 1", "pick 1 - pause",
            "pause - pick 2", "pick 2 - pause", "pause - pick 3", "pick 3 - pause", "pause02"});
    session = sound.NewSession("SND\\");
  }
  // Subtitle 70, document 80, game base 81, effect 90, sound "cri" at 60.
  CEventDesc Desc(uint32_t id, bool repeat = false) {
    CEventDesc d;
    d.id = id;
    d.area = 4;
    d.repeat = repeat;
    d.subTitle = 70;
    d.baseDoc = 80;
    d.baseJeu = 81;
    d.effect = 90;
    d.soundVolume = 60;
    d.session = session.get();
    d.soundName = "cri";
    return d;
  }
  template <class E>
  E& Wire(E& e, int32_t target = 20) {
    e.SetCondition(new CEvtCondition(50, target, 0, 0));
    e.SetShared(&shared);
    e.SetLineSource(&queue, &running);
    return e;
  }
  int32_t Run(CEvent& e, bool action = false, int32_t item = -1, int32_t inventory = -1,
              bool browse = false, bool skip = false, CLinker* player = nullptr) {
    int32_t pair[2] = {item, inventory};
    return e.Run(player, nullptr, 0.0f, action, browse, pair, skip);
  }
  // The messages the event posted since the last call, as "kind(v1,v2,v3)" (U for undefined,
  // the colour of a subtitle in hex); the subtitles go to the make-believe engine's line.
  std::string Messages(CEvent& e) {
    std::string out;
    for (CNode* n = e.Messages().GetHead(); n; n = n->GetNext()) {
      auto* m = static_cast<CAEngineMsg*>(n);
      if (m->Kind() == CAEngineMsg::kSubTitle) running = m->m_nValue1;
      out += Format(*m);
    }
    e.Messages().DeleteAll();
    return out;
  }
  static std::string Format(const CAEngineMsg& m) {
    auto value = [](uint32_t v) { return v == U ? std::string("U") : std::to_string(v); };
    char colour[16];
    std::snprintf(colour, sizeof colour, "%x", m.m_nValue2);
    return std::to_string(m.Kind()) + "(" + value(m.m_nValue1) + "," +
           (m.Kind() == CAEngineMsg::kSubTitle ? std::string(colour) : value(m.m_nValue2)) + "," +
           value(m.m_nValue3) + ")" + (m.Payload() ? "+record" : "") + " ";
  }
  // The world calls since the last take that these events make (turns, pauses, callbacks,
  // automaton events, effects).
  Calls Acts() {
    Calls out;
    for (std::string& c : world.Take())
      for (const char* prefix :
           {"ForcePause", "BeginOrientation", "RegisterCallback", "EntiteCallback",
            "UnregisterCallback", "QueueEvent", "SendEvent", "MoveVFXToEntite", "StartVFX",
            "StopVFX", "UnlinkVFX", "SetPauseLevel", "Enable("})
        if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }

  std::unique_ptr<IAdvSound::ISession> session;
  CEvtShared shared;
  CNodeList queue;
  uint32_t running = U;
};
