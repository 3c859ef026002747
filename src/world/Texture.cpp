#include "world/Texture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/File.h"
#include "common/Log.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/MemoryStream.h"
#include "image/MipChain.h"
#include "image/Pixel16.h"
#include "image/Tga.h"

namespace {

// Texture files beyond these are refused as damaged: no texture of the game comes near them,
// and a header must not make a tiny file ask for gigabytes.
constexpr uint32_t kMaxTextureFile = 64u << 20;
constexpr uint32_t kMaxTextureSide = 4096;
// A run-length packet of one byte's header and one pixel gives at most 128 pixels.
constexpr uint64_t kMostPixelsPerByte = 128;
// Palettes hold at least every index an 8-bit pixel can name, so no index reads past them.
constexpr uint32_t kPaletteEntries = 256;
// Row 0 holds the colours, rows 1 and 2 their 32-bit form and rows 3 to 34 the 32 brightness
// steps: 1 + 2 + 32.
constexpr uint32_t kShadeRows = 35;
constexpr uint32_t kCreateTexture = 0x11;
constexpr uint32_t kCreateMipChain = 0x100011;

// The base 2 logarithm rounded down: 100 goes 50, 25, 12, 6, 3, 1 and gives 6. Sides of 0 and 1
// both give 0.
uint32_t Halvings(uint32_t side) {
  uint32_t count = 0;
  while (side > 1) {
    side >>= 1;
    ++count;
  }
  return count;
}

// Counts until the shorter side reaches 1: 256 x 64 gives 7 levels, the last 4 x 1.
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
  return Halvings(std::min(width, height)) + 1;
}

void ZeroImage(CMipImage& image) {
  if (image.DataStart() != nullptr && image.DataSize() != 0)
    std::memset(image.DataStart(), 0, image.DataSize());
}

// One texture file, read whole and checked before anything is made from it.
class CTextureFile {
 public:
  enum Status { kRead, kMissing, kDamaged };

  explicit CTextureFile(const CStrn& path) : m_Path(path) {}

  // Has to return kRead before the read methods are called: they use the stream, which does not
  // exist until the bytes are in, at the position the header leaves it.
  Status Open() {
    CFile file;
    if (!file.Open(m_Path, CFile::kAccessRead | CFile::kShareRead)) return kMissing;
    uint32_t length = 0;
    if (!file.GetLength(length) || length > kMaxTextureFile) return Refuse("file too large");
    m_Bytes.resize(length);
    if (length != 0 && !file.Read(m_Bytes.data(), length)) return Refuse("unreadable");
    file.Close();
    m_Stream = std::make_unique<CMemoryInputStream>(m_Bytes.data(), m_Bytes.size());
    ReadTgaHeader(*m_Stream, m_Header);
    if (!*m_Stream) return Refuse("no TGA header");
    const uint8_t type = m_Header.imageType;
    // Types 1 and 2 are colour-mapped and true-colour pictures, 9 and 10 their run-length forms.
    // Greyscale types are refused.
    if (type != 1 && type != 2 && type != 9 && type != 10) return Refuse("unknown image type");
    m_Format = TgaPixelFormat(m_Header);
    // A default format is the mark of a depth that has no pixel format here.
    if (m_Format == CPixelFormat()) return Refuse("unknown pixel depth");
    const uint32_t width = m_Header.width;
    const uint32_t height = m_Header.height;
    if (width == 0 || height == 0) return Refuse("empty picture");
    if (width > kMaxTextureSide || height > kMaxTextureSide) return Refuse("picture too large");
    // The upper bound taken from run-length packing is applied to raw files too. A file of 1000
    // bytes may claim 128000 pixels, so 320 x 400 passes and 400 x 400 is refused. The product is
    // taken in 64 bits.
    if (uint64_t(width) * height > uint64_t(m_Bytes.size()) * kMostPixelsPerByte)
      return Refuse("picture larger than its file");
    if (IsMapped()) {
      // The blits index palettes with 8-bit pixels only.
      if (m_Format.bitsPerPixel != 8) return Refuse("colour map indices other than 8 bits");
      if (TgaPaletteFormat(m_Header) == CPixelFormat()) return Refuse("unknown colour map");
    } else if (m_Header.colorMapType != 0) {
      // A colour map that the pixels do not use still lies between the header and the rows.
      m_Stream->ignore(std::streamsize(size_t(m_Header.colorMapLength) * EntryBytes()));
    }
    return kRead;
  }

  bool IsMapped() const { return (m_Format.flags & PF_PALETTED) != 0; }
  bool IsTopDown() const { return (m_Header.descriptor & TgaTopDown) != 0; }
  uint32_t Width() const { return m_Header.width; }
  uint32_t Height() const { return m_Header.height; }
  // A map of 16 colours still gives 256 entries, those past the map staying zero.
  uint32_t Entries() const { return std::max<uint32_t>(kPaletteEntries, m_Header.colorMapLength); }
  const CPixelFormat& Format() const { return m_Format; }
  const CStrn& Path() const { return m_Path; }

  // The colour map into a zeroed palette of Entries() entries in its own format.
  void ReadColorMap(CMipImage& palette) {
    palette.Create(Entries(), 1, TgaPaletteFormat(m_Header), 0, 1);
    ZeroImage(palette);
    const size_t bytes = size_t(m_Header.colorMapLength) * EntryBytes();
    // Leaves the stream at the first row, which is where ReadPixels has to start.
    m_Stream->read(reinterpret_cast<char*>(palette.DataStart()), std::streamsize(bytes));
    NoteShortRead();
  }

  // The rows into a temporary image of the file's own format, zeroed first.
  void ReadPixels(CMipImage& pixels) {
    pixels.Create(Width(), Height(), m_Format, 0, 1);
    ZeroImage(pixels);
    ReadPixelsInto(pixels);
  }

  // The rows into a locked-here image of the file's size and pixel size.
  void ReadPixelsInto(CImage& image) {
    image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
    ReadTgaPixels(*m_Stream, m_Header, image);
    image.UnlockAll();
    NoteShortRead();
  }

 private:
  Status Refuse(const char* why) {
    Trace("** WARNING: texture %s illisible (%s)...\n", m_Path.GetBuffer(), why);
    return kDamaged;
  }
  // Rounds bits up to whole bytes: 15 bits take 2 and 24 take 3.
  size_t EntryBytes() const { return (size_t(m_Header.colorMapEntrySize) + 7) / 8; }
  // What a short file did not give stays zero; the trace says so once.
  void NoteShortRead() {
    // A failed stream stays failed, so without the flag a short colour map would be reported again
    // after the rows.
    if (m_Stream->fail() && !m_bShortNoted) {
      Trace("** WARNING: texture %s incompl\xE8te...\n", m_Path.GetBuffer());
      m_bShortNoted = true;
    }
  }

  CStrn m_Path;
  // Declared ahead of m_Stream, which is made from its pointer, and so destroyed after it.
  std::vector<uint8_t> m_Bytes;
  std::unique_ptr<CMemoryInputStream> m_Stream;
  TgaHeader m_Header;
  CPixelFormat m_Format;
  bool m_bShortNoted = false;
};

// Speaks only for a missing file, since Refuse has already traced the reason for a damaged one.
void WarnMissing(const CTextureFile& file, CTextureFile::Status status) {
  if (status == CTextureFile::kMissing)
    Trace("** WARNING: texture %s introuvable...\n", file.Path().GetBuffer());
}

// The stand-in for a texture that could not be read: plain opaque white.
void PaintWhite(CImage& image) {
  image.Lock(IMAGE_LOCK_WRITE, 0);
  if (image.Pixels() != nullptr) DrawCheckerboard(image, 32);
  image.UnlockAll();
}

// The result is false so that a loader can return this call directly as its own failure.
bool WhiteImage(CMipImage& image, const CPixelFormat& format) {
  image.Create(32, 32, format, 0, 1);
  ZeroImage(image);
  PaintWhite(image);
  return false;
}

bool WhiteSurface(Vexagen::CDirectDrawSurface& surface, const CPixelFormat& format) {
  surface.Initialize(32, 32, format, kCreateTexture);
  if (surface.Surface()) PaintWhite(surface);
  return false;
}

// Without a display there is no surface to fill.
bool HasSurface(const Vexagen::CDirectDrawSurface& surface, const CTextureFile& file) {
  if (surface.Surface()) return true;
  Trace("** WARNING: texture %s : pas de surface...\n", file.Path().GetBuffer());
  return false;
}

// The true-colour software form: one level in the plain format.
void TrueColorSoft(CTextureFile& file, CMipImage& image, const CPixelFormat& plain) {
  // The rows are first read in the file's own format; CopyImage then converts them to the plain
  // one.
  CMipImage pixels;
  file.ReadPixels(pixels);
  image.Create(file.Width(), file.Height(), plain, 0, 1);
  ZeroImage(image);
  CopyImage(image, pixels);
}

// The true-colour surface form: one level, in the alpha format when the file has alpha bits.
bool TrueColorSurface(CTextureFile& file, Vexagen::CDirectDrawSurface& surface, bool keyed,
                      const CPixelFormat& plain, const CPixelFormat& keyedFormat,
                      const CPixelFormat& alphaFormat) {
  // Alpha bits decide the format ahead of the key. A keyed file with alpha thus gets the alpha
  // format, though its copy below is still the keyed one.
  const CPixelFormat& format = file.Format().alphaMask != 0 ? alphaFormat
                               : keyed                      ? keyedFormat
                                                            : plain;
  surface.Initialize(file.Width(), file.Height(), format, kCreateTexture);
  // Tested before the rows are decoded, so nothing is read for a surface that does not exist.
  if (!HasSurface(surface, file)) return false;
  CMipImage pixels;
  file.ReadPixels(pixels);
  if (keyed) {
    CopyImageKeyed(surface, pixels, 0);
  } else {
    CopyImage(surface, pixels);
  }
  return true;
}

}  // namespace

uint32_t SoftMipLevels(uint32_t width, uint32_t height) {
  // Drops the last two levels of the full chain, so the shorter side ends at 4 to 7: 64 x 64 gives
  // 6 halvings and 5 levels, 64 down to 4. Below 4 there is just the one level.
  const uint32_t halvings = Halvings(std::min(width, height));
  return halvings >= 2 ? halvings + 1 - 2 : 1;
}

CMaterialTextureLoader::CMaterialTextureLoader(const CStrn& folder, bool forceSoftware)
    : CMaterialTextureLoader(ScreenPixelFormat, KeyedTexturePixelFormat, folder, forceSoftware) {}

CMaterialTextureLoader::CMaterialTextureLoader(const CPixelFormat& plainFormat,
                                               const CPixelFormat& keyedFormat, const CStrn& folder,
                                               bool forceSoftware)
    : m_PlainFormat(plainFormat),
      m_KeyedFormat(keyedFormat),
      m_Folder(folder),
      m_bForceSoftware(forceSoftware) {}

void CMaterialTextureLoader::Load(const CDbMaterial& material, CTextureEntry& entry) const {
  entry.name = material.names[2];
  // Either flag selects software, and only the chosen member of the texture is filled. The
  // loader's result is dropped, as failure has been traced by then.
  if (SoftwareRendering || m_bForceSoftware) {
    LoadSoft(material, entry.texture.image);
  } else {
    LoadSurface(material, entry.texture.surface);
  }
}

bool CMaterialTextureLoader::LoadSoft(const CDbMaterial& material, CMipImage& image) const {
  CTextureFile file(m_Folder + material.names[2].c_str());
  const CTextureFile::Status status = file.Open();
  if (status != CTextureFile::kRead) {
    WarnMissing(file, status);
    return WhiteImage(image, m_PlainFormat);
  }
  // True-colour files leave here with one level, whatever the mipmap flag says.
  if (!file.IsMapped()) {
    TrueColorSoft(file, image, m_PlainFormat);
    return true;
  }
  const uint32_t levels =
      (material.params[6] & kMaterialSoftMipMap) ? SoftMipLevels(file.Width(), file.Height()) : 1;
  CMipImage palette, pixels;
  // The map precedes the rows in the file, so these two reads cannot be swapped.
  file.ReadColorMap(palette);
  file.ReadPixels(pixels);
  image.Create(file.Width(), file.Height(), m_PlainFormat, 0, levels);
  ZeroImage(image);
  CopyPalettedImage(image, pixels, palette);
  // Needs the colours in level 0 first, as the smaller levels are made from it.
  MakeMipLevel(image);
  return true;
}

bool CMaterialTextureLoader::LoadSurface(const CDbMaterial& material,
                                         Vexagen::CDirectDrawSurface& surface) const {
  CTextureFile file(m_Folder + material.names[2].c_str());
  const CTextureFile::Status status = file.Open();
  if (status != CTextureFile::kRead) {
    WarnMissing(file, status);
    return WhiteSurface(surface, m_PlainFormat);
  }
  const bool keyed = (material.params[6] & kMaterialColorKeyed) != 0;
  if (!file.IsMapped())
    return TrueColorSurface(file, surface, keyed, m_PlainFormat, m_KeyedFormat,
                            AlphaTexturePixelFormat);
  CMipImage palette, pixels;
  file.ReadColorMap(palette);
  // Only the unkeyed form asks for a mip chain; the keyed one is finished by a single copy further
  // down.
  if (keyed) {
    surface.Initialize(file.Width(), file.Height(), m_KeyedFormat, kCreateTexture);
  } else {
    surface.Initialize(file.Width(), file.Height(), m_PlainFormat, kCreateMipChain);
  }
  if (!HasSurface(surface, file)) return false;
  // Only a trace: no rows are turned here.
  if (!file.IsTopDown()) Trace("INFO: Flip texture...\n");
  file.ReadPixels(pixels);
  if (keyed) {
    CopyPalettedImageKeyed(surface, pixels, palette, 0);
    return true;
  }
  // The levels are filtered in memory, then loaded into the surface one by one.
  CMipImage chain(file.Width(), file.Height(), m_PlainFormat, 0,
                  FullChainLevels(file.Width(), file.Height()));
  ZeroImage(chain);
  CopyPalettedImage(chain, pixels, palette);
  MakeMipLevel(chain);
  // The surface's level count need not equal the chain's, so the loop stays within the levels both
  // have.
  const uint32_t levels = std::min(chain.Levels(), surface.Levels());
  for (uint32_t level = 0; level < levels; ++level) {
    // Lock chooses the level that CopyImage then works on. Both sides are released before the next
    // level is locked.
    chain.Lock(IMAGE_LOCK_READ, level);
    surface.Lock(IMAGE_LOCK_WRITE, level);
    CopyImage(surface, chain);
    surface.UnlockAll();
    chain.UnlockAll();
  }
  return true;
}

void CNamedTextureLoader::Load(const char* fileName, CTextureEntry& entry) const {
  // A null name is taken as empty, here and in both loaders, since building a string from null is
  // not allowed.
  entry.name = fileName ? fileName : "";
  if (SoftwareRendering || m_bForceSoftware) {
    LoadSoft(fileName, entry.texture.image);
  } else {
    LoadSurface(fileName, entry.texture.surface);
  }
}

bool CNamedTextureLoader::LoadSoft(const char* fileName, CMipImage& image) const {
  CTextureFile file(m_Folder + (fileName ? fileName : ""));
  const CTextureFile::Status status = file.Open();
  if (status != CTextureFile::kRead) {
    WarnMissing(file, status);
    return WhiteImage(image, m_PlainFormat);
  }
  if (!file.IsMapped()) {
    TrueColorSoft(file, image, m_PlainFormat);
    return true;
  }
  // Indices kept as they are, behind a palette with its shade rows.
  image.CreatePaletted(file.Width(), file.Height(), file.Format(), file.Entries(), kShadeRows,
                       m_PlainFormat);
  // The palette is prepared in a fixed order: clear all its rows, convert the file's colours into
  // row 0, then derive the shade rows from row 0.
  CMemoryImage& rows = image.Palette();
  const size_t paletteBytes = size_t(rows.Width()) * rows.Height() * rows.BytesPerPixel();
  if (rows.Pixels() != nullptr && paletteBytes != 0) std::memset(rows.Pixels(), 0, paletteBytes);
  ZeroImage(image);
  CMipImage colorMap;
  file.ReadColorMap(colorMap);
  CopyImage(rows, colorMap);
  BuildShadeTable(rows, m_PlainFormat);
  // No temporary is needed, because the image was created in the file's own index format. This
  // follows ReadColorMap, which leaves the stream at the rows.
  file.ReadPixelsInto(image);
  return true;
}

bool CNamedTextureLoader::LoadSurface(const char* fileName,
                                      Vexagen::CDirectDrawSurface& surface) const {
  CTextureFile file(m_Folder + (fileName ? fileName : ""));
  const CTextureFile::Status status = file.Open();
  if (status != CTextureFile::kRead) {
    WarnMissing(file, status);
    return WhiteSurface(surface, m_PlainFormat);
  }
  if (!file.IsMapped())
    return TrueColorSurface(file, surface, m_bColorKeyed, m_PlainFormat, m_KeyedFormat,
                            m_AlphaFormat);
  CMipImage palette, pixels;
  file.ReadColorMap(palette);
  // One level in either format; unlike the material loader, this one builds no mip chain.
  surface.Initialize(file.Width(), file.Height(), m_bColorKeyed ? m_KeyedFormat : m_PlainFormat,
                     kCreateTexture);
  if (!HasSurface(surface, file)) return false;
  file.ReadPixels(pixels);
  if (m_bColorKeyed) {
    CopyPalettedImageKeyed(surface, pixels, palette, 0);
  } else {
    CopyPalettedImage(surface, pixels, palette);
  }
  return true;
}

// Expects row 0 filled with colours in plainFormat and writes the other rows from it. A palette
// that is not 16-bit or has too few rows is left as it was.
void BuildShadeTable(CImage& palette, const CPixelFormat& plainFormat) {
  if (palette.Format().bitsPerPixel != 16 || palette.Height() < kShadeRows) return;
  CImageLockScope lock(palette, IMAGE_LOCK_READ | IMAGE_LOCK_WRITE);
  if (palette.Pixels() == nullptr) return;
  const uint32_t entries = palette.Width();
  const CPixelFormat wide(PFID_X8R8G8B8);
  const bool fiveFive = plainFormat == CPixelFormat(PFID_R5G5B5);
  // Rows 1 and 2 are one row of 32-bit words: the palette's rows follow each other.
  uint8_t* words = palette.PixelAddress(0, 1);
  // Each entry takes 4 bytes in the word row: 256 entries need 1024 bytes, exactly two rows of 256
  // 16-bit pixels.
  for (uint32_t i = 0; i < entries; ++i) {
    uint16_t entry;
    // Copied byte by byte through memcpy, so neither alignment nor the pixel type matters.
    std::memcpy(&entry, palette.PixelAddress(int32_t(i), 0), 2);
    const uint32_t colour = ConvertPixel(wide, plainFormat, entry);
    std::memcpy(words + 4 * size_t(i), &colour, 4);
    // Keeps the top 5 of the 8 bits of each channel: red starts at bit 16, so its top bits start
    // at 19.
    const uint32_t r5 = (colour >> 19) & 31;
    const uint32_t g5 = (colour >> 11) & 31;
    const uint32_t b5 = (colour >> 3) & 31;
    // Step 0 is black in row 3 and step 31 the brightest in row 34.
    for (uint32_t k = 0; k < 32; ++k) {
      // Largest product: 31 x 31 x 4 = 3844. Divided by 128 that is 30, so the brightest step lies
      // just under the full 31.
      const uint32_t r = k * r5 * 4;
      const uint32_t g = k * g5 * 4;
      const uint32_t b = k * b5 * 4;
      // Packs 5-5-5 or 5-6-5. White at step 31 has g = 3844: shifted by 2 and masked it is 960,
      // green 30 of 31; shifted by 1 it is 1920, green 60 of 63. The mask clears the fraction that
      // would otherwise run into blue. The results are 0x7BDE and 0xF79E.
      const uint32_t level = fiveFive ? ((g >> 2) & 0xFFE0) | ((r / 128) << 10) | (b >> 7)
                                      : ((g >> 1) & 0xFFE0) | ((r / 128) << 11) | (b >> 7);
      const uint16_t value = uint16_t(level);
      std::memcpy(palette.PixelAddress(int32_t(i), int32_t(3 + k)), &value, 2);
    }
  }
}
