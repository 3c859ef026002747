/*
 * Builds a .BF archive in memory from a tree of nodes. AddFile, AddDir and PackFolder fill the
 * tree; Build then walks it once, depth first, collecting directory bytes and file contents in two
 * separate strings, and joins them behind a header. Positions noted in a Layout are relative to
 * those strings during the walk and become absolute at the end, when the directory's size is
 * known.
 */
#include "BfWriter.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/CodePage.h"

namespace bftool {

namespace {

// Empty parts are dropped, so "/A//B/" gives just A and B.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// Only the letters a to z are folded. Bytes outside ASCII must match exactly, so accented letters
// in different case count as different names. PackFolder folds its names by the same rule and has
// to stay in step.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
}

struct Builder {
  std::string dir;   // directory bytes, positions relative to the header's end
  std::string data;  // file contents, positions relative to the data base
  // The root is not counted among the folders.
  uint32_t dirs = 0, files = 0;
  struct Pending {
    std::string path;
    uint64_t dirPos;
  };
  std::vector<Pending> pendingData;
  // May be null, when the caller does not want the positions.
  Layout* layout;

  // Writes the number of children, then for each one its name length, name and flags, followed by
  // a nested block for a folder or three words for a file. A root holding one file "A" takes 4 + 4
  // + 1 + 4 + 12 = 25 bytes. The position of the count goes to owner, or to the layout for the
  // root, which has no entry.
  void Block(const Node& node, const std::string& prefix, EntryLayout* owner) {
    if (owner)
      owner->count = dir.size();
    else if (layout)
      layout->rootCount = dir.size();
    AppendU32(dir, uint32_t(node.children.size()));
    for (const Node& child : node.children) {
      std::string path = prefix.empty() ? child.name : prefix + "\\" + child.name;
      EntryLayout e;
      e.isDir = child.isDir;
      e.nameLength = dir.size();
      AppendU32(dir, uint32_t(child.name.size()));
      e.name = dir.size();
      dir += child.name;
      e.flags = dir.size();
      // Zero asks for the usual flags, so a zero word cannot be written this way.
      uint32_t flags = child.flags ? child.flags : (child.isDir ? 1u : 2u);
      AppendU32(dir, flags);
      if (child.isDir) {
        ++dirs;
        // The folder's whole block comes before its next sibling. The call also fills e.count,
        // which is why e is stored in the layout only afterwards.
        Block(child, path, &e);
      } else {
        ++files;
        e.record = dir.size();
        e.data = data.size();
        AppendU32(dir, uint32_t(child.data.size()));
        AppendU32(dir, child.reserved);
        // The offset counts from the start of the contents: a file that follows a single 3-byte
        // file stores 3.
        AppendU32(dir, uint32_t(data.size()));
        data += child.data;
      }
      if (layout) layout->entries[path] = e;
    }
  }
};

}  // namespace

Archive::Archive() : m_signature("VexaBF - 2.01.0\x1A", 16) { m_root.isDir = true; }

void Archive::SetSignature(const std::string& sixteenBytes) {
  m_signature = sixteenBytes;
  // Longer text is cut and shorter text padded with zero bytes, because Build counts on exactly 16
  // bytes here.
  m_signature.resize(16, '\0');
}

// Finds or makes the folder named by the first count parts. An existing folder keeps its first
// spelling. The pointer leads into a children vector and may dangle once a sibling is added, so it
// should be used at once.
Node* Archive::Folder(const std::vector<std::string>& parts, size_t count) {
  Node* node = &m_root;
  for (size_t i = 0; i < count; ++i) {
    auto it = std::find_if(node->children.begin(), node->children.end(),
                           [&](const Node& n) { return n.isDir && SameName(n.name, parts[i]); });
    if (it == node->children.end()) {
      Node dir;
      dir.name = parts[i];
      dir.isDir = true;
      node->children.push_back(dir);
      // push_back may have moved the children, so the iterator is taken afresh.
      it = node->children.end() - 1;
    }
    node = &*it;
  }
  return node;
}

void Archive::AddDir(const std::string& path) {
  auto parts = SplitPath(path);
  Folder(parts, parts.size());
}

void Archive::AddFile(const std::string& path, const std::string& bytes, uint32_t flags) {
  auto parts = SplitPath(path);
  // An empty path, or one made only of separators, names no file and adds nothing.
  if (parts.empty()) return;
  Node* folder = Folder(parts, parts.size() - 1);
  for (Node& n : folder->children) {
    // Replacing keeps the place and spelling of the first file. A folder of the same name is not a
    // match.
    if (!n.isDir && SameName(n.name, parts.back())) {
      n.data = bytes;
      n.flags = flags;
      return;
    }
  }
  Node file;
  file.name = parts.back();
  file.data = bytes;
  file.flags = flags;
  folder->children.push_back(file);
}

std::string Archive::Build(Layout* layout) const {
  Builder b;
  b.layout = layout;
  b.Block(m_root, "", nullptr);
  // 16 bytes of signature and four 32-bit words. With the 25-byte directory of a single file "A",
  // the contents start at 57.
  const uint64_t header = 32;
  uint64_t dataBase = header + b.dir.size();
  std::string out = m_signature;
  AppendU32(out, b.dirs);
  AppendU32(out, b.files);
  AppendU32(out, uint32_t(header));
  AppendU32(out, uint32_t(dataBase));
  out += b.dir;
  out += b.data;
  if (layout) {
    // Directory positions move by the header's size and content positions by dataBase. The layout
    // should start out empty, since entries left from another archive would be shifted as well.
    layout->rootCount += header;
    layout->dataBase = dataBase;
    for (auto& [path, e] : layout->entries) {
      e.nameLength += header;
      e.name += header;
      e.flags += header;
      if (e.isDir) {
        e.count += header;
      } else {
        e.record += header;
        e.data += dataBase;
      }
    }
  }
  return out;
}

// If the file cannot be opened the stream is already in a failed state, the write does nothing and
// the result is false.
bool Archive::Write(const std::string& hostPath, Layout* layout) const {
  std::string bytes = Build(layout);
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

bool PackFolder(const std::string& hostDir, Archive& archive, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(hostDir, ec)) {
    error = "not a folder: " + hostDir;
    return false;
  }
  std::vector<fs::path> paths;
  // Stepping with increment(ec) ends the loop on an error, where ++ would throw.
  for (auto it = fs::recursive_directory_iterator(hostDir, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    paths.push_back(it->path());
  if (ec) {
    error = "cannot list " + hostDir + ": " + ec.message();
    return false;
  }
  // Directory listings come in no fixed order; sorting makes the archive independent of it.
  std::sort(paths.begin(), paths.end());
  // The archive finds names without regard to case: two names that differ only in case in one
  // folder cannot both be kept.
  std::map<std::string, std::string> seen;
  for (const fs::path& path : paths) {
    std::string relative = fs::relative(path, hostDir, ec).generic_string();
    std::u16string wide = platform::Utf8ToUtf16(relative);
    // A character missing from the code page turns into a zero byte. No host path can contain one,
    // so finding it below proves a loss. A backslash is legal in some host names but would split
    // the name in the archive.
    std::string name = platform::WideToNarrow(wide, '\0');
    if (name.find('\0') != std::string::npos || name.find('\\') != std::string::npos) {
      error = "name not representable in the archive: " + relative;
      return false;
    }
    std::string folded = name;
    for (char& c : folded)
      if (c >= 'a' && c <= 'z') c -= 32;
    // "Data/a.txt" and "DATA/A.TXT" both fold to "DATA/A.TXT"; the second one is refused and the
    // message shows both spellings.
    auto [it, added] = seen.emplace(folded, relative);
    if (!added) {
      error = "names differ only in case: " + it->second + " and " + relative;
      return false;
    }
    // Folders are added in their own right so that empty ones survive. Anything that is neither a
    // folder nor a regular file is left out.
    if (fs::is_directory(path, ec)) {
      archive.AddDir(name);
    } else if (fs::is_regular_file(path, ec)) {
      std::ifstream in(path, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), {});
      if (!in && !in.eof()) {
        error = "cannot read " + path.string();
        return false;
      }
      // The size has to fit the 32-bit word of the file's record.
      if (bytes.size() > 0xFFFFFFFFull) {
        error = "file too large: " + path.string();
        return false;
      }
      archive.AddFile(name, bytes);
    }
  }
  return true;
}

// Bytes that would fall past the end are dropped, so the archive never grows; a word across the
// end is written in part.
void PutU32(std::string& archive, uint64_t position, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    if (position + i < archive.size()) archive[position + i] = char((value >> (8 * i)) & 0xFF);
}

// Bytes past the end count as zero. The cast to unsigned char stops a byte such as 0xFF from
// spreading its sign over the higher bits.
uint32_t GetU32(const std::string& archive, uint64_t position) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    if (position + i < archive.size())
      v |= uint32_t((unsigned char)archive[position + i]) << (8 * i);
  return v;
}

}  // namespace bftool
