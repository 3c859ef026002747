/*
 * Reads the fields of a section into tables once, then turns a frame number into an atlas image or
 * a key colour at each Update. The frame comes from the driving entity's animation when it has
 * one, otherwise from the parameter's own clock. A section without usable counts or sizes gets an
 * inert reason, and Update then finishes it before any table is touched. A mapping only keeps its
 * image, which the caller fetches with GetUVOffset, while a transparency writes straight into the
 * entity's slot. Copy gives each user its own run state.
 */
#include "fx/FXBase.h"

#include <algorithm>
#include <cmath>

#include "common/Log.h"
#include "fx/FXText.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "world/Entity.h"

namespace {

constexpr float kByte = 0.003921569f;  // 1/255 as a float

// The signed decimal number written after a field name's prefix ("SequenceBegin2", "Degree10").
int64_t SuffixNumber(const std::string& name, size_t prefix) {
  // The callers have matched the prefix already, so the cut stays inside the name. "Degree-5" with
  // prefix 6 leaves "-5" and gives -5.
  std::string_view rest = std::string_view(name).substr(prefix);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '+')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  const int64_t v = fxtext::LeadingNumber(rest);
  return negative ? -v : v;
}

// A count read from a field: refused (0) when negative or beyond the tables' limit.
int32_t Count(int32_t value) { return value < 0 || value > CFXBase::kMaxCount ? 0 : value; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// CFXBase

void CFXBase::Stop(int32_t) {
  // m_bFinished tells a run that ended from one that never began, as m_bRunning is false in both.
  m_bRunning = false;
  m_bFinished = true;
}

// Leaves m_nPrevFrame alone, so each Update resets it itself when a run begins.
void CFXBase::BeginRun() {
  m_bRunning = true;
  m_bFinished = false;
  m_dClock = 0.0;
}

// At most one of the two pointers is set; the other is cleared, so a change of kind leaves no old
// entity behind.
void CFXBase::SetOwner(int32_t ownerKind, CEntite* entity) {
  m_nOwnerKind = ownerKind;
  m_pDriver = ownerKind == kObject ? entity : nullptr;
  m_pCharacter = ownerKind == kObject ? nullptr : entity;
}

int32_t CFXBase::ClockFrame(double dt, int64_t cycle) {
  // The clock keeps the full sum and only the result is wrapped, so no fraction of a frame is lost
  // between calls. At rate 30 a clock of 0.5 is frame 15, and with a cycle of 10 it gives 5.
  m_dClock += dt;
  double frames = std::trunc(m_dClock * m_nRate);
  if (!(frames < 9.0e18)) frames = 9.0e18;  // a clock beyond any game's length still counts
  if (!(frames >= 0.0)) frames = 0.0;       // a clock set back (or NaN) counts from the start
  int64_t f = int64_t(frames);
  if (cycle > 0) f %= cycle;
  return int32_t(f);
}

CEntite* CFXBase::AnimatedDriver() const {
  // An entity has a current state time once its automaton or plain animation gave it a pose.
  return m_nOwnerKind == kObject && m_pDriver && m_pDriver->m_bLoaded ? m_pDriver : nullptr;
}

bool CFXBase::StopIfInert() {
  if (m_Inert.empty()) return false;
  // The qualified call passes over the overrides, so an inert transparency does not reset the
  // character's slot.
  CFXBase::Stop(0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// CFXMapping

CFXMapping::CFXMapping(CFXChampList fields, CEntite* entity, Object) {
  // The Object tag only selects this overload; without it the same entity would be bound as a
  // character.
  SetOwner(kObject, entity);
  Read(fields);
}

CFXMapping::CFXMapping(CFXChampList fields, CEntite* character) {
  SetOwner(kCharacter, character);
  Read(fields);
}

CFXMapping::~CFXMapping() {
  if (m_bRunning) CFXMapping::Stop(0);
}

// Fields take effect in the order given: NumberOfTextures has to come before Duree, and
// NumberOfSequences before the sequence bounds, or the later field is skipped with a warning. The
// sizes may come in any order, as they are used after the loop.
void CFXMapping::Read(const CFXChampList& fields) {
  // Seeds the generator from which Update draws the start image and the sequences.
  platform::Srand(uint32_t(platform::TimeSeconds()));
  m_bRandomAnim = m_bRandomStart = false;
  m_nStartOffset = 0;
  m_nImages = 0;
  m_nSequences = 0;
  m_nCurrentImage = 0;
  int32_t sizeX = 0, sizeY = 0, sizeTextureX = 0, sizeTextureY = 0;
  for (const CFXChamp& f : fields) {
    const std::string& name = f.m_Name;
    if (fxtext::SameNoCase(name, "NumberOfTextures")) {
      m_nImages = uint32_t(Count(f.Number(0)));
      m_FramesPerImage.assign(m_nImages, 0);
    } else if (fxtext::SameNoCase(name, "SizeX")) {
      sizeX = f.Number(0);
    } else if (fxtext::SameNoCase(name, "SizeY")) {
      sizeY = f.Number(0);
    } else if (fxtext::SameNoCase(name, "SizeTextureX")) {
      sizeTextureX = f.Number(0);
    } else if (fxtext::SameNoCase(name, "SizeTextureY")) {
      sizeTextureY = f.Number(0);
    } else if (fxtext::SameNoCase(name, "NumberOfSequences")) {
      m_nSequences = Count(f.Number(0));
      m_SequenceBegin.assign(m_nSequences, 0);
      m_SequenceEnd.assign(m_nSequences, 0);
    } else if (fxtext::SameNoCase(name, "Duree")) {
      if (m_nImages == 0) {
        Trace(
            "** WARNING: CFXMapping() : Nombre d'images non sp\xE9"
            "cifi\xE9!!!\n");
        continue;
      }
      m_nCycle = Count(f.Number(0));
      m_FrameTable.assign(m_nCycle, 0);
    } else if (fxtext::BeginsNoCase(name, "SequenceBegin") ||
               fxtext::BeginsNoCase(name, "SequenceEnd")) {
      const bool begin = fxtext::BeginsNoCase(name, "SequenceBegin");
      if (m_nSequences == 0) {
        Trace(
            "** WARNING: CFXMapping() : Nombre de s\xE9quences non sp\xE9"
            "cifi\xE9!!!\n");
        continue;
      }
      // 13 and 11 are the lengths of the two prefixes. Sequences count from 0, so with four of
      // them "SequenceEnd3" sets the last.
      const int64_t i = SuffixNumber(name, begin ? 13 : 11);
      if (i < 0 || i >= m_nSequences) {
        Trace("** WARNING: CFXMapping() : Num\xE9ro de s\xE9quence hors limites!! %s\n",
              name.c_str());
        continue;
      }
      (begin ? m_SequenceBegin : m_SequenceEnd)[size_t(i)] = f.Number(0);
    } else if (fxtext::SameNoCase(name, "RandomAnim")) {
      // The value has to be "true" in lower case, unlike the field names, which match in any case.
      if (f.m_bText && f.m_Text == "true") m_bRandomAnim = true;
    } else if (fxtext::SameNoCase(name, "Start")) {
      if (f.m_bText && fxtext::SameNoCase(f.m_Text, "Random"))
        m_bRandomStart = true;
      else
        m_nStartOffset = f.Number(0);
    } else {
      Trace("** WARNING: CFXMapping() : Nom de champ inconnu!! %s\n", name.c_str());
    }
  }
  m_nFrame = 0;
  // Whole images per atlas row: a 256 wide atlas of 64 wide images has 4 columns and a u step of
  // 0.25. An image wider than the atlas gives 0 columns, which makes the section inert below.
  m_nColumns = sizeTextureX > 0 ? sizeX / sizeTextureX : 0;
  m_fUStep = sizeX > 0 ? float(sizeTextureX) / float(sizeX) : 0.0f;
  m_fVStep = sizeY > 0 ? float(sizeTextureY) / float(sizeY) : 0.0f;
  // Random sequences need sequences to draw from.
  if (m_nSequences == 0) m_bRandomAnim = false;

  // The first reason that applies is kept. These tests protect the divisions by the image count
  // and the cycle in Update, and its table lookup.
  if (m_nImages == 0)
    m_Inert = "NumberOfTextures";
  else if (m_nCycle == 0)
    m_Inert = "Duree";
  else if (sizeX <= 0 || sizeY <= 0 || sizeTextureX <= 0 || sizeTextureY <= 0)
    m_Inert = "Size";
  else if (m_nColumns <= 0)
    m_Inert = "SizeTextureX";
  if (m_nImages == 0 || m_nCycle == 0) return;

  // The cycle's frames shared among the images, the fractions carried from one to the next.
  const int32_t q = m_nCycle / int32_t(m_nImages);
  // With 10 frames and 4 images, q is 2 and the share 2.5; the carry reaches 1 at every second
  // image, so they get 2, 3, 2 and 3 frames. With more images than frames q is 0 and some images
  // get none.
  const double share = double(m_nCycle) / double(m_nImages);
  double carry = 0.0;
  for (int32_t& frames : m_FramesPerImage) {
    frames = q;
    carry += share - q;
    if (carry >= 1.0) {
      ++frames;
      carry -= 1.0;
    }
  }
  // Spreads the counts out to one image number per frame: 2, 3, 2, 3 becomes 0 0 1 1 1 2 2 3 3 3.
  // The size test keeps a rounding error in the carry from writing past the table.
  size_t at = 0;
  for (uint32_t image = 0; image < m_nImages; ++image)
    for (int32_t k = 0; k < m_FramesPerImage[image] && at < m_FrameTable.size(); ++k)
      m_FrameTable[at++] = int32_t(image);
}

void CFXMapping::Update(CFrameElement*, int32_t, double dt) {
  // Has to come first: an inert section may have an empty frame table or a zero count to divide
  // by.
  if (StopIfInert()) return;
  if (!m_bRunning) {
    m_dClock = 0.0;
    // A previous frame left from the last run would be above the new one and stop the run at once.
    m_nFrame = m_nPrevFrame = 0;
    if (m_bRandomStart) {
      m_nStartOffset = int32_t(platform::Rand() % int32_t(m_nImages));
      // Drawn once, so later runs keep the same offset; a copy made before the first Update draws
      // its own.
      m_bRandomStart = false;
    }
    BeginRun();
  }
  int32_t frame;
  if (m_nOwnerKind == kObject) {
    if (CEntite* driver = AnimatedDriver()) {
      const double t = driver->CurrentStateTime();
      frame = t < 0 ? 0 : t >= double(INT32_MAX) ? INT32_MAX : int32_t(t);
    } else {
      frame = ClockFrame(dt, m_nCycle);
    }
    if (frame < 0) frame = 0;
    // For an object a frame that goes back ends the run, be it the driver's animation starting
    // again or the own clock wrapping after one cycle. A character's mapping skips this test and
    // loops.
    if (m_nPrevFrame > frame) {
      Stop(0);
      return;
    }
  } else {
    frame = ClockFrame(dt, m_nCycle);
  }
  m_nFrame = m_nPrevFrame = frame;
  // With the table 0 0 1 1 1 2 2 3 3 3, frame 17 reads entry 7, image 3; a start offset of 2 makes
  // it 5, which wraps to image 1 of 4. The sum is 64-bit so that a large offset cannot overflow
  // it.
  const int64_t image = int64_t(m_FrameTable[size_t(frame % m_nCycle)]) + m_nStartOffset;
  m_nCurrentImage = int32_t(image % int64_t(m_nImages));
  // Past the end of the current sequence a random one is drawn and its first image shown. The next
  // frame takes its image from the table again and compares it with the new sequence's end. Read
  // clears the flag when there are no sequences, so the modulo never divides by 0.
  if (m_bRandomAnim && m_nCurrentImage > m_SequenceEnd[size_t(m_nCurrentSequence)]) {
    m_nCurrentSequence = platform::Rand() % m_nSequences;
    m_nCurrentImage = m_SequenceBegin[size_t(m_nCurrentSequence)];
  }
}

std::pair<float, float> CFXMapping::GetUVOffset() const {
  if (m_nColumns <= 0) return {0.0f, 0.0f};
  // Images run along the rows: with 4 columns and steps of 0.25, image 6 is column 2 of row 1, at
  // offset (0.5, 0.25).
  return {float(m_nCurrentImage % m_nColumns) * m_fUStep,
          float(m_nCurrentImage / m_nColumns) * m_fVStep};
}

void CFXMapping::Stop(int32_t element) {
  CFXBase::Stop(element);
  // Brings GetUVOffset back to the first image once the run is over.
  m_nCurrentImage = 0;
}

std::unique_ptr<CFXBase> CFXMapping::Copy(int32_t ownerKind, CEntite* entity) const {
  auto copy = std::make_unique<CFXMapping>(*this);
  // The copied base has no entity, so the owner has to be set after the copy.
  copy->SetOwner(ownerKind, entity);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// CFXTransparency

CFXTransparency::CFXTransparency(CFXChampList fields, CEntite* entity, Object) {
  SetOwner(kObject, entity);
  Read(fields);
}

CFXTransparency::CFXTransparency(CFXChampList fields, CEntite* character) {
  SetOwner(kCharacter, character);
  Read(fields);
}

// NbKeys has to come before the Degree fields, as keys beyond the count are dropped. Keys are
// stored in the order given and not sorted, while the search in Update expects rising times.
void CFXTransparency::Read(const CFXChampList& fields) {
  // The position of a name is the value stored in m_nType, so the order has to match the enum.
  static const char* const kTypes[] = {"additive", "additive_variable", "variable", "substractive",
                                       "substractive_variable"};
  m_nType = kAdditive;
  m_nVariationType = kLinear;
  m_nKeys = 0;
  size_t k = 0;
  for (const CFXChamp& f : fields) {
    const std::string& name = f.m_Name;
    if (fxtext::SameNoCase(name, "Type")) {
      // An unknown name leaves the type as it was, additive by default.
      for (int32_t t = 0; t < 5; ++t)
        if (f.m_bText && fxtext::SameNoCase(f.m_Text, kTypes[t])) m_nType = t;
    } else if (fxtext::SameNoCase(name, "VariationType")) {
      if (f.m_bText && fxtext::SameNoCase(f.m_Text, "SINUS")) m_nVariationType = kSinus;
      if (f.m_bText && fxtext::SameNoCase(f.m_Text, "LINEAR")) m_nVariationType = kLinear;
    } else if (fxtext::BeginsNoCase(name, "Degree")) {
      if (k < size_t(m_nKeys)) {
        // The number in the name is the key's time in frames: "Degree10" with 128 for red stores
        // time 10 and a red of about 0.5.
        const int64_t t = SuffixNumber(name, 6);
        m_KeyTimes[k] = int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
        m_KeyColours[k] = CColor(float(f.Number(0)) * kByte, float(f.Number(1)) * kByte,
                                 float(f.Number(2)) * kByte, 0.0f);
        ++k;
      }
    } else if (fxtext::SameNoCase(name, "Variation")) {
      for (size_t c = 0; c < 3; ++c) m_Variation[c] = float(f.Number(c)) * kByte;
    } else if (fxtext::SameNoCase(name, "Speed")) {
      // Accepted; it has no effect.
    } else if (fxtext::SameNoCase(name, "NbKeys")) {
      // A second count starts the keys afresh.
      m_nKeys = Count(f.Number(0));
      m_KeyColours.assign(size_t(m_nKeys), CColor());
      m_KeyTimes.assign(size_t(m_nKeys), 0);
      k = 0;
    } else {
      Trace("** WARNING: CFXTransparency() : Mot inconnu ! (%s)\n", name.c_str());
    }
  }
  // An interval needs two keys, and the last time is also the clock's cycle. NbKeys 3 with only
  // two Degree fields leaves the last time at 0, so the section is inert.
  if (m_nKeys < 2)
    m_Inert = "NbKeys";
  else if (m_KeyTimes.back() <= 0)
    m_Inert = "Degree";
}

void CFXTransparency::Update(CFrameElement*, int32_t index, double dt) {
  if (StopIfInert()) return;
  if (!m_bRunning) {
    BeginRun();
    m_nPrevFrame = 0;
  }
  const int32_t last = m_KeyTimes.back();
  int32_t frame;
  if (CEntite* driver = AnimatedDriver()) {
    const double t = driver->CurrentStateTime();
    frame = t < 0 ? 0 : t >= double(INT32_MAX) ? INT32_MAX : int32_t(t);
  } else {
    // The own clock wraps at the last key's time; the frame then falls back and the test below
    // ends the run, for characters too.
    frame = ClockFrame(dt, last);
  }
  if (frame < 0) frame = 0;
  if (m_nPrevFrame > frame) {
    Stop(index);
    return;
  }
  m_nFrame = m_nPrevFrame = frame;
  // Key 0's time is not compared: frames before it fall in the first interval.
  int32_t i = 0;
  while (i + 1 < m_nKeys && !(frame < m_KeyTimes[size_t(i) + 1])) ++i;
  // The frame has reached the last key, which can happen with a driver's animation longer than the
  // keys.
  if (i + 1 >= m_nKeys) {
    Stop(index);
    return;
  }
  const CColor& c0 = m_KeyColours[size_t(i)];
  const CColor& c1 = m_KeyColours[size_t(i) + 1];
  const float t0 = float(m_KeyTimes[size_t(i)]), t1 = float(m_KeyTimes[size_t(i) + 1]);
  const float f = float(frame);
  float rgb[3];
  const float k0[3] = {m_KeyColours[0].r, m_KeyColours[0].g, m_KeyColours[0].b};
  const float a[3] = {c0.r, c0.g, c0.b}, b[3] = {c1.r, c1.g, c1.b};
  for (int c = 0; c < 3; ++c) {
    // The sine swings around the first key's colour and ignores the others; the keys still decide
    // when the run ends.
    if (m_nVariationType == kSinus) {
      const float v = m_Variation[c];
      rgb[c] = v * std::sin(f / v) + k0[c];
    } else if (t1 == t0) {
      rgb[c] = b[c];  // an interval of no length shows its later key
    } else {
      // Linear between the two keys: from 0 at frame 0 to 1 at frame 10, frame 3 gives (0 x 7 + 1
      // x 3) / 10 = 0.3.
      rgb[c] = (a[c] * (t1 - f) + b[c] * (f - t0)) / (t1 - t0);
    }
    // A Variation of 0 makes the sine NaN, and the channel becomes 0. The test comes before the
    // clamp, which would let NaN through.
    if (std::isnan(rgb[c])) rgb[c] = 0.0f;
    rgb[c] = std::clamp(rgb[c], 0.0f, 1.0f);
  }
  // The fourth component is the mean of the three: 0.3, 0.6 and 0.9 give 0.6.
  m_Colour = CColor(rgb[0], rgb[1], rgb[2], (rgb[0] + rgb[1] + rgb[2]) * 0.33333334f);
  Apply(index);
}

void CFXTransparency::Apply(int32_t element) {
  // Outside a run nothing is written, so a late call cannot undo what Stop put into the slot.
  if (!m_bRunning || m_bFinished) return;
  CEntite* target = m_nOwnerKind == kObject ? m_pDriver : m_pCharacter;
  if (!target) return;
  // One row for each type in the order of the enum; a new type needs a row here and a name in
  // Read.
  static const struct {
    uint32_t flags;
    float transparency;
  } kByType[] = {{0x1000002, 0.0f},
                 {0x3000002, 0.0f},
                 {0x3000000, 0.25f},
                 {0x1000004, 0.0f},
                 {0x3000004, 0.0f}};
  target->SetElementColour(element, m_Colour);
  target->SetElementFlags(element, kByType[m_nType].flags);
  target->SetElementTransparency(element, kByType[m_nType].transparency);
}

void CFXTransparency::Stop(int32_t element) {
  // A character's slot gets fixed values, not the ones it had before the run, so element must be
  // the slot the run wrote to. An object's slot keeps its last colour.
  if (m_nOwnerKind == kCharacter) {
    m_Colour = CColor(1.0f, 1.0f, 1.0f, 0.0f);
    if (m_pCharacter) {
      m_pCharacter->SetElementColour(element, m_Colour);
      m_pCharacter->SetElementFlags(element, 0x1000000);
      m_pCharacter->SetElementTransparency(element, 0.0f);
    }
  }
  CFXBase::Stop(element);
}

std::unique_ptr<CFXBase> CFXTransparency::Copy(int32_t ownerKind, CEntite* entity) const {
  auto copy = std::make_unique<CFXTransparency>(*this);
  copy->SetOwner(ownerKind, entity);
  return copy;
}
