#include "platform/MessageBox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/CodePage.h"

namespace platform {

namespace {
struct State {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<BoxRecord> records;
  bool echo = true;
  BoxPresenter presenter;
};
State& S() {
  static State s;
  return s;
}
}  // namespace

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                   BoxButtons buttons) {
  State& s = S();
  BoxRecord record{text, caption, icon, buttons, IDOK};
  BoxPresenter presenter;
  {
    std::lock_guard lock(s.mutex);
    presenter = s.presenter;
    if (!presenter && !s.answers.empty()) {
      record.answer = s.answers.front();
      s.answers.pop_front();
    } else if (!presenter &&
               (buttons == BoxButtons::OkCancel || buttons == BoxButtons::RetryCancel)) {
      // Nobody is there to do what the box asks before going on (insert a disc, retry): a box
      // that offers Cancel is cancelled, so that an unattended run never asks forever.
      record.answer = IDCANCEL;
    }
    if (s.echo)
      std::fprintf(stderr, "[box] %s: %s\n", Utf16ToUtf8(caption).c_str(),
                   Utf16ToUtf8(text).c_str());
  }
  if (presenter) record.answer = presenter(record);
  std::lock_guard lock(s.mutex);
  s.records.push_back(record);
  return record.answer;
}

void PushBoxAnswer(int answer) {
  std::lock_guard lock(S().mutex);
  S().answers.push_back(answer);
}

std::vector<BoxRecord> TakeBoxRecords() {
  std::lock_guard lock(S().mutex);
  std::vector<BoxRecord> out;
  out.swap(S().records);
  return out;
}

void SetBoxEcho(bool echoToStderr) {
  std::lock_guard lock(S().mutex);
  S().echo = echoToStderr;
}

void SetBoxPresenter(BoxPresenter presenter) {
  std::lock_guard lock(S().mutex);
  S().presenter = std::move(presenter);
}

}  // namespace platform
