#include "platform/sprites/SpriteLibrary.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/sprites/SpriteBank.h"

namespace platform::sprites {

namespace {

// The screen the library was started for; 16-bit r5g6b5 until told otherwise.
uint8_t g_mode = 0;

SpriteLibraryRecord g_record;

// The part of a frame that shows on a target, in target and frame coordinates.
struct Placement {
  int32_t left = 0, top = 0, right = -1, bottom = -1;  // target, inclusive
  uint32_t frameX = 0, frameY = 0;                     // frame texel at (left, top)
};

bool Place(const FrameView& view, const SprTarget& target, int32_t x, int32_t y, Placement& out) {
  int64_t left, top;
  if (x == kUseBankPosition && y == kUseBankPosition) {
    left = view.hotX;
    top = view.hotY;
  } else {
    left = int64_t(x) - view.hotX;
    top = int64_t(y) - view.hotY;
  }
  const int64_t right = left + int64_t(view.width) - 1, bottom = top + int64_t(view.height) - 1;
  const int64_t l = std::max<int64_t>(left, target.left), t = std::max<int64_t>(top, target.top);
  const int64_t r = std::min<int64_t>(right, target.right);
  const int64_t b = std::min<int64_t>(bottom, target.bottom);
  if (view.width == 0 || view.height == 0 || r < l || b < t) return false;
  out.left = int32_t(l);
  out.top = int32_t(t);
  out.right = int32_t(r);
  out.bottom = int32_t(b);
  out.frameX = uint32_t(l - left);
  out.frameY = uint32_t(t - top);
  return true;
}

inline uint32_t Load32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

// One channel of 8 bits mixed by alpha, rounded to nearest.
inline uint32_t Mix(uint32_t source, uint32_t destination, uint32_t alpha) {
  return (source * alpha + destination * (255 - alpha) + 127) / 255;
}

// Target pixel kinds: packing an ARGB word and reading a pixel back as 8-bit channels (narrow
// channels widened by repeating their top bits).
struct R5G6B5 {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    return Pixel((c >> 8 & 0xF800) | (c >> 5 & 0x07E0) | (c >> 3 & 0x001F));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 11 & 31, g = p >> 5 & 63, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
  }
};
struct R5G5B5 {
  using Pixel = uint16_t;
  static Pixel Pack(uint32_t c) {
    return Pixel((c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F));
  }
  static uint32_t Unpack(Pixel p) {
    const uint32_t r = p >> 10 & 31, g = p >> 5 & 31, b = p & 31;
    return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
  }
};
struct X8R8G8B8 {
  using Pixel = uint32_t;
  static Pixel Pack(uint32_t c) { return c & 0x00FFFFFF; }
  static uint32_t Unpack(Pixel p) { return p & 0x00FFFFFF; }
};

template <class Kind>
void DrawFrame(const FrameView& view, const SprTarget& target, const Placement& at) {
  using Pixel = typename Kind::Pixel;
  const int32_t n = at.right - at.left + 1;
  for (int32_t row = at.top; row <= at.bottom; ++row) {
    const uint8_t* src =
        view.pixels + (size_t(at.frameY + uint32_t(row - at.top)) * view.width + at.frameX) * 4;
    Pixel* dst = static_cast<Pixel*>(target.pixels) + int64_t(row) * target.pitch + at.left;
    int32_t i = 0;
    while (i < n) {
      const uint32_t alpha = src[4 * i + 3];
      if (alpha == 0) {
        do ++i;
        while (i < n && src[4 * i + 3] == 0);
      } else if (alpha == 255) {
        // Opaque runs are the bulk of a frame: a loop without branches, which the compiler
        // widens.
        int32_t end = i + 1;
        while (end < n && src[4 * end + 3] == 255) ++end;
        for (; i < end; ++i) dst[i] = Kind::Pack(Load32(src + 4 * i));
      } else {
        const uint32_t s = Load32(src + 4 * i), d = Kind::Unpack(dst[i]);
        const uint32_t r = Mix(s >> 16 & 255, d >> 16 & 255, alpha);
        const uint32_t g = Mix(s >> 8 & 255, d >> 8 & 255, alpha);
        const uint32_t b = Mix(s & 255, d & 255, alpha);
        dst[i] = Kind::Pack(r << 16 | g << 8 | b);
        ++i;
      }
    }
  }
}

int8_t SprDllInit(const char* processor, const uint8_t* screen, int32_t option) {
  ++g_record.inits;
  std::memset(g_record.processor, 0, sizeof g_record.processor);
  if (processor) std::strncpy(g_record.processor, processor, sizeof g_record.processor - 1);
  g_record.option = option;
  if (!screen) return -1;
  std::memcpy(g_record.screen, screen, kScreenDescriptionSize);
  if (screen[0] > 2) return 1;
  g_mode = screen[0];
  return 0;
}

void SprDllFree() { ++g_record.frees; }

int32_t AffSpr(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y, int32_t frame) {
  FrameView view;
  if (!target || !target->pixels || !GetFrame(bank, frame, view)) return 0;
  Placement at;
  if (!Place(view, *target, x, y, at)) return 1;
  switch (g_mode) {
    case 1:
      DrawFrame<R5G5B5>(view, *target, at);
      break;
    case 2:
      DrawFrame<X8R8G8B8>(view, *target, at);
      break;
    default:
      DrawFrame<R5G6B5>(view, *target, at);
      break;
  }
  return 1;
}

int32_t GetSprZ(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y, int32_t frame,
                int32_t* rectangle) {
  if (!rectangle) return 0;
  rectangle[0] = rectangle[1] = 0;
  rectangle[2] = rectangle[3] = -1;
  FrameView view;
  if (!target || !GetFrame(bank, frame, view)) return 0;
  Placement at;
  if (Place(view, *target, x, y, at)) {
    rectangle[0] = at.left;
    rectangle[1] = at.top;
    rectangle[2] = at.right;
    rectangle[3] = at.bottom;
  }
  return 1;
}

int32_t GetSprT(uint8_t* bank, int32_t frame, int32_t* size) {
  if (!size) return 0;
  FrameView view;
  const bool ok = GetFrame(bank, frame, view);
  size[0] = int32_t(view.width);
  size[1] = int32_t(view.height);
  return ok ? 1 : 0;
}

int32_t GetNbSpr(uint8_t* bank) { return FrameCount(bank); }

int32_t GetSprOff(uint8_t* bank, int32_t frame, int32_t* offset) {
  if (!offset) return 0;
  FrameView view;
  const bool ok = GetFrame(bank, frame, view);
  offset[0] = view.hotX;
  offset[1] = view.hotY;
  return ok ? 1 : 0;
}

// Frames are converted as they are drawn: the bank stays as loaded.
int32_t ConvPal32(uint8_t* data) {
  g_record.convertPalette32 = data;
  return 1;
}
int32_t ConvPal16(uint8_t* data) {
  g_record.convertPalette16 = data;
  return 1;
}
int32_t ConvSpr3264(uint8_t* data) {
  g_record.convert64 = data;
  return 1;
}

// The entry points the game binds but never calls: they answer 0 and draw nothing.
int32_t NotProvided() { return 0; }

template <class F>
ProcAddress Address(F function) {
  return reinterpret_cast<ProcAddress>(function);
}

}  // namespace

ModuleExports SpriteLibraryExports() {
  const ProcAddress none = Address(&NotProvided);
  return {
      {"SprDll_Init", Address(&SprDllInit)},
      {"SprDll_Free", Address(&SprDllFree)},
      {"AFF_SPR", Address(&AffSpr)},
      {"AFF_SPRZOOM", none},
      {"AFF_SPW", none},
      {"AFF_SPRTRS50", none},
      {"AFF_SPRTRS", none},
      {"AFF_SPRALPHA", none},
      {"AFF_SPRECL", none},
      {"AFF_SPROMB", none},
      {"SPR_CONVPAL32", Address(&ConvPal32)},
      {"SPR_CONVPAL16", Address(&ConvPal16)},
      {"GET_SPRZ", Address(&GetSprZ)},
      {"GET_SPWZ", none},
      {"GET_SPRT", Address(&GetSprT)},
      {"MOD_SPROFF", none},
      {"GET_SPROFF", Address(&GetSprOff)},
      {"GET_NBSPR", Address(&GetNbSpr)},
      {"CONV_SPR32_64", Address(&ConvSpr3264)},
      {"SPR_RESTOPAL", none},
      {"SPR_SAVPAL", none},
      {"SPR_OMBREPAL", none},
      {"SPR_REPAL", none},
      {"SPR_COLLISION", none},
      {"SPW_COLLISION", none},
  };
}

SpriteLibraryRecord& LastSpriteLibraryCalls() { return g_record; }

void ResetSpriteLibraryRecord() { g_record = SpriteLibraryRecord{}; }

}  // namespace platform::sprites
