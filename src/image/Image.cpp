/*
 * Decides where an image's pixels lie in memory and which part of them is in view. Create and
 * CreatePaletted free the old block, store the fields through Setup and set m_pixels last, because
 * Setup clears that pointer. A palette is a view into the front of the same block and owns
 * nothing. CMipImage's Lock and Unlock change the view fields but leave m_block and m_data alone.
 */
#include "image/Image.h"

#include <cstdlib>
#include <cstring>
#include <new>

void CImage::Setup(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
                   uint32_t flags, uint32_t levels) {
  m_flags = flags;
  m_width = width;
  m_height = height;
  m_format = format;
  m_levels = levels;
  m_pitch = (levels >= 2 || pitch == 0) ? int32_t(width) : pitch;
  m_pixels = nullptr;
}

void CMemoryImage::Attach(uint32_t width, uint32_t height, const CPixelFormat& format,
                          void* memory) {
  // Must run before Setup, which overwrites both the ownership flag and the pointer that the free
  // depends on.
  FreeOwned();
  Setup(width, height, format, 0, 0, 1);
  m_pixels = static_cast<uint8_t*>(memory);
}

void CMemoryImage::FreeOwned() {
  if (m_flags & IMAGE_OWNS_PIXELS) {
    std::free(m_pixels);
    m_pixels = nullptr;
    m_flags &= ~uint32_t(IMAGE_OWNS_PIXELS);
  }
}

CMipImage::CMipImage(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
                     uint32_t levels)
    : CImage(width, height, format, pitch, IMAGE_OWNS_PIXELS, levels) {
  Allocate();
}

CMipImage::~CMipImage() { std::free(m_block); }

size_t CMipImage::LevelOffset(size_t level0Size, uint32_t level) {
  size_t offset = 0;
  for (uint32_t i = 0; i < level; ++i) offset += LevelSize(level0Size, i);
  return offset;
}

void CMipImage::Create(uint32_t width, uint32_t height, const CPixelFormat& format, int32_t pitch,
                       uint32_t levels) {
  Free();
  Setup(width, height, format, pitch, IMAGE_OWNS_PIXELS, levels);
  Allocate();
}

void CMipImage::Allocate() {
  const size_t absPitch = size_t(m_pitch < 0 ? -int64_t(m_pitch) : int64_t(m_pitch));
  const size_t rowBytes = absPitch * BytesPerPixel();
  const size_t level0 = rowBytes * m_height;
  size_t total = 0;
  for (uint32_t level = 0; level < m_levels; ++level) total += LevelSize(level0, level);
  // The 63 spare bytes leave room to round the start up to a multiple of 64: a block at 0x1010
  // puts its data at 0x1040.
  m_block = static_cast<uint8_t*>(std::malloc(total + 63));
  if (m_block == nullptr) throw std::bad_alloc();
  m_data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_block) + 63) & ~uintptr_t(63));
  m_dataSize = total;
  m_pixels = m_data;
  // Bottom-up rows begin at the last row in memory: with pitch -16, 2 bytes per pixel and 4 rows,
  // row 0 is at m_data + 96 and row 3 at m_data.
  if (m_pitch < 0 && m_height > 0) m_pixels = m_data + rowBytes * (m_height - 1);
}

void CMipImage::CreatePaletted(uint32_t width, uint32_t height, const CPixelFormat& format,
                               uint32_t entries, uint32_t rows, const CPixelFormat& paletteFormat) {
  Free();
  Setup(width, height, format, 0, IMAGE_OWNS_PIXELS, 1);
  const size_t paletteBytes = size_t(entries) * rows * (paletteFormat.bitsPerPixel / 8);
  const size_t pixelBytes = size_t(width) * height * BytesPerPixel();
  // The extra byte keeps the request above zero, since malloc(0) may return null and would then
  // throw here.
  m_block = static_cast<uint8_t*>(std::malloc(paletteBytes + pixelBytes + 1));
  if (m_block == nullptr) throw std::bad_alloc();
  m_data = m_block + paletteBytes;
  m_dataSize = pixelBytes;
  m_pixels = m_data;
  m_palette.Attach(entries, rows, paletteFormat, m_block);
}

void CMipImage::Free() {
  m_palette.Free();
  std::free(m_block);
  m_block = nullptr;
  m_data = nullptr;
  m_dataSize = 0;
  // Stops a later Unlock from restoring a pointer into the freed block.
  m_viewSaved = false;
  Reset();
}

// Only one view is saved, so a Lock needs its Unlock before the next one. A 64 x 32 image of 4
// bytes per pixel at level 2 is seen as 16 x 8 at offset 8192 + 2048 = 10240.
void CMipImage::Lock(uint32_t level) {
  m_savedPixels = m_pixels;
  m_savedWidth = m_width;
  m_savedHeight = m_height;
  m_savedPitch = m_pitch;
  m_viewSaved = true;
  if (m_levels <= 1) return;
  const size_t level0 = size_t(m_width) * m_height * BytesPerPixel();
  m_pixels = m_data + LevelOffset(level0, level);
  // Shifting a 32-bit value by 32 or more is undefined, hence the cap.
  const uint32_t shift = level >= 32 ? 31 : level;
  m_width >>= shift;
  m_height >>= shift;
  m_pitch = int32_t(m_width);
}

void CMipImage::Unlock() {
  // Without a lock there is no saved view to put back.
  if (!m_viewSaved) return;
  m_viewSaved = false;
  m_pixels = m_savedPixels;
  m_width = m_savedWidth;
  m_height = m_savedHeight;
  // The pitch goes back to what the lock found, not to the width: an image with a negative or
  // padded pitch keeps addressing its own rows after a lock cycle.
  m_pitch = m_savedPitch;
}
