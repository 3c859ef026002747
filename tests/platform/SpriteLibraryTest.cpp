// Our sprite library: bank checks, and pixel probes of drawing in the three screen modes, at a
// position and at the hot-spot pair, clipped on every side, with transparent and half-alpha
// texels; the measured zone is the area the drawing changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/Library.h"
#include "platform/sprites/SpriteBank.h"
#include "platform/sprites/SpriteLibrary.h"

namespace {

using namespace platform::sprites;

template <class F>
F Export(const char* name) {
  for (const auto& [exportName, address] : SpriteLibraryExports())
    if (exportName == name) return reinterpret_cast<F>(address);
  return nullptr;
}

const auto Init = Export<SprDll_InitProc>("SprDll_Init");
const auto Draw = Export<AFF_SPRProc>("AFF_SPR");
const auto Zone = Export<GET_SPRZProc>("GET_SPRZ");
const auto Size = Export<GET_SPRTProc>("GET_SPRT");
const auto Count = Export<GET_NBSPRProc>("GET_NBSPR");
const auto Offset = Export<GET_SPROFFProc>("GET_SPROFF");

void StartFor(uint8_t mode) {
  const uint8_t bits[3][7] = {{0, 0, 5, 0, 6, 0, 5}, {1, 0, 5, 0, 5, 0, 5}, {2, 0, 8, 0, 8, 0, 8}};
  ASSERT_EQ(Init("PentiumII", bits[mode], 0), 0);
}

// A target of w x h pixels of 2 or 4 bytes, every pixel `fill`.
struct Target {
  int width, height, bytes;
  std::vector<uint8_t> pixels;
  Target(int w, int h, int b, uint32_t fill) : width(w), height(h), bytes(b), pixels(w * h * b) {
    for (int i = 0; i < w * h; ++i) Set(i % w, i / w, fill);
  }
  uint32_t At(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, &pixels[(y * width + x) * bytes], bytes);
    return v;
  }
  void Set(int x, int y, uint32_t v) { std::memcpy(&pixels[(y * width + x) * bytes], &v, bytes); }
  SprTarget Whole() { return Clip(0, height - 1, 0, width - 1); }
  SprTarget Clip(int top, int bottom, int left, int right) {
    SprTarget t;
    t.pixels = pixels.data();
    t.pitch = width;
    t.top = top;
    t.bottom = bottom;
    t.left = left;
    t.right = right;
    return t;
  }
};

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kClear = 0x00FFFFFF, kHalfWhite = 0x80FFFFFF;

// 3 x 2, hot spot (1, 1): red, transparent, half white / green, blue, transparent.
std::vector<uint8_t> MixedBank() {
  BankFrame f;
  f.hotX = 1;
  f.hotY = 1;
  f.width = 3;
  f.height = 2;
  f.argb = {kRed, kClear, kHalfWhite, kGreen, kBlue, 0};
  return BuildBank(0, {f});
}

TEST(SpriteLibraryDraw, EachScreenModePacksOpaqueKeepsClearAndBlendsHalfAlpha) {
  struct Case {
    uint8_t mode;
    int bytes;
    uint32_t red, green, blue, half;
  } cases[] = {
      {0, 2, 0xF800, 0x07E0, 0x001F, 0x8410},
      {1, 2, 0x7C00, 0x03E0, 0x001F, 0x4210},
      {2, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080},
  };
  std::vector<uint8_t> bank = MixedBank();
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    StartFor(c.mode);
    // At (5, 4) the top-left goes to (4, 3); with the hot-spot pair it goes to (1, 1).
    for (auto [x, y, left, top] : {std::tuple{5, 4, 4, 3}, std::tuple{INT_MIN, INT_MIN, 1, 1}}) {
      Target target(10, 8, c.bytes, 0);
      SprTarget t = target.Whole();
      EXPECT_NE(Draw(bank.data(), &t, x, y, 0), 0);
      EXPECT_EQ(target.At(left, top), c.red);
      EXPECT_EQ(target.At(left + 1, top), 0u);
      EXPECT_EQ(target.At(left + 2, top), c.half);
      EXPECT_EQ(target.At(left, top + 1), c.green);
      EXPECT_EQ(target.At(left + 1, top + 1), c.blue);
      EXPECT_EQ(target.At(left + 2, top + 1), 0u);
      int changed = 0;
      for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 10; ++px) changed += target.At(px, py) != 0;
      EXPECT_EQ(changed, 4);
    }
  }
}

TEST(SpriteLibraryDraw, HalfAlphaMixesWithWhatIsThere) {
  StartFor(0);
  std::vector<uint8_t> bank = MixedBank();
  Target target(4, 4, 2, 0x001F);  // blue under the half-white texel
  SprTarget t = target.Whole();
  Draw(bank.data(), &t, 1, 1, 0);
  // red and green (255 * 128 + 0 * 127 + 127) / 255 = 128, blue (255 * 128 + 255 * 127) / 255.
  EXPECT_EQ(target.At(2, 0), uint32_t(16 << 11 | 32 << 5 | 31));
}

// An opaque 4 x 3 frame of distinct texels with its hot spot at (1, 2).
std::vector<uint8_t> OpaqueBank() {
  BankFrame f;
  f.hotX = 1;
  f.hotY = 2;
  f.width = 4;
  f.height = 3;
  for (uint32_t i = 0; i < 12; ++i) f.argb.push_back(0xFF000000 | (i + 1) << 3);
  return BuildBank(0, {f});
}

TEST(SpriteLibraryDraw, ClipsOnEverySideAndTheZoneIsWhatChanged) {
  StartFor(0);
  std::vector<uint8_t> bank = OpaqueBank();
  struct Case {
    int x, y;                      // position; the frame's top-left is (x - 1, y - 2)
    int top, bottom, left, right;  // clip area
  } cases[] = {
      {4, 4, 0, 7, 0, 9},            // inside
      {0, 3, 0, 7, 0, 9},            // cut at the left
      {9, 3, 0, 7, 0, 9},            // cut at the right
      {4, 1, 0, 7, 0, 9},            // cut at the top
      {4, 8, 0, 7, 0, 9},            // cut at the bottom
      {4, 4, 3, 3, 4, 4},            // a one-pixel clip area
      {4, 4, 2, 6, 5, 8},            // a clip area over part of the frame
      {-20, 4, 0, 7, 0, 9},          // off to the left
      {4, 30, 0, 7, 0, 9},           // off the bottom
      {4, 4, 5, 4, 0, 9},            // an empty clip area
      {INT_MIN + 1, 4, 0, 7, 0, 9},  // far off, without overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " clip " << c.top << " " << c.bottom
                                    << " " << c.left << " " << c.right);
    Target target(10, 8, 2, 0xFFFF);
    SprTarget t = target.Clip(c.top, c.bottom, c.left, c.right);
    int32_t zone[4];
    EXPECT_EQ(Zone(bank.data(), &t, c.x, c.y, 0, zone), 1);
    Draw(bank.data(), &t, c.x, c.y, 0);

    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (int py = 0; py < 8; ++py)
      for (int px = 0; px < 10; ++px) {
        const int64_t fx = int64_t(px) - (int64_t(c.x) - 1), fy = int64_t(py) - (c.y - 2);
        const bool inside = fx >= 0 && fx < 4 && fy >= 0 && fy < 3 && px >= c.left &&
                            px <= c.right && py >= c.top && py <= c.bottom;
        const uint32_t expected = inside ? uint32_t(fy * 4 + fx + 1) : 0xFFFF;
        ASSERT_EQ(target.At(px, py), expected) << px << "," << py;
        if (inside) {
          minX = std::min(minX, px);
          minY = std::min(minY, py);
          maxX = std::max(maxX, px);
          maxY = std::max(maxY, py);
        }
      }
    if (minX == INT_MAX) {
      EXPECT_EQ(std::vector<int32_t>(zone, zone + 4), (std::vector<int32_t>{0, 0, -1, -1}));
    } else {
      EXPECT_EQ(std::vector<int32_t>(zone, zone + 4),
                (std::vector<int32_t>{minX, minY, maxX, maxY}));
    }
  }
}

TEST(SpriteLibraryQueries, SizesOffsetsCountsAndFramesOutOfRange) {
  BankFrame a, b;
  a.width = 2;
  a.height = 1;
  a.argb = {kRed, kRed};
  a.hotX = -3;
  a.hotY = 7;
  b.width = 1;
  b.height = 3;
  b.argb = {kBlue, kBlue, kBlue};
  std::vector<uint8_t> bank = BuildBank(SPR_FLAG_PALETTE32 | SPR_FLAG_PALETTE16, {a, b});
  EXPECT_EQ(Count(bank.data()), 2);
  int32_t pair[2];
  EXPECT_EQ(Size(bank.data(), 1, pair), 1);
  EXPECT_EQ(pair[0], 1);
  EXPECT_EQ(pair[1], 3);
  EXPECT_EQ(Offset(bank.data(), 0, pair), 1);
  EXPECT_EQ(pair[0], -3);
  EXPECT_EQ(pair[1], 7);

  StartFor(0);
  Target target(4, 4, 2, 0x1234);
  SprTarget t = target.Whole();
  for (int32_t frame : {-1, 2, INT_MAX}) {
    EXPECT_EQ(Draw(bank.data(), &t, 1, 1, frame), 0);
    EXPECT_EQ(Size(bank.data(), frame, pair), 0);
    EXPECT_EQ(pair[0], 0);
    int32_t zone[4];
    Zone(bank.data(), &t, 1, 1, frame, zone);
    EXPECT_EQ(zone[2], -1);
  }
  for (uint8_t byte : target.pixels) EXPECT_TRUE(byte == 0x34 || byte == 0x12);
}

void Put32(std::vector<uint8_t>& bank, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bank[at + i] = uint8_t(value >> (8 * i));
}

TEST(SpriteBankCheck, RefusesEveryBankThatCouldBeReadPast) {
  BankFrame f;
  f.width = 2;
  f.height = 2;
  f.argb = {kRed, kGreen, kBlue, kRed};
  const std::vector<uint8_t> good = BuildBank(0, {f, f});
  ASSERT_TRUE(CheckBank(good.data(), good.size()));
  // No palettes: the frames area is at 4, its offsets at 16 and 20, frame 0 at 24, frame 1 at 52.
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&);
  } cases[] = {
      {"cut inside the last frame", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"cut before the frames header", [](std::vector<uint8_t>& b) { b.resize(10); }},
      {"only a flags word", [](std::vector<uint8_t>& b) { b.resize(4); }},
      {"palettes flagged but absent", [](std::vector<uint8_t>& b) { b[0] |= 0x4; }},
      {"second palette flagged but absent", [](std::vector<uint8_t>& b) { b[0] |= 0x8; }},
      {"wrong tag", [](std::vector<uint8_t>& b) { b[4] = 'X'; }},
      {"area longer than the data",
       [](std::vector<uint8_t>& b) { Put32(b, 8, uint32_t(b.size())); }},
      {"area length below its header", [](std::vector<uint8_t>& b) { Put32(b, 8, 4); }},
      {"more frames than offsets fit", [](std::vector<uint8_t>& b) { Put32(b, 12, 0xFFFFFFFF); }},
      {"offset into the offset table", [](std::vector<uint8_t>& b) { Put32(b, 16, 12); }},
      {"offset past the area", [](std::vector<uint8_t>& b) { Put32(b, 20, 0xFFFFFFF0); }},
      {"last frame larger than the area",
       [](std::vector<uint8_t>& b) { b[24 + 28 + 8] = 3; }},  // frame 1's width 2 -> 3
      {"frame of 65535 x 65535",
       [](std::vector<uint8_t>& b) { std::memset(&b[4 + 20 + 8], 0xFF, 4); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bank = good;
    c.damage(bank);
    EXPECT_FALSE(CheckBank(bank.data(), bank.size())) << c.what;
  }
  EXPECT_FALSE(CheckBank(nullptr, 100));
  const std::vector<uint8_t> empty = BuildBank(SPR_FLAG_PALETTE32, {});
  EXPECT_TRUE(CheckBank(empty.data(), empty.size()));
  EXPECT_EQ(FrameCount(empty.data()), 0);
}

TEST(SpriteBankCheck, EveryCallChecksItsFrameAgainstTheAreaLength) {
  // A bank changed in memory after it was loaded: the frame no longer fits its area.
  BankFrame f;
  f.width = 2;
  f.height = 1;
  f.argb = {kRed, kRed};
  std::vector<uint8_t> bank = BuildBank(0, {f});
  Put32(bank, 8, 20);  // the area now ends inside the frame's header
  StartFor(0);
  Target target(4, 4, 2, 0);
  SprTarget t = target.Whole();
  EXPECT_EQ(Draw(bank.data(), &t, 1, 1, 0), 0);
  int32_t pair[2];
  EXPECT_EQ(Offset(bank.data(), 0, pair), 0);
  for (uint8_t byte : target.pixels) EXPECT_EQ(byte, 0);
}

TEST(SpriteLibraryStart, RecordsWhatItWasGivenAndRefusesAnUnknownMode) {
  ResetSpriteLibraryRecord();
  const uint8_t screen[7] = {1, 0, 5, 0, 5, 0, 5};
  EXPECT_EQ(Init("Pentium", screen, 7), 0);
  EXPECT_STREQ(LastSpriteLibraryCalls().processor, "Pentium");
  EXPECT_EQ(std::memcmp(LastSpriteLibraryCalls().screen, screen, 7), 0);
  EXPECT_EQ(LastSpriteLibraryCalls().option, 7);
  const uint8_t unknown[7] = {3, 0, 5, 0, 5, 0, 5};
  EXPECT_NE(Init("Pentium", unknown, 0), 0);
  EXPECT_NE(Init("Pentium", nullptr, 0), 0);
}

}  // namespace

namespace {

// Every drawing routine the host runs gives the same pixels as the one-pixel-at-a-time one, on
// rows of every length around the routines' group sizes, for both 16-bit modes.
TEST(SpriteLibraryDraw, EveryRoutineDrawsTheSamePixels) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 214013u + 2531011u;
    return seed >> 8;
  };
  BankFrame f;
  f.width = 53;
  f.height = 5;
  for (uint32_t i = 0; i < f.width * f.height; ++i) {
    const uint32_t pick = next() % 4;
    const uint32_t alpha = pick == 0 ? 0 : pick == 1 ? 255 : next() & 255;
    f.argb.push_back(alpha << 24 | (next() & 0xFFFFFF));
  }
  // Whole groups of texels of one kind as well, so the skip and opaque branches run.
  for (uint32_t x = 0; x < 40; ++x) {
    f.argb[x] = 0x00FFFFFF;
    f.argb[f.width + x] |= 0xFF000000;
  }
  std::vector<uint8_t> bank = BuildBank(0, {f});
  for (uint8_t mode : {0, 1}) {
    StartFor(mode);
    std::vector<std::vector<uint8_t>> results;
    for (SpriteDrawPath path : AvailableSpriteDrawPaths()) {
      SetSpriteDrawPath(path);
      Target target(60, 5, 2, 0);
      seed = 777;  // the same target for every routine
      for (int i = 0; i < 60 * 5; ++i) target.Set(i % 60, i / 60, next() & 0xFFFF);
      for (int right = 0; right < 60; right += 7) {
        SprTarget t = target.Clip(0, 4, right / 3, right);
        Draw(bank.data(), &t, 2 + right % 5, 0, 0);
      }
      results.push_back(target.pixels);
    }
    SetSpriteDrawPath(SpriteDrawPath::Best);
    for (size_t i = 1; i < results.size(); ++i)
      EXPECT_EQ(results[i], results[0]) << "mode " << int(mode) << " routine " << i;
  }
}

}  // namespace
