// dbtool: builds scene databases (.db) from their text form and dumps any .db file as text.
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "DbText.h"
#include "toolcli/ToolCli.h"

namespace {

const toolcli::Command kCommand{
    "dbtool",
    "usage: dbtool build SCENE.txt SCENE.db\n"
    "       dbtool build SCENE.txt... -d FOLDER    (each to FOLDER/<name>.db)\n"
    "       dbtool dump SCENE.db [SCENE.txt]        (to standard output without a second name)\n",
    "Builds scene databases from their text form (tools/dbtool/README.md) and prints any .db\n"
    "file back as text. A single input or output may be '-' for standard input or output.\n",
    {{"-d", "FOLDER"}}};

// Converts one text description into one .db file and returns the process exit code. The output is
// written last, after parsing and serialising have both succeeded, so a mistake in the text leaves
// an existing file at out as it was.
int Build(const std::string& in, const std::string& out) {
  std::string text, error;
  if (!toolcli::ReadInput(in, text, error)) return toolcli::Fail("dbtool", error);
  std::string bytes;
  try {
    bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  } catch (const dbtool::DbTextError& e) {
    // The exception text already starts with "line N: ", so the user sees the input name, then the
    // line, then the message.
    return toolcli::Fail("dbtool", in + ": " + e.what());
  }
  if (!toolcli::WriteOutput(out, bytes, error)) return toolcli::Fail("dbtool", error);
  return 0;
}

int Dump(const std::string& in, const std::string& out) {
  // The tool names host files, not game paths: read the bytes here and load them.
  std::string bytes, error;
  if (!toolcli::ReadInput(in, bytes, error)) return toolcli::Fail("dbtool", error);
  CDbFile db;
  try {
    db.Read(bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    return toolcli::Fail("dbtool", in + ": " + e.what());
  }
  if (!toolcli::WriteOutput(out, dbtool::DumpDb(db), error)) return toolcli::Fail("dbtool", error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolcli::Args args;
  // Parse gets the arguments without the program name. A result of 0 or more is a finished exit
  // code; a negative one means carry on with args.
  if (int done = toolcli::Parse(kCommand, argc - 1, argv + 1, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  if (mode == "build" && args.Has("-d") && ops.size() >= 2) {
    const std::filesystem::path folder = args.Value("-d");
    int result = 0;
    for (size_t i = 1; i < ops.size(); ++i) {
      // Only the last path component is kept and its extension swapped: a/room.txt with -d out
      // becomes out/room.db. Inputs with the same base name in different folders therefore share
      // one output path.
      const std::filesystem::path out =
          folder / std::filesystem::path(ops[i]).filename().replace_extension(".db");
      // A failed input doesn't stop the loop; OR-ing keeps the result nonzero even if later builds
      // succeed.
      result |= Build(ops[i], out.string());
    }
    return result;
  }
  // Tested before the forms below, so that dump with -d is rejected instead of running with the
  // folder ignored.
  if (args.Has("-d")) return toolcli::UsageError(kCommand, "-d goes with build");
  if (mode == "build" && ops.size() == 3) return Build(ops[1], ops[2]);
  if (mode == "dump" && (ops.size() == 2 || ops.size() == 3))
    return Dump(ops[1], ops.size() == 3 ? ops[2] : "-");
  // No valid form matched, so the remaining checks only choose which usage error to report.
  if (mode.empty()) return toolcli::UsageError(kCommand, "missing command");
  if (mode != "build" && mode != "dump")
    return toolcli::UsageError(kCommand, "unknown command " + toolcli::Quote(mode));
  return toolcli::UsageError(kCommand, "wrong number of operands for " + mode);
}
