#pragma once
// Message boxes. Headless, a box is recorded, echoed to standard error and answered at once from
// a queue of scripted answers (when the queue is empty: Cancel for a box that offers Cancel, else
// OK): it never blocks, and a box asked again until something changes is never asked forever. A windowed backend
// installs a presenter that shows a real dialog.
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class BoxIcon { None, Error, Warning, Information, Question };
enum class BoxButtons { Ok, OkCancel, YesNo, RetryCancel };
// The platform's answer codes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDRETRY = 4;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct BoxRecord {
  std::u16string text;
  std::u16string caption;
  BoxIcon icon;
  BoxButtons buttons;
  int answer;
};

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                   BoxButtons buttons);

// Headless control (tests and input scripts).
void PushBoxAnswer(int answer);
std::vector<BoxRecord> TakeBoxRecords();  // every box shown since the last call
void SetBoxEcho(bool echoToStderr);

// A backend that can show real dialogs replaces the headless presenter; empty restores it.
using BoxPresenter = std::function<int(const BoxRecord& box)>;
void SetBoxPresenter(BoxPresenter presenter);

}  // namespace platform
