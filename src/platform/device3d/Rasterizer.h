#pragma once
// The triangle rasterizer of the reference 3D device: coverage with the top-left fill rule and
// pixel centres at integer coordinates, perspective-correct texture coordinates and colours,
// texture stage 0, alpha test, depth test and blending into the render target.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/DisplayTypes.h"

namespace platform {

// Where a channel sits in a pixel: `width` bits from bit `shift` (width 0: absent).
struct ChannelPlace {
  uint32_t shift = 0, width = 0;
};
struct PixelLayout {
  ChannelPlace a, r, g, b;
  uint32_t bytes = 0;  // 2 or 4
};
// The layout of an RGB format of 16 or 32 bits; false for every other format.
bool LayoutOf(const DDPixelFormat& format, PixelLayout& out);
// A pixel into 8-bit channels 0xAARRGGBB (narrow channels are widened by repeating their bits,
// a format without alpha reads opaque) and back (each channel keeps its top bits).
uint32_t DecodePixel(const PixelLayout& layout, uint32_t pixel);
uint32_t EncodePixel(const PixelLayout& layout, uint32_t argb);

// DecodePixel (and EncodePixel) through small per-channel tables, for layouts whose channels have
// at most 8 bits.
struct PixelDecoder {
  uint32_t shift[4] = {}, mask[4] = {};  // alpha, red, green, blue
  uint8_t widen[4][256] = {};
  uint32_t narrow[4][256] = {};  // an 8-bit channel in its place, as EncodePixel packs it
  // For a 16-bit layout, every pixel value already widened, its channels in 16-bit lanes
  // 0x00AA00GG00RR00BB (alpha, green, red, blue from the top), ready for the run loops' lane
  // arithmetic; empty for 32-bit layouts.
  std::vector<uint64_t> lanes;
  // False when a channel is wider than 8 bits (DecodePixel serves those).
  bool Build(const PixelLayout& layout);
  uint32_t operator()(uint32_t pixel) const {
    return uint32_t(widen[0][(pixel >> shift[0]) & mask[0]]) << 24 |
           uint32_t(widen[1][(pixel >> shift[1]) & mask[1]]) << 16 |
           uint32_t(widen[2][(pixel >> shift[2]) & mask[2]]) << 8 |
           uint32_t(widen[3][(pixel >> shift[3]) & mask[3]]);
  }
};

// One level of a texture's mip chain.
struct TextureLevel {
  const uint8_t* texels = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;
};

// The texture of stage 0 as the rasterizer samples it.
struct TextureView {
  static constexpr uint32_t kMaxLevels = 16;
  TextureLevel levels[kMaxLevels];
  uint32_t levelCount = 0;  // 0: no texture, the texture argument is opaque white
  PixelLayout layout;
  const PixelDecoder* decoder = nullptr;  // null: DecodePixel
  uint32_t addressU = 1, addressV = 1;    // D3DTADDRESS_*
  uint32_t border = 0;
  bool linearMagnify = false, linearMinify = false;
  uint32_t mipFilter = 1;  // D3DTFP_*
};

// Everything one draw call reads: the target, the depth buffer, the clip rectangle and the
// states that take part in drawing.
struct PixelPipeline {
  uint8_t* target = nullptr;
  int32_t targetPitch = 0;
  PixelLayout targetLayout;
  const PixelDecoder* targetDecoder = nullptr;  // null: DecodePixel
  uint8_t* depth = nullptr;                     // null: no depth test, no depth writes
  int32_t depthPitch = 0;
  uint32_t depthBytes = 2;
  uint32_t depthMask = 0xFFFF;
  Rect clip;  // inside the target and the depth buffer
  // Rows are dealt out to `bandCount` threads in stripes of kBandRows: this pipeline draws the
  // stripes whose number modulo bandCount is `band`. A pixel's value never depends on the band.
  uint32_t bandCount = 1, band = 0;
  // Draw with the general row loop only, whatever the states: tests compare the loops made for
  // the game's usual states against it.
  bool generalPathOnly = false;
  // Draw with the run loops where the states allow (texture coordinates and colours stepped
  // linearly between perspective-correct points; see src/platform/README.md); false keeps every
  // pixel on the exact arithmetic of the row loops.
  bool runLoops = true;
  // Let the run loops use the processor's vector instructions where it has them (the same
  // pixels, eight at a time); false keeps them on their portable form.
  bool vectorLoops = true;
  // Which of the processor's vector forms (HostRunKernelSets(): 0 the fastest, 1 the next...);
  // one past the last draws with the portable loops. Tests and benchmarks compare them.
  uint32_t vectorForm = 0;

  bool depthTest = false, depthWrite = false;
  uint32_t depthFunc = 4;
  bool alphaTest = false;
  uint32_t alphaRef = 0, alphaFunc = 8;
  bool blend = false;
  uint32_t srcBlend = 2, destBlend = 1;
  uint32_t colorOp = 4, colorArg1 = 2, colorArg2 = 1;
  uint32_t alphaOp = 2, alphaArg1 = 2, alphaArg2 = 1;
  uint32_t textureFactor = 0xFFFFFFFF;
  // After stage 0: the vertex specular colour added (per channel, held at 255), then the colour
  // mixed toward fogColor by the specular alpha (255 keeps the colour, 0 gives the fog colour).
  bool specular = false, fog = false;
  uint32_t fogColor = 0;
  TextureView texture;
};

// The height of one stripe of rows drawn by one thread.
constexpr int64_t kBandRows = 8;

struct RasterVertex {
  double x = 0, y = 0, z = 0, rhw = 1;
  uint32_t diffuse = 0xFFFFFFFF, specular = 0;
  double u = 0, v = 0;
};

// Vertex positions are accepted within this distance of the origin (in pixels).
constexpr double kMaxVertexCoordinate = 16777216.0;  // 2^24: edge products stay in 64 bits
// Whether a vertex can be drawn: finite values, positions within the limit, rhw above zero.
bool DrawableVertex(const RasterVertex& v);

// Draws one triangle (either winding). The vertices must be drawable. Returns the pixels written.
uint64_t DrawTriangle(const PixelPipeline& pipeline, const RasterVertex& v0, const RasterVertex& v1,
                      const RasterVertex& v2);

// The triangles of one draw call, each set up once (planes, edges, loop chosen) by the first band
// that comes to it and then drawn by every band over its own rows: the same pixels as
// DrawTriangle, without each thread paying for the set-up of every triangle it draws a row of.
class PreparedTriangles {
 public:
  PreparedTriangles();
  ~PreparedTriangles();
  PreparedTriangles(const PreparedTriangles&) = delete;
  PreparedTriangles& operator=(const PreparedTriangles&) = delete;

  // Room for `count` triangles, none set up, for a draw call with the pipeline's states (the
  // pipeline outlives the Draw calls); called before the bands start.
  void Reset(size_t count, const PixelPipeline& pipeline);
  // Draws triangle `i` (drawable vertices, the same for every band) over the rows of `band`'s
  // stripes; `band` has the states of every other band of this draw call. Bands may call it
  // at the same time.
  uint64_t Draw(size_t i, const PixelPipeline& band, const RasterVertex& v0, const RasterVertex& v1,
                const RasterVertex& v2);

 private:
  struct Item;
  struct Loops;
  std::unique_ptr<Item[]> m_items;
  std::unique_ptr<Loops> m_loops;
  size_t m_capacity = 0;
  const PixelPipeline* m_pipeline = nullptr;
};

}  // namespace platform
