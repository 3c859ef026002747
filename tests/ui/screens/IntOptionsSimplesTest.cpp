// The options screen: the shadow cycle and its texts, the widgets by mode and device, keeping
// changes (every key of the configuration file, the sound device switched in order, the running
// game's shadows and subtitles), leaving without change or refusing it, the test voice on the
// stream channels, and the trace of a slider move.
#include <gtest/gtest.h>

#include "OptionsFixture.h"
#include "ui/screens/IntCarte.h"
#include "ui/widgets/Listbox.h"

namespace {

using namespace uitest;

// The tests share one pattern: write the configuration file, build the screen on it, drive it
// through its widgets, then compare the screen's getters, the file and the call log. The log is
// cleared just before the step under test where calls made while building or preparing the screen
// would otherwise mix with the expected ones.
class IntOptionsSimplesTest : public OptionsFixture {
 protected:
  // The settings file, read into the shell's settings.
  void Settings(const std::string& display, const std::string& soundSection) {
    // Both arguments are pasted in as section bodies, so a caller gives several keys by joining
    // them with a newline, as in "Shadow=1\nShadowSize=512".
    Ini("[Display]\n" + display + "\n[Sound]\n" + soundSection + "\n");
  }
  // The widget found is used without a check, so the id must exist on the screen.
  static int32_t TextId(CWidgetInterface& screen, int32_t id) {
    return screen.FindWidget(id)->GetTextId();
  }
  static std::u16string Text(CWidgetObjet* w) { return std::u16string(w->GetText().GetBuffer()); }
};

TEST_F(IntOptionsSimplesTest, ShadowButtonCyclesOffThenTwoSizesWithTheirTexts) {
  // What one press must leave behind: the button's text id, the size and the mode. Off is size 0
  // with mode 1; both sizes go with mode 2.
  struct Step {
    int32_t text, size, mode;
  };
  // The first case stores a size of 512 but opens as off, since Shadow=1 decides, and its first
  // press gives 256. The second opens on 1024 with a text of its own, 46; a press leaves it for
  // 512, and the cycle then runs through off to 256 without coming back to 1024.
  const struct {
    const char* name;
    const char* ini;
    int32_t openingText;
    std::vector<Step> presses;
  } cases[] = {
      {"off", "Shadow=1\nShadowSize=512", 42, {{43, 256, 2}, {44, 512, 2}, {42, 0, 1}}},
      {"stored 1024", "Shadow=2\nShadowSize=1024", 46, {{44, 512, 2}, {42, 0, 1}, {43, 256, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.ini, "sound drv=Carte A");
    CIntOptionsSimples screen("OptionsSimples", true);
    ASSERT_TRUE(screen.Init());
    EXPECT_EQ(TextId(screen, CIntOptionsSimples::kShadowId), c.openingText);
    // The presses add up on one screen: a row is expected from the state the row before it left.
    for (const Step& s : c.presses) {
      Click(screen, CIntOptionsSimples::kShadowId);
      EXPECT_EQ(TextId(screen, CIntOptionsSimples::kShadowId), s.text);
      EXPECT_EQ(screen.GetShadowSize(), s.size);
      EXPECT_EQ(screen.GetShadowMode(), s.mode);
    }
  }
}

TEST_F(IntOptionsSimplesTest, WidgetsFollowTheModeAndTheChosenDevice) {
  // The card buttons depend on the front end alone, so a player without a device can still choose
  // one. The sound widgets need both the front end and an open device, which is why the third case
  // has a device and still expects them disabled.
  const struct {
    const char* name;
    bool frontEnd, soundOpen;
    bool cards, soundWidgets;
    int32_t labelText;  // 0: the device's name
  } cases[] = {
      {"front end with a device", true, true, true, true, 0},
      {"front end, no device", true, false, true, false, 103},
      {"game mode", false, true, false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings("Shadow=2", "sound drv=Carte B");
    // Set before the screen is built, because the widgets' state is checked right after Init.
    sound.open = c.soundOpen;
    CIntOptionsSimples screen("OptionsSimples", c.frontEnd);
    ASSERT_TRUE(screen.Init());
    for (int32_t id : {CIntOptionsSimples::kDisplayCardId, CIntOptionsSimples::kSoundCardId}) {
      EXPECT_EQ(screen.FindWidget(id)->IsEnabled(), c.cards) << id;
      // The comparison is itself a bool, so it checks both ways: a disabled card has the disabled
      // colour, and an enabled one must not have it.
      EXPECT_EQ(screen.FindWidget(id)->GetTextColor() == CIntOptionsSimples::kDisabledColour,
                !c.cards)
          << id;
    }
    for (int32_t id : {CIntOptionsSimples::kGeneralId, CIntOptionsSimples::kTestVoiceId,
                       CIntOptionsSimples::kInversionId})
      EXPECT_EQ(screen.FindWidget(id)->IsEnabled(), c.soundWidgets) << id;
    for (const char* name : {"IDSNIVEAUSONGENERAL", "IDINVCAN"})
      EXPECT_EQ(screen.FindWidgetByName(name)->IsEnabled(), c.soundWidgets) << name;
    for (int32_t id : {CIntOptionsSimples::kShadowId, CIntOptionsSimples::kSubTitlesId,
                       CIntOptionsSimples::kQuitId})
      EXPECT_TRUE(screen.FindWidget(id)->IsEnabled()) << id;
    CWidgetObjet* label = screen.FindWidgetByName("IDCARTES3");
    if (c.labelText != 0)
      EXPECT_EQ(label->GetTextId(), c.labelText);
    else
      EXPECT_EQ(Text(label), u"Carte B");
    // The display the fixture opened is the driver in use; its description is shown.
    EXPECT_EQ(screen.GetDisplayCard(), 0);
    EXPECT_FALSE(screen.FindWidgetByName("IDCARTEG3")->GetText().IsEmpty());
    EXPECT_TRUE(screen.FindWidget(CIntOptionsSimples::kQuitId)->IsFocused());
  }
}

TEST_F(IntOptionsSimplesTest, KeepingChangesWritesEveryKeyAndSwitchesTheSoundDevice) {
  Settings("Shadow=1\nShadowSize=256\nSous Titres=1",
           "sound drv=Carte A\nGeneral=80\nVoices=70\nMusique=60\nBruitage=50\nInversion=0");
  CIntOptionsSimples screen("OptionsSimples", true);
  ASSERT_TRUE(screen.Init());
  EXPECT_EQ(screen.GetSoundCard(), 0);
  // The file starts with shadows off, so the first press gives 256 and the second 512. That is why
  // 512 and mode 2 are expected in the file below.
  Click(screen, CIntOptionsSimples::kShadowId);
  Click(screen, CIntOptionsSimples::kShadowId);
  // State 2 of a switch is off and state 1 is on: subtitles go from 1 to 0 in the file, and
  // inversion from 0 to 1.
  Toggle(screen, CIntOptionsSimples::kSubTitlesId, 2);
  Toggle(screen, CIntOptionsSimples::kInversionId, 1);
  // The slider counts in tens: position 3 replaces the stored general volume of 80 with 30.
  screen.OnEvent(screen.FindWidget(CIntOptionsSimples::kGeneralId), SLIDER_NEWVALUE, 3, 0);

  // The sound-card screen opens on device A (row 1); the player picks B (row 2) and validates.
  AnswerModals([](GTask& top) {
    auto* carte = dynamic_cast<CIntCarteSon*>(&top);
    // Throwing stops the handler before it uses a null pointer when some other task is on top.
    if (!carte) throw std::runtime_error("not the sound-card screen");
    auto* list = dynamic_cast<CWidgetListbox*>(carte->FindWidget(CIntCarte::kListId));
    // Row 0 of the list is the no-sound row, so a device's row is its index plus one: device 0 is
    // on row 1, and choosing row 2 gives device 1.
    EXPECT_EQ(list->GetSelection(), 1);
    list->Select(2, 1);
    // Validates through the list's event, with no widget given; the no-sound test goes through the
    // validate button instead.
    carte->OnEvent(nullptr, WIDGET_VALIDER, 0, 0);
  });
  Click(screen, CIntOptionsSimples::kSoundCardId);
  EXPECT_EQ(screen.GetSoundCard(), 1);
  EXPECT_EQ(Text(screen.FindWidgetByName("IDCARTES3")), u"Carte B");
  EXPECT_TRUE(screen.FindWidget(CIntOptionsSimples::kQuitId)->IsFocused());

  // This drops the inversion call made by the toggle. The SetReverseStereo expected further down
  // is therefore a second one, sent when the changes are kept.
  log.clear();
  // Answer 3 keeps the changes and answer 4 refuses them. It is set before the click, which has
  // dealt with the question by the time it returns.
  AnswerBox(3);
  Click(screen, CIntOptionsSimples::kQuitId);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(screen.m_nResult, 1);
  EXPECT_EQ(screen.m_bEndRequest, 1);

  // The voice, music and effects volumes were not touched and must keep their stored values. The
  // display driver was not in the file at all, so its value has to come from the screen.
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } keys[] = {
      {"Display", "ShadowSize", "512"},
      {"Display", "Shadow", "2"},
      {"Sound", "General", "30"},
      {"Sound", "Voices", "70"},
      {"Sound", "Musique", "60"},
      {"Sound", "Bruitage", "50"},
      {"Display", "Sous Titres", "0"},
      {"Sound", "Inversion", "1"},
      {"Display", "display drv", "display"},
      {"Sound", "sound drv", "Carte B"},
  };
  for (const auto& k : keys) EXPECT_EQ(IniString(k.section, k.key), k.value) << k.key;
  // The shell holds the new options.
  EXPECT_EQ(CApp::Shadow, 2);
  EXPECT_EQ(CApp::ShadowSize, 512);
  EXPECT_EQ(CApp::VolumeGeneral, 30);
  EXPECT_FALSE(CApp::SubTitles);
  EXPECT_TRUE(CApp::ReverseStereo);
  EXPECT_EQ(std::string(CApp::SoundDriver.GetBuffer()), "Carte B");
  // The whole list is compared, so order counts: the old device is closed and its streams ended
  // before device 1 is opened, and the streams start again on the new device.
  EXPECT_EQ(SoundLog(),
            (std::vector<std::string>{"sound SetReverseStereo 1", "sound CloseDevice Carte A",
                                      "sound ExitStreams", "sound OpenDevice 1 3D",
                                      "sound InitializeStreams"}));
}

TEST_F(IntOptionsSimplesTest, TheNoSoundRowWritesNoneAndClosesTheDevice) {
  Settings("Shadow=1", "sound drv=Carte B");
  // Names the device in use, which the CloseDevice line expected below must carry.
  sound.inUse = "Carte B";
  CIntOptionsSimples screen("OptionsSimples", true);
  ASSERT_TRUE(screen.Init());
  AnswerModals([](GTask& top) {
    auto* carte = dynamic_cast<CIntCarteSon*>(&top);
    if (!carte) throw std::runtime_error("not the sound-card screen");
    dynamic_cast<CWidgetListbox*>(carte->FindWidget(CIntCarte::kListId))->Select(0, 1);
    carte->OnEvent(carte->FindWidget(CIntCarte::kValidateId), BOUTON_CLIC, 0, 0);
  });
  Click(screen, CIntOptionsSimples::kSoundCardId);
  // Row 0 gives index -1, and the label takes text 103, the same as when the front end opens with
  // no device.
  EXPECT_EQ(screen.GetSoundCard(), -1);
  EXPECT_EQ(screen.FindWidgetByName("IDCARTES3")->GetTextId(), 103);
  EXPECT_FALSE(screen.FindWidget(CIntOptionsSimples::kTestVoiceId)->IsEnabled());

  log.clear();
  AnswerBox(3);
  Click(screen, CIntOptionsSimples::kQuitId);
  EXPECT_EQ(IniString("Sound", "sound drv"), "_none_");
  // The inversion is sent although it was not changed, and no OpenDevice or InitializeStreams
  // follows the close.
  EXPECT_EQ(SoundLog(),
            (std::vector<std::string>{"sound SetReverseStereo 0", "sound CloseDevice Carte B",
                                      "sound ExitStreams"}));
  EXPECT_FALSE(sound.open);
}

TEST_F(IntOptionsSimplesTest, LeavingWithoutChangeAsksNothingAndRefusingPutsTheCopyBack) {
  // A stored volume that is not a multiple of 10 is no change of the player's.
  Settings("Shadow=2\nShadowSize=256", "sound drv=Carte A\nGeneral=75\nInversion=0");
  {
    CIntOptionsSimples screen("OptionsSimples", true);
    ASSERT_TRUE(screen.Init());
    // The volume stays at 75 instead of being rounded to one of the slider's tens, so leaving
    // finds nothing to ask about.
    EXPECT_EQ(screen.GetGeneral(), 75);
    AnswerBox(3);
    Click(screen, CIntOptionsSimples::kQuitId);
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(screen.m_nResult, 1);
    EXPECT_EQ(screen.m_bEndRequest, 1);
  }

  CIntOptionsSimples screen("OptionsSimples", true);
  ASSERT_TRUE(screen.Init());
  log.clear();
  Toggle(screen, CIntOptionsSimples::kInversionId, 1);
  Click(screen, CIntOptionsSimples::kShadowId);
  // The toggle reaches the sound manager at once, before any question, so refusing the changes has
  // to undo it there too.
  EXPECT_EQ(SoundLog(), std::vector<std::string>{"sound SetReverseStereo 1"});
  AnswerBox(4);
  Click(screen, CIntOptionsSimples::kQuitId);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(screen.m_nResult, 1);
  // The copy is the shell's again, and so is the sound manager's inversion.
  EXPECT_FALSE(screen.GetInversion());
  EXPECT_EQ(screen.GetShadowSize(), 256);
  EXPECT_EQ(dynamic_cast<CWidgetCommutateur*>(screen.FindWidget(CIntOptionsSimples::kInversionId))
                ->GetState(),
            2);
  // The log was not cleared after the toggle, so it holds the toggle's call followed by the one
  // that undoes it.
  EXPECT_EQ(SoundLog(),
            (std::vector<std::string>{"sound SetReverseStereo 1", "sound SetReverseStereo 0"}));
  // The file keeps its values, although the press had moved the size from 256 to 512 on the
  // screen.
  EXPECT_EQ(IniString("Sound", "Inversion"), "0");
  EXPECT_EQ(IniString("Display", "ShadowSize"), "256");
}

TEST_F(IntOptionsSimplesTest, InGameKeptChangesReachTheRendererAndTheEngine) {
  // Gives the screen a running game to apply the kept changes to; the screens below are built in
  // game mode.
  ui::SetOptionsGame(&game);
  const struct {
    const char* name;
    const char* ini;
    int presses;
    bool renderer;
    // The calls expected once the changes are kept, in order. Shadows go from off to 256 in one
    // press, hence "2 256 256"; without a renderer the subtitle call is the only one left.
    std::vector<std::string> calls;
  } cases[] = {
      {"shadows on",
       "Shadow=1\nSous Titres=1",
       1,
       true,
       {"game DisableSubTitles", "game RenderShadow 2 256 256", "game WarpShadow 2 256 256",
        "game AttachWarpMan"}},
      // Off is given to the renderer as a size of 1.
      {"shadows off",
       "Shadow=2\nShadowSize=512\nSous Titres=1",
       1,
       true,
       {"game DisableSubTitles", "game RenderShadow 1 1 1", "game WarpShadow 1 1 1",
        "game AttachWarpMan"}},
      {"no renderer", "Shadow=1\nSous Titres=1", 1, false, {"game DisableSubTitles"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(c.ini, "sound drv=Carte A");
    game.renderer = c.renderer;
    CIntOptionsSimples screen("OptionsSimples", false);
    ASSERT_TRUE(screen.Init());
    for (int i = 0; i < c.presses; ++i) Click(screen, CIntOptionsSimples::kShadowId);
    Toggle(screen, CIntOptionsSimples::kSubTitlesId, 2);
    // Cleared after the toggle, so the DisableSubTitles expected here comes from keeping the
    // changes and not from the switch itself.
    log.clear();
    AnswerBox(3);
    Click(screen, CIntOptionsSimples::kQuitId);
    std::vector<std::string> calls = Only({"game "});
    // The screen's own music level preview is not what is checked here.
    std::erase(calls, "game ApplyMusicLevel");
    EXPECT_EQ(calls, c.calls);
    // Game mode writes no driver and leaves the device alone.
    EXPECT_EQ(IniString("Sound", "sound drv"), "Carte A");
    // The settings above name no display driver, so the key must still be missing after the
    // changes are kept.
    EXPECT_EQ(IniString("Display", "display drv"), "<absent>");
    EXPECT_TRUE(SoundLog().empty());
  }
}

TEST_F(IntOptionsSimplesTest, TheTestVoicePlaysOnAFreshChannelEachPress) {
  // Written directly because Settings has no [Paths] section, and the voice's file name is built
  // from its Sound key.
  Ini("[Paths]\nSound=VOIX\n[Sound]\nsound drv=Carte A\nGeneral=60\n");
  {
    CIntOptionsSimples screen("OptionsSimples", true);
    ASSERT_TRUE(screen.Init());
    const std::string file = std::string(screen.GetTestVoiceFile().GetBuffer());
    EXPECT_EQ(file, "VOIX\\testvoix.apc");
    // Opening the screen pauses the channels; its destructor starts them again, as checked at the
    // end.
    EXPECT_EQ(SoundLog(), std::vector<std::string>{"sound PauseAll 0"});
    log.clear();
    Click(screen, CIntOptionsSimples::kTestVoiceId);
    Click(screen, CIntOptionsSimples::kTestVoiceId);
    // The slider moves the playing voice's volume at once.
    screen.OnEvent(screen.FindWidget(CIntOptionsSimples::kGeneralId), SLIDER_NEWVALUE, 4, 0);
    // Expected twice, since the second press stops and releases channel 0 and then sets it up
    // again. The 60 is the stored general volume; the slider's position 4 later makes it 40.
    const std::string init = "sound InitChannel 0 " + file + " 1 60 0";
    EXPECT_EQ(SoundLog(),
              (std::vector<std::string>{
                  init, "sound PlayChannel 0 1", "sound SetChannelVolume 0 60 0",
                  "sound StopChannel 0 0", "sound ReleaseChannel 0", init, "sound PlayChannel 0 1",
                  "sound SetChannelVolume 0 60 0", "sound SetChannelVolume 0 40 0"}));
    EXPECT_EQ(screen.GetTestVoiceState(), 100204);
    log.clear();
  }
  // The destructor stops the voice and plays every channel again.
  EXPECT_EQ(SoundLog(), (std::vector<std::string>{"sound StopChannel 0 0", "sound ReleaseChannel 0",
                                                  "sound PlayAll 0"}));
}

TEST_F(IntOptionsSimplesTest, TheTestVoiceWithoutAFreeChannelOrThatWillNotPlay) {
  Settings("Shadow=1", "sound drv=Carte A");
  {
    sound.channels[0] = sound.channels[1] = true;
    CIntOptionsSimples screen("OptionsSimples", true);
    ASSERT_TRUE(screen.Init());
    log.clear();
    // The search starts from this length, so a warning traced earlier cannot satisfy the check.
    const size_t traced = Traced().size();
    Click(screen, CIntOptionsSimples::kTestVoiceId);
    EXPECT_TRUE(SoundLog().empty());
    // The literal is split because a hex escape takes in as many hex digits as follow it, and the
    // "c" of "chec" is one.
    EXPECT_NE(Traced().find("** WARNING: CIntOptionsSimples \xE9"
                            "chec CSndStream::GetFreeChannel\n",
                            traced),
              std::string::npos);
    EXPECT_EQ(screen.GetTestVoiceState(), -1);
  }
  // A channel that will not play is given back at once: the destructor has nothing to stop.
  sound.channels[0] = sound.channels[1] = false;
  sound.playSucceeds = false;
  {
    CIntOptionsSimples screen("OptionsSimples", true);
    ASSERT_TRUE(screen.Init());
    Click(screen, CIntOptionsSimples::kTestVoiceId);
    EXPECT_EQ(screen.GetTestVoiceState(), -1);
    EXPECT_FALSE(sound.channels[0]);
    log.clear();
  }
  EXPECT_EQ(SoundLog(), std::vector<std::string>{"sound PlayAll 0"});
}

TEST_F(IntOptionsSimplesTest, TheTraceOfOneSliderMove) {
  ui::SetOptionsGame(&game);
  Settings("Shadow=1", "sound drv=Carte A");
  CIntOptionsSimples screen("OptionsSimples", true);
  ASSERT_TRUE(screen.Init());
  // Only the trace written after this point is compared, and compared whole, so an extra or
  // missing line fails the test.
  const size_t start = Traced().size();
  log.clear();
  screen.OnEvent(screen.FindWidget(CIntOptionsSimples::kGeneralId), SLIDER_NEWVALUE, 7, 0);
  const char* lines[] = {
      "<CIntOptionsSimples::OnEvent()>\n",
      "\t- \xE9v\xE9nement : SLIDER_NEWVALUE\n",
      "\t- widget : IDNIVEAUSONGENERAL\n",
      "<CIntOptionsSimples::SetNiveauSonVoix()>\n",
      "</CIntOptionsSimples::SetNiveauSonVoix()>\n",
      "<CIntOptionsSimples::SetNiveauSonMusique()>\n",
      "1\n",
      "1\n",
      "</CIntOptionsSimples::SetNiveauSonMusique()>\n",
      "<CIntOptionsSimples::SetNiveauSonBruitage()>\n",
      "</CIntOptionsSimples::SetNiveauSonBruitage()>\n",
      "</CIntOptionsSimples::OnEvent()>\n",
  };
  std::string expected;
  // The trace adds "\r\n" after a text that already ends in "\n", so both are expected.
  for (const char* line : lines) expected += std::string(line) + "\r\n";
  EXPECT_EQ(Traced().substr(start), expected);
  EXPECT_EQ(screen.GetGeneral(), 70);
  // With a game set, moving the general slider applies the music level at once, before the changes
  // are kept.
  EXPECT_EQ(Only({"game "}), std::vector<std::string>{"game ApplyMusicLevel"});
}

}  // namespace
