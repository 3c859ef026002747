// The narrative-script reader on arbitrary bytes. A script error may stop the load (fatal errors
// throw std::domain_error, the others make Load return false); anything else, a crash, a hang or
// a sanitizer report, is a fault. A loaded tree is cloned whole to walk every node.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "interp/ScenParse.h"
#include "platform/MessageBox.h"

namespace {

// The reader takes files: each input is written to one scratch file of this process.
struct ScratchFile {
  ScratchFile() {
    std::random_device random;
    path = (std::filesystem::temp_directory_path() /
            ("wendrik_snr_fuzz_" + std::to_string(random()) + ".snr"))
               .string();
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
};

void CloneAll(const CNodeList& list) {
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) delete node->Clone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchFile scratch;
  platform::SetBoxEcho(false);
  {
    std::ofstream out(scratch.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const char* header : {"SCRIPT_GHEAD", "SCRIPT_QHEAD", "SCRIPT_CHAPTER"}) {
    CScenParse parser;
    try {
      if (parser.Load(scratch.path.c_str(), header)) {
        for (const CNodeList* list :
             {&parser.m_Vars, &parser.m_Consts, &parser.m_Events, &parser.m_Dialogs, &parser.m_Init,
              &parser.m_Loop, &parser.m_Exit, &parser.m_Ctrs, &parser.m_Confs})
          CloneAll(*list);
      }
    } catch (const std::domain_error&) {
      // "Script narratif: erreur fatale"
    }
    platform::TakeBoxRecords();
  }
  return 0;
}
