// bf: writes, lists and unpacks .BF archives.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "BfWriter.h"
#include "common/bigfile/BigFileArchive.h"
#include "platform/CodePage.h"
#include "toolcli/ToolCli.h"

namespace {

const toolcli::Command kCommand{
    "bf",
    "usage: bf pack DIR OUT.BF\n"
    "       bf list FILE.BF\n"
    "       bf cat FILE.BF NAME\n"
    "       bf extract FILE.BF DIR\n",
    "pack:    every file under DIR, names as spelled on disk (converted to Windows-1252;\n"
    "         names that differ only in case are refused); OUT.BF may be '-'.\n"
    "list:    one line per entry: the path, then the size of a file.\n"
    "cat:     the entry's bytes on standard output (NAME as in the list, '\\' between folders).\n"
    "extract: every entry into DIR (made if missing), names converted to UTF-8; an entry\n"
    "         whose name could leave DIR is refused.\n",
    {}};

// What an archive error means, in words, with its code and detail after it.
std::string DescribeError(int code, int detail) {
  std::string what;
  switch (code) {
    case BIGFILE_ERR_OPEN:
      what = "the file cannot be opened";
      break;
    case BIGFILE_ERR_READ: {
      // For a read error the detail is an index into this table; a value outside it is described
      // as "a field".
      static const char* const kFields[] = {"entry data", "a count or position", "a name length",
                                            "a name",     "the entry flags",     "a file record"};
      what = std::string(detail >= 0 && detail < 6 ? kFields[detail] : "a field") +
             " is out of range or cut short";
      break;
    }
    case BIGFILE_ERR_MEMORY:
      what = "out of memory";
      break;
    case BIGFILE_ERR_NULL:
      what = "bad handle or argument";
      break;
    case BIGFILE_ERR_STACK_FULL:
      what = "folders nested too deep";
      break;
    case BIGFILE_ERR_STACK_EMPTY:
      what = "a folder closes that was never opened";
      break;
    case BIGFILE_ERR_SIGNATURE:
      what = "not a .BF archive (bad signature)";
      break;
    case BIGFILE_ERR_SEEK:
      what = "a position lies outside the file";
      break;
    case BIGFILE_ERR_LOCK:
      what = "the archive lock cannot be made";
      break;
    default:
      what = "unknown error";
      break;
  }
  return what + " (error " + std::to_string(code) + ", detail " + std::to_string(detail) + ")";
}

// Prints its own message on failure, so callers just return 1.
bool OpenArchive(BigFileArchive& archive, const std::string& path) {
  // Only regular files: the archive reader would otherwise wait on a FIFO or read a device.
  std::string error;
  // stat follows symbolic links, so a link to a regular file is accepted.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    toolcli::Fail("bf", "cannot read " + toolcli::Quote(path) + ": " + std::strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    toolcli::Fail("bf", toolcli::Quote(path) + " is not a regular file");
    return false;
  }
  // Init has to succeed before Open is tried. Whichever of the two fails, the archive's last error
  // describes it below.
  if (archive.Init(BIGFILE_VERSION) && archive.Open(path.c_str())) return true;
  toolcli::Fail("bf", toolcli::Quote(path) + ": " +
                          DescribeError(archive.GetLastError(), archive.GetLastErrorDetail()));
  return false;
}

// Reads a whole entry; false with a message on failure.
bool ReadEntry(BigFileArchive& archive, const std::string& name, std::string& bytes,
               std::string& error) {
  int handle;
  // The lookup uses the name in the archive's code page; it is converted to UTF-8 only for
  // messages.
  if (!archive.OpenFile(name.c_str(), &handle, BIGFILE_BINARY)) {
    error = "no entry " + toolcli::Quote(platform::Cp1252ToUtf8(name));
    return false;
  }
  bytes.clear();
  // The entry is read in pieces of 65536 bytes, so its size need not be known beforehand.
  std::vector<char> buffer(1 << 16);
  for (;;) {
    uint32_t got = 0;
    if (!archive.ReadFile(handle, buffer.data(), uint32_t(buffer.size()), &got)) {
      error = toolcli::Quote(platform::Cp1252ToUtf8(name)) + ": " +
              DescribeError(archive.GetLastError(), archive.GetLastErrorDetail());
      // The message is built before the handle is closed, so it describes the failed read and not
      // the closing.
      archive.CloseFile(handle);
      return false;
    }
    // Appended before the end test, so the last, shorter piece is kept.
    bytes.append(buffer.data(), got);
    // A read of no bytes also ends the loop; without that, an entry whose end is not signalled
    // would loop forever.
    if (archive.IsEof(handle) || got == 0) break;
  }
  archive.CloseFile(handle);
  return true;
}

// The host path of an entry under `folder`, or empty when its name could leave the folder.
std::string HostPath(const std::string& folder, const std::string& entry) {
  // With folder "out", the entry "A\B.TXT" becomes "out/A/B.TXT", while "A\..\B.TXT" gives an
  // empty result at its second part.
  std::string path = folder;
  size_t start = 0;
  for (;;) {
    const size_t end = entry.find('\\', start);
    // For the last part end is npos, and substr cuts the huge length down to what remains of the
    // name.
    const std::string part = platform::Cp1252ToUtf8(entry.substr(start, end - start));
    // The tests run on the converted text, since that is what the host sees. An empty part stands
    // for a leading, trailing or doubled backslash. A slash is refused because the host would take
    // it as another separator.
    if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos ||
        part.find('\0') != std::string::npos)
      return {};
    path += "/" + part;
    if (end == std::string::npos) return path;
    start = end + 1;
  }
}

int Extract(const std::string& file, const std::string& folder) {
  BigFileArchive archive(1);
  if (!OpenArchive(archive, file)) return 1;
  // An existing folder is fine, which allows extracting into the same place again.
  if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return toolcli::Fail("bf",
                         "cannot make " + toolcli::Quote(folder) + ": " + std::strerror(errno));
  // The entries are listed first and read afterwards, so no entry is opened while the archive is
  // being walked. The loop below keeps the listed order, and a folder must precede its contents
  // because mkdir makes one level at a time.
  std::vector<std::pair<std::string, bool>> entries;
  archive.ForEachEntry([&](const std::string& path, const BigFileEntry& entry) {
    entries.emplace_back(path, entry.dir != nullptr);
  });
  for (const auto& [name, isDir] : entries) {
    const std::string host = HostPath(folder, name);
    // Entries extracted before this one stay on disk.
    if (host.empty())
      return toolcli::Fail("bf", "entry " + toolcli::Quote(platform::Cp1252ToUtf8(name)) +
                                     " has a name that could leave the folder; nothing more is "
                                     "extracted");
    std::string error;
    if (isDir) {
      if (::mkdir(host.c_str(), 0777) != 0 && errno != EEXIST)
        return toolcli::Fail("bf",
                             "cannot make " + toolcli::Quote(host) + ": " + std::strerror(errno));
      continue;
    }
    // The whole entry is read before the host file is written, so a read error leaves no partial
    // file for it.
    std::string bytes;
    if (!ReadEntry(archive, name, bytes, error) || !toolcli::WriteOutput(host, bytes, error))
      return toolcli::Fail("bf", error);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  toolcli::Args args;
  if (int done = toolcli::Parse(kCommand, argc - 1, argv + 1, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  // Each command is matched together with its operand count. A known command with the wrong count
  // falls through to the messages at the end.
  if (mode == "pack" && ops.size() == 3) {
    bftool::Archive archive;
    std::string error;
    if (!bftool::PackFolder(ops[1], archive, error)) return toolcli::Fail("bf", error);
    if (!toolcli::WriteOutput(ops[2], archive.Build(), error)) return toolcli::Fail("bf", error);
    return 0;
  }
  if (mode == "list" && ops.size() == 2) {
    BigFileArchive archive(1);
    if (!OpenArchive(archive, ops[1])) return 1;
    archive.ForEachEntry([](const std::string& path, const BigFileEntry& entry) {
      std::string shown = platform::Cp1252ToUtf8(path);
      // Folders are shown with a trailing backslash and no size, files with a tab and their size
      // in bytes.
      if (entry.dir)
        std::printf("%s\\\n", shown.c_str());
      else
        std::printf("%s\t%u\n", shown.c_str(), unsigned(entry.file->size));
    });
    // printf may only fill a buffer, so a failed write, on a full disk for instance, can first
    // show up in this flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (mode == "cat" && ops.size() == 3) {
    BigFileArchive archive(1);
    if (!OpenArchive(archive, ops[1])) return 1;
    std::string bytes, error;
    // The argument arrives as UTF-8 and is brought to the archive's code page, or names with
    // accents would not match.
    const std::string name = platform::WideToNarrow(platform::Utf8ToUtf16(ops[2]));
    if (!ReadEntry(archive, name, bytes, error))
      return toolcli::Fail("bf", error + " in " + toolcli::Quote(ops[1]));
    if (!toolcli::WriteOutput("-", bytes, error)) return toolcli::Fail("bf", error);
    return 0;
  }
  if (mode == "extract" && ops.size() == 3) return Extract(ops[1], ops[2]);
  if (mode.empty()) return toolcli::UsageError(kCommand, "missing command");
  // A known command that gets this far can only have the wrong number of operands.
  if (mode != "pack" && mode != "list" && mode != "cat" && mode != "extract")
    return toolcli::UsageError(kCommand, "unknown command " + toolcli::Quote(mode));
  return toolcli::UsageError(kCommand, "wrong number of operands for " + mode);
}
