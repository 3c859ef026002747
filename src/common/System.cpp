/*
 * Formats message boxes and converts text between Windows-1252 and UTF-16. Each box function turns
 * its arguments into one UTF-16 text, by the narrow or the wide formatter, and passes it to
 * ShowBox, which runs the installed hook before the platform shows the box. That hook is the only
 * state kept here. The converters build the whole result in a temporary string and then copy it
 * out within the caller's size.
 */
#include "common/System.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/WideFormat.h"
#include "platform/display/Window.h"

// ---------------------------------------------------------------------------------------------
// Message boxes

namespace {

constexpr size_t kBoxText = 1024;

// A function-local static is built on first use, so a hook can be installed even during the
// construction of other static objects.
FlipToGDIHook& TheFlipToGDIHook() {
  static FlipToGDIHook hook;
  return hook;
}

int ShowBox(const std::u16string& text, const char16_t* caption, platform::BoxIcon icon,
            platform::BoxButtons buttons) {
  // Calling an empty std::function throws, hence the test. The hook's result is ignored: the box
  // is shown even when the switch reports failure.
  if (TheFlipToGDIHook()) TheFlipToGDIHook()();
  return platform::ShowMessageBox(text, caption, icon, buttons);
}

std::u16string FormatNarrowBoxText(const char* format, va_list args) {
  char buffer[kBoxText];
  // A negative result is a formatting error, which leaves no dependable text, so the box is shown
  // empty.
  if (std::vsnprintf(buffer, sizeof buffer, format, args) < 0) buffer[0] = 0;
  return platform::NarrowToWide(buffer);
}

std::u16string FormatWideBoxText(const char16_t* format, va_list args) {
  std::u16string text = platform::FormatWide(format, args);
  if (text.size() > kBoxText - 1) text.resize(kBoxText - 1);
  return text;
}

}  // namespace

void SetFlipToGDIHook(FlipToGDIHook hook) { TheFlipToGDIHook() = std::move(hook); }

void HideMouseCursor() {
  platform::ShowCursor(false);
  platform::SetCursor(0);
}

int ErrorBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatNarrowBoxText(format, args);
  va_end(args);
  return ShowBox(text, u"Error", platform::BoxIcon::Error, platform::BoxButtons::Ok);
}

int ErrorBoxW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatWideBoxText(format, args);
  va_end(args);
  return ShowBox(text, u"Error", platform::BoxIcon::Error, platform::BoxButtons::Ok);
}

int WarningBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatNarrowBoxText(format, args);
  va_end(args);
  return ShowBox(text, u"Warning", platform::BoxIcon::Warning, platform::BoxButtons::Ok);
}

int WarningBoxW(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = FormatWideBoxText(format, args);
  va_end(args);
  return ShowBox(text, u"Warning", platform::BoxIcon::Warning, platform::BoxButtons::OkCancel);
}

// ---------------------------------------------------------------------------------------------
// Text conversions

int WideToNarrow(char* destination, const char16_t* wide, int size) {
  VX_ASSERT(wide != nullptr);
  if (destination && size <= 0) return 0;
  std::string narrow = platform::WideToNarrow(wide);
  // The zero is counted: "abc" needs 4, so a size of 8 writes 4 characters and returns 4.
  int needed = int(narrow.size()) + 1;
  if (!destination) return needed;
  VX_ASSERT(needed <= size);
  int count = needed <= size ? needed : size;
  narrow.copy(destination, size_t(count - 1));
  destination[count - 1] = 0;
  return count;
}

int NarrowToWide(char16_t* destination, const char* narrow, int size) {
  VX_ASSERT(narrow != nullptr);
  if (destination && size <= 0) return 0;
  std::u16string wide = platform::NarrowToWide(narrow);
  int needed = int(wide.size()) + 1;
  if (!destination) return needed;
  VX_ASSERT(needed <= size);
  int count = needed <= size ? needed : size;
  // copy() writes no terminating zero, so the next line adds it.
  wide.copy(destination, size_t(count - 1));
  destination[count - 1] = 0;
  return count;
}
