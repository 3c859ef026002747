#pragma once
// The front end of the sprite-drawing library: binds the library chosen by processor class,
// starts and stops it, hands it file callbacks so that banks are read through the game's own
// files, and reads ".spr" banks into memory for it.
#include <cstddef>
#include <cstdint>

#include "platform/Library.h"
#include "platform/sprites/SpriteLibrary.h"

// Results of the front end's operations.
enum : int32_t {
  SPRLIB_OK = 0,
  SPRLIB_NO_DLL = 1,       // the library could not be loaded
  SPRLIB_NO_FUNCTION = 2,  // an entry point is missing
  SPRLIB_FILE_ERROR = 3,   // a bank could not be opened or read
  SPRLIB_BAD_MAGIC = 4,    // a bank's magic is wrong
  SPRLIB_BAD_BANK = 5,     // a bank's data is shorter than its flags say, or its frames are bad
  SPRLIB_NO_CALLBACK = 6,  // a file callback is missing
  SPRLIB_BAD_VERSION = 8,  // wrong front-end version
};

inline constexpr int32_t SPRLIB_VERSION = 11900;

// File callbacks. open: a handle, 0 on failure. read: the bytes read, 0 on failure; a count of 0
// reads everything to the end of the file, and only when it fits in `capacity` bytes (a file that
// grew since it was measured must not run past the caller's buffer). close: ends the handle.
using SprOpenCallback = intptr_t (*)(const char* name, void* context);
using SprReadCallback = uint32_t (*)(intptr_t handle, void* buffer, uint32_t count,
                                     uint32_t capacity, void* context);
using SprCloseCallback = void (*)(intptr_t handle, void* context);

class CFile;
// The read callback's work on an open file: `count` bytes, or with a count of 0 the rest of the
// file when it fits in `capacity` bytes. The bytes read, 0 on failure.
uint32_t SprReadFile(CFile& file, void* buffer, uint32_t count, uint32_t capacity);

// The bound library: its handle and entry points, null while unbound.
struct SprLibEntries {
  platform::Module* module = nullptr;
  platform::sprites::SprDll_InitProc SprDll_Init = nullptr;
  platform::sprites::SprDll_FreeProc SprDll_Free = nullptr;
  platform::sprites::AFF_SPRProc AFF_SPR = nullptr;
  platform::ProcAddress AFF_SPRZOOM = nullptr;
  platform::ProcAddress AFF_SPW = nullptr;
  platform::ProcAddress AFF_SPRTRS50 = nullptr;
  platform::ProcAddress AFF_SPRTRS = nullptr;
  platform::ProcAddress AFF_SPRALPHA = nullptr;
  platform::ProcAddress AFF_SPRECL = nullptr;
  platform::ProcAddress AFF_SPROMB = nullptr;
  platform::sprites::ConvertProc SPR_CONVPAL32 = nullptr;
  platform::sprites::ConvertProc SPR_CONVPAL16 = nullptr;
  platform::sprites::GET_SPRZProc GET_SPRZ = nullptr;
  platform::ProcAddress GET_SPWZ = nullptr;
  platform::sprites::GET_SPRTProc GET_SPRT = nullptr;
  platform::ProcAddress MOD_SPROFF = nullptr;
  platform::sprites::GET_SPROFFProc GET_SPROFF = nullptr;
  platform::sprites::GET_NBSPRProc GET_NBSPR = nullptr;
  platform::sprites::ConvertProc CONV_SPR32_64 = nullptr;
  platform::ProcAddress SPR_RESTOPAL = nullptr;
  platform::ProcAddress SPR_SAVPAL = nullptr;
  platform::ProcAddress SPR_OMBREPAL = nullptr;
  platform::ProcAddress SPR_REPAL = nullptr;
  platform::ProcAddress SPR_COLLISION = nullptr;
  platform::ProcAddress SPW_COLLISION = nullptr;
};
extern SprLibEntries SprLib;

// The processor names handed to the library, one 20-byte entry per processor class 0 to 5.
inline constexpr int kSprProcessorClasses = 6;
extern const char SprProcessorNames[kSprProcessorClasses][20];

// The processor class: 0 (no alignment-check toggle) .. 5, or -1 for an unknown family.
int32_t SprLib_ProcessorClass();
// The library file for a class.
const char* SprLib_LibraryName(int32_t processorClass);

// Starts the library for a screen (7-byte description): SPRLIB_BAD_VERSION unless version is
// SPRLIB_VERSION, a binding failure, or the library's own start-up result.
int32_t SprLib_Init(int32_t version, const uint8_t* screen, int32_t option);
// Stops and unloads the library; clears every entry point and the file callbacks.
void SprLib_Unload();
// 0, or SPRLIB_NO_CALLBACK when any of the three is missing (nothing is set then).
int32_t SprLib_SetIoCallbacks(SprOpenCallback open, SprReadCallback read, SprCloseCallback close,
                              void* context);
// Binds the named library: SPRLIB_NO_DLL, SPRLIB_NO_FUNCTION (the library unloaded again) or 0.
int32_t SprLib_LoadDll(const char* name);
// Reads a bank into a buffer of `size` bytes (the file's size) and lets the library convert it.
// Never writes past the buffer; a bank whose data is shorter than its flags announce or whose
// frames are out of bounds gives SPRLIB_BAD_BANK.
int32_t SprLib_LoadBank(const char* name, uint8_t* buffer, size_t size);

// The screen description of the last start-up.
const uint8_t* SprLib_ScreenDescription();
