/*
 * Lets standard input streams read an archive entry. Single characters come through underflow,
 * which fills m_buffer, while xsgetn empties that buffer and then reads straight into the caller's
 * memory. The archive's own position therefore runs ahead of the reader's by what is still
 * buffered, and Position corrects for it.
 */
#include "common/BigFileStreamBuf.h"

#include <algorithm>
#include <climits>

#include "common/bigfile/BigFileArchive.h"

CBigFileStreamBuf::CBigFileStreamBuf(BigFileArchive* archive) : m_pArchive(archive) {
  // The empty get area sends the first read to underflow.
  setg(m_buffer, m_buffer, m_buffer);
}

CBigFileStreamBuf::~CBigFileStreamBuf() {
  if (is_open()) close();
}

CBigFileStreamBuf* CBigFileStreamBuf::open(const char* path, std::ios_base::openmode mode) {
  if (is_open() || !m_pArchive || !path) return nullptr;
  m_bText = !(mode & std::ios_base::binary);
  int handle;
  if (!m_pArchive->OpenFile(path, &handle, m_bText ? BIGFILE_TEXT : BIGFILE_BINARY)) return nullptr;
  m_nHandle = handle;
  m_nBufferStart = 0;
  setg(m_buffer, m_buffer, m_buffer);
  // There is no put area, so every character written goes to overflow, which refuses it.
  setp(nullptr, nullptr);
  return this;
}

CBigFileStreamBuf* CBigFileStreamBuf::close() {
  if (!is_open()) return nullptr;
  m_pArchive->CloseFile(m_nHandle);
  m_nHandle = -1;
  setg(m_buffer, m_buffer, m_buffer);
  return this;
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (!is_open()) return traits_type::eof();
  // Taken before the read moves the archive on: Position returns it while a text character is
  // waiting.
  m_nBufferStart = m_pArchive->TellFile(m_nHandle);
  uint32_t want = m_bText ? 1 : uint32_t(sizeof m_buffer);
  uint32_t got = 0;
  if (!m_pArchive->ReadFile(m_nHandle, m_buffer, want, &got) || got == 0) {
    setg(m_buffer, m_buffer, m_buffer);
    return traits_type::eof();
  }
  setg(m_buffer, m_buffer, m_buffer + got);
  return traits_type::to_int_type(*gptr());
}

std::streamsize CBigFileStreamBuf::xsgetn(char_type* s, std::streamsize n) {
  // Buffered characters come first in the entry, so they are handed out before the archive is read
  // again.
  std::streamsize done = std::min<std::streamsize>(n, egptr() - gptr());
  if (done > 0) {
    std::copy(gptr(), gptr() + done, s);
    gbump(int(done));
  }
  // The rest goes to the library in one call (in slices a 32-bit count can carry).
  while (done < n && is_open()) {
    uint32_t want = uint32_t(std::min<std::streamsize>(n - done, 0x7FFFFFFF)), got = 0;
    // These bytes bypass m_buffer. Emptying the get area keeps Position from subtracting old
    // characters.
    setg(m_buffer, m_buffer, m_buffer);
    if (!m_pArchive->ReadFile(m_nHandle, s + done, want, &got) || got == 0) break;
    done += got;
  }
  return done;
}

CBigFileStreamBuf::int_type CBigFileStreamBuf::overflow(int_type) { return traits_type::eof(); }

long long CBigFileStreamBuf::Position() const {
  long long tell = m_pArchive->TellFile(m_nHandle);
  if (gptr() == egptr()) return tell;
  if (m_bText) return m_nBufferStart;  // the one character read is still to be taken
  // After a first block of 4096 bytes with 4000 still unread, the position is 4096 - 4000 = 96.
  return tell - (egptr() - gptr());
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                       std::ios_base::openmode which) {
  const pos_type invalid = pos_type(off_type(-1));
  if (!is_open() || !(which & std::ios_base::in)) return invalid;
  long long base;
  switch (dir) {
    case std::ios_base::beg:
      base = 0;
      break;
    case std::ios_base::cur:
      base = Position();
      // A plain position query ends here and keeps the buffer.
      if (off == 0) return pos_type(base);
      break;
    case std::ios_base::end:
      base = m_pArchive->FileSize(m_nHandle);
      break;
    default:
      return invalid;
  }
  // In an entry of 100 bytes, an offset of -10 from the end gives 90, and +1 gives 101, which is
  // refused.
  long long target = base + off;
  // Refused before the buffer is dropped, so a failed seek leaves the position where it was.
  if (target < 0 || target > INT32_MAX || target > (long long)m_pArchive->FileSize(m_nHandle))
    return invalid;
  setg(m_buffer, m_buffer, m_buffer);
  if (!m_pArchive->SeekFile(m_nHandle, int32_t(target), 0)) return invalid;
  return pos_type(off_type(m_pArchive->TellFile(m_nHandle)));
}

CBigFileStreamBuf::pos_type CBigFileStreamBuf::seekpos(pos_type pos,
                                                       std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

std::streambuf* CBigFileStreamBuf::setbuf(char_type*, std::streamsize) { return this; }

int CBigFileStreamBuf::sync() { return 0; }
