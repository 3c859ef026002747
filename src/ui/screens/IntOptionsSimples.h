#pragma once
// The options screen: shadow quality, the general volume with a test voice, subtitles, stereo
// inversion and, from the front end only, the sound device and the display driver. The screen
// edits its own copy of the shell's options; the music level, the test voice's volume and the
// stereo inversion are previewed at once. Quitting after a change asks whether to keep it; kept
// changes go to the configuration file and to the running program. DoModal answers 1.
#include <cstdint>
#include <vector>

#include "common/Strn.h"
#include "ui/screens/IntCarte.h"
#include "ui/screens/MenuJeu.h"
#include "ui/widgets/WidgetInterface.h"

class CIntOptionsSimples : public CWidgetInterface {
 public:
  enum : int32_t {
    kShadowId = 100100,
    kGeneralId = 100104,
    kSubTitlesId = 100116,
    kQuitId = 100118,
    kTestVoiceId = 100204,
    kDisplayCardId = 200102,
    kSoundCardId = 200104,
    kInversionId = 200108,
  };
  // The colour of the card buttons that cannot be used.
  static constexpr uint32_t kDisabledColour = 0xFF000000u | 100u << 16 | 100u << 8 | 100u;

  // templateName: "OptionsSimples"; frontEnd: opened by the home sequencer (the sound device and
  // the display driver can be chosen), else by the in-game menu.
  CIntOptionsSimples(const char* templateName, bool frontEnd);
  ~CIntOptionsSimples() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  // The screen's copy from the shell's options.
  void RestoreFromProfile();
  // Whether the copy differs from the shell's options.
  bool NeedToSave();
  // The copy written to the configuration file and applied to the program.
  void UpdateCurrentProfile();
  void SetNiveauSonMusique();
  void SetNiveauSonVoix();
  void SetNiveauSonBruitage();
  void UpdateSoundCardWidgets();
  void UpdateDisplayCardWidgets();

  // The edited copy.
  int32_t GetShadowSize() const { return m_nShadowSize; }
  int32_t GetShadowLevel() const { return m_nShadowLevel; }
  int32_t GetShadowMode() const { return m_nShadowMode; }
  int32_t GetGeneral() const { return m_nGeneral; }
  bool GetSubTitles() const { return m_bSubTitles; }
  bool GetInversion() const { return m_bInversion; }
  int32_t GetSoundCard() const { return m_nSoundCard; }
  int32_t GetDisplayCard() const { return m_nDisplayCard; }
  int32_t GetTestVoiceChannel() const { return m_nTestVoiceChannel; }
  int32_t GetTestVoiceState() const { return m_nTestVoiceState; }
  const CStrn& GetTestVoiceFile() const { return m_TestVoiceFile; }

 private:
  void PlayTestVoice();
  // Stops and releases the test voice's channel.
  void ReleaseTestVoice();
  void RunDisplayCard();
  void RunSoundCard();
  // The sound device name of an index of the table ("_none_" for -1).
  CStrn SoundCardName(int32_t index);
  void EnableWidget(CWidgetObjet* widget, bool on, bool rollover);

  bool m_bFrontEnd;
  int32_t m_nSoundCard = -1;
  int32_t m_nSoundCardAtOpening = -1;
  int32_t m_nDisplayCard = -1;
  int32_t m_nDisplayCardAtOpening = -1;
  CWidgetObjet* m_pSoundLabel = nullptr;
  CWidgetObjet* m_pDisplayLabel = nullptr;
  CWidgetObjet* m_pInversionToggle = nullptr;
  bool m_bInversion = false;
  int32_t m_nShadowSize = 256;
  int32_t m_nShadowLevel = 1;
  int32_t m_nShadowMode = 1;
  int32_t m_nGeneral = 100;
  int32_t m_nVoices = 100;
  int32_t m_nMusic = 100;
  int32_t m_nEffects = 100;
  int32_t m_nTestVoiceChannel = 1;
  int32_t m_nTestVoiceState = -1;
  CStrn m_TestVoiceFile;
  bool m_bSubTitles = true;
  CWidgetObjet* m_pShadowValue = nullptr;
  CWidgetObjet* m_pGeneralSlider = nullptr;
  CWidgetObjet* m_pSubTitlesToggle = nullptr;
  CWidgetObjet* m_pQuit = nullptr;
  CWidgetObjet* m_pTestVoice = nullptr;
  CWidgetObjet* m_pRollover = nullptr;
  // Set while the copy is being put into the widgets: their own reports are not the player's.
  bool m_bRestoring = false;
  // The drivers and devices as the card screens list them.
  std::vector<CStrn> m_DisplayNames;
  std::vector<CStrn> m_DisplayDescriptions;
};

namespace ui {
// The in-game menu's options step: the screen in game mode, run modally and deleted.
class COptionsStep : public IMenuOptions {
 public:
  bool RunOptions() override;
};
}  // namespace ui
