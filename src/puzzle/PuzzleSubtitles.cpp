// The puzzle's subtitles and voices: an entry of the dialogue script names the voice played on
// stream channel 0, the catalog gives the text drawn at the bottom of the screen over a darkened
// backdrop.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "adventure/AdvServices.h"
#include "adventure/DialScript.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "framework/Direct3D.h"
#include "image/Pixel16.h"
#include "image/Rect.h"
#include "platform/DirectXErrors.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "puzzle/Puzzle.h"
#include "render/Display.h"
#include "render/TextDraw.h"
#include "ui/widgets/GestionInt.h"

namespace {

constexpr uint32_t kVoiceChannel = 0;
constexpr int32_t kBackdropMargin = 8;

}  // namespace

namespace puzzle {

// Null, an empty string, a slash, backslash or colon, and two dots in a row all give false, even
// in "a..b". PlayVoice relies on this to keep the joined path inside m_VoicesPath.
bool IsPlainFileName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  if (std::strpbrk(name, "\\/:") != nullptr) return false;
  return std::strstr(name, "..") == nullptr;
}

}  // namespace puzzle

void CPuzzle::ReleaseVoice() {
  IAdvSound& sound = Sound();
  if (sound.ChannelState(kVoiceChannel) != IAdvSound::kNoChannel)
    sound.ReleaseChannel(kVoiceChannel);
}

// The old subtitle is ended before the new number is stored, because UpdateSubtitle works on
// m_nSubtitle. The number must then be in place before PlayVoice, which gives up on kNoSubtitle.
void CPuzzle::BeginSubtitle(uint32_t n) {
  UpdateSubtitle(true);
  m_nSubtitle = n;
  uint8_t flag = 0;
  CStrn voice;
  // Read here for the colour: PlayVoice reads the entry again, but returns before that when the
  // sound device is closed.
  if (m_pDialScript) m_pDialScript->GetEntry(int32_t(n), flag, voice, m_nSubtitleColour);
  m_dSubtitleClock = 0.0;
  Trace("INFO: CPuzzle::BeginSubtitle(%d)\n", int32_t(n));
  PlayVoice();
}

void CPuzzle::PlayVoice() {
  Trace("INFO: CPuzzle::PlayVoice()\n");
  // Assumed until a usable voice name is found, so that the early returns before that leave a
  // subtitle timed by its length.
  m_bNoVoice = 1;
  IAdvSound& sound = Sound();
  if (!sound.IsDeviceOpen()) {
    Trace(
        "** WARNING: \xE9"
        "chec CPuzzle::PlayVoice() : \xE9"
        "chec CSndStream::GetChannel(%u)...\n",
        kVoiceChannel);
    return;
  }
  if (!m_bDialLoaded) return;
  if (sound.ChannelState(kVoiceChannel) == IAdvSound::kPlaying) {
    sound.StopChannel(kVoiceChannel, false);
    ReleaseVoice();
  }
  if (m_nSubtitle == kNoSubtitle) return;
  ReleaseVoice();
  uint8_t flag = 0;
  CStrn voice;
  if (!m_pDialScript->GetEntry(int32_t(m_nSubtitle), flag, voice, m_nSubtitleColour)) {
    Trace(
        "** WARNING: \xE9"
        "chec CPuzzle::PlayVoice() : entr\xE9"
        "e script dial inexistante ...\n");
    return;
  }
  if (voice.GetLength() == 0) return;
  // The script names a file of the voices folder, nothing elsewhere.
  if (!puzzle::IsPlainFileName(voice.GetBuffer())) {
    Trace("** WARNING: CPuzzle::PlayVoice() : nom de voix refus\xE9 '%s'\n", voice.GetBuffer());
    return;
  }
  m_bNoVoice = 0;
  CStrn path = m_VoicesPath;
  path += voice;
  path += ".apc";
  const puzzle::CPuzzleShell& shell = puzzle::Shell();
  // The general volume scales the voices' one as a percentage: 80 and 50 give 80 * 50 / 100 = 40.
  // Dividing first would give 0 in integers. A negative result is raised to 0 before it becomes
  // unsigned.
  const int32_t volume = shell.voicesVolume * shell.generalVolume / 100;
  if (!sound.InitChannel(kVoiceChannel, path.GetBuffer(), 1, uint32_t(std::max(volume, 0)),
                         false)) {
    Trace(
        "** WARNING: \xE9"
        "chec CPuzzle::PlayVoice() : \xE9"
        "chec CSndStream::InitChannel(%u, \"%s\")...\n",
        kVoiceChannel, path.GetBuffer());
    return;
  }
  if (!sound.PlayChannel(kVoiceChannel))
    Trace(
        "** WARNING: \xE9"
        "chec CPuzzle::PlayVoice() : \xE9"
        "chec CSndStream::PlayChannel(%u)...\n",
        kVoiceChannel);
}

// With a voice, a channel that no longer plays ends the subtitle; without one, the clock does.
// Callers learn of the end by finding kNoSubtitle in m_nSubtitle.
void CPuzzle::UpdateSubtitle(bool force) {
  if (m_nSubtitle == kNoSubtitle) return;
  IAdvSound& sound = Sound();
  if (sound.IsDeviceOpen() && m_bDialLoaded && !m_bNoVoice) {
    const bool playing = sound.ChannelState(kVoiceChannel) == IAdvSound::kPlaying;
    if (playing && !force) return;
    if (playing) sound.StopChannel(kVoiceChannel, false);
    ReleaseVoice();
    m_nSubtitle = kNoSubtitle;
    return;
  }
  if (force) {
    m_nSubtitle = kNoSubtitle;
    return;
  }
  // Without a voice the text stays 1/16 second per character of active time.
  uint32_t length = 0;
  if (m_pCatalog) {
    CStrnW text;
    if (m_pCatalog->GetString(int32_t(m_nSubtitle), text)) length = uint32_t(text.GetLength());
  }
  if (m_dSubtitleClock >= puzzle::SubtitleSeconds(length)) m_nSubtitle = kNoSubtitle;
}

// False means nothing to draw, also when the shell has subtitles turned off; the voice does not
// depend on that. A number missing from the catalog still yields a visible text.
bool CPuzzle::GetSubtitleText(CStrnW& text, uint32_t& colour) {
  if (m_nSubtitle == kNoSubtitle || !m_pCatalog || !puzzle::Shell().subtitles) return false;
  if (!m_pCatalog->GetString(int32_t(m_nSubtitle), text))
    text.Format(u"[ subtitle #%u not found ]", m_nSubtitle);
  colour = m_nSubtitleColour;
  return true;
}

// The side margins are equal: 16 + 608 leaves 16 of 640, and 24 + 752 leaves 24 of 800, the layout
// used for every other width.
CPuzzle::SubtitleBox CPuzzle::SubtitleBoxFor(int32_t screenWidth) {
  if (screenWidth == 640) return {16, 608, 460};
  return {24, 752, 574};
}

void CPuzzle::BlendBackdrop(CImage& target, const CRect& backdrop) {
  // A long text's backdrop may reach past the screen: only the rows and columns on it are drawn.
  const int32_t left = std::max(backdrop.left, 0);
  // Right and bottom are inclusive, hence the - 1: on a target 640 wide, a backdrop from -8 to 650
  // is drawn from column 0 to 639.
  const int32_t right = std::min(backdrop.right, int32_t(target.Width()) - 1);
  const int32_t top = std::max(backdrop.top, 0);
  const int32_t bottom = std::min(backdrop.bottom, int32_t(target.Height()) - 1);
  if (left > right || top > bottom || !target.Pixels()) return;
  for (int32_t y = top; y <= bottom; ++y)
    BlendHLine16(target, CColor32(0xFF000000), left, right, y);
}

// Returns false without a device or a scene, before anything is drawn, and RenderSubtitles then
// darkens the back buffer itself.
bool CPuzzle::DrawBackdropD3D(const CRect& backdrop) {
  using namespace platform;
  IDirect3DDevice* device = Vexagen::D3DDeviceInterface.get();
  if (!device) return false;
  static constexpr uint32_t kStates[] = {D3DRENDERSTATE_ALPHABLENDENABLE, D3DRENDERSTATE_SRCBLEND,
                                         D3DRENDERSTATE_DESTBLEND, D3DRENDERSTATE_ZENABLE};
  uint32_t saved[std::size(kStates)] = {};
  // Read before SetDrawStates and the calls below change them, and put back after the flush for
  // whatever is drawn next.
  for (size_t k = 0; k < std::size(kStates); ++k) device->GetRenderState(kStates[k], saved[k]);
  if (device->BeginScene() != DD_OK) return false;
  // Stage 0 takes the vertex colour and alpha, whatever the scene's materials left there.
  SetDrawStates();
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
  device->SetTexture(0, nullptr);
  m_Buffer.SetDevice(device);
  m_Buffer.Reset();
  // Corners in screen space (the right and bottom edges included), drawn as one fan.
  const float l = float(backdrop.left), t = float(backdrop.top);
  // The rectangle includes its last pixel, the quad's edge does not: columns 10 to 19 become edges
  // 10 and 20.
  const float r = float(backdrop.right + 1), b = float(backdrop.bottom + 1);
  const float corners[4][4] = {{l, t, 0, 0}, {l, b, 0, 1}, {r, b, 1, 1}, {r, t, 1, 0}};
  m_Buffer.m_bColorMode = 1;
  // Every byte is 128, so the blend keeps about half of the pixel and adds 64: black becomes 64,
  // white about 191.
  m_Buffer.SetColor(0x80808080);
  m_Buffer.BeginFan();
  for (const auto& c : corners) {
    m_Buffer.SetUV0(c[2], c[3]);
    m_Buffer.AddVertex(c[0], c[1], 0.0f, 1.0f);
  }
  m_Buffer.Flush();
  for (size_t k = 0; k < std::size(kStates); ++k) device->SetRenderState(kStates[k], saved[k]);
  device->EndScene();
  return true;
}

// The text is laid out first, since the backdrop is measured from its box, and drawn last, so that
// it lies over the backdrop.
void CPuzzle::RenderSubtitles() {
  CStrnW text;
  uint32_t colour = 0;
  if (!GetSubtitleText(text, colour)) return;
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  const SubtitleBox box = SubtitleBoxFor(display.Width());
  std::unique_ptr<CTextDrawMulti> drawer;
  try {
    drawer = std::make_unique<CTextDrawMulti>(0, text.GetBuffer(), 0, 0, m_FontName.GetBuffer(),
                                              m_nFontSize, false, false, false, false, false, true,
                                              true);
  } catch (const std::exception& error) {
    Trace("** WARNING: CPuzzle::RenderSubtitles() : %s\n", error.what());
    return;
  }
  // Forces full opacity: 0x00FFCC00 becomes 0xFFFFCC00.
  drawer->m_TextColor = CColor32(0xFF000000 | colour);
  drawer->m_bShadow = true;
  drawer->m_nFormat = TEXT_CENTER | TEXT_WORDBREAK;
  drawer->m_nRtl = CGestionInt::IsRightToLeft() ? 1 : 0;
  drawer->SetParagraph(box.left, box.width, nullptr, -1, box.bottom);

  // The backdrop: the text's box grown on every side, darkened by half in software, a blended
  // half-grey quad on the device.
  CRect backdrop = drawer->m_Box;
  backdrop.left -= kBackdropMargin;
  backdrop.top -= kBackdropMargin;
  backdrop.right += kBackdropMargin;
  backdrop.bottom += kBackdropMargin;
  if (SoftwareRendering || !DrawBackdropD3D(backdrop)) {
    CImage& back = display.BackBuffer();
    // The lock lives only in this block, so the back buffer is unlocked again before GetDisplayDC;
    // DirectDraw gives no device context for a locked surface.
    CImageLockScope lock(back, IMAGE_LOCK_WRITE);
    BlendBackdrop(back, backdrop);
  }

  platform::DeviceContext* dc = DisplayExists() ? GetDisplayDC() : nullptr;
  if (dc == nullptr) {
    Trace("** WARNING: CPuzzle::RenderSubtitles() : DC invalide (= %x) \n", 0u);
    return;
  }
  drawer->DrawParagraph(dc);
  ReleaseDisplayDC(dc);
}
