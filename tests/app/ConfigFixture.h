#pragma once
// A game installed in C:\GAME\ (host: <tmp>/install/GAME), its settings file in
// C:\GAME\System\WENDRIK.INI, the registry in the test's own folder, and the trace file read back
// from the overlay. The configuration and locale state is reset before and after each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DiskFixture.h"
#include "app/Config.h"
#include "app/Locale.h"
#include "common/File.h"
#include "common/Log.h"
#include "platform/Registry.h"

class ConfigFixture : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    platform::SetRegistryFile(tmp / "registry.txt");
    CConfig::Reset();
    CLocale::Reset();
    CFile::ClearRoots();
    if (TraceFile.IsOpen()) TraceFile.Close();
    // Opened before any root exists: the name is taken as it is (into the overlay).
    ASSERT_TRUE(OpenTraceFile("trace.txt"));
    m_skip = ReadTrace().size();
    std::filesystem::create_directories(tmp.Path() / "install" / "GAME" / "System");
    CConfig::InstallPath = "C:\\GAME\\";
    CFile::AddRoot(CConfig::InstallPath);
  }
  void TearDown() override {
    CConfig::SetReadObserver(nullptr);
    if (TraceFile.IsOpen()) TraceFile.Close();
    CFile::ClearRoots();
    CConfig::Reset();
    CLocale::Reset();
    platform::SetRegistryFile("");
    DiskFixture::TearDown();
  }
  // The settings file of the installation.
  void WriteIni(const std::string& text) { Install("GAME/System/WENDRIK.INI", text); }
  std::string ReadTrace() { return testsupport::ReadFileBytes(tmp / "overlay/c/trace.txt"); }
  // Everything traced since the last call.
  std::string TakeTrace() {
    std::string all = ReadTrace();
    std::string text = all.substr(std::min(m_skip, all.size()));
    m_skip = all.size();
    return text;
  }
  // A trace line as written: the text, then CR LF.
  static std::string Line(const std::string& text) { return text + "\r\n"; }

  size_t m_skip = 0;
};
