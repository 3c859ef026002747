/*
 * Splits template text into definitions, keeps the table of widget factories, and offers a plain
 * word reader for other files. ReadTemplate gathers words as arguments until the next keyword
 * closes the definition; it creates no widget, and the caller looks the kinds up afterwards with
 * FindWidgetKind. Both readers cut words with TemplateWord, so they share its limits on characters
 * and length.
 */
#include "ui/widgets/WidgetTemplate.h"

#include <map>

#include "common/Log.h"

namespace ui {
namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Upper(const std::string& word) {
  std::string result = word;
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return result;
}

// These words start a definition whether or not a factory is registered for them. A registered
// kind missing from this list would be read as an argument.
const char* const kKinds[] = {
    "BOUTON",        "STATIQUE",           "COMMUTATEUR", "EDIT", "SLIDER",
    "STATIQUEMULTI", "GROUPECOMMUTATEURS", "LISTBOX",     "TAB",  "STATIQUEMULTIHYPER",
    "BITMAP"};

std::map<std::string, WidgetFactory>& KindTable() {
  static std::map<std::string, WidgetFactory> table;
  return table;
}

}  // namespace

// Stops at the first character that is not a letter, digit or underscore, so a token that begins
// with one gives an empty word. Longer words are cut to kTemplateWordSize - 1 characters.
std::string TemplateWord(const char* token) {
  std::string word;
  if (!token) return word;
  for (const char* p = token; IsWordChar(*p) && word.size() < size_t(kTemplateWordSize - 1); ++p)
    word += *p;
  return word;
}

std::string TemplateKindKeyword(const std::string& word) {
  std::string upper = Upper(word);
  for (const char* kind : kKinds)
    if (upper == kind) return upper;
  return {};
}

TemplateContents ReadTemplate(CParse& parser, const char* name) {
  TemplateContents contents;
  std::string kind;  // empty: none; "MAIN" or a kind keyword
  TemplateDefinition current;
  bool comment = false;
  bool end = false;
  bool warnedExtra = false;
  char line[kTemplateLineSize];

  auto close = [&]() {
    // A keyword with no arguments leaves no definition, and arguments with no kind, such as those
    // after VIRTUAL, are dropped.
    if (!current.arguments.empty() && !kind.empty()) {
      current.kind = kind;
      contents.definitions.push_back(std::move(current));
    }
    current = TemplateDefinition{};
    warnedExtra = false;
  };

  while (!end && parser.ReadLine(line, sizeof line)) {
    for (const char* token = CParse::SkipSpaces(line); token; token = CParse::NextWord(token)) {
      std::string word = TemplateWord(token);
      std::string upper = Upper(word);
      // REM both opens and closes a comment, which may span lines; other keywords inside it have
      // no effect.
      if (comment) {
        if (upper == "REM") comment = false;
        continue;
      }
      std::string kindKeyword = TemplateKindKeyword(word);
      bool keyword = upper == "REM" || upper == "VIRTUAL" || upper == "MAIN" || upper == "END" ||
                     !kindKeyword.empty();
      if (keyword) {
        close();
        // Set after close(), which resets `current`, so the line kept is that of the keyword that
        // opens the definition.
        current.line = parser.GetLineNumber();
        if (upper == "REM") {
          comment = true;
          kind.clear();
        } else if (upper == "VIRTUAL") {
          contents.isVirtual = true;
          kind.clear();
        } else if (upper == "MAIN") {
          kind = "MAIN";
        } else if (upper == "END") {
          end = true;
        } else {
          kind = kindKeyword;
        }
        continue;
      }
      if (int32_t(current.arguments.size()) >= kTemplateMaxArguments) {
        if (!warnedExtra)
          Trace("** WARNING: template %s, line %u: more than %d arguments, the rest is dropped\n",
                name ? name : "", parser.GetLineNumber(), kTemplateMaxArguments);
        warnedExtra = true;
        continue;
      }
      // Spaces separate words, so a template writes them as underscores: "Deux_mots" becomes "Deux
      // mots". This comes after the keyword test, which sees the word as written.
      for (char& c : word)
        if (c == '_') c = ' ';
      current.arguments.push_back(std::move(word));
    }
  }
  // Arguments not closed by a keyword are dropped: a template ends with END.
  return contents;
}

void RegisterWidgetKind(const std::string& keyword, WidgetFactory factory) {
  // Registering a keyword again replaces its factory, and case does not matter.
  KindTable()[Upper(keyword)] = std::move(factory);
}

void UnregisterWidgetKind(const std::string& keyword) { KindTable().erase(Upper(keyword)); }

// The pointer leads into the table and stays valid until that keyword is unregistered, as std::map
// does not move its entries.
const WidgetFactory* FindWidgetKind(const std::string& keyword) {
  auto it = KindTable().find(Upper(keyword));
  return it == KindTable().end() ? nullptr : &it->second;
}

}  // namespace ui

CWordParser::CWordParser(const char* fileName) : CParse(fileName) { Load(); }

// With `skip`, one word is thrown away first, which passes over a label before its value. m_pNext
// points into m_Line, so a new line is read only once the current one is used up. REM and
// underscores get no special treatment here.
std::string CWordParser::GetWord(bool skip) {
  if (skip) GetWord(false);
  for (;;) {
    if (m_pNext) {
      std::string word = ui::TemplateWord(m_pNext);
      m_pNext = CParse::NextWord(m_pNext);
      return word;
    }
    if (m_bEof || !ReadLine(m_Line, sizeof m_Line)) {
      m_bEof = true;
      return {};
    }
    m_pNext = CParse::SkipSpaces(m_Line);
  }
}

int32_t CWordParser::GetInt(bool skip) {
  std::string word = GetWord(skip);
  int32_t value = 0;
  // A word that is not a number, or the end of the file, gives 0.
  if (!CParse::GetInt(word.c_str(), value, true)) value = 0;
  return value;
}

bool CWordParser::GetBool(bool skip) {
  std::string word = GetWord(skip);
  // The case must match exactly: "true" or "VRAI" gives false, as does the end of the file.
  return word == "1" || word == "True" || word == "Vrai";
}
