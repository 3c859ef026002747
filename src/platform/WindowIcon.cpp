#include "platform/WindowIcon.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex iconMutex;
std::map<std::pair<const void*, bool>, int> icons;
}  // namespace

bool HasIconResource(int resourceId) { return resourceId == 102; }

int SetWindowIcon(const void* window, bool big, int resourceId) {
  if (!window || !HasIconResource(resourceId)) return -1;
  std::lock_guard lock(iconMutex);
  int& slot = icons[{window, big}];
  return std::exchange(slot, resourceId);
}

int GetWindowIcon(const void* window, bool big) {
  std::lock_guard lock(iconMutex);
  auto it = icons.find({window, big});
  return it == icons.end() ? 0 : it->second;
}

void ForgetWindowIcons(const void* window) {
  std::lock_guard lock(iconMutex);
  icons.erase({window, true});
  icons.erase({window, false});
}

}  // namespace platform
