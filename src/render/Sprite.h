#pragma once
// Sprites: the game's 2-D animations (background overlays, cursors, animated widgets). A bank
// (".spr" file) holds the frames and is shared by every sprite of its name; a sprite has its own
// position, clip rectangle and animation; a manager keeps banks and sprites with a common
// folder, screen format and clip rectangle. The first bank alive starts the sprite-drawing
// library for the screen's pixel format, the last one destroyed stops it.
#include <cstdint>
#include <memory>

#include "common/File.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

// A loaded bank.
class CSprBuffer : public CNode {
 public:
  // Starts the library when no bank is alive; throws std::domain_error when it cannot.
  CSprBuffer(const char* name, const CPixelFormat& screenFormat, int32_t id);
  ~CSprBuffer() override;

  CNode* Clone() const override;
  virtual bool Load(const char* folder);

  int GetCount() const;
  void GetSize(int32_t frame, int32_t& width, int32_t& height) const;
  bool IsLoaded() const { return m_pData != nullptr; }
  uint8_t* GetData() const { return m_pData.get(); }
  CFile& GetFile() { return m_File; }

  // The number of banks alive in the program.
  static int32_t GetInstanceCount() { return s_nInstances; }
  // The 7-byte screen description of a pixel format; throws for a 24-bit screen.
  static void DescribeScreen(const CPixelFormat& format, uint8_t description[7]);
  // Sets the library's file callbacks to read through this bank's file.
  void SetIoCallbacks();

  int32_t m_nUsers = 0;

 protected:
  std::unique_ptr<uint8_t[]> m_pData;
  uint32_t m_nDataSize = 0;
  CFile m_File;

 private:
  static int32_t s_nInstances;
};

// A bank read from a ".spr" file.
class CSprBufferE : public CSprBuffer {
 public:
  using CSprBuffer::CSprBuffer;
  bool Load(const char* folder) override;
};

// Frame argument that stands for the sprite's own current frame.
inline constexpr int32_t SPR_CURRENT_FRAME = 0x0FFFFFFE;

class CSprite : public CNode {
 public:
  CSprite(CSprBuffer* bank, const char* name, int32_t id);
  ~CSprite() override;

  CNode* Clone() const override;
  virtual CRect GetZone(CImage& target, int32_t frame);
  virtual bool Load(const char* folder);
  virtual void Draw(CImage& target, int32_t frame);

  void GetOffset(int32_t frame, int32_t& x, int32_t& y) const;
  // One animation step (Draw makes one after drawing).
  void Animate();
  // The frame a frame argument names.
  int32_t ResolveFrame(int32_t frame) const {
    return frame == SPR_CURRENT_FRAME ? m_nFrame : frame;
  }

  // The clock of time-mode animation; null gives the program's clock back (tests script it).
  using TimeSource = double (*)();
  static void SetTimeSource(TimeSource source);

  CSprBuffer* m_pBank;
  CRect m_ClipRect;  // empty (right == left): the whole target
  int32_t m_nFrame = 0;
  int32_t m_nStep = 0;
  bool m_bPingPong = false;
  float m_fRate = 0.0f;  // frames per second; 0 selects step mode
  float m_fPosition = 0.0f;
  double m_dStartTime = 0.0;
  double m_dPause = 0.0;   // kept for the user interface
  double m_dOffset = 0.0;  // added to the elapsed time
  double m_dLastTime = -1.0;
};

class CSpriteE : public CSprite {
 public:
  CSpriteE(CSprBuffer* bank, const char* name, int32_t id) : CSprite(bank, name, id) {}
  CRect GetZone(CImage& target, int32_t frame) override;
  void Draw(CImage& target, int32_t frame) override;

  int32_t m_nX = 0;
  int32_t m_nY = 0;
  bool m_bUseBankPos = true;
};

class CSpriteMan {
 public:
  CSpriteMan() = default;
  CSpriteMan(const char* folder, const CPixelFormat& screenFormat)
      : m_Folder(folder), m_ScreenFormat(screenFormat) {}
  ~CSpriteMan();
  CSpriteMan(const CSpriteMan&) = delete;
  CSpriteMan& operator=(const CSpriteMan&) = delete;

  // Null when the bank cannot be loaded (both warnings traced). A null folder: the manager's.
  CSpriteE* CreateSprite(const char* name, int32_t id, const char* folder = nullptr);
  bool DeleteSprite(int32_t id);
  void DeleteSprite(CSpriteE* sprite);
  void SetClipRect(const CRect& rectangle);
  CSpriteE* NextSprite();
  void DrawAll(CImage& target);

  CNodeList m_Banks;
  CNodeList m_Sprites;
  CStrn m_Folder;
  CPixelFormat m_ScreenFormat;
  CRect m_ClipRect;
  CSpriteE* m_pIterator = nullptr;
};
