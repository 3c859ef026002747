#pragma once
// The trace file opened in a test's own folder, read back as text.
#include <string>

#include "TestSupport.h"
#include "common/Log.h"
#include "platform/File.h"

class TraceCapture {
 public:
  explicit TraceCapture(const testsupport::TempDir& dir) : m_path(dir / "trace.txt") {
    if (TraceFile.IsOpen()) TraceFile.Close();
    OpenTraceFile(m_path.c_str());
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
