#pragma once
// Helpers of the runtime mesh and light tests: records made with dbtool's text form, the debug
// stream's lines and the trace file captured.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "DbTestUtil.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "framework/DebugStream.h"

// The mesh record of the given key in a database described in dbtool's text form.
inline CDbMesh MeshRecord(std::string_view text, const std::string& key = "M") {
  const CDbFile db = LoadText(text);
  auto it = db.meshes.find(key);
  if (it == db.meshes.end()) {
    ADD_FAILURE() << "no mesh " << key;
    return {};
  }
  return it->second;
}

// The same vertices bit for bit (the end-marker vertex is a NaN, equal to nothing).
inline bool SameVertices(const std::vector<CVector>& a, const std::vector<CVector>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(CVector)) == 0;
}

// A float written with its exact bits.
inline std::string ExactFloat(float f) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "f:%08X", std::bit_cast<uint32_t>(f));
  return buf;
}

// The lines written to the framework's debug stream while it lives.
class DebugLines {
 public:
  DebugLines() {
    Vexagen::DebugStream << '\n';  // sends whatever an earlier user left pending
    Lines().clear();
    m_previous = Vexagen::SetDebugOutputFunction(Record);
  }
  ~DebugLines() { Vexagen::SetDebugOutputFunction(m_previous); }
  const std::vector<std::string>& Get() const { return Lines(); }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Record(const char* text) { Lines().push_back(text); }
  Vexagen::DebugOutputFunction m_previous = nullptr;
};

// The trace file, opened in a test's own folder and closed again at the end.
class TraceCapture {
 public:
  TraceCapture() { OpenTraceFile((m_dir / "trace.log").c_str()); }
  ~TraceCapture() { TraceFile.Close(); }
  std::string Text() const { return m_dir.Read("trace.log"); }

 private:
  testsupport::TempDir m_dir;
};
