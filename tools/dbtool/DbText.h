#pragma once
// The text form of a scene database that dbtool builds .db files from and dumps them to. The
// format is described in tools/dbtool/README.md.
#include <stdexcept>
#include <string>
#include <string_view>

#include "DbWriter.h"

namespace dbtool {

// A mistake in a description, with the line it is on (1-based).
class DbTextError : public std::runtime_error {
 public:
  DbTextError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line(line) {}
  int line;
};

DbDescription ParseDbText(std::string_view text);
// Writes every value so that parsing the text gives back the same description.
std::string FormatDbText(const DbDescription& db);

// dump: a loaded database as text (newest record versions, tables in name order).
std::string DumpDb(const CDbFile& db);

}  // namespace dbtool
