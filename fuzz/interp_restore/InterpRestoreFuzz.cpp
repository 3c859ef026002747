// The interpreter's restore on arbitrary "Int" sections: the input follows a valid archive header
// and is read into a compiled mini-game chapter with triggers of every kind. A damaged section may
// give warnings or the restore constructor's fatal text (std::domain_error); a crash, a hang or a
// sanitizer report is a fault.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "EngineFakes.h"
#include "FuzzArchive.h"
#include "FuzzDisk.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Interp.h"
#include "platform/MessageBox.h"

namespace {

const char kGame[] =
    "SCRIPT_GHEAD\nSECTION DECLARE\n_NBR 1\n_FIRST 1\n$pub4 0\n$g 0\nSECTION END\n";
const char kQuest[] =
    "SCRIPT_QHEAD\nSECTION DECLARE\n_NBR 1\n_FIRST 1\n_AREA 1\n_VOL 1\n$q 0\nSECTION END\n";
const char kChapter[] =
    "SCRIPT_CHAPTER\nSECTION DECLARE\n$a 1\n$Class 2\nSECTION END\nSECTION LOOP\n"
    "ONEVENT 3 PERM\n{\nADD $a, 1\n}\nIF $a = 0\n{\nONPUZZLE 2\n{\n}\n}\nONCONF 4\n{\n}\n"
    "ONEXIT 6\n{\n}\nONDIALOG 7 SUJET 8 PERM\n{\n}\nSECTION END\n";

void WriteText(const std::filesystem::path& path, const std::string& text) {
  fuzzdisk::WriteBytes(path, text.data(), text.size());
}

// The archive's header as the writer makes it, up to the first section after it.
const std::string& Header(const std::filesystem::path& folder) {
  static const std::string header = fuzzdisk::ArchiveHeader(folder);
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer sections only repeat what shorter ones show
  const std::filesystem::path& folder = fuzzdisk::Init("interp_restore_work");
  platform::SetBoxEcho(false);
  static const bool scripts = [&folder] {
    WriteText(folder / "GH_C.snr", kGame);
    WriteText(folder / "Q01H_C.snr", kQuest);
    WriteText(folder / "Q01C01_C.snr", kChapter);
    return true;
  }();
  (void)scripts;
  std::string archive = Header(folder) + "[Int]\r\n";
  archive.append(reinterpret_cast<const char*>(data), size);
  WriteText(folder / "SAVES" / "USER01" / "G01c.SAV", archive);
  if (!CRestore::Open("SAVES\\", 1, 1, false)) return 0;
  CFakeAEngine adv;
  CFakeGEngine world;
  adv.events[3].count = 1;
  try {
    CInterp interp(&adv, &world, "", CInterpServices{});
    interp.Restore();
    interp.Run(true);
  } catch (const std::domain_error&) {
    // "CInterp::CInterp(): archive corrompue ..."
  }
  CRestore::Close();
  platform::TakeBoxRecords();
  return 0;
}
