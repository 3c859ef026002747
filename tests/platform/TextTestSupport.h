#pragma once
// Surfaces to draw text into, and fonts made the same way on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/DirectXErrors.h"
#include "platform/display/DeviceContext.h"
#include "platform/display/DirectDraw.h"
#include "platform/fonts/Font.h"

namespace texttest {

using namespace platform;

// Colours of the tests, as 0x00BBGGRR, and their r5g6b5 / r5g5b5 values.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF, kBlack = 0;

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplaySystem(DefaultDisplayConfig());
    ResetFonts();
    SetFallbackFontFile("");  // the built-in font: exact layouts
    ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
  }
  void TearDown() override {
    ResetFonts();
    ResetDisplaySystem(DefaultDisplayConfig());
  }
  SurfacePtr Surface(uint32_t width, uint32_t height, const DDPixelFormat& format = R5G6B5()) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    SurfacePtr s;
    EXPECT_EQ(draw->CreateSurface(desc, s), DD_OK);
    return s;
  }
  static Font* Bitmap(int32_t height, bool bold = false) {
    LogFont d;
    d.height = height;
    d.weight = bold ? FW_BOLD : FW_NORMAL;
    d.faceName = "Bitmap";
    return CreateFontIndirect(d);
  }
  // The smallest rectangle holding every pixel that differs from `background`.
  static Rect Changed(const DirectDrawSurface& s, uint32_t background) {
    Rect r{int32_t(s.Width()), int32_t(s.Height()), 0, 0};
    for (uint32_t y = 0; y < s.Height(); ++y)
      for (uint32_t x = 0; x < s.Width(); ++x)
        if (s.PixelAt(x, y) != background) {
          r.left = std::min(r.left, int32_t(x));
          r.top = std::min(r.top, int32_t(y));
          r.right = std::max(r.right, int32_t(x) + 1);
          r.bottom = std::max(r.bottom, int32_t(y) + 1);
        }
    return r;
  }
  DirectDrawPtr draw;
};

inline bool HaveSystemFont() { return std::filesystem::is_regular_file(SystemFontPath()); }

}  // namespace texttest
