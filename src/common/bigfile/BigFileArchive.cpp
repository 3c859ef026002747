/*
 * Loads an archive's directory into a tree in memory and serves the file contents through numbered
 * handles. Init must run before OpenFile, because it allocates the handle table; Open then reads
 * the header and the whole directory, so later path lookups need no disk access. Lookups walk the
 * sorted nodes from the root or the current directory. Every handle has its own position, and
 * ReadFile compares it with m_streamPos to decide whether the shared stream must be moved, so code
 * that moves the stream has to update m_streamPos or mark it unknown. The Locked helpers expect
 * m_lock to be held already.
 */
#include "common/bigfile/BigFileArchive.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

// One countdown per step, shared by all archives in the process; zero means no fault is pending.
std::atomic<int> faults[int(BigFileFault::Count)];

// True when the injected fault of this step is due now.
bool Fails(BigFileFault step) {
  std::atomic<int>& countdown = faults[int(step)];
  int n = countdown.load();
  // The exchange makes sure two threads can't use up the same count; when it fails, n is reloaded
  // and tried again. A countdown of 2 gives false and becomes 1, the next call gives true and
  // leaves 0, and later calls give false.
  while (n > 0 && !countdown.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}

// The archive's names compare as the platform's case-insensitive C comparison does: ASCII only.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Unsigned bytes keep characters above 0x7F after the ASCII ones. Folding to lower case also
    // fixes the order: '_' sorts before the letters, and would sort after them if folded to upper
    // case.
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    if (ca != cb) return ca - cb;
  }
  // When one name is the beginning of the other, the shorter comes first: "ab" against "ABC" gives
  // -1.
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// AddEntries sorts with this order and FindEntry searches with it, so the two must go on sharing
// it or the binary search misses entries.
bool LessNoCase(const BigFileEntry& a, const BigFileEntry& b) {
  return CompareNoCase(a.name, b.name) < 0;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The entry named name holding every bit of flags, or null.
const BigFileEntry* FindEntry(const BigFileDirNode* node, const std::string& name, uint32_t flags) {
  BigFileEntry key;
  key.name = name;
  // A directory and a file may share a name, so the whole range of equal names is scanned. With
  // DATA present as flags 1 and flags 2, a search for BIGFILE_FILE passes over the first and
  // returns the second.
  auto range = std::equal_range(node->entries.begin(), node->entries.end(), key, LessNoCase);
  for (auto it = range.first; it != range.second; ++it)
    if ((it->flags & flags) == flags) return &*it;
  return nullptr;
}

// No handle position can reach this value, so storing it in m_streamPos forces the next read to
// seek.
constexpr uint64_t kUnknownPosition = UINT64_MAX;

void VisitNode(const BigFileDirNode* node, const std::string& prefix,
               const BigFileArchive::EntryVisitor& visit) {
  for (const BigFileEntry& entry : node->entries) {
    // The root is visited with an empty prefix, so top-level paths carry no leading separator.
    std::string path = prefix.empty() ? entry.name : prefix + "\\" + entry.name;
    visit(path, entry);
    if (entry.dir) VisitNode(entry.dir.get(), path, visit);
  }
}

}  // namespace

void InjectBigFileFault(BigFileFault step, int nth) { faults[int(step)].store(nth); }

void ClearBigFileFaults() {
  for (auto& f : faults) f.store(0);
}

// ---------------------------------------------------------------------------------------------

BigFileArchiveBase::BigFileArchiveBase() = default;

// Virtual dispatch in a base destructor no longer reaches derived classes, and the qualified call
// makes that plain.
BigFileArchiveBase::~BigFileArchiveBase() { BigFileArchiveBase::Release(); }

void BigFileArchiveBase::Release() { m_lockCreated = false; }

void BigFileArchiveBase::Reset() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_error = 0;
  m_errorDetail = 0;
}

int BigFileArchiveBase::Init(int version) {
  // A mismatch only warns: initialisation carries on after the message box and can still return 1.
  if (version != BIGFILE_VERSION) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "VEXABF.H reports to be at version %d\nand LIBRARY indicates version %d.\n"
                  "Check out for updated library\nat technical direction offices.",
                  BIGFILE_VERSION, version);
    platform::ShowMessageBox(platform::NarrowToWide(text), u"WARNING...", platform::BoxIcon::None,
                             platform::BoxButtons::Ok);
  }
  m_banner = BIGFILE_BANNER;
  // The mutex is a member and exists already, so SetError can lock it even on this path.
  if (Fails(BigFileFault::CreateLock)) return SetError(BIGFILE_ERR_LOCK, 0);
  m_lockCreated = true;
  return 1;
}

int BigFileArchiveBase::GetLastError() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_error;
}

int BigFileArchiveBase::GetLastErrorDetail() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_errorDetail;
}

// It takes the lock itself, because the null checks of the public methods call it before locking.
// A later success doesn't clear the stored pair; Reset does.
int BigFileArchiveBase::SetError(int code, int detail) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_error = code;
  m_errorDetail = detail;
  return 0;
}

// ---------------------------------------------------------------------------------------------

BigFileArchive::BigFileArchive(int maxHandles) : m_maxHandles(std::max(maxHandles, 0)) {}

BigFileArchive::~BigFileArchive() {
  // Close has to be called here since Release frees the handle table but leaves the stream open.
  Close();
  BigFileArchive::Release();
}

void BigFileArchive::Release() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_handles.reset();
  BigFileArchiveBase::Release();
}

void BigFileArchive::Reset() {
  // The lock is recursive, so it can be held across the base Reset, which takes it again. The open
  // archive, its handles and the current directory stay as they are.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  BigFileArchiveBase::Reset();
  m_dirDepth = 0;
  m_streamPos = kUnknownPosition;
}

int BigFileArchive::Init(int version) {
  if (!BigFileArchiveBase::Init(version)) return 0;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A repeated Init keeps the existing table, so handles already open survive it.
  if (m_handles) return 1;
  if (Fails(BigFileFault::Allocation)) return SetError(BIGFILE_ERR_MEMORY, 0);
  // The slots start out null, which means free. With m_maxHandles 0 the table is empty but not
  // null: Init succeeds and OpenFile finds no slot.
  m_handles.reset(new (std::nothrow) std::unique_ptr<Handle>[size_t(m_maxHandles)]);
  if (!m_handles) return SetError(BIGFILE_ERR_MEMORY, 0);
  return 1;
}

int BigFileArchive::IsOpen() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_open ? 1 : 0;
}

int BigFileArchive::Open(const char* path) {
  if (!path) return SetError(BIGFILE_ERR_NULL, 1);
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_open) {
    // Opening the same archive again changes nothing, handles and current directory included. Only
    // the text is compared, so another spelling of the same path closes the archive and loads it
    // anew.
    if (CompareNoCase(m_path, path) == 0) return 1;
    CloseLocked();
  }
  m_path = path;
  m_open = true;
  m_stream = std::fopen(path, "rb");
  if (!m_stream) {
    m_open = false;
    m_path.clear();
    return SetError(BIGFILE_ERR_OPEN, 0);
  }
  int ok = 0;
  // The -1 stays in place if the seek or the tell fails, so one test below covers all three ways
  // to fail.
  long size = -1;
  if (!Fails(BigFileFault::Seek) && std::fseek(m_stream, 0, SEEK_END) == 0 &&
      !Fails(BigFileFault::Tell))
    size = std::ftell(m_stream);
  if (size < 0) {
    SetError(BIGFILE_ERR_SEEK, 1);
  } else {
    m_fileSize = uint64_t(size);
    m_streamPos = kUnknownPosition;
    if (ReadHeader()) {
      // A directory offset past the end leaves no bytes for the count: a read failure below.
      if (SeekStream(m_dirOffset)) {
        // BytesLeft works from m_readPos, so it has to follow the stream before the directory is
        // read.
        m_readPos = m_dirOffset;
        if (Fails(BigFileFault::Allocation)) {
          SetError(BIGFILE_ERR_MEMORY, 0);
        } else {
          m_root = std::make_unique<BigFileDirNode>();
          m_current = m_root.get();
          ok = ReadDirectory(m_root.get(), 0);
          m_streamPos = m_readPos;
        }
      }
    }
  }
  if (!ok) {
    // Drops the half-built tree and the stream. The error recorded by the failing step survives,
    // as CloseLocked leaves it alone.
    CloseLocked();
    return 0;
  }
  return 1;
}

int BigFileArchive::ReadU32(uint32_t* value, int detail) {
  unsigned char b[4];
  if (std::fread(b, 1, 4, m_stream) != 4) return SetError(BIGFILE_ERR_READ, detail);
  // Advances only after a full read. The value is assembled from the low byte up, whatever the
  // host's byte order: 34 12 00 00 gives 0x1234.
  m_readPos += 4;
  *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return 1;
}

uint64_t BigFileArchive::BytesLeft() const {
  // The comparison keeps the unsigned subtraction from wrapping when the directory offset lies
  // past the end of the file.
  return m_readPos < m_fileSize ? m_fileSize - m_readPos : 0;
}

int BigFileArchive::ReadHeader() {
  if (!SeekStream(0)) return SetError(BIGFILE_ERR_SEEK, 1);
  m_readPos = 0;
  char signature[16];
  if (std::fread(signature, 1, 16, m_stream) != 16) return SetError(BIGFILE_ERR_READ, 1);
  m_readPos = 16;
  // Only the first six characters, ignoring case, and the last byte are compared; the version text
  // between them may differ.
  for (int i = 0; i < 6; ++i) {
    char a = signature[i], b = BIGFILE_SIGNATURE[i];
    if (a >= 'a' && a <= 'z') a -= 'a' - 'A';
    if (b >= 'a' && b <= 'z') b -= 'a' - 'A';
    if (a != b) return SetError(BIGFILE_ERR_SIGNATURE, 0);
  }
  if (signature[15] != BIGFILE_SIGNATURE[15]) return SetError(BIGFILE_ERR_SIGNATURE, 0);
  if (!ReadU32(&m_dirCount, 1) || !ReadU32(&m_fileCount, 1)) return 0;
  if (Fails(BigFileFault::Tell) || std::ftell(m_stream) < 0) return SetError(BIGFILE_ERR_SEEK, 1);
  // The header is 16 bytes of signature, then the directory count at 16, the file count at 20, the
  // directory offset at 24 and the data base at 28. This position is therefore 24 and the next one
  // 28.
  m_dirOffsetPos = m_readPos;
  if (!ReadU32(&m_dirOffset, 1)) return 0;
  if (Fails(BigFileFault::Tell) || std::ftell(m_stream) < 0) return SetError(BIGFILE_ERR_SEEK, 1);
  m_dataBasePos = m_readPos;
  return ReadU32(&m_dataBase, 1);
}

// Every count, length and offset is checked against the bytes the file still holds before it is
// used, so a corrupt directory is a read failure and never a huge allocation or a deep recursion.
int BigFileArchive::ReadDirectory(BigFileDirNode* node, int depth) {
  uint32_t n;
  if (!ReadU32(&n, 1)) return 0;
  // The smallest entry: a name length, flags and an empty directory's count.
  constexpr uint64_t kMinEntry = 4 + 4 + 4;
  // With 120 bytes left, 10 entries pass and 11 are refused. The product is 64 bits wide because
  // 357913942 * 12 would wrap to 8 in 32 bits and let a huge reserve through.
  if (uint64_t(n) * kMinEntry > BytesLeft()) return SetError(BIGFILE_ERR_READ, 1);
  std::vector<BigFileEntry> entries;
  entries.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    BigFileEntry entry;
    uint32_t length;
    if (!ReadU32(&length, 2)) return 0;
    if (length > BIGFILE_MAX_NAME || length > BytesLeft()) return SetError(BIGFILE_ERR_READ, 2);
    entry.name.resize(length);
    if (std::fread(entry.name.data(), 1, length, m_stream) != length)
      return SetError(BIGFILE_ERR_READ, 3);
    m_readPos += length;
    if (!ReadU32(&entry.flags, 4)) return 0;
    if (entry.flags & BIGFILE_DIR) {
      // The root is depth 0, so nodes exist down to depth 256, and a sub-directory declared inside
      // one of those is refused.
      if (depth >= BIGFILE_DIR_STACK) return SetError(BIGFILE_ERR_READ, 4);
      if (Fails(BigFileFault::Allocation)) return SetError(BIGFILE_ERR_MEMORY, 0);
      entry.dir = std::make_unique<BigFileDirNode>();
      // The node lives on the heap, so this pointer stays valid when the entries holding the nodes
      // are moved or sorted.
      entry.dir->parent = node;
      // A sub-directory's block follows its flags directly in the file, so the recursive call
      // leaves the stream at this block's next entry.
      if (!ReadDirectory(entry.dir.get(), depth + 1)) return 0;
    } else {
      BigFileRecord record;
      if (!ReadU32(&record.size, 5) || !ReadU32(&record.reserved, 5) || !ReadU32(&record.offset, 5))
        return 0;
      // With a data base of 1000, offset 200 and size 50, the file must hold at least 1250 bytes.
      // The sum is 64 bits wide and can't wrap.
      if (uint64_t(m_dataBase) + record.offset + record.size > m_fileSize)
        return SetError(BIGFILE_ERR_READ, 5);
      if (Fails(BigFileFault::Allocation)) return SetError(BIGFILE_ERR_MEMORY, 1);
      entry.file = std::make_unique<BigFileRecord>(record);
    }
    entries.push_back(std::move(entry));
  }
  return AddEntries(node, entries);
}

// Sorts the block's entries by name (a stable sort keeps the file's order among equal names, as
// inserting each after the last equal one would) and refuses a name repeated with the same kind.
int BigFileArchive::AddEntries(BigFileDirNode* node, std::vector<BigFileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), LessNoCase);
  for (size_t i = 0; i < entries.size(); ++i) {
    for (size_t j = i + 1;
         j < entries.size() && CompareNoCase(entries[i].name, entries[j].name) == 0; ++j) {
      // The XOR leaves the directory bit set when the kinds differ: 1 ^ 2 keeps it and the pair is
      // allowed, 2 ^ 2 clears it and the pair is refused.
      if (((entries[i].flags ^ entries[j].flags) & BIGFILE_DIR) == 0)
        return SetError(BIGFILE_ERR_READ, 3);
    }
  }
  node->entries = std::move(entries);
  return 1;
}

int BigFileArchive::Close() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return CloseLocked();
}

int BigFileArchive::CloseLocked() {
  // Handles go before the tree because each points to a record that the tree owns. With nothing
  // open, the whole function still runs and returns 1.
  if (m_handles)
    for (int i = 0; i < m_maxHandles; ++i) m_handles[i].reset();
  if (m_stream) std::fclose(m_stream);
  m_stream = nullptr;
  m_root.reset();
  m_current = nullptr;
  // The saved directories point into the tree just freed, so the stack must be emptied with it.
  m_dirDepth = 0;
  m_path.clear();
  m_open = false;
  m_streamPos = kUnknownPosition;
  return 1;
}

int BigFileArchive::SeekStream(uint64_t position) {
  // fseek takes a long, so where long has 32 bits a position above 2147483647 is refused. After a
  // failure the stream's place is uncertain, hence the unknown mark; recording an error is left to
  // the callers.
  if (Fails(BigFileFault::Seek) || position > uint64_t(LONG_MAX) ||
      std::fseek(m_stream, long(position), SEEK_SET) != 0) {
    m_streamPos = kUnknownPosition;
    return 0;
  }
  m_streamPos = position;
  return 1;
}

// --- directories -----------------------------------------------------------------------------

int BigFileArchive::PushDir() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return PushDirLocked();
}

int BigFileArchive::PopDir() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return PopDirLocked();
}

int BigFileArchive::DropDir() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return DropDirLocked();
}

int BigFileArchive::PushDirLocked() {
  // Internal calls use this stack too: ChangeDir needs one free place and OpenFile two, beyond
  // what the caller has pushed.
  if (m_dirDepth >= BIGFILE_DIR_STACK) return SetError(BIGFILE_ERR_STACK_FULL, 0);
  m_dirStack[m_dirDepth++] = m_current;
  return 1;
}

int BigFileArchive::PopDirLocked() {
  if (m_dirDepth <= 0) return SetError(BIGFILE_ERR_STACK_EMPTY, 0);
  m_current = m_dirStack[--m_dirDepth];
  return 1;
}

int BigFileArchive::DropDirLocked() {
  if (m_dirDepth <= 0) return SetError(BIGFILE_ERR_STACK_EMPTY, 0);
  // Forgets the saved directory and stays in the current one, where PopDirLocked would go back.
  --m_dirDepth;
  return 1;
}

int BigFileArchive::ChangeDir(const char* path) {
  if (!path) return SetError(BIGFILE_ERR_NULL, 1);
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return ChangeDirLocked(path);
}

int BigFileArchive::ChangeDirLocked(const char* path) {
  if (!m_open || !m_current) return 0;
  if (!PushDirLocked()) return 0;
  // A leading separator starts at the root; other paths, the empty one included, start at the
  // current directory.
  const BigFileDirNode* node = IsSeparator(path[0]) ? m_root.get() : m_current;
  for (const char* p = path; *p;) {
    const char* end = p;
    while (*end && !IsSeparator(*end)) ++end;
    // Empty parts are skipped, so doubled and trailing separators do no harm: "\A\\B\" visits A,
    // then B. A part such as ".." has no special meaning and is looked up as a name.
    if (end != p) {
      const BigFileEntry* entry = FindEntry(node, std::string(p, end), BIGFILE_DIR);
      if (!entry || !entry->dir) {
        PopDirLocked();
        return 0;
      }
      node = entry->dir.get();
    }
    p = *end ? end + 1 : end;
  }
  m_current = const_cast<BigFileDirNode*>(node);
  // The saved directory is dropped, not popped: popping would undo the change just made.
  DropDirLocked();
  return 1;
}

// --- entries ---------------------------------------------------------------------------------

BigFileArchive::Handle* BigFileArchive::GetHandle(int handle) {
  // The caller must hold m_lock. The pointer is good until the handle or the archive is closed.
  if (!m_handles || handle < 0 || handle >= m_maxHandles || !m_handles[handle]) return nullptr;
  return m_handles[handle].get();
}

int BigFileArchive::GetOpenHandleCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  int n = 0;
  if (m_handles)
    for (int i = 0; i < m_maxHandles; ++i) n += m_handles[i] ? 1 : 0;
  return n;
}

int BigFileArchive::OpenFile(const char* path, int* handle, int mode) {
  if (!path) return SetError(BIGFILE_ERR_NULL, 1);
  if (!handle) return SetError(BIGFILE_ERR_NULL, 2);
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_open || !m_handles) return 0;
  // The drive is ignored; the directory runs to the last separator; the rest is the name.
  std::string rest = path;
  if (rest.size() >= 2 && rest[1] == ':') rest.erase(0, 2);
  size_t cut = rest.find_last_of("\\/");
  // The separator stays in dir so that a file in the root is found there: "C:\B.TXT" gives dir "\"
  // and name "B.TXT", whereas an empty dir would mean the current directory.
  std::string dir = cut == std::string::npos ? std::string() : rest.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? rest : rest.substr(cut + 1);
  if (!PushDirLocked()) return 0;
  const BigFileEntry* entry = nullptr;
  int slot = -1;
  if (ChangeDirLocked(dir.c_str())) {
    entry = FindEntry(m_current, name, BIGFILE_FILE);
    // An entry with both flag bits set was loaded as a directory and has no file record, so the
    // pointer is checked as well. The lowest free slot is taken, so numbers of closed handles come
    // back into use.
    if (entry && entry->file)
      for (int i = 0; i < m_maxHandles && slot < 0; ++i)
        if (!m_handles[i]) slot = i;
  }
  // Restores the caller's directory whether or not the lookup worked, and before any of the
  // returns below.
  PopDirLocked();
  if (!entry || !entry->file || slot < 0) return 0;
  if (Fails(BigFileFault::Allocation)) return SetError(BIGFILE_ERR_MEMORY, 0);
  const BigFileRecord* record = entry->file.get();
  // The position is absolute but the end is relative to the data base: base 1000, offset 200 and
  // size 50 give 1200 and 250. Without the BIGFILE_BINARY bit, any mode means text.
  m_handles[slot].reset(new (std::nothrow) Handle{
      record, uint64_t(m_dataBase) + record->offset, uint64_t(record->offset) + record->size, false,
      (mode & BIGFILE_BINARY) ? BIGFILE_BINARY : BIGFILE_TEXT});
  if (!m_handles[slot]) return SetError(BIGFILE_ERR_MEMORY, 0);
  *handle = slot;
  return 1;
}

int BigFileArchive::ReadFile(int handle, void* buffer, uint32_t count, uint32_t* read) {
  if (!buffer) return SetError(BIGFILE_ERR_NULL, 1);
  if (!read) return SetError(BIGFILE_ERR_NULL, 2);
  *read = 0;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Handle* h = GetHandle(handle);
  if (!h) return SetError(BIGFILE_ERR_NULL, 0);
  // Handles share the stream: seek only when another handle (or a seek) moved away from here.
  if (h->position != m_streamPos && !SeekStream(h->position)) return SetError(BIGFILE_ERR_SEEK, 0);
  uint64_t limit = uint64_t(m_dataBase) + h->end;
  uint64_t left = h->position < limit ? limit - h->position : 0;
  // End of file is marked when a read asks for more than is left, not when it takes the last byte.
  // Reading all 50 bytes of a 50-byte entry leaves eof false; one more read succeeds with 0 bytes
  // and sets it.
  if (count > left) {
    h->eof = true;
    count = uint32_t(left);
  }
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t got;
  if (count == 1) {
    int c = std::fgetc(m_stream);
    got = c == EOF ? 0 : 1;
    if (got) bytes[0] = (unsigned char)c;
  } else {
    got = count ? std::fread(bytes, 1, count, m_stream) : 0;
  }
  h->position += got;
  m_streamPos = h->position;
  if (got < count) {
    // The file no longer holds what its directory promised (or the device failed).
    std::clearerr(m_stream);
    m_streamPos = kUnknownPosition;
    *read = uint32_t(got);
    return SetError(BIGFILE_ERR_READ, 0);
  }
  size_t delivered = got;
  if (h->mode == BIGFILE_TEXT && got) {
    // CR LF becomes LF; the position still counts the bytes the entry holds.
    size_t out = 0;
    // The block is rewritten in place, as out never passes i: the 4 bytes A CR LF B become A LF B,
    // with 3 delivered and the position 4 further on.
    for (size_t i = 0; i < got; ++i) {
      if (bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n') continue;
      bytes[out++] = bytes[i];
    }
    delivered = out;
    // A CR at the end of the block may begin a pair: look at the next byte of the entry.
    if (bytes[out - 1] == '\r' && h->position < limit) {
      int c = std::fgetc(m_stream);
      if (c == '\n') {
        bytes[out - 1] = '\n';
        // The LF now belongs to this block, so the handle moves past it and the next read doesn't
        // deliver it again.
        h->position += 1;
        m_streamPos = h->position;
      } else {
        // The byte peeked at wasn't delivered, so the handle stays put while the stream is one
        // byte ahead. Recording that difference makes the next read seek back.
        m_streamPos = c == EOF ? kUnknownPosition : h->position + 1;
        if (c == EOF) std::clearerr(m_stream);
      }
    }
  }
  *read = uint32_t(delivered);
  // In text mode fewer bytes than asked for may arrive before the end, so callers need IsEof to
  // detect it.
  return 1;
}

// Only the handle moves: the stream is positioned by the next read, so no other handle's view of
// the shared stream goes stale.
int BigFileArchive::SeekFile(int handle, int32_t offset, int origin) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Handle* h = GetHandle(handle);
  if (!h) return SetError(BIGFILE_ERR_NULL, 0);
  int64_t start = int64_t(m_dataBase) + h->record->offset;
  int64_t target;
  // For a 50-byte entry at position 20, an offset of 10 leads to 10 with origin 0, to 30 with
  // origin 1 and to 40 with origin 2. Other origins go to the start and ignore the offset.
  switch (origin) {
    case 0:
      target = start + offset;
      break;
    case 1:
      target = int64_t(h->position) + offset;
      break;
    case 2:
      target = start + h->record->size - offset;  // counted back from the end
      break;
    default:
      target = start;
  }
  // The end itself is a legal target. Outside the entry, 0 is returned with the handle unmoved and
  // no error recorded.
  if (target < start || target > int64_t(m_dataBase) + int64_t(h->end)) return 0;
  h->position = uint64_t(target);
  h->eof = false;
  return 1;
}

uint32_t BigFileArchive::TellFile(int handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Handle* h = GetHandle(handle);
  if (!h) return SetError(BIGFILE_ERR_NULL, 0);
  // Counts raw bytes from the entry's start, CRs dropped in text mode included: 1220 - 1000 - 200
  // gives 20. A bad handle also gives 0, so the error code has to tell the two apart.
  return uint32_t(h->position - m_dataBase - h->record->offset);
}

uint32_t BigFileArchive::FileSize(int handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Handle* h = GetHandle(handle);
  if (!h) return SetError(BIGFILE_ERR_NULL, 0);
  return h->record->size;
}

int BigFileArchive::IsEof(int handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  Handle* h = GetHandle(handle);
  if (!h) return SetError(BIGFILE_ERR_NULL, 0);
  return h->eof ? 1 : 0;
}

int BigFileArchive::CloseFile(int handle) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!GetHandle(handle)) return SetError(BIGFILE_ERR_NULL, 0);
  // Frees the slot for the next OpenFile, which may hand out the same number again, so an old copy
  // of it can then refer to another entry.
  m_handles[handle].reset();
  return 1;
}

void BigFileArchive::ForEachEntry(const EntryVisitor& visit) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The visitor runs with the lock held. It may call back into the archive from the same thread,
  // but it must not close it, since that would free the tree being walked.
  if (m_root) VisitNode(m_root.get(), std::string(), visit);
}
