#include "zbf3/Zbf3Command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "zbf3/ShadeMapTool.h"
#include "zbf3/Zbf3Tool.h"

namespace zbf3tool {

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: zbf3 encode IN.tga|IN.zbf OUT.zbf3 [--near N] [--far F] [--bias K] "
               "[--tolerance T]\n"
               "       zbf3 decode IN.zbf3 OUT.tga|OUT.zbf\n"
               "       zbf3 smc IN.tga OUT.smc\n");
  return 2;
}

int Fail(const std::string& what, const std::string& error) {
  std::fprintf(stderr, "zbf3: %s: %s\n", what.c_str(), error.c_str());
  return 1;
}

bool IsTga(const std::string& path) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return ext == ".tga";
}

bool ParseNumber(const std::string& text, double& value) {
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end && *end == 0 && std::isfinite(value);
}

int Encode(const std::vector<std::string>& args) {
  EncodeOptions options;
  for (size_t i = 3; i < args.size(); i += 2) {
    double value;
    if (i + 1 >= args.size() || !ParseNumber(args[i + 1], value)) return Usage();
    if (args[i] == "--near")
      options.nearPlane = float(value);
    else if (args[i] == "--far")
      options.farPlane = float(value);
    else if (args[i] == "--bias" && value == std::floor(value) && std::fabs(value) < 1e6)
      options.bias = int32_t(value);
    else if (args[i] == "--tolerance")
      options.tolerance = float(value);
    else
      return Usage();
  }
  const std::string& in = args[1];
  const std::string& out = args[2];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!LoadFile(in, bytes, error)) return Fail(in, error);
  std::vector<uint8_t> file;
  if (IsTga(in)) {
    // The picture's words are the samples themselves: no trip through reciprocal depths.
    CWarpView view;
    std::vector<uint16_t> words;
    if (!ReadSampleTga(bytes, view.width, view.height, words, error)) return Fail(in, error);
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
      const double s = DepthToSample(depth.pixels[i], header.nearPlane, header.farPlane);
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

}  // namespace

int Zbf3Command(const std::vector<std::string>& args) {
  if (args.size() >= 3 && args[0] == "encode" && args.size() % 2 == 1) return Encode(args);
  if (args.size() == 3 && args[0] == "decode") return Decode(args[1], args[2]);
  if (args.size() == 3 && args[0] == "smc") return MakeShadeMap(args[1], args[2]);
  return Usage();
}

}  // namespace zbf3tool
