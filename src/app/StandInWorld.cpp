#include "app/StandInWorld.h"

#include "app/Config.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Strn.h"
#include "decor/DecArea.h"
#include "decor/DecMan.h"
#include "image/Image.h"
#include "image/Pixel16.h"
#include "render/Tracker.h"
#include "render/WarpMan.h"
#include "world/GCamera.h"

namespace {

bool ExistsOnAnyChannel(const CStrn& name) {
  // GetRootCount is at least 1, so channel 0 is probed even when no root was added.
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name.GetBuffer(), channel)) return true;
  return false;
}

// The background of the first active camera of the module, as the tracker names it.
CStrn DefaultBackground(const CModuleCopy& module) {
  CStrn name;
  for (CNode* c = module.m_Cameras.GetHead(); c; c = c->GetNext()) {
    if (!static_cast<CGCamera*>(c)->m_bActive) continue;
    // A module named "ABC" whose first active camera has id 3 gives "ABC03". Without an active
    // camera the name stays empty.
    name.Format("%s%02u", module.GetName() ? module.GetName() : "", uint32_t(c->m_nId));
    break;
  }
  return name;
}

}  // namespace

CStandInWorld::CStandInWorld() = default;

CStandInWorld::~CStandInWorld() {
  // The tracker's cameras are placed by the manager; the decor goes last.
  m_pTracker.reset();
  // The tracker was given this manager as a raw pointer and the decor's module copies, so it must
  // be gone before either of them.
  m_pWarpMan.reset();
  m_pDecMan.reset();
}

bool CStandInWorld::Load(int32_t width, int32_t height) {
  m_bLoaded = false;
  const CStrn scripts = CConfig::GetDataPath(CConfig::PATH_SCRIPT_DECOR);
  const CStrn modules = CConfig::GetDataPath(CConfig::PATH_MODULES_DECOR);
  const CStrn warps = CConfig::GetDataPath(CConfig::PATH_WARPS);
  CStrn script;
  // With kQuest at 1 the file name is "Q001.sdc".
  script.Format("%sQ%03u.sdc", scripts.GetBuffer(), uint32_t(kQuest));
  if (!ExistsOnAnyChannel(script)) return false;
  m_pDecMan = std::make_unique<CDecMan>(scripts.GetBuffer(), modules.GetBuffer());
  if (!m_pDecMan->NewQuete(kQuest, true) || !m_pDecMan->m_pArea) {
    Trace("INFO: stand-in world: quest %u has no place, no world shown\n", uint32_t(kQuest));
    m_pDecMan.reset();
    return false;
  }
  int32_t module = -1;
  m_pDecMan->CurrentModule(module);
  m_pDecMan->SetCurrentModule(module);

  // The clip's corners are inclusive: a 640 by 480 buffer gives 0, 0, 639, 479.
  const CRect clip(0, 0, width - 1, height - 1);
  m_pWarpMan = std::make_unique<CWarpMan>(warps.GetBuffer(), CPixelFormat(PFID_D16), true, false,
                                          &clip, width, height, 256, 256, 1);
  m_pTracker = std::make_unique<CTracker>(m_pDecMan->GetModuleCopies(), m_pWarpMan.get(), width,
                                          height, nullptr);
  m_pTracker->SetModule(module);
  // A background whose files are missing ends the game inside the loader: look first.
  auto* head = static_cast<const CModuleCopy*>(m_pTracker->Modules().GetHead());
  const CStrn background = head ? warps + DefaultBackground(*head) : CStrn();
  if (!head || !ExistsOnAnyChannel(background + ".zbf3") ||
      !ExistsOnAnyChannel(background + ".tgp") || !m_pTracker->SetDefaultCamera() ||
      !m_pTracker->CurrentCamera()) {
    Trace("INFO: stand-in world: no background for the default camera, no world shown\n");
    return false;
  }
  // Set last, because the managers may already exist when a check above fails, and Draw must
  // refuse then.
  m_bLoaded = true;
  return true;
}

bool CStandInWorld::Draw(CImage& target) {
  if (!m_bLoaded || !(target.Format() == m_pWarpMan->ColourImage().Format())) return false;
  m_pWarpMan->RestoreBackground(target, false);
  m_pWarpMan->DrawForeground(target);
  return true;
}
