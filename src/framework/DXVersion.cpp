/*
 * Finds the installed DirectX version by trying features from the oldest release to the newest,
 * and stores it in DirectXVersion before the entry function runs. The version rises as steps
 * succeed, and most failures return the value reached so far.
 */
#include "framework/DXVersion.h"

#include "platform/DebugOutput.h"
#include "platform/DirectXVersion.h"

namespace Vexagen {

namespace {
struct DirectXVersionProbe {
  DirectXVersionProbe() { DirectXVersion = DetectDirectXVersion(); }
};
}  // namespace

// A constant zero, in place before the probe object at the end of the file stores the result.
int DirectXVersion = 0;

int DetectDirectXVersion() {
  using platform::DirectXStep;
  platform::IDirectXSystem& system = platform::DirectXSystem();
  auto ok = [&](DirectXStep step) { return system.Succeeds(step); };
  auto say = [](const char* text) { platform::OutputDebugString(text); };

  platform::OsVersion os;
  if (!system.GetVersion(os)) return 0;

  if (os.nt && os.major < 4) return 0;
  if (os.nt && os.major == 4) {
    // NT 4 has DirectX 3 at most: DirectInput tells whether it is there.
    if (!ok(DirectXStep::DirectInputLibrary)) {
      say("Couldn't LoadLibrary DInput\r\n");
      return 0x200;
    }
    if (!ok(DirectXStep::DirectInputCreate)) {
      say("Couldn't GetProcAddress DInputCreate\r\n");
      return 0x200;
    }
    return 0x300;
  }

  if (!ok(DirectXStep::DirectDrawLibrary)) return 0;
  if (!ok(DirectXStep::DirectDrawCreate)) {
    say("Couldn't LoadLibrary DDraw\r\n");
    return 0;
  }
  if (!ok(DirectXStep::CreateDirectDraw)) {
    say("Couldn't create DDraw\r\n");
    return 0;
  }
  int version = 0x100;

  if (!ok(DirectXStep::DirectDraw2)) {
    say("Couldn't QI DDraw2\r\n");
    return version;
  }
  version = 0x200;

  if (!ok(DirectXStep::DirectInputLibrary)) {
    say("Couldn't LoadLibrary DInput\r\n");
    return version;
  }
  if (!ok(DirectXStep::DirectInputCreate)) {
    say("Couldn't GetProcAddress DInputCreate\r\n");
    return version;
  }
  version = 0x300;

  // A failure here or at the primary surface gives 0, discarding the 0x300 already reached.
  if (!ok(DirectXStep::CooperativeLevel)) {
    say("Couldn't Set coop level\r\n");
    return 0;
  }
  if (!ok(DirectXStep::PrimarySurface)) {
    say("Couldn't CreateSurface\r\n");
    return 0;
  }

  // Failures of the two surface steps are silent: without Surface4 the answer is 0x500.
  if (!ok(DirectXStep::Surface3)) return version;
  version = 0x500;

  if (!ok(DirectXStep::Surface4)) return version;
  version = 0x600;

  if (!ok(DirectXStep::DirectMusic)) {
    say("Couldn't create CLSID_DirectMusic\r\n");
    return version;
  }
  version = 0x601;

  // Version 7 needs both steps; if the first fails, the second is not tried and 0x601 stands.
  if (ok(DirectXStep::DirectDrawCreateEx) && ok(DirectXStep::CreateDirectDraw7)) version = 0x700;
  return version;
}

namespace {
const DirectXVersionProbe s_directXVersionProbe;
}  // namespace

}  // namespace Vexagen
