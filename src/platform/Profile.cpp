#include "platform/Profile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/NoCase.h"
#include "platform/Path.h"

namespace platform {

namespace {

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\r\n", "\n" or "" for a last line without one
};

// Settings files are small; a bigger one is refused rather than read without end.
constexpr uint64_t kMaxSettingsFile = 4u << 20;

// The lines of a settings file; false when the file is there but cannot be read as one (a
// folder, a FIFO, a device, a file past the size bound), so a write never replaces it.
bool ReadLinesAt(const Resolved& r, std::vector<Line>& lines) {
  lines.clear();
  if (r.error) return true;  // no file yet: no settings
  if (r.isDirectory) return false;
  std::string bytes, error;
  struct stat st {};
  if (::stat(r.host.c_str(), &st) != 0) return true;
  if (!ReadWholeHostFile(r.host, kMaxSettingsFile, bytes, error)) {
    OutputDebugString(("** WARNING: settings file refused: " + error + "\n").c_str());
    return false;
  }
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t stop = nl == std::string::npos ? bytes.size() : nl;
    bool cr = stop > start && bytes[stop - 1] == '\r';
    Line line;
    line.text.assign(bytes, start, stop - start - (cr ? 1 : 0));
    line.end = nl == std::string::npos ? (cr ? "\r" : "") : (cr ? "\r\n" : "\n");
    start = stop + 1;
    lines.push_back(std::move(line));
  }
  return true;
}

bool ReadLines(const char* file, std::vector<Line>& lines) {
  return ReadLinesAt(ResolveRead(file), lines);
}

// A settings file as the game reads it: the overlay's copy (the keys the game wrote) over the
// installation's file, so that keys a newer installation adds are still seen beside an older
// copy. A key or section missing from the copy, deleted from it too, reads from the installation.
struct Layers {
  std::vector<Line> top;   // the file the resolver reads first (the overlay's copy, if any)
  std::vector<Line> base;  // the installation's file beneath that copy, else empty
};

Layers ReadLayers(const char* file) {
  Layers layers;
  Resolved r = ResolveRead(file);
  ReadLinesAt(r, layers.top);
  if (!r.error && r.where == Location::Overlay) ReadLinesAt(ResolveOnDrive(file), layers.base);
  return layers;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The name of a section header line, or false.
bool SectionOf(const std::string& text, std::string_view& name) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return false;
  t.remove_prefix(1);
  size_t close = t.find(']');
  name = Trim(close == t.npos ? t : t.substr(0, close));
  return true;
}

bool KeyOf(const std::string& text, std::string_view& key, std::string_view& value) {
  std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';' || t.front() == '[') return false;
  size_t eq = t.find('=');
  if (eq == t.npos) return false;
  key = Trim(t.substr(0, eq));
  value = Trim(t.substr(eq + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return true;
}

// Index of the first header of that section, or -1.
long FindSection(const std::vector<Line>& lines, std::string_view section) {
  std::string_view name;
  for (size_t i = 0; i < lines.size(); ++i)
    if (SectionOf(lines[i].text, name) && EqualNoCase(name, section)) return long(i);
  return -1;
}

size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  std::string_view name;
  size_t i = header + 1;
  while (i < lines.size() && !SectionOf(lines[i].text, name)) ++i;
  return i;
}

uint32_t CopyCut(std::string_view text, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  uint32_t n = uint32_t(std::min<size_t>(text.size(), size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return n;
}

// A list of names, each with its zero, and a final zero; cut to size - 2 as the platform does.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return 0;
  std::string all;
  for (auto& n : names) all += n + '\0';
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    if (all.empty() && size > 1) buffer[1] = 0;
    return uint32_t(all.size());
  }
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

bool Lookup(const std::vector<Line>& lines, const char* section, const char* key,
            std::string& value) {
  long s = FindSection(lines, section);
  if (s < 0) return false;
  size_t end = SectionEnd(lines, size_t(s));
  std::string_view k, v;
  for (size_t i = size_t(s) + 1; i < end; ++i) {
    if (KeyOf(lines[i].text, k, v) && EqualNoCase(k, key)) {
      value = std::string(v);
      return true;
    }
  }
  return false;
}

bool Lookup(const Layers& layers, const char* section, const char* key, std::string& value) {
  return Lookup(layers.top, section, key, value) || Lookup(layers.base, section, key, value);
}

// The section names (no section given) or the key names of a section, each once: the copy's
// first, then the installation's that the copy lacks.
std::vector<std::string> Names(const Layers& layers, const char* section) {
  std::vector<std::string> names;
  std::string_view name, k, v;
  for (const auto* lines : {&layers.top, &layers.base}) {
    const size_t known = names.size();
    auto add = [&](std::string_view n) {
      for (size_t i = 0; i < known; ++i)
        if (EqualNoCase(names[i], n)) return;
      names.emplace_back(n);
    };
    if (!section) {
      for (auto& l : *lines)
        if (SectionOf(l.text, name)) add(name);
    } else if (long s = FindSection(*lines, section); s >= 0) {
      for (size_t i = size_t(s) + 1, end = SectionEnd(*lines, size_t(s)); i < end; ++i)
        if (KeyOf(lines->at(i).text, k, v)) add(k);
    }
  }
  return names;
}

// A line that something will follow needs a full line end (the last line may have none, or a
// lone CR).
void EndLine(Line& line) {
  if (line.end.empty() || line.end.back() != '\n') line.end = "\r\n";
}

bool Save(const char* file, const std::vector<Line>& lines) {
  Resolved r = ResolveWrite(file, false);
  if (r.error) {
    SetLastError(r.error);
    return false;
  }
  std::string bytes, error;
  for (auto& l : lines) bytes += l.text + l.end;
  if (!ReplaceHostFile(r.host, bytes, error)) {
    const uint32_t code = GetLastFileError();
    SetLastError(code ? code : ERROR_ACCESS_DENIED);
    return false;
  }
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* file) {
  if (!file) return CopyCut("", buffer, size);
  const Layers layers = ReadLayers(file);
  if (!section || !key) return CopyList(Names(layers, section), buffer, size);
  std::string value;
  if (Lookup(layers, section, key, value)) return CopyCut(value, buffer, size);
  std::string_view def = defaultText ? defaultText : "";
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return CopyCut(def, buffer, size);
}

uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file) {
  if (!section || !key || !file) return uint32_t(defaultValue);
  std::string value;
  if (!Lookup(ReadLayers(file), section, key, value) || value.empty())
    return uint32_t(defaultValue);
  size_t i = 0;
  bool negative = false;
  if (value[i] == '-' || value[i] == '+') negative = value[i++] == '-';
  uint32_t result = 0;
  if (value.size() > i + 2 && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
    for (i += 2; i < value.size() && std::isxdigit(uint8_t(value[i])); ++i) {
      char c = char(std::tolower(uint8_t(value[i])));
      result = result * 16 + uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
  } else {
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
      result = result * 10 + uint32_t(value[i] - '0');
  }
  return negative ? 0u - result : result;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
  if (!section || !file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<Line> lines;
  if (!ReadLines(file, lines)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  long s = FindSection(lines, section);
  if (s < 0) {
    if (!key || !value) return SetLastError(ERROR_SUCCESS), true;  // nothing to delete
    if (!lines.empty()) EndLine(lines.back());
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({"", "\r\n"});
    std::string header = "[";
    header.append(section).append("]");
    lines.push_back({std::move(header), "\r\n"});
    lines.push_back({std::string(key) + "=" + value, "\r\n"});
    return Save(file, lines);
  }
  size_t end = SectionEnd(lines, size_t(s));
  if (!key) {
    lines.erase(lines.begin() + s, lines.begin() + long(end));
    return Save(file, lines);
  }
  std::string_view k, v;
  for (size_t i = size_t(s) + 1; i < end; ++i) {
    if (KeyOf(lines[i].text, k, v) && EqualNoCase(k, key)) {
      if (!value) {
        lines.erase(lines.begin() + long(i));
      } else {
        lines[i].text = std::string(k) + "=" + value;
        EndLine(lines[i]);
      }
      return Save(file, lines);
    }
  }
  if (!value) return SetLastError(ERROR_SUCCESS), true;
  size_t at = end;
  while (at > size_t(s) + 1 && Trim(lines[at - 1].text).empty()) --at;
  EndLine(lines[at - 1]);
  lines.insert(lines.begin() + long(at), Line{std::string(key) + "=" + value, "\r\n"});
  return Save(file, lines);
}

}  // namespace platform
