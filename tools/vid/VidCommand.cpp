/*
 * Turns the `vid` command line into a video file or into a printed description of one. The make
 * path checks the options, fills one VideoSpec with pictures, an optional fade and optional sound,
 * and hands it to WriteVideo. The info path passes a file name to ReadVideoInfo and prints what
 * comes back. Pictures and sound are collected in memory before anything is written, so a bad
 * option or input file ends the command without touching the output.
 */
#include "VidCommand.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "VideoWriter.h"
#include "Wav.h"
#include "toolcli/ToolCli.h"

namespace vidtool {

namespace {

// An option paired with an empty string takes no value: the pictures after --tga are plain
// operands, which is why Make reads them from the operand list.
const toolcli::Command kCommand{
    "vid",
    "usage: vid make OUT --size WxH --fps N (--frames N --pattern counter|bars | --tga FIRST.tga "
    "[MORE.tga...]) [--wav IN.wav] [--fade-to-white N]\n"
    "       vid info FILE\n",
    "Writes a video (Matroska, lossless FFV1 video, 16-bit PCM audio from the WAV file) made of a\n"
    "test pattern or of uncompressed 24- or 32-bit TGA pictures of the given size, one a frame.\n"
    "The counter pattern writes the frame index into the pixels (red: the low five bits, green:\n"
    "the next five). --fade-to-white N blends the last N frames step by step into white, the last\n"
    "one all white. info prints the size, frame count, rate and audio format.\n",
    {{"--size", "WxH"},
     {"--fps", "N"},
     {"--frames", "N"},
     {"--pattern", "NAME"},
     {"--tga", ""},
     {"--wav", "IN.wav"},
     {"--fade-to-white", "N"}}};

int Fail(const std::string& what, const std::string& error) {
  return toolcli::Fail("vid", what + ": " + error);
}

// Accepts the text only when strtol used all of it and the number lies in low to high, so "25fps"
// fails at the f. On failure value keeps its old content.
bool ParseInt(const std::string& text, int low, int high, int& value) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  value = int(v);
  return true;
}

// An uncompressed true-colour TGA (type 2, 24 or 32 bits, either row order) of the given size.
bool ReadTga(const std::vector<uint8_t>& bytes, int width, int height, std::vector<uint32_t>& out,
             std::string& error) {
  if (bytes.size() < 18 || bytes[2] != 2 || (bytes[16] != 24 && bytes[16] != 32)) {
    error = "not an uncompressed 24- or 32-bit TGA picture";
    return false;
  }
  // Width and height are little-endian 16-bit fields: the bytes 0x80 0x02 give 0x280, which is
  // 640.
  const int w = bytes[12] | bytes[13] << 8, h = bytes[14] | bytes[15] << 8;
  if (w != width || h != height) {
    error = "picture is " + std::to_string(w) + "x" + std::to_string(h) + ", not the video's size";
    return false;
  }
  // Pixels start after the 18-byte header and an identification field whose length is in byte 0.
  // The size check that follows covers all rows, so the loops index without checks of their own.
  const size_t depth = bytes[16] / 8, start = 18 + size_t(bytes[0]);
  if (bytes.size() < start + size_t(w) * h * depth) {
    error = "picture data is cut short";
    return false;
  }
  // With this bit clear the rows are stored bottom first: for a height of 3, output row 0 comes
  // from stored row 2. The output is top first either way.
  const bool topDown = bytes[17] & 0x20;
  out.assign(size_t(w) * h, 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = &bytes[start + size_t(topDown ? y : h - 1 - y) * w * depth];
    // Stored pixels run blue, green, red; the fourth byte of a 32-bit pixel is stepped over and
    // not kept.
    for (int x = 0; x < w; ++x, row += depth)
      out[size_t(y) * w + x] = uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
  }
  return true;
}

// Frame k of the last `count` (1 to count) goes k/count of the way to white: a film that ends so
// gives way to a white screen without a jump.
void FadeToWhite(std::vector<std::vector<uint32_t>>& frames, size_t count) {
  // Needs count to be at most frames.size(), which Make checks; a larger one would wrap this
  // subtraction.
  const size_t first = frames.size() - count;
  for (size_t k = 1; k <= count; ++k) {
    for (uint32_t& pixel : frames[first + k - 1]) {
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // The step is rounded down: a channel of 55 with k = 1 and count = 4 gains 200 * 1 / 4 =
        // 50 and becomes 105. At k = count it gains all of 255 - c and ends at exactly 255.
        const uint32_t c = pixel >> shift & 0xFF;
        out |= (c + uint32_t((255 - c) * k / count)) << shift;
      }
      pixel = out;
    }
  }
}

// Operand 0 is the word make and operand 1 the output name; both branches refuse a call without
// the output, so ops[1] exists further down. The size must be parsed before the pictures are read,
// because ReadTga compares against it, and the fade needs the final number of frames.
int Make(const toolcli::Args& args) {
  const std::vector<std::string>& ops = args.operands;
  VideoSpec spec;
  const std::string size = args.Value("--size");
  const size_t x = size.find('x');
  if (x == std::string::npos || !ParseInt(size.substr(0, x), 1, 4096, spec.width) ||
      !ParseInt(size.substr(x + 1), 1, 4096, spec.height))
    return toolcli::UsageError(kCommand, "--size takes WxH (1 to 4096 each)");
  if (!ParseInt(args.Value("--fps"), 1, 1000, spec.fps))
    return toolcli::UsageError(kCommand, "--fps takes a rate of 1 to 1000");
  if (args.Has("--tga")) {
    if (args.Has("--frames") || args.Has("--pattern") || ops.size() < 3)
      return toolcli::UsageError(kCommand, "--tga takes the pictures instead of a pattern");
    for (size_t i = 2; i < ops.size(); ++i) {
      std::vector<uint8_t> bytes;
      std::string error;
      std::vector<uint32_t> image;
      if (!toolcli::ReadInput(ops[i], bytes, error)) return toolcli::Fail("vid", error);
      if (!ReadTga(bytes, spec.width, spec.height, image, error)) return Fail(ops[i], error);
      spec.frames.push_back(std::move(image));
    }
  } else {
    int frames = 0;
    const std::string pattern = args.Value("--pattern");
    if (ops.size() != 2 || !ParseInt(args.Value("--frames"), 1, 100000, frames) ||
        (pattern != "counter" && pattern != "bars"))
      return toolcli::UsageError(kCommand,
                                 "make takes OUT and --frames N --pattern counter|bars, or --tga");
    for (int k = 0; k < frames; ++k)
      spec.frames.push_back(pattern == "counter"
                                ? CounterFrameImage(spec.width, spec.height, uint32_t(k))
                                : BarsFrameImage(spec.width, spec.height, uint32_t(k)));
  }
  if (args.Has("--fade-to-white")) {
    int fade = 0;
    if (!ParseInt(args.Value("--fade-to-white"), 1, int(spec.frames.size()), fade))
      return toolcli::UsageError(kCommand, "--fade-to-white takes 1 to the number of frames");
    FadeToWhite(spec.frames, size_t(fade));
  }
  if (args.Has("--wav")) {
    std::vector<uint8_t> bytes;
    std::string error;
    const std::string wav = args.Value("--wav");
    if (!toolcli::ReadInput(wav, bytes, error)) return toolcli::Fail("vid", error);
    if (!apctool::ReadWav(bytes, spec.audio, error)) return Fail(wav, error);
  }
  // Written beside its name and renamed when complete: a failure leaves no partial video.
  const std::string out = ops[1];
  const std::string part = out + ".part";
  std::string error;
  // WriteVideo has closed the file when it returns, as its Writer is destroyed there. An error
  // from the removal is dropped so that the writer's own message is the one reported.
  if (!WriteVideo(part, spec, error)) {
    std::error_code ignored;
    std::filesystem::remove(part, ignored);
    return Fail(out, error);
  }
  std::error_code failed;
  std::filesystem::rename(part, out, failed);
  if (failed) return Fail(out, failed.message());
  return 0;
}

// The bytes read into probe are not used: ReadVideoInfo opens the path again by itself.
int Info(const std::string& path) {
  std::vector<uint8_t> probe;
  std::string error;
  // Refuses folders, devices and missing files with the shared messages.
  if (!toolcli::ReadInput(path, probe, error)) return toolcli::Fail("vid", error);
  VideoInfo info;
  if (!ReadVideoInfo(path, info, error)) return Fail(path, error);
  std::printf("size %dx%d\nframes %u\nrate %g fps\naudio %s\n", info.width, info.height,
              info.frames, info.fps, info.audio.c_str());
  return 0;
}

}  // namespace

int VidCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  // A result of 0 or more from Parse is the final exit status; a negative one lets the command go
  // on.
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  if (mode == "make") return Make(args);
  if (mode == "info") {
    if (ops.size() != 2) return toolcli::UsageError(kCommand, "info takes FILE");
    return Info(ops[1]);
  }
  return toolcli::UsageError(kCommand, mode.empty() ? std::string("missing command")
                                                    : "unknown command " + toolcli::Quote(mode));
}

}  // namespace vidtool
