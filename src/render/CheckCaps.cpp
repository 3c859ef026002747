/*
 * Probes the current Direct3D device and leaves both it and the caller's state record ready for
 * drawing. CheckCaps turns the device description into capability flags and a depth mode, sets the
 * matching device states as it goes, and ends by calling SetDrawStates for the blending,
 * addressing and stage 0 setup. SetDrawStates can also run alone, since it needs nothing but the
 * global device.
 */
#include <ostream>

#include "framework/DebugStream.h"
#include "framework/Direct3D.h"
#include "platform/device3d/D3DStates.h"
#include "render/D3DDrawState.h"

namespace {

constexpr uint32_t kAlphaCompareNeverOrLess = 0x3;
constexpr uint32_t kModulate2xWidth = 256;  // modulate-2x pays off only above this width

// Stage 0 takes the diffuse colour and alpha as they come.
void SelectDiffuse(platform::IDirect3DDevice& device) {
  using namespace platform;
  device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  // Argument 1 still names the texture but this operation ignores it, so changing the operation
  // alone is enough to bring the texture in.
  device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  device.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
}

void Address(platform::IDirect3DDevice& device, uint32_t mode) {
  using namespace platform;
  device.SetTextureStageState(0, D3DTSS_ADDRESSU, mode);
  device.SetTextureStageState(0, D3DTSS_ADDRESSV, mode);
}

}  // namespace

void SetDrawStates() {
  using namespace platform;
  if (!Vexagen::D3DDeviceInterface) return;
  IDirect3DDevice& device = *Vexagen::D3DDeviceInterface;
  Address(device, D3DTADDRESS_WRAP);
  device.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  SelectDiffuse(device);
  // The factors have no effect while blending is off. Once a pass enables it, one and one add the
  // source to the target.
  device.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
}

void CheckCaps(CD3DDrawState& state, uint8_t wBufferRequest) {
  using namespace platform;
  using Vexagen::DebugStream;
  // Cleared ahead of the early return, so a probe without a device leaves no flags from an earlier
  // one; the other fields keep their values.
  state.m_nCaps = 0;
  const Vexagen::Direct3DDeviceInfo* info = Vexagen::CDirect3D::CurrentDevice();
  if (!info || !Vexagen::D3DDeviceInterface) return;
  IDirect3DDevice& device = *Vexagen::D3DDeviceInterface;
  const D3DDeviceDesc& desc = info->Description();
  const D3DPrimCaps& tri = desc.dpcTriCaps;

  struct CapLine {
    uint32_t caps;
    uint32_t bit;
    const char* text;
  };
  // These rows only feed the log. DRAWCAPS_DEFER_TRANSLUCENT, for one, is set below whatever the
  // sort-independent row says.
  const CapLine lines[] = {
      {tri.dwSrcBlendCaps, D3DPBLENDCAPS_BOTHSRCALPHA, "src D3DBLENDCAPS_BOTHSRCALPHA"},
      {tri.dwSrcBlendCaps, D3DPBLENDCAPS_BOTHINVSRCALPHA, "src D3DPBLENDCAPS_BOTHINVSRCALPHA"},
      {tri.dwSrcBlendCaps, D3DPBLENDCAPS_SRCALPHA, "src D3DPBLENDCAPS_SRCALPHA"},
      {tri.dwSrcBlendCaps, D3DPBLENDCAPS_INVSRCALPHA, "src D3DPBLENDCAPS_INVSRCALPHA"},
      {tri.dwDestBlendCaps, D3DPBLENDCAPS_SRCALPHA, "dest D3DPBLENDCAPS_SRCALPHA"},
      {tri.dwDestBlendCaps, D3DPBLENDCAPS_INVSRCALPHA, "dest D3DPBLENDCAPS_INVSRCALPHA"},
      {tri.dwRasterCaps, D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT,
       "D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT"},
  };
  for (const CapLine& line : lines)
    if (line.caps & line.bit) DebugStream << line.text << std::endl;

  // The width test is strict: a maximum of 256 leaves the flag off, 512 sets it if the operation
  // is offered.
  if ((desc.dwTextureOpCaps & D3DTEXOPCAPS_MODULATE2X) &&
      desc.dwMaxTextureWidth > kModulate2xWidth) {
    state.m_nCaps |= DRAWCAPS_MODULATE2X;
    DebugStream << "D3DTEXOPCAPS_MODULATE2X" << std::endl;
  }
  if (tri.dwAlphaCmpCaps & kAlphaCompareNeverOrLess) {
    device.SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
    device.SetRenderState(D3DRENDERSTATE_ALPHAREF, 63);
    state.m_nCaps |= DRAWCAPS_ALPHATEST;
  }
  state.m_nCaps |= DRAWCAPS_DEFER_TRANSLUCENT;
  device.SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
  // Only the value 1 asks for a w-buffer; a request of 2 gets the z-buffer. The mode stored is the
  // same number the depth-enable state takes.
  if ((tri.dwRasterCaps & D3DPRASTERCAPS_WBUFFER) && wBufferRequest == 1) {
    DebugStream << "D3DPRASTERCAPS_WBUFFER" << std::endl;
    state.m_nDepthMode = 2;
    device.SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_USEW);
  } else {
    state.m_nDepthMode = 1;
    device.SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
  }
  device.SetRenderState(D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);

  SelectDiffuse(device);
  device.SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  device.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  device.SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR);
  Address(device, D3DTADDRESS_CLAMP);
  device.SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  // Ends the texture cascade after stage 0.
  device.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);

  // Runs last, so stage 0 is left wrapping rather than clamped as set above.
  SetDrawStates();

  state.m_bStatesInitialised = 1;
  state.m_nFalseColor = 0;
}
