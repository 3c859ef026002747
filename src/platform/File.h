#pragma once
// Files on host paths, with the meaning the game's file calls expect: access and share modes,
// the creation dispositions, 64-bit positions, and an error code per thread after each call
// (the platform's codes, ErrorCodes.h). Share modes are enforced between the opens of this
// process, as the platform does between all openers; the host does not lock files.
// Paths here are host paths (UTF-8); mapping the game's paths onto them is the resolver's job.
#include <cstdint>
#include <string>

namespace platform {

struct HostFile;  // an open file; owned by the caller until CloseFile

// Access bits.
constexpr unsigned kGenericRead = 1;
constexpr unsigned kGenericWrite = 2;
// Share bits: what other opens of the same file may do while this one lasts.
constexpr unsigned kShareRead = 1;
constexpr unsigned kShareWrite = 2;

enum class FileCreation {
  OpenExisting,  // the file must exist
  CreateAlways,  // created, or truncated when it exists
  OpenAlways,    // opened, or created when missing
  CreateNew,     // created; fails when it exists
};

// Null on failure. CreateAlways and OpenAlways on an existing file succeed and leave
// ERROR_ALREADY_EXISTS as the thread's error; a folder cannot be opened (access denied).
HostFile* CreateFile(const std::string& hostPath, unsigned access, unsigned share,
                     FileCreation creation, bool inheritable);
// Reads up to count bytes; true with *transferred < count at the end of the file.
bool ReadFile(HostFile* file, void* buffer, uint32_t count, uint32_t* transferred);
// Writes all count bytes unless the host refuses (disk full...).
bool WriteFile(HostFile* file, const void* buffer, uint32_t count, uint32_t* transferred);
// origin 0 begin, 1 current, 2 end (end + offset); a target before the start is refused
// (ERROR_NEGATIVE_SEEK) and the position is kept.
bool SetFilePointer(HostFile* file, int64_t offset, int origin, uint64_t* newPosition);
bool GetFileSize(HostFile* file, uint64_t* size);
// Always releases the file; false when the host reported an error on closing.
bool CloseFile(HostFile* file);

// Renames a file over another one, replacing it in one step: a reader sees either the old file
// or the whole new one. The moved file's bytes reach the disk first, so a crash right after
// cannot leave a short file under the new name. Both paths on the same host folder tree.
bool MoveFileReplace(const std::string& fromHostPath, const std::string& toHostPath);
// Removes a file (not a folder).
bool DeleteFile(const std::string& hostPath);

// Reads the whole of a host file for a reader of settings, tables or scripts: only a regular file
// (a folder, a FIFO or a device is refused before it is read, so nothing blocks or reads without
// end) of at most `limit` bytes. On failure `error` says what is wrong, naming the file.
bool ReadWholeHostFile(const std::string& hostPath, uint64_t limit, std::string& bytes,
                       std::string& error);
// Writes the whole of a host file: under "<name>.tmp~" beside it, then moved over it with
// MoveFileReplace. Any failure (a full or read-only disk) removes the temporary and leaves the
// previous file as it was. It goes through CreateFile/WriteFile/CloseFile, so file faults apply.
// A device or FIFO is written in place and a link is followed (ResolveOutputTarget, OutputFile.h).
// On failure `error` names the file and says what the host reported.
bool ReplaceHostFile(const std::string& hostPath, const std::string& bytes, std::string& error);

// The error of the calling thread's last failed call (ERROR_SUCCESS after most successes).
uint32_t GetLastFileError();

// Fault injection for tests: the nth next call (1 = the very next) of that kind fails with the
// error and does nothing. Faults are per process; ClearFileFaults drops the pending ones.
enum class FileCall { Create, Read, Write, Seek, Close, Move, Delete };
void InjectFileFault(FileCall call, int nth, uint32_t error);
void ClearFileFaults();

}  // namespace platform
