#include "image/Tga.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "image/Blit.h"
#include "image/MemoryStream.h"
#include "platform/File.h"

namespace {

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool IsRaw(uint8_t type) { return type == 1 || type == 2; }
bool IsRunLength(uint8_t type) { return type == 9 || type == 10; }

// Fills buffer from the packets of a run-length coded image; packets may cross row ends and one
// that would run past the buffer is cut there. Stops at the end of the stream.
void DecodeRunLength(std::istream& stream, uint8_t* buffer, size_t size, size_t pixelBytes) {
  size_t pos = 0;
  uint8_t pixel[4];
  while (pos < size) {
    const int packet = stream.get();
    if (packet == std::char_traits<char>::eof()) return;
    const size_t count = size_t(packet & 0x7F) + 1;
    const size_t bytes = std::min(count * pixelBytes, size - pos);
    if (packet & 0x80) {
      if (!stream.read(reinterpret_cast<char*>(pixel), std::streamsize(pixelBytes))) return;
      for (size_t i = 0; i < bytes; ++i) buffer[pos + i] = pixel[i % pixelBytes];
    } else {
      stream.read(reinterpret_cast<char*>(buffer + pos), std::streamsize(bytes));
      if (size_t(stream.gcount()) < bytes) return;
    }
    pos += bytes;
  }
}

}  // namespace

void EncodeTgaHeader(const TgaHeader& h, uint8_t b[TgaHeaderSize]) {
  b[0] = h.idLength;
  b[1] = h.colorMapType;
  b[2] = h.imageType;
  Put16(b + 3, h.firstEntry);
  Put16(b + 5, h.colorMapLength);
  b[7] = h.colorMapEntrySize;
  Put16(b + 8, h.xOrigin);
  Put16(b + 10, h.yOrigin);
  Put16(b + 12, h.width);
  Put16(b + 14, h.height);
  b[16] = h.pixelDepth;
  b[17] = h.descriptor;
}

TgaHeader DecodeTgaHeader(const uint8_t b[TgaHeaderSize]) {
  TgaHeader h;
  h.idLength = b[0];
  h.colorMapType = b[1];
  h.imageType = b[2];
  h.firstEntry = Get16(b + 3);
  h.colorMapLength = Get16(b + 5);
  h.colorMapEntrySize = b[7];
  h.xOrigin = Get16(b + 8);
  h.yOrigin = Get16(b + 10);
  h.width = Get16(b + 12);
  h.height = Get16(b + 14);
  h.pixelDepth = b[16];
  h.descriptor = b[17];
  return h;
}

CPixelFormat TgaPixelFormat(const TgaHeader& header) {
  switch (header.pixelDepth) {
    case 8:
      return CPixelFormat(PFID_PALETTE8);
    case 15:
    case 16:
      return CPixelFormat(header.colorMapType != 0 ? PFID_PALETTE16 : PFID_R5G5B5);
    case 24:
      return CPixelFormat(PFID_R8G8B8);
    case 32:
      return CPixelFormat(PFID_A8R8G8B8);
    default:
      return CPixelFormat();
  }
}

CPixelFormat TgaPaletteFormat(const TgaHeader& header) {
  switch (header.colorMapEntrySize) {
    case 8:
      return CPixelFormat(PFID_R3G3B2);
    case 15:
    case 16:
      return CPixelFormat(PFID_R5G5B5);
    case 24:
      return CPixelFormat(PFID_R8G8B8);
    case 32:
      return CPixelFormat(PFID_A8R8G8B8);
    default:
      return CPixelFormat();
  }
}

void ReadTgaHeader(std::istream& stream, TgaHeader& header) {
  uint8_t bytes[TgaHeaderSize];
  if (!stream.read(reinterpret_cast<char*>(bytes), TgaHeaderSize)) return;
  header = DecodeTgaHeader(bytes);
  if (header.idLength != 0) stream.ignore(header.idLength);
}

bool ReadTgaColorMap(std::istream& stream, const TgaHeader& header, CMipImage& palette) {
  const CPixelFormat format = TgaPaletteFormat(header);
  const size_t entryBytes = (size_t(header.colorMapEntrySize) + 7) / 8;
  if (format == CPixelFormat()) {
    // No format to hold the entries: step over them rather than read into an empty image.
    stream.ignore(std::streamsize(entryBytes * header.colorMapLength));
    palette.Free();
    return false;
  }
  palette.Create(header.colorMapLength, 1, format, 0, 1);
  const size_t bytes = size_t(header.colorMapLength) * palette.BytesPerPixel();
  if (bytes != 0) std::memset(palette.DataStart(), 0, bytes);
  stream.read(reinterpret_cast<char*>(palette.Pixels()), std::streamsize(bytes));
  return bool(stream);
}

void ReadTgaPixels(std::istream& stream, const TgaHeader& header, CImage& image) {
  if (!IsRaw(header.imageType) && !IsRunLength(header.imageType)) return;
  // A depth without a format, an image of another pixel size or smaller than the header: the
  // rows would not fit, so nothing is read.
  if (TgaPixelFormat(header) == CPixelFormat()) return;
  const size_t pixelBytes = (size_t(header.pixelDepth) + 7) / 8;
  if (pixelBytes != image.BytesPerPixel()) return;
  if (image.Width() < header.width || image.Height() < header.height) return;
  if (image.Pixels() == nullptr || header.width == 0 || header.height == 0) return;
  const size_t rowBytes = pixelBytes * header.width;
  const bool topDown = (header.descriptor & TgaTopDown) != 0;
  uint8_t* row = topDown ? image.PixelAddress(0, 0) : image.PixelAddress(0, header.height - 1);
  const ptrdiff_t step = topDown ? image.RowStep() : -image.RowStep();
  if (IsRaw(header.imageType)) {
    for (uint32_t y = 0; y < header.height; ++y, row += step) {
      if (!stream.read(reinterpret_cast<char*>(row), std::streamsize(rowBytes))) return;
    }
    return;
  }
  // Zeroed first: a stream that ends early leaves the rest of the image black.
  std::vector<uint8_t> buffer(rowBytes * header.height, 0);
  DecodeRunLength(stream, buffer.data(), buffer.size(), pixelBytes);
  const uint8_t* from = buffer.data();
  for (uint32_t y = 0; y < header.height; ++y, row += step, from += rowBytes) {
    std::memcpy(row, from, rowBytes);
  }
}

void SaveTga(std::ostream& stream, CImage& image) {
  // The header holds 16-bit sizes: a larger image cannot be written faithfully.
  if (image.Width() > 0xFFFF || image.Height() > 0xFFFF) {
    stream.setstate(std::ios_base::failbit);
    return;
  }
  const bool wide = image.Format().bitsPerPixel >= 24;
  CMipImage temporary(image.Width(), image.Height(),
                      CPixelFormat(wide ? PFID_A8R8G8B8 : PFID_R5G5B5), 0, 1);
  const size_t bytes = size_t(image.Width()) * image.Height() * temporary.BytesPerPixel();
  // Cleared so that an image the conversion cannot handle is written black, not as stale memory.
  if (bytes != 0) std::memset(temporary.DataStart(), 0, bytes);
  CopyImage(temporary, image);
  TgaHeader header;
  header.imageType = 2;
  header.width = uint16_t(image.Width());
  header.height = uint16_t(image.Height());
  header.pixelDepth = uint8_t(temporary.Format().bitsPerPixel);
  header.descriptor = TgaTopDown;
  uint8_t head[TgaHeaderSize];
  EncodeTgaHeader(header, head);
  temporary.Lock(IMAGE_LOCK_READ, 0);
  stream.write(reinterpret_cast<const char*>(head), TgaHeaderSize);
  stream.write(reinterpret_cast<const char*>(temporary.Pixels()), std::streamsize(bytes));
  temporary.UnlockAll();
}

bool LoadTga(const uint8_t* data, size_t size, CMipImage& image, CMipImage& palette) {
  image.Free();
  palette.Free();
  CMemoryInputStream stream(data, size);
  TgaHeader header;
  ReadTgaHeader(stream, header);
  if (!stream) return false;
  const CPixelFormat format = TgaPixelFormat(header);
  if (format == CPixelFormat()) return false;
  if (!IsRaw(header.imageType) && !IsRunLength(header.imageType)) return false;
  // A colour map without a usable entry size only matters when the pixels index it.
  if (header.colorMapType != 0 && !ReadTgaColorMap(stream, header, palette) &&
      (!stream || (format.flags & PF_PALETTED))) {
    return false;
  }
  // A header that asks for more pixels than the rest of the file could hold is refused before
  // anything is allocated: raw data needs every byte, a run-length packet gives 128 pixels at most.
  const std::streamoff position = stream.tellg();
  if (position < 0) return false;
  const size_t remaining = size - size_t(position);
  const size_t pixels = size_t(header.width) * header.height;
  const size_t pixelBytes = format.bitsPerPixel / 8;
  const size_t limit = IsRaw(header.imageType) ? remaining / pixelBytes : remaining * 128;
  if (pixels > limit) return false;
  image.Create(header.width, header.height, format, 0, 1);
  if (pixels != 0) std::memset(image.DataStart(), 0, pixels * pixelBytes);
  image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
  ReadTgaPixels(stream, header, image);
  image.UnlockAll();
  return !stream.fail();
}

bool TgaReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  // The largest picture the header can describe, 65535 x 65535 at 32 bits, with its colour map.
  constexpr uint64_t kMaxTgaFile = uint64_t(65535) * 65535 * 4 + 65536 * 4 + 1024;
  std::string text, error;
  if (!platform::ReadWholeHostFile(path, kMaxTgaFile, text, error)) return false;
  bytes.assign(text.begin(), text.end());
  return true;
}

bool TgaWriteFileBytes(const std::string& path, const std::string& bytes, std::string* error) {
  std::string reason;
  if (platform::ReplaceHostFile(path, bytes, reason)) return true;
  if (error) *error = reason;
  return false;
}

bool LoadTgaFile(const std::string& path, CMipImage& image, CMipImage& palette) {
  std::vector<uint8_t> bytes;
  if (!TgaReadFileBytes(path, bytes)) return false;
  return LoadTga(bytes.data(), bytes.size(), image, palette);
}

bool SaveTgaFile(const std::string& path, CImage& image, std::string* error) {
  std::ostringstream stream;
  SaveTga(stream, image);
  if (!stream) {
    if (error) *error = "cannot write '" + path + "': the picture cannot be encoded";
    return false;
  }
  return TgaWriteFileBytes(path, stream.str(), error);
}
