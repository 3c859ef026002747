#include "platform/device3d/Rasterizer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>

#include "platform/device3d/D3DStates.h"
#include "platform/device3d/RunKernel.h"

namespace platform {

namespace {

ChannelPlace PlaceOf(uint32_t mask) {
  ChannelPlace p;
  if (!mask) return p;
  while (!((mask >> p.shift) & 1)) ++p.shift;
  while (p.shift + p.width < 32 && ((mask >> (p.shift + p.width)) & 1)) ++p.width;
  return p;
}

// An n-bit channel widened to 8 bits by repeating its bits (0 stays 0, all ones gives 255).
uint32_t Widen(uint32_t value, uint32_t width) {
  if (width >= 8) return value >> (width - 8);
  uint32_t out = 0;
  int filled = 0;
  while (filled < 8) {
    out = (out << width) | value;
    filled += int(width);
  }
  return out >> (filled - 8);
}

uint32_t Read(const ChannelPlace& c, uint32_t pixel, uint32_t absent) {
  if (!c.width) return absent;
  uint32_t mask = c.width >= 32 ? 0xFFFFFFFFu : (1u << c.width) - 1;
  return Widen((pixel >> c.shift) & mask, c.width);
}

uint32_t Write(const ChannelPlace& c, uint32_t value8) {
  if (!c.width) return 0;
  uint32_t v = c.width >= 8 ? value8 << (c.width - 8) : value8 >> (8 - c.width);
  return v << c.shift;
}

inline uint32_t Div255(uint32_t x) { return (x + 127) / 255; }

inline bool Compare(uint32_t func, uint32_t a, uint32_t b) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return a < b;
    case D3DCMP_EQUAL:
      return a == b;
    case D3DCMP_LESSEQUAL:
      return a <= b;
    case D3DCMP_GREATER:
      return a > b;
    case D3DCMP_NOTEQUAL:
      return a != b;
    case D3DCMP_GREATEREQUAL:
      return a >= b;
    default:
      return true;  // ALWAYS and values outside the set
  }
}

// A texel index under an addressing mode; -1 for a border texel.
inline int64_t Address(int64_t i, int64_t n, uint32_t mode) {
  if (i >= 0 && i < n) return i;
  switch (mode) {
    case D3DTADDRESS_MIRROR: {
      int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
      return m < n ? m : 2 * n - 1 - m;
    }
    case D3DTADDRESS_CLAMP:
      return i < 0 ? 0 : n - 1;
    case D3DTADDRESS_BORDER:
      return -1;
    default:  // WRAP
      return (n & (n - 1)) == 0 ? i & (n - 1) : ((i % n) + n) % n;
  }
}

// The texel at addressed indices (-1: the border colour).
inline uint32_t Texel(const TextureView& t, const TextureLevel& l, int64_t x, int64_t y) {
  if (x < 0 || y < 0) return t.border;
  const uint8_t* p = l.texels + y * l.pitch + x * t.layout.bytes;
  uint32_t v;
  if (t.layout.bytes == 2) {
    uint16_t half;
    std::memcpy(&half, p, 2);
    v = half;
  } else {
    std::memcpy(&v, p, 4);
  }
  return t.decoder ? (*t.decoder)(v) : DecodePixel(t.layout, v);
}

// Texture coordinates in texels, rounded to 1/256 of a texel (the sub-texel precision), as a
// fixed-point value; far-away coordinates are held where addressing still works.
inline int64_t SubTexel(double texels) {
  texels = std::clamp(texels, -1099511627776.0, 1099511627776.0);  // 2^40
  double scaled = texels * 256.0 + 0.5;
  int64_t whole = int64_t(scaled);  // toward zero, then down: floor without a library call
  return whole - (double(whole) > scaled ? 1 : 0);
}

// Two colours mixed channel by channel, the second weighted by `f` of 256, rounded: two channels
// at a time in 16-bit lanes.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) {
  uint32_t g = 256 - f;
  uint32_t redBlue = (((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8) & 0x00FF00FF;
  uint32_t alphaGreen =
      (((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080) & 0xFF00FF00;
  return redBlue | alphaGreen;
}

uint32_t Sample(const TextureView& t, const TextureLevel& l, double u, double v, bool linear) {
  if (!linear) {
    int64_t x = Address(SubTexel(u * l.width) >> 8, l.width, t.addressU);
    int64_t y = Address(SubTexel(v * l.height) >> 8, l.height, t.addressV);
    return Texel(t, l, x, y);
  }
  // Texel centres lie at half-texel positions: the four nearest are weighted by 8-bit fractions.
  int64_t sx = SubTexel(u * l.width - 0.5), sy = SubTexel(v * l.height - 0.5);
  int64_t x0 = Address(sx >> 8, l.width, t.addressU);
  int64_t x1 = Address((sx >> 8) + 1, l.width, t.addressU);
  int64_t y0 = Address(sy >> 8, l.height, t.addressV);
  int64_t y1 = Address((sy >> 8) + 1, l.height, t.addressV);
  uint32_t fx = uint32_t(sx & 255), fy = uint32_t(sy & 255);
  uint32_t c00 = Texel(t, l, x0, y0), c10 = Texel(t, l, x1, y0);
  uint32_t c01 = Texel(t, l, x0, y1), c11 = Texel(t, l, x1, y1);
  return Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy);
}

// A texture sample at level-of-detail `lod` (log2 of the texels a pixel spans on level 0):
// magnified up to 0, minified above it, through the mip chain as the mip filter says.
uint32_t SampleAt(const TextureView& t, double u, double v, double lod) {
  if (!(lod > 0) || t.levelCount == 1 || t.mipFilter <= D3DTFP_NONE)
    return Sample(t, t.levels[0], u, v, lod > 0 ? t.linearMinify : t.linearMagnify);
  uint32_t last = t.levelCount - 1;
  if (t.mipFilter == D3DTFP_POINT) {
    uint32_t level = uint32_t(std::min(double(last), std::floor(lod + 0.5)));
    return Sample(t, t.levels[level], u, v, t.linearMinify);
  }
  if (lod >= double(last)) return Sample(t, t.levels[last], u, v, t.linearMinify);
  uint32_t level = uint32_t(lod);
  uint32_t f = uint32_t((lod - double(level)) * 256.0 + 0.5);
  uint32_t a = Sample(t, t.levels[level], u, v, t.linearMinify);
  if (f == 0) return a;
  return Lerp(a, Sample(t, t.levels[level + 1], u, v, t.linearMinify), f);
}

struct Colour {
  uint32_t a, r, g, b;
};
inline Colour Split(uint32_t argb) {
  return {argb >> 24, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255};
}

inline Colour Argument(uint32_t arg, const Colour& diffuse, const Colour& texture,
                       const Colour& factor, const Colour& specular) {
  Colour c;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE:
      c = texture;
      break;
    case D3DTA_TFACTOR:
      c = factor;
      break;
    case D3DTA_SPECULAR:
      c = specular;
      break;
    default:  // DIFFUSE, and CURRENT, which is the diffuse colour at stage 0
      c = diffuse;
      break;
  }
  if (arg & D3DTA_ALPHAREPLICATE) c.r = c.g = c.b = c.a;
  if (arg & D3DTA_COMPLEMENT) c = {255 - c.a, 255 - c.r, 255 - c.g, 255 - c.b};
  return c;
}

inline uint32_t Operate(uint32_t op, uint32_t a1, uint32_t a2, uint32_t current) {
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return Div255(a1 * a2);
    case D3DTOP_MODULATE2X:
      return std::min(255u, Div255(2 * a1 * a2));
    case D3DTOP_MODULATE4X:
      return std::min(255u, Div255(4 * a1 * a2));
    case D3DTOP_ADD:
      return std::min(255u, a1 + a2);
    default:  // DISABLE and operations not drawn: the diffuse colour passes
      return current;
  }
}

// A blend factor for one channel.
inline uint32_t Factor(uint32_t blend, uint32_t srcChannel, uint32_t srcAlpha, uint32_t dstChannel,
                       uint32_t dstAlpha) {
  switch (blend) {
    case D3DBLEND_ZERO:
      return 0;
    case D3DBLEND_SRCCOLOR:
      return srcChannel;
    case D3DBLEND_INVSRCCOLOR:
      return 255 - srcChannel;
    case D3DBLEND_SRCALPHA:
      return srcAlpha;
    case D3DBLEND_INVSRCALPHA:
      return 255 - srcAlpha;
    case D3DBLEND_DESTALPHA:
      return dstAlpha;
    case D3DBLEND_INVDESTALPHA:
      return 255 - dstAlpha;
    case D3DBLEND_DESTCOLOR:
      return dstChannel;
    case D3DBLEND_INVDESTCOLOR:
      return 255 - dstChannel;
    case D3DBLEND_SRCALPHASAT:
      return std::min(srcAlpha, 255 - dstAlpha);
    default:  // ONE
      return 255;
  }
}

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

constexpr int kSubPixelBits = 4;
constexpr double kSubPixel = 1 << kSubPixelBits;

struct Edge {
  int64_t x0, y0, dx, dy;
  int64_t threshold;  // E >= threshold inside: 0 on a top or left edge, 1 elsewhere
};

Edge MakeEdge(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
  Edge e{ax, ay, bx - ax, by - ay, 1};
  bool topLeft = e.dy < 0 || (e.dy == 0 && e.dx > 0);
  e.threshold = topLeft ? 0 : 1;
  return e;
}

// The columns an edge leaves inside, row after row. E(px) = dx * (py - y0) - dy * (px * 16 - x0)
// = c - k * px must reach the threshold: a row is wholly in or out when k is 0, else its last
// column is floor((c - threshold) / k) (k > 0) or its first ceil((threshold - c) / -k) (k < 0).
// c grows by 16 dx a row: the quotient and remainder are carried from row to row, so a row costs
// no division.
class EdgeWalk {
 public:
  EdgeWalk(const Edge& e, int64_t row) {
    int64_t n = e.dx * (row * 16 - e.y0) + e.dy * e.x0 - e.threshold;
    int64_t k = e.dy * int64_t(kSubPixel), step = e.dx * int64_t(kSubPixel);
    m_kind = k == 0 ? Whole : k > 0 ? Last : First;
    if (m_kind == Whole) {
      m_quotient = n;
      m_step = step;
      return;
    }
    m_divisor = k > 0 ? k : -k;
    m_quotient = FloorDiv(n, m_divisor);
    m_remainder = n - m_quotient * m_divisor;
    m_step = FloorDiv(step, m_divisor);
    m_stepRemainder = step - m_step * m_divisor;
  }
  void Next() {
    m_quotient += m_step;
    if (m_kind == Whole) return;
    m_remainder += m_stepRemainder;
    if (m_remainder >= m_divisor) {
      ++m_quotient;
      m_remainder -= m_divisor;
    }
  }
  // Narrows [x0, x1] to the pixels of the current row inside the edge; false when none.
  bool Clip(int64_t& x0, int64_t& x1) const {
    if (m_kind == Whole) return m_quotient >= 0;
    if (m_kind == Last)
      x1 = std::min(x1, m_quotient);
    else
      x0 = std::max(x0, -m_quotient);  // ceil(-n / d) = -floor(n / d)
    return x0 <= x1;
  }

 private:
  enum Kind { Whole, Last, First } m_kind;
  int64_t m_quotient = 0, m_remainder = 0, m_divisor = 1, m_step = 0, m_stepRemainder = 0;
};

// The three edges of a triangle walked down its rows.
struct EdgeWalks {
  EdgeWalk e0, e1, e2;
  void Next() {
    e0.Next();
    e1.Next();
    e2.Next();
  }
  bool Clip(int64_t& x0, int64_t& x1) const {
    return e0.Clip(x0, x1) && e1.Clip(x0, x1) && e2.Clip(x0, x1);
  }
};

}  // namespace

bool LayoutOf(const DDPixelFormat& format, PixelLayout& out) {
  if (!(format.dwFlags & DDPF_RGB) || (format.dwFlags & DDPF_FOURCC)) return false;
  if (format.dwRGBBitCount != 16 && format.dwRGBBitCount != 32) return false;
  out.bytes = format.dwRGBBitCount / 8;
  out.r = PlaceOf(format.dwRBitMask);
  out.g = PlaceOf(format.dwGBitMask);
  out.b = PlaceOf(format.dwBBitMask);
  out.a = (format.dwFlags & DDPF_ALPHAPIXELS) ? PlaceOf(format.dwRGBAlphaBitMask) : ChannelPlace{};
  return out.r.width && out.g.width && out.b.width;
}

uint32_t DecodePixel(const PixelLayout& l, uint32_t pixel) {
  return Read(l.a, pixel, 255) << 24 | Read(l.r, pixel, 0) << 16 | Read(l.g, pixel, 0) << 8 |
         Read(l.b, pixel, 0);
}

uint32_t EncodePixel(const PixelLayout& l, uint32_t argb) {
  return Write(l.a, argb >> 24) | Write(l.r, (argb >> 16) & 255) | Write(l.g, (argb >> 8) & 255) |
         Write(l.b, argb & 255);
}

bool PixelDecoder::Build(const PixelLayout& layout) {
  const ChannelPlace* places[4] = {&layout.a, &layout.r, &layout.g, &layout.b};
  for (int c = 0; c < 4; ++c) {
    const ChannelPlace& place = *places[c];
    if (place.width > 8) return false;
    shift[c] = place.shift;
    mask[c] = place.width ? (1u << place.width) - 1 : 0;
    for (uint32_t v = 0; v <= mask[c]; ++v)
      widen[c][v] = uint8_t(place.width ? Widen(v, place.width) : c == 0 ? 255 : 0);
    for (uint32_t v = 0; v < 256; ++v) narrow[c][v] = Write(place, v);
  }
  lanes.clear();
  if (layout.bytes == 2) {
    lanes.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) {
      uint32_t argb = (*this)(v);
      lanes[v] = uint64_t(argb >> 24) << 48 | uint64_t((argb >> 8) & 255) << 32 |
                 uint64_t((argb >> 16) & 255) << 16 | (argb & 255);
    }
  }
  return true;
}

namespace {

// rhw, z, u/w, v/w, the diffuse channels a, r, g, b over w, then the specular ones; the specular
// planes are stepped only for triangles whose pixels read them (Triangle::specular).
constexpr int kAttributes = 12;
constexpr int kPlainAttributes = 8;

// A triangle after set-up: its rows and columns inside the clip, its edges and the planes of
// its attributes.
struct Triangle {
  // The planes and edges are left for the set-up to fill (clearing them first is not free).
  Triangle(const PixelPipeline& pipeline, int64_t top, int64_t bottom, int64_t left, int64_t right,
           double fx0, double fy0)
      : p(pipeline), top(top), bottom(bottom), left(left), right(right), fx0(fx0), fy0(fy0) {}
  // A triangle set up once, drawn through another pipeline with the same states (another band).
  Triangle(const Triangle& o, const PixelPipeline& pipeline)
      : p(pipeline),
        top(o.top),
        bottom(o.bottom),
        left(o.left),
        right(o.right),
        fx0(o.fx0),
        fy0(o.fy0),
        specular(o.specular) {
    std::memcpy(attr0, o.attr0, sizeof attr0);
    std::memcpy(ddx, o.ddx, sizeof ddx);
    std::memcpy(ddy, o.ddy, sizeof ddy);
    std::memcpy(static_cast<void*>(edges), o.edges, sizeof edges);
  }
  const PixelPipeline& p;
  int64_t top, bottom, left, right;
  double fx0, fy0;
  double attr0[kAttributes], ddx[kAttributes], ddy[kAttributes];
  Edge edges[3];
  // The pixels read the specular colour: fog, a stage argument, or a specular add of a colour
  // that is not black at some corner (adding black changes nothing).
  bool specular = false;
};

// An 8-bit channel into its place in a pixel, as EncodePixel does, with the shifts worked out once.
struct PixelEncoder {
  uint32_t down[4] = {}, up[4] = {}, keep[4] = {};  // alpha, red, green, blue
  explicit PixelEncoder(const PixelLayout& l) {
    const ChannelPlace* places[4] = {&l.a, &l.r, &l.g, &l.b};
    for (int c = 0; c < 4; ++c) {
      const ChannelPlace& place = *places[c];
      keep[c] = place.width ? 0xFFFFFFFFu : 0;
      down[c] = place.width && place.width < 8 ? 8 - place.width : 0;
      up[c] = place.width ? (place.width > 8 ? place.width - 8 : 0) + place.shift : 0;
    }
  }
  uint32_t operator()(uint32_t argb) const {
    return (((argb >> 24) >> down[0]) << up[0] & keep[0]) |
           ((((argb >> 16) & 255) >> down[1]) << up[1] & keep[1]) |
           ((((argb >> 8) & 255) >> down[2]) << up[2] & keep[2]) |
           (((argb & 255) >> down[3]) << up[3] & keep[3]);
  }
};

// Calls row(y, x0, x1) for each row of the triangle that the pipeline's band draws, with the
// columns inside all three edges, and answers the sum of what it returns (the pixels written).
template <class Row>
uint64_t ForEachRow(const Triangle& t, Row&& row) {
  const PixelPipeline& p = t.p;
  uint64_t written = 0;
  auto rows = [&](int64_t first, int64_t last) {
    EdgeWalks walks{{t.edges[0], first}, {t.edges[1], first}, {t.edges[2], first}};
    for (int64_t y = first; y <= last; ++y, walks.Next()) {
      int64_t x0 = t.left, x1 = t.right;
      if (!walks.Clip(x0, x1)) continue;
      written += row(y, x0, x1);
    }
  };
  if (p.bandCount <= 1) {
    rows(t.top, t.bottom);
    return written;
  }
  // Only this band's stripes, each with walks made at its first row. A walk made at a row is
  // what stepping to it row by row gives: stepping keeps quotient x divisor + remainder equal
  // to the row's numerator with the remainder in [0, divisor), and that pair is unique, so the
  // division at the row finds the same one. Other bands' rows cost nothing.
  const int64_t bands = p.bandCount;
  int64_t stripe = t.top / kBandRows;
  stripe += (int64_t(p.band) - stripe % bands + bands) % bands;
  for (; stripe * kBandRows <= t.bottom; stripe += bands)
    rows(std::max(t.top, stripe * kBandRows),
         std::min(t.bottom, stripe * kBandRows + kBandRows - 1));
  return written;
}

// How a row loop samples the texture: through the general sampler (any filter, addressing,
// format and level of detail), or, for a 16-bit texture of power-of-two sides wrapped in both
// directions on its top level, with point or linear filtering straight from its texels.
enum TexturePath { GeneralTexture, PointWrap16, LinearWrap16 };
// How the stage combines its arguments: in general, or the two settings the game's renderer
// uses most (texture x diffuse, and the diffuse colour alone) with the alpha still in general.
enum CombinePath { GeneralCombine, ModulateTextureDiffuse, DiffuseOnly };

inline uint32_t Texel16(const TextureLevel& l, const PixelDecoder& decoder, int64_t x, int64_t y) {
  uint16_t half;
  std::memcpy(&half, l.texels + y * l.pitch + x * 2, 2);
  return decoder(half);
}

// The rows of one triangle. The template arguments only choose shorter forms of the same
// arithmetic, so every path writes the same pixels as the general one (tests compare them);
// kBlend false leaves blending out, true blends when the pipeline says so.
template <TexturePath kTexture, CombinePath kCombine, bool kDepth16, bool kBlend>
uint64_t Rows(const Triangle& t) {
  const PixelPipeline& p = t.p;
  const TextureView& tex = p.texture;
  bool colourUsesTexture =
      p.colorOp != D3DTOP_DISABLE && ((p.colorArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                                      (p.colorArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
  bool alphaUsesTexture = p.colorOp != D3DTOP_DISABLE && p.alphaOp != D3DTOP_DISABLE &&
                          ((p.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                           (p.alphaArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
  bool sampling = tex.levelCount && (colourUsesTexture || alphaUsesTexture);
  // The level of detail matters when the filters differ or a mip chain is used; otherwise every
  // pixel takes the magnification filter on the top level.
  bool levelOfDetail = sampling && (tex.linearMagnify != tex.linearMinify ||
                                    (tex.levelCount > 1 && tex.mipFilter > D3DTFP_NONE));
  double texelsWide = sampling ? tex.levels[0].width : 0;
  double texelsHigh = sampling ? tex.levels[0].height : 0;
  const TextureLevel& top = tex.levels[0];
  const int64_t wrapU = int64_t(top.width) - 1, wrapV = int64_t(top.height) - 1;
  const double topWidth = top.width, topHeight = top.height;
  Colour factor = Split(p.textureFactor);
  bool depthOn = p.depth && (p.depthTest || p.depthWrite);
  bool bothSrc = p.srcBlend == D3DBLEND_BOTHSRCALPHA || p.srcBlend == D3DBLEND_BOTHINVSRCALPHA;
  uint32_t sb = p.srcBlend, db = p.destBlend;
  if (bothSrc) {
    db = sb == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
    sb = sb == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
  }
  const PixelEncoder encode(p.targetLayout);
  const double depthScale = double(p.depthMask);
  const double* ddx = t.ddx;
  const bool specularOn = t.specular;
  const int attributes = specularOn ? kAttributes : kPlainAttributes;
  const Colour fogColour = Split(p.fogColor);
  return ForEachRow(t, [&](int64_t y, int64_t x0, int64_t x1) {
    uint64_t written = 0;
    double a[kAttributes];
    for (int k = 0; k < attributes; ++k)
      a[k] = t.attr0[k] + ddx[k] * (double(x0) - t.fx0) + t.ddy[k] * (double(y) - t.fy0);
    uint8_t* row = p.target + y * p.targetPitch;
    uint8_t* depthRow = p.depth ? p.depth + y * p.depthPitch : nullptr;
    auto advance = [&] {
      for (int k = 0; k < attributes; ++k) a[k] += ddx[k];
    };
    for (int64_t x = x0; x <= x1; ++x, advance()) {
      double q = a[0];
      if (!(q > 0)) continue;
      uint32_t depthValue = 0;
      uint8_t* depthCell = nullptr;
      if (kDepth16 || depthOn) {
        depthCell = depthRow + x * (kDepth16 ? 2 : p.depthBytes);
        double z = std::clamp(a[1], 0.0, 1.0);
        depthValue = uint32_t(z * depthScale);  // truncated
        if (kDepth16 || p.depthTest) {
          uint32_t stored = 0;
          if (kDepth16 || p.depthBytes == 2) {
            uint16_t s;
            std::memcpy(&s, depthCell, 2);
            stored = s;
          } else {
            std::memcpy(&stored, depthCell, 4);
          }
          if (!Compare(p.depthFunc, depthValue, stored & p.depthMask)) continue;
        }
      }
      double w = 1.0 / q;
      auto channel = [&](int k) {
        double c = a[k] * w + 0.5;
        return c <= 0 ? 0u : c >= 255 ? 255u : uint32_t(c);
      };
      Colour diffuse{channel(4), channel(5), channel(6), channel(7)};
      Colour texel{255, 255, 255, 255};
      if constexpr (kTexture == PointWrap16) {
        int64_t sx = SubTexel(a[2] * w * topWidth) >> 8, sy = SubTexel(a[3] * w * topHeight) >> 8;
        texel = Split(Texel16(top, *tex.decoder, sx & wrapU, sy & wrapV));
      } else if constexpr (kTexture == LinearWrap16) {
        int64_t sx = SubTexel(a[2] * w * topWidth - 0.5);
        int64_t sy = SubTexel(a[3] * w * topHeight - 0.5);
        int64_t tx0 = (sx >> 8) & wrapU, tx1 = ((sx >> 8) + 1) & wrapU;
        int64_t ty0 = (sy >> 8) & wrapV, ty1 = ((sy >> 8) + 1) & wrapV;
        uint32_t fx = uint32_t(sx & 255), fy = uint32_t(sy & 255);
        const PixelDecoder& d = *tex.decoder;
        uint32_t c00 = Texel16(top, d, tx0, ty0), c10 = Texel16(top, d, tx1, ty0);
        uint32_t c01 = Texel16(top, d, tx0, ty1), c11 = Texel16(top, d, tx1, ty1);
        texel = Split(Lerp(Lerp(c00, c10, fx), Lerp(c01, c11, fx), fy));
      } else if (sampling) {
        double u = a[2] * w, v = a[3] * w;
        double lod = 0;
        if (levelOfDetail) {
          // Derivatives of u = U / Q on the screen: (dU - u dQ) / Q, in texels of the top level.
          double dudx = (ddx[2] - u * ddx[0]) * w * texelsWide;
          double dvdx = (ddx[3] - v * ddx[0]) * w * texelsHigh;
          double dudy = (t.ddy[2] - u * t.ddy[0]) * w * texelsWide;
          double dvdy = (t.ddy[3] - v * t.ddy[0]) * w * texelsHigh;
          double span = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
          lod = span > 1 ? 0.5 * std::log2(span) : 0;
        }
        texel = Split(SampleAt(tex, u, v, lod));
      }
      Colour specular{0, 0, 0, 0};
      if (specularOn) specular = {channel(8), channel(9), channel(10), channel(11)};
      Colour src = diffuse;
      if constexpr (kCombine == ModulateTextureDiffuse) {
        src.r = Div255(texel.r * diffuse.r);
        src.g = Div255(texel.g * diffuse.g);
        src.b = Div255(texel.b * diffuse.b);
      } else if constexpr (kCombine == GeneralCombine) {
        if (p.colorOp != D3DTOP_DISABLE) {
          Colour c1 = Argument(p.colorArg1, diffuse, texel, factor, specular);
          Colour c2 = Argument(p.colorArg2, diffuse, texel, factor, specular);
          src.r = Operate(p.colorOp, c1.r, c2.r, diffuse.r);
          src.g = Operate(p.colorOp, c1.g, c2.g, diffuse.g);
          src.b = Operate(p.colorOp, c1.b, c2.b, diffuse.b);
        }
      }
      // DiffuseOnly keeps the diffuse colour.
      if (p.colorOp != D3DTOP_DISABLE && p.alphaOp != D3DTOP_DISABLE) {
        Colour a1 = Argument(p.alphaArg1, diffuse, texel, factor, specular);
        Colour a2 = Argument(p.alphaArg2, diffuse, texel, factor, specular);
        src.a = Operate(p.alphaOp, a1.a, a2.a, diffuse.a);
      }
      if (specularOn && p.specular) {
        src.r = std::min(255u, src.r + specular.r);
        src.g = std::min(255u, src.g + specular.g);
        src.b = std::min(255u, src.b + specular.b);
      }
      if (p.fog) {
        const uint32_t f = specular.a, g = 255 - specular.a;
        src.r = Div255(src.r * f + fogColour.r * g);
        src.g = Div255(src.g * f + fogColour.g * g);
        src.b = Div255(src.b * f + fogColour.b * g);
      }
      if (p.alphaTest && !Compare(p.alphaFunc, src.a, p.alphaRef & 255)) continue;
      if ((kDepth16 || depthOn) && p.depthWrite) {
        if (kDepth16 || p.depthBytes == 2) {
          uint16_t s = uint16_t(depthValue);
          std::memcpy(depthCell, &s, 2);
        } else {
          std::memcpy(depthCell, &depthValue, 4);
        }
      }
      uint8_t* cell = row + x * p.targetLayout.bytes;
      uint32_t out;
      if (kBlend && p.blend) {
        uint32_t stored = 0;
        if (p.targetLayout.bytes == 2) {
          uint16_t s;
          std::memcpy(&s, cell, 2);
          stored = s;
        } else {
          std::memcpy(&stored, cell, 4);
        }
        stored = p.targetDecoder ? (*p.targetDecoder)(stored) : DecodePixel(p.targetLayout, stored);
        Colour dst = Split(stored);
        auto mix = [&](uint32_t s, uint32_t d) {
          uint32_t sf = Factor(sb, s, src.a, d, dst.a), df = Factor(db, s, src.a, d, dst.a);
          return std::min(255u, Div255(s * sf + d * df));
        };
        out = mix(src.a, dst.a) << 24 | mix(src.r, dst.r) << 16 | mix(src.g, dst.g) << 8 |
              mix(src.b, dst.b);
      } else {
        out = src.a << 24 | src.r << 16 | src.g << 8 | src.b;
      }
      uint32_t packed = encode(out);
      if (p.targetLayout.bytes == 2) {
        uint16_t s = uint16_t(packed);
        std::memcpy(cell, &s, 2);
      } else {
        std::memcpy(cell, &packed, 4);
      }
      ++written;
    }
    return written;
  });
}

// ---------------------------------------------------------------------------------------------
// Run loops: the fast form of the row loop for the states the game's renderer sets. A row is
// drawn in runs of kRun pixels (the last run takes what is left, up to 2 kRun - 1); texture
// coordinates and colours are computed perspective-correct at the first and the last pixel of each
// run and stepped linearly in fixed point in between (1/65536 texel, 1/256 of a colour step); the
// level of detail is taken at the first pixel of a run and held over it. Depth is stepped exactly
// as in the general loop, so depth values and depth-test results are the same; texels, filters, the
// stage, alpha test, blending and packing keep the general arithmetic. src/platform/README.md
// states the error bound.

constexpr int64_t kRun = 16;
// How far ahead, in rows, the run loops ask for the target's and the z-buffer's memory.
constexpr int64_t kPrefetchRows = 2;

// Channels in 16-bit lanes, 0x00AA00GG00RR00BB as a 64-bit word (the layout of
// PixelDecoder::lanes), or as lanes 3, 2, 1, 0 of a vector for lane-by-lane products.
using Lanes = uint16_t __attribute__((vector_size(8)));
constexpr uint64_t kLaneLow = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLaneHalf = 0x0080008000800080ull;
constexpr uint64_t kLaneWhite = 0x00FF00FF00FF00FFull;
constexpr uint64_t kColourLanes = 0x0000FFFFFFFFFFFFull;

inline uint64_t LanesOf(uint32_t argb) {
  return uint64_t(argb >> 24) << 48 | uint64_t((argb >> 8) & 255) << 32 |
         uint64_t((argb >> 16) & 255) << 16 | (argb & 255);
}
inline uint32_t ArgbOf(uint64_t lanes) {
  return uint32_t(lanes & 0x00FF00FF) | uint32_t((lanes >> 24) & 0xFF00FF00);
}
inline uint64_t Word(const Lanes& v) {
  uint64_t w;
  std::memcpy(&w, &v, 8);
  return w;
}
inline Lanes Vector(uint64_t w) {
  Lanes v;
  std::memcpy(&v, &w, 8);
  return v;
}
// Lerp on every lane at once: (a x (256 - f) + b x f + 128) / 256, as Lerp.
inline uint64_t LerpLanes(uint64_t a, uint64_t b, uint32_t f) {
  return ((a * (256 - f) + b * f + kLaneHalf) >> 8) & kLaneLow;
}
// Div255 on every lane, for lanes up to 255 x 255.
inline uint64_t Div255Lanes(uint64_t x) {
  x += kLaneHalf;
  return ((x + ((x >> 8) & kLaneLow)) >> 8) & kLaneLow;
}
// Div255(a x b) lane by lane.
inline uint64_t ModulateLanes(uint64_t a, uint64_t b) {
  Lanes p = Vector(a) * Vector(b) + 128;
  return Word((p + (p >> 8)) >> 8);
}
// MODULATE2X: each lane 2ab / 255, rounded as the row loops round it, held at 255.
inline uint64_t Modulate2xLanes(uint64_t a, uint64_t b) {
  uint64_t out = 0;
  for (int lane = 0; lane < 4; ++lane) {
    const uint32_t x = uint32_t(a >> (16 * lane)) & 0xFF, y = uint32_t(b >> (16 * lane)) & 0xFF;
    out |= uint64_t(std::min(255u, (2 * x * y + 127) / 255)) << (16 * lane);
  }
  return out;
}
// Lanes up to 510 held at 255.
inline uint64_t SaturateLanes(uint64_t x) {
  return (x | (((x >> 8) & 0x0001000100010001ull) * 255)) & kLaneLow;
}

// One level of a 16-bit texture wrapped both ways, its sides powers of two. Coordinates come in
// 1/65536 texel of the top level, modulo 2^32; a level `shift` steps down divides them.
struct RunLevel {
  const uint8_t* texels;
  int32_t pitch;
  uint32_t maskU, maskV, shiftU, shiftV;
};

inline uint64_t Fetch(const RunLevel& l, const uint64_t* lanes, uint32_t x, uint32_t y) {
  uint16_t v;
  std::memcpy(&v, l.texels + ptrdiff_t(y) * l.pitch + x * 2, 2);
  return lanes[v];
}

template <bool linear>
[[gnu::always_inline]] inline uint64_t SampleRun(const RunLevel& l, const uint64_t* lanes,
                                                 uint32_t u, uint32_t v) {
  uint32_t lu = u >> l.shiftU, lv = v >> l.shiftV;
  if constexpr (!linear)
    return Fetch(l, lanes, ((lu + 128) >> 16) & l.maskU, ((lv + 128) >> 16) & l.maskV);
  lu += 128 - 32768;  // texel centres at half-texel positions, rounded to 1/256 texel
  lv += 128 - 32768;
  uint32_t x0 = (lu >> 16) & l.maskU;
  uint32_t y0 = (lv >> 16) & l.maskV, y1 = (y0 + 1) & l.maskV;
  uint32_t fx = (lu >> 8) & 255, fy = (lv >> 8) & 255;
  const uint8_t* row0 = l.texels + ptrdiff_t(y0) * l.pitch;
  const uint8_t* row1 = l.texels + ptrdiff_t(y1) * l.pitch;
  uint64_t c00, c10, c01, c11;
  if (x0 < l.maskU) {  // both columns in one read of each row
    uint32_t pair0, pair1;
    std::memcpy(&pair0, row0 + x0 * 2, 4);
    std::memcpy(&pair1, row1 + x0 * 2, 4);
    c00 = lanes[pair0 & 0xFFFF];
    c10 = lanes[pair0 >> 16];
    c01 = lanes[pair1 & 0xFFFF];
    c11 = lanes[pair1 >> 16];
  } else {
    uint32_t x1 = (x0 + 1) & l.maskU;
    uint16_t t00, t10, t01, t11;
    std::memcpy(&t00, row0 + x0 * 2, 2);
    std::memcpy(&t10, row0 + x1 * 2, 2);
    std::memcpy(&t01, row1 + x0 * 2, 2);
    std::memcpy(&t11, row1 + x1 * 2, 2);
    c00 = lanes[t00];
    c10 = lanes[t10];
    c01 = lanes[t01];
    c11 = lanes[t11];
  }
  return LerpLanes(LerpLanes(c00, c10, fx), LerpLanes(c01, c11, fx), fy);
}

enum RunBlend { RunOpaque, RunAlphaBlend, RunAdditive, RunGeneralBlend };
enum AlphaFrom { AlphaFromDiffuse, AlphaFromTexture, AlphaFromProduct };

// What the run loops need besides the triangle, worked out once per triangle.
struct RunSetup {
  bool sampling = false, levelOfDetail = false;
  AlphaFrom alpha = AlphaFromDiffuse;
  bool invertAlpha = false;  // alpha blending with the factors the other way round
  uint32_t srcBlend = 0, destBlend = 0;
  const uint64_t* texelLanes = nullptr;
  uint32_t levelCount = 0;
  // Those past levelCount are never read, so they are not cleared (the first one is).
  RunLevel levels[TextureView::kMaxLevels];
  double scaleU = 0, scaleV = 0;  // top-level texels x 65536
  // The processor's vector loop for these states (null: the portable loop) with the state it
  // reads, and its batched run ends (null: computed one by one); `straightRuns` when the runs can
  // go from the batched ends straight to the vector loop. Worked out with the rest of the set-up,
  // so that the threads drawing a triangle's rows do not each work them out again.
  RunKernel kernel = nullptr;
  RunKernelState kernelState;
  RunPointsKernel points = nullptr, points4 = nullptr;
  bool straightRuns = false;
  RunSetup() { levels[0] = {}; }
  // Back to a fresh set-up's values, for a set-up kept from another draw call's triangle.
  void Clear() {
    sampling = levelOfDetail = invertAlpha = false;
    alpha = AlphaFromDiffuse;
    srcBlend = destBlend = 0;
    texelLanes = nullptr;
    levelCount = 0;
    levels[0] = {};
    scaleU = scaleV = 0;
  }
};

// A value in a fixed-point range that stepping cannot overflow.
inline int64_t FixedFloor(double value) {
  constexpr double kLimit = 2305843009213693952.0;  // 2^61; not a number goes to -2^61
  value = value > -kLimit ? (value < kLimit ? value : kLimit) : -kLimit;
  int64_t whole = int64_t(value);
  return whole - (double(whole) > value ? 1 : 0);
}
// 1 / n for n steps, a hair small so that truncated steps never pass the run's end.
struct RunInverses {
  double of[2 * kRun] = {};
  RunInverses() {
    for (int n = 1; n < 2 * kRun; ++n) of[n] = (1.0 / double(n)) * kRunInverseScale;
  }
};
const RunInverses kInverses;

// A colour channel c (over w, times w) as 8.8 fixed point rounded as `channel` rounds, held in
// [0, 255.996].
inline int32_t ChannelFixed(double c) {
  double f = c * 256.0 + 128.0;
  return f > 0 ? (f < 65535.0 ? int32_t(f) : 65535) : 0;  // not a number gives 0
}

// The pixels of one run, with what the run decided.
struct Run {
  int64_t x, n;
  double z, dz;
  uint32_t u, v;
  int32_t du, dv;
  Lanes diffuse, diffuseStep, specular, specularStep;
  const RunLevel *levelA, *levelB;
  uint32_t mix;
  uint8_t *row, *depthRow;
};

// kUsual: the states of most of the game's faces, known here at compile time: a texture, a
// 16-bit target, a d16 LESSEQUAL depth test.
template <int kModulate, RunBlend kBlend, bool kSpecular, bool kLinear, bool kTwoLevels,
          bool kUsual>
uint64_t DrawRun(const PixelPipeline& p, const RunSetup& s, Run& r) {
  const bool depthOn = kUsual || (p.depth && (p.depthTest || p.depthWrite));
  const bool depthTest = kUsual || p.depthTest, depthWrite = p.depthWrite;
  const bool alphaTest = p.alphaTest;
  const bool lessEqual = kUsual || p.depthFunc == D3DCMP_LESSEQUAL;
  const uint32_t depthFunc = p.depthFunc, alphaFunc = p.alphaFunc;
  const uint32_t depthMask = kUsual ? 0xFFFF : p.depthMask;
  const uint32_t alphaRef = p.alphaRef & 255;
  const double depthScale = double(depthMask), dz = r.dz;
  const bool sampling = kUsual || s.sampling;
  const bool twoBytes = kUsual || p.targetLayout.bytes == 2;
  const AlphaFrom alphaFrom = s.alpha;
  const uint64_t* texelLanes = s.texelLanes;
  const uint64_t* targetLanes = p.targetDecoder->lanes.data();
  const auto& narrow = p.targetDecoder->narrow;
  const RunLevel levelA = *r.levelA;
  const RunLevel levelB = kTwoLevels ? *r.levelB : levelA;
  const uint32_t mix = r.mix;
  const int32_t du = r.du, dv = r.dv;
  const Lanes diffuseStep = r.diffuseStep, specularStep = r.specularStep;
  uint32_t u = r.u, v = r.v;
  Lanes diffuse = r.diffuse, specular = r.specular;
  double z = r.z;
  uint8_t* const row = r.row;
  uint8_t* const depthRow = r.depthRow;
  uint64_t written = 0;
  const int64_t end = r.x + r.n;
  for (int64_t x = r.x; x < end; ++x, z += dz, u += uint32_t(du), v += uint32_t(dv),
               diffuse += diffuseStep, specular += specularStep) {
    uint32_t depthValue = 0;
    uint8_t* depthCell = nullptr;
    if (depthOn) {
      depthCell = depthRow + x * 2;
      depthValue = uint32_t(std::clamp(z, 0.0, 1.0) * depthScale);  // truncated
      if (depthTest) {
        uint16_t stored;
        std::memcpy(&stored, depthCell, 2);
        const uint32_t old = stored & depthMask;
        if (lessEqual ? depthValue > old : !Compare(depthFunc, depthValue, old)) continue;
      }
    }
    uint64_t texel = kLaneWhite;
    if (sampling) {
      texel = SampleRun<kLinear>(levelA, texelLanes, u, v);
      if constexpr (kTwoLevels)
        texel = LerpLanes(texel, SampleRun<kLinear>(levelB, texelLanes, u, v), mix);
    }
    const uint64_t colour = Word(diffuse >> 8);
    const uint64_t product =
        kModulate || alphaFrom == AlphaFromProduct ? ModulateLanes(texel, colour) : 0;
    const uint64_t alpha = alphaFrom == AlphaFromDiffuse   ? colour
                           : alphaFrom == AlphaFromTexture ? texel
                                                           : product;
    const uint64_t modulated = kModulate == 2 ? Modulate2xLanes(texel, colour) : product;
    uint64_t src = ((kModulate ? modulated : colour) & kColourLanes) | (alpha & ~kColourLanes);
    if constexpr (kSpecular) src = SaturateLanes(src + Word(specular >> 8));
    const uint32_t srcAlpha = uint32_t(src >> 48);
    if (alphaTest && !Compare(alphaFunc, srcAlpha, alphaRef)) continue;
    if (depthOn && depthWrite) {
      uint16_t d = uint16_t(depthValue);
      std::memcpy(depthCell, &d, 2);
    }
    uint8_t* cell = row + x * (twoBytes ? 2 : 4);
    uint64_t out = src;
    if constexpr (kBlend != RunOpaque) {
      uint64_t dst;
      if (twoBytes) {
        uint16_t stored;
        std::memcpy(&stored, cell, 2);
        dst = targetLanes[stored];
      } else {
        uint32_t stored;
        std::memcpy(&stored, cell, 4);
        dst = LanesOf((*p.targetDecoder)(stored));
      }
      if constexpr (kBlend == RunAlphaBlend) {
        uint32_t f = s.invertAlpha ? 255 - srcAlpha : srcAlpha;
        out = Div255Lanes(src * f + dst * (255 - f));
      } else if constexpr (kBlend == RunAdditive) {
        out = SaturateLanes(src + dst);
      } else {
        Colour sc = Split(ArgbOf(src)), dc = Split(ArgbOf(dst));
        auto mixChannel = [&](uint32_t sv, uint32_t dv) {
          uint32_t sf = Factor(s.srcBlend, sv, sc.a, dv, dc.a);
          uint32_t df = Factor(s.destBlend, sv, sc.a, dv, dc.a);
          return std::min(255u, Div255(sv * sf + dv * df));
        };
        out = LanesOf(mixChannel(sc.a, dc.a) << 24 | mixChannel(sc.r, dc.r) << 16 |
                      mixChannel(sc.g, dc.g) << 8 | mixChannel(sc.b, dc.b));
      }
    }
    uint32_t packed = narrow[0][out >> 48] | narrow[1][(out >> 16) & 255] |
                      narrow[2][(out >> 32) & 255] | narrow[3][out & 255];
    if (twoBytes) {
      uint16_t half = uint16_t(packed);
      std::memcpy(cell, &half, 2);
    } else {
      std::memcpy(cell, &packed, 4);
    }
    ++written;
  }
  r.z = z;
  return written;
}

template <int kModulate, RunBlend kBlend, bool kSpecular>
uint64_t RunRows(const Triangle& t, const RunSetup& s) {
  const PixelPipeline& p = t.p;
  const TextureView& tex = p.texture;
  const double* ddx = t.ddx;
  const uint32_t last = s.levelCount ? s.levelCount - 1 : 0;
  const bool usual = s.sampling && p.depth && p.depthTest && p.depthBytes == 2 &&
                     p.depthMask == 0xFFFF && p.depthFunc == D3DCMP_LESSEQUAL &&
                     p.targetLayout.bytes == 2;
  constexpr int kColour[4] = {7, 5, 6, 4};  // blue, red, green, alpha: lanes 0 to 3
  const RunKernel kernel = s.kernel;
  const RunKernelState& kernelState = s.kernelState;
  const RunPointsKernel pointsKernel = s.points, pointsKernel4 = s.points4;
  const bool straightRuns = s.straightRuns;
  // Filled afresh for each row and run (made once: clearing them is not free).
  RunPointsRow pointsRow;
  RunKernelSpan span;
  if (straightRuns) {
    const RunLevel& top = s.levels[0];
    span.texels = top.texels;
    span.pitch = top.pitch;
    span.maskU = top.maskU;
    span.maskV = top.maskV;
    span.shiftU = top.shiftU;
    span.shiftV = top.shiftV;
    span.linear = tex.linearMagnify;
    span.limit = p.clip.right;
    span.dz = ddx[1];
    // The specular lanes the runs below leave alone.
    for (int lane = kSpecular ? 3 : 0; lane < 4; ++lane)
      span.specular[lane] = span.specularStep[lane] = 0;
  }
  return ForEachRow(t, [&](int64_t y, int64_t x0, int64_t x1) {
    uint64_t written = 0;
    double a[kAttributes];
    const int attributes = kSpecular ? kAttributes : kPlainAttributes;
    for (int k = 0; k < attributes; ++k)
      a[k] = t.attr0[k] + ddx[k] * (double(x0) - t.fx0) + t.ddy[k] * (double(y) - t.fy0);
    double z = a[1];  // stepped pixel by pixel, as the general loop steps it
    uint8_t* row = p.target + y * p.targetPitch;
    uint8_t* depthRow = p.depth ? p.depth + y * p.depthPitch : nullptr;
    // The same columns a few rows down are asked of the memory now, so that they are in the
    // cache when the triangle gets there (a row of a small triangle is too short for the
    // processor to see the pattern). Only a hint: nothing is read or written. Not into another
    // band's stripe: asking for those lines to write would take them from the thread drawing them.
    if (y + kPrefetchRows <= t.bottom &&
        (p.bandCount <= 1 || (y + kPrefetchRows) / kBandRows == y / kBandRows)) {
      const int64_t bytes = p.targetLayout.bytes;
      const uint8_t* ahead = row + kPrefetchRows * p.targetPitch;
      for (int64_t b = x0 * bytes; b <= x1 * bytes; b += 64) __builtin_prefetch(ahead + b, 1);
      __builtin_prefetch(ahead + x1 * bytes, 1);
      if (depthRow) {
        const uint8_t* depthAhead = depthRow + kPrefetchRows * p.depthPitch;
        for (int64_t b = x0 * p.depthBytes; b <= x1 * p.depthBytes; b += 64)
          __builtin_prefetch(depthAhead + b, 1);
        __builtin_prefetch(depthAhead + x1 * p.depthBytes, 1);
      }
    }

    // The perspective-correct values at a pixel of the row (offset from x0): a run steps from
    // one to the next, and a run's end is the next run's start.
    struct Point {
      bool ok = false;  // rhw above zero
      double w = 0, u = 0, v = 0;
      int64_t fu = 0, fv = 0;
      int32_t colour[4] = {}, specular[3] = {};
    };
    auto evaluate = [&](int64_t offset) {
      Point e;
      const double o = double(offset), q = a[0] + ddx[0] * o;
      if (!(q > 0)) return e;
      e.ok = true;
      e.w = 1.0 / q;
      if (s.sampling) {
        e.u = (a[2] + ddx[2] * o) * e.w;
        e.v = (a[3] + ddx[3] * o) * e.w;
        e.fu = FixedFloor(e.u * s.scaleU);
        e.fv = FixedFloor(e.v * s.scaleV);
      }
      for (int lane = 0; lane < 4; ++lane)
        e.colour[lane] = ChannelFixed((a[kColour[lane]] + ddx[kColour[lane]] * o) * e.w);
      if constexpr (kSpecular)
        for (int lane = 0; lane < 3; ++lane)
          e.specular[lane] =
              ChannelFixed((a[kColour[lane] + 4] + ddx[kColour[lane] + 4] * o) * e.w);
      return e;
    };
    // The run ends of the row are 0, kRun, 2 kRun... and its last pixel; the processor's vector
    // form computes them several at a time, with the same values.
    static_assert(kRun == kRunPixels);
    const RunEnds ends{x1 - x0 + 1 >= 2 * kRun ? (x1 - x0 + 1 - 2 * kRun) / kRun + 1 : 0, x1 - x0};
    RunPoints batch;
    int64_t batchFirst = -1;  // the end index of lane 0 of `batch`
    bool batched = pointsKernel != nullptr;
    if (batched) {
      constexpr int kAttribute[10] = {0, 2, 3, 7, 5, 6, 4, 11, 9, 10};
      for (int k = 0; k < (kSpecular ? 10 : 7); ++k) {
        pointsRow.start[k] = a[kAttribute[k]];
        pointsRow.step[k] = ddx[kAttribute[k]];
      }
      pointsRow.scaleU = s.scaleU;
      pointsRow.scaleV = s.scaleV;
      pointsRow.specular = kSpecular;
    }
    // The values at end j, which lies at `offset`.
    auto endPoint = [&](int64_t j, int64_t offset) {
      if (batched && offset == ends.Offset(j)) {
        if (batchFirst < 0 || j < batchFirst || j >= batchFirst + kRunPointsAtOnce) {
          const uint32_t ok = pointsKernel(pointsRow, ends, j, batch);
          // Lanes past the row repeat its last pixel: every lane is one of the row's ends.
          batched = ok == (1u << kRunPointsAtOnce) - 1;
          batchFirst = j;
        }
        if (batched) {
          const int i = int(j - batchFirst);
          Point e;
          e.ok = true;
          e.w = batch.w[i];
          if (s.sampling) {
            e.u = batch.u[i];
            e.v = batch.v[i];
            e.fu = batch.fu[i];
            e.fv = batch.fv[i];
          }
          for (int lane = 0; lane < 4; ++lane) e.colour[lane] = batch.colour[lane][i];
          if constexpr (kSpecular)
            for (int lane = 0; lane < 3; ++lane) e.specular[lane] = batch.specular[lane][i];
          return e;
        }
      }
      return evaluate(offset);
    };
    int64_t startIndex = 0;  // the end index of `start`, while runs follow the usual ends
    int64_t x = x0;
    if (straightRuns) {
      // Seven runs a batch (eight ends); a batch with an end behind the eye leaves the rest of the
      // row to the loop below.
      span.row = row;
      span.depthRow = depthRow;
      // A row of up to four ends (three runs) takes the four-lane form.
      const bool shortRow = ends.fullRuns <= 2 && pointsKernel4 != pointsKernel;
      while (x <= x1) {
        const int i = int(startIndex % (kRunPointsAtOnce - 1));
        if (i == 0 && (shortRow ? pointsKernel4(pointsRow, ends, startIndex, batch) != 0xF
                                : pointsKernel(pointsRow, ends, startIndex, batch) !=
                                      (1u << kRunPointsAtOnce) - 1)) {
          batched = false;
          break;
        }
        const int64_t n = x1 - x + 1 < 2 * kRun ? x1 - x + 1 : kRun;
        span.x = x;
        span.n = n;
        span.z = z;
        span.u = s.sampling ? uint32_t(batch.fu[i]) : 0;
        span.v = s.sampling ? uint32_t(batch.fv[i]) : 0;
        span.du = s.sampling ? batch.du[i] : 0;
        span.dv = s.sampling ? batch.dv[i] : 0;
        for (int lane = 0; lane < 4; ++lane) {
          span.diffuse[lane] = uint16_t(batch.colour[lane][i]);
          span.diffuseStep[lane] = uint16_t(batch.colourStep[lane][i]);
        }
        if constexpr (kSpecular) {
          for (int lane = 0; lane < 3; ++lane) {
            span.specular[lane] = uint16_t(batch.specular[lane][i]);
            span.specularStep[lane] = uint16_t(batch.specularStep[lane][i]);
          }
        }
        written += kernel(kernelState, span);
        z = span.z;
        x += n;
        ++startIndex;
      }
      if (x > x1) return written;
    }
    Point start = endPoint(startIndex, x - x0);

    while (x <= x1) {
      // A whole run ends where the next one starts; the row's last run ends on its last pixel.
      // Runs of kRun pixels; the last one takes what is left, up to 2 kRun - 1 pixels.
      int64_t n = x1 - x + 1 < 2 * kRun ? x1 - x + 1 : kRun;
      int64_t steps = n == x1 - x + 1 ? n - 1 : kRun;
      Point end = steps ? endPoint(startIndex + 1, x + steps - x0) : start;
      if (!start.ok || !end.ok) {  // only at the rim of a degenerate triangle: pixel by pixel
        batched = false;
        n = 1;
        steps = 0;
        if (!start.ok) {
          ++x;
          z += ddx[1];
          if (x <= x1) start = evaluate(x - x0);
          continue;
        }
        end = start;
      }
      const double inverse = kInverses.of[steps];

      // Texture coordinates and the levels of this run.
      uint32_t u = uint32_t(start.fu), v = uint32_t(start.fv);
      int32_t du = 0, dv = 0;
      const RunLevel* levelA = s.levels;
      const RunLevel* levelB = nullptr;
      uint32_t mix = 0;
      bool linear = tex.linearMagnify;
      if (s.sampling) {
        auto step = [&](int64_t from, int64_t to) {
          double d = double(to - from) * inverse;
          return int32_t(std::clamp(d, -2147483647.0, 2147483647.0));
        };
        du = step(start.fu, end.fu);
        dv = step(start.fv, end.fv);
        if (s.levelOfDetail) {
          // The general loop's level of detail, at the run's first pixel.
          const double us = start.u, vs = start.v, ws = start.w;
          double dudx = (ddx[2] - us * ddx[0]) * ws * double(tex.levels[0].width);
          double dvdx = (ddx[3] - vs * ddx[0]) * ws * double(tex.levels[0].height);
          double dudy = (t.ddy[2] - us * t.ddy[0]) * ws * double(tex.levels[0].width);
          double dvdy = (t.ddy[3] - vs * t.ddy[0]) * ws * double(tex.levels[0].height);
          double span = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
          double lod = span > 1 ? 0.5 * std::log2(span) : 0;
          if (lod > 0) {
            linear = tex.linearMinify;
            if (s.levelCount > 1 && tex.mipFilter == D3DTFP_POINT) {
              levelA = s.levels + uint32_t(std::min(double(last), std::floor(lod + 0.5)));
            } else if (s.levelCount > 1 && tex.mipFilter > D3DTFP_POINT) {
              if (lod >= double(last)) {
                levelA = s.levels + last;
              } else {
                uint32_t level = uint32_t(lod);
                levelA = s.levels + level;
                mix = uint32_t((lod - double(level)) * 256.0 + 0.5);
                if (mix) levelB = levelA + 1;
              }
            }
          }
        }
      }
      // Colours: 8.8 fixed point in lanes, stepped lane by lane.
      Lanes diffuse{}, diffuseStep{}, specular{}, specularStep{};
      for (int lane = 0; lane < 4; ++lane) {
        diffuse[lane] = uint16_t(start.colour[lane]);
        diffuseStep[lane] =
            uint16_t(int32_t(double(end.colour[lane] - start.colour[lane]) * inverse));
      }
      if constexpr (kSpecular) {
        for (int lane = 0; lane < 3; ++lane) {
          specular[lane] = uint16_t(start.specular[lane]);
          specularStep[lane] =
              uint16_t(int32_t(double(end.specular[lane] - start.specular[lane]) * inverse));
        }
      }
      if (steps == kRun && n == kRun) {
        start = end;
        ++startIndex;
      } else if (x + n <= x1) {
        start = evaluate(x + n - x0);
      }

      Run run{x,      n,      z,       ddx[1],      u,        v,
              du,     dv,     diffuse, diffuseStep, specular, specularStep,
              levelA, levelB, mix,     row,         depthRow};
      if (kernel && !levelB &&
          (!s.sampling ||
           KernelCanSample(levelA->texels, levelA->pitch, levelA->maskU, levelA->maskV))) {
        span.texels = levelA->texels;
        span.pitch = levelA->pitch;
        span.maskU = levelA->maskU;
        span.maskV = levelA->maskV;
        span.shiftU = levelA->shiftU;
        span.shiftV = levelA->shiftV;
        span.linear = linear;
        span.row = row;
        span.depthRow = depthRow;
        span.x = x;
        span.n = n;
        span.limit = p.clip.right;
        span.z = z;
        span.dz = ddx[1];
        span.u = u;
        span.v = v;
        span.du = du;
        span.dv = dv;
        for (int lane = 0; lane < 4; ++lane) {
          span.diffuse[lane] = diffuse[lane];
          span.diffuseStep[lane] = diffuseStep[lane];
          span.specular[lane] = specular[lane];
          span.specularStep[lane] = specularStep[lane];
        }
        written += kernel(kernelState, span);
        x += n;
        z = span.z;
        continue;
      }
      if (usual) {
        if (linear)
          written += levelB ? DrawRun<kModulate, kBlend, kSpecular, true, true, true>(p, s, run)
                            : DrawRun<kModulate, kBlend, kSpecular, true, false, true>(p, s, run);
        else
          written += levelB ? DrawRun<kModulate, kBlend, kSpecular, false, true, true>(p, s, run)
                            : DrawRun<kModulate, kBlend, kSpecular, false, false, true>(p, s, run);
      } else {
        if (linear)
          written += levelB ? DrawRun<kModulate, kBlend, kSpecular, true, true, false>(p, s, run)
                            : DrawRun<kModulate, kBlend, kSpecular, true, false, false>(p, s, run);
        else
          written += levelB ? DrawRun<kModulate, kBlend, kSpecular, false, true, false>(p, s, run)
                            : DrawRun<kModulate, kBlend, kSpecular, false, false, false>(p, s, run);
      }
      x += n;
      z = run.z;
    }
    return written;
  });
}

using RunsFunction = uint64_t (*)(const Triangle&, const RunSetup&);

template <int kModulate, RunBlend kBlend>
RunsFunction PickRunsSpecular(bool specular) {
  return specular ? &RunRows<kModulate, kBlend, true> : &RunRows<kModulate, kBlend, false>;
}
template <int kModulate>
RunsFunction PickRunsBlend(RunBlend blend, bool specular) {
  switch (blend) {
    case RunOpaque:
      return PickRunsSpecular<kModulate, RunOpaque>(specular);
    case RunAlphaBlend:
      return PickRunsSpecular<kModulate, RunAlphaBlend>(specular);
    case RunAdditive:
      return PickRunsSpecular<kModulate, RunAdditive>(specular);
    default:
      return PickRunsSpecular<kModulate, RunGeneralBlend>(specular);
  }
}

// The vector loop for the run loop's states (s already set up by PickRuns), for one level, a
// 16-bit target and the usual depth test or none, and the batched run ends.
void PickKernel(const PixelPipeline& p, bool modulate, RunBlend blend, bool specular, RunSetup& s) {
  static const std::vector<RunKernelSet>& kHostKernels = HostRunKernelSets();
  const bool hosted = p.vectorForm < kHostKernels.size();
  const RunKernelPicker pick = hosted ? kHostKernels[p.vectorForm].pick : nullptr;
  s.kernel = nullptr;
  s.points = p.vectorLoops && hosted ? kHostKernels[p.vectorForm].points : nullptr;
  s.points4 = s.points && kHostKernels[p.vectorForm].points4 ? kHostKernels[p.vectorForm].points4
                                                             : s.points;
  RunKernelState& state = s.kernelState;
  if (blend != RunGeneralBlend) {
    const bool depthUsual = p.depth && p.depthTest && p.depthBytes == 2 && p.depthMask == 0xFFFF &&
                            p.depthFunc == D3DCMP_LESSEQUAL;
    const bool depthNone = !p.depth || (!p.depthTest && !p.depthWrite);
    if (p.vectorLoops && pick && p.targetLayout.bytes == 2 && (depthUsual || depthNone) &&
        KernelFormatOf(p.targetLayout, state.target) &&
        (!s.sampling || KernelFormatOf(p.texture.layout, state.texture))) {
      state.modulate = modulate;
      state.alphaFrom = uint32_t(s.alpha);
      state.blend = blend == RunAlphaBlend ? 1 : blend == RunAdditive ? 2 : 0;
      state.invertAlpha = s.invertAlpha;
      state.alphaTest = p.alphaTest;
      state.alphaFunc = p.alphaFunc;
      state.alphaRef = p.alphaRef & 255;
      state.depthWrite = p.depthWrite;
      state.depth = depthUsual;
      state.sampling = s.sampling;
      state.specular = specular;
      s.kernel = pick(state);
    }
  }
  // A triangle whose runs all sample the top level (no level of detail) can go from the batched
  // run ends straight to the vector loop.
  s.straightRuns = s.kernel && s.points && !s.levelOfDetail &&
                   (!s.sampling || KernelCanSample(s.levels[0].texels, s.levels[0].pitch,
                                                   s.levels[0].maskU, s.levels[0].maskV));
}

bool PowerOfTwo(uint32_t n) { return n && !(n & (n - 1)); }
uint32_t Log2(uint32_t n) {
  uint32_t l = 0;
  while (n > 1) n >>= 1, ++l;
  return l;
}

// The run loop for the triangle's states, or null when they need the row loops: fog, a stage
// argument other than the plain texture and diffuse colour, a 32-bit depth buffer, a texture
// that is not 16-bit, wrapped both ways with power-of-two sides, a layout without lane tables.
RunsFunction PickRuns(const PixelPipeline& p, bool specular, RunSetup& s) {
  s.Clear();
  if (p.generalPathOnly || !p.runLoops || p.fog) return nullptr;
  auto readsSpecular = [](uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR; };
  if (readsSpecular(p.colorArg1) || readsSpecular(p.colorArg2) || readsSpecular(p.alphaArg1) ||
      readsSpecular(p.alphaArg2))
    return nullptr;
  if (!p.targetDecoder || (p.targetLayout.bytes == 2 && p.targetDecoder->lanes.empty()))
    return nullptr;
  if (p.depth && (p.depthTest || p.depthWrite) && p.depthBytes != 2) return nullptr;

  auto diffuse = [](uint32_t arg) { return arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT; };
  auto texture = [](uint32_t arg) { return arg == D3DTA_TEXTURE; };
  const bool colourOn = p.colorOp != D3DTOP_DISABLE;
  bool modulate;
  // Twice the product (MODULATE2X, the game's effects' blend colour): the run loop, not the
  // vector loop.
  const bool twice = p.colorOp == D3DTOP_MODULATE2X;
  if (!colourOn || (p.colorOp == D3DTOP_SELECTARG1 && diffuse(p.colorArg1)) ||
      (p.colorOp == D3DTOP_SELECTARG2 && diffuse(p.colorArg2)))
    modulate = false;
  else if ((p.colorOp == D3DTOP_MODULATE || twice) &&
           ((texture(p.colorArg1) && diffuse(p.colorArg2)) ||
            (diffuse(p.colorArg1) && texture(p.colorArg2))))
    modulate = true;
  else
    return nullptr;
  if (!colourOn || p.alphaOp == D3DTOP_DISABLE)
    s.alpha = AlphaFromDiffuse;
  else if (p.alphaOp == D3DTOP_SELECTARG1 || p.alphaOp == D3DTOP_SELECTARG2) {
    uint32_t arg = p.alphaOp == D3DTOP_SELECTARG1 ? p.alphaArg1 : p.alphaArg2;
    if (diffuse(arg))
      s.alpha = AlphaFromDiffuse;
    else if (texture(arg))
      s.alpha = AlphaFromTexture;
    else
      return nullptr;
  } else if (p.alphaOp == D3DTOP_MODULATE && ((texture(p.alphaArg1) && diffuse(p.alphaArg2)) ||
                                              (diffuse(p.alphaArg1) && texture(p.alphaArg2)))) {
    s.alpha = AlphaFromProduct;
  } else {
    return nullptr;
  }

  // Without a texture the texture argument is opaque white, which the loops start from.
  const TextureView& tex = p.texture;
  s.sampling = tex.levelCount && (modulate || s.alpha != AlphaFromDiffuse);
  if (s.sampling) {
    if (!tex.decoder || tex.decoder->lanes.empty() || tex.layout.bytes != 2 ||
        tex.addressU != D3DTADDRESS_WRAP || tex.addressV != D3DTADDRESS_WRAP)
      return nullptr;
    s.levelOfDetail = tex.linearMagnify != tex.linearMinify ||
                      (tex.levelCount > 1 && tex.mipFilter > D3DTFP_NONE);
    const TextureLevel& top = tex.levels[0];
    s.levelCount =
        s.levelOfDetail && tex.levelCount > 1 && tex.mipFilter > D3DTFP_NONE ? tex.levelCount : 1;
    for (uint32_t n = 0; n < s.levelCount; ++n) {
      const TextureLevel& l = tex.levels[n];
      if (!PowerOfTwo(l.width) || !PowerOfTwo(l.height) || l.width > top.width ||
          l.height > top.height || top.width > 65536 || top.height > 65536)
        return nullptr;
      s.levels[n] = {l.texels,
                     l.pitch,
                     l.width - 1,
                     l.height - 1,
                     Log2(top.width) - Log2(l.width),
                     Log2(top.height) - Log2(l.height)};
    }
    s.texelLanes = tex.decoder->lanes.data();
    s.scaleU = double(top.width) * 65536.0;
    s.scaleV = double(top.height) * 65536.0;
  }

  RunBlend blend = RunOpaque;
  if (p.blend) {
    uint32_t sb = p.srcBlend, db = p.destBlend;
    if (sb == D3DBLEND_BOTHSRCALPHA || sb == D3DBLEND_BOTHINVSRCALPHA) {
      db = sb == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
      sb = sb == D3DBLEND_BOTHSRCALPHA ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
    }
    s.srcBlend = sb;
    s.destBlend = db;
    if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_INVSRCALPHA) {
      blend = RunAlphaBlend;
    } else if (sb == D3DBLEND_INVSRCALPHA && db == D3DBLEND_SRCALPHA) {
      blend = RunAlphaBlend;
      s.invertAlpha = true;
    } else if (sb == D3DBLEND_ONE && db == D3DBLEND_ONE) {
      blend = RunAdditive;
    } else if (!(sb == D3DBLEND_ONE && db == D3DBLEND_ZERO)) {
      blend = RunGeneralBlend;
    }
  }
  PickKernel(p, modulate, blend, specular, s);
  if (twice) {
    s.kernel = nullptr;
    s.straightRuns = false;
    return PickRunsBlend<2>(blend, specular);
  }
  return modulate ? PickRunsBlend<1>(blend, specular) : PickRunsBlend<0>(blend, specular);
}

using RowsFunction = uint64_t (*)(const Triangle&);

template <TexturePath kTexture, CombinePath kCombine, bool kDepth16>
RowsFunction PickBlend(bool blend) {
  return blend ? &Rows<kTexture, kCombine, kDepth16, true>
               : &Rows<kTexture, kCombine, kDepth16, false>;
}
template <TexturePath kTexture, CombinePath kCombine>
RowsFunction PickDepth(bool depth16, bool blend) {
  return depth16 ? PickBlend<kTexture, kCombine, true>(blend)
                 : PickBlend<kTexture, kCombine, false>(blend);
}
template <TexturePath kTexture>
RowsFunction PickCombine(CombinePath combine, bool depth16, bool blend) {
  switch (combine) {
    case ModulateTextureDiffuse:
      return PickDepth<kTexture, ModulateTextureDiffuse>(depth16, blend);
    case DiffuseOnly:
      return PickDepth<kTexture, DiffuseOnly>(depth16, blend);
    default:
      return PickDepth<kTexture, GeneralCombine>(depth16, blend);
  }
}

// The row loop for the pipeline's states, chosen once per triangle.
RowsFunction PickRows(const PixelPipeline& p) {
  if (p.generalPathOnly) return &Rows<GeneralTexture, GeneralCombine, false, true>;
  const TextureView& tex = p.texture;
  auto plain = [](uint32_t arg, uint32_t what) { return arg == what; };
  bool colourOn = p.colorOp != D3DTOP_DISABLE;
  bool colourUsesTexture = colourOn && ((p.colorArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                                        (p.colorArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
  bool alphaUsesTexture = colourOn && p.alphaOp != D3DTOP_DISABLE &&
                          ((p.alphaArg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ||
                           (p.alphaArg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE);
  bool sampling = tex.levelCount && (colourUsesTexture || alphaUsesTexture);
  bool levelOfDetail = sampling && (tex.linearMagnify != tex.linearMinify ||
                                    (tex.levelCount > 1 && tex.mipFilter > D3DTFP_NONE));
  TexturePath texture = GeneralTexture;
  if (sampling && !levelOfDetail && tex.decoder && tex.layout.bytes == 2 &&
      tex.addressU == D3DTADDRESS_WRAP && tex.addressV == D3DTADDRESS_WRAP &&
      PowerOfTwo(tex.levels[0].width) && PowerOfTwo(tex.levels[0].height))
    texture = tex.linearMagnify ? LinearWrap16 : PointWrap16;
  CombinePath combine = GeneralCombine;
  if (!colourOn || (p.colorOp == D3DTOP_SELECTARG1 && plain(p.colorArg1, D3DTA_DIFFUSE)) ||
      (p.colorOp == D3DTOP_SELECTARG2 && plain(p.colorArg2, D3DTA_DIFFUSE)))
    combine = DiffuseOnly;
  else if (p.colorOp == D3DTOP_MODULATE && sampling &&
           ((plain(p.colorArg1, D3DTA_TEXTURE) && plain(p.colorArg2, D3DTA_DIFFUSE)) ||
            (plain(p.colorArg1, D3DTA_DIFFUSE) && plain(p.colorArg2, D3DTA_TEXTURE))))
    combine = ModulateTextureDiffuse;
  bool depth16 = p.depth && p.depthBytes == 2 && p.depthTest;
  switch (texture) {
    case PointWrap16:
      return PickCombine<PointWrap16>(combine, depth16, p.blend);
    case LinearWrap16:
      return PickCombine<LinearWrap16>(combine, depth16, p.blend);
    default:
      return PickCombine<GeneralTexture>(combine, depth16, p.blend);
  }
}

// std::llround for the values a drawable vertex gives (below 2^52 in magnitude), without the
// library call: the truncation and the fraction left are exact there.
inline int64_t RoundHalfAway(double value) {
  const int64_t whole = int64_t(value);
  const double fraction = value - double(whole);
  return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

}  // namespace

bool DrawableVertex(const RasterVertex& v) {
  for (double d : {v.x, v.y, v.z, v.rhw, v.u, v.v})
    if (!std::isfinite(d)) return false;
  return std::abs(v.x) < kMaxVertexCoordinate && std::abs(v.y) < kMaxVertexCoordinate && v.rhw > 0;
}

namespace {

// The loop chosen for the pipeline's states and whether the pixels read the specular colour.
struct LoopSetUp {
  RunSetup runs;
  RunsFunction drawRuns = nullptr;
  RowsFunction drawRows = nullptr;
  void Pick(const PixelPipeline& p, bool specular) {
    drawRuns = PickRuns(p, specular, runs);
    drawRows = drawRuns ? nullptr : PickRows(p);
  }
  uint64_t Draw(const Triangle& t) const { return drawRuns ? drawRuns(t, runs) : drawRows(t); }
};
// A triangle ready to draw: its planes and edges, and the loop chosen for the pipeline's states.
struct SetUp : LoopSetUp {
  std::optional<Triangle> t;
};

// Whether the pipeline's band has a row in [top, bottom].
bool BandHasRows(const PixelPipeline& p, int64_t top, int64_t bottom) {
  if (p.bandCount <= 1) return true;
  const int64_t stripe = top / kBandRows, bands = p.bandCount;
  const int64_t ahead = (int64_t(p.band) - stripe % bands + bands) % bands;
  return std::max(top, (stripe + ahead) * kBandRows) <= bottom;
}

// Sets the triangle's planes and edges up in `out`; false when nothing of it is drawn (by the
// pipeline's band, when `ownBand`).
bool SetUpPlanes(const PixelPipeline& p, const RasterVertex& v0, const RasterVertex& v1,
                 const RasterVertex& v2, bool ownBand, std::optional<Triangle>& out) {
  const RasterVertex* v[3] = {&v0, &v1, &v2};
  int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = RoundHalfAway(v[i]->x * kSubPixel);
    Y[i] = RoundHalfAway(v[i]->y * kSubPixel);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  if (area < 0) {  // no culling: both windings are drawn, turned to one orientation
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
  }
  Edge edges[3] = {MakeEdge(X[0], Y[0], X[1], Y[1]), MakeEdge(X[1], Y[1], X[2], Y[2]),
                   MakeEdge(X[2], Y[2], X[0], Y[0])};

  int64_t top = std::max<int64_t>(p.clip.top, CeilDiv(std::min({Y[0], Y[1], Y[2]}), 16));
  int64_t bottom = std::min<int64_t>(p.clip.bottom - 1, FloorDiv(std::max({Y[0], Y[1], Y[2]}), 16));
  int64_t left = std::max<int64_t>(p.clip.left, CeilDiv(std::min({X[0], X[1], X[2]}), 16));
  int64_t right = std::min<int64_t>(p.clip.right - 1, FloorDiv(std::max({X[0], X[1], X[2]}), 16));
  if (top > bottom || left > right) return false;
  // A thread that draws some stripes only leaves at once a triangle with no row in them: the
  // set-up below would be its own time lost.
  if (ownBand && !BandHasRows(p, top, bottom)) return false;

  auto readsSpecular = [](uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_SPECULAR; };
  const bool specularColour = ((v0.specular | v1.specular | v2.specular) & 0xFFFFFF) != 0;
  const bool specular = (p.specular && specularColour) || p.fog || readsSpecular(p.colorArg1) ||
                        readsSpecular(p.colorArg2) || readsSpecular(p.alphaArg1) ||
                        readsSpecular(p.alphaArg2);
  // The specular planes only where a pixel reads them: no loop steps them otherwise.
  const int planes = specular ? kAttributes : kPlainAttributes;

  // Attribute planes over the snapped positions: rhw and z linear in screen space; texture
  // coordinates and colours divided by w, so that they come out perspective-correct.
  double attr[3][kAttributes];
  for (int i = 0; i < 3; ++i) {
    const RasterVertex& s = *v[i];
    double q = s.rhw;
    attr[i][0] = q;
    attr[i][1] = s.z;
    attr[i][2] = s.u * q;
    attr[i][3] = s.v * q;
    attr[i][4] = double(s.diffuse >> 24) * q;
    attr[i][5] = double((s.diffuse >> 16) & 255) * q;
    attr[i][6] = double((s.diffuse >> 8) & 255) * q;
    attr[i][7] = double(s.diffuse & 255) * q;
    attr[i][8] = double(s.specular >> 24) * q;
    attr[i][9] = double((s.specular >> 16) & 255) * q;
    attr[i][10] = double((s.specular >> 8) & 255) * q;
    attr[i][11] = double(s.specular & 255) * q;
  }
  double fx0 = double(X[0]) / kSubPixel, fy0 = double(Y[0]) / kSubPixel;
  double e1x = double(X[1] - X[0]) / kSubPixel, e1y = double(Y[1] - Y[0]) / kSubPixel;
  double e2x = double(X[2] - X[0]) / kSubPixel, e2y = double(Y[2] - Y[0]) / kSubPixel;
  double det = e1x * e2y - e2x * e1y;
  double ddx[kAttributes], ddy[kAttributes];
  for (int k = 0; k < planes; ++k) {
    double d1 = attr[1][k] - attr[0][k], d2 = attr[2][k] - attr[0][k];
    ddx[k] = (d1 * e2y - d2 * e1y) / det;
    ddy[k] = (d2 * e1x - d1 * e2x) / det;
  }

  Triangle& t = out.emplace(p, top, bottom, left, right, fx0, fy0);
  t.specular = specular;
  for (int k = 0; k < planes; ++k) {
    t.attr0[k] = attr[0][k];
    t.ddx[k] = ddx[k];
    t.ddy[k] = ddy[k];
  }
  t.edges[0] = edges[0];
  t.edges[1] = edges[1];
  t.edges[2] = edges[2];
  return true;
}

}  // namespace

uint64_t DrawTriangle(const PixelPipeline& p, const RasterVertex& v0, const RasterVertex& v1,
                      const RasterVertex& v2) {
  SetUp s;
  if (!SetUpPlanes(p, v0, v1, v2, true, s.t)) return 0;
  s.Pick(p, s.t->specular);
  return s.Draw(*s.t);
}

struct PreparedTriangles::Item {
  enum : uint8_t { kEmpty, kBusy, kReady };
  std::optional<Triangle> t;  // empty: nothing of it is drawn
  std::atomic<uint8_t> state{kEmpty};
};

// The loop depends on the call's states and, through the specular colour, on the triangle: both
// choices are made once per call.
struct PreparedTriangles::Loops {
  LoopSetUp plain, specular;
};

PreparedTriangles::PreparedTriangles() : m_loops(std::make_unique<Loops>()) {}
PreparedTriangles::~PreparedTriangles() = default;

void PreparedTriangles::Reset(size_t count, const PixelPipeline& pipeline) {
  m_pipeline = &pipeline;
  if (count > m_capacity) {
    m_items = std::make_unique<Item[]>(count);
    m_capacity = count;
  }
  for (size_t i = 0; i < count; ++i)
    m_items[i].state.store(Item::kEmpty, std::memory_order_relaxed);
  m_loops->plain.Pick(pipeline, false);
  m_loops->specular.Pick(pipeline, true);
}

uint64_t PreparedTriangles::Draw(size_t i, const PixelPipeline& band, const RasterVertex& v0,
                                 const RasterVertex& v1, const RasterVertex& v2) {
  Item& item = m_items[i];
  uint8_t state = item.state.load(std::memory_order_acquire);
  if (state == Item::kEmpty &&
      item.state.compare_exchange_strong(state, Item::kBusy, std::memory_order_acquire)) {
    // Every row of the triangle, whichever band draws it.
    if (!SetUpPlanes(*m_pipeline, v0, v1, v2, false, item.t)) item.t.reset();
    item.state.store(Item::kReady, std::memory_order_release);
    state = Item::kReady;
  }
  // Another band is setting it up: rather than wait, set it up here as alone.
  if (state != Item::kReady) return DrawTriangle(band, v0, v1, v2);
  if (!item.t || !BandHasRows(band, item.t->top, item.t->bottom)) return 0;
  const Triangle t(*item.t, band);
  return (t.specular ? m_loops->specular : m_loops->plain).Draw(t);
}

}  // namespace platform
