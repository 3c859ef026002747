#include "platform/MessageBox.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/DebugOutput.h"

namespace platform {

namespace {
struct BoxState {
  std::mutex mutex;
  std::deque<int> answers;
  std::vector<BoxRecord> records;
  bool echo = true;
  BoxPresenter presenter;
};
BoxState& Boxes() {
  static BoxState s;
  return s;
}
}  // namespace

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, BoxIcon icon,
                   BoxButtons buttons) {
  BoxState& s = Boxes();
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
    if (s.echo) WriteHostText(stderr, u"[box] " + caption + u": " + text + u"\n");
  }
  if (presenter) record.answer = presenter(record);
  std::lock_guard lock(s.mutex);
  s.records.push_back(record);
  return record.answer;
}

void PushBoxAnswer(int answer) {
  std::lock_guard lock(Boxes().mutex);
  Boxes().answers.push_back(answer);
}

std::vector<BoxRecord> TakeBoxRecords() {
  std::lock_guard lock(Boxes().mutex);
  std::vector<BoxRecord> out;
  out.swap(Boxes().records);
  return out;
}

void SetBoxEcho(bool echoToStderr) {
  std::lock_guard lock(Boxes().mutex);
  Boxes().echo = echoToStderr;
}

void SetBoxPresenter(BoxPresenter presenter) {
  std::lock_guard lock(Boxes().mutex);
  Boxes().presenter = std::move(presenter);
}

}  // namespace platform
