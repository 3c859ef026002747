/*
 * Builds a world camera from its placement and default lens, copies it whole, and writes its
 * identity and three state flags to the save archive.
 */
#include "world/GCamera.h"

#include "common/Saver.h"

float DegreesToRadians(float degrees) {
  return float(static_cast<long double>(degrees) * static_cast<long double>(3.1415927f) *
               static_cast<long double>(0.0055555557f));
}

// The field defaults are already set here, so the centre is (320, 240) and the viewport ends at
// pixels 639 and 479. Later changes to m_fFov or the sizes do not reach m_Camera by themselves.
CGCamera::CGCamera(const char* name, const CVector& position, const CQuaternion& rotation,
                   int32_t module)
    : CGNode(name, NodeIdFromName(name), 0, module) {
  m_Camera.frame.SetPosition(RootFrame, position);
  m_Camera.frame.SetRotation(RootFrame, rotation);
  m_Camera.SetCenter(float(m_nWidth) * 0.5f, float(m_nHeight) * 0.5f);
  m_Camera.SetViewport(0, m_nHeight - 1, m_nWidth - 1, 0);
  m_Camera.SetProjection(DegreesToRadians(m_fFov), m_nWidth, m_nHeight, m_nWidth, m_nHeight);
  m_Camera.SetNear(100.0f);
  m_Camera.SetFar(10000.0f);
}

// The base is built afresh from the keys instead of copied, then CopyNodeFrom brings the rest of
// the node state. A new field must be added to this list by hand.
CGCamera::CGCamera(const CGCamera& other)
    : CGNode(other.m_pName, other.m_nId, other.m_nPriority, other.m_nMod),
      m_Camera(other.m_Camera),
      m_bFixed(other.m_bFixed),
      m_bLocked(other.m_bLocked),
      m_fFov(other.m_fFov),
      m_nWidth(other.m_nWidth),
      m_nHeight(other.m_nHeight) {
  CopyNodeFrom(other);
}

CGCamera* CGCamera::Clone() const { return new CGCamera(*this); }

bool CGCamera::Save() const {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "GCamera");
  CSaver::WriteInt("ID  ", m_nId);
  CSaver::WriteBool("Active", m_bActive);
  CSaver::WriteBool("Fixed", m_bFixed);
  CSaver::WriteBool("Locked", m_bLocked);
  CSaver::EndBlock();
  return true;
}
