#pragma once
// The path resolver: the game names files with Windows paths ("C:\GAME\SYSTEM\WENDRIK.INI",
// "640X480\IntMenu.txt"); this maps them to host paths.
// - '\' and '/' separate components; drive letters go through the drive table (Drives.h);
//   relative paths start at the game's current folder (C:\ at start).
// - Every component is matched without regard to case (Windows-1252 folding); when several host
//   entries match, the first in byte order is taken, so the choice is stable.
// - "." and ".." are resolved in the text; a ".." that would climb above a drive's root is
//   refused with ERROR_BAD_PATHNAME, so no name reaches outside the mapped roots.
// - Reads look first in the overlay (the user's data folder, one subfolder per drive letter, such
//   as <overlay>/c/SYSTEM/WENDRIK.INI), then in the drive's own folder. Writes go to the overlay,
//   so a read-only installation works; CD-ROM drives are read-only; a drive marked direct has no
//   overlay and is written in place.
// - Searches list the overlay and the drive merged, "." and ".." first (outside a drive's root),
//   then the names in case-insensitive order.
// Host names are UTF-8; the game sees them in Windows-1252.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct WinPath {
  char drive = 'C';
  std::vector<std::string> parts;  // components below the root, Windows-1252
};

// A path in canonical form, or the error: ERROR_INVALID_NAME (bad characters, empty),
// ERROR_BAD_PATHNAME (a ".." above the root, a network path), ERROR_INVALID_DRIVE (not a letter).
uint32_t ParsePath(std::string_view path, WinPath& out, bool wildcardsInLast = false);
std::string FormatPath(const WinPath& path);  // "C:\GAME\DATA" ("C:\" for a root)
bool HasWildcards(std::string_view name);
// Windows matching of one name against a pattern with '*' and '?', without regard to case;
// "*.*" matches every name and "name.*" matches "name".
bool MatchPattern(std::string_view pattern, std::string_view name);

// The overlay folder: WENDRIK_DATA_HOME, else $XDG_DATA_HOME/wendrik, else
// ~/.local/share/wendrik. Empty text restores that default.
void SetOverlayFolder(const std::string& hostFolder);
std::string GetOverlayFolder();

// The game's current folder (Windows form). Setting it needs an existing folder.
bool SetCurrentDirectory(const char* path);
std::string GetCurrentDirectory();

enum class Location { Missing, Overlay, Drive };
struct Resolved {
  uint32_t error = 0;  // ERROR_SUCCESS when found (reads) or usable (writes)
  std::string host;    // host path (the drive's path for a missing name)
  Location where = Location::Missing;
  bool isDirectory = false;
};
// Where an existing name is read from. Errors: ERROR_FILE_NOT_FOUND (the folder exists),
// ERROR_PATH_NOT_FOUND, ERROR_NOT_READY (no medium), and the parse errors.
Resolved ResolveRead(std::string_view path);
// The same, ignoring the overlay: the drive's own copy of a name that the overlay may shadow.
Resolved ResolveOnDrive(std::string_view path);
// Where a name is written: in the overlay (in place on a direct drive), its folders created there
// as needed (the folders must exist for the game, in the overlay or on the drive). With
// copyExisting, a file found only on the drive is first copied into the overlay (opening for
// update). Errors: ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED (CD-ROM, a folder of that name, no
// overlay), ERROR_NOT_READY and the parse errors.
Resolved ResolveWrite(std::string_view path, bool copyExisting);

// File attributes, with their numeric values.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct FindData {
  std::string name;  // Windows-1252, the case found on disk
  uint32_t attributes = FILE_ATTRIBUTE_NORMAL;
  uint64_t size = 0;
  bool IsDirectory() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};
// Every match of a pattern (wildcards in the last component only), in listing order. False with
// ERROR_FILE_NOT_FOUND when nothing matches (a pattern ending in '\' never matches, as a drive
// root "C:\" does not), ERROR_PATH_NOT_FOUND when the folder is missing, or a parse error.
bool FindFiles(std::string_view pattern, std::vector<FindData>& out);
// The first match only.
bool FindFirstFile(std::string_view pattern, FindData& data);

uint32_t GetFileAttributes(const char* path);  // INVALID_FILE_ATTRIBUTES and the error when missing
// Only FILE_ATTRIBUTE_READONLY is kept (NORMAL clears it); the file is copied into the overlay.
bool SetFileAttributes(const char* path, uint32_t attributes);
bool CreateDirectory(const char* path);  // ERROR_ALREADY_EXISTS when it exists
// Copies the bytes and the read-only flag (files on a CD-ROM are read-only).
bool CopyFile(const char* source, const char* destination, bool failIfExists);
// The full Windows form of a path (no existence check).
bool GetFullPathName(const char* path, std::string& full);

}  // namespace platform
