// One frame of the scene renderer at 800 x 600 in software mode, partial blitting off: the
// background's colour and depth restored, its sprites, two textured boxes with blob shadows drawn
// by the software drawers against the background's depth, and one alpha rectangle; beside a
// memcpy of the 800 x 600 x 2 bytes of the frame. Goals: p50 within 60 times and p99 within 100
// times the memcpy's p50 (compare the "_p50"/"_p99" rows of the two, or read the two ratios
// BM_RenderFrameRatios reports from frames and copies timed side by side).
// The same frame with both boxes under a running effect that makes them glow (their override
// records additive with a colour, as the armoury's cogs), read against the frame at rest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "DbText.h"
#include "DbWriter.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Mesh.h"
#include "image/Pixel16.h"
#include "lzpack/TgpWrite.h"
#include "meshsoft/MeshSoft.h"
#include "platform/Drives.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "render/Display.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/Objet.h"
#include "zbf3/Zbf3Tool.h"

WENDRIK_BENCH_BASELINE(
    "BM_RenderFrame against BM_MemcpyFrame; BM_RenderFrameRatios times both in turn (counters "
    "p50_ratio, p99_ratio); BM_RenderFrameUnderEffect against BM_RenderFrame");

namespace {

constexpr uint32_t kWidth = 800, kHeight = 600;
const int32_t kGrey[3] = {64, 64, 64};

const char* const kCube = R"(
mesh "M"
  materials "A"
  vertex -1 -1 -1
  vertex 1 -1 -1
  vertex 1 1 -1
  vertex -1 1 -1
  vertex -1 -1 1
  vertex 1 -1 1
  vertex 1 1 1
  vertex -1 1 1
  face 0 3 2 0
  face 0 2 1 0
  face 4 5 6 0
  face 4 6 7 0
  face 0 4 7 0
  face 0 7 3 0
  face 1 2 6 0
  face 1 6 5 0
  face 0 1 5 0
  face 0 5 4 0
  face 3 7 6 0
  face 3 6 2 0
end
)";

class BenchWorld : public IRenderWorld {
 public:
  CEntite* GetFirstEntite(int32_t) override {
    walk = 0;
    return GetNextEntite(0);
  }
  CEntite* GetNextEntite(int32_t) override {
    return walk < entities.size() ? entities[walk++] : nullptr;
  }
  bool ShadowFrame(int32_t, CFrame& frame) override {
    frame.SetPosition(RootFrame, CVector(0, -1000, 400));
    return true;
  }
  bool ShadowLightFrame(int32_t, CFrame&) override { return false; }
  int32_t ModuleShadowLevel(int32_t) override { return 50; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  CGLight* GetAmbientLight(int32_t) override { return nullptr; }
  CGLight* GetFirstLight(int32_t) override { return nullptr; }
  CGLight* GetNextLight(int32_t) override { return nullptr; }
  CGLight* GetFirstMapLight(int32_t) override { return nullptr; }
  CGLight* GetNextMapLight(int32_t) override { return nullptr; }
  bool ShadeMap(int32_t) override { return false; }
  const char* TextureFolder() override { return "TEXTURES\\"; }
  std::vector<CEntite*> entities;
  size_t walk = 0;
};

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Scene {
  Scene() {
    folder = std::filesystem::temp_directory_path() /
             ("wendrik_renderbench_" + std::to_string(getpid()));
    platform::ClearDrives();
    platform::SetDrive(
        {'C', platform::DriveType::Fixed, (folder / "install").string(), "BENCH", true, false});
    platform::SetOverlayFolder((folder / "overlay").string());
    // A wall at depth 200 on the left half, the floor far away on the right.
    zbf3tool::DepthImage depth;
    depth.view.position = {0, 0, 0};
    depth.view.target = {0, 0, 1};
    depth.view.fov = 60.0f;
    depth.view.width = kWidth;
    depth.view.height = kHeight;
    std::vector<uint16_t> picture;
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        depth.pixels.push_back(x < kWidth / 2 ? 1.0f / 200.0f : 1.0f / 5000.0f);
        picture.push_back(uint16_t(((x * 31 + y * 1021) & 0x7FFF) | 0x8000));
      }
    std::vector<uint8_t> zbf3;
    std::string error;
    zbf3tool::EncodeDepth(depth, {}, zbf3, error);
    Write(folder / "install" / "WARPS" / "NEAR.zbf3", zbf3);
    Write(folder / "install" / "WARPS" / "NEAR.tgp",
          lzpack::WriteTgp(kWidth, kHeight, picture.data()));
    platform::SetCurrentDirectory("C:\\");

    ResetDisplayGlobals();
    ScreenWidth = int32_t(kWidth);
    ScreenHeight = int32_t(kHeight);
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    SoftwareRendering = true;
    meshsoft::RegisterSoftDrawers();
    warps = std::make_unique<CWarpMan>("WARPS\\", CPixelFormat(PFID_D16), false, false, nullptr,
                                       int32_t(kWidth), int32_t(kHeight), 0, 0, 0);
    render = std::make_unique<CRender>(warps.get(), nullptr, 1, 256, 256, 0, &world);
    render->AddAlphaRect(1, CRect(20, 20, 219, 99), 128);
    camera = std::make_unique<CGCamera>("C01", CVector(0, 0, 0), CQuaternion(), 0);
    warps->SetWarp("NEAR", camera->m_Camera);

    texture.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    texture.image.Lock(IMAGE_LOCK_WRITE, 0);
    std::memset(texture.image.Pixels(), 0xF8, size_t(texture.image.RowStep()) * 4);
    texture.image.UnlockAll();
    material.diffuse = {1, 1, 1, 1};
    material.texture = &texture;
    const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(kCube));
    CDbFile db;
    db.Read(bytes.data(), bytes.size());
    mesh.Build(db.meshes.at("M"), CMesh::kBuildRender);
    mesh.materials = {&material};
    type = std::make_unique<CObjet>("box", 1);
    // One counted element, its material as loaded, for the effects' overrides.
    type->m_nElements = 1;
    type->m_SavedMaterials = std::make_unique<CNodeList[]>(1);
    type->m_SavedMaterials[0].Insert(
        new CSavedMaterial("A", 0, material.flags, material.specular, 0.0f, 127));
    for (float x : {-60.0f, 80.0f}) {
      CFrame spawn;
      auto e = std::make_unique<CEntite>(nullptr, "box", "objet", 5, type.get(), nullptr, 0, 0,
                                         spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
      CFrameElement& element =
          e->m_MeshSet.AddElement("B", nullptr, CVector(x, 0, 400), CQuaternion(), 50.0f);
      element.mesh = &mesh;
      if (type->m_Elements.empty()) type->m_Elements.push_back(&element);
      e->m_ElementMaterials.assign(1, CElementMaterial{material.flags, material.specular, 0.0f});
      e->m_TextureOffsets.assign(1, {0.0f, 0.0f});
      e->GetFrame()->SetPosition(RootFrame, CVector(x, 50, 400));
      const float h = 35.0f;
      e->m_ShadowQuad[0] = {-h, 0, h};
      e->m_ShadowQuad[1] = {h, 0, h};
      e->m_ShadowQuad[2] = {h, 0, -h};
      e->m_ShadowQuad[3] = {-h, 0, -h};
      world.entities.push_back(e.get());
      boxes.push_back(std::move(e));
    }
    target.Attach(kWidth, kHeight, ScreenPixelFormat, pixels.data());
  }
  // Both boxes marked by a running effect, each frame's step writing its glow: additive, by a
  // dark red colour.
  void UnderEffect() {
    for (auto& box : boxes) {
      box->SetAccessLink(1);
      box->SetElementColour(0, CColor(0.8f, 0.6f, 0.16f, 0.52f));
      box->SetElementFlags(0, 0x3000002);
      box->SetElementTransparency(0, 0.0f);
    }
  }
  ~Scene() {
    render.reset();
    warps.reset();
    boxes.clear();
    platform::ClearDrives();
    platform::SetOverlayFolder("");
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  BenchWorld world;
  std::unique_ptr<CWarpMan> warps;
  std::unique_ptr<CRender> render;
  std::unique_ptr<CGCamera> camera;
  CTexture texture;
  CMaterial material;
  CMesh mesh;
  std::unique_ptr<CObjet> type;
  std::vector<std::unique_ptr<CEntite>> boxes;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0);
  CMemoryImage target;
};

double Percentile(const std::vector<double>& v, double p) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s.empty() ? 0.0 : s[std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5))];
}

// Twenty repetitions, read by their median and 99th percentile.
void Percentiles(benchmark::internal::Benchmark* b) {
  b->Repetitions(20)
      ->ComputeStatistics("p50", [](const std::vector<double>& v) { return Percentile(v, 0.5); })
      ->ComputeStatistics("p99", [](const std::vector<double>& v) { return Percentile(v, 0.99); });
}

void DrawFrames(benchmark::State& state, Scene& scene) {
  for (auto _ : state) {
    scene.render->Render(*scene.camera, scene.target, nullptr);
    benchmark::DoNotOptimize(scene.pixels.data());
  }
}

void BM_RenderFrame(benchmark::State& state) {
  static Scene scene;
  DrawFrames(state, scene);
}
BENCHMARK(BM_RenderFrame)->Apply(Percentiles);

void BM_RenderFrameUnderEffect(benchmark::State& state) {
  static Scene scene;
  scene.UnderEffect();
  DrawFrames(state, scene);
}
BENCHMARK(BM_RenderFrameUnderEffect)->Apply(Percentiles);

void BM_MemcpyFrame(benchmark::State& state) {
  std::vector<uint8_t> from(kWidth * kHeight * 2, 0x5A), to(kWidth * kHeight * 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Apply(Percentiles);

// Frames and copies timed in turn, so both see the same machine: the frame's p50 and p99 over
// the memcpy's p50, reported as the counters p50_ratio and p99_ratio.
void BM_RenderFrameRatios(benchmark::State& state) {
  static Scene scene;
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> from(kWidth * kHeight * 2, 0x5A), to(kWidth * kHeight * 2);
  std::vector<double> frames, copies;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    const Clock::time_point copied = Clock::now();
    scene.render->Render(*scene.camera, scene.target, nullptr);
    benchmark::DoNotOptimize(scene.pixels.data());
    const Clock::time_point drawn = Clock::now();
    copies.push_back(std::chrono::duration<double>(copied - start).count());
    frames.push_back(std::chrono::duration<double>(drawn - copied).count());
    state.SetIterationTime(frames.back());
  }
  const double copy = Percentile(copies, 0.5);
  if (copy > 0.0) {
    state.counters["p50_ratio"] = Percentile(frames, 0.5) / copy;
    state.counters["p99_ratio"] = Percentile(frames, 0.99) / copy;
  }
}
BENCHMARK(BM_RenderFrameRatios)->UseManualTime();

}  // namespace
