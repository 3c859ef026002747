#pragma once
// The small events of the story: a spoken comment on a click, a sound played on entering a zone,
// and an automatic save asked on entering a zone.
#include <cstdint>
#include <utility>
#include <vector>

#include "adventure/Event.h"

// Shared steps of the small events: the line shown with the event's sound, and the notices.
class CEvtSimpleBase : public CEvent {
 public:
  using CEvent::CEvent;
  int32_t StepIdle(int32_t, int32_t) override { return kResultIdle; }
  int32_t StepActive(int32_t, int32_t, int32_t, int32_t) override { return kResultIdle; }

 protected:
  // The line, then the sound once at the event's volume.
  void ShowLineAndPlay() {
    ShowLine();
    PlayOnce();
  }
};

// A click on the target shows a subtitle and plays a sound; it ends when the line ends. The item
// rule: no pair wants nothing selected, one pair wants that pair, more accept any selection.
class CEvtComme : public CEvtSimpleBase {
 public:
  using Pair = std::pair<int32_t, int32_t>;  // item id, inventory id
  CEvtComme(IAdvWorld& world, const CEventDesc& desc, std::vector<Pair> pairs);

  int32_t Run(CLinker* player, CDialScript* script, float elapsed, bool action, bool browse,
              int32_t* pair, bool skip) override;
  int32_t Step(CLinker* player, int32_t* pair) override;

  const std::vector<Pair>& Pairs() const { return m_Pairs; }

 private:
  bool ItemRule(const int32_t* pair) const;
  std::vector<Pair> m_Pairs;
  bool m_bAction = false;
};

// Entering the zone plays the sound with an optional subtitle; it ends when the sound stops.
class CEvtSound : public CEvtSimpleBase {
 public:
  using CEvtSimpleBase::CEvtSimpleBase;
  int32_t Step(CLinker* player, int32_t* pair) override;
};

// Entering the zone asks for an automatic save (kind 17 with the event id).
class CEvtSave : public CEvtSimpleBase {
 public:
  using CEvtSimpleBase::CEvtSimpleBase;
  int32_t Step(CLinker* player, int32_t* pair) override;
};
