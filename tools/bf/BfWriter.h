#pragma once
// Writer of .BF archives: a tree of folders and files laid out as header, directory, then the
// file contents. Used by the `bf` command and by every test that needs an archive.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bftool {

// Where the fields of one entry were written, for tests that corrupt an archive on purpose.
struct EntryLayout {
  bool isDir = false;
  uint64_t nameLength = 0;  // the 4-byte name length
  uint64_t name = 0;        // the name bytes
  uint64_t flags = 0;       // the 4-byte flags
  uint64_t count = 0;       // a folder's entry count
  uint64_t record = 0;      // a file's size word; the reserved word and the offset follow
  uint64_t data = 0;        // a file's first byte in the archive
};

struct Layout {
  uint64_t rootCount = 0;  // the root block's entry count
  uint64_t dataBase = 0;
  std::map<std::string, EntryLayout> entries;  // by path as added ("A\B.TXT")
};

struct Node {
  std::string name;  // Windows-1252, no separator
  bool isDir = false;
  std::string data;
  uint32_t flags = 0;  // 0: the usual flags (1 folder, 2 file)
  uint32_t reserved = 0;
  std::vector<Node> children;
};

class Archive {
 public:
  Archive();
  // Adds a file under its path ("DATA\\TEXT.TXT" or "DATA/TEXT.TXT"); missing folders are added.
  // A file already present is replaced.
  void AddFile(const std::string& path, const std::string& bytes, uint32_t flags = 0);
  void AddDir(const std::string& path);
  // The header's first 16 bytes (the reference signature by default).
  void SetSignature(const std::string& sixteenBytes);
  // The whole archive.
  std::string Build(Layout* layout = nullptr) const;
  bool Write(const std::string& hostPath, Layout* layout = nullptr) const;

  Node& Root() { return m_root; }

 private:
  Node* Folder(const std::vector<std::string>& parts, size_t count);
  std::string m_signature;
  Node m_root;
};

// Packs every file under a host folder; names are converted from the host's UTF-8 to the
// game's code page and keep their spelling. False with a message when a name cannot be written.
bool PackFolder(const std::string& hostDir, Archive& archive, std::string& error);

// Test-only corruption helpers.
void PutU32(std::string& archive, uint64_t position, uint32_t value);
uint32_t GetU32(const std::string& archive, uint64_t position);

}  // namespace bftool
