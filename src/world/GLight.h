#pragma once
// A lamp of a decor module's scene file (or the module's default ambient light): a scene node
// that owns the light record the renderer hands to the vertex pipeline, and that can flicker.
#include <cstdint>

#include "geometry3d/Color.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Light.h"
#include "world/GNode.h"

class CGLight : public CGNode {
 public:
  // Flag bits, set by the decor module from its script.
  static constexpr uint32_t kDistanceFaded = 0x1;
  static constexpr uint32_t kFlickering = 0x2;
  // Type word of every lamp: a point light attenuated with distance.
  static constexpr uint32_t kLampType =
      CLight::kPoint | CLight::kConstant | CLight::kLinear | CLight::kQuadratic;

  // The default ambient light "Ambient" (id 8888): white, unattenuated.
  CGLight();
  // A lamp: id from the digits after the name's first letter, module 0; position and rotation
  // are world values and replace the record's own placement.
  CGLight(const char* name, const CVector& position, const CQuaternion& rotation,
          const CDbLight& record);
  CGLight(const CGLight&) = delete;
  CGLight& operator=(const CGLight&) = delete;

  // With kFlickering: scales the light's second colour by a brightness that swings with the
  // flicker period, plus a little noise; otherwise nothing.
  void UpdateFlicker();

  uint32_t m_nFlags = 0;
  float m_fFlickerValue = 0.0f;
  // Larger is slower: the phase moves by 60 / period radians a second.
  float m_fFlickerPeriod = 0.0f;
  float m_fFadeParam = 0.0f;
  int32_t m_nFadeInner = 0;
  int32_t m_nFadeOuter = 0;
  // Flicker clock, seconds of GetTime: start, pause, accumulated offset.
  double m_dFlickerStart = 0.0;
  double m_dFlickerPause = 0.0;
  double m_dFlickerOffset = 0.0;
  // As loaded: the record's second colour (the one flicker and fade scale), first, third.
  CColor m_BaseColors[3];
  CLight m_Light;

 private:
  void ResetLight();
};
