// The narrative-script reader on arbitrary bytes. A script error may stop the load (fatal errors
// throw std::domain_error, the others make Load return false); anything else, a crash, a hang or
// a sanitizer report, is a fault. A loaded tree is cloned whole to walk every node.
#include <cstdint>
#include <stdexcept>

#include "FuzzDisk.h"
#include "interp/ScenParse.h"
#include "platform/MessageBox.h"

namespace {

void CloneAll(const CNodeList& list) {
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) delete node->Clone();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer scripts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("snr_work") / "input.snr", data, size);
  platform::SetBoxEcho(false);
  for (const char* header : {"SCRIPT_GHEAD", "SCRIPT_QHEAD", "SCRIPT_CHAPTER"}) {
    CScenParse parser;
    try {
      if (parser.Load("input.snr", header)) {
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
