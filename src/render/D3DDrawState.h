#pragma once
// The Direct3D state record of a renderer: what the capability probe found and the switches the
// passes set before drawing. The Direct3D mesh renderer reads it as its option record.
#include <cstdint>

// Capability flags.
enum : uint32_t {
  DRAWCAPS_ALPHATEST = 0x1,          // the device compares alpha (NEVER or LESS)
  DRAWCAPS_DEFER_TRANSLUCENT = 0x2,  // translucent faces are deferred and sorted: always set
  DRAWCAPS_MODULATE2X = 0x4,         // modulate-2x with textures wider than 256 pixels
};

struct CD3DDrawState {
  // The false colour of faces without a material, stepped at each material change (wraps).
  uint32_t m_nFalseColor = 0;
  uint32_t m_nCaps = 0;
  // "Modulate" to the mesh drawing (textures multiplied by the vertex diffuse colour), also the
  // renderer's "frame-states-valid" switch: both name this one byte.
  uint8_t m_bModulate = 0;
  // "Depth-test" to the mesh drawing (the current object is drawn with depth testing), also the
  // renderer's "blended-depth" byte (the depth-enable value for faces with multi-bit alpha).
  uint8_t m_bDepthTest = 0;
  // The depth-enable value when depth testing is on: 1 z-buffer, 2 w-buffer.
  uint32_t m_nDepthMode = 0;
  uint8_t m_bStatesInitialised = 0;
};

// Reads the current device's description, logs its blending abilities to the debug stream, sets
// the capability flags and depth mode and the device states every pass starts from. A w-buffer
// is used only when asked (1) and offered. Without a 3D device the flags are 0 and nothing else
// happens.
void CheckCaps(CD3DDrawState& state, uint8_t wBufferRequest);

// The states every Direct3D scene starts from: stage 0 wraps and selects the diffuse colour and
// alpha, no blending, both blend factors one. Nothing without a 3D device.
void SetDrawStates();
