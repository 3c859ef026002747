// vid: videos made from TGA pictures or patterns, with a WAV sound track, described by info.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

// Builds an uncompressed true-colour TGA: an 18-byte header, then the pixels. Only the low byte of
// width and height is filled in, so sizes must stay below 256. The last byte of each pixel is its
// index: that is red at 24 bits, but alpha at 32 bits.
std::string Tga(int w, int h, uint8_t bits, uint8_t shade) {
  std::string t(18, '\0');
  t[2] = 2;
  t[12] = char(w), t[14] = char(h), t[16] = char(bits);
  for (int i = 0; i < w * h; ++i) {
    t += std::string(bits / 8 - 1, char(shade));
    t += char(i);
  }
  return t;
}

// Builds a 16-bit PCM WAV, its numbers written low byte first. For 2205 frames of 2 channels the
// data is 2205 x 2 x 2 = 8820 bytes and the RIFF size 36 + 8820 = 8856.
std::string Wav(uint32_t rate, uint16_t channels, uint32_t frames) {
  auto word = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
    return s;
  };
  const uint32_t data = frames * channels * 2;
  return "RIFF" + word(36 + data, 4) + "WAVEfmt " + word(16, 4) + word(1, 2) + word(channels, 2) +
         word(rate, 4) + word(rate * channels * 2, 4) + word(channels * 2, 2) + word(16, 2) +
         "data" + word(data, 4) + std::string(data, '\x11');
}

int Vid(const testsupport::TempDir& dir, const std::string& arguments) {
  const std::string line = "cd '" + dir.Path().string() + "' && '" VID_COMMAND "' " + arguments +
                           " > out.txt 2> err.txt";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VidTool, MakesVideosThatInfoDescribes) {
  testsupport::TempDir dir;
  dir.Write("a.tga", Tga(6, 4, 24, 10));
  dir.Write("b.tga", Tga(6, 4, 32, 200));
  dir.Write("s.wav", Wav(22050, 2, 2205));
  struct Case {
    std::string make;
    std::string info;
  } cases[] = {
      {"make p.bik --size 6x4 --fps 10 --tga a.tga b.tga a.tga --wav s.wav",
       "size 6x4\nframes 3\nrate 10 fps\naudio pcm_s16le 22050 Hz 2 channels\n"},
      {"make q.bik --size 16x8 --fps 25 --frames 5 --pattern counter",
       "size 16x8\nframes 5\nrate 25 fps\naudio none\n"},
      {"make w.bik --size 6x4 --fps 10 --tga a.tga b.tga a.tga --fade-to-white 3",
       "size 6x4\nframes 3\nrate 10 fps\naudio none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    ASSERT_EQ(Vid(dir, c.make), 0) << dir.Read("err.txt");
    // Skips the five characters of "make " and takes the next five, such as "p.bik", so video
    // names here need exactly one letter before the extension.
    const std::string out = c.make.substr(5, 5);
    ASSERT_EQ(Vid(dir, "info " + out), 0) << dir.Read("err.txt");
    EXPECT_EQ(dir.Read("out.txt"), c.info);
    // The same pictures make the same file, so that a rebuilt installation can be compared
    // byte for byte with the last one.
    const std::string first = dir.Read(out);
    ASSERT_EQ(Vid(dir, c.make), 0) << dir.Read("err.txt");
    // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
    EXPECT_TRUE(dir.Read(out) == first) << "a second run wrote other bytes";
  }
}

TEST(VidTool, RefusesBadPicturesAndSizesWritingNothing) {
  testsupport::TempDir dir;
  dir.Write("small.tga", Tga(4, 4, 24, 0));
  // A 6x4 picture at 24 bits needs 18 + 72 = 90 bytes; 40 leave only seven whole pixels and one
  // byte.
  dir.Write("cut.tga", Tga(6, 4, 24, 0).substr(0, 40));
  struct Case {
    std::string arguments;
    // The cases expect 1 for a file that cannot be used and 2 for a bad option value.
    int code;
    std::string message;
  } cases[] = {
      {"make o.bik --size 6x4 --fps 10 --tga small.tga", 1, "not the video's size"},
      {"make o.bik --size 6x4 --fps 10 --tga cut.tga", 1, "cut short"},
      {"make o.bik --size 0x4 --fps 10 --frames 2 --pattern bars", 2, "--size"},
      {"make o.bik --size 6x4 --fps 0 --frames 2 --pattern bars", 2, "--fps"},
      {"make o.bik --size 6x4 --fps 10 --frames 2 --pattern stripes", 2, "--pattern"},
      {"make o.bik --size 6x4 --fps 10 --frames 2 --pattern bars --fade-to-white 3", 2,
       "--fade-to-white"},
      {"make o.bik --size 6x4 --fps 10 --frames 2 --pattern bars --fade-to-white 0", 2,
       "--fade-to-white"},
      {"info small.tga", 1, "small.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Vid(dir, c.arguments), c.code);
    EXPECT_NE(dir.Read("err.txt").find(c.message), std::string::npos) << dir.Read("err.txt");
    // The cases share one folder and one output name, so a file left behind by one case also fails
    // those after it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "o.bik"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "o.bik.part"));
  }
}

}  // namespace
