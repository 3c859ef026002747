/*
 * Finds a driver, and for 3D a device, by name and makes it current, logging the choice and what
 * it offers. Both entry points go through SelectDriver, which must come first because selecting a
 * driver refills the lists that are read afterwards.
 */
#include "framework/DisplayDriver.h"

#include <ostream>
#include <string>

#include "framework/Application.h"
#include "framework/DXVersion.h"
#include "framework/DebugStream.h"
#include "framework/Direct3D.h"
#include "framework/DirectDraw.h"
#include "image/PixelFormat.h"
#include "platform/MessageBox.h"

namespace {

// Keeps the lists in existence for the functions below, which use them without null checks.
Vexagen::CDirectXListsUser listsUser;

// Null is replaced because a std::string cannot be compared with a null pointer.
bool SameName(const std::string& name, const char* wanted) {
  return name == (wanted ? wanted : "");
}

// Steps shared by both choices: the DirectX requirement, the driver, its display modes.
bool SelectDriver(const char* driverName) {
  using namespace Vexagen;
  if (DirectXVersion < 0x600) {
    platform::ShowMessageBox(u"Requires Direct X 6.0...", u"Error", platform::BoxIcon::None,
                             platform::BoxButtons::Ok);
    // A start that cannot go on is a failed start: code 1, not the code of a normal end.
    ExitApplication(1);
  }
  DirectDrawDriverInfo* chosen = nullptr;
  for (auto it = CDirectDraw::DriverBegin(); it != CDirectDraw::DriverEnd(); ++it) {
    if (SameName(it->name, driverName)) {
      // The address stays good after the loop because list elements do not move; the driver code
      // keeps it too.
      chosen = &*it;
      break;
    }
  }
  // Returns before anything is released, so an earlier selection stays in force.
  if (!chosen) return false;
  DebugStream << "Driver Direct Draw : " << chosen->description << " - " << chosen->name
              << std::endl;
  CDirectDraw::Driver(*chosen);
  DebugStream << "Resolutions disponibles : " << std::endl;
  for (const DisplayModeInfo& mode : *DisplayModes)
    DebugStream << mode.width << "x" << mode.height << " " << DescribePixelFormat(mode.format)
                << std::endl;
  return true;
}

}  // namespace

bool SelectDisplayDriver(const char* driverName) { return SelectDriver(driverName); }

bool SelectDisplayDriver3D(const char* driverName, const char* deviceName) {
  using namespace Vexagen;
  if (!SelectDriver(driverName)) return false;
  Direct3DDeviceInfo* chosen = nullptr;
  for (Direct3DDeviceInfo& device : *Direct3DDevices) {
    if (SameName(device.name, deviceName)) {
      chosen = &device;
      break;
    }
  }
  if (!chosen) return false;
  DebugStream << "Device Direct 3D : " << chosen->description << " - " << chosen->name << std::endl;
  // Has to precede the listing, since choosing the device is what fills ZBufferFormats.
  CDirect3D::Device(*chosen);
  DebugStream << "Formats disponibles pour le ZBuffer : " << std::endl;
  for (const CPixelFormat& format : *ZBufferFormats)
    DebugStream << DescribePixelFormat(format) << std::endl;
  return true;
}
