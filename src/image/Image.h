#pragma once
// Images: a rectangle of pixels in a pixel format, reached through a pixel pointer and a pitch
// (in pixels; negative for bottom-up rows) that are valid while the image is locked.
#include <cstddef>
#include <cstdint>

#include "image/PixelFormat.h"

enum : uint32_t {
  IMAGE_LOCK_READ = 0x10000000,
  IMAGE_LOCK_WRITE = 0x20000000,
  IMAGE_LOCK_OTHER = 0x80000000,
  IMAGE_LOCK_MASK = 0xB0000000,
  IMAGE_OWNS_PIXELS = 0x40000000,
  // Clears the three lock bits and keeps everything else.
  IMAGE_UNLOCK_MASK = 0x4FFFFFFF,
};

class CImage {
 public:
  CImage() = default;
  CImage(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch, uint32_t flags,
         uint32_t levels) {
    Setup(width, height, format, pitch, flags, levels);
  }
  virtual ~CImage() = default;
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // Stores the fields; a multi-level image and a pitch of 0 get pitch = width. No memory touched.
  void Setup(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
             uint32_t flags, uint32_t levels);

  // ORs the mode's lock bits into the flags, then makes the level reachable.
  void Lock(uint32_t mode, uint32_t level) {
    m_flags |= mode & IMAGE_LOCK_MASK;
    Lock(level);
  }
  virtual void Lock(uint32_t level) = 0;
  virtual void Unlock() = 0;
  // The inline unlock of the callers: clear the lock bits, then end the lock.
  void UnlockAll() {
    m_flags &= IMAGE_UNLOCK_MASK;
    Unlock();
  }
  bool IsLocked() const { return (m_flags & IMAGE_LOCK_MASK) != 0; }

  uint32_t Flags() const { return m_flags; }
  void SetFlags(uint32_t flags) { m_flags = flags; }
  uint32_t Levels() const { return m_levels; }
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  int32_t Pitch() const { return m_pitch; }
  uint8_t* Pixels() const { return m_pixels; }
  const CPixelFormat& Format() const { return m_format; }
  uint32_t BytesPerPixel() const { return m_format.bitsPerPixel / 8; }
  // Address of pixel (x, y) of the current view.
  uint8_t* PixelAddress(int32_t x, int32_t y) const {
    return m_pixels + (ptrdiff_t(y) * m_pitch + x) * ptrdiff_t(BytesPerPixel());
  }
  // Byte step from one row to the next.
  ptrdiff_t RowStep() const { return ptrdiff_t(m_pitch) * ptrdiff_t(BytesPerPixel()); }

 protected:
  // Reset step of the Free operations: no pixels, no pitch, no flags.
  void Reset() {
    m_pixels = nullptr;
    m_pitch = 0;
    m_flags = 0;
  }

  uint32_t m_flags = 0;
  uint32_t m_levels = 0;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  int32_t m_pitch = 0;
  uint8_t* m_pixels = nullptr;
  CPixelFormat m_format;
};

// An image over memory: caller memory (not owned) or memory it owns.
class CMemoryImage : public CImage {
 public:
  CMemoryImage() = default;
  ~CMemoryImage() override { FreeOwned(); }

  // Views caller memory as a packed image (pitch = width); the memory is never freed here.
  void Attach(uint32_t width, uint32_t height, const CPixelFormat& format, void* memory);
  void Free() {
    FreeOwned();
    Reset();
  }
  using CImage::Lock;
  void Lock(uint32_t) override {}
  void Unlock() override {}

 private:
  void FreeOwned();
};

// An image that owns one 64-byte aligned block holding a chain of mip levels, or pixels behind a
// palette.
class CMipImage : public CImage {
 public:
  CMipImage() = default;
  CMipImage(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
            uint32_t levels);
  ~CMipImage() override;

  void Create(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
              uint32_t levels);
  // Palette entries (entries x rows in the palette format) at the front of the block, then the
  // pixels; the palette is viewed through Palette().
  void CreatePaletted(uint32_t width, uint32_t height, const CPixelFormat& format, uint32_t entries,
                      uint32_t rows, const CPixelFormat& paletteFormat);
  void Free();
  using CImage::Lock;
  void Lock(uint32_t level) override;
  void Unlock() override;

  CMemoryImage& Palette() { return m_palette; }
  const CMemoryImage& Palette() const { return m_palette; }
  // Start of the image data (the first 64-byte aligned address of the block).
  uint8_t* DataStart() const { return m_data; }
  size_t DataSize() const { return m_dataSize; }

  // Bytes of one level of an image of this size and bytes per pixel, each level a quarter of the
  // one before, and the offset of a level from the start of the chain.
  static size_t LevelSize(size_t level0Size, uint32_t level) {
    return level >= 32 ? 0 : level0Size >> (2 * level);
  }
  static size_t LevelOffset(size_t level0Size, uint32_t level);

 private:
  void Allocate();

  uint8_t* m_block = nullptr;
  uint8_t* m_data = nullptr;
  size_t m_dataSize = 0;
  CMemoryImage m_palette;
  uint8_t* m_savedPixels = nullptr;
  uint32_t m_savedWidth = 0;
  uint32_t m_savedHeight = 0;
  int32_t m_savedPitch = 0;
  bool m_viewSaved = false;
};

// Lock protocol of the routines that take images: locks an image that is not yet locked with
// the given mode at level 0 and unlocks it on destruction; an image the caller locked is used
// in its current view and left locked.
class CImageLockScope {
 public:
  CImageLockScope(CImage& image, uint32_t mode) : m_image(image) {
    if (!image.IsLocked()) {
      image.Lock(mode, 0);
      m_locked = true;
    }
  }
  ~CImageLockScope() { Release(); }
  CImageLockScope(const CImageLockScope&) = delete;
  CImageLockScope& operator=(const CImageLockScope&) = delete;
  void Release() {
    if (m_locked) {
      m_image.UnlockAll();
      m_locked = false;
    }
  }

 private:
  CImage& m_image;
  bool m_locked = false;
};
