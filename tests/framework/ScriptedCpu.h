/*
 * Fixture that substitutes a scripted processor for the real one; a test builds a description with
 * Cpu and passes it to Identify, which clears the earlier identification before running it again.
 */
#pragma once
// Runs a test against a scripted processor, and puts the host's back afterwards.
#include <gtest/gtest.h>

#include "framework/Clock.h"
#include "framework/Cpu.h"
#include "platform/Clock.h"
#include "platform/Processor.h"

class ScriptedCpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockMode(platform::ClockMode::Real);
    platform::SetProcessor(&cpu);
    Vexagen::internal::ResetCpuIdentification();
  }
  // The processor pointer refers to a member of this fixture, so it must be withdrawn before the
  // fixture dies. Identification and the clock are then set up again from the host for later
  // tests.
  void TearDown() override {
    platform::SetClockMode(platform::ClockMode::Real);
    platform::SetProcessor(nullptr);
    Vexagen::internal::ResetCpuIdentification();
    Vexagen::IdentifyCpu();
    Vexagen::InitClock();
  }
  void Identify(const platform::CpuDescription& description) {
    cpu.description = description;
    Vexagen::internal::ResetCpuIdentification();
    Vexagen::IdentifyCpu();
  }
  static platform::CpuDescription Cpu(const char* vendor, unsigned family, unsigned model,
                                      unsigned stepping, uint32_t features, bool sseRuns = true) {
    platform::CpuDescription d;
    d.vendor = vendor;
    d.family = family;
    d.model = model;
    d.stepping = stepping;
    d.features = features;
    d.sseRuns = sseRuns;
    return d;
  }

  platform::ScriptedProcessor cpu;
};
