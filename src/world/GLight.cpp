#include "world/GLight.h"

#include <cmath>

#include "framework/Clock.h"
#include "platform/Random.h"

void CGLight::ResetLight() {
  m_Light.flags = CLight::kAmbient;
  m_Light.ambient = m_Light.diffuse = m_Light.specular = CColor();
  m_Light.range0 = 1.0f;
  m_Light.range1 = 0.0f;
  m_Light.range2 = 0.0f;
  m_Light.coneAngle = 0.0f;
  m_Light.coneCos = 1.0f;
  m_Light.exponent = 1.0f;
  m_Light.word = 0;
  m_Light.name.clear();
}

CGLight::CGLight() : CGNode("Ambient", 8888, 0, 0) {
  ResetLight();
  const CColor white = LightColorOf(0xFFFFFFFFu);
  m_Light.ambient = m_Light.diffuse = m_Light.specular = white;
  m_Light.range0 = 1e-10f;
  m_Light.exponent = 0.0f;
  m_Light.coneAngle = 0.785f;
  m_Light.coneCos = float(std::cos(0.785000026226));
}

CGLight::CGLight(const char* name, const CVector& position, const CQuaternion& rotation,
                 const CDbLight& record)
    : CGNode(name, NodeIdFromName(name), 0, 0) {
  ResetLight();
  ConvertLight(record, m_Light);
  m_BaseColors[0] = LightColorOf(record.diffuse);
  m_BaseColors[1] = LightColorOf(record.ambient);
  m_BaseColors[2] = LightColorOf(record.specular);
  // Lamps are lit by their colours as stored, with the game's own falloff, whatever the
  // record's intensity and ranges say.
  m_Light.ambient = LightColorOf(record.ambient);
  m_Light.diffuse = LightColorOf(record.diffuse);
  m_Light.specular = LightColorOf(record.specular);
  m_Light.range0 = 0.5f;
  m_Light.range1 = 0.0016f;
  m_Light.range2 = 0.000001f;
  m_Light.flags = kLampType;
  m_dFlickerStart = Vexagen::GetTime();
  m_Light.frame.SetPosition(RootFrame, position);
  m_Light.frame.SetRotation(RootFrame, rotation);
}

void CGLight::UpdateFlicker() {
  if (!(m_nFlags & kFlickering)) return;
  float phase =
      float(static_cast<long double>(Vexagen::GetTime() - m_dFlickerStart + m_dFlickerOffset) *
            60.0L / static_cast<long double>(m_fFlickerPeriod));
  // Past the wrap point (or no number at all, from a zero period) the clock starts over.
  if (!(phase <= 6.28318)) {
    m_dFlickerStart = m_dFlickerPause = m_dFlickerOffset = 0.0;
    m_dFlickerStart = Vexagen::GetTime();
    phase = 0.0f;
  }
  // One frame in six on average dips below the usual noise.
  float noise = 0.15f;
  if (platform::Rand() % 6 == 0) noise = float(platform::Rand() % 15) * 0.01f;
  const float intensity = float(static_cast<long double>(noise) +
                                std::fabs(std::sin(static_cast<long double>(phase)) * 0.25L) +
                                static_cast<long double>(0.6499999762f));
  const CColor& base = m_BaseColors[0];
  m_Light.diffuse = CColor(base.r * intensity, base.g * intensity, base.b * intensity, base.a);
}
