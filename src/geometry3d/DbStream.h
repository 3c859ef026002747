#pragma once
// The byte source the scene-database readers take: a block of bytes read front to back. Every
// read is checked against the bytes left, so a truncated or corrupt file is refused with the
// loader's exception instead of being read past its end.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CDbStream {
 public:
  CDbStream(const void* data, size_t size)
      : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

  size_t Remaining() const { return m_size - m_offset; }
  size_t Offset() const { return m_offset; }

  // Copies size bytes and moves past them; throws when fewer are left.
  void ReadRaw(void* out, size_t size) {
    Require(size);
    if (size) std::memcpy(out, m_data + m_offset, size);
    m_offset += size;
  }
  // Moves past size bytes and returns where they start; throws when fewer are left.
  const uint8_t* Take(size_t size) {
    Require(size);
    const uint8_t* p = m_data + m_offset;
    m_offset += size;
    return p;
  }
  // Throws unless count elements of at least elementSize bytes each can still follow, so that no
  // count from the file can ask for more memory than the file holds.
  void RequireElements(uint64_t count, size_t elementSize) const {
    if (elementSize && count > Remaining() / elementSize) Fail();
  }
  void Require(size_t size) const {
    if (size > Remaining()) Fail();
  }
  [[noreturn]] static void Fail();

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_offset = 0;
};
