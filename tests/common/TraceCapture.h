#pragma once
// The trace file opened in a test's own folder, read back as text.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "common/Log.h"
#include "platform/File.h"

class TraceCapture {
 public:
  // In a folder named by its host path (drive C mapped onto the host's root).
  explicit TraceCapture(const testsupport::TempDir& dir)
      : TraceCapture(dir / "trace.txt", dir / "trace.txt") {}
  // Opened under the game's name, read back from its host path.
  TraceCapture(const std::string& gameName, const std::string& hostPath) : m_path(hostPath) {
    if (TraceFile.IsOpen()) TraceFile.Close();
    EXPECT_TRUE(OpenTraceFile(gameName.c_str()));
    m_skip = testsupport::ReadFileBytes(m_path).size();  // the trace file's own open line
  }
  ~TraceCapture() {
    if (TraceFile.IsOpen()) TraceFile.Close();
    platform::ClearFileFaults();
  }
  // Everything traced since the last call.
  std::string Take() {
    std::string all = testsupport::ReadFileBytes(m_path);
    std::string text = all.substr(m_skip);
    m_skip = all.size();
    return text;
  }

 private:
  std::string m_path;
  size_t m_skip = 0;
};
