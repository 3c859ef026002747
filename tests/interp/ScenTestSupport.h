#pragma once
// Loading script texts in a test's own folder and reading back the one report they gave.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "DiskFixture.h"
#include "SnrFixtures.h"
#include "TestSupport.h"
#include "interp/ScenParse.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

struct ScenResult {
  bool ok = false;      // what Load gave (false when it stopped on a fatal error)
  bool fatal = false;   // Load stopped with "Script narratif: erreur fatale"
  int reports = 0;      // message boxes shown
  std::string message;  // the last report's message, Windows-1252, without file and line
  unsigned line = 0;    // the last report's line
};

inline std::string SnrFixtureText(const char* name) {
  for (const SnrFixture& f : kSnrFixtures)
    if (std::string(f.name) == name) return std::string(f.bytes);
  ADD_FAILURE() << "no fixture " << name;
  return {};
}

class ScenTest : public ::testing::Test {
 protected:
  // Writes the text as file name in the test's folder and loads it.
  ScenResult Load(CScenParse& parser, const std::string& text,
                  const char* header = "SCRIPT_CHAPTER", const std::string& name = "t.snr") {
    const std::string path = m_dir.Write(name, text);
    ScenResult result;
    try {
      result.ok = parser.Load(path.c_str(), header);
    } catch (const std::domain_error& e) {
      result.fatal = true;
      EXPECT_STREQ(e.what(), "Script narratif: erreur fatale");
    }
    const std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
    result.reports = static_cast<int>(boxes.size());
    if (!boxes.empty()) {
      const std::string text = platform::WideToNarrow(boxes.back().text);
      const std::string prefix = path + ",\n\n[ligne ";
      EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
      const size_t close = text.find("]: ", prefix.size());
      if (text.compare(0, prefix.size(), prefix) == 0 && close != std::string::npos) {
        result.line = static_cast<unsigned>(std::stoul(text.substr(prefix.size())));
        result.message = text.substr(close + 3);
      }
    }
    return result;
  }

  ScenResult Load(const std::string& text, const char* header = "SCRIPT_CHAPTER") {
    CScenParse parser;
    return Load(parser, text, header);
  }

  HostPathsOnDriveC m_drive;  // the tests name their files by host paths
  testsupport::TempDir m_dir;
  testsupport::QuietPlatform m_quiet;
};

// The operand's text, or "#n" for a number and "-" for a missing operand.
inline std::string Show(const CScenOperand* op) {
  if (!op) return "-";
  switch (op->GetKind()) {
    case CScenOperand::kNumber:
      return "#" + std::to_string(op->GetNumber());
    case CScenOperand::kText:
      return "\"" + std::string(op->GetText()) + "\"";
    case CScenOperand::kName:
      return op->GetText();
    default:
      return "?";
  }
}
inline std::string Show(const ScenOp& op) { return Show(op.get()); }

template <typename T>
T* At(const CNodeList& list, int32_t index) {
  return dynamic_cast<T*>(list.GetAt(index));
}
