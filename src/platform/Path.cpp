/*
 * Turns Windows path text into host files by splitting it into components and matching each
 * against real folder entries, under the overlay first and then the drive's own folder. ParsePath
 * gives the canonical parts, RootsOf picks the roots for the drive letter, Walk follows the parts
 * below one root, and the resolvers combine the results. The search, attribute, copy and folder
 * calls are built on these and report through SetLastError, whereas the resolvers return the error
 * in their result. The overlay setting and the current folder are shared state behind one mutex.
 */
#include "platform/Path.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/NoCase.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The mutex guards both strings; the getters return copies, so callers hold nothing that a later
// set could change.
struct PathState {
  std::mutex mutex;
  std::string overlay;           // empty: the default
  std::string current = "C:\\";  // Windows form
};
// A function-local static is built on first use, so calls made during other code's static
// initialisation find it ready.
PathState& Paths() {
  static PathState s;
  return s;
}

// a/b, written without operator+ on a literal (which gcc 12 misreads as an overlapping copy).
std::string Join(const std::string& folder, const std::string& name) {
  std::string out = folder;
  out += '/';
  out += name;
  return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool BadCharacter(char c, bool wildcardsAllowed) {
  // Unsigned, because a plain char may be negative: 0xE9 must compare as 233, not as -23, which
  // would pass for a control character.
  auto b = uint8_t(c);
  if (b < 0x20) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
      return true;
    case '*':
    case '?':
      return !wildcardsAllowed;
    default:
      return false;
  }
}

std::string HostName(std::string_view cp1252) { return Cp1252ToUtf8(cp1252); }
// Host entries are converted to the game's form before they are compared; HostName is for names
// that have no entry on disk yet.
std::string GameName(const std::string& utf8) { return WideToNarrow(Utf8ToUtf16(utf8)); }

// A variable that is set but empty counts as unset. HOME=/home/u alone gives
// /home/u/.local/share/wendrik. An empty result means no overlay, so ResolveWrite then refuses
// every drive that is not direct.
std::string DefaultOverlay() {
  if (const char* v = std::getenv("WENDRIK_DATA_HOME"); v && *v) return v;
  if (const char* v = std::getenv("XDG_DATA_HOME"); v && *v) return std::string(v) + "/wendrik";
  if (const char* v = std::getenv("HOME"); v && *v) return std::string(v) + "/.local/share/wendrik";
  return {};
}

// The error_code form makes a missing or unreadable path answer false instead of throwing.
bool IsDir(const std::string& host) {
  std::error_code ec;
  return fs::is_directory(host, ec);
}

// The entry of a host folder that matches a game name without regard to case; the first in byte
// order when several do.
std::optional<std::string> MatchEntry(const std::string& folder, std::string_view name) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  std::optional<std::string> best;
  // A folder that cannot be opened sets ec at once, so the loop is skipped and nothing matches.
  for (; !ec && it != end; it.increment(ec)) {
    std::string host = it->path().filename().string();
    // Iteration order is unspecified, so the whole folder is scanned and the smallest name kept:
    // of "Data" and "DATA" the second wins, as 'A' (0x41) sorts before 'a' (0x61).
    if (EqualNoCase(GameName(host), name) && (!best || host < *best)) best = host;
  }
  return best;
}

// Walks the components from a host root; the host path when every one exists.
std::optional<std::string> Walk(const std::string& root, const std::vector<std::string>& parts,
                                size_t count) {
  // An empty root stands for one that is not in use, so callers can pass it without a check. With
  // a count of 0 the root itself is the result.
  if (root.empty() || !IsDir(root)) return std::nullopt;
  std::string host = root;
  for (size_t i = 0; i < count; ++i) {
    // A file in the middle of the path ends the walk; the root was already checked above.
    if (i > 0 && !IsDir(host)) return std::nullopt;
    auto entry = MatchEntry(host, parts[i]);
    if (!entry) return std::nullopt;
    host = Join(host, *entry);
  }
  return host;
}

struct Roots {
  uint32_t error = ERROR_SUCCESS;
  std::string overlay;  // empty when the drive has none (CD-ROM) or no overlay folder is known
  std::string drive;
  bool readOnly = false;
  bool direct = false;  // written in place
};

Roots RootsOf(char letter) {
  Roots r;
  auto drive = GetDrive(letter);
  if (!drive) {
    r.error = ERROR_PATH_NOT_FOUND;
    return r;
  }
  // A drive without its medium is told apart from a letter that is not mapped.
  if (!drive->mediumPresent) {
    r.error = ERROR_NOT_READY;
    return r;
  }
  // Trailing slashes go so that Join does not double them; a lone "/" is kept.
  r.drive = drive->hostFolder;
  while (r.drive.size() > 1 && r.drive.back() == '/') r.drive.pop_back();
  r.readOnly = drive->type == DriveType::CdRom;
  // For drive C and the overlay /home/u/data the root becomes /home/u/data/c. The letter
  // arithmetic relies on the upper case that ParsePath produces.
  std::string overlay = GetOverlayFolder();
  r.direct = drive->direct;
  if (!r.readOnly && !r.direct && !overlay.empty())
    r.overlay = Join(overlay, std::string(1, char(letter - 'A' + 'a')));
  return r;
}

// Looks at the owner's write bit, the same bit that SetFileAttributes and CopyFile change, and not
// at whether this user could write. A failed stat counts as writable.
bool HostReadOnly(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

FindData MakeFindData(const std::string& name, const std::string& host, bool onCdRom) {
  FindData d;
  d.name = name;
  std::error_code ec;
  if (fs::is_directory(host, ec)) {
    d.attributes = FILE_ATTRIBUTE_DIRECTORY;
  } else {
    d.size = fs::file_size(host, ec);
    // On failure file_size returns the largest value, not zero.
    if (ec) d.size = 0;
    d.attributes = FILE_ATTRIBUTE_NORMAL;
  }
  // NORMAL is only valid alone, so it is dropped: 0x80 becomes 0x01. A folder is marked only on a
  // CD-ROM, where 0x10 becomes 0x11.
  if (onCdRom || (!d.IsDirectory() && HostReadOnly(host))) {
    d.attributes = (d.attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY;
  }
  return d;
}

// Returns false so that callers can set the error and leave in one statement.
bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

}  // namespace

bool HasWildcards(std::string_view name) { return name.find_first_of("*?") != name.npos; }

// Works on the text alone and never touches the disk. Relative forms parse the current folder by a
// nested call, which goes one level deep because that folder is stored in absolute form. After an
// error the output may be partly filled and must not be used.
uint32_t ParsePath(std::string_view path, WinPath& out, bool wildcardsInLast) {
  out = WinPath{};
  if (path.empty()) return ERROR_INVALID_NAME;
  // Checked first, since a doubled leading separator would otherwise pass as a path from the
  // current drive's root.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return ERROR_BAD_PATHNAME;
  std::string_view rest = path;
  // With C:\GAME current, "d:save" gives D:\save; with D:\GAME current it gives D:\GAME\save.
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = FoldUpper(rest[0]);
    if (letter < 'A' || letter > 'Z') return ERROR_INVALID_DRIVE;
    out.drive = letter;
    rest.remove_prefix(2);
    if (rest.empty() || !IsSeparator(rest[0])) {
      // A drive-relative path: from the current folder when it is on that drive, else its root.
      WinPath current;
      ParsePath(GetCurrentDirectory(), current);
      if (current.drive == letter) out.parts = current.parts;
    }
  } else if (IsSeparator(rest[0])) {
    // A leading separator takes only the drive from the current folder, not its parts.
    WinPath current;
    ParsePath(GetCurrentDirectory(), current);
    out.drive = current.drive;
  } else {
    ParsePath(GetCurrentDirectory(), out);
  }
  // Split into components; the last may hold wildcards.
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Empty components from doubled or trailing separators are skipped. The bound includes the size,
  // so an empty rest, as after "C:", makes one harmless pass.
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string part(parts[i]);
    // "." and ".." must be recognised before trailing dots are dropped, which would leave them
    // empty and refused, as happens to "...".
    if (part == ".") continue;
    if (part == "..") {
      // The parts may have come from the current folder, so ".." can remove those too: in C:\GAME,
      // "..\X" gives C:\X.
      if (out.parts.empty()) return ERROR_BAD_PATHNAME;
      out.parts.pop_back();
      continue;
    }
    // Windows drops trailing dots and spaces of a component.
    while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (part.empty()) return ERROR_INVALID_NAME;
    bool last = i + 1 == parts.size();
    for (char c : part)
      if (BadCharacter(c, wildcardsInLast && last)) return ERROR_INVALID_NAME;
    out.parts.push_back(std::move(part));
  }
  return ERROR_SUCCESS;
}

// ParsePath reads the result back into the same drive and parts, which the stored current folder
// depends on.
std::string FormatPath(const WinPath& path) {
  std::string text = std::string(1, path.drive) + ":\\";
  for (size_t i = 0; i < path.parts.size(); ++i) {
    if (i) text += '\\';
    text += path.parts[i];
  }
  return text;
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*" || pattern == "*") return true;
  // Iterative glob with backtracking on the last '*'.
  auto glob = [](std::string_view p, std::string_view n) {
    // star is the last '*' seen and mark the name position where its match ends. For "*.txt" and
    // "a.b.txt" the star first takes nothing, then "a", "a." and "a.b", after which ".txt" fits.
    size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
    while (ni < n.size()) {
      if (pi < p.size() && (p[pi] == '?' || FoldUpper(p[pi]) == FoldUpper(n[ni]))) {
        ++pi;
        ++ni;
      } else if (pi < p.size() && p[pi] == '*') {
        star = pi++;
        mark = ni;
      } else if (star != std::string_view::npos) {
        // Lets the star take one more character and retries what follows it. Going back to an
        // earlier star could not help, so one is enough to remember.
        pi = star + 1;
        ni = ++mark;
      } else {
        return false;
      }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The name is used up; anything but stars left in the pattern means no match.
    return pi == p.size();
  };
  if (glob(pattern, name)) return true;
  // "README.*" fails above on "README" for want of a dot, so it is retried as "README". The size
  // test keeps a bare ".*" from becoming an empty pattern.
  if (pattern.size() > 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == name.npos)
    return glob(pattern.substr(0, pattern.size() - 2), name);
  return false;
}

// The folder need not exist yet; ResolveWrite creates it when something is first written.
void SetOverlayFolder(const std::string& hostFolder) {
  std::lock_guard lock(Paths().mutex);
  Paths().overlay = hostFolder;
}

std::string GetOverlayFolder() {
  {
    std::lock_guard lock(Paths().mutex);
    if (!Paths().overlay.empty()) return Paths().overlay;
  }
  return DefaultOverlay();
}

// Stores the absolute form, so later relative paths do not depend on how this one was given. The
// letter case stays as the game wrote it.
bool SetCurrentDirectory(const char* path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  WinPath parsed;
  if (uint32_t e = ParsePath(path, parsed)) return Fail(e);
  std::string canonical = FormatPath(parsed);
  Resolved r = ResolveRead(canonical);
  // A missing last component is a missing folder here, so it is reported as a path error.
  if (r.error) return Fail(r.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : r.error);
  if (!r.isDirectory) return Fail(ERROR_PATH_NOT_FOUND);
  // Locked only now: ParsePath may call GetCurrentDirectory, which takes this same non-recursive
  // mutex, and holding it earlier would deadlock.
  std::lock_guard lock(Paths().mutex);
  Paths().current = canonical;
  SetLastError(ERROR_SUCCESS);
  return true;
}

std::string GetCurrentDirectory() {
  std::lock_guard lock(Paths().mutex);
  return Paths().current;
}

namespace {

// Walks the full path separately in each root, so a folder that exists in the overlay does not
// hide the drive's other files in it.
Resolved ResolveIn(std::string_view path, bool withOverlay) {
  Resolved r;
  WinPath parsed;
  if ((r.error = ParsePath(path, parsed))) return r;
  Roots roots = RootsOf(parsed.drive);
  if ((r.error = roots.error)) return r;
  if (!withOverlay) roots.overlay.clear();
  const size_t n = parsed.parts.size();
  for (auto [root, where] :
       {std::pair{roots.overlay, Location::Overlay}, std::pair{roots.drive, Location::Drive}}) {
    if (auto host = Walk(root, parsed.parts, n)) {
      r.host = *host;
      r.where = where;
      r.isDirectory = IsDir(*host);
      return r;
    }
  }
  // Nothing was found: the host path is spelled as the game asked, and the location stays Missing.
  r.host = roots.drive;
  for (auto& p : parsed.parts) r.host = Join(r.host, HostName(p));
  // Tells a missing file from a missing folder. If C:\GAME exists, C:\GAME\X.TXT gives
  // ERROR_FILE_NOT_FOUND, otherwise ERROR_PATH_NOT_FOUND. The test for n == 0 comes first, so n -
  // 1 cannot wrap.
  bool folderExists = n == 0 || [&] {
    for (auto& root : {roots.overlay, roots.drive}) {
      auto folder = Walk(root, parsed.parts, n - 1);
      if (folder && IsDir(*folder)) return true;
    }
    return false;
  }();
  r.error = n > 0 && folderExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (n == 0) r.error = ERROR_PATH_NOT_FOUND;  // the drive's folder itself is missing
  return r;
}

}  // namespace

Resolved ResolveRead(std::string_view path) { return ResolveIn(path, true); }

Resolved ResolveOnDrive(std::string_view path) { return ResolveIn(path, false); }

// Walks the overlay and the drive side by side, creates the overlay folders, then settles the name
// of the last component. The file itself is created only by copyExisting; otherwise that is left
// to the caller.
Resolved ResolveWrite(std::string_view path, bool copyExisting) {
  Resolved r;
  WinPath parsed;
  if ((r.error = ParsePath(path, parsed))) return r;
  Roots roots = RootsOf(parsed.drive);
  if ((r.error = roots.error)) return r;
  if (roots.direct) {
    // With the drive name cleared the steps below run unchanged, and copyExisting finds nothing to
    // copy.
    roots.overlay = roots.drive;  // written in place: the drive is its own overlay
    roots.drive.clear();
  }
  // A drive root has no last component to write; refusing it here also keeps parts.back() below
  // valid.
  if (roots.readOnly || roots.overlay.empty() || parsed.parts.empty()) {
    r.error = ERROR_ACCESS_DENIED;
    return r;
  }
  const size_t n = parsed.parts.size();
  // The folders must exist for the game; the overlay gets them under the names found on the drive.
  std::string overlay = roots.overlay, drive = roots.drive;
  // Tells whether the drive still has the folder reached so far. Once false it stays false, since
  // deeper folders cannot exist there either.
  bool onDrive = !drive.empty() && IsDir(drive);
  for (size_t i = 0; i + 1 < n; ++i) {
    const std::string& part = parsed.parts[i];
    auto inOverlay = IsDir(overlay) ? MatchEntry(overlay, part) : std::nullopt;
    auto inDrive = onDrive ? MatchEntry(drive, part) : std::nullopt;
    // A file standing where a folder is needed does not count on either side.
    if (inDrive && !IsDir(Join(drive, *inDrive))) inDrive.reset();
    if (inOverlay && !IsDir(Join(overlay, *inOverlay))) inOverlay.reset();
    if (!inOverlay && !inDrive) {
      r.error = ERROR_PATH_NOT_FOUND;
      return r;
    }
    // An overlay spelling wins over the drive's. With Game/Save on the drive and an empty overlay,
    // c:\GAME\SAVE\A.SAV leads to Game/Save below the overlay root.
    overlay = Join(overlay, inOverlay ? *inOverlay : *inDrive);
    onDrive = inDrive.has_value();
    if (onDrive) drive = Join(drive, *inDrive);
  }
  std::error_code ec;
  // Done only after every folder was found, so a path that is refused leaves no stray folders.
  // Existing folders are not an error.
  fs::create_directories(overlay, ec);
  if (ec) {
    r.error = ERROR_ACCESS_DENIED;
    return r;
  }
  const std::string& last = parsed.parts.back();
  auto inOverlay = MatchEntry(overlay, last);
  auto inDrive = onDrive ? MatchEntry(drive, last) : std::nullopt;
  std::string name = inOverlay ? *inOverlay : inDrive ? *inDrive : HostName(last);
  r.host = Join(overlay, name);
  r.where = roots.direct ? Location::Drive : Location::Overlay;
  // A folder found only on the drive is refused too, because a file of that name in the overlay
  // would hide it.
  if (IsDir(r.host) || (!inOverlay && inDrive && IsDir(Join(drive, *inDrive)))) {
    r.isDirectory = true;
    r.error = ERROR_ACCESS_DENIED;
    return r;
  }
  if (copyExisting && !inOverlay && inDrive) {
    // The copy takes over the source's mode, so one from a read-only installation needs the write
    // bit added before it can be opened for update.
    fs::copy_file(Join(drive, *inDrive), r.host, ec);
    if (ec)
      r.error = ERROR_ACCESS_DENIED;
    else
      fs::permissions(r.host, fs::perms::owner_write, fs::perm_options::add, ec);
  }
  return r;
}

// The list is filled only on success and is empty after a failure.
bool FindFiles(std::string_view pattern, std::vector<FindData>& out) {
  out.clear();
  if (pattern.empty() || IsSeparator(pattern.back())) return Fail(ERROR_FILE_NOT_FOUND);
  WinPath parsed;
  if (uint32_t e = ParsePath(pattern, parsed, true)) return Fail(e);
  if (parsed.parts.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  Roots roots = RootsOf(parsed.drive);
  if (roots.error) return Fail(roots.error);
  const std::string last = parsed.parts.back();
  const size_t n = parsed.parts.size();
  // Without wildcards this is a plain lookup, but the name returned is the one on disk, not the
  // game's spelling.
  if (!HasWildcards(last)) {
    Resolved r = ResolveRead(pattern);
    if (r.error) return Fail(r.error);
    out.push_back(MakeFindData(GameName(fs::path(r.host).filename().string()), r.host,
                               roots.readOnly && r.where == Location::Drive));
    SetLastError(ERROR_SUCCESS);
    return true;
  }
  bool folderFound = false;
  std::vector<FindData> entries;
  for (auto [root, where] :
       {std::pair{roots.overlay, Location::Overlay}, std::pair{roots.drive, Location::Drive}}) {
    auto folder = Walk(root, parsed.parts, n - 1);
    if (!folder || !IsDir(*folder)) continue;
    folderFound = true;
    std::error_code ec;
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::string host = it->path().filename().string();
      std::string name = GameName(host);
      // The overlay is read first, so its "Save.dat" hides the drive's "SAVE.DAT" and the game
      // sees one entry, with the overlay's size and attributes.
      bool shadowed = std::any_of(entries.begin(), entries.end(),
                                  [&](const FindData& d) { return EqualNoCase(d.name, name); });
      if (shadowed || !MatchPattern(last, name)) continue;
      entries.push_back(
          MakeFindData(name, it->path().string(), roots.readOnly && where == Location::Drive));
    }
  }
  if (!folderFound) return Fail(ERROR_PATH_NOT_FOUND);
  std::sort(entries.begin(), entries.end(),
            [](const FindData& a, const FindData& b) { return LessNoCaseStable(a.name, b.name); });
  // Below a drive's root a folder lists itself and its parent first.
  if (n > 1) {
    // Each goes to the front, so ".." is inserted first and "." ends up before it. The pattern
    // applies to them too: "*.txt" lists neither.
    for (const char* dot : {"..", "."}) {
      if (MatchPattern(last, dot)) {
        FindData d;
        d.name = dot;
        d.attributes = FILE_ATTRIBUTE_DIRECTORY;
        entries.insert(entries.begin(), d);
      }
    }
  }
  // The dot entries count as matches, so "*" succeeds in an empty folder but fails in an empty
  // drive root.
  if (entries.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  out = std::move(entries);
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Builds the whole sorted list to take its head. Success means the list is not empty; on failure
// the data is left as it was.
bool FindFirstFile(std::string_view pattern, FindData& data) {
  std::vector<FindData> all;
  if (!FindFiles(pattern, all)) return false;
  data = all.front();
  return true;
}

uint32_t GetFileAttributes(const char* path) {
  // The comma sets the error and then yields the invalid value, which Fail's false could not
  // express.
  if (!path) return Fail(ERROR_INVALID_PARAMETER), INVALID_FILE_ATTRIBUTES;
  Resolved r = ResolveRead(path);
  if (r.error) return Fail(r.error), INVALID_FILE_ATTRIBUTES;
  WinPath parsed;
  ParsePath(path, parsed);
  auto drive = GetDrive(parsed.drive);
  bool cd = drive && drive->type == DriveType::CdRom;
  SetLastError(ERROR_SUCCESS);
  return MakeFindData("", r.host, cd).attributes;
}

bool SetFileAttributes(const char* path, uint32_t attributes) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  Resolved found = ResolveRead(path);
  if (found.error) return Fail(found.error);
  // The read-only flag is not kept for folders; the call succeeds and changes nothing.
  if (found.isDirectory) return SetLastError(ERROR_SUCCESS), true;
  Resolved r = ResolveWrite(path, true);
  if (r.error) return Fail(r.error);
  std::error_code ec;
  fs::permissions(
      r.host, fs::perms::owner_write,
      (attributes & FILE_ATTRIBUTE_READONLY) ? fs::perm_options::remove : fs::perm_options::add,
      ec);
  if (ec) return Fail(ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  return true;
}

// Goes on only when the name is missing but its parent exists; other errors are passed on as they
// are.
bool CreateDirectory(const char* path) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  Resolved existing = ResolveRead(path);
  if (!existing.error) return Fail(ERROR_ALREADY_EXISTS);
  if (existing.error != ERROR_FILE_NOT_FOUND) return Fail(existing.error);
  Resolved r = ResolveWrite(path, false);
  if (r.error) return Fail(r.error);
  std::error_code ec;
  // A false result covers a name that already exists as well as a failure.
  if (!fs::create_directory(r.host, ec)) return Fail(ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool CopyFile(const char* source, const char* destination, bool failIfExists) {
  if (!source || !destination) return Fail(ERROR_INVALID_PARAMETER);
  // Read before anything is written; the same value sets the copy's write bit at the end.
  uint32_t attributes = GetFileAttributes(source);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_ACCESS_DENIED);
  Resolved from = ResolveRead(source);
  Resolved existing = ResolveRead(destination);
  if (!existing.error) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (existing.isDirectory) return Fail(ERROR_ACCESS_DENIED);
    if (GetFileAttributes(destination) & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
  }
  // No copyExisting, as the old contents are about to be replaced whole.
  Resolved to = ResolveWrite(destination, false);
  if (to.error) return Fail(to.error);
  if (from.host == to.host) return Fail(ERROR_ACCESS_DENIED);  // a file cannot replace itself
  std::error_code ec;
  fs::copy_file(from.host, to.host, fs::copy_options::overwrite_existing, ec);
  if (ec) return Fail(ERROR_ACCESS_DENIED);
  fs::permissions(
      to.host, fs::perms::owner_write,
      (attributes & FILE_ATTRIBUTE_READONLY) ? fs::perm_options::remove : fs::perm_options::add,
      ec);
  SetLastError(ERROR_SUCCESS);
  return true;
}

bool GetFullPathName(const char* path, std::string& full) {
  full.clear();
  if (!path) return Fail(ERROR_INVALID_PARAMETER);
  WinPath parsed;
  if (uint32_t e = ParsePath(path, parsed)) return Fail(e);
  full = FormatPath(parsed);
  std::string_view p(path);
  // A trailing separator is kept, so in C:\GAME "save\" gives C:\GAME\save\. A root already ends
  // in one.
  if (!p.empty() && IsSeparator(p.back()) && !parsed.parts.empty()) full += '\\';
  SetLastError(ERROR_SUCCESS);
  return true;
}

}  // namespace platform
