// Until the frame's in-game menu is built: Escape freezes and resumes the engines around an
// empty menu, whose result is "nothing".
#include "app/Game.h"

void CGame::InGameMenu() {
  if (m_pIntJeu) {
    m_pIntJeu->Suspend();
    m_pIntJeu->CloseInfoBar();
  }
  if (m_pEngine) m_pEngine->Pause();
  if (m_pAdv) m_pAdv->FreezeTime();
  if (m_pInterp) m_pInterp->FreezeTime();
  if (m_pInterp) m_pInterp->UnFreezeTime();
  if (m_pAdv) m_pAdv->UnFreezeTime();
  if (m_pEngine) m_pEngine->Resume();
}
