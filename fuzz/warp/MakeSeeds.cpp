// Writes the seeds of the background fuzz targets into the current folder: the files the
// background maker bakes from a small room at a few sizes: "raw" raw depth files, "tgp" packed
// pictures, "zbf3" packed depths.
#include <cstdio>
#include <fstream>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "bgbake/BgBake.h"
#include "geometry3d/DbFile.h"

namespace {

constexpr const char* kRoom = R"(version 11
material "Stone"
  diffuse 0xFF808080
end
material "Red"
  diffuse 0xFFFF0000
end
mesh "Wall"
  materials "Stone"
  vertex -400 -300 1000
  vertex 400 -300 1000
  vertex 400 300 1000
  vertex -400 300 1000
  face 0 1 2 0
  face 0 2 3 0
end
mesh "Box"
  materials "Red"
  vertex -50 -50 0
  vertex 50 -50 0
  vertex 50 50 0
  face 0 1 2 0
end
frame "Crate"
  mesh "Box"
  position 150 20 400
end
camera "C01"
  fov 1.0471976
end
)";

}  // namespace

int main(int argc, char** argv) {
  const std::string kind = argc > 1 ? argv[1] : "raw";
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(kRoom));
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  struct Size {
    uint32_t width, height;
  } sizes[] = {{64, 48}, {32, 24}, {60, 20}, {4, 4}};
  for (const Size& s : sizes) {
    bgbake::BakeOptions options;
    options.width = s.width;
    options.height = s.height;
    bgbake::Background background;
    bgbake::Files files;
    std::string error;
    if (!bgbake::Bake(db, "C01", options, background, error) ||
        !bgbake::MakeFiles(background, true, false, files, error)) {
      std::fprintf(stderr, "warp_fuzz_seeds: %s\n", error.c_str());
      return 1;
    }
    for (const auto& [extension, file] : files.files) {
      if (extension != (kind == "raw" ? std::string(".zbf#") : "." + kind)) continue;
      const std::string name =
          "seed_" + std::to_string(s.width) + "x" + std::to_string(s.height) + extension;
      std::ofstream out(name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      if (!out) return 1;
    }
  }
  return 0;
}
