#pragma once
// Drive set-ups for tests that open files through the game's paths.
//
// DiskFixture: a game installation in a temporary folder: C: is <tmp>/install, the overlay is
// <tmp>/overlay, the current folder C:\. Everything global is put back at the end.
#include <gtest/gtest.h>

#include <string>

#include "platform/Drives.h"
#include "platform/Path.h"
#include "TestSupport.h"

class DiskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, tmp / "install", "DISK", true, false});
    std::filesystem::create_directories(tmp.Path() / "install");
    platform::SetOverlayFolder(tmp / "overlay");
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\"));
  }
  void TearDown() override {
    platform::SetCurrentDirectory("C:\\");
    platform::ClearDrives();
    platform::SetOverlayFolder("");
  }
  // A file of the installation (host path below install/).
  std::string Install(const std::string& relative, const std::string& bytes = "x") {
    return tmp.Write("install/" + relative, bytes);
  }
  std::string Overlay(const std::string& relative, const std::string& bytes = "x") {
    return tmp.Write("overlay/c/" + relative, bytes);
  }
  testsupport::TempDir tmp;
};

// For tests that name files by their host paths ("/tmp/.../a.bin"): C: is the host's root folder,
// written in place, so such a name means the same file to the game ("\tmp\...\a.bin").
class HostPathsOnDriveC {
 public:
  HostPathsOnDriveC() {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    platform::SetCurrentDirectory("C:\\");
  }
  ~HostPathsOnDriveC() { platform::ClearDrives(); }
  HostPathsOnDriveC(const HostPathsOnDriveC&) = delete;
  HostPathsOnDriveC& operator=(const HostPathsOnDriveC&) = delete;
};
