#pragma once
// Icons of the program's resources and the icons set on windows. The platform records which icon
// each window was given and tells the window backend, which shows the resource's picture.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The program's icon resources: the game's own icon is resource 102.
bool HasIconResource(int resourceId);
// Sets the big (or small) icon of a window to an icon resource; gives the resource it replaced
// (0 when none). A null window or an unknown resource: -1 and nothing changes. A window of the
// window list is then shown to the backend again, with its new icon.
int SetWindowIcon(const void* window, bool big, int resourceId);
int GetWindowIcon(const void* window, bool big);  // 0 when none was set
void ForgetWindowIcons(const void* window);

// An icon's picture: width x height pixels 0xAARRGGBB, top row first.
struct IconPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};
constexpr int kMaxIconSide = 256;

// Where the installation keeps the picture of an icon resource (the game's icon, 102, is
// "C:\SYSTEM\ICON.TGA"); empty for an unknown resource.
std::string IconResourceFile(int resourceId);
// Reads the picture of an icon resource from the installation. False with an empty `error` when
// the installation has none; false with `error` naming the file and the fault when it cannot be
// read as an icon.
bool LoadIconPicture(int resourceId, IconPicture& picture, std::string& error);
// Decodes a TGA file as an icon: true colour, raw or run-length coded (types 2 and 10), 24 bits
// (opaque) or 32 bits (with their alpha when the descriptor gives alpha bits, else opaque), any
// row and column order, each side 1 to kMaxIconSide. False with `error` saying what is wrong.
bool DecodeIconTga(const std::string& bytes, IconPicture& picture, std::string& error);

}  // namespace platform
