/*
 * Checks how the engine speaks dialogue lines and plays music, with script, catalog and voice
 * files written to the test's folder. A line is posted as a message, and the next Frame runs the
 * engine, which resolves it to its text, colour and voice file; later frames move the clock on
 * until the voice or the reading time ends. Voices use channel 0 of the fake sound and music uses
 * channel 1. Recorded calls are taken before a step where needed, so that a check covers that step
 * alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../tools/apc/ApcCodec.h"
#include "AdvTestSupport.h"
#include "adventure/AEngine.h"
#include "adventure/AEngineMsg.h"
#include "adventure/DialScript.h"
#include "interp/Engines.h"
#include "platform/MessageBox.h"
#include "sound/Adpcm.h"

namespace {

using interp::kUndefined;
constexpr uint32_t kRate = 22050;

// Chapter 2 of quest 1: its dialogue script and catalog, and the voices they name, in the test's
// folder. Line 7 is spoken by another character (the partner 33), 8 has no voice, 9 is the hero's,
// 12 has no catalog string, 13 names a voice outside the voices folder.
class VoiceTest : public AdvTest {
 protected:
  // The order counts: the files exist before OpenChapter looks for them, and the quest is set
  // before it because the file names carry both numbers, as in Q01C02. The conversation with 33 is
  // opened through a message and takes effect at Run. The last lines clear what this preparation
  // recorded.
  void SetUp() override {
    ASSERT_EQ(Adpcm_Init(ADPCM_LIB_VERSION), ADPCM_OK);
    dialogueDir = catalogDir = voicesDir = soundsDir = m_dir.Path().string() + "/";
    m_dir.Write("Q01C02_C.din",
                "VEXA_DIAL_INFOS\r\n"
                "7 0 \"q1MARAc1\" 0\r\n"
                "8 0 \"\" 0\r\n"
                "9 0 \"q1WENDc2\" 0\r\n"
                "12 0 \"\" 0\r\n"
                "13 0 \"..\\evil\" 0\r\n");
    m_dir.Write("Q01C02_C.cat",
                "VEXA_CATALOG\r\n7 \"Good day\"\r\n8 \"Hello\"\r\n9 \"Who goes?\"\r\n"
                "13 \"Bad\"\r\n");
    Voice("q1MARAc1", 4.9);
    Voice("q1WENDc2", 2.5);
    Voice("theme", 60.0);
    world.player = 9;
    world.entities[33] = 0;
    Engine().LoadPerso(0, 9, 1, 4, kUndefined, kUndefined, true, true, true);
    ASSERT_TRUE(Engine().LoadArea(4));
    Engine().m_nQuest = 1;
    Engine().OpenChapter(2);
    Engine().PostMessage(CAEngineMsg::kDialOnOff, 1, 33);
    Engine().Run();
    world.Take();
    sound.Take();
    Trace();
  }
  // A mono voice of that length: its header and silent codes.
  void Voice(const std::string& name, double seconds) {
    // A byte holds two four-bit samples, so the byte count is rounded up: 2.5 s are 55125 frames
    // and 27563 bytes.
    const auto frames = static_cast<uint32_t>(seconds * kRate);
    std::vector<uint8_t> bytes = apctool::MakeApcHeader(frames, kRate, 0, 0, 0);
    bytes.resize(bytes.size() + (frames + 1) / 2, 0x00);
    m_dir.Write(name + ".apc", std::string(bytes.begin(), bytes.end()));
  }
  // The clock moves before the engine runs. Without an argument no time passes and the frame just
  // delivers the posted messages.
  void Frame(double seconds = 0.0) {
    now += seconds;
    Engine().Run();
  }
  std::vector<std::string> TalkEvents() {
    std::vector<std::string> events;
    for (const std::string& c : world.Take())
      if (c.rfind("SendEvent(", 0) == 0) events.push_back(c);
    return events;
  }
  std::string Path(const char* name) { return m_dir.Path().string() + "/" + name + ".apc"; }
};

// The countdown starts from whole seconds, 4 for a voice of 4.9 s, and picks the length of the
// talk event. The volume is 50 % of 80, thus 40. The posted colour ffffff is replaced by that of
// the speaker.
TEST_F(VoiceTest, AVoiceSetsItsCountdownAndTheSpeakerTalksUntilItEnds) {
  general = 80;
  voices = 50;
  Engine().m_nVoicesLevel = voices;
  Engine().PostMessage(CAEngineMsg::kSubTitle, 7, 0xFFFFFF);
  Frame();
  EXPECT_EQ(Engine().m_fVoiceCountdown, 4.0f);
  EXPECT_EQ(Engine().m_nSubTitleColour, CDialScript::kOtherColour);
  EXPECT_EQ(sound.Take(), (Calls{"InitChannel(0, \"" + Path("q1MARAc1") + "\", 1, 40, false)",
                                 "PlayChannel(0)"}));
  EXPECT_NE(Trace().find("FAB dialwith 33 \n"), std::string::npos);
  CStrnW text;
  uint32_t colour = 0;
  ASSERT_TRUE(Engine().GetSubTitle(text, colour));
  EXPECT_EQ(text, CStrnW(u"Good day"));
  EXPECT_EQ(colour, CDialScript::kOtherColour);

  // Countdown 3 and 2: two-second talk; below 2: one-second talk; the voice ends at 4.9 s.
  std::vector<std::string> talk;
  for (int i = 0; i < 4; ++i) {
    Frame(1.0);
    for (const std::string& e : TalkEvents()) talk.push_back(e);
  }
  EXPECT_EQ(talk, (std::vector<std::string>{"SendEvent(31, 33)", "SendEvent(31, 33)",
                                            "SendEvent(30, 33)", "SendEvent(30, 33)"}));
  const std::string trace = Trace();
  EXPECT_NE(trace.find("send event dial de 2sec a 33 \n"), std::string::npos);
  EXPECT_NE(trace.find("send event dial de 1sec a 33 \n"), std::string::npos);
  // Four seconds have passed and the countdown has run down, yet the line stays, because its end
  // follows the voice of 4.9 s and not the countdown. The fifth second goes past that.
  EXPECT_EQ(Engine().m_nSubTitle, 7u);
  Frame(1.0);
  EXPECT_EQ(TalkEvents(), std::vector<std::string>{});
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);
  EXPECT_EQ(Engine().m_nPendingEntry, kUndefined);
  EXPECT_FALSE(Engine().GetSubTitle(text, colour));
}

TEST_F(VoiceTest, ALongVoiceTalksForFiveSecondsMostOfTheTime) {
  Voice("q1MARAc1", 30.0);
  Engine().PostMessage(CAEngineMsg::kSubTitle, 7, 0xFFFFFF);
  Frame();
  EXPECT_EQ(Engine().m_fVoiceCountdown, 30.0f);
  // The generator is seeded with the same second on every frame: the same draw each time.
  Frame(0.1);
  Frame(0.1);
  const std::vector<std::string> talk = TalkEvents();
  ASSERT_EQ(talk.size(), 2u);
  EXPECT_EQ(talk[0], talk[1]);
  // Event 31 or 32 may come out of the draw, so the test asks that the two frames agree and not
  // for a given value.
  EXPECT_TRUE(talk[0] == "SendEvent(31, 33)" || talk[0] == "SendEvent(32, 33)") << talk[0];
}

TEST_F(VoiceTest, AVoicelessLineEndsAfterItsReadingTime) {
  Engine().PostMessage(CAEngineMsg::kSubTitle, 8, 0xFFFFFF);
  Frame();
  EXPECT_EQ(Engine().m_bNoVoice, 1);
  EXPECT_EQ(sound.Take(), Calls{});  // nothing to play
  // "Hello": 5 × 0.0625 = 0.3125 s.
  Frame(0.25);
  EXPECT_EQ(Engine().m_nSubTitle, 8u);
  EXPECT_NE(Trace().find("send event dial sans voix 0.312500 \n"), std::string::npos);
  // The total of 0.35 s is past the reading time, where the 0.25 s before it was not.
  Frame(0.1);
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);

  // A frozen clock keeps it on screen.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 8, 0xFFFFFF);
  Frame();
  // Fifty seconds of frames follow without using up the reading time; the line ends once the clock
  // runs again.
  Engine().FreezeTime();
  for (int i = 0; i < 5; ++i) Frame(10.0);
  EXPECT_EQ(Engine().m_nSubTitle, 8u);
  Engine().UnFreezeTime();
  Frame(1.0);
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);
}

TEST_F(VoiceTest, WithSubtitlesOffTheVoiceStillPlaysAndEndsTheLine) {
  Engine().DisableSubTitles();
  EXPECT_FALSE(Engine().SubTitlesOn());
  Engine().PostMessage(CAEngineMsg::kSubTitle, 9, 0xFFFFFF);
  Frame();
  CStrnW text;
  uint32_t colour = 0;
  EXPECT_FALSE(Engine().GetSubTitle(text, colour));
  EXPECT_EQ(sound.Take(), (Calls{"InitChannel(0, \"" + Path("q1WENDc2") + "\", 1, 100, false)",
                                 "PlayChannel(0)"}));
  Frame(2.0);
  EXPECT_EQ(Engine().m_nSubTitle, 9u);
  Frame(1.0);
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);
  // A voiceless line has nothing to read: it ends at the next frame.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 8, 0xFFFFFF);
  Frame();
  EXPECT_EQ(Engine().m_nSubTitle, 8u);
  Frame();
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);

  // Switching them on again loads the chapter's catalog.
  Engine().EnableSubTitles();
  Engine().PostMessage(CAEngineMsg::kSubTitle, 8, 0xFFFFFF);
  Frame();
  EXPECT_TRUE(Engine().GetSubTitle(text, colour));
  EXPECT_EQ(text, CStrnW(u"Hello"));
}

TEST_F(VoiceTest, AMissingStringShowsItsNumber) {
  Engine().PostMessage(CAEngineMsg::kSubTitle, 12, 0xFFFFFF);
  Frame();
  CStrnW text;
  uint32_t colour = 0;
  ASSERT_TRUE(Engine().GetSubTitle(text, colour));
  EXPECT_EQ(text, CStrnW(u"[ subtitle #12 not found ]"));
}

// Both messages are handled in the same run. The first voice is opened and released again, which
// accounts for the one ReleaseChannel, and the hero's line remains with his colour and a countdown
// of 2 from 2.5 s.
TEST_F(VoiceTest, ASecondLineReplacesTheFirstAndAnEndOfLineStopsTheVoiceAtOnce) {
  Engine().PostMessage(CAEngineMsg::kSubTitle, 7, 0xFFFFFF);
  Engine().PostMessage(CAEngineMsg::kSubTitle, 9, 0xFFFFFF);
  Frame();
  EXPECT_EQ(Engine().m_nSubTitle, 9u);
  EXPECT_EQ(Engine().m_nSubTitleColour, CDialScript::kHeroColour);
  EXPECT_EQ(Engine().m_fVoiceCountdown, 2.0f);
  EXPECT_EQ(sound.channels[0].path, Path("q1WENDc2"));
  const Calls calls = sound.Take();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseChannel(0)"), 1);

  Engine().PostMessage(CAEngineMsg::kEndOfLine);
  Trace();
  Frame();
  EXPECT_EQ(sound.Take(), (Calls{"StopChannel(0, false)", "ReleaseChannel(0)"}));
  EXPECT_EQ(Engine().m_nSubTitle, kUndefined);
  EXPECT_EQ(Engine().m_fVoiceCountdown, 0.0f);
  EXPECT_NE(Trace().find("INFO: CSndStream::ReleaseChannel(0)...\n"), std::string::npos);
}

TEST_F(VoiceTest, VoiceFilesThatCannotBeUsed) {
  // A name that leaves the voices folder is refused.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 13, 0xFFFFFF);
  Frame();
  // A refused name counts as no voice: nothing goes to the sound and the line is marked voiceless.
  EXPECT_NE(Trace().find("nom de voix refus\xE9 (\"..\\evil\")"), std::string::npos);
  EXPECT_EQ(sound.Take(), Calls{});
  EXPECT_EQ(Engine().m_bNoVoice, 1);

  struct Case {
    const char* name;
    std::string bytes;
    float countdown;
  };
  std::vector<uint8_t> header = apctool::MakeApcHeader(10 * kRate, kRate, 0, 0, 0);
  std::string whole(header.begin(), header.end());
  std::vector<uint8_t> noRate = apctool::MakeApcHeader(10 * kRate, 0, 0, 0, 0);
  // The countdown relies on the codes that are present: 33075 bytes hold 66150 samples, which is 3
  // s at 22050, although the header announces 10. A header cut short or a rate of 0 gives 0.
  const Case cases[] = {
      {"a header cut short", whole.substr(0, 20), 0.0f},
      // Ten seconds announced, three seconds of codes present.
      {"codes cut short", whole + std::string(3 * kRate / 2, '\0'), 3.0f},
      {"a rate of 0", std::string(noRate.begin(), noRate.end()) + std::string(100, '\0'), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_dir.Write("q1MARAc1.apc", c.bytes);
    Engine().PostMessage(CAEngineMsg::kSubTitle, 7, 0xFFFFFF);
    Frame();
    EXPECT_EQ(Engine().m_fVoiceCountdown, c.countdown);
    Engine().UpdateDialogue(true);
    Frame();
  }

  // An uninitialised codec is reported.
  Voice("q1MARAc1", 4.9);
  Adpcm_Reset();
  Trace();
  Engine().PostMessage(CAEngineMsg::kSubTitle, 7, 0xFFFFFF);
  Frame();
  // The codec state is global, so it is started again before the checks.
  Adpcm_Init(ADPCM_LIB_VERSION);
  EXPECT_EQ(Engine().m_fVoiceCountdown, 0.0f);
  EXPECT_NE(Trace().find("codec voix pas initialis\xE9"), std::string::npos);
}

// A missing catalog and a missing script give one box each, and the chapter number is taken over
// all the same, in the engine and in its event server. With subtitles off the catalog is not
// looked for, which leaves one box; EnableSubTitles then tries the catalog and reports in its own
// words.
TEST_F(VoiceTest, OpeningAChapterWithoutItsFilesWarnsAndGoesOn) {
  testsupport::QuietPlatform quiet;
  platform::TakeBoxRecords();
  Engine().OpenChapter(5);
  std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  const std::string dir = m_dir.Path().string() + "/";
  std::u16string expected = u"CAEngine::OpenChapter() :\nimpossible de charger le catalogue '";
  // Widened character by character, which suits a folder path in plain ASCII.
  for (char c : dir + "Q01C05_C.cat'") expected += static_cast<char16_t>(c);
  EXPECT_EQ(boxes[0].text, expected);
  EXPECT_EQ(Engine().m_nChapter, 5u);
  EXPECT_EQ(Engine().m_SrvEvt.m_nChapter, 5u);
  EXPECT_NE(Engine().m_pSessions[2], nullptr);
  // The failed catalog yields no strings; the game goes on.
  Engine().PostMessage(CAEngineMsg::kSubTitle, 8, 0xFFFFFF);
  Frame();
  CStrnW text;
  uint32_t colour = 0;
  ASSERT_TRUE(Engine().GetSubTitle(text, colour));
  EXPECT_EQ(text, CStrnW(u"[ subtitle #8 not found ]"));

  // Subtitles off: no catalog is looked for; switching them on looks for it and warns.
  Engine().DisableSubTitles();
  Engine().OpenChapter(5);
  EXPECT_EQ(platform::TakeBoxRecords().size(), 1u);  // the dialogue script only
  Engine().EnableSubTitles();
  boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  expected = u"CAEngine::EnableSubTitles(): impossible de charger\n'";
  for (char c : dir + "Q01C05_C.cat'") expected += static_cast<char16_t>(c);
  EXPECT_EQ(boxes[0].text, expected);
  Engine().EnableSubTitles();  // already on: nothing
  EXPECT_TRUE(platform::TakeBoxRecords().empty());

  // A malformed catalog counts as one that failed to load.
  m_dir.Write("Q01C06_C.cat", "VEXA_CATALOG\r\n3 no quotes here\r\n");
  Engine().OpenChapter(6);
  boxes = platform::TakeBoxRecords();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes[0].text.find(u"impossible de charger le catalogue"), std::u16string::npos);
}

// The volume is the product of three percentages: 80, 50 and 60 give 24, and with the music level
// at 100 it becomes 48. SetMusicVolume overrides this product and RestoreMusicVolume brings it
// back, so 10 returns to 24.
TEST_F(VoiceTest, MusicOnChannelOne) {
  general = 80;
  music = 50;
  EXPECT_TRUE(Engine().PlayMusic("theme", 60, 2));
  EXPECT_EQ(sound.Take(),
            (Calls{"InitChannel(1, \"" + Path("theme") + "\", 2, 24, false)", "PlayChannel(1)"}));
  uint32_t volume = 0;
  EXPECT_TRUE(Engine().GetMusicVolume(volume));
  EXPECT_EQ(volume, 24u);
  EXPECT_TRUE(Engine().SetMusicVolume(10, true));
  EXPECT_TRUE(Engine().GetMusicVolume(volume));
  EXPECT_EQ(volume, 10u);
  EXPECT_TRUE(Engine().RestoreMusicVolume(false));
  EXPECT_EQ(sound.channels[1].current, 24.0f);
  // A level changed in the options reaches the playing music.
  music = 100;
  EXPECT_TRUE(Engine().ApplyMusicLevel(false));
  EXPECT_EQ(sound.channels[1].current, 48.0f);
  sound.Take();

  // A second piece replaces the first.
  EXPECT_TRUE(Engine().PlayMusic("theme", 100, 0));
  EXPECT_EQ(sound.Take(),
            (Calls{"StopChannel(1, false)", "ReleaseChannel(1)",
                   "InitChannel(1, \"" + Path("theme") + "\", 0, 80, false)", "PlayChannel(1)"}));
  EXPECT_TRUE(Engine().StopMusic(true));
  EXPECT_EQ(sound.ChannelState(1), IAdvSound::kFading);
  // A fading stream still takes a new volume, but a stop, a restore and a volume query treat it as
  // no stream: they answer false and warn. After ReleaseMusic the volume is refused too.
  EXPECT_TRUE(Engine().SetMusicVolume(5, false));  // still fading
  Trace();
  EXPECT_FALSE(Engine().StopMusic(false));
  EXPECT_FALSE(Engine().RestoreMusicVolume(true));
  EXPECT_FALSE(Engine().GetMusicVolume(volume));
  EXPECT_EQ(Trace(),
            "** WARNING: \xE9"
            "chec CAEngine::StopMusic(false) : pas de stream en cours...\n\r\n"
            "** WARNING: \xE9"
            "chec CAEngine::RestoreMusicVolume(true) : pas de stream en cours...\n\r\n"
            "** WARNING: \xE9"
            "chec CAEngine::GetMusicVolume() : pas de stream en cours...\n\r\n");
  Engine().ReleaseMusic();
  EXPECT_EQ(sound.ChannelState(1), IAdvSound::kNoChannel);
  EXPECT_FALSE(Engine().SetMusicVolume(5, false));

  // Missing, refused and outside names.
  EXPECT_FALSE(Engine().PlayMusic("absent", 60, 0));
  EXPECT_FALSE(Engine().PlayMusic("../theme", 60, 0));
  EXPECT_NE(Trace().find("PlayMusic(\"absent\", 60) : \xE9"
                         "chec CSndStream::InitChannel(1, "),
            std::string::npos);

  // With the stream manager down everything answers true and nothing plays.
  sound.managerUp = false;
  sound.Take();
  // A sound system that is down must not look like a failure to the caller: the calls answer true,
  // the volume reads 0 and the channels are left alone.
  EXPECT_TRUE(Engine().GetMusicVolume(volume));
  EXPECT_EQ(volume, 0u);
  EXPECT_TRUE(Engine().PlayMusic("theme", 60, 2));
  EXPECT_TRUE(Engine().StopMusic(false));
  EXPECT_TRUE(Engine().SetMusicVolume(1, false));
  EXPECT_TRUE(Engine().RestoreMusicVolume(false));
  EXPECT_EQ(sound.Take(), Calls{});
}

}  // namespace
