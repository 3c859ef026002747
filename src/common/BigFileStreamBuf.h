#pragma once
// An input stream buffer over one entry of an archive, with the behaviour of the standard file
// stream buffer: the entry stands where the file would. Read-only; seeks from the end take
// end + offset, as they do for every other stream.
#include <istream>
#include <streambuf>

class BigFileArchive;

class CBigFileStreamBuf : public std::streambuf {
 public:
  explicit CBigFileStreamBuf(BigFileArchive* archive);
  ~CBigFileStreamBuf() override;
  CBigFileStreamBuf(const CBigFileStreamBuf&) = delete;
  CBigFileStreamBuf& operator=(const CBigFileStreamBuf&) = delete;

  // Opens an entry: binary when mode holds std::ios_base::binary, text otherwise. Null when an
  // entry is already open or the entry cannot be opened.
  CBigFileStreamBuf* open(const char* path, std::ios_base::openmode mode);
  CBigFileStreamBuf* close();  // null when no entry is open
  bool is_open() const { return m_nHandle >= 0; }
  int handle() const { return m_nHandle; }

 protected:
  int_type underflow() override;
  std::streamsize xsgetn(char_type* s, std::streamsize n) override;
  int_type overflow(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which = std::ios_base::in) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which = std::ios_base::in) override;
  // The archive's stream is shared by every open entry: one entry's stream cannot change its
  // buffering, and there is nothing to flush on a read-only stream.
  std::streambuf* setbuf(char_type* s, std::streamsize n) override;
  int sync() override;

 private:
  // The entry's position of the next character the caller will get.
  long long Position() const;

  BigFileArchive* m_pArchive;
  int m_nHandle = -1;
  bool m_bText = false;
  // Text mode reads one character at a time, so that the position of a character still in the
  // buffer is known though CR LF pairs shrink; binary mode reads blocks.
  long long m_nBufferStart = 0;
  char m_buffer[4096];
};

// An input stream that owns its buffer; the caller opens the entry through rdbuf().
class CBigFileIStream : public std::istream {
 public:
  explicit CBigFileIStream(BigFileArchive* archive) : std::istream(nullptr), m_buf(archive) {
    rdbuf(&m_buf);
  }
  CBigFileStreamBuf* rdbuf() { return &m_buf; }
  using std::istream::rdbuf;
  // Opens the entry and clears the stream's state; sets failbit when the open fails.
  bool open(const char* path, std::ios_base::openmode mode = std::ios_base::in) {
    if (m_buf.open(path, mode)) {
      clear();
      return true;
    }
    setstate(failbit);
    return false;
  }

 private:
  CBigFileStreamBuf m_buf;
};
