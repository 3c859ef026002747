/*
 * Runs the four modes of the command line: packing and unpacking depth images, and making and
 * unpacking shade maps. Zbf3Command checks the mode, options, operand count and output ending,
 * then hands over to one function per mode. Each of those loads its input whole, converts it in
 * memory and saves last, so a failed conversion writes no output. Bad usage ends in
 * toolcli::UsageError, while a failure on a file goes through Fail, which names the file to blame.
 */
#include "zbf3/Zbf3Command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "render/ShadeMap.h"
#include "toolcli/ToolCli.h"
#include "zbf3/ShadeMapTool.h"
#include "zbf3/Zbf3Tool.h"

namespace zbf3tool {

namespace {

// The option list must stay in step with Encode: its last branch takes any name it does not test
// for as --tolerance, so a fifth option needs a branch of its own.
const toolcli::Command kCommand{
    "zbf3",
    "usage: zbf3 encode IN.tga|IN.zbf OUT.zbf3 [--near N] [--far F] [--bias K] [--tolerance T]\n"
    "       zbf3 decode IN.zbf3 OUT.tga|OUT.zbf\n"
    "       zbf3 smc IN.tga OUT.smc\n"
    "       zbf3 smc-decode IN.smc OUT.tga\n",
    "encode: packs a depth image into a packed depth buffer. A 16-bit TGA holds depth samples\n"
    "        s (0-65535) with 1/z = 1/far + (1/near - 1/far) x s / 65536, so 0 is the far\n"
    "        plane and 65535 the near plane; a .zbf holds the reciprocal depths themselves.\n"
    "        --near and --far (default 100 and 10000) are the planes, --bias K (default 31)\n"
    "        the block bias. The format is lossy: a pixel whose decoded sample would be off\n"
    "        by more than --tolerance T samples (default 10) gets a correction.\n"
    "decode: unpacks a packed depth buffer to samples (.tga) or reciprocal depths (.zbf).\n"
    "smc:    makes a shade map from a mask picture (black = shaded, any other colour = lit).\n"
    "smc-decode: writes a shade map back as a 16-bit mask picture (black = shaded, white = lit).\n"
    "Any IN or OUT may be '-' for standard input or output (the kind of picture then follows\n"
    "the other name's ending, or .zbf/.tga by default).\n",
    {{"--near", "N"}, {"--far", "F"}, {"--bias", "K"}, {"--tolerance", "T"}}};

// Puts the path in front of the message unless the message already contains it, so it is not
// printed twice.
int Fail(const std::string& what, const std::string& error) {
  if (error.find(what) != std::string::npos) return toolcli::Fail("zbf3", error);
  return toolcli::Fail("zbf3", what + ": " + error);
}

// Whether the path ends in `ending` (".tga"), in any case.
bool EndsWith(const std::string& path, const std::string& ending) {
  // Without this test the subtraction below would wrap for a short path and substr would throw.
  if (path.size() < ending.size()) return false;
  std::string ext = path.substr(path.size() - ending.size());
  // Only the path is lowered, and only its ASCII letters, so `ending` must be given in lower case.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == ending;
}

bool IsTga(const std::string& path) { return EndsWith(path, ".tga"); }

// Takes the text only if strtod used all of it: "10x" stops at the x and fails. Empty text needs
// its own test because there the end pointer already stands on the terminator. "inf", "nan" and
// overflowing numbers fail as not finite.
bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == 0 && std::isfinite(value);
}

// Relies on Zbf3Command having checked that there are three operands. Options that were not given
// keep the defaults of EncodeOptions.
int Encode(const toolcli::Args& args) {
  EncodeOptions options;
  for (const auto& [name, text] : args.values) {
    double value;
    if (!ParseNumber(text, value))
      return toolcli::UsageError(kCommand, name + " " + toolcli::Quote(text) + " is not a number");
    if (name == "--near") {
      options.nearPlane = float(value);
    } else if (name == "--far") {
      options.farPlane = float(value);
    } else if (name == "--bias") {
      // The bound keeps the cast to int32_t in range. The narrower limit of 0 to 32767 is tested
      // in PlanFromSamples, so --bias 40000 passes here and ends as a failure, not as a usage
      // error.
      if (value != std::floor(value) || std::fabs(value) >= 1e6)
        return toolcli::UsageError(kCommand,
                                   "--bias " + toolcli::Quote(text) + " is not a whole number");
      options.bias = int32_t(value);
    } else {
      options.tolerance = float(value);
    }
  }
  const std::vector<std::string>& ops = args.operands;
  const std::string& in = ops[1];
  const std::string& out = ops[2];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  std::vector<uint8_t> file;
  // A name without the .tga ending, '-' included, is read as raw depth.
  if (IsTga(in)) {
    // The picture's words are the samples themselves: no trip through reciprocal depths.
    CWarpView view;
    std::vector<uint16_t> words;
    if (!ReadSampleTga(bytes, view.width, view.height, words, error)) return Fail(in, error);
    // Widened because PlanFromSamples also serves raw depths, whose samples may lie outside 16
    // bits.
    const std::vector<int64_t> samples(words.begin(), words.end());
    Zbf3Plan plan;
    if (!PlanFromSamples(samples, view, options, plan, error) || !WriteZbf3(plan, file, error))
      return Fail(in, error);
  } else {
    DepthImage depth;
    if (!ReadRawDepth(bytes, depth, error) || !EncodeDepth(depth, options, file, error))
      return Fail(in, error);
  }
  if (!SaveFile(out, file, error)) return Fail(out, error);
  return 0;
}

int Decode(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  CZbf3Header header;
  DepthImage depth;
  if (!DecodeZbf3(bytes, header, depth, error)) return Fail(in, error);
  std::vector<uint8_t> file;
  if (IsTga(out)) {
    std::vector<uint16_t> samples(depth.pixels.size());
    for (size_t i = 0; i < samples.size(); ++i) {
      // The planes come from the file's own header, so decoding needs no options.
      const double s = DepthToSample(depth.pixels[i], header.nearPlane, header.farPlane);
      // Clamped before the cast, which is only defined for values that fit. A reciprocal depth of
      // exactly 1/near comes to 65536 and is stored as 65535; a result that is not finite becomes
      // 0, the far plane.
      samples[i] = uint16_t(std::isfinite(s) ? std::clamp(std::round(s), 0.0, 65535.0) : 0.0);
    }
    if (!WriteSampleTga(depth.view.width, depth.view.height, samples, file, error))
      return Fail(out, error);
  } else {
    file = WriteRawDepth(depth);
  }
  if (!SaveFile(out, file, error)) return Fail(out, error);
  return 0;
}

// A picture whose cell count does not suit the format is reported against IN, since only another
// picture can cure it.
int MakeShadeMap(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  ShadeMask mask;
  if (!ReadMaskTga(bytes, mask, error)) return Fail(in, error);
  std::vector<uint8_t> file;
  if (!WriteShadeMap(mask, file, error)) return Fail(in, error);
  if (!SaveFile(out, file, error)) return Fail(out, error);
  return 0;
}

int DecodeShadeMap(const std::string& in, const std::string& out) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  CShadeMap map;
  std::unique_ptr<uint8_t[]> bits;
  // The pointer stays null if either Load or Unpack fails, so the one test below covers both.
  if (map.Load(bytes.data(), bytes.size())) bits = map.Unpack();
  if (!bits) return Fail(in, "not a shade map (sizes unusable or data that do not unpack)");
  std::vector<uint16_t> samples(size_t(map.Width()) * size_t(map.Height()));
  // Reads the bits in the order ShadeBits sets them. 0x7FFF fills the three 5-bit colour fields of
  // a 16-bit TGA pixel, which gives white.
  for (size_t k = 0; k < samples.size(); ++k)
    samples[k] = (bits[k / 8] >> (k % 8)) & 1 ? 0x7FFF : 0;
  std::vector<uint8_t> file;
  if (!WriteSampleTga(uint32_t(map.Width()), uint32_t(map.Height()), samples, file, error))
    return Fail(out, error);
  if (!SaveFile(out, file, error)) return Fail(out, error);
  return 0;
}

}  // namespace

int Zbf3Command(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  // A result of 0 or more is a finished exit status; a negative one means the arguments were read
  // and work goes on.
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  const std::vector<std::string>& ops = args.operands;
  const std::string mode = ops.empty() ? std::string() : ops[0];
  if (mode != "encode" && mode != "decode" && mode != "smc" && mode != "smc-decode")
    return toolcli::UsageError(kCommand, mode.empty() ? std::string("missing command")
                                                      : "unknown command " + toolcli::Quote(mode));
  // All the options belong to encode, so one given with another mode is refused, not silently
  // ignored.
  if (mode != "encode" && !args.values.empty())
    return toolcli::UsageError(kCommand, args.values.begin()->first + " goes with encode");
  // The mode itself is the first operand, hence 3. This must come before ops[2] is read below.
  if (ops.size() != 3) return toolcli::UsageError(kCommand, mode + " takes IN and OUT");
  // The written kind follows OUT's ending: any other ending would get one of these kinds under
  // a name that promises another (raw depth in "x.png").
  const std::string& out = ops[2];
  if (mode == "decode" && out != "-" && !IsTga(out) && !EndsWith(out, ".zbf"))
    return toolcli::UsageError(kCommand,
                               "decode writes OUT.tga (depth samples) or OUT.zbf "
                               "(reciprocal depths), not " +
                                   toolcli::Quote(out));
  // Unlike decode there is no raw form to choose, so .tga is the only ending accepted; '-' gets
  // the same picture.
  if (mode == "smc-decode" && out != "-" && !IsTga(out))
    return toolcli::UsageError(kCommand, "smc-decode writes OUT.tga, not " + toolcli::Quote(out));
  if (mode == "encode") return Encode(args);
  if (mode == "decode") return Decode(ops[1], ops[2]);
  if (mode == "smc") return MakeShadeMap(ops[1], ops[2]);
  return DecodeShadeMap(ops[1], ops[2]);
}

}  // namespace zbf3tool
