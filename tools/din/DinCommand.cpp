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

namespace dintool {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The voice file of the folder, its name matched without regard to case as the game does.
bool FindVoice(const fs::path& folder, const std::string& name, fs::path& found) {
  const std::string wanted = Lower(name + ".apc");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (Lower(entry.path().filename().string()) == wanted) {
      found = entry.path();
      return true;
    }
  }
  return false;
}

bool HeaderAccepted(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint8_t header[ADPCM_HEADER_SIZE] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  Adpcm_Init(ADPCM_LIB_VERSION);
  uint32_t size = 0, rate = 0, stereo = 0;
  return Adpcm_GetPcmSize(header, &size, &rate, &stereo) == ADPCM_OK;
}

int Usage(std::ostream& err) {
  err << "usage: din check SCRIPT.din [CATALOG.cat [VOICEDIR]]\n";
  return 2;
}

}  // namespace

int DinCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args.size() > 4 || args[0] != "check") return Usage(err);
  const std::string scriptPath = fs::absolute(args[1]).string();
  CDialScript script(scriptPath.c_str());
  try {
    if (!script.Load()) {
      err << "din: " << args[1] << ": not a dialogue script (missing or without its tag)\n";
      return 1;
    }
  } catch (const std::domain_error& e) {
    err << "din: " << e.what() << "\n";
    return 1;
  }

  std::unique_ptr<CCatalog> catalog;
  std::string catalogPath;
  if (args.size() >= 3) {
    catalogPath = fs::absolute(args[2]).string();
    catalog = std::make_unique<CCatalog>(catalogPath.c_str());
    bool loaded = false;
    try {
      loaded = catalog->Load();
    } catch (const std::domain_error& e) {
      err << "din: " << e.what() << "\n";
    }
    if (!loaded) {
      err << "din: " << args[2] << ": catalog not readable\n";
      return 1;
    }
  }

  int findings = 0;
  std::set<int32_t> seen;
  for (const CNode* n = script.Entries().GetHead(); n; n = n->GetNext()) {
    const auto* entry = static_cast<const CDialEntry*>(n);
    const char* voice = entry->GetName();
    out << entry->m_nId << " " << int(entry->m_bFlag) << " "
        << (entry->m_nData == 0 ? "hero" : "other") << " " << (voice ? voice : "-") << "\n";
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
    if (args.size() == 4 && voice) {
      fs::path file;
      if (!FindVoice(args[3], voice, file)) {
        out << "finding: id " << entry->m_nId << ": voice file " << voice << ".apc is missing\n";
        ++findings;
      } else if (!HeaderAccepted(file)) {
        out << "finding: id " << entry->m_nId << ": voice file " << file.filename().string()
            << " has a header the codec refuses\n";
        ++findings;
      }
    }
  }
  return findings ? 1 : 0;
}

}  // namespace dintool
