#include "render/Warp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "common/File.h"
#include "common/Log.h"
#include "image/Blit.h"
#include "image/Tga.h"
#include "render/LittleEndian.h"
#include "render/Sprite.h"

namespace {

constexpr uint32_t kOpenRead = CFile::kAccessRead | CFile::kShareRead;
// No background file comes near this; larger ones are refused before they are read.
constexpr uint32_t kMaxPictureFile = 160u << 20;
// The densest packed token gives 257 bytes for three bytes and two control bits: packed data
// that claim much more than this could never unpack to the picture, so nothing is made for them.
constexpr uint64_t kMaxUnpackRatio = 128;

// The "échec" warnings of this file.
void Refuse(const char* warp, const char* method, const std::string& file, const char* why) {
  Trace(
      "** WARNING: \xE9"
      "chec CWarp[ %s ]::%s (%s) : %s...\n",
      warp, method, file.c_str(), why);
}

// Reads the rest of an open file; false when it cannot be read or passes the limit.
bool ReadWhole(CFile& file, std::vector<uint8_t>& bytes, uint32_t limit) {
  uint32_t length = 0;
  if (!file.GetLength(length) || length > limit) return false;
  bytes.resize(length);
  return length == 0 || file.Read(bytes.data(), length);
}

// Little-endian float32 samples into floats.
void DecodeSamples(const uint8_t* bytes, size_t count, float* out) {
  for (size_t i = 0; i < count; ++i) out[i] = render_le::F32(bytes + 4 * i);
}

uint32_t* Words(float* samples) { return reinterpret_cast<uint32_t*>(samples); }
const uint32_t* Words(const float* samples) { return reinterpret_cast<const uint32_t*>(samples); }

}  // namespace

CWarp::CWarp(const char* name, CMipImage* colour, CMipImage* depth, CMipImage* shadowDepth,
             const CPixelFormat& colourFormat, const CPixelFormat& depthFormat, int32_t width,
             int32_t height, const CStrn* folder, int32_t shadowType, CSpriteMan** foregroundSlot,
             CSpriteMan** backgroundSlot)
    : CNode(name, 0),
      m_pColour(colour),
      m_pDepth(depth),
      m_pShadowDepth(shadowDepth),
      m_pfColour(colourFormat),
      m_pfZB(depthFormat),
      m_nWidth(width),
      m_nHeight(height),
      m_pFolder(folder),
      m_nShadowType(shadowType),
      m_ppForeground(foregroundSlot),
      m_ppBackground(backgroundSlot) {}

CWarp::~CWarp() = default;

std::string CWarp::FileName(const char* extension) const {
  std::string name = m_pFolder ? static_cast<const char*>(*m_pFolder) : "";
  if (const char* own = GetName()) name += own;
  return name + extension;
}

bool CWarp::HasPackedDepth() const {
  const std::string name = FileName(".zbf3");
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name.c_str(), channel)) return true;
  return false;
}

namespace {

// The rule of the depth conversion: d = A - w x C with the product and the difference formed in
// extended precision and rounded to float once.
constexpr float kDepthA = 1.0101009607315063f;
constexpr float kDepthC = 101.01010131835938f;

float DepthExtended(float w) {
  using ld = long double;
  return float(ld(kDepthA) - ld(w) * ld(kDepthC));
}

// Out of range the low 16 bits would wrap (a sky pixel, w = 0, would land at the camera): clamp
// first, as the reference device does; NaN counts as far.
uint16_t DepthToWord(float d) {
  if (std::isnan(d) || d > 1.0f) d = 1.0f;
  if (d < 0.0f) d = 0.0f;
  return uint16_t(int32_t(double(d) * 65535.0));
}

// The same value without extended arithmetic: the product of two floats is exact in double and
// the difference is rounded once to double. Rounding that to float gives the extended result
// (whose difference is exact for every d of [0, 1]) except when the double lands exactly on a
// midpoint between two floats (its 29 bits below a float's precision are 1 then zeros), which
// goes to the extended rule.
inline double DepthDouble(float w) { return double(kDepthA) - double(w) * double(kDepthC); }
}  // namespace

uint16_t CWarp::DepthToD16(float w) { return DepthToWord(DepthExtended(w)); }

void CWarp::DepthRowToD16(const float* w, uint16_t* out, size_t count) {
  // In short runs of simple loops, each of which the compiler turns into vector code: the
  // difference in double, the midpoint test, the clamp on the float's bits (a negative value is
  // 0; above 1, infinite or NaN is 1), the scaling. Midpoints are mended by the extended rule.
  constexpr size_t kRun = 256;
  constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
  uint32_t low[kRun], word[kRun];
  for (size_t start = 0; start < count; start += kRun) {
    const size_t n = std::min(kRun, count - start);
    const float* in = w + start;
    for (size_t i = 0; i < n; ++i) {
      const double s = DepthDouble(in[i]);
      low[i] = uint32_t(std::bit_cast<uint64_t>(s));
      word[i] = std::bit_cast<uint32_t>(float(s));
    }
    uint32_t midpoint = 0;
    for (size_t i = 0; i < n; ++i) midpoint |= uint32_t((low[i] & 0x1FFFFFFFu) == 0x10000000u);
    for (size_t i = 0; i < n; ++i) {
      uint32_t u = word[i];
      u = u > 0xFF800000u ? kOne : u;  // NaN with its sign bit set
      u = u >= 0x80000000u ? 0u : u;
      word[i] = u > kOne ? kOne : u;
    }
    for (size_t i = 0; i < n; ++i)
      out[start + i] = uint16_t(int32_t(double(std::bit_cast<float>(word[i])) * 65535.0));
    if (midpoint != 0)
      for (size_t i = 0; i < n; ++i)
        if ((low[i] & 0x1FFFFFFFu) == 0x10000000u) out[start + i] = DepthToD16(in[i]);
  }
}

void CWarp::Resample(uint32_t* target, uint32_t targetWidth, uint32_t targetHeight,
                     ptrdiff_t targetPitch, const uint32_t* source, uint32_t sourceWidth,
                     uint32_t sourceHeight, ptrdiff_t sourcePitch) {
  if (targetWidth == 0 || targetHeight == 0 || sourceWidth == 0 || sourceHeight == 0) return;
  const float qy = float(sourceHeight) / float(targetHeight);
  const float qx = float(sourceWidth) / float(targetWidth);
  for (uint32_t y = 0; y < targetHeight; ++y) {
    // A quotient rounded up could reach one past the last row or column.
    const uint32_t sy = std::min(uint32_t(qy * float(y)), sourceHeight - 1);
    const uint32_t* from = source + ptrdiff_t(sy) * sourcePitch;
    uint32_t* to = target + ptrdiff_t(y) * targetPitch;
    for (uint32_t x = 0; x < targetWidth; ++x)
      to[x] = from[std::min(uint32_t(qx * float(x)), sourceWidth - 1)];
  }
}

void CWarp::MakeD16Depth() {
  // Re-created in d16 at its own size; one that already is keeps its memory (every pixel is
  // written next).
  const uint32_t width = m_pDepth->Width(), height = m_pDepth->Height();
  const CPixelFormat d16(PFID_D16);
  if (!(m_pDepth->Format() == d16) || m_pDepth->DataStart() == nullptr)
    m_pDepth->Create(width, height, d16, 0, 1);
}

void CWarp::WriteD16(const float* samples, const CWarpPackedDepth* packed) {
  m_pDepth->Lock(IMAGE_LOCK_WRITE, 0);
  const uint32_t width = m_pDepth->Width(), height = m_pDepth->Height();
  for (uint32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(m_pDepth->PixelAddress(0, int32_t(y)));
    const float* from = samples + size_t(y) * width;
    if (packed) {
      // Whole samples: the 16-bit range through the table, anything a correction pushed
      // outside it through the same two steps the table was made with.
      const uint16_t* table = packed->d16.get();
      const CZbf3Scale scale(packed->header);
      for (uint32_t x = 0; x < width; ++x) {
        const float v = from[x];
        row[x] = v >= 0.0f && v < 65536.0f ? table[uint32_t(v)] : DepthToD16(scale(v));
      }
    } else {
      DepthRowToD16(from, row, width);
    }
  }
  m_pDepth->UnlockAll();
}

void CWarp::FillShadowDepth(const float* samples, uint32_t width, uint32_t height) {
  Trace("ShadowType==2\n");
  const uint32_t sw = m_pShadowDepth->Width(), sh = m_pShadowDepth->Height();
  CMipImage shadow(sw, sh, CPixelFormat(PFID_D32), 0, 1);
  m_pShadowDepth->Create(sw, sh, CPixelFormat(PFID_Z32), 0, 1);
  shadow.Lock(IMAGE_LOCK_WRITE, 0);
  Resample(reinterpret_cast<uint32_t*>(shadow.Pixels()), sw, sh, shadow.Pitch(), Words(samples),
           width, height, width);
  shadow.UnlockAll();
  CopyImage(*m_pShadowDepth, shadow);
}

bool CWarp::Load() {
  if (m_nLoadState == kStateFilled) return true;
  if (m_nLoadState == kStateLoaded) {
    // Kept data refill the shared images; raw files are read again.
    if (m_bPackedDepth) {
      Unpack();
    } else {
      LoadRaw();
    }
    if (m_bPackedPicture) {
      UnpackTexture();
    } else {
      LoadTexture();
    }
    LoadSprites();
    return true;
  }
  bool ok;
  if (HasPackedDepth()) {
    m_bPackedDepth = true;
    ok = LoadPacked() && Unpack();
  } else {
    m_bPackedDepth = false;
    ok = LoadRaw();
  }
  // A packed picture that does not unpack is a failed load, not a background of old pixels.
  ok = ok && LoadTexture() && UnpackTexture() && LoadSprites();
  // A failed first load starts again from the files next time: left in state 3 (depth read),
  // the next Load would report a background without its picture as loaded.
  m_nLoadState = ok ? kStateLoaded : kStateCreated;
  return ok;
}

bool CWarp::LoadRaw() {
  Trace("INFO: CWarp[ %s ]::LoadRaw ()...\n", GetName());
  m_nLoadState = kStateCreated;
  if (!LoadZBuff()) return false;
  m_nLoadState = kStateFilled;
  return true;
}

bool CWarp::LoadZBuff() {
  CFile file;
  std::string name = FileName(".zbf#");
  if (file.Open(name.c_str(), kOpenRead)) {
    Trace("CWarp::LoadZBuff (%s):\nFile ok...", name.c_str());
  } else {
    Trace("*********** WARNING ***********:  CWarp::LoadZBuff (%s):\nFile not found...",
          name.c_str());
    name = FileName(".zbf");
    if (!file.Open(name.c_str(), kOpenRead))
      FatalError("CWarp::LoadZBuff (%s):\nFile not found...", name.c_str());
  }

  uint8_t record[CWarpView::kSize];
  if (!file.Read(record, sizeof record))
    FatalError("CWarp::LoadZBuff (%s):\nRead Error...", name.c_str());
  CWarpView view;
  view.Read(record);
  m_vPosCam = view.position;
  m_vTargetCam = view.target;
  Trace("CWarp : PosCam %f %f %f\n", m_vPosCam.x, m_vPosCam.y, m_vPosCam.z);
  Trace("CWarp : TargetCam %f %f %f\n", m_vTargetCam.x, m_vTargetCam.y, m_vTargetCam.z);
  m_fFov = view.fov;

  // Samples the file cannot hold are a short read, found before anything is allocated; so is a
  // record without samples, which could fill nothing.
  uint32_t length = 0, position = 0;
  const uint64_t count = uint64_t(view.width) * view.height;
  if (count == 0 || !file.GetLength(length) || !file.GetPosition(position) ||
      uint64_t(length) - position < count * 4)
    FatalError("CWarp::LoadZBuff (%s):\nRead Error...", name.c_str());
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(count) * 4]);
  if (!file.Read(bytes.get(), uint32_t(count * 4)))
    FatalError("CWarp::LoadZBuff (%s):\nRead Error...", name.c_str());
  std::unique_ptr<float[]> samples(new float[size_t(count)]);
  DecodeSamples(bytes.get(), size_t(count), samples.get());
  bytes.reset();

  const uint32_t width = m_pDepth->Width(), height = m_pDepth->Height();
  const bool stretch = view.width != width || view.height != height;
  if (m_pDepth->Format() == CPixelFormat(PFID_D32)) {
    Trace("head.PixelFormat()==m_pfZB\n");
    Trace(stretch ? "do_strech == true\n" : "do_strech != true\n");
    m_pDepth->Lock(IMAGE_LOCK_WRITE, 0);
    auto* pixels = reinterpret_cast<uint32_t*>(m_pDepth->Pixels());
    Resample(pixels, width, height, m_pDepth->Pitch(), Words(samples.get()), view.width,
             view.height, view.width);
    m_pDepth->UnlockAll();
  } else {
    Trace("head.PixelFormat()!=m_pfZB\n");
    std::unique_ptr<float[]> converted(new float[size_t(width) * height]);
    MakeD16Depth();
    Trace(stretch ? "do_strech == true\n" : "do_strech != true\n");
    Resample(Words(converted.get()), width, height, width, Words(samples.get()), view.width,
             view.height, view.width);
    samples.reset();
    if (m_nShadowType == 2 && m_pShadowDepth) FillShadowDepth(converted.get(), width, height);
    WriteD16(converted.get());
  }
  file.Close();
  return true;
}

bool CWarp::LoadPacked() {
  Trace("INFO: CWarp[ %s ]::LoadPacked ()...\n", GetName());
  m_nLoadState = kStateCreated;
  const std::string name = FileName(".zbf3");
  CFile file;
  if (!file.Open(name.c_str(), kOpenRead))
    FatalError("CWarp::LoadPacked (%s):\nFile not found...", name.c_str());
  uint32_t length = 0;
  if (!file.GetLength(length) || length < CZbf3Header::kSize) {
    Refuse(GetName(), "LoadPacked", name, "fichier trop court");
    return false;
  }
  uint8_t bytes[CZbf3Header::kSize];
  if (!file.Read(bytes, sizeof bytes)) {
    Refuse(GetName(), "LoadPacked", name, "fichier illisible");
    return false;
  }
  auto packed = std::make_unique<CWarpPackedDepth>();
  packed->header.Read(bytes);
  // The decoder writes whole 4 x 4 blocks: any other size cannot be decoded, and a size of 0
  // could fill nothing.
  const CWarpView& view = packed->header.view;
  if (view.width == 0 || view.height == 0 || view.width % 4 != 0 || view.height % 4 != 0) {
    Refuse(GetName(), "LoadPacked", name, "taille invalide");
    return false;
  }
  packed->size = length - CZbf3Header::kSize;
  packed->payload.reset(new uint8_t[packed->size ? packed->size : 1]);
  if (packed->size != 0 && !file.Read(packed->payload.get(), uint32_t(packed->size))) {
    Refuse(GetName(), "LoadPacked", name, "fichier illisible");
    return false;
  }
  file.Close();
  m_pPackedDepth = std::move(packed);
  m_nLoadState = kStateFilled;
  return true;
}

bool CWarp::Unpack() {
  if (!m_bPackedDepth) return true;
  if (!m_pPackedDepth) {
    Refuse(GetName(), "Unpack", FileName(".zbf3"),
           "pas de donn\xE9"
           "es");
    return false;
  }
  Trace(
      "CWarp::Unpack d\xE9"
      "compression ZBUFFER\n");
  CWarpPackedDepth& packed = *m_pPackedDepth;
  const CZbf3Header& header = packed.header;
  // The decoder gives whole sample values; each value's 16-bit depth is the same every time, so
  // the background keeps them in a table of the 65536 samples and converts by looking up.
  std::unique_ptr<float[]> decoded;
  if (UnpackZBufferSamples(packed.payload.get(), packed.size, decoded, &header) != ZBF3_OK) {
    Refuse(GetName(), "Unpack", FileName(".zbf3"),
           "donn\xE9"
           "es invalides");
    return false;
  }
  const CZbf3Scale scale(header);
  if (!packed.d16) {
    std::vector<float> depths(65536);
    for (uint32_t v = 0; v < 65536; ++v) depths[v] = scale(float(v));
    packed.d16.reset(new uint16_t[65536]);
    DepthRowToD16(depths.data(), packed.d16.get(), depths.size());
  }
  const uint32_t dw = header.view.width, dh = header.view.height;
  if (m_nShadowType == 2 && m_pShadowDepth) {
    std::unique_ptr<float[]> depths(new float[size_t(dw) * dh]);
    for (size_t i = 0, n = size_t(dw) * dh; i < n; ++i) depths[i] = scale(decoded[i]);
    FillShadowDepth(depths.get(), dw, dh);
  }

  const uint32_t width = m_pDepth->Width(), height = m_pDepth->Height();
  MakeD16Depth();
  m_vPosCam = header.view.position;
  m_vTargetCam = header.view.target;
  m_fFov = header.view.fov;
  Trace("CWarp : PosCam %f %f %f\n", m_vPosCam.x, m_vPosCam.y, m_vPosCam.z);
  Trace("CWarp : TargetCam %f %f %f\n", m_vTargetCam.x, m_vTargetCam.y, m_vTargetCam.z);
  Trace("Lock FondZbuffer\n");
  if (dw == width && dh == height) {
    WriteD16(decoded.get(), &packed);
  } else {
    // A background made for a smaller display (640 x 480) lies in the top-left corner of the
    // images, as its picture does: the depth is placed there pixel for pixel, so that it stays
    // under the picture it belongs to (stretched, a crate's depth would land beside the crate).
    // The rest is far; nothing is written past the depth image.
    std::unique_ptr<float[]> placed(new float[size_t(width) * height]);
    std::fill_n(placed.get(), size_t(width) * height, 0.0f);  // the far plane
    const uint32_t w = std::min(dw, width), h = std::min(dh, height);
    for (uint32_t y = 0; y < h; ++y)
      std::copy_n(decoded.get() + size_t(y) * dw, w, placed.get() + size_t(y) * width);
    WriteD16(placed.get(), &packed);
  }
  return true;
}

bool CWarp::LoadTexture() {
  m_bPackedPicture = false;
  const std::string tgp = FileName(".tgp");
  CFile file;
  if (file.Open(tgp.c_str(), kOpenRead)) {
    std::vector<uint8_t> bytes;
    if (!ReadWhole(file, bytes, kMaxPictureFile)) {
      Refuse(GetName(), "LoadTexture", tgp, "fichier illisible");
      return false;
    }
    TgpHeader header;
    if (const char* why = CheckTgpFile(bytes.data(), bytes.size(), header)) {
      Refuse(GetName(), "LoadTexture", tgp, why);
      return false;
    }
    if (header.UnpackedSize() > uint64_t(header.PackedSize()) * kMaxUnpackRatio + 1024) {
      Refuse(GetName(), "LoadTexture", tgp, "packed data too short for the picture");
      return false;
    }
    m_bPackedPicture = true;
    m_PackedPicture = std::move(bytes);
    m_TgpHeader = header;
    Trace("CWarp::LoadTexture (%s):\nFile ok...", tgp.c_str());
    file.Close();
    return true;
  }

  const std::string tga = FileName(".tga");
  if (!file.Open(tga.c_str(), kOpenRead))
    FatalError("CWarp::LoadTexture (%s):\nFile not found...", tgp.c_str());
  Trace("*********** WARNING ***********:  CWarp::LoadTexture (%s):\nFile not found...",
        tgp.c_str());
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  if (!file.GetLength(length) || length < TgaHeaderSize)
    FatalError("CWarp::LoadTexture (%s):\nRead Error...", tgp.c_str());
  if (!ReadWhole(file, bytes, kMaxPictureFile)) {
    Refuse(GetName(), "LoadTexture", tga, "fichier illisible");
    return false;
  }
  file.Close();
  // The TGA reader skips the image id and the colour map and reads run-length rows; rows come
  // out upright whatever their order in the file.
  CMipImage pixels, palette;
  if (!LoadTga(bytes.data(), bytes.size(), pixels, palette)) {
    Refuse(GetName(), "LoadTexture", tga, "fichier TGA invalide");
    return false;
  }
  // Only the common top-left part is copied: a smaller picture leaves the rest of the colour
  // image as it was, a larger one is cropped.
  if (pixels.Format().flags & PF_PALETTED) {
    CopyPalettedImage(*m_pColour, pixels, palette);
  } else {
    CopyImage(*m_pColour, pixels);
  }
  return true;
}

bool CWarp::UnpackTexture() {
  if (!m_bPackedPicture) return true;
  Trace(
      "CWarp::Unpack d\xE9"
      "compression TGA\n");
  const CPixelFormat rows(PFID_R5G6B5);
  const TgpHeader& header = m_TgpHeader;
  bool ok;
  if (m_pColour->Format() == rows && m_pColour->Width() == header.width &&
      m_pColour->Height() == header.height && uint32_t(m_pColour->Pitch()) == header.width) {
    m_pColour->Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
    ok = UnpackTgpPixels(m_PackedPicture.data(), m_PackedPicture.size(), header,
                         m_pColour->Pixels());
    m_pColour->UnlockAll();
  } else {
    // The rows are r5g6b5 whatever the screen: unpacked aside, then converted (and cut to the
    // common top-left part) by the copy, never taken for the screen's bits.
    CMipImage unpacked(header.width, header.height, rows, 0, 1);
    ok = UnpackTgpPixels(m_PackedPicture.data(), m_PackedPicture.size(), header,
                         unpacked.DataStart());
    if (ok) CopyImage(*m_pColour, unpacked);
  }
  if (!ok)
    Refuse(GetName(), "UnpackTexture", FileName(".tgp"),
           "erreur d\xE9"
           "compression");
  return ok;
}

bool CWarp::LoadSprites() {
  const char* folder = m_pFolder ? static_cast<const char*>(*m_pFolder) : "";
  auto* background = new CSpriteMan(folder, m_pfColour);
  auto* foreground = new CSpriteMan(folder, m_pfColour);
  CSpriteMan* oldBackground = *m_ppBackground;
  CSpriteMan* oldForeground = *m_ppForeground;
  *m_ppBackground = background;
  *m_ppForeground = foreground;
  // Nothing uses the replaced sets again.
  if (oldBackground != background) delete oldBackground;
  if (oldForeground != foreground && oldForeground != oldBackground) delete oldForeground;

  const char* name = GetName() ? GetName() : "";
  CStrn bank;
  for (char c = '0'; c <= '9'; ++c) {
    bank.Format("%sBG%c", name, c);
    if (CSpriteE* sprite = background->CreateSprite(bank, -1, folder)) {
      sprite->m_nStep = 1;
      sprite->m_fRate = 25.0f;
      sprite->m_fPosition = 0.0f;
      Trace("CWarp : chargement sprite %s\n", static_cast<const char*>(bank));
    }
  }
  for (char c = '0'; c <= '9'; ++c) {
    bank.Format("%sFG%c", name, c);
    if (foreground->CreateSprite(bank, -1, folder))
      Trace("CWarp : chargement sprite %s\n", static_cast<const char*>(bank));
  }
  return true;
}

void CWarp::SetShadowType(int32_t type) {
  m_nShadowType = type;
  if (type != 2) return;
  Trace("ShadowType==2\n");
  if (HasPackedDepth()) {
    m_bPackedDepth = true;
    if (LoadPacked()) Unpack();
  } else {
    m_bPackedDepth = false;
    LoadRaw();
  }
}
