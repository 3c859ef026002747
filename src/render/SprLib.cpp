/*
 * Loads the sprite-drawing library that fits the processor, starts it and reads sprite banks
 * through exchangeable file callbacks. SprLib_Init chooses a library name, SprLib_LoadDll fills
 * the shared entry table SprLib, and the library's own start-up follows. The screen description
 * kept from that start later helps SprLib_LoadBank decide whether a bank is converted. Binding
 * begins with an unload that also drops the callbacks, so callbacks have to be set after
 * SprLib_Init.
 */
#include "render/SprLib.h"

#include <cstring>
#include <memory>

#include "common/File.h"
#include "platform/Processor.h"
#include "platform/sprites/SpriteBank.h"

SprLibEntries SprLib;

// Indexed by the result of SprLib_ProcessorClass, so the order must follow its return values:
// family 5 with MMX gives 3, the fourth name.
const char SprProcessorNames[kSprProcessorClasses][20] = {
    "i386", "i486", "Pentium", "PentiumMMX", "PentiumPro", "PentiumII",
};

namespace {

struct IoCallbacks {
  SprOpenCallback open = nullptr;
  SprReadCallback read = nullptr;
  SprCloseCallback close = nullptr;
  void* context = nullptr;
};
IoCallbacks g_io;
uint8_t g_screen[platform::sprites::kScreenDescriptionSize] = {};
int32_t g_option = 0;

constexpr char kMagic[] = "SPRVEXA ";
constexpr char kMagic1[] = "SPRVEXA1";

// Without callbacks the front end reads the file itself, from disk.
intptr_t OwnOpen(const char* name, void* context) {
  // The context is SprLib_LoadBank's local file pointer. The handle 1 only signals success;
  // reading and closing go through the context.
  auto* file = static_cast<std::unique_ptr<CFile>*>(context);
  *file = std::make_unique<CFile>();
  if (!(*file)->Open(name, CFile::kAccessRead | CFile::kShareRead, true)) {
    file->reset();
    return 0;
  }
  return 1;
}

uint32_t OwnRead(intptr_t, void* buffer, uint32_t count, uint32_t capacity, void* context) {
  return SprReadFile(**static_cast<std::unique_ptr<CFile>*>(context), buffer, count, capacity);
}

void OwnClose(intptr_t, void* context) { static_cast<std::unique_ptr<CFile>*>(context)->reset(); }

template <class T>
bool Bind(platform::Module* module, const char* name, T& entry) {
  entry = reinterpret_cast<T>(platform::GetProcAddress(module, name));
  return entry != nullptr;
}

}  // namespace

uint32_t SprReadFile(CFile& file, void* buffer, uint32_t count, uint32_t capacity) {
  if (count) return count <= capacity && file.Read(buffer, count) ? count : 0;
  // The length < position test comes before the subtraction, which would wrap as unsigned. At
  // position 8 of a 1000-byte file, 992 bytes must fit in capacity.
  uint32_t position = 0, length = 0;
  if (!file.GetPosition(position) || !file.GetLength(length) || length < position ||
      length - position > capacity)
    return 0;
  return file.ReadRest(buffer) ? file.GetBytesTransferred() : 0;
}

int32_t SprLib_ProcessorClass() {
  platform::IProcessor& cpu = platform::Processor();
  // CPUID may be executed only where it exists, so the two oldest classes are settled first.
  if (!cpu.CanToggleAlignmentCheck()) return 0;
  if (!cpu.HasCpuid()) return 1;
  const platform::CpuidRegisters leaf1 = cpu.Cpuid(1);
  // Bits 8 to 11 of EAX: 0x0543 gives family 5. EDX bit 23 reports MMX.
  const uint32_t family = leaf1.eax >> 8 & 15;
  const bool mmx = (leaf1.edx >> 23 & 1) != 0;
  switch (family) {
    case 4:
      return 1;
    case 5:
      return mmx ? 3 : 2;
    case 6:
      return mmx ? 5 : 4;
    default:
      return -1;
  }
}

const char* SprLib_LibraryName(int32_t processorClass) {
  return processorClass == 4 || processorClass == 5 ? "spr_p6.dll" : "spr_p5.dll";
}

int32_t SprLib_Init(int32_t version, const uint8_t* screen, int32_t option) {
  if (version != SPRLIB_VERSION) return SPRLIB_BAD_VERSION;
  int32_t processorClass = SprLib_ProcessorClass();
  const int32_t bound = SprLib_LoadDll(SprLib_LibraryName(processorClass));
  // Class -1 would index before the name table, so an unknown family is announced as class 0.
  if (processorClass < 0) processorClass = 0;
  if (bound != SPRLIB_OK) return bound;
  g_option = option;
  // A null screen keeps the earlier description here, though the library itself receives the null.
  if (screen) std::memcpy(g_screen, screen, sizeof g_screen);
  return SprLib.SprDll_Init(SprProcessorNames[processorClass], screen, option);
}

void SprLib_Unload() {
  if (SprLib.module) {
    // The library's own stop has to run while its code is still mapped.
    if (SprLib.SprDll_Free) SprLib.SprDll_Free();
    platform::FreeLibrary(SprLib.module);
  }
  SprLib = SprLibEntries{};
  g_io = IoCallbacks{};
}

int32_t SprLib_SetIoCallbacks(SprOpenCallback open, SprReadCallback read, SprCloseCallback close,
                              void* context) {
  if (!open || !read || !close) return SPRLIB_NO_CALLBACK;
  g_io = IoCallbacks{open, read, close, context};
  return SPRLIB_OK;
}

int32_t SprLib_LoadDll(const char* name) {
  SprLib_Unload();
  platform::Module* module = platform::LoadLibrary(name ? name : "");
  if (!module) return SPRLIB_NO_DLL;
  SprLibEntries& e = SprLib;
  e.module = module;
  const bool all =
      Bind(module, "SprDll_Init", e.SprDll_Init) && Bind(module, "SprDll_Free", e.SprDll_Free) &&
      Bind(module, "AFF_SPR", e.AFF_SPR) && Bind(module, "AFF_SPRZOOM", e.AFF_SPRZOOM) &&
      Bind(module, "AFF_SPW", e.AFF_SPW) && Bind(module, "AFF_SPRTRS50", e.AFF_SPRTRS50) &&
      Bind(module, "AFF_SPRTRS", e.AFF_SPRTRS) && Bind(module, "AFF_SPRALPHA", e.AFF_SPRALPHA) &&
      Bind(module, "AFF_SPRECL", e.AFF_SPRECL) && Bind(module, "AFF_SPROMB", e.AFF_SPROMB) &&
      Bind(module, "SPR_CONVPAL32", e.SPR_CONVPAL32) &&
      Bind(module, "SPR_CONVPAL16", e.SPR_CONVPAL16) && Bind(module, "GET_SPRZ", e.GET_SPRZ) &&
      Bind(module, "GET_SPWZ", e.GET_SPWZ) && Bind(module, "GET_SPRT", e.GET_SPRT) &&
      Bind(module, "MOD_SPROFF", e.MOD_SPROFF) && Bind(module, "GET_SPROFF", e.GET_SPROFF) &&
      Bind(module, "GET_NBSPR", e.GET_NBSPR) && Bind(module, "CONV_SPR32_64", e.CONV_SPR32_64) &&
      Bind(module, "SPR_RESTOPAL", e.SPR_RESTOPAL) && Bind(module, "SPR_SAVPAL", e.SPR_SAVPAL) &&
      Bind(module, "SPR_OMBREPAL", e.SPR_OMBREPAL) && Bind(module, "SPR_REPAL", e.SPR_REPAL) &&
      Bind(module, "SPR_COLLISION", e.SPR_COLLISION) &&
      Bind(module, "SPW_COLLISION", e.SPW_COLLISION);
  if (!all) {
    // A partly bound library is never started, so it is not stopped either: unload it as is.
    platform::FreeLibrary(module);
    // The entries bound so far point into the library just released.
    SprLib = SprLibEntries{};
    return SPRLIB_NO_FUNCTION;
  }
  return SPRLIB_OK;
}

int32_t SprLib_LoadBank(const char* name, uint8_t* buffer, size_t size) {
  std::unique_ptr<CFile> ownFile;
  IoCallbacks io = g_io;
  if (!io.open || !io.read || !io.close) io = IoCallbacks{OwnOpen, OwnRead, OwnClose, &ownFile};

  const intptr_t handle = io.open(name, io.context);
  if (!handle) return SPRLIB_FILE_ERROR;
  // The magic is read apart from the rest, so buffer[0] is the first byte after it: a 1008-byte
  // file puts 1000 bytes in the buffer.
  char magic[8] = {};
  if (io.read(handle, magic, 8, 8, io.context) != 8 ||
      (std::memcmp(magic, kMagic, 8) != 0 && std::memcmp(magic, kMagic1, 8) != 0)) {
    io.close(handle, io.context);
    return SPRLIB_BAD_MAGIC;
  }
  const uint32_t capacity = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
  // A count of 0 asks for the rest of the file; a null buffer ends as SPRLIB_FILE_ERROR.
  const uint32_t got = buffer ? io.read(handle, buffer, 0, capacity, io.context) : 0;
  io.close(handle, io.context);
  if (got == 0) return SPRLIB_FILE_ERROR;
  if (got > capacity || !platform::sprites::CheckBank(buffer, got)) return SPRLIB_BAD_BANK;

  using namespace platform::sprites;
  // Little-endian: bytes 01 02 00 00 give 0x0201.
  const uint32_t flags = uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 |
                         uint32_t(buffer[2]) << 16 | uint32_t(buffer[3]) << 24;
  const bool convert64 = (flags & SPR_FLAG_CONVERT64) && g_screen[0] == 0;
  // The needed converters are checked before the first one runs, so a missing entry cannot leave
  // the bank half converted.
  if ((convert64 && !SprLib.CONV_SPR32_64) ||
      ((flags & SPR_FLAG_PALETTE32) && !SprLib.SPR_CONVPAL32) ||
      ((flags & SPR_FLAG_PALETTE16) && !SprLib.SPR_CONVPAL16))
    return SPRLIB_NO_FUNCTION;
  if (convert64) SprLib.CONV_SPR32_64(buffer);
  uint8_t* position = buffer;
  if (flags & SPR_FLAG_PALETTE32) {
    SprLib.SPR_CONVPAL32(buffer);
    // With both palettes flagged, SPR_CONVPAL16 starts kPalette32Size bytes further on; otherwise
    // it gets the start of the buffer.
    position += kPalette32Size;
  }
  if (flags & SPR_FLAG_PALETTE16) SprLib.SPR_CONVPAL16(position);
  return SPRLIB_OK;
}

const uint8_t* SprLib_ScreenDescription() { return g_screen; }
