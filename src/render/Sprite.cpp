/*
 * Loads sprite banks, steps animations and draws sprites through the entry points in SprLib.
 * CSpriteMan finds or creates a bank by name and ties sprites to it; m_nUsers counts those
 * sprites, and the bank goes when the last is deleted. A second count, s_nInstances, spans all
 * banks of the program and decides when the library starts and stops. Drawing locks the image,
 * describes it as a clipped target, calls the library and then advances the animation. Sprites
 * must be destroyed before their bank, because their destructor writes to it.
 */
#include "render/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/Log.h"
#include "framework/Clock.h"
#include "render/SprLib.h"

int32_t CSprBuffer::s_nInstances = 0;

namespace {

CSprite::TimeSource g_timeSource = nullptr;

double Now() { return g_timeSource ? g_timeSource() : Vexagen::GetTime(); }

// The library reads banks through the bank's own file, so archives work as the disk does.
intptr_t BankOpen(const char* name, void* context) {
  // The context is the bank that last called SetIoCallbacks. Its file stays a member, so the
  // returned 1 is only a success mark.
  CFile& file = static_cast<CSprBuffer*>(context)->GetFile();
  return file.Open(name, CFile::kAccessRead | CFile::kShareRead) ? 1 : 0;
}

uint32_t BankRead(intptr_t, void* buffer, uint32_t count, uint32_t capacity, void* context) {
  return SprReadFile(static_cast<CSprBuffer*>(context)->GetFile(), buffer, count, capacity);
}

void BankClose(intptr_t, void* context) { static_cast<CSprBuffer*>(context)->GetFile().Close(); }

// Compares colour masks only, so depth and alpha are left to the caller: 24-bit and 32-bit formats
// with the same masks both match PFID_R8G8B8.
bool SameRgb(const CPixelFormat& a, uint32_t id) {
  const CPixelFormat b(id);
  return a.redMask == b.redMask && a.greenMask == b.greenMask && a.blueMask == b.blueMask;
}

// The library's target for an image: its pixels and pitch, clipped to the rectangle (empty: the
// whole image) and always to the image itself.
platform::sprites::SprTarget TargetFor(CImage& target, const CRect& clip) {
  platform::sprites::SprTarget t;
  t.pixels = target.Pixels();
  t.pitch = target.Pitch();
  const int32_t width = int32_t(target.Width()), height = int32_t(target.Height());
  t.top = 0;
  // Bottom and right are inclusive: a height of 480 gives 479.
  t.bottom = height - 1;
  t.left = 0;
  t.right = width - 1;
  // Only the horizontal extent marks a clip as empty. On a 640-pixel-wide image, a clip from -5 to
  // 700 becomes 0 to 639.
  if (clip.right != clip.left) {
    t.top = std::max(clip.top, 0);
    t.bottom = std::min(clip.bottom, height - 1);
    t.left = std::max(clip.left, 0);
    t.right = std::min(clip.right, width - 1);
  }
  return t;
}

// Whether the library, started for the screen it was, can draw into this image: a target of
// another pixel size would be written past its rows.
bool DrawableBy(const CImage& target) {
  // Description byte 0 is 2 for screens of four bytes per pixel; the other modes use two.
  const uint32_t bytes = SprLib_ScreenDescription()[0] == 2 ? 4 : 2;
  return target.Pixels() && target.BytesPerPixel() == bytes;
}

}  // namespace

// ---- CSprBuffer

void CSprBuffer::DescribeScreen(const CPixelFormat& format, uint8_t description[7]) {
  std::memset(description, 0, 7);
  const uint32_t bits = format.bitsPerPixel;
  if (bits == 16 && SameRgb(format, PFID_R5G5B5)) {
    description[0] = 1;
  } else if (bits == 16 && SameRgb(format, PFID_R5G6B5)) {
    description[0] = 0;
  } else if (SameRgb(format, PFID_R8G8B8)) {
    // 32 to 39 bits are the depths that make four whole bytes, the size DrawableBy expects for
    // mode 2. A 24-bit format has the same masks and is refused here.
    if (bits < 32 || bits > 39) throw std::domain_error("SprLib: invalid screen pixel size...");
    description[0] = 2;
  }
  // Mask widths go into the even bytes, so R5G6B5 gives 5, 6 and 5; bytes 1, 3 and 5 stay zero.
  description[2] = uint8_t(CountMaskBits(format.redMask));
  description[4] = uint8_t(CountMaskBits(format.greenMask));
  description[6] = uint8_t(CountMaskBits(format.blueMask));
}

CSprBuffer::CSprBuffer(const char* name, const CPixelFormat& screenFormat, int32_t id)
    : CNode(name, id) {
  // The count rises only at the end of the constructor. If anything here throws, the destructor
  // does not run, the count stays 0 and the next bank tries the start-up again.
  if (s_nInstances == 0) {
    uint8_t description[7];
    DescribeScreen(screenFormat, description);
    const int32_t result = SprLib_Init(SPRLIB_VERSION, description, 0);
    if (result != SPRLIB_OK) {
      // Whatever failed, no half-started library stays behind.
      SprLib_Unload();
      switch (result) {
        case SPRLIB_NO_DLL:
          throw std::domain_error("SprLib: DLL not found...");
        case SPRLIB_NO_FUNCTION:
          throw std::domain_error("SprLib: function not found...");
        case SPRLIB_BAD_VERSION:
          throw std::domain_error("SprLib: bad library version...");
        default: {
          char text[64];
          std::snprintf(text, sizeof text, "SprLib: start-up failed (%d)...", int(result));
          throw std::domain_error(text);
        }
      }
    }
    // Has to follow SprLib_Init, whose binding step clears the callbacks.
    SetIoCallbacks();
  }
  ++s_nInstances;
}

CSprBuffer::~CSprBuffer() {
  m_pData.reset();
  if (--s_nInstances == 0) SprLib_Unload();
}

CNode* CSprBuffer::Clone() const { return CNode::Clone(); }

// The base class has no file format of its own; CSprBufferE supplies the reading.
bool CSprBuffer::Load(const char*) { return false; }

void CSprBuffer::SetIoCallbacks() { SprLib_SetIoCallbacks(BankOpen, BankRead, BankClose, this); }

int CSprBuffer::GetCount() const {
  VX_ASSERT_MSG(m_pData, "sprite bank not loaded");
  return SprLib.GET_NBSPR ? SprLib.GET_NBSPR(m_pData.get()) : 0;
}

void CSprBuffer::GetSize(int32_t frame, int32_t& width, int32_t& height) const {
  VX_ASSERT_MSG(m_pData, "sprite bank not loaded");
  // The zeros remain as the result when the entry point is not bound.
  int32_t size[2] = {0, 0};
  if (SprLib.GET_SPRT) SprLib.GET_SPRT(m_pData.get(), frame, size);
  width = size[0];
  height = size[1];
}

bool CSprBufferE::Load(const char* folder) {
  // Further sprites of a loaded bank succeed here without touching the file, whatever folder they
  // pass.
  if (m_pData) return true;
  // The parts are joined as they are, so the folder needs its own trailing separator: "data/" and
  // "cursor" give "data/cursor.spr".
  CStrn file(folder);
  file += GetName();
  file += ".spr";
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel) {
    uint32_t size = 0;
    if (!CFile::FileSize(file, size, channel)) continue;
    // The size covers the whole file, including the 8-byte magic that SprLib_LoadBank reads
    // separately, so the buffer is larger than the data kept in it.
    m_pData.reset(new uint8_t[std::max<uint32_t>(size, 1)]);
    m_nDataSize = size;
    // The callbacks may still name another bank, so each load claims them first.
    SetIoCallbacks();
    if (SprLib_LoadBank(file, m_pData.get(), size) == SPRLIB_OK) return true;
    // Dropping the buffer makes IsLoaded false again and lets a later Load retry. The first root
    // that has the file settles the outcome; no further root is tried.
    m_pData.reset();
    m_nDataSize = 0;
    break;
  }
  Trace("** WARNING: CSprBufferE[ %s ]::Load ('%s') failed... \n", GetName(), file.GetBuffer());
  return false;
}

// ---- CSprite

void CSprite::SetTimeSource(TimeSource source) { g_timeSource = source; }

// The bank must not be null and must outlive the sprite, which does not own it.
CSprite::CSprite(CSprBuffer* bank, const char* name, int32_t id) : CNode(name, id), m_pBank(bank) {
  ++m_pBank->m_nUsers;
}

CSprite::~CSprite() { --m_pBank->m_nUsers; }

CNode* CSprite::Clone() const { return CNode::Clone(); }

CRect CSprite::GetZone(CImage&, int32_t) { return CRect(); }

void CSprite::Draw(CImage&, int32_t) {}

bool CSprite::Load(const char* folder) {
  if (m_pBank->Load(folder)) return true;
  Trace("** WARNING: CSprite[ %s ]::Load ('%s') failed... \n", GetName(), folder ? folder : "");
  return false;
}

void CSprite::GetOffset(int32_t frame, int32_t& x, int32_t& y) const {
  VX_ASSERT_MSG(m_pBank->IsLoaded(), "sprite bank not loaded");
  int32_t offset[2] = {0, 0};
  if (SprLib.GET_SPROFF) SprLib.GET_SPROFF(m_pBank->GetData(), ResolveFrame(frame), offset);
  x = offset[0];
  y = offset[1];
}

void CSprite::Animate() {
  const int32_t count = m_pBank->GetCount();
  if (m_fRate == 0.0f) {
    // Step mode. An empty bank has no frame to show; one frame has nowhere to go.
    if (count <= 1) {
      m_nFrame = 0;
      return;
    }
    // Summed in 64 bits, so a large step cannot overflow.
    const int64_t next = int64_t(m_nFrame) + m_nStep;
    // Ping-pong shows each end frame once per pass: with 4 frames and step 1 the order is 0, 1, 2,
    // 3, 2, 1, 0, 1. A turn sets the step to 1 or -1, whatever its size was. The early return
    // above guarantees at least two frames, so count - 2 and 1 are valid.
    if (m_bPingPong) {
      if (next >= count) {
        m_nStep = -1;
        m_nFrame = count - 2;
      } else if (next < 0) {
        m_nStep = 1;
        m_nFrame = 1;
      } else {
        m_nFrame = int32_t(next);
      }
    } else {
      // Wraps like one subtraction or addition of the count, for steps of any size too.
      int64_t wrapped = next % count;
      // The remainder keeps the sign of next: frame 1 with step -3 and 5 frames gives -2, then 3.
      if (wrapped < 0) wrapped += count;
      m_nFrame = int32_t(wrapped);
    }
    return;
  }

  // Time mode.
  if (m_dLastTime == -1.0) {
    m_dLastTime = 0.0;
    m_dStartTime = Now();
  }
  const double t = Now() - m_dStartTime + m_dOffset;
  // Only the time since the last step is multiplied by the rate, so a changed rate affects future
  // movement and does not make the position jump.
  m_fPosition = float(m_fPosition + (t - m_dLastTime) * m_fRate);
  m_dLastTime = t;
  if (count <= 0 || !std::isfinite(m_fPosition)) {
    // Clearing the position matters for NaN or infinity, which would otherwise carry into each
    // later sum.
    m_fPosition = 0.0f;
    m_nFrame = 0;
    return;
  }
  if (m_fPosition >= float(count) || m_fPosition < 0.0f) {
    // One division instead of a loop: a long pause or a large rate never stalls a frame.
    float wrapped = std::fmod(m_fPosition, float(count));
    if (wrapped < 0.0f) wrapped += float(count);
    // Adding the count to a tiny negative remainder can round to exactly the count, one past the
    // last frame.
    if (wrapped >= float(count)) wrapped = 0.0f;
    m_fPosition = wrapped;
  }
  m_nFrame = std::clamp(int32_t(m_fPosition), 0, count - 1);
}

// ---- CSpriteE

CRect CSpriteE::GetZone(CImage& target, int32_t frame) {
  VX_ASSERT_MSG(m_pBank->IsLoaded(), "sprite bank not loaded");
  // This zone, with right and bottom below left and top, is returned when GET_SPRZ is not bound.
  int32_t zone[4] = {0, 0, -1, -1};
  if (SprLib.GET_SPRZ) {
    // The lock must span the call, since the target holds the image's raw pixel pointer.
    CImageLockScope lock(target, IMAGE_LOCK_READ);
    const platform::sprites::SprTarget t = TargetFor(target, m_ClipRect);
    const int32_t x = m_bUseBankPos ? platform::sprites::kUseBankPosition : m_nX;
    const int32_t y = m_bUseBankPos ? platform::sprites::kUseBankPosition : m_nY;
    SprLib.GET_SPRZ(m_pBank->GetData(), &t, x, y, ResolveFrame(frame), zone);
  }
  return CRect(zone[0], zone[1], zone[2], zone[3]);
}

void CSpriteE::Draw(CImage& target, int32_t frame) {
  VX_ASSERT_MSG(m_pBank->IsLoaded(), "sprite bank not loaded");
  {
    CImageLockScope lock(target, IMAGE_LOCK_WRITE);
    if (SprLib.AFF_SPR && DrawableBy(target)) {
      const platform::sprites::SprTarget t = TargetFor(target, m_ClipRect);
      const int32_t x = m_bUseBankPos ? platform::sprites::kUseBankPosition : m_nX;
      const int32_t y = m_bUseBankPos ? platform::sprites::kUseBankPosition : m_nY;
      SprLib.AFF_SPR(m_pBank->GetData(), &t, x, y, ResolveFrame(frame));
    }
  }
  // Runs after the lock is released, and also when nothing could be drawn, so the animation keeps
  // its pace. It advances m_nFrame even if another frame was requested.
  Animate();
}

// ---- CSpriteMan

CSpriteMan::~CSpriteMan() {
  // Sprites first: each one still counts as a user of its bank.
  m_Sprites.DeleteAll();
  m_Banks.DeleteAll();
}

CSpriteE* CSpriteMan::CreateSprite(const char* name, int32_t id, const char* folder) {
  auto* bank = static_cast<CSprBuffer*>(m_Banks.FindByName(name, nullptr, true, true));
  if (!bank) {
    bank = new CSprBufferE(name, m_ScreenFormat, id);
    m_Banks.Insert(bank);
  }
  // From here the sprite counts as a user of the bank.
  auto* sprite = new CSpriteE(bank, name, id);
  if (!folder) folder = m_Folder;
  if (sprite->Load(folder)) {
    sprite->m_ClipRect = m_ClipRect;
    sprite->m_bFlag = 1;
    m_Sprites.Insert(sprite);
    return sprite;
  }
  delete sprite;
  // The sprite's destructor has already lowered the count, so a bank made for this failed attempt
  // is removed, while one with other sprites stays.
  if (bank->m_nUsers == 0) {
    m_Banks.Remove(bank);
    delete bank;
  }
  return nullptr;
}

bool CSpriteMan::DeleteSprite(int32_t id) {
  auto* sprite = static_cast<CSpriteE*>(m_Sprites.FindById(id));
  if (!sprite) return false;
  DeleteSprite(sprite);
  return true;
}

void CSpriteMan::DeleteSprite(CSpriteE* sprite) {
  if (!sprite) return;
  // Keeps NextSprite from following a deleted node; it then returns null until DrawAll sets the
  // iterator again.
  if (m_pIterator == sprite) m_pIterator = nullptr;
  // Fetched before the delete, because the bank is still needed once the sprite is gone.
  CSprBuffer* bank = sprite->m_pBank;
  m_Sprites.Remove(sprite);
  delete sprite;
  if (bank->m_nUsers == 0) {
    m_Banks.Remove(bank);
    delete bank;
  }
}

void CSpriteMan::SetClipRect(const CRect& rectangle) {
  // Kept for sprites created later; the loop overwrites any clip set on an existing sprite.
  m_ClipRect = rectangle;
  for (CNode* node = m_Sprites.GetHead(); node; node = node->GetNext())
    static_cast<CSpriteE*>(node)->m_ClipRect = rectangle;
}

CSpriteE* CSpriteMan::NextSprite() {
  // Advances before returning, so the first call after DrawAll yields the second sprite in the
  // list.
  if (m_pIterator) m_pIterator = static_cast<CSpriteE*>(m_pIterator->GetNext());
  return m_pIterator;
}

void CSpriteMan::DrawAll(CImage& target) {
  m_pIterator = static_cast<CSpriteE*>(m_Sprites.GetHead());
  for (CNode* node = m_Sprites.GetHead(); node; node = node->GetNext()) {
    auto* sprite = static_cast<CSpriteE*>(node);
    // A sprite with a zero flag is also not animated, since stepping happens inside Draw. List
    // order is drawing order, so later sprites cover earlier ones.
    if (sprite->m_bFlag) sprite->Draw(target, SPR_CURRENT_FRAME);
  }
}
