#include "platform/UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

namespace {

// The processors of the calling thread's affinity mask; 0 when it cannot be read.
uint32_t AffinityCores() {
  // A mask of the default size holds 1,024 processors; a larger machine needs a larger one.
  for (int count = CPU_SETSIZE; count <= (1 << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (!set) return 0;
    const size_t size = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(size, set);
    const int result = sched_getaffinity(0, size, set);
    const int cores = result == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (result == 0) return uint32_t(cores);
    if (errno != EINVAL) return 0;
  }
  return 0;
}

// The lines of a small system file; none when it cannot be read. The files read here are a few
// lines each (a mount table a few thousand), so a bound only guards against a strange tree.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (lines.size() < 100000 && std::getline(in, line)) lines.push_back(line);
  return lines;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool Contains(std::string_view list, std::string_view item) {
  for (std::string_view part : Split(list, ','))
    if (part == item) return true;
  return false;
}

std::optional<int64_t> Number(std::string_view text) {
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The mount table writes a space, a tab, a newline and a backslash in a path as octal escapes.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() &&
        std::all_of(text.begin() + long(i) + 1, text.begin() + long(i) + 4,
                    [](char c) { return c >= '0' && c <= '7'; })) {
      out += char((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Whole processors for `quota` microseconds of every `period`, rounded up; 0 for none.
uint32_t QuotaCores(int64_t quota, int64_t period) {
  if (quota <= 0 || period <= 0) return 0;
  const int64_t cores = quota / period + (quota % period != 0);
  return uint32_t(std::min<int64_t>(cores, UINT32_MAX));
}

// One version's hierarchy: where it is mounted, and the group of this process within it.
struct Hierarchy {
  std::string mountRoot, mountPoint;  // the group at the mount point, and the mount point
  std::string group;                  // this process's group, from /proc/self/cgroup
  bool found = false;
};

// The group's folder under `root`, or nothing when the mount does not show the group.
std::optional<std::string> GroupFolder(const std::string& root, const Hierarchy& h) {
  std::string_view group = h.group, mountRoot = h.mountRoot;
  if (mountRoot != "/") {
    if (group.substr(0, mountRoot.size()) != mountRoot) return std::nullopt;
    group.remove_prefix(mountRoot.size());
    if (!group.empty() && group.front() != '/') return std::nullopt;
  }
  std::string folder = root;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  folder += h.mountPoint;
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (!group.empty() && group != "/") folder += group;
  return folder;
}

// The smallest limit of `read(folder)` from the group's folder up to the mount point; 0 for none.
template <typename Read>
uint32_t SmallestUpward(const std::string& root, const Hierarchy& h, Read read) {
  const std::optional<std::string> start = GroupFolder(root, h);
  if (!start) return 0;
  Hierarchy top = h;
  top.group = h.mountRoot;
  const std::string mount = *GroupFolder(root, top);
  uint32_t smallest = 0;
  std::string folder = *start;
  // A path with ".." could climb past the mount; the walk stops at it, or after a bound.
  for (int depth = 0; depth < 256; ++depth) {
    const uint32_t limit = read(folder);
    if (limit && (!smallest || limit < smallest)) smallest = limit;
    if (folder.size() <= mount.size()) break;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos || slash < mount.size()) break;
    folder.resize(slash);
  }
  return smallest;
}

// "max 100000" (no limit) or "150000 100000".
uint32_t ReadCpuMax(const std::string& folder) {
  const std::vector<std::string> lines = Lines(folder + "/cpu.max");
  if (lines.empty()) return 0;
  const std::vector<std::string_view> fields = Split(lines[0], ' ');
  if (fields.size() != 2 || fields[0] == "max") return 0;
  const auto quota = Number(fields[0]), period = Number(fields[1]);
  return quota && period ? QuotaCores(*quota, *period) : 0;
}

// cpu.cfs_quota_us ("-1": no limit) over cpu.cfs_period_us.
uint32_t ReadCfsQuota(const std::string& folder) {
  const std::vector<std::string> quota = Lines(folder + "/cpu.cfs_quota_us");
  const std::vector<std::string> period = Lines(folder + "/cpu.cfs_period_us");
  if (quota.empty() || period.empty()) return 0;
  const auto q = Number(quota[0]), p = Number(period[0]);
  return q && p ? QuotaCores(*q, *p) : 0;
}

}  // namespace

uint32_t CgroupCoreLimit(const std::string& root) {
  std::string base = root;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Which group the process is in: "0::/path" for version 2, "N:cpu,cpuacct:/path" for the
  // version 1 hierarchy that has the cpu controller.
  Hierarchy v2, v1;
  for (const std::string& line : Lines(base + "/proc/self/cgroup")) {
    const size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string_view id = std::string_view(line).substr(0, first);
    const std::string_view controllers =
        std::string_view(line).substr(first + 1, second - first - 1);
    const std::string group = line.substr(second + 1);
    if (group.empty() || group.front() != '/') continue;
    if (id == "0" && controllers.empty())
      v2.group = group, v2.found = true;
    else if (Contains(controllers, "cpu"))
      v1.group = group, v1.found = true;
  }
  if (!v2.found && !v1.found) return 0;
  // Where each is mounted: "id parent dev root mountpoint options [optional...] - type source
  // superoptions".
  bool v2Mounted = false, v1Mounted = false;
  for (const std::string& line : Lines(base + "/proc/self/mountinfo")) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string_view type = dash[1], superOptions = dash[3];
    Hierarchy* h = nullptr;
    if (type == "cgroup2" && v2.found && !v2Mounted)
      h = &v2, v2Mounted = true;
    else if (type == "cgroup" && v1.found && !v1Mounted && Contains(superOptions, "cpu"))
      h = &v1, v1Mounted = true;
    if (!h) continue;
    h->mountRoot = Unescape(fields[3]);
    h->mountPoint = Unescape(fields[4]);
  }
  uint32_t limit = 0;
  for (uint32_t found : {v2Mounted ? SmallestUpward(base, v2, ReadCpuMax) : 0u,
                         v1Mounted ? SmallestUpward(base, v1, ReadCfsQuota) : 0u})
    if (found && (!limit || found < limit)) limit = found;
  return limit;
}

uint32_t UsableCores() {
  uint32_t cores = AffinityCores();
  if (!cores) cores = std::thread::hardware_concurrency();
  const uint32_t quota = CgroupCoreLimit("/");
  if (quota && quota < cores) cores = quota;
  return std::max(cores, 1u);
}

}  // namespace platform
