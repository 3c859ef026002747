#pragma once
// The animated parameters of an effect script's elements: a MAPPING steps an element's texture
// through the images of an atlas, a TRANSPARENCY varies its colour, blend mode and transparency
// along timed keys. Time is counted in frames: the parameter's own clock at its rate, or the
// driving entity's animation state time.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "geometry3d/Color.h"

class CEntite;
struct CFrameElement;

// One field of a MAPPING or TRANSPARENCY section: a name and either numbers or one identifier.
struct CFXChamp {
  std::string m_Name;
  std::vector<int32_t> m_Numbers;
  std::string m_Text;
  bool m_bText = false;
  // The number at that position; positions not given read 0.
  int32_t Number(size_t position) const {
    return position < m_Numbers.size() ? m_Numbers[position] : 0;
  }
};
using CFXChampList = std::vector<CFXChamp>;

class CFXBase {
 public:
  // Owner kinds.
  static constexpr int32_t kCharacter = 0;
  static constexpr int32_t kObject = 1;
  // Tables larger than this are refused (the section becomes inert).
  static constexpr int32_t kMaxCount = 65536;

  CFXBase() = default;
  // A copy starts from the defaults (owner kind 0, no entity, rate 30, idle): only the derived
  // class's own fields pass, so the rate a script call gave the source does not.
  CFXBase(const CFXBase& other) : m_Inert(other.m_Inert) {}
  CFXBase& operator=(const CFXBase&) = delete;
  virtual ~CFXBase() = default;
  virtual std::pair<float, float> GetUVOffset() const { return {0.0f, 0.0f}; }
  virtual void Stop(int32_t element);
  // Advances the run by dt seconds for the element slot index (the frame is not used).
  virtual void Update(CFrameElement* element, int32_t index, double dt) = 0;
  // A copy of this parameter's own fields (base defaults: rate 30, idle) bound to the entity:
  // as driving entity for kObject, as character entity for kCharacter.
  virtual std::unique_ptr<CFXBase> Copy(int32_t ownerKind, CEntite* entity) const = 0;

  void BeginRun();
  void SetRate(int32_t rate) { m_nRate = rate; }
  void SetOwner(int32_t ownerKind, CEntite* entity);
  // Why the section can never run (a missing or zero count or size), or empty.
  const std::string& InertReason() const { return m_Inert; }

  int32_t m_nFrame = 0;
  int32_t m_nPrevFrame = 0;
  bool m_bRunning = false;
  bool m_bFinished = false;
  int32_t m_nOwnerKind = kCharacter;
  CEntite* m_pDriver = nullptr;
  CEntite* m_pCharacter = nullptr;
  int32_t m_nRate = 30;
  double m_dClock = 0.0;

 protected:
  // The own clock's frame: truncate(clock x rate) mod cycle.
  int32_t ClockFrame(double dt, int64_t cycle);
  // The driving entity when it has an automaton or a plain animation.
  CEntite* AnimatedDriver() const;
  // An inert parameter's update: the run ends at once and nothing is written.
  bool StopIfInert();
  std::string m_Inert;
};

class CFXMapping : public CFXBase {
 public:
  // Object variant (owner kObject, driving entity) and character variant (owner kCharacter).
  struct Object {};
  CFXMapping(CFXChampList fields, CEntite* entity, Object);
  CFXMapping(CFXChampList fields, CEntite* character);
  CFXMapping(const CFXMapping& other) = default;
  ~CFXMapping() override;

  std::pair<float, float> GetUVOffset() const override;
  void Stop(int32_t element) override;
  void Update(CFrameElement* element, int32_t index, double dt) override;
  std::unique_ptr<CFXBase> Copy(int32_t ownerKind, CEntite* entity) const override;

  uint32_t m_nImages = 0;
  std::vector<int32_t> m_FramesPerImage;
  std::vector<int32_t> m_FrameTable;
  int32_t m_nCurrentImage = 0;
  int32_t m_nCurrentSequence = 0;
  int32_t m_nSequences = 0;
  std::vector<int32_t> m_SequenceBegin;
  std::vector<int32_t> m_SequenceEnd;
  int32_t m_nColumns = 0;
  int32_t m_nCycle = 0;
  float m_fUStep = 0.0f;
  float m_fVStep = 0.0f;
  bool m_bRandomAnim = false;
  bool m_bRandomStart = false;
  int32_t m_nStartOffset = 0;

 private:
  void Read(const CFXChampList& fields);
};

class CFXTransparency : public CFXBase {
 public:
  enum : int32_t { kAdditive, kAdditiveVariable, kVariable, kSubstractive, kSubstractiveVariable };
  enum : int32_t { kSinus, kLinear };

  struct Object {};
  CFXTransparency(CFXChampList fields, CEntite* entity, Object);
  CFXTransparency(CFXChampList fields, CEntite* character);
  CFXTransparency(const CFXTransparency& other) = default;

  void Stop(int32_t element) override;
  void Update(CFrameElement* element, int32_t index, double dt) override;
  std::unique_ptr<CFXBase> Copy(int32_t ownerKind, CEntite* entity) const override;
  // Writes the current colour, the type's flags word and transparency into the element.
  void Apply(int32_t element);

  std::vector<CColor> m_KeyColours;
  float m_Variation[3] = {0.0f, 0.0f, 0.0f};
  int32_t m_nKeys = 0;
  std::vector<int32_t> m_KeyTimes;
  int32_t m_nType = kAdditive;
  int32_t m_nVariationType = kLinear;
  CColor m_Colour;

 private:
  void Read(const CFXChampList& fields);
};
