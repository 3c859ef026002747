#pragma once
// Our sprite-drawing library, the module behind "spr_p5.dll" and "spr_p6.dll": the 25 entry
// points the game binds, of which it calls ten. Banks are in the layout of SpriteBank.h; frames
// are converted to the screen at draw time, so the three bank conversions leave the bank as it is.
//
// Targets: 16-bit r5g6b5 (screen mode 0), 16-bit r5g5b5 (mode 1), 32-bit x8r8g8b8 (mode 2), as
// the screen description given to SprDll_Init says.
#include <cstdint>
#include <vector>

#include "platform/Library.h"

namespace platform::sprites {

// A drawing target: pixels, pitch in pixels, then the clip area, inclusive (note the order).
struct SprTarget {
  void* pixels = nullptr;
  int32_t pitch = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t left = 0;
  int32_t right = 0;
};

// x and y both this value: the frame's top-left goes to its hot spot, for frames that carry their
// own screen position (background layers).
inline constexpr int32_t kUseBankPosition = INT32_MIN;

// Screen description: mode, 0, red bits, 0, green bits, 0, blue bits.
inline constexpr int kScreenDescriptionSize = 7;

// The signatures of the entry points the game calls.
using SprDll_InitProc = int8_t (*)(const char* processor, const uint8_t* screen, int32_t option);
using SprDll_FreeProc = void (*)();
using AFF_SPRProc = int32_t (*)(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y,
                                int32_t frame);
// rectangle: left, top, right, bottom, inclusive; (0, 0, -1, -1) when nothing shows.
using GET_SPRZProc = int32_t (*)(uint8_t* bank, const SprTarget* target, int32_t x, int32_t y,
                                 int32_t frame, int32_t* rectangle);
using GET_SPRTProc = int32_t (*)(uint8_t* bank, int32_t frame, int32_t* size);
using GET_NBSPRProc = int32_t (*)(uint8_t* bank);
using GET_SPROFFProc = int32_t (*)(uint8_t* bank, int32_t frame, int32_t* offset);
using ConvertProc = int32_t (*)(uint8_t* data);

// The export table, in the order the game binds it.
ModuleExports SpriteLibraryExports();

// What the library was last asked, for tests: the processor name and screen description of the
// last SprDll_Init, SprDll_Free calls, and the pointers the three conversions were handed.
struct SpriteLibraryRecord {
  char processor[32] = {};
  uint8_t screen[kScreenDescriptionSize] = {};
  int32_t option = 0;
  int inits = 0;
  int frees = 0;
  const uint8_t* convertPalette32 = nullptr;
  const uint8_t* convertPalette16 = nullptr;
  const uint8_t* convert64 = nullptr;
};
SpriteLibraryRecord& LastSpriteLibraryCalls();
void ResetSpriteLibraryRecord();

// The routines that draw onto 16-bit targets: the best the host runs (AVX2 when it has it),
// SSE2, or one pixel at a time. All draw the same pixels; tests compare them.
enum class SpriteDrawPath { Best, Sse2, Portable };
void SetSpriteDrawPath(SpriteDrawPath path);
// Portable first, then the others this build and host can run (Best only when it differs).
std::vector<SpriteDrawPath> AvailableSpriteDrawPaths();

}  // namespace platform::sprites
