/*
 * Expands a printf-style UTF-16 format in one pass: ordinary characters are copied, and each "%"
 * sequence is parsed into a Spec of flags, width, precision and length. Numbers are rebuilt as a
 * narrow format and left to snprintf; text and characters are widened where needed and padded
 * here. The arguments are untyped, so every branch must take exactly the type the format promises,
 * or all later conversions read the wrong values.
 */
#include "platform/WideFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace platform {

namespace {

// Widths and precisions beyond this are taken as this: a stray "%999999999d" must not exhaust
// memory, and no caller formats fields anywhere near this wide.
constexpr int kMaxField = 65535;

// One parsed conversion. A width or precision of -1 means it was not given, which differs from 0:
// "%.0s" prints no text, while "%s" prints all of it.
struct Spec {
  char flags[6] = {};  // each of "-+ #0" at most once
  int width = -1;
  int precision = -1;
  const char* length = "";  // C length modifier passed on to the narrow formatter
  bool narrowText = false;
  bool wideText = false;
  char conversion = 0;
};

// The array starts zeroed and its sixth byte is never written, so the flags remain a terminated
// string.
void AddFlag(Spec& spec, char flag) {
  size_t n = std::strlen(spec.flags);
  if (n < sizeof spec.flags - 1 && !std::strchr(spec.flags, flag)) spec.flags[n] = flag;
}

// Formats one numeric conversion through the C library and widens the (ASCII) result.
template <typename T>
void AppendNumber(std::u16string& out, const Spec& spec, T value) {
  // "%" flags width .precision length conversion; repeated flags are kept once each.
  char fmt[48];
  // 48 bytes hold the longest format: "%", 5 flags, a 5-digit width, "." with a 5-digit precision,
  // 2 length letters, the conversion and the NUL make 21. This relies on FormatWide having capped
  // width and precision.
  size_t k = 0;
  fmt[k++] = '%';
  for (const char* f = spec.flags; *f; ++f) fmt[k++] = *f;
  if (spec.width >= 0) k += size_t(std::snprintf(fmt + k, sizeof fmt - k, "%d", spec.width));
  if (spec.precision >= 0)
    k += size_t(std::snprintf(fmt + k, sizeof fmt - k, ".%d", spec.precision));
  for (const char* c = spec.length; *c; ++c) fmt[k++] = *c;
  fmt[k++] = spec.conversion;
  fmt[k] = 0;
  // The first call only measures and the second writes. A length of 0 is a normal result, as for
  // "%.0d" with the value 0.
  int n = std::snprintf(nullptr, 0, fmt, value);
  if (n <= 0) return;
  // One byte more than the text, because snprintf also writes a terminator; the resize below drops
  // it again.
  std::string text(size_t(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), fmt, value);
  text.resize(size_t(n));
  for (char c : text) out += char16_t(static_cast<unsigned char>(c));
}

// Pads with spaces up to the width and never cuts: "ab" at width 5 gets 3 spaces, before it or,
// with '-', after it. The '0' flag has no effect here.
void AppendPadded(std::u16string& out, const Spec& spec, std::u16string_view text) {
  size_t pad = spec.width > 0 && size_t(spec.width) > text.size() ? spec.width - text.size() : 0;
  bool left = std::strchr(spec.flags, '-') != nullptr;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
}

// Tests the limit before reading, so text without a terminator is fine as long as the precision
// stays within it.
size_t WideLength(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace

std::u16string FormatWide(const char16_t* format, va_list args) {
  std::u16string out;
  if (!format) return out;
  // Works on a copy, so the caller's own list is not advanced.
  va_list ap;
  va_copy(ap, args);
  const char16_t* p = format;
  while (*p) {
    if (*p != u'%') {
      out += *p++;
      continue;
    }
    // Kept so that an unknown or unfinished conversion can be copied out as it was written.
    const char16_t* start = p++;
    if (*p == u'%') {
      out += u'%';
      ++p;
      continue;
    }
    Spec spec;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0')
      AddFlag(spec, char(*p++));
    if (*p == u'*') {
      ++p;
      int w = va_arg(ap, int);
      // As in C, a negative "*" width means left-justified: -8 becomes the flag '-' and width 8.
      // INT32_MIN has no positive counterpart in an int, so it goes straight to the cap.
      if (w < 0) {
        AddFlag(spec, '-');
        w = w == INT32_MIN ? kMaxField : -w;
      }
      spec.width = w;
    } else if (*p >= u'0' && *p <= u'9') {
      long w = 0;
      while (*p >= u'0' && *p <= u'9') {
        // Digits past the cap are still consumed but no longer added, so the value stops at 655359
        // at most and cannot overflow.
        if (w <= kMaxField) w = w * 10 + (*p - u'0');
        ++p;
      }
      spec.width = int(w);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        ++p;
        int prec = va_arg(ap, int);
        // A negative "*" precision counts as not given.
        spec.precision = prec < 0 ? -1 : prec;
      } else {
        // A "." without digits leaves 0, the C meaning of "%.f".
        long prec = 0;
        while (*p >= u'0' && *p <= u'9') {
          if (prec <= kMaxField) prec = prec * 10 + (*p - u'0');
          ++p;
        }
        spec.precision = int(prec);
      }
    }
    if (spec.width > kMaxField) spec.width = kMaxField;
    if (spec.precision > kMaxField) spec.precision = kMaxField;
    // Length modifiers, the C ones and the platform's I, I32, I64 and w.
    enum { kInt, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrdiff, kLongDouble } size = kInt;
    // Modifiers are taken until another character turns up. If several set a size, the last one
    // counts, whereas the narrow and wide marks add up.
    for (bool more = true; more;) {
      switch (*p) {
        case u'h':
          ++p;
          if (*p == u'h') {
            ++p;
            size = kChar;
          } else {
            size = kShort;
          }
          spec.narrowText = true;
          break;
        case u'l':
          ++p;
          if (*p == u'l') {
            ++p;
            size = kLongLong;
          } else {
            size = kLong;
          }
          spec.wideText = true;
          break;
        case u'w':
          ++p;
          spec.wideText = true;
          break;
        case u'L':
          ++p;
          size = kLongDouble;
          break;
        case u'z':
          ++p;
          size = kSize;
          break;
        case u'j':
          ++p;
          size = kMax;
          break;
        case u't':
          ++p;
          size = kPtrdiff;
          break;
        case u'I':
          ++p;
          // The second character is read only when the first one matched, so a format ending in
          // "I" is not read past its terminator.
          if (p[0] == u'6' && p[1] == u'4') {
            p += 2;
            size = kLongLong;
          } else if (p[0] == u'3' && p[1] == u'2') {
            p += 2;
            size = kInt;
          } else {
            size = kSize;
          }
          break;
        default:
          more = false;
      }
    }
    char16_t conv = *p;
    if (!conv) {  // a lone '%' or an unfinished conversion at the end stays as written
      // This break leaves the outer loop, so va_end still runs.
      out.append(start, p);
      break;
    }
    ++p;
    spec.conversion = char(conv);
    switch (conv) {
      case u'd':
      case u'i':
        switch (size) {
          case kChar:
          case kShort:
          case kInt:
            // Variadic char and short arguments arrive as int; the "hh" or "h" makes the C library
            // narrow them again, so "%hhd" of 300 prints 44.
            spec.length = size == kChar ? "hh" : size == kShort ? "h" : "";
            AppendNumber(out, spec, va_arg(ap, int));
            break;
          case kLong:
            spec.length = "l";
            AppendNumber(out, spec, va_arg(ap, long));
            break;
          default:
            // The remaining sizes are read with their own type and then widened, so that one "ll"
            // format serves them all.
            spec.length = "ll";
            AppendNumber(out, spec,
                         size == kLongLong ? va_arg(ap, long long)
                         : size == kSize   ? static_cast<long long>(va_arg(ap, ptrdiff_t))
                         : size == kMax    ? static_cast<long long>(va_arg(ap, intmax_t))
                                           : static_cast<long long>(va_arg(ap, ptrdiff_t)));
        }
        break;
      case u'u':
      case u'o':
      case u'x':
      case u'X':
        switch (size) {
          case kChar:
          case kShort:
          case kInt:
            spec.length = size == kChar ? "hh" : size == kShort ? "h" : "";
            AppendNumber(out, spec, va_arg(ap, unsigned));
            break;
          case kLong:
            spec.length = "l";
            AppendNumber(out, spec, va_arg(ap, unsigned long));
            break;
          default:
            spec.length = "ll";
            AppendNumber(out, spec,
                         size == kLongLong ? va_arg(ap, unsigned long long)
                         : size == kSize   ? static_cast<unsigned long long>(va_arg(ap, size_t))
                         : size == kMax    ? static_cast<unsigned long long>(va_arg(ap, uintmax_t))
                                           : static_cast<unsigned long long>(va_arg(ap, size_t)));
        }
        break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A':
        if (size == kLongDouble) {
          spec.length = "L";
          AppendNumber(out, spec, va_arg(ap, long double));
        } else {
          AppendNumber(out, spec, va_arg(ap, double));
        }
        break;
      case u'p': {
        // The platform's form: the address in upper-case hexadecimal, zero-padded to its size.
        Spec hex = spec;
        // The precision makes the zero padding: with 8-byte pointers 0x1234 prints as
        // 0000000000001234. A precision in the format is overridden, while its width and flags
        // still apply.
        hex.conversion = 'X';
        hex.length = "ll";
        hex.precision = int(2 * sizeof(void*));
        AppendNumber(
            out, hex,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(va_arg(ap, void*))));
        break;
      }
      case u'c':
      case u'C': {
        // Lower case is wide unless "h" was given; upper case is narrow unless "l" or "w" was.
        bool narrow = conv == u'C' ? !spec.wideText : spec.narrowText;
        int value = va_arg(ap, int);
        // The character is appended with an explicit length of 1, so a zero character is written
        // too.
        char16_t ch = narrow ? Cp1252ToUnicode(uint8_t(value)) : char16_t(value);
        AppendPadded(out, spec, std::u16string_view(&ch, 1));
        break;
      }
      case u's':
      case u'S': {
        bool narrow = conv == u'S' ? !spec.wideText : spec.narrowText;
        // The precision limits the units read from the argument; the width is applied to the
        // widened text afterwards.
        size_t max = spec.precision >= 0 ? size_t(spec.precision) : SIZE_MAX;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          if (!s) s = "(null)";
          std::u16string wide = NarrowToWide(std::string_view(s, strnlen(s, max)));
          AppendPadded(out, spec, wide);
        } else {
          const char16_t* s = va_arg(ap, const char16_t*);
          if (!s) s = u"(null)";
          AppendPadded(out, spec, std::u16string_view(s, WideLength(s, max)));
        }
        break;
      }
      // The argument is still consumed, so that later conversions get their own.
      case u'n':
        // Writing through a pointer taken from the arguments is never wanted: skip it.
        (void)va_arg(ap, void*);
        break;
      // No argument is taken for it, apart from those a "*" has already used.
      default:
        // An unknown conversion is shown as written.
        out.append(start, p);
        break;
    }
  }
  va_end(ap);
  return out;
}

// The variadic front of FormatWide, which reads the list through its own copy.
std::u16string FormatWideF(const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string out = FormatWide(format, args);
  va_end(args);
  return out;
}

}  // namespace platform
