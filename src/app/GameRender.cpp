// The game task's drawing: the frame by render mode, the letterbox of scripted sequences, the
// subtitle over its translucent box, the pause text, the fades to a colour and the quest
// picture's cross-fade, the back buffer shown on every buffer, and the cinematics.
#include <cmath>
#include <exception>
#include <memory>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Game.h"
#include "common/Log.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/PixelFormat.h"
#include "render/Display.h"
#include "render/TextDraw.h"
#include "ui/widgets/GestionInt.h"

namespace {

constexpr float kHalfPi = 1.57079632679f;
// The subtitle's backing box reaches this far around the paragraph, at this alpha.
constexpr int32_t kBoxMargin = 8;
constexpr int32_t kBoxAlpha = 128;
constexpr uint32_t kBoxId = 0;
// Frames of full background redraw after the background under the view or a box changed.
constexpr int32_t kRedrawFrames = 3;
constexpr int32_t kPauseHeight = 66;
constexpr uint32_t kPauseColour = 0xFFC8C800;

const char kNoDc[] = "ERREUR  Hdc CGAME::Render () Hdc = %x \n";
const char kNoDcPause[] = "ERREUR  Hdc CGAME::Render () RENDER_PAUSE Hdc = %x \n";

// The display's device context; null when it gives none.
platform::DeviceContext* DisplayDC() { return DisplayExists() ? GetDisplayDC() : nullptr; }

// The locale reads right to left (set on the interface at start-up).
bool RightToLeft() { return CGestionInt::IsRightToLeft() != 0; }

// The height of the bars at that angle: the full height once the angle reaches a right angle.
int32_t BarHeight(float angle, int32_t full) {
  if (angle >= kHalfPi) return full;
  return int32_t(std::sin(angle) * float(full));
}

CRect Grown(const CRect& r, int32_t by) {
  return CRect(r.left - by, r.top - by, r.right + by, r.bottom + by);
}

}  // namespace

IAppDisplay* CGame::GameDisplay() {
  IAppDisplay* display = AppServices().display;
  return display && display->Exists() ? display : nullptr;
}

void CGame::CopyBackBuffer(IAppDisplay& display, CMipImage& copy) {
  CImage& back = display.BackBuffer();
  copy.Create(back.Width(), back.Height(), display.PixelFormat(), 0, 1);
  CopyImage(copy, back);
}

int32_t CGame::CtrBarsHeight(int32_t screenWidth) { return screenWidth == 640 ? 60 : 80; }

bool CGame::Render() {
  IAppDisplay* display = GameDisplay();
  if (!display) {
    // Nothing to draw into, nothing to fade: a fade is over at once.
    m_bFading = false;
    return true;
  }
  CImage& back = display->BackBuffer();
  switch (m_nRenderMode) {
    case RENDER_SCENE:
      RenderScene(*display);
      break;
    case RENDER_PAUSE:
      DrawPauseText(*display, true);
      break;
    case RENDER_WHITE:
      ClearImage(back, CColor32(0xFFFFFFFF));
      break;
    case RENDER_BLACK:
      ClearImage(back, CColor32(0xFF000000));
      break;
    case RENDER_FADE_IMAGE:
      StepFadeImage();
      break;
    default:
      break;
  }
  if (m_bFading) {
    CMipImage copy;
    CopyBackBuffer(*display, copy);
    back.Lock(IMAGE_LOCK_WRITE, 0);
    const bool running = m_Fade && m_Fade->Step(back, &copy, nullptr);
    back.UnlockAll();
    if (!running) m_bFading = false;
  }
  return true;
}

void CGame::RenderScene(IAppDisplay& display) {
  CImage& back = display.BackBuffer();
  const int32_t barsAtStart = m_nCtrBars;
  const int32_t bars = StepLetterbox(CtrBarsHeight(display.Width()));
  if (bars >= 0) DrawBars(back, bars);

  std::unique_ptr<CTextDrawMulti> subtitle = BuildSubtitle(display, barsAtStart);
  if (m_pEngine) m_pEngine->RenderBest(back);
  if (subtitle) {
    if (platform::DeviceContext* dc = DisplayDC()) {
      subtitle->DrawParagraph(dc);
      ReleaseDisplayDC(dc);
    } else {
      Trace(kNoDc, 0u);
    }
  }
  if (m_bPause) DrawPauseText(display, false);
}

int32_t CGame::StepLetterbox(int32_t fullHeight) {
  switch (m_nCtrBars) {
    case CTR_START:
      m_fCtrAngle = 0.0f;
      m_nCtrBars = CTR_CLOSING;
      return -1;
    case CTR_CLOSING:
      m_fCtrAngle += kCtrStep;
      if (m_fCtrAngle > kHalfPi) {
        // Closed: the bars stay at their full height (the step does not land on a right angle).
        m_fCtrAngle = kHalfPi;
        m_nCtrBars = CTR_CLOSED;
      }
      return BarHeight(m_fCtrAngle, fullHeight);
    case CTR_CLOSED:
      return BarHeight(m_fCtrAngle, fullHeight);
    case CTR_OPENING: {
      m_fCtrAngle -= kCtrStep;
      if (m_fCtrAngle <= 0.0f) {
        m_fCtrAngle = 0.0f;
        m_nCtrBars = CTR_NONE;
        if (m_pEngine)
          m_pEngine->SetViewRect(m_ViewRect[0], m_ViewRect[1], m_ViewRect[2], m_ViewRect[3]);
        return -1;
      }
      const int32_t bars = BarHeight(m_fCtrAngle, fullHeight);
      Trace("INFO: yCTR (4) = %u (s = %5.2f)\n", unsigned(bars), double(m_fCtrAngle));
      // The view grows back: the background under the bars must be drawn again.
      if (m_pEngine) m_pEngine->RedrawFully(kRedrawFrames);
      return bars;
    }
    default:
      return -1;
  }
}

void CGame::DrawBars(CImage& target, int32_t height) {
  const int32_t x = m_ViewRect[0], y = m_ViewRect[1], w = m_ViewRect[2], h = m_ViewRect[3];
  if (m_pEngine) m_pEngine->SetViewRect(x, y + height, w, h - 2 * height);
  if (height <= 0) return;
  const CColor32 black(0xFF000000);
  FillRect(target, CRect(x, y, x + w - 1, y + height - 1), black);
  FillRect(target, CRect(x, y + h - height, x + w - 1, y + h - 1), black);
}

std::unique_ptr<CTextDrawMulti> CGame::BuildSubtitle(IAppDisplay& display, int32_t barsAtStart) {
  CStrnW text;
  uint32_t colour = 0;
  const bool shown = m_pAdv && m_pAdv->GetSubTitle(text, colour) && !text.IsEmpty();
  CRect box;
  const bool boxed = m_pEngine && m_pEngine->GetAlphaRect(kBoxId, box);
  if (!shown) {
    if (boxed) {
      m_pEngine->RemAlphaRect(kBoxId);
      m_pEngine->RedrawFully(kRedrawFrames);
    }
    return nullptr;
  }

  std::unique_ptr<CTextDrawMulti> paragraph;
  try {
    paragraph = std::make_unique<CTextDrawMulti>(0, text.GetBuffer(), 0, 0,
                                                 m_SubTitleFont.GetBuffer(), m_nSubTitleSize, false,
                                                 false, false, false, false, true, true);
  } catch (const std::exception& error) {
    Trace("** WARNING: CGame::Render() : %s\n", error.what());
    return nullptr;
  }
  paragraph->m_TextColor = CColor32(0xFF000000u | colour);
  paragraph->m_EffectColor = CColor32(0xFF000000u);
  paragraph->m_bShadow = false;
  paragraph->m_bOutline = true;
  paragraph->m_nFormat = TEXT_CENTER | TEXT_WORDBREAK;
  paragraph->m_nRtl = RightToLeft() ? 1 : 0;

  // Above the info bar while it shows; else above the screen's bottom, and above the lower
  // letterbox bar while a sequence has it.
  const bool small = display.Width() == 640;
  const int32_t left = small ? 16 : 24;
  const int32_t width = small ? 608 : 752;
  int32_t bottom;
  const bool infoBar = m_pIntJeu && m_pIntJeu->InfoBarOpenOrMoving() &&
                       !m_pIntJeu->Task().m_bPaused && !m_pIntJeu->Task().m_bHidden;
  if (infoBar) {
    bottom = small ? 362 : 456;
  } else {
    const bool bars =
        barsAtStart == CTR_CLOSING || barsAtStart == CTR_CLOSED || barsAtStart == CTR_OPENING;
    bottom = (small ? 460 : 574) - (bars ? CtrBarsHeight(display.Width()) : 0);
  }
  paragraph->SetParagraph(left, width, nullptr, -1, bottom);

  // The box is replaced only when the paragraph moved or changed size: a new box makes the
  // renderer draw the background under it again.
  if (m_pEngine) {
    const CRect wanted = Grown(paragraph->m_Box, kBoxMargin);
    if (!boxed || !(Grown(box, -kBoxMargin) == paragraph->m_Box)) {
      if (boxed) m_pEngine->RemAlphaRect(kBoxId);
      m_pEngine->AddAlphaRect(kBoxId, wanted, kBoxAlpha);
    }
  }
  return paragraph;
}

void CGame::DrawPauseText(IAppDisplay& display, bool pauseMode) {
  platform::DeviceContext* dc = DisplayDC();
  if (!dc) {
    Trace(pauseMode ? kNoDcPause : kNoDc, 0u);
    return;
  }
  try {
    CTextDraw text(0, m_sPause.GetBuffer() ? m_sPause.GetBuffer() : u"", 0, 0,
                   m_SubTitleFont.GetBuffer(), kPauseHeight, false, true, false, false, false, true,
                   true);
    text.m_TextColor = CColor32(kPauseColour);
    text.m_EffectColor = CColor32(0xFF000000u);
    text.m_bShadow = false;
    text.m_bOutline = true;
    const bool rtl = RightToLeft();
    text.m_nRtl = rtl ? 1 : 0;
    platform::Size size;
    text.GetExtent(size, dc);
    text.m_nX = (display.Width() - size.cx) / 2;
    text.m_nY = (display.Height() - size.cy) / 2;
    // Right to left, the text ends at its position: the same box, from its right edge (less
    // the outline's two pixels the extent counts).
    if (rtl) text.m_nX += size.cx - 2;
    text.Draw(dc);
  } catch (const std::exception& error) {
    Trace("** WARNING: CGame::Render() : %s\n", error.what());
  }
  ReleaseDisplayDC(dc);
}

void CGame::FadeToColor(uint8_t r, uint8_t g, uint8_t b) {
  IAppDisplay* display = GameDisplay();
  const bool r5g5b5 = display && display->PixelFormat().GetId() == PFID_R5G5B5;
  const uint32_t colour = r5g5b5 ? ((r & 0xF8u) << 7) | ((g & 0xF8u) << 2) | (b >> 3)
                                 : ((r & 0xF8u) << 8) | ((g & 0xFCu) << 3) | (b >> 3);
  if (m_Fade) m_Fade->SetFadeToColor(1500, false, colour);
  // Without a display there is nothing to fade: the fade is over at once.
  m_bFading = m_Fade != nullptr;
}

void CGame::StepFadeImage() {
  IAppDisplay* display = GameDisplay();
  if (!display) {
    m_bFadeImageStarted = false;
    m_nRenderMode = RENDER_SCENE;
    return;
  }
  CImage& back = display->BackBuffer();
  if (!m_bFadeImageStarted) {
    Trace("INFO: CGame::Render() : lancement fade image...\n");
    if (m_pEngine) m_pEngine->RenderBest(back);
    // Without a frame kept by the world engine, this one is the frame faded into.
    if (!m_pEngine || !m_pEngine->KeptFrame()) CopyBackBuffer(*display, m_FadeScene);
    CopyImage(back, m_FadeImage);
    if (m_Fade) m_Fade->SetFade(1000, false);
    m_bFadeImageStarted = true;
    return;
  }
  CImage* scene = m_pEngine ? m_pEngine->KeptFrame() : nullptr;
  if (!scene) scene = &m_FadeScene;
  back.Lock(IMAGE_LOCK_WRITE, 0);
  const bool running = m_Fade && m_Fade->Step(back, &m_FadeImage, scene);
  back.UnlockAll();
  if (!running) {
    m_bFadeImageStarted = false;
    m_nRenderMode = RENDER_SCENE;
    m_FadeScene.Free();
  }
}

void CGame::ShowOnAllBuffers() {
  IAppDisplay* display = GameDisplay();
  if (!display) return;
  CMipImage copy;
  CopyBackBuffer(*display, copy);
  for (int i = 0; i < 3; ++i) {
    if (i > 0) CopyImage(display->BackBuffer(), copy);
    display->Present();
  }
}

void CGame::PlayMovie(const char* name) {
  if (m_pEngine) {
    m_pEngine->RedrawFully(kRedrawFrames);
    m_pEngine->StopPlaceSounds();
  }
  std::unique_ptr<IAppMovie> player = AppVideo().CreatePlayer(800, 600, 800, 432);
  if (!player) return;
  m_pMovie = player.get();
  CStrn font;
  int32_t size640 = 0, size800 = 0;
  CConfig::GetFontSizes(CConfig::FONT_MOVIE, font, size640, size800);
  IAppDisplay* display = GameDisplay();
  const int32_t size = display && display->Width() == 640 ? size640 : size800;
  const CStrn movies = CConfig::GetMoviesPath();
  // A cinematic that cannot be opened is skipped (the player has warned).
  if (player->Init(movies, name, uint32_t(m_nMovieVolume), CConfig::GetCatalogPath(), movies, font,
                   size, 25, CConfig::SubTitles ? 1 : 0))
    player->Run();
  player->Close();
  player.reset();
  m_pMovie = nullptr;
}
