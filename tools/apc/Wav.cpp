/*
 * Converts between RIFF WAVE bytes and a PcmSound, entirely in memory, and passes whole-file
 * access on to toolcli. ReadWav walks the chunks in file order, checks the format chunk, and
 * finishes at the first data chunk, so the format has to come first. WriteWav fills a buffer of
 * the final size from front to back.
 */
#include "Wav.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "toolcli/ToolCli.h"

namespace apctool {

namespace {

// Values are put together byte by byte, lowest first, so neither the host's byte order nor the
// alignment of p matters.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
  // into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool ReadWav(const std::vector<uint8_t>& bytes, PcmSound& out, std::string& error) {
  const size_t size = bytes.size();
  const uint8_t* b = bytes.data();
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  uint16_t channels = 0;
  uint32_t rate = 0;
  size_t pos = 12;
  // A full chunk header must fit. Fewer than 8 bytes left at the end are ignored.
  while (pos + 8 <= size) {
    const uint8_t* chunk = b + pos;
    uint32_t length = U32(chunk + 4);
    size_t body = pos + 8;
    // The loop condition keeps body within size, so this subtraction cannot wrap, whereas body +
    // length could where size_t has 32 bits.
    if (length > size - body) {
      error = "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) +
              "' runs past the end of the file";
      return false;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below end at byte 16 of the chunk; the sub-format tag of the extensible
      // form needs more and has its own test.
      if (length < 16) {
        error = "format chunk too short";
        return false;
      }
      const uint8_t* f = b + body;
      uint16_t tag = U16(f);
      channels = U16(f + 2);
      rate = U32(f + 4);
      uint16_t blockAlign = U16(f + 12);
      uint16_t bits = U16(f + 14);
      if (tag == kFormatExtensible) {
        // The sub-format GUID begins with the plain format tag.
        if (length < 40 || U16(f + 24) != kFormatPcm) {
          error = "extensible format is not PCM";
          return false;
        }
      } else if (tag != kFormatPcm) {
        error = "format " + std::to_string(tag) + " is not PCM";
        return false;
      }
      if (bits != 16) {
        error = std::to_string(bits) + "-bit samples (16-bit needed)";
        return false;
      }
      if (channels != 1 && channels != 2) {
        error = std::to_string(channels) + " channels (mono or stereo needed)";
        return false;
      }
      if (blockAlign != channels * 2) {
        error = "block alignment " + std::to_string(blockAlign) + " does not match the channels";
        return false;
      }
      if (rate == 0) {
        error = "sample rate 0";
        return false;
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The channel count is needed to tell whether the data divide into whole frames.
      if (!haveFormat) {
        error = "data chunk before the format chunk";
        return false;
      }
      // A stereo frame takes 4 bytes, so 10 bytes of stereo data are refused while 12 give 3
      // frames.
      size_t frameBytes = size_t(channels) * 2;
      if (length % frameBytes != 0) {
        error = "data chunk holds a partial frame";
        return false;
      }
      out.channels = channels;
      out.rate = rate;
      out.samples.resize(length / 2);
      const uint8_t* d = b + body;
      for (size_t i = 0; i < out.samples.size(); ++i) out.samples[i] = int16_t(U16(d + 2 * i));
      return true;
    }
    // A 5-byte body at offset 20 puts the next chunk at 26. If the last chunk lacks its padding
    // byte, pos passes size by one and the loop simply ends.
    pos = body + length + (length & 1);  // chunks are padded to an even length
  }
  error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

std::vector<uint8_t> WriteWav(const PcmSound& sound) {
  const uint32_t dataBytes = uint32_t(sound.samples.size() * 2);
  std::vector<uint8_t> v(44 + size_t(dataBytes));
  // The helpers below write at p and move it on, so the order of the calls is the layout of the
  // header.
  uint8_t* p = v.data();
  auto tag = [&](const char* t) {
    std::memcpy(p, t, 4);
    p += 4;
  };
  auto u16 = [&](uint32_t x) {
    *p++ = uint8_t(x);
    *p++ = uint8_t(x >> 8);
  };
  auto u32 = [&](uint32_t x) {
    u16(x & 0xFFFF);
    u16(x >> 16);
  };
  tag("RIFF");
  // The RIFF length leaves out its own first 8 bytes: 44 - 8 = 36, plus the samples.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(kFormatPcm);
  u16(sound.channels);
  u32(sound.rate);
  // Bytes per second: 22050 Hz in mono gives 44100.
  u32(sound.rate * sound.channels * 2);
  u16(sound.channels * 2);
  u16(16);
  tag("data");
  u32(dataBytes);
  for (int16_t s : sound.samples) u16(uint16_t(s));
  return v;
}

bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  return toolcli::ReadInput(path, bytes, error);
}

bool SaveFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  return toolcli::WriteOutput(path, bytes, error);
}

}  // namespace apctool
