// Every tool follows one command-line convention: --help on standard output with code 0,
// --version, usage errors on standard error with code 2, failures with code 1 and a message naming
// the file, "-" for standard input or output, and nothing written when the input is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct CommandOutcome {
  int code = -1;
  std::string out, err;
};

// Runs a shell command line in `dir`, capturing both streams.
CommandOutcome Shell(const testsupport::TempDir& dir, const std::string& line) {
  const std::string command =
      "cd '" + dir.Path().string() + "' && " + line + " > stdout.txt 2> stderr.txt";
  const int status = std::system(command.c_str());
  CommandOutcome run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = dir.Read("stdout.txt");
  run.err = dir.Read("stderr.txt");
  return run;
}

struct Tool {
  const char* name;
  const char* command;
  // A command line whose input file does not exist ("missing.in"), and one that reads a folder.
  const char* missingInput;
  const char* folderInput;
};

const Tool kTools[] = {
    {"bf", BF_COMMAND, "list missing.in", "list ."},
    {"lzpack", LZPACK_COMMAND, "pack missing.in out.bin", "unpack . out.bin"},
    {"tgawrite", TGAWRITE_COMMAND, nullptr, nullptr},
    {"dbtool", DBTOOL_COMMAND, "dump missing.in", "build . out.db"},
    {"apc", APC_COMMAND, "encode missing.in out.apc", "decode . out.wav"},
    {"zbf3", ZBF3_COMMAND, "decode missing.in out.zbf", "smc . out.smc"},
    {"spr", SPR_COMMAND, "list missing.in", "list ."},
    {"bgbake", BGBAKE_COMMAND, "missing.in C01 out", ". C01 out"},
    {"wavgen", WAVGEN_COMMAND, nullptr, nullptr},
    {"rawimg", RAWIMG_COMMAND, "decode missing.in out.tga", "encode . out.raw"},
    {"vid", VID_COMMAND, "info missing.in", "info ."},
    {"worldcheck", WORLDCHECK_COMMAND, "missing.in 1", ". 1"},
    // A comparison reports trouble with code 2, as cmp does: its own test covers it.
    {"imgcmp", IMGCMP_COMMAND, nullptr, nullptr},
    {"din", DIN_COMMAND, "check missing.in", "check ."},
};

std::string Cmd(const Tool& tool, const std::string& arguments) {
  return std::string("'") + tool.command + "' " + arguments;
}

// A tool's --help, run once for the tests that read it: it takes no file and writes none.
const CommandOutcome& Help(const Tool& tool) {
  static std::map<const Tool*, CommandOutcome> runs;
  auto it = runs.find(&tool);
  if (it == runs.end()) {
    testsupport::TempDir dir;
    it = runs.emplace(&tool, Shell(dir, Cmd(tool, "--help"))).first;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "stdout.txt" || name == "stderr.txt") << tool.name << " --help: " << name;
    }
  }
  return it->second;
}

TEST(ToolCommandLine, EveryToolFollowsTheConventions) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    testsupport::TempDir dir;
    for (const char* help : {"--help", "-h"}) {
      const CommandOutcome run = help[1] == '-' ? Help(tool) : Shell(dir, Cmd(tool, help));
      EXPECT_EQ(run.code, 0) << help;
      EXPECT_EQ(run.out.rfind("usage: " + std::string(tool.name), 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    }
    const CommandOutcome version = Shell(dir, Cmd(tool, "--version"));
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind(std::string(tool.name) + " (wendrik) ", 0), 0u) << version.out;

    for (const char* bad : {"--no-such-option", "", "one two three four five"}) {
      const CommandOutcome run = Shell(dir, Cmd(tool, bad));
      EXPECT_EQ(run.code, 2) << bad;
      EXPECT_EQ(run.out, "") << bad;
      EXPECT_NE(run.err.find("usage: "), std::string::npos) << bad << ": " << run.err;
      if (bad[0] == '-')
        EXPECT_NE(run.err.find("unknown option '--no-such-option'"), std::string::npos) << run.err;
    }

    if (tool.missingInput) {
      const CommandOutcome run = Shell(dir, Cmd(tool, tool.missingInput));
      EXPECT_EQ(run.code, 1);
      EXPECT_NE(run.err.find("missing.in"), std::string::npos) << run.err;
    }
    if (tool.folderInput) {
      const CommandOutcome run = Shell(dir, Cmd(tool, tool.folderInput));
      EXPECT_EQ(run.code, 1) << run.err;
      EXPECT_NE(run.err.find("'.'"), std::string::npos) << run.err;
    }
    // Help and failures leave nothing behind: only the two captured streams are in the folder.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "stdout.txt" || name == "stderr.txt") << name;
      ++files;
    }
    EXPECT_EQ(files, 2u);
  }
}

TEST(ToolCommandLine, OptionsMayFollowTheOperandsAndDashIsAStream) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  const Tool& lz = kTools[1];
  // Options after the operand, then the same picture on standard output.
  ASSERT_EQ(Shell(dir, Cmd(tga, "a.tga --size 4x2 --type 10")).code, 0);
  ASSERT_EQ(Shell(dir, Cmd(tga, "--type 10 --size=4x2 -")).code, 0);
  EXPECT_EQ(dir.Read("stdout.txt"), dir.Read("a.tga"));
  // lzpack through pipes, and the older -d form after its operands.
  ASSERT_EQ(Shell(dir, Cmd(lz, "pack - - < a.tga > p.bin; cat p.bin")).code, 0);
  const CommandOutcome back = Shell(dir, Cmd(lz, "p.bin - -d"));
  EXPECT_EQ(back.code, 0) << back.err;
  EXPECT_EQ(back.out, dir.Read("a.tga"));
  // "--" ends the options: a file named like an option is an operand.
  ASSERT_EQ(Shell(dir, Cmd(tga, "-- --odd-name.tga")).code, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "--odd-name.tga"));
}

// ToolFiles: inputs and outputs that are not what the tool takes them for. A suite of its own, so
// that it runs beside the long convention checks rather than after them.
TEST(ToolFiles, RefusedInputsWriteNothing) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  const Tool& lz = kTools[1];
  // A WAV file is not packed data: code 1, no output file.
  dir.Write("voice.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(28, '\0'));
  CommandOutcome run = Shell(dir, Cmd(lz, "-d voice.wav out.bin"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("'voice.wav' is not packed data"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.bin"));
  // Packed data followed by anything else is not packed data either.
  ASSERT_EQ(Shell(dir, Cmd(lz, "pack voice.wav p.bin")).code, 0);
  dir.Write("p.bin", dir.Read("p.bin") + "x");
  run = Shell(dir, Cmd(lz, "unpack p.bin out.bin"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("1 bytes follow the end token"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.bin"));

  // tgawrite refuses what other readers could not open, naming the value.
  struct Refusal {
    const char* arguments;
    const char* message;
  };
  const Refusal refusals[] = {
      {"--type 1 --depth 24", "type 1 cannot have depth 24"},
      {"--type 2 --depth 8", "type 2 cannot have depth 8"},
      {"--depth 12", "--depth '12' is not one of 8, 15, 16, 24, 32"},
      {"--type 3", "--type '3' is not one of 1, 2, 9, 10"},
      {"--size 0x0", "--size '0x0' is not WxH"},
      {"--size 65535x65535 --depth 32", "more than 256 MiB of pixels"},
      {"--size 12", "--size '12' is not WxH"},
  };
  for (const Refusal& r : refusals) {
    run = Shell(dir, Cmd(tga, std::string("pic.tga ") + r.arguments));
    EXPECT_EQ(run.code, 2) << r.arguments;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << r.arguments << ": " << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "pic.tga")) << r.arguments;
  }
  // A FIFO or a device is refused before it is opened: no hang, no endless read.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  run = Shell(dir, Cmd(lz, "pack fifo out.bin"));
  EXPECT_EQ(run.code, 1);
  EXPECT_NE(run.err.find("'fifo' is not a regular file"), std::string::npos) << run.err;
  run = Shell(dir, Cmd(lz, "pack /dev/zero out.bin"));
  EXPECT_EQ(run.code, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.bin"));
}

TEST(ToolCommandLine, TgawriteDrawsATextPicture) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  // Three rows; the short one ends in clear pixels.
  dir.Write("art.txt", "#o.\r\nrg\nyb#\n\n");
  CommandOutcome run = Shell(dir, Cmd(tga, "pic.tga --art art.txt"));
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string file = dir.Read("pic.tga");
  ASSERT_EQ(file.size(), 18u + 3 * 3 * 4);
  EXPECT_EQ(file[2], 2);               // true colour
  EXPECT_EQ(uint8_t(file[12]), 3);     // width
  EXPECT_EQ(uint8_t(file[14]), 3);     // height
  EXPECT_EQ(uint8_t(file[16]), 32);    // bits
  EXPECT_EQ(uint8_t(file[17]), 0x28);  // top row first, 8 alpha bits
  const uint32_t expected[9] = {0xFF000000, 0xFFFFFFFF, 0,          0xFFE02020, 0xFF808080,
                                0,          0xFFF0D020, 0xFF2040E0, 0xFF000000};
  for (int i = 0; i < 9; ++i) {
    uint32_t argb = 0;
    for (int b = 0; b < 4; ++b) argb |= uint32_t(uint8_t(file[18 + 4 * i + b])) << (8 * b);
    EXPECT_EQ(argb, expected[i]) << i;
  }

  struct Refusal {
    const char* art;
    const char* arguments;
    int code;
    const char* message;
  };
  const Refusal refusals[] = {
      {"#x#\n", "", 1, "line 1: no colour for 'x'"},
      {"\n\n", "", 1, "the art has no pixel"},
      {"##\n", " --size 4x4", 2, "--art takes no other option"},
  };
  for (const Refusal& r : refusals) {
    dir.Write("bad.txt", r.art);
    run = Shell(dir, Cmd(tga, std::string("bad.tga --art bad.txt") + r.arguments));
    EXPECT_EQ(run.code, r.code) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.tga")) << r.message;
  }
}

// --cells: a texture of plain cells, one colour a cell along the rows, the rest white.
TEST(ToolCommandLine, TgawriteDrawsColourCells) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  dir.Write("cells.txt", "# hero\nff0000 00ff00\t0000FF  # three\n\n123456\r\n");
  CommandOutcome run = Shell(dir, Cmd(tga, "cells.tga --cells cells.txt --grid 4x2 --size 8x4"));
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string file = dir.Read("cells.tga");
  ASSERT_EQ(file.size(), 18u + 8 * 4 * 3);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(uint8_t(file[12]), 8);
  EXPECT_EQ(uint8_t(file[14]), 4);
  EXPECT_EQ(uint8_t(file[16]), 24);
  EXPECT_EQ(uint8_t(file[17]), 0x20);  // top row first
  const auto pixel = [&](int x, int y) {
    uint32_t rgb = 0;
    for (int b = 0; b < 3; ++b) rgb |= uint32_t(uint8_t(file[18 + 3 * (y * 8 + x) + b])) << (8 * b);
    return rgb;
  };
  // Cells of 2 x 2 pixels: 0-3 along the top two rows, 4-7 below.
  const uint32_t cells[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456,
                             0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(pixel(x, y), cells[(y / 2) * 4 + x / 2]) << x << "," << y;
  // The defaults: 64 x 64 in 4 x 4 cells.
  ASSERT_EQ(Shell(dir, Cmd(tga, "big.tga --cells cells.txt")).code, 0);
  EXPECT_EQ(dir.Read("big.tga").size(), 18u + 64 * 64 * 3);

  struct Refusal {
    const char* text;
    const char* arguments;
    int code;
    const char* message;
  };
  const Refusal refusals[] = {
      {"ff0000 fg0000\n", "", 1, "line 1: 'fg0000' is not a colour RRGGBB"},
      {"ff0000\n\nff00\n", "", 1, "line 3: 'ff00' is not a colour RRGGBB"},
      {"# none\n", "", 1, "no colour"},
      {"000000 000000 000000\n", " --grid 2x1 --size 4x4", 1, "3 colours for 2 cells"},
      // The software drawing wraps texture coordinates by masks: sides are powers of two.
      {"000000\n", " --size 48x64", 2, "--size '48x64' is not WxH with powers of two"},
      {"000000\n", " --grid 3x4", 2, "the grid 3x4 does not divide 64x64"},
      {"000000\n", " --grid 4", 2, "--grid '4' is not CxR"},
      {"000000\n", " --depth 16", 2, "--cells takes no other option"},
  };
  for (const Refusal& r : refusals) {
    dir.Write("bad.txt", r.text);
    run = Shell(dir, Cmd(tga, std::string("bad.tga --cells bad.txt") + r.arguments));
    EXPECT_EQ(run.code, r.code) << r.message;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.tga")) << r.message;
  }
  run = Shell(dir, Cmd(tga, "bad.tga --grid 2x2"));
  EXPECT_EQ(run.code, 2);
  EXPECT_NE(run.err.find("--grid goes with --cells"), std::string::npos) << run.err;
}

// --radial: a soft disc, opaque grey in the middle, its alpha falling off to the rim, clear
// black outside.
TEST(ToolCommandLine, TgawriteDrawsASoftDisc) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  CommandOutcome run = Shell(dir, Cmd(tga, "disc.tga --radial 40 --size 16x16"));
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string file = dir.Read("disc.tga");
  ASSERT_EQ(file.size(), 18u + 16 * 16 * 4);
  EXPECT_EQ(file[2], 2);
  EXPECT_EQ(uint8_t(file[12]), 16);
  EXPECT_EQ(uint8_t(file[14]), 16);
  EXPECT_EQ(uint8_t(file[16]), 32);
  EXPECT_EQ(uint8_t(file[17]), 0x28);
  const auto pixel = [&](int x, int y) {
    uint32_t argb = 0;
    for (int b = 0; b < 4; ++b)
      argb |= uint32_t(uint8_t(file[18 + 4 * (y * 16 + x) + b])) << (8 * b);
    return argb;
  };
  EXPECT_EQ(pixel(0, 0), 0u);  // a corner lies outside the disc
  EXPECT_EQ(pixel(8, 8) & 0xFFFFFF, 0x282828u);
  EXPECT_GT(pixel(8, 8) >> 24, 220u);
  // Along a radius the alpha only falls, and reaches zero at the rim.
  for (int x = 9; x < 16; ++x) EXPECT_LT(pixel(x, 8) >> 24, pixel(x - 1, 8) >> 24) << x;
  EXPECT_LT(pixel(15, 8) >> 24, 40u);
  // The default side is 32.
  ASSERT_EQ(Shell(dir, Cmd(tga, "big.tga --radial 0")).code, 0);
  EXPECT_EQ(dir.Read("big.tga").size(), 18u + 32 * 32 * 4);

  struct Refusal {
    const char* arguments;
    const char* message;
  };
  const Refusal refusals[] = {
      {"--radial 256", "--radial '256' is not 0 to 255"},
      {"--radial 9 --size 16x8", "--size '16x8' is not NxN"},
      {"--radial 9 --depth 24", "--radial takes no other option but --size"},
  };
  for (const Refusal& r : refusals) {
    run = Shell(dir, Cmd(tga, std::string("bad.tga ") + r.arguments));
    EXPECT_EQ(run.code, 2) << r.arguments;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.tga")) << r.arguments;
  }
}

// --fill: a background at any size, a plain colour or an even top-to-bottom blend, framed or not.
TEST(ToolCommandLine, TgawriteDrawsAFramedBlend) {
  testsupport::TempDir dir;
  const Tool& tga = kTools[2];
  const auto read = [&](const char* name, int& width, int& height) {
    const std::string file = dir.Read(name);
    EXPECT_EQ(file[2], 2);
    EXPECT_EQ(uint8_t(file[16]), 24);
    EXPECT_EQ(uint8_t(file[17]), 0x20);  // top row first
    width = uint8_t(file[12]) | uint8_t(file[13]) << 8;
    height = uint8_t(file[14]) | uint8_t(file[15]) << 8;
    EXPECT_EQ(file.size(), 18u + size_t(width) * height * 3);
    return file;
  };
  const auto pixel = [](const std::string& file, int width, int x, int y) {
    uint32_t rgb = 0;
    for (int b = 0; b < 3; ++b)
      rgb |= uint32_t(uint8_t(file[18 + 3 * (y * width + x) + b])) << (8 * b);
    return rgb;
  };
  // Five rows from black to FF8040: each channel in four equal steps, rounded; a one-pixel
  // border of 112233 round it.
  CommandOutcome run = Shell(dir, Cmd(tga, "panel.tga --fill 000000,ff8040 --frame 1,112233 --size 6x5"));
  ASSERT_EQ(run.code, 0) << run.err;
  int width = 0, height = 0;
  std::string file = read("panel.tga", width, height);
  ASSERT_EQ(width, 6);
  ASSERT_EQ(height, 5);
  const uint32_t rows[5] = {0x000000, 0x402010, 0x804020, 0xBF6030, 0xFF8040};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool edge = x == 0 || y == 0 || x == 5 || y == 4;
      EXPECT_EQ(pixel(file, 6, x, y), edge ? 0x112233u : rows[y]) << x << "," << y;
    }
  // Without --frame the blend reaches the edges; the same colours rise as well as fall.
  ASSERT_EQ(Shell(dir, Cmd(tga, "rise.tga --fill ff8040,000000 --size 2x5")).code, 0);
  file = read("rise.tga", width, height);
  for (int y = 0; y < 5; ++y) EXPECT_EQ(pixel(file, 2, 0, y), rows[4 - y]) << y;
  // One colour fills it all, at the default 64 x 48 or at a screen's size.
  ASSERT_EQ(Shell(dir, Cmd(tga, "plain.tga --fill 3A2818")).code, 0);
  file = read("plain.tga", width, height);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  EXPECT_EQ(pixel(file, 64, 0, 0), 0x3A2818u);
  EXPECT_EQ(pixel(file, 64, 63, 47), 0x3A2818u);
  ASSERT_EQ(
      Shell(dir, Cmd(tga, "screen.tga --fill 3A2818,101010 --frame 8,000000 --size 800x600")).code,
      0);
  file = read("screen.tga", width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_EQ(pixel(file, 800, 7, 300), 0u);
  EXPECT_NE(pixel(file, 800, 8, 300), 0u);

  // --over: an art picture drawn centred on the panel, each pixel a block of --scale pixels, its
  // transparent pixels leaving the panel; what would fall outside is cut.
  dir.Write("mark.txt", "r.\n.y\n");
  ASSERT_EQ(Shell(dir, Cmd(tga, "mark.tga --fill 000000 --size 8x6 --over mark.txt --scale 2")).code,
            0);
  file = read("mark.tga", width, height);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      uint32_t want = 0;
      if (x >= 2 && x < 4 && y >= 1 && y < 3) want = 0xE02020;
      if (x >= 4 && x < 6 && y >= 3 && y < 5) want = 0xF0D020;
      EXPECT_EQ(pixel(file, 8, x, y), want) << x << "," << y;
    }
  ASSERT_EQ(Shell(dir, Cmd(tga, "cut.tga --fill 000000 --size 3x3 --over mark.txt --scale 3")).code,
            0);
  file = read("cut.tga", width, height);
  EXPECT_EQ(pixel(file, 3, 0, 0), 0xE02020u);
  EXPECT_EQ(pixel(file, 3, 2, 0), 0u);
  EXPECT_EQ(pixel(file, 3, 2, 2), 0xF0D020u);

  struct Refusal {
    const char* arguments;
    const char* message;
  };
  const Refusal refusals[] = {
      {"--fill 123456 --over mark.txt --scale 0", "--scale '0' is not 1 to 64"},
      {"--fill 123456 --scale 2", "--scale goes with --over"},
      {"--over mark.txt", "--over and --scale go with --fill"},
      {"--fill 12345", "--fill '12345' is not RRGGBB or RRGGBB,RRGGBB"},
      {"--fill 123456,", "--fill '123456,' is not RRGGBB"},
      {"--fill 123456,00000g", "is not RRGGBB"},
      {"--fill 123456 --frame 2", "--frame '2' is not N,RRGGBB"},
      {"--fill 123456 --frame 0,000000", "--frame '0,000000' is not N,RRGGBB"},
      {"--fill 123456 --frame 3,000000 --size 6x40", "leaves nothing inside 6x40"},
      {"--fill 123456 --size 0x4", "--size '0x4' is not WxH"},
      {"--fill 123456 --depth 16", "--fill takes no other option"},
      {"--frame 2,000000", "--frame goes with --fill"},
  };
  for (const Refusal& r : refusals) {
    run = Shell(dir, Cmd(tga, std::string("bad.tga ") + r.arguments));
    EXPECT_EQ(run.code, 2) << r.arguments;
    EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.tga")) << r.arguments;
  }
}

// din, as the sample's build runs it: the script and the catalog named by host paths, relative to
// the current folder or absolute.
TEST(ToolCommandLine, DinChecksAScriptNamedByItsHostPath) {
  testsupport::TempDir dir;
  dir.Write("q01c01_c.din", "VEXA_DIAL_INFOS\n1 0 \"WENDQ1\" 0\n2 0 \"GARDE\" 1\n");
  dir.Write("q01c01_c.cat", "VEXA_CATALOG\n1 \"a\"\n");
  const std::string din = std::string("'") + DIN_COMMAND + "' check ";
  struct Case {
    std::string arguments;
    int code;
    const char* out;
    const char* err;
  };
  dir.Write("garbage.din", "RIFF and then anything but a dialogue script\n");
  dir.Write("voices/readme.txt", "no voice here");
  const Case cases[] = {
      {"q01c01_c.din", 0, "1 0 hero WENDQ1\n2 0 other -\n", ""},
      {(dir / "q01c01_c.din") + " q01c01_c.cat", 1,
       "1 0 hero WENDQ1\n2 0 other -\nfinding: id 2 has no string in the catalog\n", ""},
      // A missing file, a folder and a file of another kind are told apart.
      {"missing.din", 1, "", "din: cannot read 'missing.din': No such file or directory\n"},
      {"voices", 1, "", "din: 'voices' is a folder\n"},
      {"garbage.din", 1, "",
       "din: 'garbage.din' is not a dialogue script (its first line is not VEXA_DIAL_INFOS)\n"},
      {"q01c01_c.din missing.cat", 1, "",
       "din: cannot read 'missing.cat': No such file or directory\n"},
      {"q01c01_c.din garbage.din", 1, "",
       "din: 'garbage.din' is not a catalog (its first line is not VEXA_CATALOG)\n"},
      // A voice folder that is not there is reported once, not as every voice missing.
      {"q01c01_c.din q01c01_c.cat novoices", 1, "",
       "din: the voice folder 'novoices' does not exist\n"},
      {"q01c01_c.din q01c01_c.cat garbage.din", 1, "", "din: 'garbage.din' is not a folder\n"},
      {"q01c01_c.din q01c01_c.cat voices", 1,
       "1 0 hero WENDQ1\nfinding: id 1: voice file WENDQ1.apc is missing\n"
       "2 0 other -\nfinding: id 2 has no string in the catalog\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CommandOutcome run = Shell(dir, din + c.arguments);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(ToolCommandLine, BfExtractsAWholeArchive) {
  testsupport::TempDir dir;
  const Tool& bf = kTools[0];
  dir.Write("src/Music/theme.txt", "la la");
  dir.Write("src/top.bin", std::string("\0\1", 2));
  ASSERT_EQ(Shell(dir, Cmd(bf, "pack src A.BF")).code, 0);
  const CommandOutcome run = Shell(dir, Cmd(bf, "extract A.BF out"));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(dir.Read("out/Music/theme.txt"), "la la");
  EXPECT_EQ(dir.Read("out/top.bin"), std::string("\0\1", 2));
  // A damaged archive is described in words, with the code after them.
  dir.Write("bad.BF", "not an archive at all, but long enough to have a header of some kind");
  const CommandOutcome bad = Shell(dir, Cmd(bf, "list bad.BF"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("(error -"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.err.find("bf: cannot read"), std::string::npos) << bad.err;
}

}  // namespace

namespace {

// Every tool's reading command given what is not a file of its kind: a folder, a FIFO (no writer:
// the open must not wait for one), a device, a file past the size bound, a file cut short.
TEST(ToolFiles, HostileInputsAreRefusedWithoutASignalOrAHang) {
  struct Reader {
    const Tool* tool;
    const char* arguments;  // IN stands for the input
  };
  const Reader readers[] = {
      {&kTools[0], "list IN"},           {&kTools[1], "unpack IN out.bin"},
      {&kTools[3], "dump IN"},           {&kTools[4], "decode IN out.wav"},
      {&kTools[5], "decode IN out.zbf"}, {&kTools[5], "smc-decode IN out.tga"},
      {&kTools[6], "list IN"},           {&kTools[7], "IN C01 out"},
      {&kTools[9], "decode IN out.bin"}, {&kTools[9], "encode IN out.bin"},
  };
  struct Hostile {
    const char* name;
    const char* make;  // shell commands making IN
    const char* message;
  };
  const Hostile hostiles[] = {
      {"folder", "mkdir IN", "'IN' is a folder"},
      {"fifo", "mkfifo IN", "'IN' is not a regular file"},
      {"device", "ln -s /dev/zero IN", "'IN' is not a regular file"},
      {"oversized", "truncate -s 2G IN", "'IN' is larger than"},
      {"truncated", "printf 'RIFF\\001' > IN", nullptr},
  };
  for (const Reader& r : readers) {
    for (const Hostile& h : hostiles) {
      SCOPED_TRACE(std::string(r.tool->name) + " " + r.arguments + ": " + h.name);
      testsupport::TempDir dir;
      ASSERT_EQ(Shell(dir, h.make).code, 0);
      const CommandOutcome run = Shell(dir, "timeout 20 " + Cmd(*r.tool, r.arguments));
      EXPECT_EQ(run.code, 1) << run.err;  // not 124 (a hang), not a signal
      // An archive may be as big as it likes: its reader seeks, and refuses it by its contents.
      const bool bigArchive = r.tool == &kTools[0] && std::string(h.name) == "oversized";
      if (h.message && !bigArchive)
        EXPECT_NE(run.err.find(h.message), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.bin"));
      EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.wav"));
    }
  }
}

}  // namespace

namespace {

// The blocks of a Markdown file fenced by ``` lines, in order.
std::vector<std::string> FencedBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  std::istringstream in(text);
  std::string line, block;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      if (inside) blocks.push_back(block);
      block.clear();
      inside = !inside;
    } else if (inside) {
      block += line + "\n";
    }
  }
  return blocks;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Tool& Find(const char* name) {
  for (const Tool& tool : kTools)
    if (std::string(tool.name) == name) return tool;
  throw std::logic_error(name);
}

// dbtool's README example, built and baked as its README says: a picture with something in it.
// The same scene with its camera turned away bakes a black picture, and bgbake says so.
TEST(ToolCommandLine, TheDbtoolExampleBakesAPictureAndABlackOneIsWarnedOf) {
  std::string example;
  for (const std::string& block : FencedBlocks(ReadFile(DBTOOL_README)))
    if (block.rfind("version ", 0) == 0) example = block;
  ASSERT_NE(example, "") << "no scene example in " << DBTOOL_README;
  testsupport::TempDir dir;
  dir.Write("example.txt", example);
  const std::string camera = "camera \"Main\"\n";
  ASSERT_NE(example.find(camera), std::string::npos);
  std::string away = example;
  away.replace(away.find(camera), camera.size(), camera + "  rotation 0 1 0 0\n");
  dir.Write("away.txt", away);
  const Tool& db = Find("dbtool");
  const Tool& bake = Find("bgbake");
  ASSERT_EQ(Shell(dir, Cmd(db, "build example.txt example.db")).code, 0);
  ASSERT_EQ(Shell(dir, Cmd(db, "build away.txt away.db")).code, 0);

  CommandOutcome run = Shell(dir, Cmd(bake, "example.db Main EX --tga"));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string tga = dir.Read("EX.tga");
  ASSERT_GT(tga.size(), 18u);
  size_t lit = 0;
  for (size_t i = 18; i < tga.size(); ++i) lit += tga[i] != 0;
  EXPECT_GT(lit, (tga.size() - 18) / 20) << "the example's picture is (nearly) black";

  run = Shell(dir, Cmd(bake, "away.db Main AWAY"));
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err.rfind("bgbake: warning: 'away.db': camera 'Main' sees no face", 0), 0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "AWAY.tgp"));
}

// Messages that say what is wrong, and outputs refused where their name promises another kind.
TEST(ToolFiles, RefusalsSayWhy) {
  struct Case {
    const char* tool;
    const char* arguments;
    int code;
    const char* message;    // the start of standard error
    const char* unwritten;  // a file that must not appear
  };
  const Case cases[] = {
      {"spr", "pack out.spr missing.tga", 1,
       "spr: cannot read 'missing.tga': No such file or directory", "out.spr"},
      {"spr", "pack out.spr frames", 1, "spr: 'frames' is a folder", "out.spr"},
      {"spr", "pack out.spr notes.txt", 1, "spr: notes.txt: not a picture the TGA reader takes",
       "out.spr"},
      {"zbf3", "decode depth.zbf3 depth.png", 2,
       "zbf3: decode writes OUT.tga (depth samples) or OUT.zbf (reciprocal depths), not "
       "'depth.png'",
       "depth.png"},
      {"zbf3", "smc-decode shade.smc shade.png", 2,
       "zbf3: smc-decode writes OUT.tga, not "
       "'shade.png'",
       "shade.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.arguments);
    testsupport::TempDir dir;
    dir.Write("frames/a.txt", "");
    dir.Write("notes.txt", "not a picture");
    const CommandOutcome run = Shell(dir, Cmd(Find(c.tool), c.arguments));
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / c.unwritten));
  }
}

// Every option a tool's --help lists is in the README's Tools section, in the tool's own items,
// and every option those items name is one the tool takes.
TEST(ToolCommandLine, TheReadmeAndEachHelpNameTheSameOptions) {
  const std::string readme = ReadFile(WENDRIK_README);
  const size_t begin = readme.find("\n## Tools\n");
  ASSERT_NE(begin, std::string::npos);
  const size_t end = readme.find("\n## ", begin + 1);
  // The section's items ("- `tool ...`" and the lines that continue them), by tool.
  std::map<std::string, std::string> items;
  {
    std::istringstream in(readme.substr(begin, end - begin));
    std::string line, tool;
    while (std::getline(in, line)) {
      if (line.rfind("- `", 0) == 0) {
        tool = line.substr(3, line.find_first_of(" `", 3) - 3);
      } else if (line.rfind("  ", 0) != 0) {
        tool.clear();
      }
      if (!tool.empty()) items[tool] += line + "\n";
    }
  }
  const std::regex option("--[a-z][a-z0-9-]*");
  const auto options = [&](const std::string& text) {
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), last; it != last; ++it)
      found.insert(it->str());
    found.erase("--help");
    found.erase("--version");
    return found;
  };
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    const CommandOutcome& help = Help(tool);
    ASSERT_EQ(help.code, 0);
    ASSERT_TRUE(items.count(tool.name)) << "the README has no item for " << tool.name;
    const std::set<std::string> helped = options(help.out), documented = options(items[tool.name]);
    for (const std::string& name : helped)
      EXPECT_TRUE(documented.count(name)) << name << " is in --help, not in the README";
    for (const std::string& name : documented)
      EXPECT_TRUE(helped.count(name)) << name << " is in the README, not in --help";
  }
}

}  // namespace

// Every writing command, given an existing device or FIFO as its output, writes it in place: a
// device that refuses the bytes (a full one) is exit 1 naming the file, and the node stays a
// device. A link is followed and stays a link. The devices are nodes of the test's own folder.
TEST(ToolFiles, OutputsThatAreNotRegularFilesAreWrittenInPlace) {
  testsupport::TempDir dir;
  // The inputs, made by the tools themselves.
  dir.Write("scene.txt",
            "version 11\nmesh \"M\"\n  vertex 0 0 0\n  vertex 1 0 0\n"
            "  vertex 0 1 0\n  face 0 1 2\nend\n");
  ASSERT_EQ(Shell(dir, "'" WAVGEN_COMMAND "' voice.wav A4/30").code, 0);
  ASSERT_EQ(Shell(dir, "'" APC_COMMAND "' encode voice.wav voice.apc").code, 0);
  ASSERT_EQ(Shell(dir, "'" TGAWRITE_COMMAND "' depth.tga --type 2 --depth 16 --size 16x8").code, 0);
  ASSERT_EQ(Shell(dir, "'" TGAWRITE_COMMAND "' mask.tga --size 16x8").code, 0);
  ASSERT_EQ(Shell(dir, "'" ZBF3_COMMAND "' encode depth.tga depth.zbf3").code, 0);
  ASSERT_EQ(Shell(dir, "'" LZPACK_COMMAND "' pack mask.tga mask.lz").code, 0);
  const struct {
    const char* tool;
    const char* arguments;  // OUT stands for the output (a decoder names its ending after it)
  } writers[] = {
      {DBTOOL_COMMAND, "build scene.txt OUT"},
      {APC_COMMAND, "encode voice.wav OUT"},
      {APC_COMMAND, "decode voice.apc OUT"},
      {ZBF3_COMMAND, "encode depth.tga OUT"},
      {ZBF3_COMMAND, "decode depth.zbf3 OUT.tga"},
      {ZBF3_COMMAND, "smc mask.tga OUT"},
      {LZPACK_COMMAND, "pack mask.tga OUT"},
      {LZPACK_COMMAND, "unpack mask.lz OUT"},
      {LZPACK_COMMAND, "tgp mask.tga OUT"},
      {TGAWRITE_COMMAND, "OUT --size 4x4"},
      {WAVGEN_COMMAND, "OUT A4/30"},
  };
  const auto line = [](const char* tool, std::string arguments, const std::string& out) {
    arguments.replace(arguments.find("OUT"), 3, out);
    return std::string("'") + tool + "' " + arguments;
  };
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.Path() / "real");
  std::filesystem::create_symlink("real/out.bin", dir.Path() / "link");
  // The devices, also under the ending a decoder takes its output's format from.
  bool devices = true;
  for (const char* ending : {"", ".tga"})
    devices =
        devices &&
        ::mknod((dir / ("full" + std::string(ending))).c_str(), S_IFCHR | 0666, makedev(1, 7)) ==
            0 &&
        ::mknod((dir / ("null" + std::string(ending))).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  for (const auto& w : writers) {
    // The FIFO and the link take the same path in every tool: two tools show it.
    if (&w - writers < 2) {
      const std::string plain = line(w.tool, w.arguments, "plain.out");
      SCOPED_TRACE(plain);
      ASSERT_EQ(Shell(dir, plain).code, 0);
      const std::string expected = dir.Read("plain.out");
      // A FIFO gets the same bytes, read on the other side while the tool writes.
      CommandOutcome run = Shell(
          dir, "{ cat fifo > through.fifo & } ; " + line(w.tool, w.arguments, "fifo") + " ; wait");
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_EQ(dir.Read("through.fifo"), expected);
      run = Shell(dir, line(w.tool, w.arguments, "link"));
      EXPECT_EQ(run.code, 0) << run.err;
      EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link"));
      EXPECT_EQ(dir.Read("real/out.bin"), expected);
    }
    if (!devices) continue;  // mknod needs root
    SCOPED_TRACE(w.arguments);
    const std::string after =
        std::string(w.arguments).substr(std::string(w.arguments).find("OUT") + 3);
    const std::string ending = after.substr(0, after.find(' '));
    CommandOutcome run = Shell(dir, line(w.tool, w.arguments, "full"));
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("cannot write 'full" + ending + "': No space left on device"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Shell(dir, line(w.tool, w.arguments, "null")).code, 0);
    EXPECT_TRUE(std::filesystem::is_character_file(dir.Path() / ("full" + ending)));
    EXPECT_TRUE(std::filesystem::is_character_file(dir.Path() / ("null" + ending)));
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir.Path() / "fifo"));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().string().find(".tmp~"), std::string::npos) << entry.path();
}
