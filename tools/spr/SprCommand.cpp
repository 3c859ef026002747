/*
 * Carries out the spr command on streams given by the caller. SprCommand answers help and version
 * requests, then picks Pack, List or Unpack by the first argument. Pack parses its own options,
 * loads the frames and writes the bank; List and Unpack share Load, which reads and decodes a bank
 * and reports its errors. Status 2 stands for wrong usage and 1 for a failure while working on
 * files, and the functions pass these values straight up.
 */
#include "spr/SprCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "spr/SprTool.h"
#include "toolcli/ToolCli.h"

namespace sprtool {

namespace {

constexpr const char* kUsage =
    "usage: spr pack OUT.spr FRAME.tga... [--hot X,Y] [--flags N] [--palettes] [--magic1]\n"
    "       spr list IN.spr\n"
    "       spr unpack IN.spr DIR\n";

constexpr const char* kHelp =
    "Packs TGA frames into a sprite bank, lists a bank, or unpacks its frames as TGA pictures.\n"
    "--hot X,Y sets every frame's hot spot, --flags N ORs bank flags, --palettes adds the\n"
    "palettes, --magic1 writes the newer signature. IN.spr and OUT.spr may be '-'.\n";

// Accepts a whole number within low and high. Base 0 lets the prefix choose the notation: "16",
// "0x10" and "020" all give 16. The value may have been overwritten even when the result is false.
bool ParseLong(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtoll reports overflow through errno but does not clear it on success, so an older error
  // would otherwise be taken for its own.
  errno = 0;
  value = std::strtoll(text.c_str(), &end, 0);
  // Requiring the end of the text rejects trailing characters, as in "12x".
  return errno == 0 && end && *end == 0 && value >= low && value <= high;
}

// Goes through all arguments before opening a frame, so options may stand before, between or after
// the file names and still apply to the whole bank.
int Pack(const std::vector<std::string>& args, std::ostream& err) {
  SprFile file;
  std::string out;
  std::vector<std::string> frames;
  int32_t hotX = 0, hotY = 0;
  // Starts at 1 because args[0] is the word "pack".
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // If the value is missing because --hot is the last argument, this test fails and the option
    // ends up in the unknown-option branch; --flags works the same way.
    if (a == "--hot" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      const size_t comma = v.find(',');
      long long x = 0, y = 0;
      // The text is split at the first comma: "3,-4" gives x 3 and y -4, while "1,2,3" fails
      // because "2,3" is not a number.
      if (comma == std::string::npos || !ParseLong(v.substr(0, comma), INT32_MIN, INT32_MAX, x) ||
          !ParseLong(v.substr(comma + 1), INT32_MIN, INT32_MAX, y)) {
        err << "spr: --hot takes X,Y\n";
        return 2;
      }
      hotX = int32_t(x);
      hotY = int32_t(y);
    } else if (a == "--flags" && i + 1 < args.size()) {
      long long flags = 0;
      if (!ParseLong(args[++i], 0, UINT32_MAX, flags)) {
        err << "spr: --flags takes a number from 0 to 0xFFFFFFFF\n";
        return 2;
      }
      // ORed in, so repeated --flags and --palettes add up in any order.
      file.flags |= uint32_t(flags);
    } else if (a == "--palettes") {
      file.flags |= platform::sprites::SPR_FLAG_PALETTE32 | platform::sprites::SPR_FLAG_PALETTE16;
    } else if (a == "--magic1") {
      file.magic1 = true;
    } else if (a.rfind("--", 0) == 0) {
      // Only a leading "--" marks an option here, which leaves a lone "-" usable as a file name.
      err << "spr: unknown option " << toolcli::Quote(a) << "\n"
          << kUsage << "Try 'spr --help' for more information.\n";
      return 2;
    } else if (out.empty()) {
      // The first name is the output, and later ones are frames in bank order.
      out = a;
    } else {
      frames.push_back(a);
    }
  }
  if (out.empty() || frames.empty()) {
    err << kUsage;
    return 2;
  }
  for (const std::string& path : frames) {
    platform::sprites::BankFrame frame;
    std::string error;
    if (!ReadFrameTga(path, frame, error)) {
      err << "spr: " << error << "\n";
      return 1;
    }
    frame.hotX = hotX;
    frame.hotY = hotY;
    file.frames.push_back(std::move(frame));
  }
  std::string error;
  // Reached only when every frame has loaded, so a bad frame leaves no partial bank behind.
  if (!toolcli::WriteOutput(out, WriteSpr(file), error)) {
    err << "spr: " << error << "\n";
    return 1;
  }
  return 0;
}

// Shared by List and Unpack. It prints the reason itself, so callers just return 1 on false.
bool Load(const std::string& path, SprFile& file, std::ostream& err) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!toolcli::ReadInput(path, bytes, error)) {
    err << "spr: " << error << "\n";
    return false;
  }
  if (!ReadSpr(bytes, file, error)) {
    err << "spr: " << path << ": " << error << "\n";
    return false;
  }
  return true;
}

int List(const std::string& path, std::ostream& out, std::ostream& err) {
  SprFile file;
  if (!Load(path, file, err)) return 1;
  char line[128];
  std::snprintf(line, sizeof line, "magic %s\nflags 0x%08X\nframes %zu\n",
                file.magic1 ? "SPRVEXA1" : "SPRVEXA", file.flags, file.frames.size());
  out << line;
  for (size_t i = 0; i < file.frames.size(); ++i) {
    const auto& f = file.frames[i];
    std::snprintf(line, sizeof line, "%zu: %ux%u hot %d,%d\n", i, f.width, f.height, f.hotX,
                  f.hotY);
    out << line;
  }
  return 0;
}

int Unpack(const std::string& path, const std::string& folder, std::ostream& err) {
  SprFile file;
  if (!Load(path, file, err)) return 1;
  std::error_code ec;
  // This overload reports through ec instead of throwing, and an existing folder is no error. If
  // the folder cannot be made, writing the first frame fails and gives the message.
  std::filesystem::create_directories(folder, ec);
  for (size_t i = 0; i < file.frames.size(); ++i) {
    char name[32];
    // Three digits are a minimum: index 7 gives frame007.tga and index 1000 gives frame1000.tga.
    // Even a 20-digit index needs just 30 bytes with the terminator.
    std::snprintf(name, sizeof name, "frame%03zu.tga", i);
    std::string error;
    // Stops at the first failure; frames written before it stay in the folder.
    if (!WriteFrameTga((std::filesystem::path(folder) / name).string(), file.frames[i], error)) {
      err << "spr: " << error << "\n";
      return 1;
    }
  }
  return 0;
}

}  // namespace

int SprCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Looks at every argument first, so a help or version request wins wherever it stands, and the
  // earliest one decides.
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") {
      out << kUsage << kHelp;
      return 0;
    }
    if (a == "--version") {
      out << toolcli::VersionText("spr");
      return 0;
    }
  }
  const std::string mode = args.empty() ? std::string() : args[0];
  // Pack checks its own operands, whereas the other two modes are matched together with their
  // exact argument count.
  if (mode == "pack") return Pack(args, err);
  if (mode == "list" && args.size() == 2) return List(args[1], out, err);
  if (mode == "unpack" && args.size() == 3) return Unpack(args[1], args[2], err);
  // The order of these tests matters: "list" and "unpack" get to the last branch, since they come
  // here only with a wrong number of operands.
  if (mode.empty())
    err << "spr: missing command\n";
  else if (mode.rfind("-", 0) == 0)
    err << "spr: unknown option " << toolcli::Quote(mode) << "\n";
  else if (mode != "list" && mode != "unpack")
    err << "spr: unknown command " << toolcli::Quote(mode) << "\n";
  else
    err << "spr: wrong number of operands for " << mode << "\n";
  err << kUsage << "Try 'spr --help' for more information.\n";
  return 2;
}

}  // namespace sprtool
