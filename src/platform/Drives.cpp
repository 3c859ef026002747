/*
 * Keeps a table of drive letters backed by host folders and answers drive and volume queries from
 * it. InitDrives builds the table from the install folder, a table file and an environment string;
 * after that, media can be inserted and ejected while the queries run. The table and the error
 * mode share one mutex that is not recursive, so the functions here take it briefly and call each
 * other only without it. GetVolumeInformation also lets go of it while its message box is open, so
 * a disk can be inserted meanwhile.
 */
#include "platform/Drives.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/NoCase.h"

namespace platform {

namespace {
struct DriveState {
  std::mutex mutex;
  // Keyed by the folded letter, A to Z; SetDrive lets no other key in, and lookups must fold their
  // letter the same way.
  std::map<char, Drive> drives;
  uint32_t errorMode = 0;
};
DriveState& Drives() {
  static DriveState s;
  return s;
}

char NormaliseLetter(char letter) { return FoldUpper(letter); }

bool ValidLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

// Trims each field of a table entry, not just labels; text made only of blanks gives an empty
// string.
std::string TrimLabel(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The letter of "D:", "D:\" or "d:\anything"; 0 when the text does not start with a drive.
char LetterOf(const char* root) {
  if (!root || !root[0] || root[1] != ':') return 0;
  char letter = NormaliseLetter(root[0]);
  return ValidLetter(letter) ? letter : 0;
}
}  // namespace

// Replaces a drive that already has the letter. A letter outside A to Z is ignored without a
// report.
void SetDrive(const Drive& drive) {
  Drive d = drive;
  d.letter = NormaliseLetter(d.letter);
  if (!ValidLetter(d.letter)) return;
  std::lock_guard lock(Drives().mutex);
  Drives().drives[d.letter] = d;
}

void RemoveDrive(char letter) {
  std::lock_guard lock(Drives().mutex);
  Drives().drives.erase(NormaliseLetter(letter));
}

void ClearDrives() {
  std::lock_guard lock(Drives().mutex);
  Drives().drives.clear();
}

// Returns a copy, so the caller sees neither later ejects nor inserts until it asks again.
std::optional<Drive> GetDrive(char letter) {
  std::lock_guard lock(Drives().mutex);
  auto it = Drives().drives.find(NormaliseLetter(letter));
  if (it == Drives().drives.end()) return std::nullopt;
  return it->second;
}

std::vector<Drive> ListDrives() {
  std::lock_guard lock(Drives().mutex);
  std::vector<Drive> out;
  for (auto& [letter, drive] : Drives().drives) out.push_back(drive);
  return out;
}

bool InsertMedium(char letter, const std::string& hostFolder, const std::string& label) {
  std::lock_guard lock(Drives().mutex);
  auto it = Drives().drives.find(NormaliseLetter(letter));
  if (it == Drives().drives.end()) return false;
  it->second.hostFolder = hostFolder;
  it->second.label = label;
  it->second.mediumPresent = true;
  return true;
}

bool EjectMedium(char letter) {
  std::lock_guard lock(Drives().mutex);
  auto it = Drives().drives.find(NormaliseLetter(letter));
  if (it == Drives().drives.end()) return false;
  it->second.mediumPresent = false;
  // The host folder stays in the entry; mediumPresent alone tells whether there is a disk.
  it->second.label.clear();
  return true;
}

// Entries end at a newline or a semicolon. "d:cdrom,direct GAME=/cd" gives letter D, type CdRom,
// direct set, label GAME and folder /cd. Good entries are appended as they are read, so after a
// failure the list may already hold some.
bool ParseDriveTable(const std::string& text, std::vector<Drive>& drives, std::string& error) {
  size_t start = 0;
  int lineNumber = 0;
  // At the end of the text, start becomes size + 1 and the loop stops. A final newline only adds
  // an empty entry, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\n;", start);
    if (end == std::string::npos) end = text.size();
    std::string line = TrimLabel(text.substr(start, end - start));
    start = end + 1;
    // Counts blank and comment entries too, and those split by semicolons, so the number in a
    // message can differ from the line in a file.
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    auto fail = [&](const char* why) {
      error = "drive table, entry " + std::to_string(lineNumber) + " (\"" + line + "\"): " + why;
      return false;
    };
    // The first '=' splits the entry, so a folder may contain further ones.
    size_t eq = line.find('=');
    if (eq == std::string::npos) return fail("'=' expected");
    std::string head = TrimLabel(line.substr(0, eq));
    std::string folder = TrimLabel(line.substr(eq + 1));
    if (head.size() < 2 || head[1] != ':' || !ValidLetter(NormaliseLetter(head[0])))
      return fail("a drive letter such as D: expected");
    Drive d;
    d.letter = NormaliseLetter(head[0]);
    std::string rest = TrimLabel(head.substr(2));
    size_t sp = rest.find_first_of(" \t");
    // Without a blank, sp is npos and the type takes the whole rest.
    std::string type = rest.substr(0, sp);
    if (size_t comma = type.find(','); comma != std::string::npos) {
      if (!EqualNoCase(type.substr(comma + 1), "direct"))
        return fail("only ',direct' may follow the type");
      d.direct = true;
      type.resize(comma);
    }
    d.label = sp == std::string::npos ? std::string() : TrimLabel(rest.substr(sp));
    if (EqualNoCase(type, "fixed"))
      d.type = DriveType::Fixed;
    else if (EqualNoCase(type, "cdrom"))
      d.type = DriveType::CdRom;
    else if (EqualNoCase(type, "removable"))
      d.type = DriveType::Removable;
    else
      return fail("type fixed, cdrom or removable expected");
    d.hostFolder = folder;
    // An entry with nothing after '=' describes a drive without a disk, and such a drive has no
    // label.
    d.mediumPresent = !folder.empty();
    if (!d.mediumPresent) d.label.clear();
    drives.push_back(d);
  }
  return true;
}

bool InitDrives(const std::string& installFolder, std::string& error) {
  ClearDrives();
  // Set first, so that a table entry for C: replaces it.
  SetDrive(Drive{'C', DriveType::Fixed, installFolder, "WENDRIK_HD", true, false});
  std::vector<Drive> drives;
  if (const char* file = std::getenv("WENDRIK_DRIVE_TABLE"); file && *file) {
    // A table of drives is a few lines; a bigger file is not one.
    constexpr uint64_t kMaxDriveTable = 1u << 20;
    std::string text, why;
    if (!ReadWholeHostFile(file, kMaxDriveTable, text, why)) {
      error = "cannot use the drive table (WENDRIK_DRIVE_TABLE): " + why;
      return false;
    }
    if (!ParseDriveTable(text, drives, error)) return false;
  }
  if (const char* entries = std::getenv("WENDRIK_DRIVES"); entries && *entries) {
    if (!ParseDriveTable(entries, drives, error)) return false;
  }
  // Applied only after both sources parsed, so a bad entry leaves just C: in the table. Later
  // entries replace earlier ones with the same letter, so WENDRIK_DRIVES wins over the table file.
  for (const Drive& d : drives) SetDrive(d);
  // A game installed on the hard disk still looks for a CD-ROM drive: unless the table names a
  // CD-ROM drive or drive D: itself, D: is an empty CD-ROM drive.
  bool cdRom = false;
  for (const Drive& d : ListDrives()) cdRom = cdRom || d.type == DriveType::CdRom;
  if (!cdRom && !GetDrive('D')) SetDrive(Drive{'D', DriveType::CdRom, "", "", false, false});
  return true;
}

uint32_t GetLogicalDrives() {
  std::lock_guard lock(Drives().mutex);
  uint32_t mask = 0;
  // Bit 0 is A:, so a table with C: and D: gives 4 + 8 = 12. The keys are A to Z, which keeps the
  // shift within 0..25.
  for (auto& [letter, drive] : Drives().drives) mask |= 1u << (letter - 'A');
  return mask;
}

DriveType GetDriveType(const char* root) {
  char letter = LetterOf(root);
  if (!letter) return DriveType::NoRootDir;
  auto drive = GetDrive(letter);
  return drive ? drive->type : DriveType::NoRootDir;
}

bool GetVolumeInformation(const char* root, std::string& label) {
  label.clear();
  char letter = LetterOf(root);
  auto drive = letter ? GetDrive(letter) : std::nullopt;
  if (!drive) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Asks again until there is a disk, the user gives up or the drive is gone. With
  // SEM_FAILCRITICALERRORS no box is shown and the answer stays IDCANCEL, so one more look at the
  // drive decides.
  while (!drive->mediumPresent) {
    uint32_t mode;
    {
      std::lock_guard lock(Drives().mutex);
      mode = Drives().errorMode;
    }
    int answer = IDCANCEL;
    if (!(mode & SEM_FAILCRITICALERRORS)) {
      std::u16string text = u"There is no disk in the drive. Please insert a disk into drive ";
      text += char16_t(letter);
      text += u":.";
      answer = ShowMessageBox(text, u"Windows - No Disk", BoxIcon::Error, BoxButtons::RetryCancel);
    }
    // Fetched again because the table may have changed while the box was open. A disk inserted by
    // then counts even if the user chose Cancel.
    drive = GetDrive(letter);
    if (!drive) break;
    if (!drive->mediumPresent && answer != IDRETRY) {
      SetLastError(ERROR_NOT_READY);
      return false;
    }
  }
  if (!drive) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  label = drive->label;
  // Clears an error left by an earlier call, so the last error matches the success.
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Returns the previous mode so that the caller can put it back.
uint32_t SetErrorMode(uint32_t mode) {
  std::lock_guard lock(Drives().mutex);
  uint32_t old = Drives().errorMode;
  Drives().errorMode = mode;
  return old;
}

}  // namespace platform
