#pragma once
// Scripted input: a text file of host events played back pass by pass of the program's input
// pump (each call of the dispatch is one pass), for headless runs and tests. When the script has
// played its last step the program is asked to quit, so a scripted run always ends.
//
// Format: one statement per line; '#' starts a comment; words are separated by blanks.
//   pass N              the statements below happen at pass N (1 = the first dispatch call);
//                       passes only go forward
//   wait N              the statements below happen N passes later
//   key down KEY        a key goes down (KEY: a key name such as escape, a, leftShift, f4,
//   key up KEY          up, numpadEnter; a single character such as 1 or /; or a scan code
//   key tap KEY         written 0x1C); tap = down and up in the same pass
//   mouse move DX DY    relative mouse movement in counts
//   mouse wheel DZ      wheel movement (120 per notch, upward positive)
//   mouse down BUTTON   BUTTON: left, right, middle, fourth, or 0 to 3; a down and an up in
//   mouse up BUTTON     one pass are a click: the program reads the button down at that pass
//                       and up at the next
//   activate            the program comes to the foreground
//   deactivate          the program goes to the background
//   minimize | restore  the window is minimized or restored
//   close               the window is closed (as by its close box)
//   answer ANSWER       the next message box is answered ok, cancel, yes, no or retry
//   screenshot NAME     the frame presented last before this pass is written as the picture
//                       NAME (1 to 64 letters, digits, '_' or '-'; where it goes is the
//                       program's choice, see SetScreenshotWriter)
//   quit                the script ends here: the program is asked to quit
// Statements before the first "pass" or "wait" happen at pass 1. The quit comes one pass after
// the last statement, so the program reads that last statement's input first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class InputScript {
 public:
  struct Step {
    uint64_t pass = 0;
    int line = 0;
    std::function<void()> action;
  };

  // Parses a script; on error returns null and sets `error` to "NAME:LINE: what is wrong".
  static std::unique_ptr<InputScript> Parse(const std::string& text, const std::string& name,
                                            std::string& error);
  static std::unique_ptr<InputScript> Load(const std::string& path, std::string& error);

  // Plays the statements of `pass`; at the end asks to quit (once).
  void Play(uint64_t pass);
  bool Finished() const { return m_quitPosted; }
  uint64_t QuitPass() const { return m_quitPass; }

 private:
  std::vector<Step> m_steps;
  size_t m_next = 0;
  uint64_t m_quitPass = 1;
  bool m_quitPosted = false;
};

// The input pump of the program starts a pass: the installed script (if any) plays that pass,
// then the display backend delivers the host's pending events.
void BeginInputPass();
uint64_t InputPasses();
// Installs a script (null: none) and restarts the pass count.
void SetInputScript(std::unique_ptr<InputScript> script);
InputScript* CurrentInputScript();

// Who writes the pictures of the script's "screenshot" statements (the program: it knows where
// pictures go and how to read the presented frame). Without one the statements do nothing.
using ScreenshotWriter = std::function<void(const std::string& name)>;
void SetScreenshotWriter(ScreenshotWriter writer);
// A name a "screenshot" statement accepts: it can only ever name a file in one folder.
bool IsScreenshotName(const std::string& name);

}  // namespace platform
