#pragma once
// Buffered-less multimedia file input: a registry of input procedures keyed by a FOURCC, and
// open, read, seek and close calls that route a file to its procedure. A name whose last element
// has an extension beginning with "." + FOURCC + "+" (theme.VBFM+apc) goes to that FOURCC's
// procedure; other names are read as game files (read only) by the built-in procedure.
#include <cstdint>

namespace platform {

constexpr uint32_t MmioFourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Messages of a procedure.
constexpr uint32_t MMIOM_READ = 0;
constexpr uint32_t MMIOM_WRITE = 1;
constexpr uint32_t MMIOM_SEEK = 2;
constexpr uint32_t MMIOM_OPEN = 3;
constexpr uint32_t MMIOM_CLOSE = 4;
constexpr uint32_t MMIOM_WRITEFLUSH = 5;
// Install flags.
constexpr uint32_t MMIO_INSTALLPROC = 0x00010000;
constexpr uint32_t MMIO_REMOVEPROC = 0x00020000;
constexpr uint32_t MMIO_FINDPROC = 0x00040000;
// Open flags and errors.
constexpr uint32_t MMIO_READ = 0;
constexpr uint32_t MMIOERR_FILENOTFOUND = 257;
constexpr uint32_t MMIOERR_CANNOTOPEN = 259;
constexpr uint32_t MMIOERR_INVALIDFILE = 267;

struct MmioInfo;
using MmioProc = intptr_t (*)(MmioInfo* info, uint32_t message, intptr_t param1, intptr_t param2);

// What a procedure keeps of an open file.
struct MmioInfo {
  uint32_t dwFlags = 0;
  uint32_t fccIOProc = 0;
  MmioProc pIOProc = nullptr;
  uint32_t wErrorRet = 0;
  int32_t lDiskOffset = 0;           // the file position, kept by the procedure
  uintptr_t adwInfo[3] = {0, 0, 0};  // the procedure's own words
};

struct MmioFile;
using HMMIO = MmioFile*;

// Installs (returns proc), removes (returns the procedure removed) or finds a procedure; null on
// failure.
MmioProc mmioInstallIOProc(uint32_t fourcc, MmioProc proc, uint32_t flags);
// Opens `name` for reading. `info` may choose the procedure (fccIOProc or pIOProc) and receives
// the error (wErrorRet) when the open fails. Null on failure.
HMMIO mmioOpen(const char* name, MmioInfo* info, uint32_t flags);
// Bytes read (0 at the end), or -1.
int32_t mmioRead(HMMIO file, void* buffer, int32_t bytes);
// The new position, or -1. Origins 0 (start), 1 (current), 2 (end).
int32_t mmioSeek(HMMIO file, int32_t offset, int origin);
// 0, or the procedure's error.
uint32_t mmioClose(HMMIO file, uint32_t flags);

}  // namespace platform
