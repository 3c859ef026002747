#include "bgbake/BgBakeCommand.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "bgbake/BgBake.h"
#include "geometry3d/DbFile.h"
#include "toolcli/ToolCli.h"

namespace bgbake {

namespace {

const toolcli::Command kCommand{
    "bgbake",
    "usage: bgbake SCENE.db CAMERA NAME [--size WxH] [--raw] [--tga]\n"
    "       bgbake --picture P.tga --depth D.zbf NAME [--raw] [--tga]\n"
    "       bgbake --dump NAME DIR\n"
    "       bgbake --shade SCENE.db NAME [--cells WxH]\n",
    "Draws the scene database's meshes seen from its camera CAMERA (flat material colours lit\n"
    "by one light at the camera) and writes the background NAME.tgp (picture) and NAME.zbf3\n"
    "(packed depth), with --raw also NAME.zbf# (raw depth) and with --tga NAME.tga. The view\n"
    "record holds the camera's position, a target 1000 units straight ahead and the field of\n"
    "view in degrees; the picture is drawn as the engine places its camera from that record.\n"
    "Frames of trigger volumes (Z##, T##), boxes (P###) and waypoints (PP_##) are not drawn.\n"
    "  --size WxH   the picture's size, multiples of 4 (default 800x600)\n"
    "--picture and --depth pack a given picture (any TGA) and raw depth file (the 36-byte view\n"
    "record, then width x height float32 reciprocal depths) the same way.\n"
    "--dump gives a background back in DIR: NAME.tga (picture), NAME.depth.tga (16-bit depth\n"
    "samples, 65535 at the near plane) and NAME.view.txt (the view record); the depth is read\n"
    "from NAME.zbf3, else NAME.zbf#, else NAME.zbf.\n"
    "--shade writes the decor module's shade map NAME.smc: its floor (the COL_ mesh) cut into\n"
    "cells (--cells, multiples of 8, default 64x64), a cell shaded when a drawn face stands\n"
    "between it and the shadow lamp (the lamp named Ombre...).\n",
    {{"--size", "WxH"},
     {"--raw", ""},
     {"--tga", ""},
     {"--picture", "P.tga"},
     {"--depth", "D.zbf"},
     {"--dump", ""},
     {"--shade", ""},
     {"--cells", "WxH"}}};

int Fail(const std::string& what) { return toolcli::Fail("bgbake", what); }

bool ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos || x == 0 || x + 1 >= text.size() || text.size() > 11) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != x && (text[i] < '0' || text[i] > '9')) return false;
  width = uint32_t(std::stoul(text.substr(0, x)));
  height = uint32_t(std::stoul(text.substr(x + 1)));
  return true;
}

int WriteAll(const std::string& name, const Files& files) {
  for (const auto& [extension, bytes] : files.files) {
    std::string error;
    if (!toolcli::WriteOutput(name + extension, bytes, error)) return Fail(error);
  }
  return 0;
}

// Reads the scene database of the command line.
bool ReadScene(const std::string& scene, CDbFile& db, std::string& error) {
  std::vector<uint8_t> bytes;
  if (!toolcli::ReadInput(scene, bytes, error)) return false;
  try {
    db.Read(bytes.data(), bytes.size());
  } catch (const std::exception& e) {
    error = toolcli::Quote(scene) + " is not a scene database (" + e.what() + ")";
    return false;
  }
  return true;
}

int RunBake(const toolcli::Args& args) {
  BakeOptions options;
  if (args.Has("--size") && !ParseSize(args.Value("--size"), options.width, options.height))
    return toolcli::UsageError(kCommand,
                               "--size " + toolcli::Quote(args.Value("--size")) + " is not WxH");
  const std::string& scene = args.operands[0];
  CDbFile db;
  std::string error;
  if (!ReadScene(scene, db, error)) return Fail(error);
  Background background;
  if (!Bake(db, args.operands[1], options, background, error))
    return Fail(toolcli::Quote(scene) + ": " + error);
  // A picture where nothing was drawn is still a background, but rarely the one meant: the
  // scene lies behind the camera, outside its field of view or nearer than the near plane.
  if (std::none_of(background.depth.begin(), background.depth.end(),
                   [](float w) { return w > 0.0f; }))
    std::fprintf(stderr,
                 "bgbake: warning: %s: camera %s sees no face (all behind it, outside its field "
                 "of view or nearer than %g units): the picture is black\n",
                 toolcli::Quote(scene).c_str(), toolcli::Quote(args.operands[1]).c_str(),
                 double(options.nearPlane));
  Files files;
  if (!MakeFiles(background, args.Has("--raw"), args.Has("--tga"), files, error))
    return Fail(error);
  return WriteAll(args.operands[2], files);
}

int RunShade(const toolcli::Args& args) {
  ShadeOptions options;
  if (args.Has("--cells") && !ParseSize(args.Value("--cells"), options.width, options.height))
    return toolcli::UsageError(kCommand,
                               "--cells " + toolcli::Quote(args.Value("--cells")) + " is not WxH");
  const std::string& scene = args.operands[0];
  CDbFile db;
  std::string error;
  if (!ReadScene(scene, db, error)) return Fail(error);
  ShadeMap map;
  if (!BakeShade(db, options, map, error)) return Fail(toolcli::Quote(scene) + ": " + error);
  std::vector<uint8_t> file;
  if (!zbf3tool::WriteShadeMap(map, file, error) ||
      !toolcli::WriteOutput(args.operands[1] + ".smc", file, error))
    return Fail(error);
  return 0;
}

int Pack(const toolcli::Args& args) {
  const std::string picture = args.Value("--picture"), depth = args.Value("--depth");
  std::vector<uint8_t> pictureBytes, depthBytes;
  std::string error;
  if (!toolcli::ReadInput(picture, pictureBytes, error)) return Fail(error);
  if (!toolcli::ReadInput(depth, depthBytes, error)) return Fail(error);
  Files files;
  if (!PackGiven(pictureBytes, depthBytes, args.Has("--raw"), args.Has("--tga"), files, error))
    return Fail(error);
  return WriteAll(args.operands[0], files);
}

int DumpBackground(const std::string& name, const std::string& dir) {
  std::vector<uint8_t> picture, depth;
  std::string error;
  if (!toolcli::ReadInput(name + ".tgp", picture, error)) return Fail(error);
  bool raw = false;
  std::error_code ec;
  std::string depthName = name + ".zbf3";
  for (const char* extension : {".zbf#", ".zbf"}) {
    if (std::filesystem::exists(depthName, ec)) break;
    depthName = name + extension;
    raw = true;
  }
  if (!toolcli::ReadInput(depthName, depth, error)) return Fail(error);
  Dump dump;
  if (!DumpFiles(picture, depth, raw, dump, error))
    return Fail(toolcli::Quote(name) + ": " + error);
  std::filesystem::create_directories(dir, ec);
  if (ec) return Fail("cannot make the folder " + toolcli::Quote(dir) + ": " + ec.message());
  const std::string base =
      (std::filesystem::path(dir) / std::filesystem::path(name).filename()).string();
  if (!toolcli::WriteOutput(base + ".tga", dump.picture, error) ||
      !toolcli::WriteOutput(base + ".depth.tga", dump.depth, error) ||
      !toolcli::WriteOutput(base + ".view.txt", dump.view, error))
    return Fail(error);
  return 0;
}

}  // namespace

int BgBakeCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  if (int code = toolcli::Parse(kCommand, arguments, args); code >= 0) return code;
  const size_t operands = args.operands.size();
  const bool pack = args.Has("--picture") || args.Has("--depth");
  if (args.Has("--dump")) {
    if (operands != 2) return toolcli::UsageError(kCommand, "--dump takes NAME and DIR");
    if (pack || args.Has("--size") || args.Has("--raw") || args.Has("--tga"))
      return toolcli::UsageError(kCommand, "--dump takes no other option");
    return DumpBackground(args.operands[0], args.operands[1]);
  }
  if (args.Has("--shade")) {
    if (operands != 2) return toolcli::UsageError(kCommand, "--shade takes SCENE.db and NAME");
    if (pack || args.Has("--size") || args.Has("--raw") || args.Has("--tga"))
      return toolcli::UsageError(kCommand, "--shade takes only --cells");
    return RunShade(args);
  }
  if (args.Has("--cells")) return toolcli::UsageError(kCommand, "--cells goes with --shade");
  if (pack) {
    if (!args.Has("--picture") || !args.Has("--depth"))
      return toolcli::UsageError(kCommand, "--picture and --depth go together");
    if (operands != 1) return toolcli::UsageError(kCommand, "--picture and --depth take NAME");
    if (args.Has("--size")) return toolcli::UsageError(kCommand, "--size is for drawn scenes");
    return Pack(args);
  }
  if (operands != 3) return toolcli::UsageError(kCommand, "expected SCENE.db CAMERA NAME");
  return RunBake(args);
}

}  // namespace bgbake
