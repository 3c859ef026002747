/*
 * Tests drive the interpreter by calling Compile or CompileOk for a level, then RunInit or
 * RunLoop, and read the outcome through Var, TakeTrace or m_interp itself. Compile writes the text
 * to a file, lets a CScenParse load it, passes that parser to m_interp and turns the last message
 * box into a line number and a message. Script time moves only when a test writes m_now, which the
 * clock service reads on each call.
 */
#pragma once
// An interpreter built over recording engine fakes, a scripted time source, and helpers that
// compile script texts into its levels and read back the trace and the one compile report.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "EngineFakes.h"
#include "ScenTestSupport.h"
#include "common/Log.h"
#include "interp/Interp.h"

class InterpTest : public ScenTest {
 protected:
  InterpTest() {
    CInterpServices services;
    services.sound = &m_sound;
    services.mouse = &m_mouse;
    services.clock = [this] { return m_now; };
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1, std::move(services));
    if (TraceFile.IsOpen()) TraceFile.Close();
    m_tracePath = m_dir / "trace.txt";
    EXPECT_TRUE(OpenTraceFile(m_tracePath.c_str()));
    // Whatever opening the file wrote is skipped, so the first TakeTrace starts after it.
    m_traceSkip = testsupport::ReadFileBytes(m_tracePath).size();
  }
  ~InterpTest() override {
    // The interpreter goes before the trace file closes, so anything its destructor traces still
    // has an open file.
    m_interp.reset();
    if (TraceFile.IsOpen()) TraceFile.Close();
  }

  // Everything traced since the last call.
  std::string TakeTrace() {
    const std::string all = testsupport::ReadFileBytes(m_tracePath);
    std::string text = all.substr(m_traceSkip);
    m_traceSkip = all.size();
    return text;
  }

  // Compiles the script text (DECLARE and sections, without the header line) into the level.
  ScenResult Compile(int32_t level, const std::string& body) {
    static const char* kHeaders[] = {"SCRIPT_GHEAD", "SCRIPT_QHEAD", "SCRIPT_CHAPTER"};
    CScenParse parser;
    const std::string name = "level" + std::to_string(level) + ".snr";
    const std::string path = m_dir.Write(name, std::string(kHeaders[level]) + "\n" + body);
    ScenResult result;
    try {
      result.ok = parser.Load(path.c_str(), kHeaders[level]);
      EXPECT_TRUE(result.ok) << "the reader refused the script";
      if (result.ok) result.ok = m_interp->CompileScope(parser, level);
    } catch (const std::domain_error& e) {
      // A fatal error arrives as an exception rather than as a false return, which is how the two
      // kinds are told apart.
      result.fatal = true;
      result.ok = false;
      EXPECT_STREQ(e.what(), "Script narratif: erreur fatale");
    }
    const std::vector<platform::BoxRecord> boxes = platform::TakeBoxRecords();
    result.reports = static_cast<int>(boxes.size());
    if (!boxes.empty()) {
      const std::string text = platform::WideToNarrow(boxes.back().text);
      // A box reads as the path, a blank line, then "[ligne 6]: text"; stoul stops at the ']' and
      // gives 6, and the message starts three characters after it.
      const std::string prefix = path + ",\n\n[ligne ";
      EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
      const size_t close = text.find("]: ", prefix.size());
      if (close != std::string::npos) {
        result.line = static_cast<unsigned>(std::stoul(text.substr(prefix.size())));
        result.message = text.substr(close + 3);
      }
    }
    return result;
  }

  // Compiles and expects no report.
  void CompileOk(int32_t level, const std::string& body) {
    const ScenResult r = Compile(level, body);
    ASSERT_TRUE(r.ok) << r.message << " line " << r.line;
  }

  uint32_t Var(const char* name) {
    uint32_t index = 0;
    // Level 2 starts the search at the chapter, so a chapter variable hides a game one of the same
    // name.
    EXPECT_TRUE(m_interp->FindVar(name, 2, index)) << name;
    return m_interp->GetVar(index);
  }

  int32_t RunInit(int32_t level) {
    return m_interp->RunProgram(m_interp->GetScope(level).m_Prologue);
  }
  int32_t RunLoop() { return m_interp->RunProgram(m_interp->GetScope(2).m_Loop, true); }

  CFakeAEngine m_adv;
  CFakeGEngine m_world;
  CFakeSndStream m_sound;
  CFakeMouseTask m_mouse;
  double m_now = 100.0;
  std::unique_ptr<CInterp> m_interp;
  std::string m_tracePath;
  size_t m_traceSkip = 0;
};
