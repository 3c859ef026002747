/*
 * Runs CheckCaps on displays opened from altered machine descriptions and checks its debug text,
 * capability mask, depth mode and the states it sends to the device. A test edits a DisplayConfig
 * and passes it to Open, which starts the display and empties the recorded calls and debug output,
 * so what is read afterwards comes from CheckCaps alone. The recorded state calls are compared in
 * order and with repeats against a list built by ProbeStates.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "render/D3DDrawState.h"
#include "render/Display.h"

namespace {

using namespace platform;

// Answers a reference into the config, so edits made through it count only if they come before
// Open.
Direct3DDeviceConfig& Hal(DisplayConfig& config) { return config.drivers.at(0).devices.at(0); }

using State = DeviceState;
constexpr auto RS = DeviceCall::SetRenderState;
constexpr auto TS = DeviceCall::SetTextureStageState;

// The states the probe sets after its optional alpha test: ZENABLE gets the depth mode.
std::vector<State> ProbeStates(uint32_t zEnable) {
  // SELECTARG2 with DIFFUSE as the second argument takes colour and alpha from the vertices and
  // ignores the texture.
  const std::vector<State> diffuse = {
      {TS, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE},   {TS, 0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
      {TS, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {TS, 0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
      {TS, 0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},   {TS, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
  };
  std::vector<State> s = {{RS, D3DRENDERSTATE_CULLMODE, D3DCULL_NONE, 0},
                          {RS, D3DRENDERSTATE_ZENABLE, zEnable, 0},
                          {RS, D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1, 0}};
  s.insert(s.end(), diffuse.begin(), diffuse.end());
  // Clamp addressing is set and later replaced by wrap; both must be listed because the comparison
  // covers each call, not just the final state.
  const std::vector<State> middle = {
      {TS, 0, D3DTSS_MAGFILTER, D3DTFG_LINEAR},    {TS, 0, D3DTSS_MINFILTER, D3DTFN_LINEAR},
      {TS, 0, D3DTSS_MIPFILTER, D3DTFP_LINEAR},    {TS, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
      {TS, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP}, {RS, D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL, 0},
      {TS, 1, D3DTSS_COLOROP, D3DTOP_DISABLE},     {TS, 0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
      {TS, 0, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP},  {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 0, 0},
  };
  s.insert(s.end(), middle.begin(), middle.end());
  // The diffuse block is expected a second time, which makes 3 + 6 + 10 + 6 + 2 = 27 states in
  // all.
  s.insert(s.end(), diffuse.begin(), diffuse.end());
  s.push_back({RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, 0});
  s.push_back({RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, 0});
  return s;
}

// Compared character for character, sources before destinations, so spelling, order and the
// closing newlines all matter.
const char kBlendLines[] =
    "src D3DBLENDCAPS_BOTHSRCALPHA\n"
    "src D3DPBLENDCAPS_BOTHINVSRCALPHA\n"
    "src D3DPBLENDCAPS_SRCALPHA\n"
    "src D3DPBLENDCAPS_INVSRCALPHA\n"
    "dest D3DPBLENDCAPS_SRCALPHA\n"
    "dest D3DPBLENDCAPS_INVSRCALPHA\n";

class CheckCapsTest : public DisplayTest {
 protected:
  void SetUp() override {
    ResetDisplayGlobals();
    DisplayTest::SetUp();
  }
  void TearDown() override {
    ResetDisplayGlobals();
    DisplayTest::TearDown();
  }
  // Opens the display on a machine; the device's calls and the debug output start empty.
  void Open(const DisplayConfig& config, int mode = 0) {
    // A test may open several displays in a loop, so globals left by the previous one are cleared
    // first.
    ResetDisplayGlobals();
    Machine(config);
    EnumDisplayDrivers();
    // A failed ASSERT here leaves only Open, not the calling test, which is why callers check
    // Device() themselves.
    ASSERT_TRUE(OpenDisplay("display", 640, 480, true, "Wendrik", mode));
    if (auto* device = Device()) device->ClearCalls();
    TakeDebugCapture();
  }
  // Null when there is no device, and also when the device is not a recording one.
  RecordingDevice* Device() {
    return dynamic_cast<RecordingDevice*>(Vexagen::D3DDeviceInterface.get());
  }
  // Keeps the order of the calls and drops other kinds. It dereferences Device() unchecked, so
  // assert that first.
  std::vector<State> States() {
    std::vector<State> states;
    for (const DeviceCall& call : Device()->Calls())
      if (call.kind == RS || call.kind == TS) states.push_back({call.kind, call.a, call.b, call.c});
    return states;
  }
};

TEST_F(CheckCapsTest, ProbesTheDeviceAndSetsTheStartingStates) {
  // GREATER with reference 63 lets alpha 64 and above through.
  const std::vector<State> alphaTest = {{RS, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER, 0},
                                        {RS, D3DRENDERSTATE_ALPHAREF, 63, 0}};
  struct Case {
    const char* name;
    std::function<void(D3DDeviceDesc&)> device;
    uint8_t request;
    std::string lines;
    uint32_t caps;
    uint32_t depthMode;
    bool alpha;  // the alpha-test states come first
  };
  auto same = [](D3DDeviceDesc&) {};
  const std::string blend = kBlendLines;
  // In the mask, 0x4 needs both MODULATE2X and textures wider than 256: 256 gives 0x3, 257 gives
  // 0x7. Bit 0x1 goes when the alpha compare offers only EQUAL, along with the alpha-test states.
  // Depth mode 2 needs the w-buffer both requested and offered; otherwise it is 1.
  const Case cases[] = {
      {"default", same, 0, blend + "D3DTEXOPCAPS_MODULATE2X\n", 0x7, 1, true},
      {"no modulate-2x", [](D3DDeviceDesc& d) { d.dwTextureOpCaps &= ~D3DTEXOPCAPS_MODULATE2X; }, 0,
       blend, 0x3, 1, true},
      {"textures 256 wide", [](D3DDeviceDesc& d) { d.dwMaxTextureWidth = 256; }, 0, blend, 0x3, 1,
       true},
      {"textures 257 wide", [](D3DDeviceDesc& d) { d.dwMaxTextureWidth = 257; }, 0,
       blend + "D3DTEXOPCAPS_MODULATE2X\n", 0x7, 1, true},
      {"alpha compare EQUAL only", [](D3DDeviceDesc& d) { d.dpcTriCaps.dwAlphaCmpCaps = 0x4; }, 0,
       blend + "D3DTEXOPCAPS_MODULATE2X\n", 0x6, 1, false},
      {"w-buffer not asked",
       [](D3DDeviceDesc& d) { d.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_WBUFFER; }, 0,
       blend + "D3DTEXOPCAPS_MODULATE2X\n", 0x7, 1, true},
      {"w-buffer asked",
       [](D3DDeviceDesc& d) { d.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_WBUFFER; }, 1,
       blend + "D3DTEXOPCAPS_MODULATE2X\nD3DPRASTERCAPS_WBUFFER\n", 0x7, 2, true},
      {"w-buffer asked, not offered", same, 1, blend + "D3DTEXOPCAPS_MODULATE2X\n", 0x7, 1, true},
      {"order-independent translucency",
       [](D3DDeviceDesc& d) {
         // With one source blend and no destination blend left, a single blend line remains, yet
         // the mask stays 0x7: missing blends change only the text.
         d.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT;
         d.dpcTriCaps.dwSrcBlendCaps = D3DPBLENDCAPS_SRCALPHA;
         d.dpcTriCaps.dwDestBlendCaps = 0;
       },
       0,
       "src D3DPBLENDCAPS_SRCALPHA\nD3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT\n"
       "D3DTEXOPCAPS_MODULATE2X\n",
       0x7, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayConfig config = DefaultDisplayConfig();
    c.device(*Hal(config).hardware);
    Open(config);
    ASSERT_TRUE(Device());
    CD3DDrawState state;
    // Stale bits show that the mask is replaced, not added to: merging would give 0xF7 instead of
    // 0x7.
    state.m_nCaps = 0xF0;
    state.m_nFalseColor = 0x123456;
    CheckCaps(state, c.request);
    EXPECT_EQ(TakeDebugCapture(), c.lines);
    EXPECT_EQ(state.m_nCaps, c.caps);
    EXPECT_EQ(state.m_nDepthMode, c.depthMode);
    EXPECT_EQ(state.m_bStatesInitialised, 1);
    EXPECT_EQ(state.m_nFalseColor, 0u);
    std::vector<State> expected = c.alpha ? alphaTest : std::vector<State>{};
    std::vector<State> probe = ProbeStates(c.depthMode);
    expected.insert(expected.end(), probe.begin(), probe.end());
    // A mismatch prints only how many states were recorded, not which one differs.
    EXPECT_TRUE(States() == expected) << States().size() << " states";
  }
}

TEST_F(CheckCapsTest, EmptyHardwareDescriptionReadsTheEmulationOne) {
  DisplayConfig config = DefaultDisplayConfig();
  // Zero flags alone mark the description as empty. Its other fields still hold the defaults,
  // which would give 0x7, so the 0x2 expected below shows that the emulation description was read.
  Hal(config).hardware->dwFlags = 0;
  Hal(config).emulation = D3DDeviceDesc{};  // nothing offered
  Open(config);
  ASSERT_TRUE(Device());
  CD3DDrawState state;
  CheckCaps(state, 0);
  EXPECT_EQ(TakeDebugCapture(), "");
  EXPECT_EQ(state.m_nCaps, 0x2u);
  EXPECT_EQ(States(), ProbeStates(1));
}

TEST_F(CheckCapsTest, WithoutADeviceNothingIsSet) {
  // In this mode the display opens but Device() is null.
  Open(DefaultDisplayConfig(), 3);
  ASSERT_FALSE(Device());
  CD3DDrawState state;
  // Starts non-zero to show that the mask is cleared even when there is no device to probe.
  state.m_nCaps = 0x7;
  CheckCaps(state, 1);
  EXPECT_EQ(state.m_nCaps, 0u);
  EXPECT_EQ(state.m_bStatesInitialised, 0);
  EXPECT_EQ(TakeDebugCapture(), "");
}

}  // namespace
