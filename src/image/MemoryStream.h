/*
 * Points a stream buffer's read area at the caller's bytes, which must therefore outlive the
 * stream; reading past them gives end of file, as no refill is defined.
 */
#pragma once
// An input stream over bytes in memory, without copying them.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>

class CMemoryStreamBuf : public std::streambuf {
 public:
  CMemoryStreamBuf(const uint8_t* data, size_t size) {
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    setg(begin, begin, begin + size);
  }

 protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    off_type base = 0;
    if (dir == std::ios_base::cur) base = gptr() - eback();
    if (dir == std::ios_base::end) base = egptr() - eback();
    const off_type target = base + offset;
    // A target equal to the size is allowed and means end of data: in 100 bytes, -4 from the end
    // gives 96.
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

class CMemoryInputStream : public std::istream {
 public:
  // The base is built before m_buf, so it starts without a buffer and in a bad state; rdbuf then
  // attaches m_buf and clears that state.
  CMemoryInputStream(const uint8_t* data, size_t size) : std::istream(nullptr), m_buf(data, size) {
    rdbuf(&m_buf);
  }

 private:
  CMemoryStreamBuf m_buf;
};
