// Sprite banks from arbitrary files: the front end loads them into a buffer of exactly the
// file's size, and every library call on every frame of an accepted bank stays inside the bank
// and the target, in each screen mode.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sprites/SpriteLibrary.h"
#include "render/SprLib.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The input as the library's I/O callbacks see it. The position never exceeds the size, which
// keeps the subtraction in Read() from wrapping.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t position;
};

// Rewinding here lets the same input be loaded again for each screen mode.
intptr_t Open(const char*, void* context) {
  static_cast<Input*>(context)->position = 0;
  return 1;
}

// A count of 0 asks for all that is left. A read is whole or nothing: with 10 bytes left, a count
// of 12 returns 0 and leaves the position alone.
uint32_t Read(intptr_t, void* buffer, uint32_t count, uint32_t capacity, void* context) {
  auto* in = static_cast<Input*>(context);
  const size_t rest = in->size - in->position;
  const size_t n = count ? count : rest;
  if (n == 0 || n > rest || n > capacity) return 0;
  std::memcpy(buffer, in->data + in->position, n);
  in->position += n;
  return uint32_t(n);
}

void Close(intptr_t, void*) {}

// A 12 x 9 target inside a larger block whose border must stay untouched.
constexpr int kWidth = 12, kHeight = 9, kBorder = 4, kPitch = kWidth + 2 * kBorder;
constexpr uint8_t kFill = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t screens[3][7] = {
      {0, 0, 5, 0, 6, 0, 5}, {1, 0, 5, 0, 5, 0, 5}, {2, 0, 8, 0, 8, 0, 8}};
  Input input{data, size, 0};
  // Eight bytes less than the file, or 1 for files of up to 8 bytes, where the subtraction would
  // wrap or give 0. The block has no slack, so a sanitizer can report the first byte touched past
  // it.
  const size_t bankSize = size > 8 ? size - 8 : 1;
  std::unique_ptr<uint8_t[]> bank(new uint8_t[bankSize]);
  for (const auto& screen : screens) {
    Check(SprLib_Init(SPRLIB_VERSION, screen, 0) == SPRLIB_OK);
    Check(SprLib_SetIoCallbacks(Open, Read, Close, &input) == SPRLIB_OK);
    const int32_t result = SprLib_LoadBank("fuzz.spr", bank.get(), bankSize);
    // A refused bank ends the run without trying the remaining modes, after the same unload as an
    // accepted one.
    if (result != SPRLIB_OK) {
      SprLib_Unload();
      return 0;
    }
    const int bytes = screen[0] == 2 ? 4 : 2;
    std::vector<uint8_t> block(size_t(kPitch) * (kHeight + 2 * kBorder) * bytes, kFill);
    platform::sprites::SprTarget target;
    // The pitch counts pixels, so the offset is scaled to bytes: 4 * 20 + 4 = 84 pixels, or 168
    // bytes at two bytes each.
    target.pixels = block.data() + (size_t(kBorder) * kPitch + kBorder) * bytes;
    target.pitch = kPitch;
    target.top = 0;
    target.bottom = kHeight - 1;
    target.left = 0;
    target.right = kWidth - 1;

    const int32_t count = SprLib.GET_NBSPR(bank.get());
    Check(count >= 0);
    // Goes one index past either end, so a bank of 3 frames is asked for -1 to 3.
    for (int32_t frame = -1; frame <= count; ++frame) {
      int32_t pair[2], zone[4];
      SprLib.GET_SPRT(bank.get(), frame, pair);
      SprLib.GET_SPROFF(bank.get(), frame, pair);
      // Odd frames use the bank's own position, including -1, as -1 % 2 is -1 and so nonzero.
      const int32_t x = frame % 2 ? platform::sprites::kUseBankPosition : 3;
      const int32_t y = frame % 2 ? platform::sprites::kUseBankPosition : 2;
      SprLib.GET_SPRZ(bank.get(), &target, x, y, frame, zone);
      // The zone is either the empty rectangle 0, 0, -1, -1 or left, top, right, bottom with
      // inclusive edges inside the target.
      Check((zone[0] == 0 && zone[1] == 0 && zone[2] == -1 && zone[3] == -1) ||
            (zone[0] >= 0 && zone[0] <= zone[2] && zone[2] < kWidth && zone[1] >= 0 &&
             zone[1] <= zone[3] && zone[3] < kHeight));
      SprLib.AFF_SPR(bank.get(), &target, x, y, frame);
    }
    // Nothing outside the target's rows and columns changed.
    for (int row = 0; row < kHeight + 2 * kBorder; ++row)
      for (int column = 0; column < kPitch; ++column) {
        const bool inside = row >= kBorder && row < kBorder + kHeight && column >= kBorder &&
                            column < kBorder + kWidth;
        if (inside) continue;
        for (int b = 0; b < bytes; ++b)
          Check(block[(size_t(row) * kPitch + column) * bytes + b] == kFill);
      }
    SprLib_Unload();
  }
  return 0;
}
