#pragma once
// A game installation in a temporary folder: C: is <tmp>/install, the overlay is <tmp>/overlay,
// the current folder C:\. Everything global is put back at the end.
#include <gtest/gtest.h>

#include <string>

#include "platform/Drives.h"
#include "platform/Path.h"
#include "TestSupport.h"

class DiskFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, tmp / "install", "DISK", true});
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
