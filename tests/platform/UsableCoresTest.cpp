// The drawing threads count the cores the process may use: its affinity mask, and its control
// group's CPU quota rounded up to whole cores, not every core the machine has online.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/UsableCores.h"
#include "platform/device3d/WorkerPool.h"

namespace {

namespace fs = std::filesystem;

// A thread held to `cores` of the process's own processors counts those, and the default
// number of drawing threads follows; a CPU quota of the process's control group (a container
// held below two cores) caps both, whatever the mask.
TEST(UsableCoresTest, CountTheAffinityMask) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  const int available = CPU_COUNT(&mine);
  EXPECT_LE(platform::UsableCores(), uint32_t(available));
  if (available < 2) GTEST_SKIP() << "the process may use only one core";
  const uint32_t quota = platform::CgroupCoreLimit("/");  // 0: no quota
  SCOPED_TRACE(testing::Message() << "CPU quota of this process: " << quota << " cores");
  for (int cores : {1, 2}) {
    if (cores >= available) continue;
    uint32_t counted = 0, threads = 0;
    std::thread held([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < cores; ++cpu)
        if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &set), ++kept;
      if (sched_setaffinity(0, sizeof set, &set) != 0) return;
      counted = platform::UsableCores();
      threads = platform::MachineThreads();
    });
    held.join();
    const uint32_t allowed = quota && quota < uint32_t(cores) ? quota : uint32_t(cores);
    EXPECT_EQ(counted, allowed) << cores << " cores in the mask";
    EXPECT_EQ(threads, allowed) << cores << " cores in the mask";
  }
}

// A host's file tree made of the files a control group's quota is read from.
class CgroupTree : public testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() /
             ("usable_cores_" + std::to_string(::getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
  }
  void TearDown() override { fs::remove_all(m_root); }
  void Write(const std::string& path, const std::string& text) {
    const fs::path file = m_root / path.substr(1);
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  uint32_t Limit() { return platform::CgroupCoreLimit(m_root.string()); }
  fs::path m_root;
};

constexpr const char* kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// Version 2: the smallest `cpu.max` from the process's group up to the root counts, rounded up;
// "max" is no limit.
TEST_F(CgroupTree, Version2TakesTheSmallestQuotaOnTheWayUp) {
  struct Case {
    const char *leaf, *parent;
    uint32_t cores;
  };
  const Case cases[] = {
      {"max 100000", "max 100000", 0},      {"150000 100000", "max 100000", 2},
      {"200000 100000", "max 100000", 2},   {"max 100000", "250000 100000", 3},
      {"50000 100000", "400000 100000", 1}, {"800000 100000", "300000 100000", 3},
      {"1 100000", "max 100000", 1},
  };
  Write("/proc/self/mountinfo", std::string("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n") + kV2Mount);
  Write("/proc/self/cgroup", "0::/app.slice/game.scope\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.leaf) + " under " + c.parent);
    Write("/sys/fs/cgroup/app.slice/game.scope/cpu.max", std::string(c.leaf) + "\n");
    Write("/sys/fs/cgroup/app.slice/cpu.max", std::string(c.parent) + "\n");
    EXPECT_EQ(Limit(), c.cores);
  }
}

// In a container the mount's root is the container's own group: the process's group is read
// from there, and the host's groups above it are not reached.
TEST_F(CgroupTree, Version2InsideAContainersNamespace) {
  Write("/proc/self/cgroup", "0::/\n");
  Write("/proc/self/mountinfo", kV2Mount);
  Write("/sys/fs/cgroup/cpu.max", "300000 100000\n");
  EXPECT_EQ(Limit(), 3u);
  // A mount whose root is a group above the process's: the rest of the path is under it.
  Write("/proc/self/cgroup", "0::/docker/abc\n");
  Write("/proc/self/mountinfo",
        "30 23 0:26 /docker /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw\n");
  Write("/sys/fs/cgroup/abc/cpu.max", "120000 100000\n");
  EXPECT_EQ(Limit(), 2u);
  // A mount point whose name has a space is written with an octal escape.
  Write("/proc/self/mountinfo", "30 23 0:26 / /sys/fs/c\\040g rw - cgroup2 cgroup2 rw\n");
  Write("/proc/self/cgroup", "0::/x\n");
  Write("/sys/fs/c g/x/cpu.max", "100000 100000\n");
  EXPECT_EQ(Limit(), 1u);
}

// Version 1: the hierarchy with the cpu controller, its quota over its period ("-1": none).
TEST_F(CgroupTree, Version1ReadsTheCpuControllersQuota) {
  Write("/proc/self/cgroup",
        "12:memory:/docker/abc\n4:cpu,cpuacct:/docker/abc\n1:name=systemd:/docker/abc\n");
  Write("/proc/self/mountinfo",
        "40 30 0:35 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
        "41 30 0:36 / /sys/fs/cgroup/cpu,cpuacct rw shared:9 - cgroup cgroup rw,cpu,cpuacct\n");
  const std::string group = "/sys/fs/cgroup/cpu,cpuacct/docker/abc/";
  Write(group + "cpu.cfs_period_us", "100000\n");
  Write(group + "cpu.cfs_quota_us", "-1\n");
  EXPECT_EQ(Limit(), 0u);
  Write(group + "cpu.cfs_quota_us", "250000\n");
  EXPECT_EQ(Limit(), 3u);
  // With both versions mounted (a hybrid host), the smaller limit counts.
  Write("/proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n0::/docker/abc\n");
  Write("/proc/self/mountinfo",
        std::string("41 30 0:36 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
                    "42 30 0:37 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"));
  Write("/sys/fs/cgroup/unified/docker/abc/cpu.max", "100000 100000\n");
  EXPECT_EQ(Limit(), 1u);
}

// Missing or damaged files mean no limit, never a crash.
TEST_F(CgroupTree, UnreadableFilesMeanNoLimit) {
  EXPECT_EQ(Limit(), 0u);  // no /proc at all
  const char* quotas[] = {"",         "max",     "abc 100000",      "100000 0",
                          "-5 100000", "100000", "150000 100000 7", "99999999999999999999999 1"};
  Write("/proc/self/mountinfo", kV2Mount);
  Write("/proc/self/cgroup", "0::/g\n");
  for (const char* quota : quotas) {
    SCOPED_TRACE(quota);
    Write("/sys/fs/cgroup/g/cpu.max", quota);
    EXPECT_EQ(Limit(), 0u);
  }
  // A group the mount does not show, a damaged table, a group path that climbs.
  const std::pair<const char*, const char*> tables[] = {
      {"0::/g\n", "30 23 0:26 /other /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"0::/g\n", "30 23 0:26 / /sys/fs/cgroup rw cgroup2\n"},
      {"0::g\n", kV2Mount},
      {"0::/../../..\n", kV2Mount},
      {"garbage", "garbage"},
  };
  Write("/sys/fs/cgroup/g/cpu.max", "100000 100000\n");
  for (const auto& [cgroup, mountinfo] : tables) {
    SCOPED_TRACE(std::string(cgroup) + mountinfo);
    Write("/proc/self/cgroup", cgroup);
    Write("/proc/self/mountinfo", mountinfo);
    EXPECT_EQ(Limit(), 0u);
  }
}

}  // namespace
