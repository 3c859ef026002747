// Interface templates on arbitrary bytes: the grammar cuts them into definitions within the
// format's limits, the base widget reads every definition (placement, root options, base sections
// at every index), and the word reader reads every word as a word, a number and a flag. No crash,
// no hang, no read past a definition's arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../parser/FuzzDisk.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetTemplate.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;
  fuzzdisk::WriteBytes(fuzzdisk::Init("template_work") / "input.txt", data, size);

  CParse parse("input.txt");
  if (parse.Load()) {
    ui::TemplateContents contents = ui::ReadTemplate(parse, "input");
    CWidgetObjet root;
    for (const ui::TemplateDefinition& definition : contents.definitions) {
      Check(!definition.arguments.empty());
      Check(definition.arguments.size() <= size_t(ui::kTemplateMaxArguments));
      for (const std::string& word : definition.arguments)
        Check(word.size() < size_t(ui::kTemplateWordSize));
      auto* widget = new CWidgetObjet;
      root.AddChild(widget);
      widget->ParseParams(definition.arguments);
      for (int32_t i = 0; i < int32_t(definition.arguments.size()); ++i) {
        int32_t index = i;
        if (widget->ParseBaseSection(definition.arguments, index))
          Check(index >= i && index < int32_t(definition.arguments.size()));
        else
          Check(index == i);
      }
    }
  }

  CWordParser words("input.txt");
  for (int n = 0; n < 100000 && !words.IsEof(); ++n) {
    std::string word = words.GetWord();
    Check(word.size() < size_t(ui::kTemplateWordSize));
    (void)words.GetInt();
    (void)words.GetBool(true);
  }
  return 0;
}
