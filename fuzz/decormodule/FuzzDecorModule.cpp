// Fuzz target of the decor module: each input is the scene database of a module that a fixed
// script block describes; Init, activation, sounds, shade and exit tests run on what it made.
// A refused scene or a fatal error for missing script data (std::domain_error) is a clean
// outcome; a crash, a hang or a NaN-driven read out of the shade map is not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "DecorFuzzSupport.h"
#include "decor/Decor.h"
#include "decor/DecorSound.h"
#include "decor/ScriptDec.h"

namespace {

constexpr char kScript[] =
    "SCRIPT_DECOR\n"
    "SECTION ZINTER\n"
    "[def,1]\n"
    "ID 3\n"
    "[mod,4]\n"
    "FILE \"Hall\"\n"
    "ZFAR 1000\n"
    "IN 1 1 2\n"
    "PBOX 10 1 3\n"
    "PBOX 11 2 0\n"
    "CAM 1 1 1\n"
    "LIGHT 1 1 3 2 100 500\n"
    "SLIGHT 2 2\n"
    "ALIGHT 0 3\n"
    "TODEC 20 1 11 1 5 1 1\n"
    "TRIG 30 2 1\n"
    "MASTERVOL 80 50\n"
    "BSND 40 10 50 100 0 1 \"drip.wav\"\n"
    "BSNDD 41 11 50 40 2 1 \"wind.wav\" 100 2000\n"
    "ASND 0 50 100 0 1 70\n"
    "OBJ 50 \"vase\" 11 1\n"
    "DOOR 60 \"porte\" 10 3 1 0 1\n"
    "SECTION END\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static decorfuzz::Services services;
  static const std::filesystem::path& folder = decorfuzz::SetUpDrive("decormodule_drive");
  static bool written = [] {
    decorfuzz::WriteFile(folder / "Q001.sdc", reinterpret_cast<const uint8_t*>(kScript),
                         sizeof kScript - 1);
    return true;
  }();
  (void)written;
  SetDecorServices(&services);
  decorfuzz::WriteFile(folder / "DECOR" / "Hall.db", data, size);

  CScriptDec script("Q001.sdc");
  if (!script.Load()) return 0;
  CWayPointTable wayPoints;
  CDecor decor("Hall", "DECOR\\", 4, CScriptDec::SECTION_ZINTER, 3, &script);
  try {
    if (!decor.Init(4, &wayPoints)) return 0;
    CDecorSounds ambient(services, "DECOR\\Sound\\");
    ambient.Add("rain.wav", 70, false);
    decor.Activate(&ambient, true);
    decor.UpdateSounds(1.0);
    decor.EnableSound(40, false);
    decor.EnableSound(41, true);
    for (const CVector& p : {CVector(0, 0, 0), CVector(50, -10, 20), CVector(-1e30f, 0, 1e30f)}) {
      decor.Shaded(p);
      CFrame frame(RootFrame, p, CQuaternion(0, 0, 0, 1), 1.0f);
      CDecor::FindExitAt(frame, decor.m_Exits);
    }
    for (CGLight* l = CDecor::FirstLamp(decor.m_LampIterator); l;
         l = CDecor::NextLamp(decor.m_LampIterator)) {
    }
    decor.StopSounds();
    decor.Activate(&ambient, false);
  } catch (const std::domain_error&) {
  }
  platform::TakeBoxRecords();
  return 0;
}
