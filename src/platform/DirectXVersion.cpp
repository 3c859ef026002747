/*
 * Answers the steps of a DirectX probe from a version number. InstalledDirectX compares its
 * version with the lowest one that has the step, and DirectXSystem returns either the system
 * installed by the caller or a default one built from WENDRIK_DIRECTX when first needed.
 */
#include "platform/DirectXVersion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
// Null means the default system. The object is not owned, so it must outlive its use by callers
// that already hold a reference.
std::atomic<IDirectXSystem*> installedSystem{nullptr};

// The high byte is the major version and the low byte the minor one, so 0x601 is 6.1 and plain
// comparison orders them. With 0x500, Surface3 succeeds and Surface4, which needs 0x600, fails.
int MinimumVersion(DirectXStep step) {
  switch (step) {
    case DirectXStep::DirectDrawLibrary:
    case DirectXStep::DirectDrawCreate:
    case DirectXStep::CreateDirectDraw:
      return 0x100;
    case DirectXStep::DirectDraw2:
      return 0x200;
    case DirectXStep::DirectInputLibrary:
    case DirectXStep::DirectInputCreate:
    case DirectXStep::CooperativeLevel:
    case DirectXStep::PrimarySurface:
      return 0x300;
    case DirectXStep::Surface3:
      return 0x500;
    case DirectXStep::Surface4:
      return 0x600;
    case DirectXStep::DirectMusic:
      return 0x601;
    case DirectXStep::DirectDrawCreateEx:
    case DirectXStep::CreateDirectDraw7:
      return 0x700;
  }
  // A value outside the enumeration gets a number above the known versions, so the step fails for
  // them.
  return 0x10000;
}
}  // namespace

bool InstalledDirectX::Succeeds(DirectXStep step) { return m_version >= MinimumVersion(step); }

std::optional<int> ParseDirectXVersion(const std::string& text) {
  static const struct {
    const char* text;
    int version;
  } known[] = {{"none", 0},      {"0", 0},         {"1", 0x100},     {"1.0", 0x100},
               {"2", 0x200},     {"2.0", 0x200},   {"3", 0x300},     {"3.0", 0x300},
               {"5", 0x500},     {"5.0", 0x500},   {"6", 0x600},     {"6.0", 0x600},
               {"6.1", 0x601},   {"7", 0x700},     {"7.0", 0x700},   {"0x100", 0x100},
               {"0x200", 0x200}, {"0x300", 0x300}, {"0x500", 0x500}, {"0x600", 0x600},
               {"0x601", 0x601}, {"0x700", 0x700}};
  // The whole text must match an entry: "6.1" gives 0x601, but "6.10" or a text with a blank gives
  // nothing.
  for (const auto& k : known)
    if (text == k.text) return k.version;
  return std::nullopt;
}

IDirectXSystem& DirectXSystem() {
  if (IDirectXSystem* s = installedSystem.load()) return *s;
  // The initialiser runs once, so a bad value is reported once and later changes to the variable
  // have no effect.
  static InstalledDirectX system([] {
    const char* env = std::getenv("WENDRIK_DIRECTX");
    if (!env || !*env) return kDefaultDirectXVersion;
    if (auto v = ParseDirectXVersion(env)) return *v;
    std::fprintf(stderr,
                 "WENDRIK_DIRECTX: \"%s\" is not a DirectX version (0, 1, 2, 3, 5, 6, 6.1, 7); "
                 "7 is used\n",
                 env);
    return kDefaultDirectXVersion;
  }());
  return system;
}

void SetDirectXSystem(IDirectXSystem* system) { installedSystem = system; }

}  // namespace platform
