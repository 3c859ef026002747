/*
 * Turns the text of an input script into a list of timed actions and plays them as the program's
 * input passes go by. Parse checks each statement and binds it to a closure with its pass number,
 * so mistakes surface before playback begins. BeginInputPass advances the shared counter, lets the
 * installed script run the steps that are due, and then pumps the display backend. The counter,
 * the script and the screenshot writer live in one process-wide state, and installing a script
 * sets the counter back to zero.
 */
#include "platform/input/InputScript.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/NoCase.h"
#include "platform/Options.h"
#include "platform/display/DisplayBackend.h"
#include "platform/display/Window.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Keyboard.h"

namespace platform {

namespace {

// Accepts a word only if all of it is a decimal number within min and max, so "12x" fails on the
// leftover 'x'. On failure `value` keeps what it held.
bool ParseInt(const std::string& word, long min, long max, long& value) {
  if (word.empty()) return false;
  // strtol reports overflow through errno but does not clear it on success, so an older error
  // would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(word.c_str(), &end, 10);
  if (errno || *end || n < min || n > max) return false;
  value = n;
  return true;
}

// The position in the table is the button number, so "middle" and "2" both give 2; reordering the
// names would change which button a script presses.
int ButtonOf(const std::string& word) {
  static const char* const names[] = {"left", "right", "middle", "fourth"};
  for (int i = 0; i < 4; ++i)
    if (EqualNoCase(word, names[i])) return i;
  if (word.size() == 1 && word[0] >= '0' && word[0] <= '3') return word[0] - '0';
  return -1;
}

// Zero can mean "no such answer" because none of the dialog codes in the table is zero; the caller
// tests for exactly that.
int AnswerOf(const std::string& word) {
  struct Row {
    const char* name;
    int code;
  };
  static const Row rows[] = {
      {"ok", IDOK}, {"cancel", IDCANCEL}, {"retry", IDRETRY}, {"yes", IDYES}, {"no", IDNO}};
  for (const Row& row : rows)
    if (EqualNoCase(word, row.name)) return row.code;
  return 0;
}

struct PassState {
  uint64_t passes = 0;
  std::unique_ptr<InputScript> script;
  ScreenshotWriter screenshots;
};

PassState& Passes() {
  static PassState* state = new PassState;  // never destroyed: the pump may run during exit
  return *state;
}

}  // namespace

// Reads line by line while `pass` tracks the pass that the next statement will get. Timing
// statements move `pass` and add no step; the others build an action and append it. The first
// mistake ends the parse, and the steps gathered so far are discarded with the local script.
std::unique_ptr<InputScript> InputScript::Parse(const std::string& text, const std::string& name,
                                                std::string& error) {
  auto script = std::make_unique<InputScript>();
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  uint64_t pass = 1;
  bool quit = false;
  constexpr long kMaxPasses = 100000000;
  constexpr long kMaxMotion = 1000000;
  auto fail = [&](const std::string& what) {
    error = name + ":" + std::to_string(number) + ": " + what;
    return nullptr;
  };
  while (std::getline(lines, line)) {
    ++number;
    // The cut is made before splitting into words, so a '#' starts a comment even in the middle of
    // a word.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty()) continue;
    // Tested after the check for empty lines, so blank lines and comments may still follow 'quit'.
    if (quit) return fail("nothing may follow 'quit'");
    const std::string& verb = words[0];
    auto expect = [&](size_t count) { return words.size() == count; };
    std::function<void()> action;
    long n = 0;
    if (EqualNoCase(verb, "pass") || EqualNoCase(verb, "wait")) {
      bool absolute = EqualNoCase(verb, "pass");
      if (!expect(2) || !ParseInt(words[1], absolute ? 1 : 0, kMaxPasses, n))
        return fail(QuoteValue(verb) + " needs a number of passes");
      // At pass 5, "wait 3" leads to pass 8, "pass 5" changes nothing and "pass 4" is refused.
      // Since the target never goes back, the steps end up sorted by pass.
      uint64_t target = absolute ? uint64_t(n) : pass + uint64_t(n);
      if (target < pass)
        return fail("pass " + words[1] + " lies before pass " + std::to_string(pass));
      // ParseInt already bounds a single number; this bounds the sum when several waits add up.
      if (target > uint64_t(kMaxPasses))
        return fail("the script runs past pass " + std::to_string(kMaxPasses));
      pass = target;
      continue;
    } else if (EqualNoCase(verb, "key")) {
      if (!expect(3)) return fail("expected 'key down|up|tap KEY'");
      // The name is resolved while parsing, so an unknown key is reported with its line number
      // instead of surfacing during playback.
      int scan = ScanCodeFromName(words[2]);
      if (scan < 0) return fail("unknown key " + QuoteValue(words[2]));
      const std::string& how = words[1];
      uint32_t code = uint32_t(scan);
      if (EqualNoCase(how, "down"))
        action = [code] { HostKey(code, true); };
      else if (EqualNoCase(how, "up"))
        action = [code] { HostKey(code, false); };
      else if (EqualNoCase(how, "tap"))
        action = [code] {
          HostKey(code, true);
          HostKey(code, false);
        };
      else
        return fail("expected 'key down|up|tap KEY'");
    } else if (EqualNoCase(verb, "mouse")) {
      if (words.size() < 2) return fail("expected 'mouse move|wheel|down|up ...'");
      const std::string& how = words[1];
      if (EqualNoCase(how, "move")) {
        long dx = 0, dy = 0;
        if (!expect(4) || !ParseInt(words[2], -kMaxMotion, kMaxMotion, dx) ||
            !ParseInt(words[3], -kMaxMotion, kMaxMotion, dy))
          return fail("expected 'mouse move DX DY'");
        action = [dx, dy] { HostMouseMove(int32_t(dx), int32_t(dy)); };
      } else if (EqualNoCase(how, "wheel")) {
        if (!expect(3) || !ParseInt(words[2], -kMaxMotion, kMaxMotion, n))
          return fail("expected 'mouse wheel DZ'");
        action = [n] { HostMouseWheel(int32_t(n)); };
      } else if (EqualNoCase(how, "down") || EqualNoCase(how, "up")) {
        // A wrong word count and an unknown button both become -1 and share one error message.
        int button = expect(3) ? ButtonOf(words[2]) : -1;
        if (button < 0) return fail("expected 'mouse " + how + " left|right|middle|fourth'");
        bool down = EqualNoCase(how, "down");
        action = [button, down] { HostMouseButton(button, down); };
      } else {
        return fail("expected 'mouse move|wheel|down|up ...'");
      }
    } else if (EqualNoCase(verb, "activate") && expect(1)) {
      action = [] {
        SetInputForeground(true);
        InjectActivation(true);
      };
    } else if (EqualNoCase(verb, "deactivate") && expect(1)) {
      action = [] {
        SetInputForeground(false);
        InjectActivation(false);
      };
    } else if (EqualNoCase(verb, "minimize") && expect(1)) {
      action = [] { InjectSize(SIZE_MINIMIZED, 0, 0); };
    } else if (EqualNoCase(verb, "restore") && expect(1)) {
      action = [] {
        // The client size is read when the step plays, not when it is parsed. Without a main
        // window or a client rectangle the step does nothing.
        Rect client;
        if (Window* window = MainWindow(); window && GetClientRect(window, client))
          InjectSize(SIZE_RESTORED, client.Width(), client.Height());
      };
    } else if (EqualNoCase(verb, "close") && expect(1)) {
      action = [] { InjectClose(); };
    } else if (EqualNoCase(verb, "answer")) {
      int answer = expect(2) ? AnswerOf(words[1]) : 0;
      if (!answer) return fail("expected 'answer ok|cancel|yes|no|retry'");
      action = [answer] { PushBoxAnswer(answer); };
    } else if (EqualNoCase(verb, "screenshot")) {
      if (!expect(2) || !IsScreenshotName(words[1]))
        return fail("expected 'screenshot NAME' (1 to 64 letters, digits, '_' or '-')");
      // The closure keeps its own copy of the name because `words` dies with this line of the
      // script. The writer is looked up during playback, so it may be installed after parsing.
      action = [shot = words[1]] {
        if (Passes().screenshots) Passes().screenshots(shot);
      };
    } else if (EqualNoCase(verb, "quit") && expect(1)) {
      quit = true;
      continue;
    } else {
      // Statements without arguments also land here when extra words follow them, because their
      // branches require exactly one word.
      return fail("unknown statement " + QuoteValue(line.substr(line.find_first_not_of(" \t"))));
    }
    script->m_steps.push_back({pass, number, std::move(action)});
  }
  // The quit comes one pass after the last statement (or at the pass a final wait reaches).
  uint64_t last = script->m_steps.empty() ? 0 : script->m_steps.back().pass;
  // With the last step at pass 3 the quit comes at pass 4; a closing "wait 10" moves it to pass
  // 13. An empty script quits at pass 1.
  script->m_quitPass = std::max(pass, last + 1);
  return script;
}

std::unique_ptr<InputScript> InputScript::Load(const std::string& path, std::string& error) {
  // Scripts are text written by hand or by tests; a bigger file is not one.
  constexpr uint64_t kMaxScript = 16u << 20;
  std::string text, why;
  if (!ReadWholeHostFile(path, kMaxScript, text, why)) {
    error = "cannot use the input script: " + why;
    return nullptr;
  }
  return Parse(text, path, error);
}

void InputScript::Play(uint64_t pass) {
  // The steps are sorted by pass, so one cursor is enough. Comparing with <= also plays steps from
  // passes that were skipped, in script order.
  while (m_next < m_steps.size() && m_steps[m_next].pass <= pass) {
    // Move the step out first: an action may replace the script.
    std::function<void()> action = m_steps[m_next++].action;
    if (action) action();
  }
  if (!m_quitPosted && m_next >= m_steps.size() && pass >= m_quitPass) {
    m_quitPosted = true;
    PostQuitMessage(0);
  }
}

void BeginInputPass() {
  PassState& state = Passes();
  // Counting comes before playing, so the first call after installing a script is pass 1, the pass
  // at which Parse starts.
  ++state.passes;
  if (state.script) state.script->Play(state.passes);
  DisplayBackend().PumpEvents();
}

uint64_t InputPasses() { return Passes().passes; }

void SetInputScript(std::unique_ptr<InputScript> script) {
  Passes().script = std::move(script);
  Passes().passes = 0;
}

// The pointer is borrowed: the next SetInputScript destroys the script it refers to.
InputScript* CurrentInputScript() { return Passes().script.get(); }

void SetScreenshotWriter(ScreenshotWriter writer) { Passes().screenshots = std::move(writer); }

bool IsScreenshotName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // The cast matters because isalnum is undefined for negative char values. Dots and slashes are
  // refused, so a name cannot carry a path or an extension.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

}  // namespace platform
