#pragma once
// How many processors this process may keep busy at once: not every processor the machine has
// online, but those of its affinity mask (taskset, a container's cpuset), and fewer still when
// its control group's CPU quota grants less time than that (cgroup v2 `cpu.max`, v1
// `cpu.cfs_quota_us` over `cpu.cfs_period_us`), the quota rounded up to whole processors.
#include <cstdint>
#include <string>

namespace platform {

// At least 1. Reads the mask of the calling thread, which its threads inherit.
uint32_t UsableCores();

// The processors the CPU quota of this process's control groups allows (the smallest quota on
// the way from its own group up to the hierarchy's root, of either version), rounded up; 0 when
// no quota applies or none can be read. `root` is where the host's file tree starts ("/" for this
// host's own `/proc/self` and mounted control groups; tests give a folder of their own).
uint32_t CgroupCoreLimit(const std::string& root);

}  // namespace platform
