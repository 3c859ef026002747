// The adventure engine's restore on arbitrary "Adv" sections: the input follows a valid archive
// header and patches an engine that a fixed replay has built (characters in two areas with
// inventories and effects, a floating effect, doors, exits, decor objects and sounds, a placed
// effect, a dialogue with a sub-dialogue, a comment). Any input may give warnings and false; a
// crash, a hang or a sanitizer report is a fault.
#include <cstdint>
#include <string>

#include "AdvFakes.h"
#include "FuzzArchive.h"
#include "FuzzDisk.h"
#include "adventure/AEngine.h"
#include "common/Restore.h"
#include "platform/MessageBox.h"

namespace {

void Replay(CAEngine& e, CFakeAdvWorld& world) {
  constexpr uint32_t U = interp::kUndefined;
  world.EnterArea(4);
  world.doors[12];
  e.m_nQuest = 1;
  e.m_nChapter = 3;
  e.m_nArea = 4;
  e.LoadPerso(1, 5, 3, 4, U, U, true, true, true);
  e.AddInvent(5, 2);
  e.AddItemInvent(5, 2, 42);
  e.LoadVFXLink(1, 30, 5, "main_d", true);
  e.LoadVFX(1, 32, 5);
  e.LoadPerso(2, 7, 1, 9, U, U, true, false, true);
  e.LoadVFXFloat(1, 31);
  e.LoadVFXBox(2, 40, 2, 4, true);
  e.LockDoor(1, 12, 4);
  e.OpenDoor(1, 14, 9, true);
  e.EnableExitMod(1, 62, 4, false);
  e.EnableObjetDecor(2, 3, 4, true);
  e.EnableDecSound(2, 6, 4, true);
  CDialDesc dialog;
  dialog.id = 8;
  dialog.area = 4;
  dialog.entite = 6;
  e.m_SrvEvt.CreateEvtDial(2, dialog);
  CSubDialDesc sub;
  sub.kind = 4;
  sub.id = 5;
  sub.entite = 6;
  e.m_SrvEvt.CreateSubDial(2, 8, 4, sub);
  CEvtDesc comment;
  comment.id = 9;
  comment.area = 4;
  e.m_SrvEvt.CreateEvtComme(2, comment);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer sections only repeat what shorter ones show
  const std::filesystem::path& folder = fuzzdisk::Init("advrestore_work");
  platform::SetBoxEcho(false);
  CAEngine::SetConsoleSink([](const char*) {});
  // The header is the same for every input: written once.
  static const std::string header = fuzzdisk::ArchiveHeader(folder);
  std::string archive = header + "[Adv]\r\n";
  archive.append(reinterpret_cast<const char*>(data), size);
  fuzzdisk::WriteBytes(folder / "SAVES" / "USER01" / "G01c.SAV", archive.data(), archive.size());
  if (!CRestore::Open("SAVES\\", 1, 1, false)) return 0;
  {
    CFakeAdvWorld world;
    CFakeAdvSound sound;
    CAdvServices services;
    services.world = &world;
    services.sound = &sound;
    services.effects = &world;
    services.clock = [] { return 100.0; };
    services.seconds = [] { return 1000u; };
    CAEngine engine("DIAL\\", "CAT\\", "VOICES\\", "SOUNDS\\", true, 100, services);
    engine.Init(0, 1, 2);
    Replay(engine, world);
    engine.Restore();
    engine.RestorePass2();
  }
  CRestore::Close();
  platform::TakeBoxRecords();
  return 0;
}
