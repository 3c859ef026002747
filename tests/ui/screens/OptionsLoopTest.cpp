// The options screen in the shell's main loop with the framework's input pump: a task opens it in
// front-end mode, an input script clicks the shadow button twice, quits and keeps the change; the
// frame shown before the quit click (saved as a screenshot) carries the 512 text, and the
// configuration file holds the new shadow. A second run picks the no-sound row in the sound-card
// screen.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "OptionsFixture.h"
#include "app/AppDisplay.h"
#include "app/FrameworkInput.h"
#include "framework/Input.h"
#include "framework/Screenshot.h"
#include "image/Tga.h"
#include "platform/input/InputScript.h"

namespace {

using namespace uitest;

// Opens the options screen modally once, from its first run.
class OptionsOpener : public GTask {
 public:
  OptionsOpener(int& result, CIntOptionsSimples*& alive)
      : GTask("OptionsOpener", -1, 50, 10), result(result), alive(alive) {}
  bool Init() override { return true; }
  int Run() override {
    if (!screen) return 1;
    result = screen->DoModal();
    screen.reset();
    alive = nullptr;
    return 2;  // the shell deletes the opener
  }
  bool Render() override { return true; }
  std::unique_ptr<CIntOptionsSimples> screen;
  int& result;
  CIntOptionsSimples*& alive;
};

// Mouse statements for the script: moves to absolute points from where the pointer was left.
class ScriptWriter {
 public:
  ScriptWriter& At(int pass) {
    m_text << "pass " << pass << "\n";
    return *this;
  }
  ScriptWriter& MoveTo(int x, int y) {
    m_text << "mouse move " << x - m_x << " " << y - m_y << "\n";
    m_x = x;
    m_y = y;
    return *this;
  }
  ScriptWriter& Line(const char* statement) {
    m_text << statement << "\n";
    return *this;
  }
  // Presses at a pass and releases at the next.
  ScriptWriter& Click(int pass, int x, int y) {
    return At(pass).MoveTo(x, y).Line("mouse down left").At(pass + 1).Line("mouse up left");
  }
  void Install() {
    // The script's end asks the program to quit: it comes long after the screens are over.
    m_text << "pass 400\nmouse move 0 0\n";
    std::string error;
    auto script = platform::InputScript::Parse(m_text.str(), "options", error);
    ASSERT_TRUE(script) << error;
    platform::SetInputScript(std::move(script));
  }

 private:
  std::ostringstream m_text;
  int m_x = 0, m_y = 0;
};

class OptionsLoopTest : public OptionsFixture {
 protected:
  void SetUp() override {
    OptionsFixture::SetUp();
    // The shell presents through the real display: the headless backend keeps the frames.
    services().display = &realDisplay;
    Vexagen::MousePosition = {0, 0};
    SetInputSource(&FrameworkInput());
    InstallInputRouter(1.0f);
  }
  void TearDown() override {
    platform::SetInputScript(nullptr);
    OptionsFixture::TearDown();
  }
  // Runs the opener in the shell's frame until it is gone (at most 20 frames).
  int Open(bool frontEnd) {
    int result = -1;
    auto* opener = new OptionsOpener(result, screen);
    opener->screen = std::make_unique<CIntOptionsSimples>("OptionsSimples", frontEnd);
    screen = opener->screen.get();
    EXPECT_TRUE(CApp::AddTask(opener, false, false, true));
    for (int frame = 0; frame < 20 && CApp::FindTaskByName("OptionsOpener"); ++frame) {
      RunFrame();
      if (result != -1) return result;
    }
    return -1;
  }
  // The bytes of a rectangle of a TGA picture, row by row.
  static std::string Region(const std::string& path, int left, int top, int width, int height) {
    CMipImage image, palette;
    EXPECT_TRUE(LoadTgaFile(path, image, palette)) << path;
    std::string bytes;
    const size_t pixel = size_t(image.PixelAddress(1, 0) - image.PixelAddress(0, 0));
    for (int y = top; y < top + height; ++y)
      bytes.append(reinterpret_cast<const char*>(image.PixelAddress(left, y)),
                   pixel * size_t(width));
    return bytes;
  }

  CIntOptionsSimples* screen = nullptr;
  CAppDisplay realDisplay;
};

TEST_F(OptionsLoopTest, ScriptedClicksCycleTheShadowAndKeepIt) {
  Ini("[Display]\nShadow=1\nShadowSize=256\n[Sound]\nsound drv=Carte A\n");
  const std::string opening = dir / "opening.tga", beforeQuit = dir / "before_quit.tga";
  ScriptWriter script;
  script.Click(3, 110, 110).Click(6, 110, 110).At(12).MoveTo(110, 510);
  script.Click(13, 110, 510);  // quit: the box opens
  script.Click(18, 270, 320);  // the box's first button
  script.Install();
  CApp::FrameHook = [&] {
    const uint64_t pass = platform::InputPasses();
    if (pass == 2) EXPECT_TRUE(Vexagen::SaveScreenshot(opening));
    if (pass == 12) EXPECT_TRUE(Vexagen::SaveScreenshot(beforeQuit));
    if (pass > 60) throw std::runtime_error("the options screen did not end");
  };
  EXPECT_EQ(Open(true), 1);
  EXPECT_EQ(IniString("Display", "ShadowSize"), "512");
  EXPECT_EQ(IniString("Display", "Shadow"), "2");

  // The shadow value's text before the quit is the one a screen opened on 512 shows, and not the
  // opening one.
  const std::string reference = dir / "reference.tga";
  {
    CIntOptionsSimples stored("OptionsSimples", true);
    CApp::FrameHook = nullptr;
    RunModal(stored, 2);
    EXPECT_EQ(stored.FindWidget(CIntOptionsSimples::kShadowId)->GetTextId(), 44);
    EXPECT_TRUE(Vexagen::SaveScreenshot(reference));
  }
  const std::string shown = Region(beforeQuit, 100, 100, 60, 20);
  EXPECT_EQ(shown, Region(reference, 100, 100, 60, 20));
  EXPECT_NE(shown, Region(opening, 100, 100, 60, 20));
}

TEST_F(OptionsLoopTest, ScriptedSoundCardChoiceOfNoSound) {
  Ini("[Display]\nShadow=1\n[Sound]\nsound drv=Carte A\n");
  ScriptWriter script;
  script.Click(3, 110, 360);  // the sound-card button
  script.Click(6, 150, 110);  // the no-sound row
  script.Click(9, 610, 510);  // validate
  script.Install();
  int32_t label = 0;
  CApp::FrameHook = [&] {
    const uint64_t pass = platform::InputPasses();
    if (pass == 12 && screen) {
      label = screen->FindWidgetByName("IDCARTES3")->GetTextId();
      // Left without keeping: the player answers the box another way.
      screen->m_nResult = 1;
      screen->m_bEndRequest = 1;
    }
    if (pass > 60) throw std::runtime_error("the options screen did not end");
  };
  EXPECT_EQ(Open(true), 1);
  EXPECT_EQ(label, 103);
}

}  // namespace
