/*
 * Plays a Bink video in a blocking loop and draws timed subtitles over it. Init loads the
 * subtitles through Play, picks the sound system, opens the video from the first root that holds
 * it and works out the pixel format; Run then shows the frames until the end, a key or a quit
 * message, and closes the video. The subtitle list, its current index and the font are static, so
 * all players share one set. IdleWait keeps its own program-wide pacing state to spare the
 * processor between frames.
 */
#include "sound/Bink.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/Catalog.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Parser.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/Clock.h"
#include "platform/display/Window.h"
#include "platform/input/InputScript.h"
#include "platform/input/Keyboard.h"
#include "sound/SoundMan.h"

// Run only ever sets this to true, so code asking about one particular video has to clear it
// beforehand.
bool VideoSkipped = false;

// Owned by the class as a whole: closing or destroying a player leaves the list in place, and the
// next Play deletes it.
CNodeList* CBink::m_pSubtitles = nullptr;
// Index of the subtitle being waited for or shown; -1 means that no subtitles are loaded.
int32_t CBink::m_nCurrentSubtitle = -1;
CStrn CBink::m_FontFace = "Times";
int32_t CBink::m_nFontSize = 0;
bool CBink::m_bSubtitlesOn = false;

namespace {

// The pacing state of IdleWait, for the program's life.
bool PacingStarted = false;
uint64_t PacingFrequency = 0;
// Microseconds requested so far and not yet slept.
int32_t PacingAccumulated = 0;
// Microseconds by which the last sleep outlasted what was due; negative when it fell short.
int32_t PacingOversleep = 0;

// The timing file's word reader: words separated by blanks, each converted as a decimal
// integer (0 when not a number); the end flag is set by the read that finds no word left.
class CTimingReader : public CParse {
 public:
  explicit CTimingReader(const char* path) : CParse(path) { m_bEof = !Load(); }
  bool IsEof() const { return m_bEof; }
  // Words are taken across line ends. Reading the last word does not set the end flag; only the
  // next call, which finds nothing, sets it and returns 0, so callers must test IsEof after a
  // read.
  int32_t GetInt() {
    for (;;) {
      if (m_pNext && *m_pNext) {
        const char* start = m_pNext;
        const char* end = start;
        while (*end && !IsBlank(*end)) ++end;
        std::string word(start, end);
        while (*end && IsBlank(*end)) ++end;
        // Moved on before the conversion, so a word that is not a number is consumed as 0 and
        // cannot hold up the reader.
        m_pNext = end;
        int32_t value = 0;
        if (!CParse::GetInt(word.c_str(), value, true)) value = 0;
        return value;
      }
      if (m_bEof || !ReadLine(m_Line, sizeof m_Line)) {
        m_bEof = true;
        return 0;
      }
      m_pNext = m_Line;
      while (*m_pNext && IsBlank(*m_pNext)) ++m_pNext;
    }
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  bool m_bEof = false;
  const char* m_pNext = nullptr;
  char m_Line[1024] = {};
};

bool HeldByAChannel(const char* path) {
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(path, channel)) return true;
  return false;
}

// The cast relies on Play inserting nothing but CBinkSubtitle nodes.
CBinkSubtitle* FindSubtitle(int32_t index) {
  if (!CBink::m_pSubtitles) return nullptr;
  return static_cast<CBinkSubtitle*>(CBink::m_pSubtitles->FindById(index));
}

void ClearSubtitles() {
  if (CBink::m_pSubtitles) {
    CBink::m_pSubtitles->DeleteAll();
    delete CBink::m_pSubtitles;
    CBink::m_pSubtitles = nullptr;
  }
}

}  // namespace

// Centres the video on the screen: 640 x 480 on 800 x 600 gives (80, 60). A video larger than the
// screen gives negative offsets, which Run raises to 0.
CBink::CBink(void* /*window*/, int screenWidth, int screenHeight, int videoWidth, int videoHeight,
             uint32_t openFlags, int /*spare*/)
    : m_nScreenWidth(screenWidth),
      m_nScreenHeight(screenHeight),
      m_nVideoWidth(videoWidth),
      m_nVideoHeight(videoHeight),
      m_nOpenFlags(openFlags),
      m_nX((screenWidth - videoWidth) / 2),
      m_nY((screenHeight - videoHeight) / 2) {}

CBink::~CBink() { Close(); }

// Returns true even when no root holds the video or the display's format cannot be played; Run
// finds that out and returns false. The sound system has to be chosen before BinkOpen, since a
// video takes its sound output when it is opened.
bool CBink::Init(const char* videoFolder, const char* name, int spare, IBinkDisplay* display,
                 const char* catalogFolder, const char* timingFolder, const char* fontFace,
                 int fontSize, int spareInt, bool subtitlesOn) {
  m_bSubtitlesOn = subtitlesOn;
  Trace("\tBINK init\n");
  Play(videoFolder, name, spare, catalogFolder, timingFolder, fontFace, fontSize, spareInt);
  Trace("\t\tbink initst\n");
  if (CSoundMan::IsOpen() && CSoundMan::IsInitialized())
    platform::BinkSetSoundSystem(platform::BinkOpenDirectSound,
                                 CSoundMan::GetSoundManager()->GetDirectSound());
  else
    platform::BinkSetSoundSystem(nullptr, nullptr);
  Trace("\t\tbink inkSoundUseDirectSound\n");

  // Lets go of a video left from an earlier Init, whose handle would otherwise be overwritten and
  // lost.
  Close();
  CStrn path = videoFolder ? videoFolder : "";
  path += name ? name : "";
  path += ".bik";
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel) {
    if (!CFile::Exist(path, channel)) continue;
    CStrn full = CFile::GetRoot(channel);
    full += path;
    m_Bink = platform::BinkOpen(full, m_nOpenFlags);
    if (!m_Bink) {
      TraceCheck(full, false);
      Trace("%s:bink file not found...\n", static_cast<const char*>(full));
      FatalError("%s:\nbink file not found...", static_cast<const char*>(full));
    }
    TraceCheck(full, true);
    Trace("INFO: CBink::Init (\"%s\") : open ok.\n", static_cast<const char*>(path));
    break;
  }
  Trace("\t\tgestion du multi-paths\n");
  Trace("\t\tSetVolume\n");
  m_pDisplay = display;
  if (m_pDisplay) {
    for (int i = 0; i < 2; ++i) {
      m_pDisplay->Clear();
      m_pDisplay->Flip();
    }
    const std::string format = DescribePixelFormat(m_pDisplay->BackBuffer().Format());
    // 0 stands for "cannot be played" and is what Run tests; only the two 16-bit layouts below
    // replace it.
    m_nCopyType = 0;
    if (format == "r5g5b5") m_nCopyType = platform::BINKSURFACE555;
    if (format == "r5g6b5") m_nCopyType = platform::BINKSURFACE565;
    // The library writes 16-bit pixels only: another back buffer plays nothing.
    if (m_nCopyType == 0)
      Trace(
          "** WARNING: CBink::Init : \xE9"
          "chec, back buffer format %s not played\n",
          format.c_str());
    for (int i = 0; i < 2; ++i) {
      m_pDisplay->Clear();
      m_pDisplay->Flip();
    }
  }
  Trace("\t\tinit bink fini\n");
  return true;
}

void CBink::Play(const char* /*videoFolder*/, const char* name, int /*spare*/,
                 const char* catalogFolder, const char* timingFolder, const char* fontFace,
                 int fontSize, int /*spareInt*/) {
  // Reset before any early return, so that a video without subtitle files does not show those of
  // the one before.
  m_nCurrentSubtitle = -1;
  ClearSubtitles();
  CStrn catalogPath = catalogFolder ? catalogFolder : "";
  catalogPath += name ? name : "";
  catalogPath += ".cat";
  CStrn timingPath = timingFolder ? timingFolder : "";
  timingPath += name ? name : "";
  timingPath += ".tmc";
  // Text and timing are useless without each other: if either file is absent, the video plays
  // without subtitles.
  if (!HeldByAChannel(catalogPath) || !HeldByAChannel(timingPath)) return;

  auto catalog = std::make_unique<CCatalog>();
  if (!catalog->Load(catalogPath)) return;
  m_pSubtitles = new CNodeList;
  m_nCurrentSubtitle = 0;
  m_FontFace = fontFace && *fontFace ? fontFace : "Times";
  m_nFontSize = fontSize;
  CTimingReader reader(timingPath);
  int32_t index = 0;
  // Each triple is a catalogue id, a start and an end in milliseconds. If the first is "12 1000
  // 3500", subtitle 0 gets text 12 from 1.0 s to 3.5 s. The running index, not the id, is the key
  // that FindSubtitle looks up.
  while (!reader.IsEof()) {
    const int32_t id = reader.GetInt();
    // A file ending after its last triple gives no empty subtitle.
    if (reader.IsEof()) break;
    const int32_t start = reader.GetInt();
    const int32_t end = reader.GetInt();
    Trace("**INFO: CBink::Play : subtitle read : (%d,%d,%d,%d)\n", index, id, start, end);
    CStrnW text;
    catalog->GetString(id, text);
    m_pSubtitles->Insert(new CBinkSubtitle(index, text, start, end));
    ++index;
  }
  Trace("**INFO: CBink::Play : current subtitle : (%d,0 ms)\n", m_nCurrentSubtitle);
}

// Returns true only when Escape, Space or Return ended the video. Whichever way it ends, the video
// is closed, so another Run needs another Init.
bool CBink::Run() {
  if (!m_Bink) return false;
  Trace("flip display\n");
  if (m_pDisplay) {
    for (int i = 0; i < 3; ++i) {
      m_pDisplay->Clear();
      m_pDisplay->Flip();
    }
  }
  Trace("flip display\n");
  // A back buffer the library cannot write plays nothing.
  if (!m_pDisplay || m_nCopyType == 0) {
    Close();
    return false;
  }
  CImage& back = m_pDisplay->BackBuffer();
  // Frames are decoded into this image and not straight into the back buffer; it shares the
  // buffer's format, so m_nCopyType describes both.
  auto image = std::make_unique<CMipImage>(800, 600, back.Format(), 0, 1);
  // The whole image goes to the screen: round a smaller video it stays black, as the screen was.
  ClearImage(*image, CColor32(0));
  // The library wants the pitch in bytes: 800 pixels of 2 bytes make 1600.
  const int32_t pitch = image->Pitch() * int32_t(image->BytesPerPixel());
  // Offsets and rows kept inside the image, whatever sizes the caller gave.
  const uint32_t x = m_nX > 0 ? uint32_t(m_nX) : 0;
  const uint32_t y = m_nY > 0 ? uint32_t(m_nY) : 0;
  uint32_t rows = m_nVideoHeight > 0 ? uint32_t(m_nVideoHeight) : 0;
  // Cuts off the rows that would run past the bottom: with y at 60 and 600 video rows, 540 remain.
  // An offset below the image leaves none.
  if (y + rows > image->Height()) rows = y < image->Height() ? image->Height() - y : 0;
  bool skipped = false;
  for (;;) {
    platform::BeginInputPass();
    platform::Msg msg;
    // One message is handled per pass and the loop starts over, so the queue is emptied before the
    // next frame is decoded.
    if (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_NOREMOVE)) {
      platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_REMOVE);
      if (msg.message == platform::WM_KEYDOWN &&
          (msg.wParam == platform::VK_ESCAPE || msg.wParam == platform::VK_SPACE ||
           msg.wParam == platform::VK_RETURN)) {
        skipped = true;
        break;
      }
      if (msg.message == platform::WM_QUIT) {
        // The program is closing: the video ends and the quit stays for the main loop.
        platform::PostQuitMessage(int(msg.wParam));
        break;
      }
      platform::TranslateMessage(msg);
      platform::DispatchMessage(msg);
      continue;
    }
    // Non-zero while the next frame is not yet due; the short wait keeps the loop from spinning
    // and still lets it look at messages often.
    if (platform::BinkWait(m_Bink)) {
      IdleWait(500);
      continue;
    }
    platform::BinkDoFrame(m_Bink);
    image->Lock(0);
    platform::BinkCopyToBuffer(m_Bink, image->Pixels(), pitch, rows, x, y, m_nCopyType);
    image->Unlock();
    CopyImage(back, *image);
    // Drawn after the copy, which would otherwise paint over the text, and before the flip that
    // shows it.
    if (m_bSubtitlesOn) DrawSubtitle();
    m_pDisplay->Flip();
    // Checked before moving on, so the frame numbered Frames - 1 is the last one shown: 99 for a
    // video of 100.
    if (m_Bink->FrameNum == m_Bink->Frames - 1) {
      Trace("m_Bink->FrameNum == m_Bink->Frames\n");
      break;
    }
    platform::BinkNextFrame(m_Bink);
  }
  // A quit message leaves skipped false, so closing the program does not count as skipping the
  // video.
  if (skipped) VideoSkipped = true;
  image.reset();
  Close();
  return skipped;
}

// May be called repeatedly: Init, Run and the destructor all do, and the null handle makes the
// later calls do nothing.
void CBink::Close() {
  if (!m_Bink) return;
  Trace("BinkClose\n");
  platform::BinkClose(m_Bink);
  m_Bink = nullptr;
  Trace("fini BinkClose\n");
}

void CBink::DrawSubtitle() {
  if (m_nCurrentSubtitle == -1 || !m_Bink) return;
  CBinkSubtitle* subtitle = FindSubtitle(m_nCurrentSubtitle);
  if (!subtitle) return;
  // Video time comes from the frame number, not from a clock, so the text stays with the picture
  // when playback lags. Frame 90 at a FrameRate of 30 gives 3000 ms.
  const uint32_t t = m_Bink->FrameNum * 1000u / m_Bink->FrameRate;
  // Moves on by one subtitle per frame and draws nothing on that frame. An entry is reached only
  // after those before it have ended, so the timing file must be in order of time.
  if (int64_t(t) > subtitle->m_nEnd) {
    ++m_nCurrentSubtitle;
    return;
  }
  if (int64_t(t) < subtitle->m_nStart) return;
  Trace("*** BINK : Affichage du sous - titre\n");
  if (!m_pDisplay) return;
  const bool narrow = m_pDisplay->Width() == 640;
  m_pDisplay->DrawSubtitle(subtitle->m_Text, m_FontFace, m_nFontSize, m_pDisplay->IsRightToLeft(),
                           8, narrow ? 624 : 784, -1, narrow ? 460 : 574);
}

// Gathers short waits until they are worth a sleep in whole milliseconds. With calls of 500, the
// first two return at once (500, 1000) and the third, at 1500, sleeps 1 ms. If that took 1800, the
// oversleep is 300 and 500 is carried over; the next call returns at 1000 - 300 = 700, and the one
// after sleeps at 1500 - 300 = 1200.
void CBink::IdleWait(int32_t microseconds) {
  if (!PacingStarted) {
    PacingStarted = true;
    PacingFrequency = platform::QueryPerformanceFrequency();
  }
  PacingAccumulated += microseconds;
  if (PacingAccumulated - PacingOversleep <= 1000) return;
  PacingAccumulated -= PacingOversleep;
  const uint64_t before = platform::QueryPerformanceCounter();
  platform::SleepMs(unsigned(PacingAccumulated > 0 ? PacingAccumulated / 1000 : 0));
  const uint64_t after = platform::QueryPerformanceCounter();
  // Counter ticks turned into microseconds; a frequency of 0 counts as no time slept instead of
  // dividing by zero.
  const int32_t slept = PacingFrequency ? int32_t((after - before) * 1000000 / PacingFrequency) : 0;
  PacingOversleep = slept - PacingAccumulated;
  PacingAccumulated %= 1000;
}

// Forgets carried-over time and oversleep, so the next IdleWait starts afresh and asks for the
// counter frequency again.
void CBink::ResetPacing() {
  PacingStarted = false;
  PacingFrequency = 0;
  PacingAccumulated = 0;
  PacingOversleep = 0;
}
