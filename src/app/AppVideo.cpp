/*
 * Plays videos through CBink on the shell's display. The movie object owns both the player and a
 * small display adapter, and hands the adapter to the player when a video is opened; the player
 * then draws, presents and writes subtitles through it.
 */
#include "app/AppVideo.h"

#include <memory>

#include "image/Image.h"
#include "render/Display.h"
#include "render/TextDraw.h"
#include "sound/Bink.h"
#include "ui/widgets/GestionInt.h"

namespace {

// The display set-up as the video player sees it.
class CBinkDisplay : public IBinkDisplay {
 public:
  // The display is looked up again at each call and not tested here; CAppMovie::Init turns a
  // missing one away before the player receives this adapter.
  CImage& BackBuffer() override { return AppServices().display->BackBuffer(); }
  int Width() override { return AppServices().display->Width(); }
  void Clear() override { ClearDisplay(0); }
  void Flip() override { AppServices().display->Present(); }
  bool IsRightToLeft() override { return CGestionInt::IsRightToLeft() != 0; }
  void DrawSubtitle(const CStrnW& text, const char* face, int size, bool rightToLeft, int left,
                    int width, int top, int bottom) override {
    CStrnW line;
    // The text goes in as an argument and not as the format, so a percent sign in a subtitle stays
    // plain text. A null buffer becomes an empty line.
    line.Format(u"%s", text.GetBuffer() ? text.GetBuffer() : u"");
    CTextDrawMulti drawer(0, line.GetBuffer(), 0, 0, face, size, false, false, false, false, false,
                          true, true);
    drawer.m_TextColor = 0xFFFFFFFF;
    drawer.m_EffectColor = 0xFF000000;
    drawer.m_bShadow = false;
    drawer.m_bOutline = true;
    drawer.m_nFormat = TEXT_CENTER | TEXT_WORDBREAK;
    drawer.m_nRtl = rightToLeft ? 1 : 0;
    // Layout and drawing both need the device context. Without one the subtitle is left out for
    // this call, and there is nothing to release.
    if (platform::DeviceContext* dc = GetDisplayDC()) {
      drawer.SetParagraph(left, width, dc, top, bottom);
      drawer.DrawParagraph(dc);
      ReleaseDisplayDC(dc);
    }
  }
};

class CAppMovie : public IAppMovie {
 public:
  CAppMovie(int width, int height, int videoWidth, int videoHeight)
      : m_Bink(nullptr, width, height, videoWidth, videoHeight, 0, 0) {}
  bool Init(const char* folder, const char* name, uint32_t flags, const char* catalogFolder,
            const char* subtitleFolder, const char* fontName, int fontSize, int subtitleParameter,
            int subtitlesOn) override {
    if (AppServices().display == nullptr) return false;
    return m_Bink.Init(folder, name, int(flags), &m_Display, catalogFolder, subtitleFolder,
                       fontName, fontSize, subtitleParameter, subtitlesOn != 0);
  }
  void Run() override { m_Bink.Run(); }
  void Close() override { m_Bink.Close(); }

 private:
  // Declared before the player, so it is destroyed after it: the player has been given its
  // address.
  CBinkDisplay m_Display;
  CBink m_Bink;
};

class CAppVideo : public IAppVideo {
 public:
  std::unique_ptr<IAppMovie> CreatePlayer(int width, int height, int width2, int height2) override {
    return std::make_unique<CAppMovie>(width, height, width2, height2);
  }
};
CAppVideo appVideo;

}  // namespace

IAppVideo& VideoPlayerService() { return appVideo; }

void InstallVideo() {
  CAppServices& services = AppServices();
  if (services.video == nullptr) services.video = &appVideo;
}
