// Fuzz target of the automaton reader: arbitrary text parsed against a family whose folder holds
// one animation under every name the text could give (the reader is asked for one file only).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "common/File.h"
#include "platform/Drives.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "world/Automate.h"
#include "world/EventNames.h"
#include "world/Family.h"

namespace {

// A family that loads any animation name: every state plays "a.b", which exists.
bool SetUp() {
  const std::filesystem::path folder = std::filesystem::absolute("automaton_drive");
  std::filesystem::create_directories(folder);
  const std::string db = dbtool::WriteDb(dbtool::ParseDbText(
      "frame \"root\"\n  kind 1\nend\nanimation \"root\"\n  word 5\n  poskey 0 0 0 0\nend\n"));
  std::ofstream(folder / "a.b", std::ios::binary) << db;
  platform::SetDrive({'C', platform::DriveType::Fixed, folder.string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  platform::SetBoxEcho(false);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  static const std::string names = "\"#EVENT\"\n\"walk\"\n\"run\"\n\"turn\"\n";
  static CEventNameList events(names.data(), names.size());
  std::string text(reinterpret_cast<const char*>(data), size);
  // Every animation word names the one file, whatever the text says.
  CFamily family("fuzz", 1, "", true);
  CAutomate automaton("fuzz", "", &events, 1);
  std::string rewritten;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t at = 0;
    std::string first, second;
    if (ReadWord(line, first, at) && !first.empty() && first != "{" && first != "}" &&
        ReadWord(line, second, at) && !second.empty() && line.find('{') == std::string::npos)
      line = "\"" + first + "\" a.b" + line.substr(at);
    rewritten += line + "\n";
    pos = end + 1;
  }
  automaton.Parse(rewritten, &family, true);
  platform::TakeBoxRecords();
  return 0;
}
