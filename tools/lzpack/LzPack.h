#pragma once
// Writer of the packed-data format read by Decompress: 32-bit control words (bits from the top)
// interleaved with the payload of literals, short matches and long matches, ended by an end token.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzpack {

// Emits tokens one by one. Control words are placed where the decoder will look for them: at the
// output position at the moment a token needs a bit and the current word is used up.
class CPackWriter {
 public:
  void Literal(uint8_t value);
  // Distance 1 to 256, length 2 to 5.
  void ShortMatch(uint32_t distance, uint32_t length);
  // Distance 1 to 8192, length 3 to 257. Lengths up to 9 use the compact form unless
  // forceCountByte asks for the form with a separate count byte.
  void LongMatch(uint32_t distance, uint32_t length, bool forceCountByte = false);
  // The end token; the stream is complete after it.
  void End();
  const std::vector<uint8_t>& Bytes() const { return m_out; }

 private:
  void Bit(uint32_t bit);
  void Byte(uint32_t value) { m_out.push_back(uint8_t(value)); }

  std::vector<uint8_t> m_out;
  size_t m_wordPos = 0;
  uint32_t m_bitsLeft = 0;
};

struct PackOptions {
  // How many earlier positions are tried per byte; 0 writes literals only.
  uint32_t maxCandidates = 256;
};

// Packs a whole buffer (ending with the end token).
std::vector<uint8_t> Pack(const uint8_t* data, size_t size, const PackOptions& options = {});

// Largest output that a packed stream of this size can decode to.
size_t MaxUnpackedSize(size_t packedSize);

}  // namespace lzpack
