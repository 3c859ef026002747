#pragma once
// CBink: plays a video full screen through the video library, with its sound on the game's
// sound device, timed subtitles from a catalog (.cat) and a timing file (.tmc), and a message
// loop of its own; Escape, Space or Enter skips it.
#include <cstdint>

#include "common/Catalog.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "platform/video/Bink.h"

class CImage;

// The display a video plays on: its back buffer, cleared and flipped, and the subtitle drawing
// in its device context (the program's display serves it).
class IBinkDisplay {
 public:
  virtual ~IBinkDisplay() = default;
  virtual CImage& BackBuffer() = 0;
  virtual int Width() = 0;
  // The back buffer to black.
  virtual void Clear() = 0;
  // Presents the back buffer and moves to the next one of the flip chain.
  virtual void Flip() = 0;
  // The interface's right-to-left reading flag.
  virtual bool IsRightToLeft() { return false; }
  // Draws a subtitle paragraph into the display's device context when it gives one: white text,
  // a one-pixel black outline, flags 0x11 (centred, word-wrapped), the box of SetParagraph(left,
  // width, top, bottom).
  virtual void DrawSubtitle(const CStrnW& text, const char* face, int size, bool rightToLeft,
                            int left, int width, int top, int bottom) = 0;
};

// A subtitle: its index in the timing file (node id), its text, its time span in video ms.
class CBinkSubtitle : public CCatalogEntry {
 public:
  CBinkSubtitle(int32_t index, const CStrnW& text, int32_t start, int32_t end)
      : CCatalogEntry(index, text), m_nStart(start), m_nEnd(end) {}
  int32_t m_nStart;
  int32_t m_nEnd;
};

// Set when a key ended a video; the game's key-release handler consumes it.
extern bool VideoSkipped;

class CBink {
 public:
  CBink(void* window, int screenWidth, int screenHeight, int videoWidth, int videoHeight,
        uint32_t openFlags, int spare);
  ~CBink();

  bool Init(const char* videoFolder, const char* name, int spare, IBinkDisplay* display,
            const char* catalogFolder, const char* timingFolder, const char* fontFace, int fontSize,
            int spareInt, bool subtitlesOn);
  bool Run();
  void Close();
  void Play(const char* videoFolder, const char* name, int spare, const char* catalogFolder,
            const char* timingFolder, const char* fontFace, int fontSize, int spareInt);
  void DrawSubtitle();
  static void IdleWait(int32_t microseconds);

  int XOffset() const { return m_nX; }
  int YOffset() const { return m_nY; }
  uint32_t CopyType() const { return m_nCopyType; }
  platform::HBINK Handle() const { return m_Bink; }

  // Shared by all players (one video plays at a time).
  static CNodeList* m_pSubtitles;
  static int32_t m_nCurrentSubtitle;
  static CStrn m_FontFace;
  static int32_t m_nFontSize;
  static bool m_bSubtitlesOn;
  // Forgets the pacing state (tests).
  static void ResetPacing();

 private:
  platform::HBINK m_Bink = nullptr;
  IBinkDisplay* m_pDisplay = nullptr;
  int m_nScreenWidth, m_nScreenHeight, m_nVideoWidth, m_nVideoHeight;
  uint32_t m_nOpenFlags;
  int m_nX, m_nY;
  uint32_t m_nCopyType = 0;
};
