#pragma once
// An adventure engine over the recording fakes, with the trace captured in the test's folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../common/TraceCapture.h"
#include "AdvFakes.h"
#include "TestSupport.h"
#include "adventure/AEngine.h"

class AdvTest : public ::testing::Test {
 protected:
  AdvTest() : m_trace(m_dir) {}

  CAEngine& Engine() {
    if (!m_engine) {
      CAdvServices services;
      services.world = &world;
      services.sound = &sound;
      services.effects = &world;
      services.clock = [this] { return now; };
      services.generalLevel = [this] { return general; };
      services.musicLevel = [this] { return music; };
      services.seconds = [] { return 1000u; };
      sound.clock = [this] { return now; };
      m_engine =
          std::make_unique<CAEngine>(dialogueDir.c_str(), catalogDir.c_str(), voicesDir.c_str(),
                                     soundsDir.c_str(), subTitles, voices, services);
      world.Take();
      sound.Take();
    }
    return *m_engine;
  }
  void DestroyEngine() { m_engine.reset(); }
  std::string Trace() { return m_trace.Take(); }
  // The world calls since the last take, without the area queries every operation makes.
  std::vector<std::string> WorldCalls() {
    std::vector<std::string> calls;
    for (std::string& c : world.Take())
      if (c != "CurrentArea()" && c.rfind("VFXExists(", 0) != 0) calls.push_back(c);
    return calls;
  }

  testsupport::TempDir m_dir;
  CFakeAdvWorld world;
  CFakeAdvSound sound;
  // The engine's construction: folders, subtitle switch, levels; and the clock, which stands
  // still until the test moves it.
  std::string dialogueDir = "DIAL\\", catalogDir = "CAT\\", voicesDir = "VOICES\\",
              soundsDir = "SOUNDS\\";
  bool subTitles = true;
  int32_t voices = 100, general = 100, music = 100;
  double now = 100.0;

 private:
  TraceCapture m_trace;
  std::unique_ptr<CAEngine> m_engine;
};

using Calls = std::vector<std::string>;
