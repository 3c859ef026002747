/*
 * Runs the picture comparison as a command: it parses the limits, reads both pictures, compares
 * them and prints one line with the verdict. Errors leave early with their own status, so a
 * verdict is printed only for two readable pictures. The tolerance decides whether a pixel
 * differs, and the allowed number of such pixels then decides whether the pictures agree.
 */
#include "imgcmp/ImgCmpCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "imgcmp/ImgCmp.h"
#include "toolcli/ToolCli.h"

namespace imgcmp {

namespace {

const toolcli::Command kCommand{
    "imgcmp",
    "usage: imgcmp A.tga B.tga [--tolerance N] [--max-differing N] [--diff OUT.tga]\n",
    "Compares two TGA pictures of the same size pixel by pixel. A pixel differs when its red,\n"
    "green or blue level (0 to 255) differs by more than the tolerance (default 0). The pictures\n"
    "agree when at most --max-differing pixels (default 0) differ. One line on standard output\n"
    "says which; --diff writes the first picture dimmed, with the differing pixels in red.\n"
    "Exit status: 0 the pictures agree, 1 they differ, 2 trouble.\n",
    {{"--tolerance", "N"}, {"--max-differing", "N"}, {"--diff", "OUT.tga"}}};

constexpr int kTrouble = 2;

// For errors that don't name their file, such as those of ReadPicture; returns the status for the
// caller to pass on.
int Trouble(const std::string& file, const std::string& error) {
  toolcli::Fail("imgcmp", toolcli::Quote(file) + ": " + error);
  return kTrouble;
}

bool ParseCount(const std::string& text, unsigned long long max, unsigned long long& value) {
  // strtoull itself accepts leading spaces and signs and would turn "-1" into a huge number, so
  // the text has to start with a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  // strtoull sets errno on overflow but doesn't clear it on success; an old error would otherwise
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  // end stops at the first character that is no digit, so "12x" is refused. On failure value is
  // left as it was.
  if (errno || *end || n > max) return false;
  value = n;
  return true;
}

}  // namespace

int ImgCmpCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  if (ops.size() != 2) return toolcli::UsageError(kCommand, "expected two pictures");
  unsigned long long tolerance = 0, maxDiffering = 0;
  if (args.Has("--tolerance") && !ParseCount(args.Value("--tolerance"), 255, tolerance))
    return toolcli::UsageError(kCommand, "--tolerance " +
                                             toolcli::Quote(args.Value("--tolerance")) +
                                             " is not a level from 0 to 255");
  // The maximum is the largest value of the type, so only numbers that don't fit in it are refused
  // for their size.
  if (args.Has("--max-differing") &&
      !ParseCount(args.Value("--max-differing"), ~0ull, maxDiffering))
    return toolcli::UsageError(kCommand, "--max-differing " +
                                             toolcli::Quote(args.Value("--max-differing")) +
                                             " is not a number of pixels");
  Picture pictures[2];
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!toolcli::ReadInput(ops[size_t(i)], bytes, error)) {
      // The file helpers' errors already name their file.
      toolcli::Fail("imgcmp", error);
      return kTrouble;
    }
    if (!ReadPicture(bytes, pictures[i], error)) return Trouble(ops[size_t(i)], error);
  }
  const Picture& a = pictures[0];
  const Picture& b = pictures[1];
  // Has to come before Compare, which pairs pixels by index and needs equal widths for that.
  // Different sizes count as a difference, status 1, and no difference picture is written.
  if (a.width != b.width || a.height != b.height) {
    std::printf("differ: %s is %ux%u, %s is %ux%u\n", toolcli::Quote(ops[0]).c_str(), a.width,
                a.height, toolcli::Quote(ops[1]).c_str(), b.width, b.height);
    return 1;
  }
  const Result result = Compare(a, b, unsigned(tolerance));
  // Written before the verdict, so the file is made even when the pictures agree; if writing
  // fails, status 2 replaces the verdict.
  if (args.Has("--diff")) {
    std::string error;
    if (!toolcli::WriteOutput(args.Value("--diff"), DifferencePicture(a, b, unsigned(tolerance)),
                              error)) {
      toolcli::Fail("imgcmp", error);
      return kTrouble;
    }
  }
  // Widened before multiplying: 70000 by 70000 pixels would overflow 32 bits.
  const unsigned long long total = (unsigned long long)a.width * a.height;
  // The limit is inclusive: with --max-differing 10, ten differing pixels still agree and eleven
  // don't.
  if (result.differing <= maxDiffering) {
    std::printf("agree: %llu of %llu pixels differ by more than %llu (largest difference %u)\n",
                (unsigned long long)result.differing, total, tolerance, result.largest);
    return 0;
  }
  std::printf(
      "differ: %llu of %llu pixels differ by more than %llu (largest difference %u, first at "
      "%u,%u)\n",
      (unsigned long long)result.differing, total, tolerance, result.largest, result.firstX,
      result.firstY);
  return 1;
}

}  // namespace imgcmp
