/*
 * Has CWarp load a background into images owned here, then copies the colour image to the target
 * on each Draw. Load comes first: it clears m_bLoaded at its start and sets it from the loader's
 * result, and Draw refuses to copy while it is false.
 */
#include "app/StandInBackground.h"

#include "app/Config.h"
#include "common/File.h"
#include "common/Log.h"
#include "image/Blit.h"
#include "render/Sprite.h"
#include "render/Warp.h"

namespace {

// Whether folder + name is on one of the data channels.
bool ExistsOnAnyChannel(const CStrn& name) {
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name.GetBuffer(), channel)) return true;
  return false;
}

}  // namespace

CStandInBackground::CStandInBackground() = default;

CStandInBackground::~CStandInBackground() {
  // The warp was given the addresses of both sprite managers, so it goes before they are deleted.
  m_pWarp.reset();
  delete m_pForeground;
  delete m_pBackground;
}

bool CStandInBackground::Load(uint32_t width, uint32_t height, const CPixelFormat& format) {
  m_bLoaded = false;
  m_Folder = CConfig::GetDataPath(CConfig::PATH_WARPS);
  CStrn base = m_Folder + kName;
  // The loader treats a missing depth as fatal: look before asking it.
  if (!ExistsOnAnyChannel(base + ".zbf3") || !ExistsOnAnyChannel(base + ".tgp")) return false;
  m_Colour.Create(width, height, format, int32_t(width), 1);
  m_Depth.Create(width, height, CPixelFormat(PFID_D16), 0, 1);
  // The loader receives pointers to the images, the folder and the sprite managers, which is why
  // these are members rather than locals of Load.
  m_pWarp = std::make_unique<CWarp>(kName, &m_Colour, &m_Depth, &m_Shadow, format,
                                    CPixelFormat(PFID_D16), int32_t(width), int32_t(height),
                                    &m_Folder, 1, &m_pForeground, &m_pBackground);
  m_bLoaded = m_pWarp->Load();
  if (!m_bLoaded) Trace("INFO: background %s not loaded, plain frames\n", kName);
  return m_bLoaded;
}

bool CStandInBackground::Draw(CImage& target) {
  if (!m_bLoaded) return false;
  CopyImage(target, m_Colour);
  return true;
}
