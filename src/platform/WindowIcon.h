#pragma once
// Icons of the program's resources and the icons set on windows. There is no window yet on this
// side: the platform records which icon each window was given, for the window backends to show.
#include <cstdint>

namespace platform {

// The program's icon resources: the game's own icon is resource 102.
bool HasIconResource(int resourceId);
// Sets the big (or small) icon of a window to an icon resource; gives the resource it replaced
// (0 when none). A null window or an unknown resource: -1 and nothing changes.
int SetWindowIcon(const void* window, bool big, int resourceId);
int GetWindowIcon(const void* window, bool big);  // 0 when none was set
void ForgetWindowIcons(const void* window);

}  // namespace platform
