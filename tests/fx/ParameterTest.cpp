// Mapping and transparency parameters: the fields they read, the image or colour they compute
// from elapsed time, and what they write into the entity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FxFixture.h"
#include "fx/FXBase.h"
#include "platform/Random.h"

namespace {

using fxtest::FxTest;

// Parses one-section scripts into mapping or transparency effects, then calls Update by hand and
// checks the frame, image, UV offset or colour and what lands in the entity's element materials.
// Time enters as seconds and is turned into frames by the effect's rate, 30 unless SetRate changes
// it; an object's effect takes its animated entity's state time instead. The effects are owned
// through defs, so a pointer from Mapping or Transparency should not be used after the next call
// replaces defs. Update's second argument is the element slot that a transparency writes.
class ParameterTest : public FxTest {
 protected:
  CFXMapping* Mapping(const std::string& fields, CEntite* owner = nullptr, bool object = false) {
    // The header is read by position: a, b and c stand where other scripts write '=', '{' and ':',
    // and the third word, m, is the section name that the warnings print.
    defs = Definitions(
        "MAPPING a b m c " + fields + " }", owner,
        object ? CFXScriptAnalyse::Dialect::Object : CFXScriptAnalyse::Dialect::Character);
    EXPECT_EQ(defs.size(), 1u);
    return static_cast<CFXMapping*>(defs.at(0).effect.get());
  }
  CFXTransparency* Transparency(const std::string& fields, CEntite* owner = nullptr,
                                bool object = false) {
    defs = Definitions(
        "TRANSPARENCY a b t c " + fields + " }", owner,
        object ? CFXScriptAnalyse::Dialect::Object : CFXScriptAnalyse::Dialect::Character);
    EXPECT_EQ(defs.size(), 1u);
    // The cast is unchecked and relies on the TRANSPARENCY keyword having produced this type.
    return static_cast<CFXTransparency*>(defs.at(0).effect.get());
  }
  std::vector<CFXEffetRef> defs;
};

// Tiles of 64 by 64 in a 256 by 128 texture: 4 columns and 2 rows, so room for 8 images.
const char kAtlas[] = "SizeX = 256 SizeY = 128 SizeTextureX = 64 SizeTextureY = 64 ";

TEST_F(ParameterTest, FramesAreSharedAmongImagesWithTheFractionsCarried) {
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 4 Duree = 10 ") + kAtlas);
  // Ten frames over four images is 2.5 each. The half left over from one image is carried to the
  // next, giving 2, 3, 2, 3, which adds up to 10 again; the table below then holds one image index
  // per frame.
  EXPECT_EQ(m->m_FramesPerImage, (std::vector<int32_t>{2, 3, 2, 3}));
  EXPECT_EQ(m->m_FrameTable, (std::vector<int32_t>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3}));
  EXPECT_TRUE(m->InertReason().empty());
}

TEST_F(ParameterTest, TheAtlasIsReadByRowsOfWholeColumns) {
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 8 Duree = 8 ") + kAtlas);
  EXPECT_EQ(m->m_nColumns, 4);
  EXPECT_FLOAT_EQ(m->m_fUStep, 0.25f);
  EXPECT_FLOAT_EQ(m->m_fVStep, 0.5f);
  // Image 5 with 4 columns is column 1 of row 1, so the offset is 1 * 0.25 and 1 * 0.5.
  m->m_nCurrentImage = 5;
  EXPECT_EQ(m->GetUVOffset(), std::make_pair(0.25f, 0.5f));
}

TEST_F(ParameterTest, StartOffsetsTheImages) {
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 4 Duree = 4 Start = 3 ") + kAtlas);
  m->SetRate(1);
  const int32_t expected[] = {3, 0, 1, 2, 3};
  for (int32_t image : expected) {
    // At rate 1 a second is a frame. The first call passes 0 to show frame 0, and the image is the
    // frame's image plus 3, modulo 4: 3, 0, 1, 2, then 3 again after the wrap.
    m->Update(nullptr, 0, m->m_bRunning ? 1.0 : 0.0);
    EXPECT_EQ(m->m_nCurrentImage, image);
  }
}

TEST_F(ParameterTest, ARandomStartIsDrawnOnceFromTheReseededGenerator) {
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 7 Duree = 7 Start = random ") + kAtlas);
  EXPECT_TRUE(m->m_bRandomStart);
  // Predicts the draw: the fixture's clock stands still at kSeconds, so a definition built later
  // seeds the generator with the same value.
  platform::Srand(uint32_t(kSeconds));
  const int32_t drawn = platform::Rand() % 7;
  // The construction reseeded with the clock's seconds; the first run draws.
  Mapping(std::string("NumberOfTextures = 7 Duree = 7 Start = Random ") + kAtlas);
  // Fetched again because the second call replaced defs, and the earlier pointer belonged to the
  // first definition.
  m = static_cast<CFXMapping*>(defs.at(0).effect.get());
  m->Update(nullptr, 0, 0.0);
  EXPECT_EQ(m->m_nStartOffset, drawn);
  EXPECT_FALSE(m->m_bRandomStart);
  m->Stop(0);
  // With another seed, a second draw would probably give another offset. The finished flag is
  // cleared by hand to let the mapping run again.
  platform::Srand(99);
  m->m_bFinished = false;
  m->Update(nullptr, 0, 0.0);
  EXPECT_EQ(m->m_nStartOffset, drawn);  // kept for later runs
}

// The value is compared with its case, unlike Start, which takes both "random" and "Random" in the
// test above.
TEST_F(ParameterTest, RandomAnimIsSetByExactlyTrue) {
  const struct {
    const char* value;
    bool set;
  } cases[] = {{"true", true}, {"True", false}, {"yes", false}, {"1", false}};
  for (const auto& c : cases) {
    CFXMapping* m = Mapping(std::string("NumberOfTextures = 4 Duree = 4 NumberOfSequences = 1 "
                                        "RandomAnim = ") +
                            c.value + " " + kAtlas);
    EXPECT_EQ(m->m_bRandomAnim, c.set) << c.value;
  }
  // Without sequences to draw from it stays off.
  EXPECT_FALSE(Mapping(std::string("NumberOfTextures = 4 Duree = 4 RandomAnim = true ") + kAtlas)
                   ->m_bRandomAnim);
}

TEST_F(ParameterTest, RandomSequencesJumpPastTheSequenceEnd) {
  // Four images in four frames make frame and image the same number; sequence 0 covers images 0 to
  // 1 and sequence 1 covers 2 to 3.
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 4 Duree = 4 NumberOfSequences = 2 "
                                      "SequenceBegin0 = 0 SequenceEnd0 = 1 SequenceBegin1 = 2 "
                                      "SequenceEnd1 = 3 RandomAnim = true ") +
                          kAtlas);
  m->SetRate(1);
  EXPECT_EQ(m->m_SequenceBegin, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(m->m_SequenceEnd, (std::vector<int32_t>{1, 3}));
  m->Update(nullptr, 0, 0.0);
  m->Update(nullptr, 0, 1.0);
  EXPECT_EQ(m->m_nCurrentImage, 1);
  // Seeded twice with the same value: once to learn the next draw, once so that Update makes that
  // very draw.
  platform::Srand(5);
  const int32_t sequence = platform::Rand() % 2;
  platform::Srand(5);
  m->Update(nullptr, 0, 1.0);  // image 2 is past sequence 0's end
  EXPECT_EQ(m->m_nCurrentSequence, sequence);
  EXPECT_EQ(m->m_nCurrentImage, m->m_SequenceBegin[size_t(sequence)]);
}

TEST_F(ParameterTest, ACharacterMappingCyclesOnItsOwnClockForEver) {
  // Sixty frames for two images is 30 each, and at the default rate two half-second updates
  // advance 30 frames, so the image changes with every pass of the loop.
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 2 Duree = 60 ") + kAtlas, entity.get());
  m->Update(nullptr, 0, 0.0);
  EXPECT_EQ(m->m_nCurrentImage, 0);
  const int32_t expected[] = {1, 0, 1, 0, 1};  // every second: frame 30, 0, 30, ...
  for (int32_t image : expected) {
    m->Update(nullptr, 0, 0.5);
    m->Update(nullptr, 0, 0.5);
    EXPECT_EQ(m->m_nCurrentImage, image);
    EXPECT_TRUE(m->m_bRunning);
    EXPECT_FALSE(m->m_bFinished);
  }
}

TEST_F(ParameterTest, AClockSetBackCountsFromTheStart) {
  CFXMapping* m = Mapping(std::string("NumberOfTextures = 2 Duree = 60 ") + kAtlas, entity.get());
  m->Update(nullptr, 0, 0.0);
  m->Update(nullptr, 0, -7.25);  // a negative frame time once indexed before the frame table
  // At 30 frames a second, -7.25 seconds would be about frame -217; the expected result is the
  // first frame and its image.
  EXPECT_EQ(m->m_nFrame, 0);
  EXPECT_EQ(m->m_nCurrentImage, 0);
}

TEST_F(ParameterTest, AnObjectMappingFollowsItsEntitysStateTimeAndEndsWhenItGoesBack) {
  CEntite* torch = Animated();
  ASSERT_TRUE(torch->m_bLoaded);
  CFXMapping* m =
      Mapping(std::string("NumberOfTextures = 4 Duree = 4 ") + kAtlas, torch, /*object=*/true);
  // The state time counts frames here: 2.7 shows image 2 despite the rate of 30. At 6.0 the frame
  // is 6 mod 4 = 2, no lower than the last one, so the wrap goes unnoticed; 1.0 is lower than 2
  // and ends the mapping with image 0.
  const struct {
    double stateTime;
    int32_t image;
    bool finished;
  } steps[] = {{0.0, 0, false}, {2.7, 2, false}, {6.0, 2, false}, {1.0, 0, true}};
  for (const auto& s : steps) {
    torch->m_dAnimTime = s.stateTime;
    m->Update(nullptr, 0, 100.0);  // the entity's time rules, not dt
    EXPECT_EQ(m->m_nCurrentImage, s.image) << s.stateTime;
    EXPECT_EQ(m->m_bFinished, s.finished) << s.stateTime;
  }
  // Without an animation an object mapping ends when its own frame wraps.
  CFXMapping* own =
      Mapping(std::string("NumberOfTextures = 4 Duree = 4 ") + kAtlas, entity.get(), true);
  own->SetRate(1);
  // Four calls show frames 0 to 3. The fifth would go from 3 back to 0, which ends the mapping and
  // returns its offset to the first image.
  for (int i = 0; i < 4; ++i) own->Update(nullptr, 0, i == 0 ? 0.0 : 1.0);
  EXPECT_FALSE(own->m_bFinished);
  own->Update(nullptr, 0, 1.0);
  EXPECT_TRUE(own->m_bFinished);
  EXPECT_EQ(own->GetUVOffset(), std::make_pair(0.0f, 0.0f));
}

TEST_F(ParameterTest, MappingFieldWarnings) {
  // Field order matters: a Duree before NumberOfTextures, or a sequence field before
  // NumberOfSequences, is reported even though the count follows. With two sequences the valid
  // numbers are 0 and 1, so 2 and -1 are both out of range.
  const struct {
    const char* fields;
    const char* warning;
  } cases[] = {
      {"Bogus = 1", "** WARNING: CFXMapping() : Nom de champ inconnu!! Bogus\n\r\n"},
      {"Duree = 4 NumberOfTextures = 4",
       "** WARNING: CFXMapping() : Nombre d'images non sp\xE9"
       "cifi\xE9!!!\n\r\n"},
      {"SequenceBegin0 = 1 NumberOfSequences = 1",
       "** WARNING: CFXMapping() : Nombre de s\xE9quences non sp\xE9"
       "cifi\xE9!!!\n\r\n"},
      {"NumberOfSequences = 2 SequenceEnd2 = 1",
       "** WARNING: CFXMapping() : Num\xE9ro de s\xE9quence hors limites!! SequenceEnd2\n\r\n"},
      {"NumberOfSequences = 2 sequencebegin-1 = 1",
       "** WARNING: CFXMapping() : Num\xE9ro de s\xE9quence hors limites!! sequencebegin-1\n\r\n"},
  };
  for (const auto& c : cases) {
    trace->Take();
    Mapping(c.fields);
    // Compared just as far as the expected text reaches, because these incomplete sections can
    // also draw the inert warning afterwards.
    EXPECT_EQ(trace->Take().substr(0, std::string(c.warning).size()), c.warning) << c.fields;
  }
}

TEST_F(ParameterTest, SectionsThatCannotRunAreInertWithOneWarning) {
  const std::string sizes = kAtlas;
  // An absurdly large image count is treated like a missing one. A texture 32 wide with tiles of
  // 64 has no whole column, and a transparency needs at least two keys, both announced by NbKeys
  // and really given.
  const struct {
    std::string section;
    const char* warning;
  } cases[] = {
      {"MAPPING a b m c Duree = 4 " + sizes + "}",
       "** WARNING: CFXMapping() : section m inerte (champ NumberOfTextures absent ou nul) !!\n"},
      {"MAPPING a b m c NumberOfTextures = 0 Duree = 4 " + sizes + "}",
       "** WARNING: CFXMapping() : section m inerte (champ NumberOfTextures absent ou nul) !!\n"},
      {"MAPPING a b m c NumberOfTextures = 99999999 Duree = 4 " + sizes + "}",
       "** WARNING: CFXMapping() : section m inerte (champ NumberOfTextures absent ou nul) !!\n"},
      {"MAPPING a b m c NumberOfTextures = 4 " + sizes + "}",
       "** WARNING: CFXMapping() : section m inerte (champ Duree absent ou nul) !!\n"},
      {"MAPPING a b m c NumberOfTextures = 4 Duree = 4 SizeX = 256 SizeY = 128 "
       "SizeTextureX = 64 }",
       "** WARNING: CFXMapping() : section m inerte (champ Size absent ou nul) !!\n"},
      {"MAPPING a b m c NumberOfTextures = 4 Duree = 4 SizeX = 32 SizeY = 128 "
       "SizeTextureX = 64 SizeTextureY = 64 }",
       "** WARNING: CFXMapping() : section m inerte (champ SizeTextureX absent ou nul) !!\n"},
      {"TRANSPARENCY a b t c NbKeys = 1 Degree0 = 255, 0, 0 }",
       "** WARNING: CFXTransparency() : section t inerte (champ NbKeys absent ou nul) !!\n"},
      {"TRANSPARENCY a b t c NbKeys = 2 Degree0 = 255, 0, 0 }",
       "** WARNING: CFXTransparency() : section t inerte (champ Degree absent ou nul) !!\n"},
  };
  for (const auto& c : cases) {
    trace->Take();
    defs = Definitions(c.section, entity.get());
    ASSERT_EQ(defs.size(), 1u);
    // Only a Duree without image count adds its own field warning first.
    const std::string traced = trace->Take(), expected = std::string(c.warning) + "\r\n";
    ASSERT_GE(traced.size(), expected.size());
    EXPECT_EQ(traced.substr(traced.size() - expected.size()), expected) << c.section;
    // The first and last places where the word is found are the same, so it was written once.
    EXPECT_EQ(traced.find("inerte"), traced.rfind("inerte"));
    CFXBase* p = defs[0].effect.get();
    // Gives the elements a known colour first, so that any write by the inert effect would show in
    // the last check.
    entity->SetAllElementsColour(CColor(0.5f, 0.5f, 0.5f, 0.5f));
    p->Update(nullptr, 1, 0.5);
    EXPECT_TRUE(p->m_bFinished);
    EXPECT_FALSE(p->m_bRunning);
    EXPECT_EQ(p->GetUVOffset(), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(Material(entity.get(), 1).specular, CColor(0.5f, 0.5f, 0.5f, 0.5f));
  }
}

TEST_F(ParameterTest, KeysKeepFieldOrder) {
  CFXTransparency* t = Transparency(
      "NbKeys = 3 Degree10 = 1, 2, 3 Degree0 = 4, 5, 6 Degree20 = 7, 8, 9 Degree30 = 1, 1, 1");
  // Keys stay in the order written, not sorted by time, and the fourth is dropped because NbKeys
  // made room for three.
  EXPECT_EQ(t->m_KeyTimes, (std::vector<int32_t>{10, 0, 20}));
  // Each channel is the 0 to 255 value times 0.003921569, which is 1/255; a key's alpha is 0.
  EXPECT_EQ(t->m_KeyColours[1], CColor(4 * 0.003921569f, 5 * 0.003921569f, 6 * 0.003921569f, 0));
  // Before NbKeys, keys are ignored; a second NbKeys starts afresh.
  t = Transparency("Degree5 = 1, 1, 1 NbKeys = 2 Degree1 = 1 NbKeys = 2 Degree7 = 0 Degree9 = 0");
  EXPECT_EQ(t->m_KeyTimes, (std::vector<int32_t>{7, 9}));
}

TEST_F(ParameterTest, LinearColoursAreWrittenIntoTheCharactersElement) {
  CFXTransparency* t =
      Transparency("NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255", entity.get());
  EXPECT_EQ(t->m_nVariationType, CFXTransparency::kLinear);
  t->SetRate(1);
  // Five seconds at rate 1 is frame 5 of 20, a quarter of the way from red to blue: red 0.75, blue
  // 0.25. The alpha of 0.33333334 checked below equals the mean of the three channels, (0.75 + 0 +
  // 0.25) / 3.
  t->Update(nullptr, 1, 5.0);
  EXPECT_FLOAT_EQ(t->m_Colour.r, 0.75f);
  EXPECT_FLOAT_EQ(t->m_Colour.g, 0.0f);
  EXPECT_FLOAT_EQ(t->m_Colour.b, 0.25f);
  EXPECT_EQ(t->m_Colour.a, 0.33333334f);
  EXPECT_EQ(Material(entity.get(), 1).specular, t->m_Colour);
  EXPECT_EQ(Material(entity.get(), 1).flags, 0x1000002u);
  // Slot 0 keeps its flags, so the write touched the slot passed to Update and not this one.
  EXPECT_EQ(Material(entity.get(), 0).flags, 0u);
}

TEST_F(ParameterTest, EachTypeWritesItsFlagsAndTransparency) {
  const struct {
    const char* type;
    uint32_t flags;
    float transparency;
  } cases[] = {{"additive", 0x1000002, 0.0f},
               {"ADDITIVE_VARIABLE", 0x3000002, 0.0f},
               {"variable", 0x3000000, 0.25f},
               {"substractive", 0x1000004, 0.0f},
               {"substractive_variable", 0x3000004, 0.0f},
               {"unknown", 0x1000002, 0.0f}};
  for (const auto& c : cases) {
    // Starts each case from 0.9, so that an expected 0 proves a write and is not left over from
    // the case before. An unknown type gives the same result as "additive".
    entity->SetAllElementsTransparency(0.9f);
    CFXTransparency* t = Transparency(
        std::string("Type = ") + c.type + " NbKeys = 2 Degree0 = 9 Degree20 = 9", entity.get());
    t->Update(nullptr, 2, 0.0);
    EXPECT_EQ(Material(entity.get(), 2).flags, c.flags) << c.type;
    EXPECT_EQ(Material(entity.get(), 2).transparency, c.transparency) << c.type;
  }
}

TEST_F(ParameterTest, ACharacterTransparencyEndsAtTheWrapAndResetsItsElement) {
  CFXTransparency* t = Transparency(
      "Type = variable NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255", entity.get());
  t->Update(nullptr, 1, 0.0);
  t->Update(nullptr, 1, 0.5);  // frame 15
  EXPECT_EQ(Material(entity.get(), 1).flags, 0x3000000u);
  t->Update(nullptr, 1, 0.2);  // frame 21 mod 20 = 1: wrapped
  EXPECT_TRUE(t->m_bFinished);
  // The end puts the element back to white with alpha 0, fully opaque, instead of leaving the
  // colour last computed.
  EXPECT_EQ(Material(entity.get(), 1).specular, CColor(1, 1, 1, 0));
  EXPECT_EQ(Material(entity.get(), 1).flags, 0x1000000u);
  EXPECT_EQ(Material(entity.get(), 1).transparency, 0.0f);
  EXPECT_EQ(t->m_Colour, CColor(1, 1, 1, 0));
  // An object's transparency ends the same way but leaves the element as last applied.
  CEntite* torch = Animated();
  t = Transparency("Type = variable NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255", torch,
                   true);
  // State time 10 is halfway to the key at 20, hence red 0.5. The later 25 wraps to frame 5, which
  // is lower than 10, and so ends the effect.
  torch->m_dAnimTime = 10.0;
  t->Update(nullptr, 0, 0.0);
  const CColor applied = Material(torch, 0).specular;
  EXPECT_FLOAT_EQ(applied.r, 0.5f);
  torch->m_dAnimTime = 25.0;  // past the last key
  t->Update(nullptr, 0, 0.0);
  EXPECT_TRUE(t->m_bFinished);
  EXPECT_EQ(Material(torch, 0).specular, applied);
}

TEST_F(ParameterTest, SinusVariesAroundTheFirstKey) {
  CFXTransparency* t = Transparency(
      "VariationType = sinus Variation = 0, 51, 0 NbKeys = 2 Degree0 = 100, 100, 100 "
      "Degree50 = 0, 0, 0",
      entity.get());
  t->SetRate(1);
  t->Update(nullptr, 0, 7.0);
  EXPECT_EQ(t->m_Colour.r, 0.0f);  // no variation: 0, not the key
  // The variation 51 becomes 0.2 and serves both as amplitude and as divisor of the time: 0.2 *
  // sin(7 / 0.2) plus the first key's 100/255. A channel with variation 0 has no such quotient, so
  // red and blue are expected to be 0.
  const float v = 51 * 0.003921569f;
  EXPECT_FLOAT_EQ(t->m_Colour.g, v * std::sin(7.0f / v) + 100 * 0.003921569f);
  EXPECT_EQ(t->m_Colour.b, 0.0f);
}

TEST_F(ParameterTest, TransparencyFieldWarnings) {
  trace->Take();
  CFXTransparency* t = Transparency("Bogus = 1 Speed = 5 NbKeys = 2 Degree0 = 0 Degree9 = 0");
  // The whole trace is compared, so Speed must pass without a warning, and the unknown word must
  // not stop the fields after it from being read.
  EXPECT_EQ(trace->Take(), "** WARNING: CFXTransparency() : Mot inconnu ! (Bogus)\n\r\n");
  EXPECT_EQ(t->m_nKeys, 2);
}

TEST_F(ParameterTest, CopiesStartIdleAtRateThirtyWithTheirOwnTables) {
  CFXTransparency* t =
      Transparency("NbKeys = 2 Degree0 = 255, 0, 0 Degree20 = 0, 0, 255", entity.get());
  // The original gets another rate and is set running, so that a copy taking over either of them
  // would fail the checks below.
  t->SetRate(5);
  t->Update(nullptr, 0, 1.0);
  auto copy = t->Copy(CFXBase::kObject, entity.get());
  EXPECT_EQ(copy->m_nRate, 30);
  EXPECT_FALSE(copy->m_bRunning);
  EXPECT_EQ(copy->m_nOwnerKind, CFXBase::kObject);
  EXPECT_EQ(copy->m_pDriver, entity.get());
  // For an object the entity is held as the driver, and the character pointer stays null.
  EXPECT_EQ(copy->m_pCharacter, nullptr);
  EXPECT_EQ(static_cast<CFXTransparency*>(copy.get())->m_KeyTimes, t->m_KeyTimes);
}

}  // namespace
