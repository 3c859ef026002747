#pragma once
// Support for the options screen's tests: a recording sound manager with its two stream channels,
// a recording running game, the "OptionsSimples", "MessageBoxFinOptions" and "Carte" templates
// with their sprites and texts, and the answers given to the modal screens the options open.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "ui/screens/IntOptionsSimples.h"
#include "ui/screens/OptionsServices.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/Toggle.h"

namespace uitest {

// Keeps just enough state to refuse calls made in the wrong order: streams need an open device,
// and a channel needs streams. Calls that act are logged before their checks, so a refused call
// also shows in the log; plain queries are not logged.
class RecOptionsSound : public ui::IOptionsSound {
 public:
  struct Device {
    std::string name;
    bool hardware3D = false, certified = false;
  };
  explicit RecOptionsSound(EventLog& log) : m_log(log) {}

  bool IsOpen() override { return open; }
  int32_t GetDeviceCount() override { return int32_t(devices.size()); }
  bool GetDevice(int32_t n, CStrn& name, bool& hardware3D, bool& certified) override {
    if (n < 0 || n >= GetDeviceCount()) return false;
    name = devices[size_t(n)].name.c_str();
    hardware3D = devices[size_t(n)].hardware3D;
    certified = devices[size_t(n)].certified;
    return true;
  }
  CStrn GetDeviceName() override { return CStrn(inUse.c_str()); }
  // A refusal leaves `open` and `inUse` as they were. `want3D` is only recorded, never compared
  // with the device's own 3D flag.
  bool OpenDevice(int32_t index, bool want3D) override {
    Log("OpenDevice " + std::to_string(index) + (want3D ? " 3D" : " 2D"));
    if (!opens || index < 0 || index >= GetDeviceCount()) return false;
    open = true;
    inUse = devices[size_t(index)].name;
    return true;
  }
  // Clears `open` alone: `inUse` still names the closed device, and streams and channels stay up
  // until ExitStreams is called.
  void CloseDevice() override {
    Log("CloseDevice " + inUse);
    open = false;
  }
  void SetReverseStereo(bool flag) override { Log("SetReverseStereo " + std::to_string(flag)); }
  bool StreamsInitialized() override { return streams; }
  // Succeeds exactly when a device is open. With the device closed it also leaves `streams` false,
  // whatever it was before.
  bool InitializeStreams() override {
    Log("InitializeStreams");
    streams = open;
    return streams;
  }
  void ExitStreams() override {
    Log("ExitStreams");
    for (bool& c : channels) c = false;
    streams = false;
  }
  void PauseAll(bool fade) override { Log("PauseAll " + std::to_string(fade)); }
  void PlayAll(bool fade) override { Log("PlayAll " + std::to_string(fade)); }
  // Answers -1 both when streams are down and when the two channels are taken. With channel 0 held
  // and 1 free it answers 1.
  int32_t GetFreeChannel() override {
    if (!streams) return -1;
    for (int32_t n = 0; n < 2; ++n)
      if (!channels[n]) return n;
    return -1;
  }
  // A channel still held is refused, so it must be released before it is given another file.
  // Success reserves the channel without starting it; PlayChannel does that. The index is not
  // checked here and must be 0 or 1.
  bool InitChannel(int32_t n, const char* file, int32_t loops, int32_t volume,
                   int32_t flags) override {
    Log("InitChannel " + std::to_string(n) + " " + file + " " + std::to_string(loops) + " " +
        std::to_string(volume) + " " + std::to_string(flags));
    if (!initSucceeds || !streams || channels[n]) return false;
    channels[n] = true;
    playing[n] = false;
    return true;
  }
  bool PlayChannel(int32_t n, bool arg) override {
    Log("PlayChannel " + std::to_string(n) + " " + std::to_string(arg));
    if (!channels[n] || !playSucceeds) return false;
    playing[n] = true;
    return true;
  }
  // Stopping keeps the channel reserved: HasChannel stays true and GetFreeChannel still skips it
  // until ReleaseChannel or ExitStreams.
  bool StopChannel(int32_t n, bool fade) override {
    Log("StopChannel " + std::to_string(n) + " " + std::to_string(fade));
    playing[n] = false;
    return channels[n];
  }
  // The old state is read before it is cleared, so a second release of the same channel answers
  // false.
  bool ReleaseChannel(int32_t n) override {
    Log("ReleaseChannel " + std::to_string(n));
    const bool was = channels[n];
    channels[n] = playing[n] = false;
    return was;
  }
  bool SetChannelVolume(int32_t n, int32_t volume, bool fade) override {
    Log("SetChannelVolume " + std::to_string(n) + " " + std::to_string(volume) + " " +
        std::to_string(fade));
    return channels[n];
  }
  bool HasChannel(int32_t n) override { return channels[n]; }
  bool IsChannelPlaying(int32_t n) override { return playing[n]; }

  bool open = true;
  // This and the two `Succeeds` flags below let a test make one call fail while the rest of the
  // state stays valid.
  bool opens = true;
  bool streams = true;
  bool initSucceeds = true;
  bool playSucceeds = true;
  // True from a successful InitChannel until the release; `playing` is tracked apart because a
  // reserved channel may be silent.
  bool channels[2] = {false, false};
  bool playing[2] = {false, false};
  std::vector<Device> devices;
  std::string inUse;

 private:
  // SoundLog selects lines by this prefix, so changing it here alone would leave that list empty.
  void Log(const std::string& line) { m_log.push_back("sound " + line); }
  EventLog& m_log;
};

class RecOptionsGame : public ui::IOptionsGame {
 public:
  explicit RecOptionsGame(EventLog& log) : m_log(log) {}
  void ApplyMusicLevel() override { m_log.push_back("game ApplyMusicLevel"); }
  void EnableSubTitles() override { m_log.push_back("game EnableSubTitles"); }
  void DisableSubTitles() override { m_log.push_back("game DisableSubTitles"); }
  // A test sets `renderer` to false to play a game that has no renderer.
  bool HasRenderer() override { return renderer; }
  void SetRenderShadowType(int32_t type, int32_t width, int32_t height) override {
    m_log.push_back("game RenderShadow " + std::to_string(type) + " " + std::to_string(width) +
                    " " + std::to_string(height));
  }
  void SetWarpShadowType(int32_t type, int32_t width, int32_t height) override {
    m_log.push_back("game WarpShadow " + std::to_string(type) + " " + std::to_string(width) + " " +
                    std::to_string(height));
  }
  void AttachWarpMan() override { m_log.push_back("game AttachWarpMan"); }
  bool renderer = true;

 private:
  EventLog& m_log;
};

class OptionsFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ui::SetOptionsSound(&sound);
    // The two devices differ in both flags, and the first, without 3D, is the one in use at the
    // start.
    sound.devices = {{"Carte A", false, false}, {"Carte B", true, true}};
    sound.inUse = "Carte A";
    WriteSprite("800X600", "norm", Frames(2, 60, 20));
    WriteSprite("800X600", "rail", Frames(1, 220, 20));
    WriteSprite("800X600", "curs", Frames(1, 20, 20));
    WriteCatalog(
        // Shadow texts of different widths, so that a picture tells them apart.
        "42 \"N\"\n43 \"Pt\"\n44 \"Gran\"\n45 \"Tres\"\n46 \"Immens\"\n60 \"Carte graphique\"\n61 "
        "\"Carte son\"\n86 \"Garder ?\"\n"
        "103 \"Aucun son\"\n104 \"Aucun pilote\"\n");
    const std::string text = " TEXTE 0 255 255 255 Exact 16 0 0 0 0 0 0 1 0 0";
    // Positions matter as much as ids: the loop test clicks by coordinates, the shadow button at
    // (110, 110), the sound card at (110, 360) and quit at (110, 510). Moving a widget here means
    // changing those scripts too.
    WriteTemplate(
        "OptionsSimples",
        "MAIN options 0 0 800 600\n"
        "BOUTON IDVALEUROMBRE 100100 100 100 60 20 BITMAPS norm - -" +
            text +
            "\n"
            "SLIDER IDNIVEAUSONGENERAL 100104 100 150 220 20 PARAMS 0 10 10 1 1 1 BITMAPS rail "
            "curs\n"
            "STATIQUE IDSNIVEAUSONGENERAL 1 20 150 60 20 BITMAPS\n"
            "BOUTON IDECOUTERGENERAL 100204 350 150 60 20 BITMAPS norm - -\n"
            "COMMUTATEUR IDAFFICHERSOUSTITRES 100116 100 200 40 20 BITMAPS norm norm norm "
            "BITMAPS2 norm norm norm\n"
            "COMMUTATEUR IDINVERSION 200108 100 250 40 20 BITMAPS norm norm norm "
            "BITMAPS2 norm norm norm\n"
            "STATIQUE IDINVCAN 2 20 250 60 20 BITMAPS\n"
            "BOUTON IDCARTEG 200102 100 300 60 20 BITMAPS norm - -" +
            text +
            "\n"
            "STATIQUE IDCARTEG3 3 200 300 300 20" +
            text +
            "\n"
            "BOUTON IDCARTES 200104 100 350 60 20 BITMAPS norm - -" +
            text +
            "\n"
            "STATIQUE IDCARTES3 4 200 350 300 20" +
            text +
            "\n"
            "BOUTON IDQUITTER 100118 100 500 60 20 BITMAPS norm - -\n"
            "END\n");
    // Ids 3 and 4 are the ones AnswerBox takes. Centred on 800 by 600, a 300 by 100 box starts at
    // (250, 250), so the first button starts at (260, 310) and a click at (270, 320) lands on it.
    WriteTemplate("MessageBoxFinOptions",
                  "MAIN boite 0 0 300 100\n"
                  "BOUTON oui 3 10 60 60 20 BITMAPS norm - -\n"
                  "BOUTON non 4 100 60 60 20 BITMAPS norm - -\n"
                  "END\n");
    // Rows are 30 high from y 100, so a click at y 110 falls on the first row and one at y 135 on
    // the second.
    WriteTemplate("Carte",
                  "MAIN carte 0 0 800 600\n"
                  "STATIQUE titre 100105 100 40 300 30 BITMAPS\n"
                  "LISTBOX liste 100104 100 100 500 300 FORMATLIGNE 0 0 500 30 3 COLONNES 0 290 "
                  "330 SELECTION 255 0 0\n"
                  "BOUTON valider 100106 600 500 60 20 BITMAPS norm - -\n"
                  "END\n");
  }
  // The hook and the registered pointers refer to this fixture's members, so they are cleared
  // before the fixture is destroyed and the next test starts.
  void TearDown() override {
    CApp::FrameHook = nullptr;
    ui::SetOptionsSound(nullptr);
    ui::SetOptionsGame(nullptr);
    ui::SetOptionsShell(nullptr);
    UiFixture::TearDown();
  }

  // The modal task on top of the shell's stack.
  static GTask* TopModal() { return static_cast<GTask*>(CApp::ModalStack.GetTail()); }
  // Every frame of a modal loop, the task on top is handed to `answer`; more than 100 frames
  // means nothing answered.
  void AnswerModals(std::function<void(GTask&)> answer) {
    // The count starts again with each installed answer, so a test with several modal screens in a
    // row can give each its own 100 frames.
    modalFrames = 0;
    CApp::FrameHook = [this, answer] {
      // Throwing breaks out of the modal loop, which would otherwise spin for ever and hang the
      // test run.
      if (++modalFrames > 100) throw std::runtime_error("a modal screen was left unanswered");
      if (GTask* top = TopModal()) answer(*top);
    };
  }
  // Boxes get the button (3 yes, 4 no); any other modal screen fails the test.
  void AnswerBox(int32_t button) {
    // Works for any number of boxes in a row, each getting the same button; `boxes` then tells how
    // many frames were answered.
    AnswerModals([this, button](GTask& top) {
      auto* box = dynamic_cast<CWidgetMessageBox*>(&top);
      if (!box) throw std::runtime_error("an unexpected modal screen");
      ++boxes;
      box->OnEvent(box->FindWidget(button), BOUTON_CLIC, 0, 0);
    });
  }
  // The event goes straight to the screen, so neither a pointer position nor an input script is
  // needed.
  void Click(CIntOptionsSimples& screen, int32_t id) {
    screen.OnEvent(screen.FindWidget(id), BOUTON_CLIC, 0, 0);
  }
  // A toggle clicked to the state (1 on, 2 off).
  void Toggle(CIntOptionsSimples& screen, int32_t id, int32_t state) {
    // The event is sent by hand, so the new state is set first for the screen's handler to read. A
    // missing toggle ends only this helper, not the calling test.
    auto* toggle = dynamic_cast<CWidgetCommutateur*>(screen.FindWidget(id));
    ASSERT_NE(toggle, nullptr);
    toggle->SetState(state);
    screen.OnEvent(toggle, COMMUTATEUR_CLIC, 0, 0);
  }
  // The default marks a key that is not there, which keeps it apart from a key stored with an
  // empty value.
  std::string IniString(const char* section, const char* key) {
    CStrn value;
    CApp::GetProfileStrn(section, key, value, "<absent>", false);
    return value.GetBuffer();
  }
  std::vector<std::string> SoundLog() const { return Only({"sound "}); }

  RecOptionsSound sound{log};
  RecOptionsGame game{log};
  int modalFrames = 0;
  int boxes = 0;
};

}  // namespace uitest
