/*
 * Shows a countdown as one frozen sprite whose frame is computed from a percentage. Init loads the
 * sprite and leaves the task hidden, Begin sets the frame and shows it, Step moves it and End
 * hides it again; Render draws whatever frame was set last.
 */
#include "app/ChronoTask.h"

#include <algorithm>

#include "app/AppServices.h"
#include "common/Log.h"
#include "image/Image.h"
#include "image/Rect.h"
#include "render/Display.h"
#include "render/Sprite.h"
#include "ui/widgets/GestionInt.h"

CChronoTask::~CChronoTask() { delete sprites; }

// The sprite is looked up in the manager at each call, so there is no second pointer to keep in
// step with the list.
CSpriteE* CChronoTask::Sprite() const {
  return sprites ? static_cast<CSpriteE*>(sprites->m_Sprites.GetHead()) : nullptr;
}

bool CChronoTask::Init() {
  // Manager and sprite are tested separately: after a failed load the manager stays, and a later
  // Init retries only the sprite.
  if (sprites == nullptr) {
    sprites = new CSpriteMan(CGestionInt::ResolutionFolder(), ScreenPixelFormat);
    sprites->SetClipRect(CRect(0, 0, ScreenWidth - 1, ScreenHeight - 1));
  }
  if (Sprite() == nullptr) {
    CSpriteE* sprite = sprites->CreateSprite("Chrono", 1, sprites->m_Folder);
    if (sprite == nullptr) return false;
    // A bank without frames has no frame to show for any percentage.
    if (sprite->m_pBank->GetCount() <= 0) {
      Trace("** WARNING: CChronoTask::Init() : 'Chrono' sans image...\n");
      // If it stayed in the list, the next Init would find it and report success.
      sprites->DeleteSprite(sprite);
      return false;
    }
    // Frozen: only Step moves the frame.
    sprite->m_nStep = 0;
    sprite->m_fRate = 0.0f;
    sprite->m_fPosition = 0.0f;
    sprite->m_bPingPong = false;
    sprite->m_dStartTime = 0.0;
    sprite->m_dPause = 0.0;
    sprite->m_dOffset = 0.0;
    sprite->m_dLastTime = -1.0;
    sprite->m_bUseBankPos = false;
    sprite->m_nX = kX;
    sprite->m_nY = kY;
  }
  Trace("INFO: CChronoTask::End()\n");
  m_bPaused = 1;
  m_bHidden = 1;
  return true;
}

int CChronoTask::Run() {
  VX_ASSERT(sprites != nullptr);
  return 1;
}

bool CChronoTask::Render() {
  IAppDisplay* display = AppServices().display;
  if (display == nullptr || !display->Exists()) VX_ASSERT_MSG(false, "Display");
  CSpriteE* sprite = Sprite();
  if (sprite == nullptr) return true;
  CImage& back = display->BackBuffer();
  back.Lock(IMAGE_LOCK_WRITE, 0);
  sprite->Draw(back, SPR_CURRENT_FRAME);
  back.UnlockAll();
  return true;
}

void CChronoTask::Begin(uint32_t percent) {
  Trace("INFO: CChronoTask::Begin(%u)\n", percent);
  // The frame is set before the task is shown, so the last frame of an earlier countdown does not
  // appear.
  Step(percent);
  m_bPaused = 0;
  m_bHidden = 0;
}

void CChronoTask::Step(uint32_t percent) {
  const uint32_t p = std::min(percent, 100u);
  Trace("INFO: CChronoTask::Step(%u)\n", p);
  CSpriteE* sprite = Sprite();
  if (sprite == nullptr) return;
  const uint32_t last = uint32_t(sprite->m_pBank->GetCount()) - 1;
  // Multiplying first keeps the fraction: with 21 frames, 37 % gives 20 x 37 / 100 = 7, whereas 37
  // / 100 alone would be 0.
  sprite->m_nFrame = int32_t(last * p / 100);
}

void CChronoTask::End() {
  Trace("INFO: CChronoTask::End()\n");
  m_bPaused = 1;
  m_bHidden = 1;
}
