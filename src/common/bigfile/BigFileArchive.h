#pragma once
// The archive library: reads one .BF archive (a header, a directory tree and the file contents)
// and serves up to a fixed number of open entries, all read through one shared buffered stream of
// the archive file. Read-only. Functions return 1 for success and 0 for failure and keep the last
// error as a code and a detail. Every operation is safe under concurrent use: one lock per object.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The version of the library that callers check against.
constexpr int BIGFILE_VERSION = 2052;
constexpr const char* BIGFILE_BANNER = "Vexa BigFile Library Version 2.05.2";
// The reference signature of an archive: 15 characters, then the byte 0x1A.
constexpr char BIGFILE_SIGNATURE[16] = {'V', 'e', 'x', 'a', 'B', 'F', ' ', '-',
                                        ' ', '2', '.', '0', '1', '.', '0', '\x1A'};
constexpr uint32_t BIGFILE_HEADER_SIZE = 32;

// Translation modes of an open entry.
constexpr int BIGFILE_BINARY = 0x8000;
constexpr int BIGFILE_TEXT = 0x4000;

// Directory entry flags.
constexpr uint32_t BIGFILE_DIR = 1;
constexpr uint32_t BIGFILE_FILE = 2;

// Limits on what a directory may declare: a longer name, a deeper nesting, is a corrupt archive.
constexpr uint32_t BIGFILE_MAX_NAME = 1024;
constexpr int BIGFILE_DIR_STACK = 256;

// Error codes (the detail tells which argument or which step failed).
enum BigFileError : int {
  BIGFILE_OK = 0,
  BIGFILE_ERR_OPEN = -5100,         // 0: the archive file cannot be opened
  BIGFILE_ERR_READ = -5110,         // 0 entry data, 1 header/count/position, 2 name length,
                                    // 3 name, 4 flags, 5 file record
  BIGFILE_ERR_MEMORY = -5120,       // 0 or 1: which allocation
  BIGFILE_ERR_NULL = -5360,         // 1, 2: the position of the null argument; 0: bad handle
  BIGFILE_ERR_STACK_FULL = -5500,   // 0
  BIGFILE_ERR_STACK_EMPTY = -5510,  // 0
  BIGFILE_ERR_SIGNATURE = -5530,    // 0
  BIGFILE_ERR_SEEK = -5540,         // 0 during a read, 1 in the header
  BIGFILE_ERR_LOCK = -5560,         // 0
};

// Fault injection for tests: the nth next use of a step fails (1 = the very next one, 0 clears).
// Allocation covers the handle table, directory nodes, file records and handle records.
enum class BigFileFault { Allocation, Seek, Tell, CreateLock, Count };
void InjectBigFileFault(BigFileFault step, int nth);
void ClearBigFileFaults();

struct BigFileRecord {
  uint32_t size;
  uint32_t reserved;
  uint32_t offset;
};

struct BigFileDirNode;

struct BigFileEntry {
  std::string name;
  uint32_t flags = 0;
  std::unique_ptr<BigFileDirNode> dir;  // sub-directory (flag bit 0)
  std::unique_ptr<BigFileRecord> file;  // file record otherwise
};

struct BigFileDirNode {
  std::vector<BigFileEntry> entries;  // sorted by name, ignoring case
  BigFileDirNode* parent = nullptr;
};

// The lock, the banner and the last error.
class BigFileArchiveBase {
 public:
  BigFileArchiveBase();
  virtual ~BigFileArchiveBase();
  BigFileArchiveBase(const BigFileArchiveBase&) = delete;
  BigFileArchiveBase& operator=(const BigFileArchiveBase&) = delete;

  virtual void Release();
  virtual void Reset();
  virtual int Init(int version);
  virtual int Open(const char* path) = 0;
  virtual int Close() = 0;

  int GetLastError() const;
  int GetLastErrorDetail() const;
  const char* GetBanner() const { return m_banner; }

  // The object's lock, for a caller that chains several operations (save, change and restore the
  // current directory) that must not interleave with another thread's.
  std::unique_lock<std::recursive_mutex> Lock() const {
    return std::unique_lock<std::recursive_mutex>(m_lock);
  }

 protected:
  // Records the error and returns 0, so failures read "return SetError(code, detail);".
  int SetError(int code, int detail);

  mutable std::recursive_mutex m_lock;
  bool m_lockCreated = false;
  const char* m_banner = "";
  int m_error = 0;
  int m_errorDetail = 0;
};

class BigFileArchive : public BigFileArchiveBase {
 public:
  explicit BigFileArchive(int maxHandles);
  ~BigFileArchive() override;

  void Release() override;
  void Reset() override;
  int Init(int version) override;
  int Open(const char* path) override;
  int Close() override;

  int IsOpen() const;
  const std::string& GetPath() const { return m_path; }

  int OpenFile(const char* path, int* handle, int mode);
  int ReadFile(int handle, void* buffer, uint32_t count, uint32_t* read);
  int SeekFile(int handle, int32_t offset, int origin);
  uint32_t TellFile(int handle);
  uint32_t FileSize(int handle);
  int IsEof(int handle);
  int CloseFile(int handle);

  int ChangeDir(const char* path);
  int PushDir();
  int PopDir();
  int DropDir();

  uint32_t GetDirCount() const { return m_dirCount; }
  uint32_t GetFileCount() const { return m_fileCount; }
  int GetMaxHandles() const { return m_maxHandles; }
  int GetOpenHandleCount() const;

  // Visits every entry of the tree, depth first in name order, with its full path ("A\B\C.TXT").
  using EntryVisitor = std::function<void(const std::string& path, const BigFileEntry& entry)>;
  void ForEachEntry(const EntryVisitor& visit) const;

 private:
  struct Handle {
    const BigFileRecord* record;
    uint64_t position;  // absolute, in the archive file
    uint64_t end;       // offset + size, relative to the data base
    bool eof;
    int mode;
  };

  int ReadHeader();
  int ReadDirectory(BigFileDirNode* node, int depth);
  int AddEntries(BigFileDirNode* node, std::vector<BigFileEntry>& entries);
  int ReadU32(uint32_t* value, int detail);
  int ChangeDirLocked(const char* path);
  int PushDirLocked();
  int PopDirLocked();
  int DropDirLocked();
  Handle* GetHandle(int handle);
  int SeekStream(uint64_t position);
  int CloseLocked();
  uint64_t BytesLeft() const;

  std::string m_path;
  bool m_open = false;
  std::unique_ptr<BigFileDirNode> m_root;
  BigFileDirNode* m_current = nullptr;
  uint32_t m_dirCount = 0;
  uint32_t m_fileCount = 0;
  uint32_t m_dirOffset = 0;
  uint32_t m_dataBase = 0;
  uint64_t m_dirOffsetPos = 0;
  uint64_t m_dataBasePos = 0;
  // Where the shared stream was left by the last read; a read seeks only when it differs.
  uint64_t m_streamPos = 0;
  // The position the directory reader has reached and the archive file's size.
  uint64_t m_readPos = 0;
  uint64_t m_fileSize = 0;
  BigFileDirNode* m_dirStack[BIGFILE_DIR_STACK] = {};
  int m_dirDepth = 0;
  std::FILE* m_stream = nullptr;
  std::unique_ptr<std::unique_ptr<Handle>[]> m_handles;
  int m_maxHandles;
};
