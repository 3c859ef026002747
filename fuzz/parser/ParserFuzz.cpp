// The text-file parser on arbitrary files: lines into large and tiny buffers, narrow or wide, the
// position stack, and the token routines on every line.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzDisk.h"
#include "common/Parser.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const CParse::KeyRow kKeys[] = {{"PATH", "us"}, {"FLAG", ""}, {"SIZE", "udx"}, {"NAME", "ss"}};

void Tokens(char* line) {
  int32_t n = 0;
  CParse::GetInt(line, n, true);
  char buffer[64];
  // Without quotes nothing is written, so only a found text is measured: all of it, cut to fit.
  if (CParse::GetQuoted(line, buffer, sizeof buffer)) {
    int32_t quoted = 0;
    Check(CParse::QuotedLength(line, quoted));
    Check(std::strlen(buffer) == std::min(size_t(quoted), sizeof buffer - 1));
  }
  CStrn strn;
  CParse::GetQuotedStrn(line, strn);
  CParse::GetIdent(line, buffer, 8, false);
  Check(std::strlen(buffer) < 8);
  CParse::GetIdentStrn(line, strn, true);
  int32_t length = 0;
  if (CParse::QuotedLength(line, length)) Check(length >= 0 && size_t(length) < std::strlen(line));
  for (const char* word = line; word; word = CParse::NextWord(word)) Check(*word != 0);
  int32_t key = 0, count = 0;
  ParseValue* values = nullptr;
  if (CParse::ParseKey(kKeys, 4, line, key, values, count)) {
    CParseKey node(count, values, kKeys[key].format);  // frees them
  } else {
    Check(values == nullptr);
  }
  CParse::TrimRight(line);
  CParse::TrimLeft(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer texts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("parser_work") / "input.txt", data, size);
  CParse parse("input.txt");
  Check(parse.Load());
  for (int32_t capacity : {1024, 5}) {
    parse.Rewind();
    char line[1024];
    char16_t wide[1024];
    uint32_t last = 0;
    int lines = 0;
    while (parse.IsWide() ? parse.ReadLineW(wide, capacity) : parse.ReadLine(line, capacity)) {
      Check(parse.GetLineNumber() > last);
      last = parse.GetLineNumber();
      if (parse.IsWide()) {
        Check(wide[0] != 0);
        CStrnW text;
        CParse::GetQuotedW(wide, text);
        CParse::NextWordW(wide);
        continue;
      }
      Check(line[0] != 0 && std::strlen(line) < size_t(capacity));
      Tokens(line);
      if (++lines % 2) {
        // Look ahead one line and step back: the same line comes again with the same number.
        parse.PushPosition();
        char ahead[1024], again[1024];
        bool first = parse.ReadLine(ahead, capacity);
        uint32_t number = parse.GetLineNumber();
        parse.PopPosition();
        bool second = parse.ReadLine(again, capacity);
        Check(first == second);
        if (first) Check(std::strcmp(ahead, again) == 0 && number == parse.GetLineNumber());
        last = parse.GetLineNumber();
      }
    }
    Check(!(parse.IsWide() ? parse.ReadLineW(wide, capacity) : parse.ReadLine(line, capacity)));
  }
  return 0;
}
