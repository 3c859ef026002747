/*
 * Reads an animation automaton from text and answers which state an event leads to. Load brings
 * the file into memory and hands it to Parse, which walks the trimmed lines with ReadWord,
 * registers each state's animation with the family and fills m_States. Transitions keep their
 * target as a name, so a block may point to a state that comes later; NextState resolves the name
 * on lookup. The destructor gives uses back to the family, which must therefore outlive the
 * automaton.
 */
#include "world/Automate.h"

#include <algorithm>
#include <vector>

#include "common/File.h"
#include "common/Log.h"
#include "platform/Random.h"
#include "world/EventNames.h"
#include "world/Family.h"

namespace {

bool IsAutomateBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string AutomateTrimmed(const std::string& line) {
  size_t first = 0, last = line.size();
  while (first < last && IsAutomateBlank(line[first])) ++first;
  while (last > first && IsAutomateBlank(line[last - 1])) --last;
  return line.substr(first, last - first);
}

// Physical lines, numbered from 1 by their index + 1; a final line feed ends the last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(AutomateTrimmed(text.substr(pos, end - pos)));
    pos = end + 1;
  }
  return lines;
}

bool IsSection(const std::string& word) {
  static const char* const kSections[] = {"perso", "Perso", "PERSO", "paths", "PATHS", "Paths"};
  return std::any_of(std::begin(kSections), std::end(kSections),
                     [&](const char* s) { return word == s; });
}

}  // namespace

// A quote matters only at the start of a word: ab"c is one word. An empty word can mean the end of
// the line or a literal "" pair; in the first case pos does not move, so callers stop on the empty
// word.
bool ReadWord(const std::string& line, std::string& word, size_t& pos) {
  word.clear();
  if (pos >= line.size()) return true;
  size_t start = pos;
  while (start < line.size() && IsAutomateBlank(line[start])) ++start;
  if (start >= line.size()) return true;
  if (line[start] == '"') {
    const size_t close = line.find('"', start + 1);
    if (close == std::string::npos) return false;
    word = line.substr(start + 1, close - start - 1);
    pos = close + 1;
    return true;
  }
  size_t end = start;
  while (end < line.size() && !IsAutomateBlank(line[end])) ++end;
  word = line.substr(start, end - start);
  pos = end;
  return true;
}

// m_Pause starts as end(), which Parse tests to learn whether a pause state was read. m_States
// must stay declared before it, as members are initialised in declaration order.
CAutomate::CAutomate(const char* name, const char* folder, CEventNameList* events, int32_t animId)
    : m_Name(name ? name : ""),
      m_Folder(folder ? folder : ""),
      m_Pause(m_States.end()),
      m_pEvents(events),
      m_nAnimId(animId) {}

CAutomate::~CAutomate() {
  // Null until Parse has run, so an automaton whose file could not be read has nothing to give
  // back. After a failed Parse, the states already stored are still released here.
  if (!m_pFamily) return;
  for (const auto& [name, state] : m_States) {
    (void)state;
    CNode* anim = m_pFamily->m_Anims.FindByName(name.c_str(), nullptr, true, true);
    if (anim) --static_cast<CFamilyAnim*>(anim)->m_nData;
  }
}

CStrn CAutomate::Path() const { return m_Folder + m_Name + ".aut"; }

bool CAutomate::Load(CFamily* family, bool skeleton) {
  const CStrn path = Path();
  CFile file;
  uint32_t length = 0;
  if (!file.Open(path, CFile::kAccessRead | CFile::kShareRead) || !file.GetLength(length) ||
      length > kMaxScriptFile) {
    Warning("%s:\nFile not found...", path.GetBuffer());
    return false;
  }
  std::string text(length, '\0');
  if (length != 0 && !file.Read(text.data(), length)) {
    Warning("%s:\nFile not found...", path.GetBuffer());
    return false;
  }
  file.Close();
  return Parse(text, family, skeleton);
}

bool CAutomate::Parse(const std::string& text, CFamily* family, bool skeleton) {
  m_pFamily = family;
  m_bSkeleton = skeleton;
  const CStrn path = Path();
  const std::vector<std::string> lines = Lines(text);
  // Returns false so that callers can report and leave in one statement; lines.size() stands for a
  // text that stops too early.
  auto syntaxError = [&](size_t index) {
    Warning("Script %s:\nErreur de syntaxe ligne #%u...", path.GetBuffer(), unsigned(index + 1));
    return false;
  };
  // The next non-empty line from i (advanced past it); false at the end of the text.
  auto nextLine = [&](size_t& i) {
    while (i < lines.size() && lines[i].empty()) ++i;
    return i < lines.size();
  };
  std::string word, animation, tag, event, target;
  for (size_t i = 0; nextLine(i); ++i) {
    const std::string& line = lines[i];
    size_t pos = 0;
    if (!ReadWord(line, word, pos) || word.empty()) return syntaxError(i);
    if (word == "end") {
      if (m_Pause == m_States.end()) {
        // An entity needs a pause state to start in.
        Warning("Automate \"%s\":\npas d'\xE9tat \"pause\"...", m_Name.GetBuffer());
        return false;
      }
      return true;
    }
    if (IsSection(word)) continue;
    const std::string stateName = word;
    if (!ReadWord(line, animation, pos) || animation.empty()) return syntaxError(i);
    CAutomateState state;
    while (pos < line.size()) {
      if (!ReadWord(line, tag, pos)) return syntaxError(i);
      if (tag.empty()) break;
      if (tag == "break") {
        state.breakable = true;
      } else if (tag == "direct") {
        state.deferring = false;
      } else if (tag == "nocolli") {
        state.nocolli = true;
      } else if (tag == "static") {
        state.isStatic = true;
      } else if (tag == "standby") {
        state.standby = true;
      } else if (tag == "volatile") {
        state.isVolatile = true;
      } else if (tag.compare(0, 8, "rotation") == 0 && tag.size() >= 8) {
        // The digit is read after one separator character: "rotation=2" has '2' at index 9 and
        // gives 2, while "rotation2" is only nine characters long, gets the warning and leaves 0.
        if (tag.size() >= 10 && tag[9] >= '1' && tag[9] <= '3') {
          state.rotation = tag[9] - '0';
        } else {
          Trace(
              "** WARNING: automate \"%s\": erreur de syntaxe sur tag rotation ( \xE9tat \"%s\" "
              ")...\n",
              m_Name.GetBuffer(), stateName.c_str());
        }
      }
    }
    int32_t animationLength = 0;
    // The animation goes in under the state's name, the key the destructor looks it up by, and
    // before the state is stored, so a state in m_States has had its animation accepted.
    if (!family || !family->AddAnim(stateName.c_str(), animation.c_str(), m_nAnimId,
                                    animationLength, skeleton)) {
      Warning(
          "Automate \"%s\":\nprobl\xE8me sur chargement anim \"%s\" ( \xE9tat \"%s\" )\n"
          "fichier DB inexistant ou invalide...",
          m_Name.GetBuffer(), animation.c_str(), stateName.c_str());
      return false;
    }
    state.length = animationLength;
    // A repeated name keeps the first block's flags and length and gains the new transitions.
    // m_Pause stays valid as later states come in, since inserting into a map does not invalidate
    // iterators.
    auto [entry, added] = m_States.try_emplace(stateName, state);
    if (added && stateName == "pause") m_Pause = entry;
    ++i;
    if (!nextLine(i)) return syntaxError(lines.size());
    if (lines[i] != "{") return syntaxError(i);
    for (++i;; ++i) {
      if (!nextLine(i)) return syntaxError(lines.size());
      if (lines[i] == "}") break;
      size_t at = 0;
      if (!ReadWord(lines[i], event, at) || event.empty()) return syntaxError(i);
      if (!ReadWord(lines[i], target, at) || target.empty()) return syntaxError(i);
      int32_t id = 0;
      if (event != "default") {
        id = m_pEvents ? m_pEvents->FindEvent(event.c_str()) : -1;
        if (id < 0) {
          Warning("Script %s:\n\xE9v\xE9nement %s pas enregistr\xE9...", path.GetBuffer(),
                  event.c_str());
          // An unregistered event costs only this transition; the rest of the automaton is still
          // read.
          continue;
        }
      }
      // Equal keys keep their order of insertion in a multimap, so NextState finds the first
      // transition of the file first.
      entry->second.transitions.emplace(id, target);
    }
  }
  return syntaxError(lines.size());
}

CAutomate::State CAutomate::NextState(State from, int32_t event, bool random) {
  if (from == m_States.end()) return m_States.end();
  const auto& transitions = from->second.transitions;
  auto [first, last] = transitions.equal_range(event);
  if (first == last) return m_States.end();
  Transition chosen = first;
  if (random && std::next(first) != last) chosen = PickRandom(first, last);
  return FindState(chosen->second);
}

CAutomate::Transition CAutomate::PickRandom(Transition first, Transition last) {
  const size_t n = size_t(std::distance(first, last));
  if (n == 0) return first;
  const double r = double(platform::Rand()) / double(platform::kRandMax);
  // A ratio of 1 needs the cap: for n = 3, 0.5 gives 1.5 and so entry 1, while 1.0 gives 3, one
  // past the end, and is cut to 2.
  const size_t k = std::min(size_t(r * double(n)), n - 1);
  return std::next(first, std::ptrdiff_t(k));
}
