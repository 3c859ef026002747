#pragma once
// What the DirectX version probe finds on this system. Nothing is loaded at run time: the
// stand-in answers each step of the probe from the version it presents (WENDRIK_DIRECTX, by
// default 7.0), and tests install a scripted system.
#include <optional>
#include <string>

namespace platform {

struct OsVersion {
  bool nt = false;  // false: the Windows 95/98 line
  unsigned major = 4, minor = 10;
};

// The steps of the probe, each of which either succeeds or fails.
enum class DirectXStep {
  DirectDrawLibrary,   // the DirectDraw library is installed
  DirectDrawCreate,    // it exports DirectDrawCreate
  CreateDirectDraw,    // a DirectDraw object on the primary driver
  DirectDraw2,         // its IDirectDraw2 interface
  DirectInputLibrary,  // the DirectInput library is installed
  DirectInputCreate,   // it exports DirectInputCreateA
  CooperativeLevel,    // the normal cooperative level for no window
  PrimarySurface,      // a primary surface from a DirectX 5 description
  Surface3,            // its IDirectDrawSurface3 interface
  Surface4,            // its IDirectDrawSurface4 interface
  DirectMusic,         // a DirectMusic object through COM
  DirectDrawCreateEx,  // the DirectDraw library exports DirectDrawCreateEx
  CreateDirectDraw7,   // which creates an IDirectDraw7 object
};

class IDirectXSystem {
 public:
  virtual ~IDirectXSystem() = default;
  // False when the system's version cannot be read.
  virtual bool GetVersion(OsVersion& version) = 0;
  virtual bool Succeeds(DirectXStep step) = 0;
};

// A Windows 98 system with the given DirectX version installed (0, 0x100, 0x200, 0x300, 0x500,
// 0x600, 0x601, 0x700; another value counts as the highest of these not above it).
class InstalledDirectX : public IDirectXSystem {
 public:
  explicit InstalledDirectX(int version) : m_version(version) {}
  bool GetVersion(OsVersion& version) override {
    version = OsVersion{};
    return true;
  }
  bool Succeeds(DirectXStep step) override;
  int Version() const { return m_version; }

 private:
  int m_version;
};

constexpr int kDefaultDirectXVersion = 0x700;

// "7", "7.0", "6.1", "0x601", "none" or "0". Nothing when the text is not understood.
std::optional<int> ParseDirectXVersion(const std::string& text);

// The system in use; the first call reads WENDRIK_DIRECTX.
IDirectXSystem& DirectXSystem();
// Installs a system (tests); nullptr goes back to the default one. Not owned.
void SetDirectXSystem(IDirectXSystem* system);

}  // namespace platform
