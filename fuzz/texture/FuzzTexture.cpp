// Fuzz target of the texture loaders: each input is a texture file that both loaders read in the
// software form and, on the headless display, in the surface form, keyed and not, with and
// without mip levels. A file either loads or becomes the white texture.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "common/File.h"
#include "framework/DXVersion.h"
#include "framework/DirectDraw.h"
#include "framework/DisplayDriver.h"
#include "image/Pixel16.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "platform/display/DirectDraw.h"
#include "world/Texture.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = std::filesystem::absolute("texture_drive");
  return folder;
}

// Drive C: is a folder of the working directory; the display is the headless default.
bool SetUp() {
  std::filesystem::create_directories(Folder());
  platform::SetDrive({'C', platform::DriveType::Fixed, Folder().string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
  Vexagen::DirectXVersion = 0x700;
  SelectDisplayDriver3D("display", "Direct3D HAL");
  ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
  KeyedTexturePixelFormat = CPixelFormat(PFID_A1R5G5B5);
  AlphaTexturePixelFormat = CPixelFormat(PFID_A4R4G4B4);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  {
    std::ofstream file(Folder() / "t.tga", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const CMaterialTextureLoader material("", false);
  for (uint32_t flags : {0u, kMaterialColorKeyed | kMaterialSoftMipMap}) {
    CDbMaterial record;
    record.names[2] = "t.tga";
    record.params[6] = flags;
    CMipImage image;
    material.LoadSoft(record, image);
    Vexagen::CDirectDrawSurface surface;
    material.LoadSurface(record, surface);
  }
  CNamedTextureLoader named;
  named.m_PlainFormat = ScreenPixelFormat;
  named.m_KeyedFormat = KeyedTexturePixelFormat;
  named.m_AlphaFormat = AlphaTexturePixelFormat;
  for (bool keyed : {false, true}) {
    named.m_bColorKeyed = keyed;
    CMipImage image;
    named.LoadSoft("t.tga", image);
    Vexagen::CDirectDrawSurface surface;
    named.LoadSurface("t.tga", surface);
  }
  return 0;
}
