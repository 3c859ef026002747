/*
 * Translates between sprite bank files, SprFile and single TGA frames. WriteSpr and ReadSpr handle
 * the 8-byte magic themselves and leave the bank behind it to the platform sprite functions;
 * ReadFrameTga and WriteFrameTga exchange one frame with a picture file. In memory a frame is a
 * row-by-row array of 32-bit ARGB values, which the image classes work on in place through Attach.
 */
#include "spr/SprTool.h"

#include <cstring>
#include <fstream>

#include "image/Blit.h"
#include "image/Image.h"
#include "image/Tga.h"
#include "toolcli/ToolCli.h"

namespace sprtool {

using platform::sprites::BankFrame;

namespace {
// Both arrays also hold a terminating zero, so the code below uses an explicit length of 8. The
// two magics differ in the eighth character only.
constexpr char kMagic[] = "SPRVEXA ";
constexpr char kMagic1[] = "SPRVEXA1";
}  // namespace

std::vector<uint8_t> WriteSpr(const SprFile& file) {
  std::vector<uint8_t> out(file.magic1 ? kMagic1 : kMagic, (file.magic1 ? kMagic1 : kMagic) + 8);
  const std::vector<uint8_t> bank = platform::sprites::BuildBank(file.flags, file.frames);
  out.insert(out.end(), bank.begin(), bank.end());
  return out;
}

// The magic and the bank are checked before file is touched, so a refused input leaves it
// unchanged.
bool ReadSpr(const std::vector<uint8_t>& bytes, SprFile& file, std::string& error) {
  if (bytes.size() < 8 ||
      (std::memcmp(bytes.data(), kMagic, 8) != 0 && std::memcmp(bytes.data(), kMagic1, 8) != 0)) {
    error = "not a sprite bank (bad magic)";
    return false;
  }
  const uint8_t* bank = bytes.data() + 8;
  const size_t size = bytes.size() - 8;
  // Has to come before FrameCount and GetFrame, which receive the bank without its size and so
  // cannot check against it.
  if (!platform::sprites::CheckBank(bank, size)) {
    error = "sprite bank data corrupt";
    return false;
  }
  file = SprFile{};
  // The magic has matched one of the two, so its last byte is enough to tell them apart.
  file.magic1 = bytes[7] == '1';
  // Little-endian: bytes 01 02 00 00 give 0x0201. The casts keep the shift by 24 out of signed
  // arithmetic.
  file.flags = uint32_t(bank[0]) | uint32_t(bank[1]) << 8 | uint32_t(bank[2]) << 16 |
               uint32_t(bank[3]) << 24;
  const int32_t count = platform::sprites::FrameCount(bank);
  for (int32_t i = 0; i < count; ++i) {
    platform::sprites::FrameView view;
    platform::sprites::GetFrame(bank, i, view);
    BankFrame frame;
    frame.hotX = view.hotX;
    frame.hotY = view.hotY;
    frame.width = view.width;
    frame.height = view.height;
    // Pixel (x, y) goes to index y * width + x; in a frame 10 wide, (3, 2) is entry 23.
    frame.argb.resize(size_t(view.width) * view.height);
    for (uint32_t y = 0; y < view.height; ++y)
      for (uint32_t x = 0; x < view.width; ++x)
        frame.argb[size_t(y) * view.width + x] = platform::sprites::FramePixel(view, x, y);
    file.frames.push_back(std::move(frame));
  }
  return true;
}

bool ReadFrameTga(const std::string& path, BankFrame& frame, std::string& error) {
  // Read through the tools' input helper, so a missing file, a folder or a FIFO is named for
  // what it is rather than as a picture the reader refused.
  std::vector<uint8_t> bytes;
  if (!toolcli::ReadInput(path, bytes, error)) return false;
  CMipImage image, palette;
  if (!LoadTga(bytes.data(), bytes.size(), image, palette)) {
    error = path + ": not a picture the TGA reader takes";
    return false;
  }
  if (image.Width() > 65535 || image.Height() > 65535) {
    error = path + ": a frame is at most 65535 pixels wide and high";
    return false;
  }
  const CPixelFormat argb(PFID_A8R8G8B8);
  frame.width = image.Width();
  frame.height = image.Height();
  frame.argb.assign(size_t(frame.width) * frame.height, 0);
  // An empty picture has no pixel memory to attach, so the conversion is skipped.
  if (!frame.argb.empty()) {
    CMemoryImage out;
    // The image uses the frame's own vector as its pixel memory, so ConvertImage writes straight
    // into the frame. The vector must not be resized while the image is in use.
    out.Attach(frame.width, frame.height, argb, frame.argb.data());
    CImageLockScope lockIn(image, IMAGE_LOCK_READ);
    CImageLockScope lockPalette(palette, IMAGE_LOCK_READ);
    ConvertImage(out, image, palette.Width() ? &palette : nullptr, false, 0);
  }
  // A picture without alpha is opaque.
  const CPixelFormat& source =
      image.Format().flags & PF_PALETTED && palette.Width() ? palette.Format() : image.Format();
  // For a paletted picture the palette's format decides, since the indices themselves carry no
  // alpha.
  if (source.alphaMask == 0)
    for (uint32_t& pixel : frame.argb) pixel |= 0xFF000000u;
  return true;
}

bool WriteFrameTga(const std::string& path, const BankFrame& frame, std::string& error) {
  // Works on a copy because the frame is const. The resize makes the buffer match width x height,
  // padding with transparent black or dropping surplus pixels, so the writer does not read past
  // its end.
  std::vector<uint32_t> pixels = frame.argb;
  pixels.resize(size_t(frame.width) * frame.height, 0);
  CMemoryImage image;
  image.Attach(frame.width, frame.height, CPixelFormat(PFID_A8R8G8B8), pixels.data());
  if (!SaveTgaFile(path, image)) {
    error = path + ": cannot write the TGA picture";
    return false;
  }
  return true;
}

}  // namespace sprtool
