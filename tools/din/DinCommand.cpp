/*
 * Checks a dialogue script and, when they are given, its catalog of strings and its folder of
 * voice files. DinCommand first settles the operands, then loads the script and the catalog and
 * looks at the folder, and stops at the first input it can't use. Only then does it walk the
 * script's entries once, printing each one with its findings directly below it. Listing and
 * findings go to out, input errors to err, and the exit status tells whether there was any
 * finding.
 */
#include "DinCommand.h"

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

#include "adventure/DialScript.h"
#include "common/Catalog.h"
#include "sound/Adpcm.h"
#include "toolcli/ToolCli.h"

namespace dintool {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be;
  // hence the cast to unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The voice file of the folder, its name matched without regard to case as the game does.
bool FindVoice(const fs::path& folder, const std::string& name, fs::path& found) {
  const std::string wanted = Lower(name + ".apc");
  std::error_code ec;
  // With the error code a folder that can't be opened yields an empty range rather than an
  // exception, and the voice counts as not found. Where two names differ only in case, the first
  // one the iterator meets is taken.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Lower(entry.path().filename().string()) == wanted) {
      found = entry.path();
      return true;
    }
  }
  return false;
}

// Judges the header alone: the sound data after it is not read, and the size, rate and stereo
// values are thrown away. A file shorter than a header is refused before the codec sees it.
bool HeaderAccepted(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint8_t header[ADPCM_HEADER_SIZE] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  Adpcm_Init(ADPCM_LIB_VERSION);
  uint32_t size = 0, rate = 0, stereo = 0;
  return Adpcm_GetPcmSize(header, &size, &rate, &stereo) == ADPCM_OK;
}

const toolcli::Command kCommand{
    "din",
    "usage: din check SCRIPT.din [CATALOG.cat [VOICEDIR]]\n",
    "Lists a dialogue script's entries, one line each: <id> <flag> <hero|other> <voice or ->.\n"
    "Then one line \"finding: ...\" for each id given twice, each id without a string in\n"
    "CATALOG.cat, and each voice VOICEDIR lacks (VOICEDIR/<voice>.apc, its name matched\n"
    "without regard to case) or whose header the voice codec refuses.\n"
    "Exit status: 0 clean, 1 findings or a file that cannot be read, 2 usage error.\n",
    {}};

// Returns the exit status, so that a caller can report and leave in one statement.
int Fail(std::ostream& err, const std::string& what) {
  err << "din: " << what << "\n";
  return 1;
}

// The file is read by the tools' input helper first, so a missing file, a folder or a FIFO is
// named for what it is; what the game's reader then refuses is a file of the wrong kind.
bool Readable(const std::string& path, std::ostream& err) {
  std::string bytes, error;
  if (toolcli::ReadInput(path, bytes, error)) return true;
  err << "din: " << error << "\n";
  return false;
}

}  // namespace

int DinCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  toolcli::Args args;
  // A result of zero or more is a finished exit status; a negative one means the command goes on.
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  if (ops.empty()) return toolcli::UsageError(kCommand, "missing command");
  if (ops[0] != "check")
    return toolcli::UsageError(kCommand, "unknown command " + toolcli::Quote(ops[0]));
  if (ops.size() < 2) return toolcli::UsageError(kCommand, "check takes SCRIPT.din");
  // The word "check" is itself an operand, so sizes 2, 3 and 4 stand for a script, a script with
  // catalog, and both with a voice folder.
  if (ops.size() > 4) return toolcli::UsageError(kCommand, "too many operands");
  // The game's readers open files by name: there is no standard input to give them.
  for (size_t i = 1; i < ops.size(); ++i)
    if (ops[i] == "-") return toolcli::UsageError(kCommand, "din reads files by name, not '-'");

  if (!Readable(ops[1], err)) return 1;
  // The game's file layer resolves names against its own current directory, which the program sets
  // to the root of C:. A relative path has to be made absolute here, or it would be looked up from
  // there instead of the user's folder.
  const std::string scriptPath = fs::absolute(ops[1]).string();
  CDialScript script(scriptPath.c_str());
  // Load fails in two ways: false for a file of the wrong kind, and an exception whose message is
  // passed on.
  try {
    if (!script.Load())
      return Fail(err, toolcli::Quote(ops[1]) +
                           " is not a dialogue script (its first line is not VEXA_DIAL_INFOS)");
  } catch (const std::domain_error& e) {
    return Fail(err, e.what());
  }

  std::unique_ptr<CCatalog> catalog;
  std::string catalogPath;
  if (ops.size() >= 3) {
    if (!Readable(ops[2], err)) return 1;
    catalogPath = fs::absolute(ops[2]).string();
    catalog = std::make_unique<CCatalog>(catalogPath.c_str());
    bool loaded = false;
    try {
      loaded = catalog->Load();
    } catch (const std::domain_error& e) {
      // The reason is printed here; loaded stays false, so the general message below follows it
      // and ends the command.
      err << "din: " << e.what() << "\n";
    }
    if (!loaded)
      return Fail(
          err, toolcli::Quote(ops[2]) + " is not a catalog (its first line is not VEXA_CATALOG)");
  }
  // Every voice would be "missing" from a folder that is not there: say that instead.
  if (ops.size() == 4) {
    std::error_code ec;
    const fs::file_status status = fs::status(ops[3], ec);
    if (!fs::exists(status))
      return Fail(err, "the voice folder " + toolcli::Quote(ops[3]) + " does not exist");
    if (!fs::is_directory(status)) return Fail(err, toolcli::Quote(ops[3]) + " is not a folder");
  }

  int findings = 0;
  std::set<int32_t> seen;
  for (const CNode* n = script.Entries().GetHead(); n; n = n->GetNext()) {
    const auto* entry = static_cast<const CDialEntry*>(n);
    const char* voice = entry->GetName();
    out << entry->m_nId << " " << int(entry->m_bFlag) << " "
        << (entry->m_nData == 0 ? "hero" : "other") << " " << (voice ? voice : "-") << "\n";
    // insert reports false for an id already in the set, so an id given three times makes two
    // findings.
    if (!seen.insert(entry->m_nId).second) {
      out << "finding: id " << entry->m_nId << " is given again (the first one is used)\n";
      ++findings;
    }
    if (catalog) {
      CStrnW text;
      if (!catalog->GetString(entry->m_nId, text)) {
        out << "finding: id " << entry->m_nId << " has no string in the catalog\n";
        ++findings;
      }
    }
    // An entry without a voice has nothing to look up. A voice makes one finding at most, as the
    // header is only tested once the file is found.
    if (ops.size() == 4 && voice) {
      fs::path file;
      if (!FindVoice(ops[3], voice, file)) {
        out << "finding: id " << entry->m_nId << ": voice file " << voice << ".apc is missing\n";
        ++findings;
      } else if (!HeaderAccepted(file)) {
        out << "finding: id " << entry->m_nId << ": voice file " << file.filename().string()
            << " has a header the codec refuses\n";
        ++findings;
      }
    }
  }
  // The count is reduced to 0 or 1: used as an exit status itself, 256 findings would wrap to 0 on
  // systems that keep only eight bits.
  return findings ? 1 : 0;
}

}  // namespace dintool
