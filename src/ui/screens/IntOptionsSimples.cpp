/*
 * Runs an options screen on a private copy of the shell's settings, so that edits reach the stored
 * options only when the player keeps them. The constructor turns the current display driver and
 * sound device into list indexes, OnInit finds the widgets and pauses the sounds, and
 * RestoreFromProfile fills the copy and shows it. OnEvent then changes the copy and previews some
 * values at once. On quitting, NeedToSave compares the copy with the shell, and the player's
 * answer leads either to UpdateCurrentProfile or back to RestoreFromProfile. The destructor gives
 * up the test voice before it resumes the sounds.
 */
#include "ui/screens/IntOptionsSimples.h"

#include <memory>

#include "common/Log.h"
#include "render/Display.h"
#include "ui/screens/OptionsServices.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Toggle.h"

namespace {

constexpr int32_t kOptionsCursorRollover = 104;
// kShadowText is the first of three consecutive text ids: shadow levels 0, 1 and 2 show texts 42,
// 43 and 44.
constexpr int32_t kShadowText = 42, kLeaveText = 86, kOptionsNoSoundText = 103, kNoDisplayText = 104;
constexpr int32_t kLeaveFlags = 66;
constexpr int32_t kTestVoicePlaying = 100204;
// Stands for "no device" where a device name is expected; UpdateCurrentProfile opens nothing for
// it.
constexpr const char* kNoSound = "_none_";

// Answers 0 when the widget is null or not a toggle. Callers test for 1, so such a widget reads as
// off.
int32_t ToggleState(CWidgetObjet* widget) {
  auto* toggle = dynamic_cast<CWidgetCommutateur*>(widget);
  return toggle ? toggle->GetState() : 0;
}

// A toggle's states are 1 for on and 2 for off, not 1 and 0. A null widget is ignored, since the
// cast then gives null.
void SetToggle(CWidgetObjet* widget, bool on) {
  if (auto* toggle = dynamic_cast<CWidgetCommutateur*>(widget)) toggle->SetState(on ? 1 : 2);
}

}  // namespace

CIntOptionsSimples::CIntOptionsSimples(const char* templateName, bool frontEnd)
    : CWidgetInterface(templateName, -1), m_bFrontEnd(frontEnd) {
  Trace("<CIntOptionsSimples::CIntOptionsSimples()>\n");
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kOptionsCursorRollover);

  int32_t n = 0;
  // Both lists get one entry per node, and a driver without a name gets an empty one, so that an
  // index always means the same driver in the two lists and in the card screen.
  for (CNode* node = DisplayDrivers.GetHead(); node; node = node->GetNext(), ++n) {
    auto* driver = static_cast<CDisplayDriver*>(node);
    m_DisplayNames.emplace_back(driver->GetName() ? driver->GetName() : "");
    m_DisplayDescriptions.push_back(driver->m_sDescription);
    // The first driver of that name wins; the index stays -1 if none matches.
    if (m_nDisplayCard < 0 && m_DisplayNames.back() == DisplayDriverName) m_nDisplayCard = n;
  }
  // The settings hold no card index, so the opening values are kept for NeedToSave to compare
  // with.
  m_nDisplayCardAtOpening = m_nDisplayCard;

  ui::IOptionsSound& sound = ui::OptionsSound();
  // With the device closed, or the configured name not in the table, m_nSoundCard stays -1 and the
  // screen shows the "no sound" text.
  if (sound.IsOpen()) {
    const CStrn configured = ui::OptionsShell().Settings().soundDriver;
    for (int32_t i = 0; i < sound.GetDeviceCount(); ++i) {
      CStrn name;
      bool hardware3D = false, certified = false;
      if (sound.GetDevice(i, name, hardware3D, certified) && name == configured) {
        m_nSoundCard = i;
        break;
      }
    }
  }
  m_nSoundCardAtOpening = m_nSoundCard;
  Trace("</CIntOptionsSimples::CIntOptionsSimples()>\n");
}

CIntOptionsSimples::~CIntOptionsSimples() {
  Trace("<CIntOptionsSimples::~CIntOptionsSimples()>\n");
  ui::IOptionsSound& sound = ui::OptionsSound();
  // The voice is released first, so its channel is already gone when the sounds paused by OnInit
  // start again.
  if (sound.StreamsInitialized()) {
    if (m_nTestVoiceState != -1) ReleaseTestVoice();
    sound.PlayAll(false);
  }
  // Resuming gave the music the level it was started with, whatever this visit kept: in the game
  // the stored General and Musique apply again on every closing, or a level kept on an earlier
  // visit would be lost until the next tune.
  if (ui::IOptionsGame* game = ui::OptionsGame()) game->ApplyMusicLevel();
  Trace("</CIntOptionsSimples::~CIntOptionsSimples()>\n");
}

// Accepts null, so callers can pass the result of a search directly. The rollover is set only when
// enabling; disabling changes nothing but the flag.
void CIntOptionsSimples::EnableWidget(CWidgetObjet* widget, bool on, bool rollover) {
  if (!widget) return;
  widget->SetFlagDeep(on ? 1 : 0);
  if (on && rollover) widget->SetRollover(1, kOptionsCursorRollover);
}

void CIntOptionsSimples::OnInit() {
  Trace("<CIntOptionsSimples::OnInit()>\n");
  m_pRollover = nullptr;
  // Matched by PlayAll in the destructor.
  ui::OptionsSound().PauseAll(false);

  m_pShadowValue = FindWidget(kShadowId);
  m_pGeneralSlider = FindWidget(kGeneralId);
  m_pSubTitlesToggle = FindWidget(kSubTitlesId);
  m_pQuit = FindWidget(kQuitId);
  for (CWidgetObjet* w : {m_pShadowValue, m_pGeneralSlider, m_pSubTitlesToggle, m_pQuit})
    if (w) w->SetRollover(1, kOptionsCursorRollover);
  // These two get no rollover here: UpdateSoundCardWidgets gives it to them when it enables them.
  m_pTestVoice = FindWidget(kTestVoiceId);
  m_pInversionToggle = FindWidget(kInversionId);
  if (m_pQuit) m_pQuit->ForceFocus();
  m_pSoundLabel = FindWidgetByName("IDCARTES3");
  m_pDisplayLabel = FindWidgetByName("IDCARTEG3");

  CWidgetObjet* soundCard = FindWidget(kSoundCardId);
  CWidgetObjet* displayCard = FindWidget(kDisplayCardId);
  auto grey = [](CWidgetObjet* w) {
    if (!w) return;
    w->SetTextColor(kDisabledColour);
    w->SetFlagDeep(0);
  };
  if (m_bFrontEnd) {
    if (soundCard) soundCard->SetRollover(1, kOptionsCursorRollover);
    // Even from the front end the display button is greyed when there is no driver to list.
    if (m_DisplayNames.empty())
      grey(displayCard);
    else if (displayCard)
      displayCard->SetRollover(1, kOptionsCursorRollover);
  } else {
    grey(soundCard);
    grey(displayCard);
  }

  // The three calls below use the widget pointers found above, so they must stay after the
  // searches.
  UpdateSoundCardWidgets();
  UpdateDisplayCardWidgets();
  RestoreFromProfile();
  m_TestVoiceFile = ui::OptionsShell().SoundFolder() + "testvoix.apc";
  Trace("</CIntOptionsSimples::OnInit()>\n");
}

void CIntOptionsSimples::UpdateSoundCardWidgets() {
  const bool on = m_bFrontEnd && m_nSoundCard != -1;
  EnableWidget(m_pInversionToggle, on, true);
  EnableWidget(m_pTestVoice, on, true);
  EnableWidget(m_pGeneralSlider, on, true);
  EnableWidget(FindWidgetByName("IDSNIVEAUSONGENERAL"), on, false);
  EnableWidget(FindWidgetByName("IDINVCAN"), on, false);
  if (!m_pSoundLabel) return;
  // -1 has no name to look up and shows a fixed text instead.
  if (m_nSoundCard == -1) {
    m_pSoundLabel->SetTextId(kOptionsNoSoundText);
    return;
  }
  const CStrnW name(SoundCardName(m_nSoundCard));
  m_pSoundLabel->SetText(name.GetBuffer());
}

void CIntOptionsSimples::UpdateDisplayCardWidgets() {
  if (!m_pDisplayLabel) return;
  // Covers both -1, when no driver matched at opening, and an index past the end of the list.
  if (m_nDisplayCard < 0 || size_t(m_nDisplayCard) >= m_DisplayDescriptions.size()) {
    m_pDisplayLabel->SetTextId(kNoDisplayText);
    return;
  }
  const CStrnW description(m_DisplayDescriptions[size_t(m_nDisplayCard)]);
  m_pDisplayLabel->SetText(description.GetBuffer());
}

// Gives "_none_" also when the sound manager refuses the index, so the result can be stored as it
// is.
CStrn CIntOptionsSimples::SoundCardName(int32_t index) {
  CStrn name;
  bool hardware3D = false, certified = false;
  if (index < 0 || !ui::OptionsSound().GetDevice(index, name, hardware3D, certified))
    return CStrn(kNoSound);
  return name;
}

void CIntOptionsSimples::RestoreFromProfile() {
  Trace("<CIntOptionsSimples::RestoreFromProfile()>\n");
  ui::IOptionsShell& shell = ui::OptionsShell();
  const ui::COptionsSettings app = shell.Settings();
  // While this is set OnEvent drops every event. A stored volume of 75 puts the slider at 7; its
  // report would otherwise come back as 7 * 10 and leave 70 in the copy.
  m_bRestoring = true;
  // Mode 1 means no shadow. The copy then holds size 0 whatever size is stored, and the level
  // follows from the size: 0, 256 and 512 give 0, 1 and 2.
  m_nShadowSize = app.shadow == 1 ? 0 : app.shadowSize;
  m_nShadowMode = app.shadow;
  m_nShadowLevel = m_nShadowSize / 256;
  if (m_pShadowValue) m_pShadowValue->SetTextId(kShadowText + m_nShadowLevel);

  m_nGeneral = app.general;
  m_nVoices = app.voices;
  m_nMusic = app.music;
  m_nEffects = app.effects;
  // The slider's own report of the new value is not a move of the player's: a stored volume that
  // is not a multiple of 10 must not be rounded by merely opening the screen.
  if (auto* slider = dynamic_cast<CWidgetSlider*>(m_pGeneralSlider))
    slider->SetValue(m_nGeneral / 10);
  m_bSubTitles = app.subTitles;
  SetToggle(m_pSubTitlesToggle, m_bSubTitles);

  // The music level is computed from m_nGeneral and m_nMusic, so both must be loaded before this
  // call.
  SetNiveauSonMusique();
  SetNiveauSonVoix();
  SetNiveauSonBruitage();

  // Read from the configuration entry that UpdateCurrentProfile writes, with off as the default,
  // and not from the settings copy used above.
  m_bInversion = shell.GetProfileInt("Sound", "Inversion", 0) != 0;
  SetToggle(m_pInversionToggle, m_bInversion);
  m_bRestoring = false;
  Trace("</CIntOptionsSimples::RestoreFromProfile()>\n");
}

// Previews the music level as a percentage of a percentage: General 80 and Musique 50 give 80 * 50
// / 100 = 40. The division drops the remainder.
void CIntOptionsSimples::SetNiveauSonMusique() {
  Trace("<CIntOptionsSimples::SetNiveauSonMusique()>\n");
  ui::OptionsShell().SetMusicTaskVolume(m_nGeneral * m_nMusic / 100);
  Trace("1\n");
  if (ui::IOptionsGame* game = ui::OptionsGame()) game->ApplyMusicLevel();
  Trace("1\n");
  Trace("</CIntOptionsSimples::SetNiveauSonMusique()>\n");
}

void CIntOptionsSimples::SetNiveauSonVoix() {
  Trace("<CIntOptionsSimples::SetNiveauSonVoix()>\n");
  Trace("</CIntOptionsSimples::SetNiveauSonVoix()>\n");
}

void CIntOptionsSimples::SetNiveauSonBruitage() {
  Trace("<CIntOptionsSimples::SetNiveauSonBruitage()>\n");
  Trace("</CIntOptionsSimples::SetNiveauSonBruitage()>\n");
}

uint8_t CIntOptionsSimples::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  // Reports raised by the widgets while RestoreFromProfile fills them end here, with the same
  // answer as any other event.
  if (m_bRestoring) return 1;
  Trace("<CIntOptionsSimples::OnEvent()>\n");
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case WIDGET_ROLLOVER:
      Trace("\t- \xE9v\xE9nement : WIDGET_ROLLOVER(%d)\n", b);
      if (!widget) break;
      // For a rollover, a is the cursor and b is 1 on entering. The widget remembered in
      // m_pRollover is reset when another one is entered, so it does not stay highlighted if its
      // own leave event never came.
      if (b == 1) {
        ui::InterfaceShell().SetCursor(a);
        widget->NextFrame();
        if (m_pRollover && m_pRollover != widget) m_pRollover->ResetFrame();
        m_pRollover = widget;
      } else {
        widget->ResetFrame();
        m_pRollover = nullptr;
      }
      break;

    case SLIDER_NEWVALUE:
      Trace("\t- \xE9v\xE9nement : SLIDER_NEWVALUE\n");
      if (id != kGeneralId) break;
      Trace("\t- widget : IDNIVEAUSONGENERAL\n");
      // The slider counts in tens: position 7 is a volume of 70. This is the inverse of the
      // division in RestoreFromProfile.
      m_nGeneral = a * 10;
      // The state stays at "playing" after the voice has reached its end, so the channel itself
      // must also be asked before its volume is touched.
      if (m_nTestVoiceState == kTestVoicePlaying) {
        ui::IOptionsSound& sound = ui::OptionsSound();
        if (sound.HasChannel(m_nTestVoiceChannel) && sound.IsChannelPlaying(m_nTestVoiceChannel))
          sound.SetChannelVolume(m_nTestVoiceChannel, m_nGeneral, false);
      }
      SetNiveauSonVoix();
      SetNiveauSonMusique();
      SetNiveauSonBruitage();
      break;

    case COMMUTATEUR_CLIC:
      Trace("\t- \xE9v\xE9nement : COMMUTATEUR_CLIC\n");
      if (id == kSubTitlesId) {
        Trace("\t- widget : IDAFFICHERSOUSTITRES\n");
        m_bSubTitles = ToggleState(widget) == 1;
      } else if (id == kInversionId) {
        // Heard at once if a device is open. Until the player agrees to keep it, only the copy and
        // the sound manager know of it.
        m_bInversion = ToggleState(widget) == 1;
        ui::IOptionsSound& sound = ui::OptionsSound();
        if (sound.IsOpen()) sound.SetReverseStereo(m_bInversion);
      }
      break;

    case BOUTON_CLIC:
      Trace("\t- \xE9v\xE9nement : BOUTON_CLIC\n");
      switch (id) {
        case kShadowId:
          Trace("\t- widget : IDVALEUROMBRE\n");
          // Each click goes round the levels: 0, 1, 2, then 0 again, with sizes 0, 256 and 512.
          // The mode follows the size: 1 for size 0, else 2.
          m_nShadowLevel = (m_nShadowLevel + 1) % 3;
          m_nShadowSize = m_nShadowLevel * 256;
          m_nShadowMode = m_nShadowSize != 0 ? 2 : 1;
          if (m_pShadowValue) m_pShadowValue->SetTextId(kShadowText + m_nShadowLevel);
          break;
        case kTestVoiceId:
          Trace("\t- widget : IDECOUTERGENERAL\n");
          PlayTestVoice();
          break;
        case kQuitId:
          Trace("\t- widget : IDQUITTER\n");
          // Without a change the question is skipped and the screen simply closes. A non-zero
          // answer keeps the changes; 0 puts the stored values back.
          if (NeedToSave()) {
            auto box = std::make_unique<CWidgetMessageBox>("MessageBoxFinOptions", kLeaveText,
                                                           kLeaveFlags);
            if (box->DoModal() != 0) {
              UpdateCurrentProfile();
            } else {
              RestoreFromProfile();
              // The inversion previewed while editing would otherwise stay in the sound
              // manager, unlike the stored setting.
              ui::IOptionsSound& sound = ui::OptionsSound();
              if (sound.IsOpen())
                sound.SetReverseStereo(ui::OptionsShell().Settings().reverseStereo);
            }
          }
          // Set whether the changes were kept or dropped: the result says that the screen was
          // closed, not what was decided.
          m_nResult = 1;
          m_bEndRequest = 1;
          break;
        case kDisplayCardId:
          RunDisplayCard();
          break;
        case kSoundCardId:
          RunSoundCard();
          break;
        default:
          break;
      }
      break;

    default:
      break;
  }
  Trace("</CIntOptionsSimples::OnEvent()>\n");
  return 1;
}

void CIntOptionsSimples::RunDisplayCard() {
  {
    auto screen =
        std::make_unique<CIntCarteGraphique>("Carte", m_nDisplayCard, m_DisplayDescriptions);
    // The answer of DoModal is not used: the screen's index is taken in every case. The inner
    // block destroys the card screen before the focus goes back to the quit button.
    screen->DoModal();
    m_nDisplayCard = screen->GetIndex();
    UpdateDisplayCardWidgets();
  }
  if (m_pQuit) m_pQuit->ForceFocus();
}

void CIntOptionsSimples::RunSoundCard() {
  {
    std::vector<ui::SoundCardRow> rows;
    ui::IOptionsSound& sound = ui::OptionsSound();
    for (int32_t i = 0; i < sound.GetDeviceCount(); ++i) {
      ui::SoundCardRow row;
      // Stopping at the first refusal, rather than skipping it, keeps each row number equal to its
      // device index, which is what GetIndex is later used as.
      if (!sound.GetDevice(i, row.name, row.hardware3D, row.certified)) break;
      rows.push_back(row);
    }
    auto screen = std::make_unique<CIntCarteSon>("Carte", m_nSoundCard, std::move(rows));
    screen->DoModal();
    // Only the index changes here; the device itself is switched in UpdateCurrentProfile if the
    // player keeps the changes.
    m_nSoundCard = screen->GetIndex();
    UpdateSoundCardWidgets();
  }
  if (m_pQuit) m_pQuit->ForceFocus();
}

// To be called only while m_nTestVoiceState is not -1, as both callers check; otherwise the
// channel number may not belong to the test voice.
void CIntOptionsSimples::ReleaseTestVoice() {
  ui::IOptionsSound& sound = ui::OptionsSound();
  sound.StopChannel(m_nTestVoiceChannel, false);
  sound.ReleaseChannel(m_nTestVoiceChannel);
  // The channel is gone: nothing may stop or release it again (it could be another's by then).
  m_nTestVoiceState = -1;
}

void CIntOptionsSimples::PlayTestVoice() {
  ui::IOptionsSound& sound = ui::OptionsSound();
  // A second click restarts the voice. The old channel is given back before a free one is asked
  // for, so the screen never holds two.
  if (m_nTestVoiceState != -1) ReleaseTestVoice();
  const int32_t channel = sound.StreamsInitialized() ? sound.GetFreeChannel() : -1;
  if (channel < 0) {
    Trace(
        "** WARNING: CIntOptionsSimples \xE9"
        "chec CSndStream::GetFreeChannel\n");
    return;
  }
  m_nTestVoiceChannel = channel;
  // On failure the state is still -1, so neither the destructor nor the next click will try to
  // release this channel.
  if (!sound.InitChannel(channel, m_TestVoiceFile, 1, m_nGeneral, 0)) return;
  if (!sound.PlayChannel(channel, true)) {
    m_nTestVoiceState = -1;
    // A channel that will not play is given back rather than held until the program ends.
    if (sound.HasChannel(channel)) sound.ReleaseChannel(channel);
    return;
  }
  sound.SetChannelVolume(channel, m_nGeneral, false);
  // Set only once the voice is playing: from here on the channel must go through ReleaseTestVoice.
  m_nTestVoiceState = kTestVoicePlaying;
}

bool CIntOptionsSimples::NeedToSave() {
  Trace("<CIntOptionsSimples::NeedToSave()>\n");
  const ui::COptionsSettings app = ui::OptionsShell().Settings();
  if (m_nShadowMode != app.shadow) return true;
  // Size 0 is left out because the stored size is not 0 when shadows are off. With mode 1 and a
  // stored 256, comparing 0 with 256 would report a change that nobody made; the mode test above
  // already covers switching on or off.
  if (m_nShadowSize != 0 && m_nShadowSize != app.shadowSize) return true;
  if (m_nGeneral != app.general || m_nVoices != app.voices || m_nMusic != app.music ||
      m_nEffects != app.effects)
    return true;
  if (m_bSubTitles != app.subTitles || m_bInversion != app.reverseStereo) return true;
  // The cards are compared by index with the opening values.
  return m_nSoundCard != m_nSoundCardAtOpening || m_nDisplayCard != m_nDisplayCardAtOpening;
}

void CIntOptionsSimples::UpdateCurrentProfile() {
  Trace("<CIntOptionsSimples::UpdateCurrentProfile()>\n");
  ui::IOptionsShell& shell = ui::OptionsShell();
  ui::COptionsSettings app = shell.Settings();

  // With shadows off, 256 is written instead of 0, and the "Shadow" entry alone says that they are
  // off.
  shell.WriteProfileInt("Display", "ShadowSize", m_nShadowSize == 0 ? 256 : m_nShadowSize);
  shell.WriteProfileInt("Display", "Shadow", m_nShadowSize != 0 ? 2 : 1);
  shell.WriteProfileInt("Sound", "General", m_nGeneral);
  shell.WriteProfileInt("Sound", "Voices", m_nVoices);
  shell.WriteProfileInt("Sound", "Musique", m_nMusic);
  shell.WriteProfileInt("Sound", "Bruitage", m_nEffects);
  shell.WriteProfileInt("Display", "Sous Titres", m_bSubTitles ? 1 : 0);

  ui::IOptionsGame* game = ui::OptionsGame();
  if (game) {
    if (m_bSubTitles)
      game->EnableSubTitles();
    else
      game->DisableSubTitles();
  }
  // The shell's flag follows in both cases, so that the next opening compares with what holds.
  app.subTitles = m_bSubTitles;

  // Compares with the old shadow values still in app, so this must run before they are overwritten
  // below.
  if ((m_nShadowMode != app.shadow || m_nShadowSize != app.shadowSize) && game &&
      game->HasRenderer()) {
    // The renderer is given a size of 1 rather than 0 when shadows are off.
    const int32_t size = m_nShadowSize == 0 ? 1 : m_nShadowSize;
    game->SetRenderShadowType(m_nShadowMode, size, size);
    game->SetWarpShadowType(m_nShadowMode, size, size);
    game->AttachWarpMan();
  }
  // The sliders only previewed the music level; the kept General and Musique reach the game's
  // music when the screen closes (see the destructor).
  app.shadow = m_nShadowMode;
  // Same rule as the "ShadowSize" entry: off is stored as 256, never as the copy's 0.
  app.shadowSize = m_nShadowMode == 1 ? 256 : m_nShadowSize;
  app.general = m_nGeneral;
  app.voices = m_nVoices;
  app.music = m_nMusic;
  app.effects = m_nEffects;

  shell.WriteProfileInt("Sound", "Inversion", m_bInversion ? 1 : 0);
  app.reverseStereo = m_bInversion;

  if (m_bFrontEnd) {
    // Without a valid index the name "display" is written instead. In the game neither driver name
    // is touched.
    const bool display = m_nDisplayCard >= 0 && size_t(m_nDisplayCard) < m_DisplayNames.size();
    shell.WriteProfileString("Display", "display drv",
                             display ? m_DisplayNames[size_t(m_nDisplayCard)] : CStrn("display"));
    app.soundDriver = SoundCardName(m_nSoundCard);
    shell.WriteProfileString("Sound", "sound drv", app.soundDriver);
  }
  // Hands the whole set back to the shell, so every change to app must be made above this line.
  shell.SetSettings(app);

  if (m_bFrontEnd) {
    ui::IOptionsSound& sound = ui::OptionsSound();
    const CStrn& name = app.soundDriver;
    // An empty name or "_none_" means that no device is to be opened.
    const bool wanted = !name.IsEmpty() && name != kNoSound;
    // The device of that name, else the first.
    auto open = [&] {
      int32_t index = 0;
      for (int32_t i = 0; i < sound.GetDeviceCount(); ++i) {
        CStrn device;
        bool hardware3D = false, certified = false;
        if (sound.GetDevice(i, device, hardware3D, certified) && device == name) {
          index = i;
          break;
        }
      }
      if (sound.OpenDevice(index, true)) sound.InitializeStreams();
    };
    if (sound.IsOpen()) {
      sound.SetReverseStereo(m_bInversion);
      // The device is reopened only if its name has changed and the table has a device to offer.
      // Choosing "_none_" closes the current one and opens nothing.
      if (name != sound.GetDeviceName() && sound.GetDeviceCount() > 0) {
        sound.CloseDevice();
        if (sound.StreamsInitialized()) sound.ExitStreams();
        if (wanted) open();
      }
    } else if (wanted) {
      open();
    }
  }
  Trace("</CIntOptionsSimples::UpdateCurrentProfile()>\n");
}

// The temporary screen lives until the end of the statement, so its destructor has resumed the
// sounds before the caller gets the answer.
bool ui::COptionsStep::RunOptions() {
  return std::make_unique<CIntOptionsSimples>("OptionsSimples", false)->DoModal() != 0;
}
