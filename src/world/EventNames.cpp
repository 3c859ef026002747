#include "world/EventNames.h"

#include <stdexcept>
#include <vector>

#include "common/File.h"

namespace {

const char kPrefix[] =
    "Script \xE9"
    "v\xE9"
    "nements automate:\n";

[[noreturn]] void Fail(const char* what) { throw std::domain_error(std::string(kPrefix) + what); }

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string Trimmed(const std::string& line) {
  size_t first = 0, last = line.size();
  while (first < last && IsBlank(line[first])) ++first;
  while (last > first && IsBlank(line[last - 1])) --last;
  return line.substr(first, last - first);
}

// The next non-empty trimmed line from pos, or false when the text ends first. A last line
// without a line feed is read like the others.
bool NextLine(const std::string& text, size_t& pos, std::string& line) {
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    line = Trimmed(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.empty()) return true;
  }
  return false;
}

// The text between a line's first and last characters, both double quotes; false otherwise,
// and for a line of one or two quotes with no name between them.
bool Unquote(const std::string& line, std::string& name) {
  if (line.size() < 3 || line.front() != '"' || line.back() != '"') return false;
  name = line.substr(1, line.size() - 2);
  return true;
}

}  // namespace

CEventNameList::CEventNameList(const char* path) {
  CFile file;
  if (!file.Open(path, CFile::kAccessRead | CFile::kShareRead)) Fail("fichier introuvable...");
  uint32_t length = 0;
  if (!file.GetLength(length) || length > kMaxScriptFile) Fail("fichier introuvable...");
  std::string text(length, '\0');
  if (length != 0 && !file.Read(text.data(), length)) Fail("erreur de lecture...");
  file.Close();
  Parse(text);
}

CEventNameList::CEventNameList(const char* text, size_t length) {
  Parse(std::string(text, length));
}

void CEventNameList::Parse(const std::string& text) {
  try {
    size_t pos = 0;
    std::string line, name;
    if (!NextLine(text, pos, line) || line != "\"#EVENT\"") Fail("erreur de syntaxe...");
    int32_t id = 0;
    while (NextLine(text, pos, line)) {
      if (!Unquote(line, name)) Fail("erreur de syntaxe...");
      if (name == "#TAG") break;
      Insert(new CNode(name.c_str(), id++, 0));
    }
  } catch (...) {
    DeleteAll();
    throw;
  }
}

int32_t CEventNameList::FindEvent(const char* name) const {
  const CNode* node = FindByName(name, nullptr, true, true);
  return node ? node->m_nId : -1;
}
