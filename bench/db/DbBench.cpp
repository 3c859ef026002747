// Loading a scene database of 100,000 triangles from disk, against reading the same bytes with
// one fread: the loader's cost above the raw read is its parsing and list copies.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "DbWriter.h"
#include "geometry3d/DbFile.h"
#include "platform/Drives.h"
#include "platform/Path.h"

// Builds four strip meshes in memory, writes them as one database file and times two ways of
// reading it: the parser through the game's path, and a plain fread through the host path. Both
// benchmarks use one static SceneFile, made by whichever calls Scene() first. Its constructor also
// sets the platform layer's drives, overlay and current directory, which are shared by the whole
// process, so the path C:\scene.db works only while that object lives.
WENDRIK_BENCH_BASELINE("BM_LoadDbFile against BM_FreadSameBytes");

namespace {

constexpr int kMeshes = 4;
constexpr int kFacesPerMesh = 25000;

// A strip of triangles per mesh with every per-corner list filled, as an exported scene has.
CDbMesh StripMesh(int faces) {
  // Vertex numbers are stored in 16 bits and a strip needs two vertices more than faces, so
  // `faces` may be at most 65,534; the 25,000 used here need 25,002 vertices.
  CDbMesh m;
  m.materialNames = {"Stone", "Moss"};
  const int vertices = faces + 2;
  // Vertices zigzag between two rows: number 4 is at (2, 0, 0) and number 5 at (2, 1, 0). Each
  // three in a row make a triangle.
  for (int i = 0; i < vertices; ++i) m.vertices.push_back({float(i / 2), float(i % 2), 0.0f});
  for (int f = 0; f < faces; ++f) {
    m.indices.insert(m.indices.end(), {uint16_t(f), uint16_t(f + 1), uint16_t(f + 2)});
    m.faceMaterials.push_back(uint8_t(f & 1));
    // Neighbouring triangles of a strip wind in opposite directions, so the plane's z changes sign
    // with every face.
    m.facePlanes.push_back(CPlane(0, 0, f & 1 ? -1.0f : 1.0f, 0));
    for (int e = 0; e < 3; ++e) m.edgePlanes.push_back(CPlane(1, 0, 0, float(f)));
  }
  // One entry per corner, three per face: 75,000 in each list for a mesh of 25,000 faces.
  for (size_t c = 0; c < m.indices.size(); ++c) {
    m.cornerColours.push_back(0xFFFFFFFF);
    m.cornerNormals.push_back({0, 0, 1});
    m.texCoords.push_back({uint32_t(c), uint32_t(c)});
    m.cornerRenderVertices.push_back(m.indices[c]);
  }
  for (int i = 0; i < vertices; ++i) {
    // Render vertices match the vertices one to one, which is why the corners above could take
    // their render vertex straight from the index list.
    m.renderVertexSources.push_back(uint16_t(i));
    m.renderVertexNormals.push_back(0);
  }
  m.normals = {{0, 0, 1}};
  m.materialFaceCounts = {uint16_t(faces / 2), uint16_t(faces - faces / 2)};
  // Both work on the finished mesh, so they come after every list is filled.
  dbtool::DeriveMeshBox(m);
  dbtool::DeriveMeshCounts(m);
  return m;
}

class SceneFile {
 public:
  SceneFile() {
    dbtool::DbDescription d;
    for (int i = 0; i < kMeshes; ++i) {
      const std::string name = "Mesh" + std::to_string(i);
      d.meshes.push_back({name, kDbNewestMeshVersion, StripMesh(kFacesPerMesh)});
      CDbFrame frame;
      frame.name = name;
      // Frame and mesh carry the same name, and the frame refers to its mesh by it.
      frame.meshName = name;
      d.frames.push_back({name, kDbNewestFrameVersion, frame});
    }
    const std::string bytes = dbtool::WriteDb(d);
    size = bytes.size();
    // The loader opens files by the game's names: drive C: is a folder of its own holding the
    // scene, as an installation would, and the overlay sits beside it.
    folder =
        std::filesystem::temp_directory_path() / ("wendrik_dbbench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "install");
    hostPath = (folder / "install" / "scene.db").string();
    std::ofstream(hostPath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    platform::ClearDrives();
    // With C: on the install folder, gameName and hostPath lead to the same file.
    platform::SetDrive(
        {'C', platform::DriveType::Fixed, (folder / "install").string(), "BENCH", true, false});
    platform::SetOverlayFolder((folder / "overlay").string());
    platform::SetCurrentDirectory("C:\\");
  }
  ~SceneFile() {
    // The drive mapping goes before the folder it points to is deleted.
    platform::ClearDrives();
    platform::SetOverlayFolder("");
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  std::string hostPath;
  const std::string gameName = "C:\\scene.db";
  size_t size = 0;
};

const SceneFile& Scene() {
  static const SceneFile scene;
  return scene;
}

void BM_FreadSameBytes(benchmark::State& state) {
  const SceneFile& scene = Scene();
  std::vector<char> buffer;
  for (auto _ : state) {
    std::FILE* f = std::fopen(scene.hostPath.c_str(), "rb");
    // The buffer outlives the iterations, so only the first one pays for its memory.
    buffer.resize(scene.size);
    const size_t got = std::fread(buffer.data(), 1, buffer.size(), f);
    std::fclose(f);
    if (got != scene.size) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.size));
}
BENCHMARK(BM_FreadSameBytes)->Unit(benchmark::kMillisecond);

void BM_LoadDbFile(benchmark::State& state) {
  const SceneFile& scene = Scene();
  for (auto _ : state) {
    // A fresh database each time keeps one load from reusing the lists of the last; freeing it
    // falls inside the timed loop too.
    CDbFile db;
    // Checking the mesh count as well keeps a load that returns true with meshes missing from
    // passing as a result.
    if (!ReadDbFile(scene.gameName, db) || db.meshes.size() != kMeshes)
      state.SkipWithError("load failed");
    benchmark::DoNotOptimize(db.meshes);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(scene.size));
  state.counters["faces"] = kMeshes * kFacesPerMesh;
}
BENCHMARK(BM_LoadDbFile)->Unit(benchmark::kMillisecond);

}  // namespace
