#pragma once
// Interface templates: the text files screens are built from. A template is a flat list of
// definitions, each a keyword (MAIN for the root widget, or a widget kind) followed by its
// arguments, possibly over several lines; a definition is made when the next keyword comes, so a
// template ends with END. The reader only cuts the text into definitions; screens turn them into
// widgets through the kind table.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Parser.h"
#include "ui/widgets/WidgetSound.h"

class CWidgetObjet;

namespace ui {

// Limits of the format: longer lines and words are cut, extra arguments dropped with a warning.
constexpr int32_t kTemplateMaxArguments = 200;
constexpr int32_t kTemplateLineSize = 1024;  // 1023 characters and the terminator
constexpr int32_t kTemplateWordSize = 256;   // 255 characters and the terminator

struct TemplateDefinition {
  std::string kind;  // the keyword in capitals; "MAIN" for the root widget
  std::vector<std::string> arguments;
  uint32_t line = 0;  // the line of the keyword, for messages
};

struct TemplateContents {
  bool isVirtual = false;
  std::vector<TemplateDefinition> definitions;  // in template order
};

// The word of a token: its leading run of letters, digits and '_', cut to 255 characters.
std::string TemplateWord(const char* token);

// The kind keywords the grammar knows (besides REM, VIRTUAL, MAIN and END). A word equal to one
// of them in any case is a keyword; the result is its capitalised form, or empty.
std::string TemplateKindKeyword(const std::string& word);

// Cuts the text a parser has loaded into definitions. `name` names the template in warnings.
TemplateContents ReadTemplate(CParse& parser, const char* name);

// The kind table: keyword -> constructor of a widget of that kind (the widget issues fill it).
// The constructor gets the screen's sound session (may be null).
using WidgetFactory = std::function<CWidgetObjet*(ui::ISoundSession* soundSession)>;
void RegisterWidgetKind(const std::string& keyword, WidgetFactory factory);
void UnregisterWidgetKind(const std::string& keyword);
// Null when the kind has no constructor yet.
const WidgetFactory* FindWidgetKind(const std::string& keyword);

}  // namespace ui

// The word reader other interface files use, with the template's word rules.
class CWordParser : public CParse {
 public:
  explicit CWordParser(const char* fileName);

  // The next word (skip: one word is read and dropped first); empty at the end, which sets the
  // end-of-file flag.
  std::string GetWord(bool skip = false);
  int32_t GetInt(bool skip = false);  // the word's decimal value, 0 when not a number
  bool GetBool(bool skip = false);    // exactly "1", "True" or "Vrai"
  bool IsEof() const { return m_bEof; }

 private:
  bool m_bEof = false;
  const char* m_pNext = nullptr;  // next token in the line, null when a line must be read
  char m_Line[ui::kTemplateLineSize] = {};
};
