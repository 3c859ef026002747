/*
 * Lets the options screens read and change the program's settings, which live in CApp's static
 * members. Settings copies them into a struct; SetSettings writes every field back and then
 * updates the sound module, so a caller should start from Settings and alter only what changed.
 * Storing values in the profile is a separate step through the profile calls.
 */
#include "app/AppOptions.h"

#include "app/App.h"
#include "app/AppSound.h"
#include "app/MusicTask.h"
#include "ui/screens/OptionsServices.h"

namespace {

class CAppOptionsShell : public ui::IOptionsShell {
 public:
  ui::COptionsSettings Settings() override {
    ui::COptionsSettings s;
    s.shadow = CApp::Shadow;
    s.shadowSize = CApp::ShadowSize;
    s.general = CApp::VolumeGeneral;
    s.voices = CApp::VolumeVoices;
    s.music = CApp::VolumeMusic;
    s.effects = CApp::VolumeEffects;
    s.subTitles = CApp::SubTitles;
    s.reverseStereo = CApp::ReverseStereo;
    s.soundDriver = CApp::SoundDriver;
    return s;
  }
  void SetSettings(const ui::COptionsSettings& s) override {
    CApp::Shadow = s.shadow;
    CApp::ShadowSize = s.shadowSize;
    CApp::VolumeGeneral = s.general;
    CApp::VolumeVoices = s.voices;
    CApp::VolumeMusic = s.music;
    CApp::VolumeEffects = s.effects;
    CApp::SubTitles = s.subTitles;
    CApp::ReverseStereo = s.reverseStereo;
    CApp::SoundDriver = s.soundDriver;
    // The engines read the volumes from the sound module's copy.
    ApplySoundSettings();
  }
  int32_t GetProfileInt(const char* section, const char* key, int32_t defaultValue) override {
    return CApp::GetProfileInt(section, key, defaultValue, false);
  }
  void WriteProfileInt(const char* section, const char* key, int32_t value) override {
    CApp::WriteProfileInt(section, key, value, false);
  }
  void WriteProfileString(const char* section, const char* key, const char* text) override {
    CApp::WriteProfileString(section, key, text, false);
  }
  CStrn SoundFolder() override { return CApp::GetDataPath(CApp::PATH_SOUND); }
  bool SetMusicTaskVolume(int32_t volume) override {
    // The cast gives null both when no task has this name and when one of another type does;
    // either way the caller gets false.
    auto* music = dynamic_cast<CMusicTask*>(CApp::FindTaskByName("MusicTask"));
    if (!music) return false;
    // Negative volumes become 0 first: unclamped, -1 would turn into 4294967295 in the unsigned
    // cast. No upper limit is applied here.
    music->SetVolume(uint32_t(volume < 0 ? 0 : volume), false);
    return true;
  }
};
CAppOptionsShell optionsShell;

}  // namespace

ui::IOptionsShell& OptionsShellService() { return optionsShell; }
