// CScenParse: loading, the file level and the DECLARE section.
#include "interp/ScenParse.h"

#include <cstring>

#include "common/Log.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenMessages.h"
#include "interp/ScenText.h"

using namespace scentext;

namespace {

// Names of declarations are saved as keys of the save archive: letters, digits and '_' only.
bool IsName(const char* begin, const char* end) {
  // An empty name is refused here, since the loop below would accept it.
  if (begin == end) return false;
  for (const char* p = begin; p < end; ++p)
    if (!IsIdent(*p)) return false;
  return true;
}

}  // namespace

CScenParse::CScenParse() = default;

// The lists delete their nodes with themselves.
CScenParse::~CScenParse() = default;

// Each call reuses m_szLine, so a line must be fully used before the next is read.
bool CScenParse::Next() { return ReadLine(m_szLine, kLineSize); }

// The result is false in every case, so that callers can report and fail in one return statement.
bool CScenParse::Report(const char* message, bool fatal) {
  if (fatal) Fatal(message);
  CParse::Warning(GetFileName(), GetLineNumber(), message);
  return false;
}

void CScenParse::Fatal(const char* message) {
  CParse::Warning(GetFileName(), GetLineNumber(), message);
  FatalError("%s", scenmsg::kFatal);
}

bool CScenParse::CheckHeader(const char* header) {
  if (!Next()) return false;
  // Compares only the length of the header, so a first line may carry more text after it.
  return std::strncmp(m_szLine, header, std::strlen(header)) == 0;
}

bool CScenParse::Load(const char* fileName, const char* header) {
  if (!CParse::Load(fileName, false)) return false;
  if (!CheckHeader(header)) return false;
  Trace("  CScenParse::Load (\"%s\", \"%s\") :\n", header, GetFileName());
  while (Next()) {
    int32_t code;
    const char* params;
    // Between sections, everything but a SECTION line is passed over. Each section method consumes
    // its own end line, so the loop resumes at this outer level.
    if (!MatchKeyword(m_szLine, code, params) || code != scenkw::SECTION) continue;
    if (!params) return Report(scenmsg::kSyntax, true);
    bool ok = true;
    switch (MatchSection(params)) {
      case scensection::END:
        // An end is legal only inside a section, where the section's own method reads it.
        return Report(scenmsg::kSectionParity, true);
      case scensection::MACRO:
      case scensection::DIALOG:
      case scensection::COMBATS:
        return Report(scenmsg::kSection, true);
      case scensection::DECLARE:
        ok = ParseDeclare();
        break;
      case scensection::INIT:
        ok = ParseBlock(m_Init, false, false);
        break;
      case scensection::LOOP:
        ok = ParseBlock(m_Loop, false, false);
        break;
      case scensection::EXIT:
        ok = ParseBlock(m_Exit, false, false);
        break;
      case scensection::EVENTS:
        ok = ParseEvents();
        break;
      case scensection::CTR:
        ok = ParseCtrSection();
        break;
      // Takes CONFRONT, the empty name that unmatched names reach, so a misspelt section name is
      // read as a confrontation section.
      default:
        ok = ParseConfSection();
        break;
    }
    if (!ok) return false;
  }
  Trace("  CScenParse::Load (\"%s\", \"%s\") : OK\n", header, GetFileName());
  return true;
}

bool CScenParse::SectionEndOrFail(const char* params) {
  if (!params) return Report(scenmsg::kSyntax, true);
  // Sections do not nest: naming another one before the end is a parity error.
  if (MatchSection(params) != scensection::END) return Report(scenmsg::kSectionParity, true);
  return true;
}

// Each line is "$name [value]" or "_name value". The name is letters, digits and '_', unique in
// its list (case ignored, as the interpreter looks names up); the value is a number or '*'.
bool CScenParse::ParseDeclare() {
  for (;;) {
    if (!Next()) return Report(scenmsg::kEndOfFile, true);
    int32_t code;
    const char* params;
    if (MatchKeyword(m_szLine, code, params) && code == scenkw::SECTION)
      return SectionEndOrFail(params);
    const char* rest;
    // MatchPrefix reuses code, which from here on holds a prefix code and no longer a keyword
    // code.
    if (!MatchPrefix(m_szLine, code, rest) ||
        (code != scenprefix::VARIABLE && code != scenprefix::CONSTANT)) {
      return Report(scenmsg::kSyntax, true);
    }
    const bool variable = code == scenprefix::VARIABLE;
    const char* nameEnd = FindBlank(rest);
    if (!IsName(rest, nameEnd)) return Report(scenmsg::kSyntax, true);
    const CStrn name(rest, static_cast<int32_t>(nameEnd - rest));
    const char* valueText = SkipBlanks(nameEnd);
    int32_t value = 0;
    // "$x" alone declares a variable starting at 0. A constant must have a value, so its empty
    // text still goes to ParseValue.
    if (*valueText || !variable) {
      // Only a number or '*' gives an initial value; nothing may follow it.
      CStrn text;
      const char* after = nullptr;
      if (!ParseValue(valueText, value, text, &after) || !text.IsEmpty() || *SkipBlanks(after))
        return Report(scenmsg::kSyntax, true);
    }
    CNodeList& list = variable ? m_Vars : m_Consts;
    // Only the list of the same kind is searched, so "$a" and "_a" can both exist.
    if (list.FindByName(name, nullptr, true, true)) return Report(scenmsg::kDuplicate, true);
    // The count before insertion numbers the declaration within its list, starting from 0.
    list.Insert(new CScenDecl(name, list.m_nCount, value));
  }
}
