#include "render/Trigger.h"

#include "common/Saver.h"

CTrigger::CTrigger(const char* name, int32_t id, int32_t module, const CFrame& frame,
                   const CPolytope& volume)
    : CGFrameNode(name, id, 0, module, frame), m_Volume(volume) {}

CTrigger* CTrigger::Clone() const {
  auto* copy = new CTrigger(GetName(), m_nId, m_nMod, m_Frame, m_Volume);
  copy->CopyNodeFrom(*this);
  copy->m_bFrameFlag = m_bFrameFlag;
  return copy;
}

bool CTrigger::Contains(CFrame& frame) {
  if (!m_bActive) return false;
  if (!frame.IsValid()) frame.UpdateWorld();
  if (!m_Frame.IsValid()) m_Frame.UpdateWorld();

  const CVector d = frame.WorldPosition() - m_Frame.WorldPosition();
  const CQuaternion& q = m_Frame.WorldRotation();
  using ld = long double;
  const ld qx = q.x, qy = q.y, qz = q.z, qw = q.w;
  const ld dx = d.x, dy = d.y, dz = d.z;

  // t = conjugate(q) x (d, 0): the vector w.d - v x d and the scalar v.d, each rounded to float.
  const float tx = float(qw * dx - (qy * dz - qz * dy));
  const float ty = float(qw * dy - (qz * dx - qx * dz));
  const float tz = float(qw * dz - (qx * dy - qy * dx));
  const float tw = float(qx * dx + qy * dy + qz * dz);

  // The vector part of t x q, rounded to float: d brought into the trigger's axes.
  const ld ax = tx, ay = ty, az = tz, aw = tw;
  const float rx = float(aw * qx + qw * ax + (ay * qz - az * qy));
  const float ry = float(aw * qy + qw * ay + (az * qx - ax * qz));
  const float rz = float(aw * qz + qw * az + (ax * qy - ay * qx));

  const ld inverseScale = 1.0L / static_cast<ld>(m_Frame.WorldScale());
  const CVector local(float(rx * inverseScale), float(ry * inverseScale), float(rz * inverseScale));
  return m_Volume.Contains(local);
}

CTrigger* CTrigger::AppendLinked(CTrigger* trigger) {
  if (trigger == nullptr) return nullptr;
  CTrigger* last = this;
  for (;;) {
    if (last == trigger) return nullptr;
    if (last->m_pLinked == nullptr) break;
    last = last->m_pLinked;
  }
  // The appended trigger may bring its own chain; none of it may lead back into this one.
  for (CTrigger* t = trigger->m_pLinked; t != nullptr; t = t->m_pLinked) {
    if (t == trigger) break;
    for (CTrigger* s = this; s != nullptr; s = s->m_pLinked)
      if (s == t) return nullptr;
  }
  last->m_pLinked = trigger;
  return last;
}

bool CTrigger::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Trigger");
  CSaver::WriteInt("ID  ", m_nId);
  CSaver::WriteBool("Active", m_bActive);
  CSaver::EndBlock();
  return true;
}
