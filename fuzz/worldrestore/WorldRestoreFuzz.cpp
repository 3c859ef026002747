// The world engine's restore on arbitrary "Eng" sections: the input follows a valid archive header
// and is read into a small world (a hero whose type has a highlighted material, an object it may
// hold, a decor object, timers, a tracker over no module). A damaged section gives warnings, a
// refusal or the entity's fatal text (std::domain_error); a crash, a hang or a sanitizer report
// is a fault.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzDisk.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "platform/MessageBox.h"
#include "render/Tracker.h"
#include "world/Entity.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

namespace {

const int32_t kGrey[3] = {64, 64, 64};

void WriteText(const std::filesystem::path& path, const std::string& text) {
  fuzzdisk::WriteBytes(path, text.data(), text.size());
}

// The archive's header as the writer makes it, with the interpreter's section.
const std::string& Header(const std::filesystem::path& folder) {
  static const std::string header = [&folder] {
    std::filesystem::create_directories(folder / "SAVES" / "USER01");
    CSaver::Create("SAVES\\", 1, 2, nullptr, false);
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    CSaver::WriteSection("End");
    CSaver::Close();
    std::ifstream in(folder / "SAVES" / "USER01" / "G02c.SAV", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(0, text.find("[End]"));
  }();
  return header;
}

CEntite* Add(CGEngine& engine, CObjet* type, int32_t list, const char* name, const char* className,
             int32_t id) {
  CFrame spawn;
  auto* e = new CEntite(engine.DecMan(), name, className, id, type, nullptr, 1, -1, spawn, 100,
                        0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
  engine.ObjMan()->AddToList(list, e);
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer sections only repeat what shorter ones show
  const std::filesystem::path& folder = fuzzdisk::Init("worldrestore_work");
  platform::SetBoxEcho(false);
  static const bool events = [&folder] {
    WriteText(folder / "OBJETS" / "events.txt", "\"#EVENT\"\n\"default\"\n\"walk\"\n");
    return true;
  }();
  (void)events;
  std::string archive = Header(folder);
  archive.append(reinterpret_cast<const char*>(data), size);
  WriteText(folder / "SAVES" / "USER01" / "G01c.SAV", archive);
  if (!CRestore::Open("SAVES\\", 1, 1, false)) return 0;
  {
    CObjet type("heros", 1);
    type.m_DiffuseTints["peau"] = CColor(1, 1, 1, 1);
    type.m_AmbientColours["peau"] = CColor(0.5f, 0.5f, 0.5f, 1);
    CGEngine engine("DECOR\\", "DECOR\\", "OBJETS\\", "WARPS\\", "SON\\", "events.txt", 1, 256,
                    false, false, 0, false);
    Add(engine, &type, LIST_CHARACTERS, "heros", "wen_heros", 100);
    Add(engine, &type, LIST_OBJECTS, "epee", "objet_int", 300);
    Add(engine, nullptr, LIST_DECOR, "statue", "objet_dec", 40);
    engine.m_pTracker = new CTracker(new CNodeList, nullptr, 640, 480, nullptr);
    engine.CreateTimer(3);
    engine.StartTimer(3);
    try {
      engine.Restore();
    } catch (const std::domain_error&) {
      // "CEntite::Restore(), clé ... non trouvée"
    }
    // The entities go before their type.
    engine.ObjMan()->ReleaseEntite(LIST_CHARACTERS, 100);
    engine.ObjMan()->ReleaseEntite(LIST_OBJECTS, 300);
  }
  CRestore::Close();
  platform::TakeBoxRecords();
  return 0;
}
