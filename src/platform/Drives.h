#pragma once
// The drive table: which drive letters exist, what kind of drive each is, the host folder that
// holds its contents, its volume label and whether a medium is in it. The game sees drives only
// through this table, so tests and players can insert, remove and swap media at any time.
//
// Text form (a file named by WENDRIK_DRIVE_TABLE, or entries in WENDRIK_DRIVES separated by ';'),
// one drive per line:
//     <letter>: <type>[,direct] [<label>] = <host folder>
// where type is fixed, cdrom or removable, the label (optional, may hold spaces) is the volume
// label, and an empty host folder means that no medium is in the drive. Writes to a drive go to
// the overlay (Path.h) unless ",direct" says they go straight into the host folder. Blank lines and
// lines that start with '#' are ignored. Example:
//     C: fixed = /opt/wendrik
//     D: cdrom WENDRIK = /media/wendrik-disc
//     E: cdrom =
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The platform's drive kinds, with their numeric values.
enum class DriveType : uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
  RamDisk = 6
};

struct Drive {
  char letter = 'C';  // upper case
  DriveType type = DriveType::Fixed;
  std::string hostFolder;  // host path of the medium's root
  std::string label;       // volume label (Windows-1252)
  bool mediumPresent = true;
  bool direct = false;  // writes go into hostFolder itself, not into the overlay
};

// Replaces (or adds) the drive with that letter.
void SetDrive(const Drive& drive);
void RemoveDrive(char letter);
void ClearDrives();
std::optional<Drive> GetDrive(char letter);
// Every drive, in letter order (the system's drive list).
std::vector<Drive> ListDrives();

// Media changes: a medium with this label and contents is put in / taken out of the drive.
bool InsertMedium(char letter, const std::string& hostFolder, const std::string& label);
bool EjectMedium(char letter);

// Parses the text form into drives; false with a message naming the bad line.
bool ParseDriveTable(const std::string& text, std::vector<Drive>& drives, std::string& error);
// Sets up the table: C: = the installation folder (fixed, label "WENDRIK_HD" unless the table says
// otherwise), then the entries of WENDRIK_DRIVE_TABLE and WENDRIK_DRIVES, which may replace C:;
// last, when the table names neither a CD-ROM drive nor D:, D: = a CD-ROM drive without medium.
// False with a message when the file or the variable cannot be read.
bool InitDrives(const std::string& installFolder, std::string& error);

// The platform calls.
uint32_t GetLogicalDrives();               // bit 0 = A:, bit 2 = C:, ...
DriveType GetDriveType(const char* root);  // "D:\" or "D:"; NoRootDir when no such drive
// The volume label; false with ERROR_NOT_READY when the drive has no medium, ERROR_PATH_NOT_FOUND
// when there is no such drive. An empty drive first shows the system's critical-error box ("no
// disk", Retry or Cancel) unless the error mode has SEM_FAILCRITICALERRORS.
bool GetVolumeInformation(const char* root, std::string& label);

constexpr uint32_t SEM_FAILCRITICALERRORS = 0x0001;
// Sets the process's error mode and gives the previous one (0 at start).
uint32_t SetErrorMode(uint32_t mode);

}  // namespace platform
