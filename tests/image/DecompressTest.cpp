#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Decompress.h"
#include "lzpack/LzPack.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Unpack(const Bytes& packed, size_t capacity, int64_t* size = nullptr) {
  Bytes out(capacity, 0xEE);
  const int64_t n = Decompress(packed.data(), packed.size(), out.data(), out.size());
  if (size) *size = n;
  if (n < 0) return {};
  out.resize(size_t(n));
  return out;
}

TEST(Decompress, StreamsOfTheFormat) {
  struct Case {
    const char* what;
    Bytes packed;
    Bytes decoded;
  };
  const Case cases[] = {
      {"literal then short match at distance 1",
       {0x00, 0x00, 0x00, 0x92, 0x41, 0xFF, 0x00, 0x00, 0x00},
       {0x41, 0x41, 0x41, 0x41, 0x41}},
      {"two literals then a long match",
       {0x00, 0x00, 0x00, 0xD4, 0x41, 0x42, 0xF4, 0xFF, 0x00, 0x00, 0x00},
       {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}},
      // Long match with a count byte of 1: length 3, like the compact form with w & 7 = 1.
      {"count byte 1",
       {0x00, 0x00, 0x00, 0xD4, 0x41, 0x42, 0xF0, 0xFF, 0x01, 0x00, 0x00, 0x00},
       {0x41, 0x42, 0x41, 0x42, 0x41}},
      {"end token only", {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}, {}},
  };
  for (const Case& c : cases) {
    int64_t size = 0;
    EXPECT_EQ(Unpack(c.packed, 64, &size), c.decoded) << c.what;
    EXPECT_EQ(size, int64_t(c.decoded.size())) << c.what;
  }
}

TEST(Decompress, ControlWordsSitWhereTheReaderNeedsThem) {
  // 31 literals use 31 bits; the short match then needs its second bit from a new word, which
  // sits before the match's offset byte.
  lzpack::CPackWriter writer;
  for (int i = 0; i < 31; ++i) writer.Literal(uint8_t('a' + i % 26));
  writer.ShortMatch(3, 5);
  writer.End();
  const Bytes& packed = writer.Bytes();
  ASSERT_EQ(packed.size(), 4u + 31u + 4u + 1u + 3u);
  EXPECT_EQ(packed[4 + 31 + 4], 256 - 3);  // offset byte right after the second control word
  Bytes expected;
  for (int i = 0; i < 31; ++i) expected.push_back(uint8_t('a' + i % 26));
  for (int i = 0; i < 5; ++i) expected.push_back(expected[expected.size() - 3]);
  EXPECT_EQ(Unpack(packed, 64), expected);
}

TEST(Decompress, EveryTokenFormRoundTrips) {
  lzpack::CPackWriter writer;
  Bytes expected;
  auto literal = [&](uint8_t v) {
    writer.Literal(v);
    expected.push_back(v);
  };
  auto match = [&](uint32_t distance, uint32_t length, int form) {
    if (form == 0) writer.ShortMatch(distance, length);
    if (form == 1) writer.LongMatch(distance, length);
    if (form == 2) writer.LongMatch(distance, length, true);
    for (uint32_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
  };
  for (int i = 0; i < 300; ++i) literal(uint8_t(i * 7));
  match(256, 5, 0);
  match(1, 2, 0);
  match(300, 9, 1);
  match(8, 3, 1);
  match(100, 257, 2);
  match(2, 3, 2);
  for (int i = 0; i < 8000; ++i) literal(uint8_t(i * 13 + 1));
  match(8192, 200, 2);
  writer.End();
  EXPECT_EQ(Unpack(writer.Bytes(), expected.size()), expected);
}

TEST(Decompress, PackerRoundTrips) {
  uint32_t state = 7;  // a local generator: the inputs are the same on every run
  std::vector<Bytes> inputs = {{}, {0x5A}, Bytes(10000, 0), Bytes(300, 0xFF)};
  Bytes text;
  const std::string phrase = "the hero walks to the door, the door opens, the hero walks in. ";
  for (int i = 0; i < 200; ++i) text.insert(text.end(), phrase.begin(), phrase.end());
  inputs.push_back(text);
  Bytes noise(20000);
  for (uint8_t& b : noise) {
    state = state * 1664525u + 1013904223u;
    b = uint8_t(state >> 24);
  }
  inputs.push_back(noise);
  Bytes image;  // a 16-bit gradient with flat areas, like a shade map
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      const uint16_t v = uint16_t((x / 16) * 0x0841 + (y / 8) * 0x20);
      image.push_back(uint8_t(v));
      image.push_back(uint8_t(v >> 8));
    }
  }
  inputs.push_back(image);
  for (const Bytes& input : inputs) {
    for (uint32_t candidates : {0u, 4u, 256u}) {
      const Bytes packed = lzpack::Pack(input.data(), input.size(), {candidates});
      EXPECT_EQ(Unpack(packed, input.size()), input) << input.size() << " " << candidates;
      EXPECT_LE(input.size(), lzpack::MaxUnpackedSize(packed.size()));
    }
  }
  const Bytes packedText = lzpack::Pack(text.data(), text.size());
  EXPECT_LT(packedText.size(), text.size() / 10);
}

// The decoder used to trust its input: a match could reach before the start of the output and a
// stream could run past the end of the buffer. Corrupt streams now fail without touching
// anything outside the two buffers.
TEST(Decompress, CorruptStreamsFailCleanly) {
  struct Case {
    const char* what;
    Bytes packed;
    size_t capacity;
  };
  const Case cases[] = {
      {"short match before the start", {0x00, 0x00, 0x00, 0x20, 0xFF, 0x00, 0x00, 0x00}, 64},
      {"long match before the start",
       {0x00, 0x00, 0x00, 0xD4, 0x41, 0x42, 0xE9, 0xFF, 0x00, 0x00, 0x00},
       64},
      {"output past the capacity",
       {0x00, 0x00, 0x00, 0xD4, 0x41, 0x42, 0xF4, 0xFF, 0x00, 0x00, 0x00},
       7},
      {"literal past the capacity", {0x00, 0x00, 0x00, 0x92, 0x41, 0xFF, 0x00, 0x00, 0x00}, 0},
      {"no end token", {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x42}, 64},
      {"truncated control word", {0x00, 0x00}, 64},
      {"truncated long match", {0x00, 0x00, 0x00, 0x40, 0x00}, 64},
      {"empty input", {}, 64},
  };
  for (const Case& c : cases) {
    int64_t size = 0;
    Unpack(c.packed, c.capacity, &size);
    EXPECT_EQ(size, DecompressError) << c.what;
  }
  // A valid stream into a buffer of exactly its size still decodes.
  int64_t size = 0;
  Unpack({0x00, 0x00, 0x00, 0xD4, 0x41, 0x42, 0xF4, 0xFF, 0x00, 0x00, 0x00}, 8, &size);
  EXPECT_EQ(size, 8);
}

}  // namespace
