// One 800 x 600 frame of 2,016 textured, lit triangles in three layers, each layer covering the
// whole target (the reference device's benchmark scene, bench/device3d), drawn by the software
// path: the vertex pipeline (transform, texture coordinates, lighting), DrawMeshSoft and the
// deferred flush, on a 16-bit target with the software frame's depth image, cleared every frame.
// The baseline, measured in the same run, is the bare span routine the frame's material selects,
// walked over the same number of pixels (three times 600 rows of 800), both with the portable
// routines; the frame is also drawn with the host processor's. Goal: the frame at least 0.5 times
// the baseline's pixel rate. Items are pixels.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "geometry3d/Camera.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Light.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "meshsoft/MeshSoft.h"
#include "meshsoft/SoftFrame.h"
#include "raster/RasterContext.h"
#include "raster/RasterRoutines.h"
#include "raster/RasterState.h"
#include "render/MeshRaster.h"
#include "render/MeshRender.h"
#include "world/Texture.h"

WENDRIK_BENCH_BASELINE(
    "BM_SoftFrame against BM_BareSpans; BM_SoftFrame/1 (the host's routines) against "
    "BM_SoftFrame/0 (portable)");

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr int kColumns = 21, kRows = 16, kLayers = 3;
constexpr int64_t kPixels = int64_t(kLayers) * kWidth * kHeight;

struct Frame {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight);
  CMemoryImage target;
  CTexture texture;
  CMaterial material;
  CMesh mesh;
  CCamera camera;
  CFrame object{RootFrame, {0, 0, 0}, CQuaternion(), 1.0f};
  CLight light;
  RasterState state;
  meshsoft::CSoftFrame soft{state};
  CMeshRender renderer{4096, 4096, 4};

  // hostClass: the rasterizer's routines for the host's processor, else the portable ones.
  explicit Frame(bool hostClass = false) {
    ResetRasterContext();
    if (!hostClass) state.SetCpuClass(0);
    meshsoft::RegisterSoftDrawers();
    target.Attach(kWidth, kHeight, CPixelFormat(PFID_R5G6B5), pixels.data());
    texture.image.Create(256, 256, CPixelFormat(PFID_R5G6B5), 0, 1);
    texture.image.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        const uint16_t texel = uint16_t((x * 2654435761u ^ y * 40503u) >> 7);
        std::memcpy(texture.image.Pixels() + y * texture.image.RowStep() + x * 2, &texel, 2);
      }
    texture.image.UnlockAll();
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    material.texture = &texture;

    camera.SetProjection(CCamera::kDefaultFov, kWidth, kHeight, 4, 3);
    camera.SetViewport(0, kHeight - 1, kWidth - 1, 0);
    camera.SetCenter(kWidth / 2.0f, kHeight / 2.0f);
    BuildMesh();
    light.flags = CLight::kDirectional;
    light.diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    light.ambient = {0.2f, 0.2f, 0.2f, 1.0f};
    renderer.AddLight(&light);

    soft.Connect(renderer);
  }

  // Three grids of 21 x 16 quads from far to near, each filling the screen, so every pixel of
  // every layer passes the depth test.
  void BuildMesh() {
    CDbMesh r;
    r.name = "Layers";
    r.materialNames = {"Textured"};
    for (int layer = 0; layer < kLayers; ++layer) {
      const float z = 900.0f - 300.0f * float(layer);
      const uint16_t base = uint16_t(r.vertices.size());
      for (int row = 0; row <= kRows; ++row)
        for (int column = 0; column <= kColumns; ++column) {
          const float sx = float(kWidth) * float(column) / kColumns;
          const float sy = float(kHeight) * float(row) / kRows;
          r.vertices.push_back({(sx - camera.centreX) * z / camera.focalX,
                                (sy - camera.centreY) * z / camera.focalY, z});
        }
      auto at = [&](int c, int rw) { return uint16_t(base + rw * (kColumns + 1) + c); };
      auto uv = [](int c, int rw) {
        return CDbPair{std::bit_cast<uint32_t>(float(c) * 0.7f),
                       std::bit_cast<uint32_t>(float(rw) * 0.9f)};
      };
      for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
          const int c0 = column, c1 = column + 1, r0 = row, r1 = row + 1;
          r.indices.insert(r.indices.end(), {at(c0, r0), at(c0, r1), at(c1, r1)});
          r.indices.insert(r.indices.end(), {at(c0, r0), at(c1, r1), at(c1, r0)});
          r.texCoords.insert(r.texCoords.end(), {uv(c0, r0), uv(c0, r1), uv(c1, r1), uv(c0, r0),
                                                 uv(c1, r1), uv(c1, r0)});
          r.faceMaterials.insert(r.faceMaterials.end(), {0, 0});
          for (int k = 0; k < 6; ++k) r.cornerNormals.push_back({0, 0, -1});
        }
    }
    r.vertexCount = uint32_t(r.vertices.size());
    r.cornerCount = uint32_t(r.indices.size());
    r.faceCount = r.cornerCount / 3;
    r.box.Set({0, 0, 600}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1000, 1000, 400);
    if (!mesh.Build(r, CMesh::kBuildRender)) std::abort();
    mesh.materials = {&material};
  }

  // One frame as the game's software path draws it: depth cleared, the mesh submitted, the
  // deferred faces flushed. The render flags handed to the drawer.
  uint32_t Draw() {
    renderer.ClearDeferred();
    if (!soft.Begin(target)) return 0;
    const uint32_t flags = meshsoft::SubmitMeshSoft(renderer, camera, object, mesh);
    renderer.FlushAlphaSoft();
    soft.End();
    return flags;
  }
};

// Arg: 1 for the host processor's routines, 0 for the portable ones (the baseline's).
void BM_SoftFrame(benchmark::State& state) {
  Frame frame(state.range(0) != 0);
  const uint32_t flags = frame.Draw();
  int64_t covered = 0;
  for (uint16_t p : frame.pixels) covered += p != 0;
  if ((flags & 0x20001) != 0x20001 || covered < kWidth * kHeight * 9 / 10) {
    state.SkipWithError("the frame does not cover the target with lit, textured faces");
    return;
  }
  for (auto _ : state) {
    frame.Draw();
    benchmark::ClobberMemory();
  }
  state.SetLabel(Raster.routineName ? Raster.routineName : "");
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_SoftFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same routine's span alone over 800-pixel rows: coordinates sweeping about one texel per
// pixel with a gentle perspective, depth rising slowly, a shading intensity.
void BM_BareSpans(benchmark::State& state) {
  Frame frame;
  // The frame's material set-up selects the routine and leaves the texture bound.
  if (!frame.soft.Begin(frame.target)) {
    state.SkipWithError("the target cannot be drawn");
    return;
  }
  meshsoft::SetMaterialSoft(frame.renderer, &frame.material, nullptr, 0);
  const RasterRoutine& record = *frame.state.routine;
  if (!record.span) {
    state.SkipWithError("no span routine for the frame's material");
    return;
  }
  uint8_t* depth = frame.soft.Depth().Pixels();
  const size_t depthBytes = size_t(kWidth) * kHeight * frame.soft.Depth().Format().BytesPerPixel();
  const ptrdiff_t depthRow = frame.soft.Depth().RowStep();
  RasterEdge edge;
  for (auto _ : state) {
    std::memset(depth, 0, depthBytes);
    for (int layer = 0; layer < kLayers; ++layer)
      for (int row = 0; row < kHeight; ++row) {
        edge = {};
        edge.x = 1.0f;
        edge.z = 0.5f + 0.1f * float(layer);
        edge.u = 0.5f * 3.0f * 1024.0f;
        edge.v = 0.5f * float(row) * 65536.0f;
        edge.intensity = 20000.0f;
        Raster.curLeftEdge = &edge;
        Raster.spanStart = 0;
        Raster.spanEnd = kWidth;
        Raster.rowPtr = reinterpret_cast<uint8_t*>(frame.pixels.data() + row * kWidth);
        Raster.zRowPtr = depth + row * depthRow;
        Raster.dzdx = 1e-6f;
        Raster.dzdx32 = 32.0f * Raster.dzdx;
        Raster.dzdxFixed = uint32_t(RasterTrunc(Raster.dzdx * 2147483648.0f));
        Raster.dudx = 0.5f * 1024.0f;
        Raster.dvdx = 0.5f * 65536.0f;
        Raster.dudx32 = 32.0f * Raster.dudx;
        Raster.dvdx32 = 32.0f * Raster.dvdx;
        Raster.dudxFixed = uint32_t(RasterTrunc(Raster.dudx * 2)) << 6;
        Raster.dvdxFixed = uint32_t(RasterTrunc(Raster.dvdx * 2)) << 6;
        Raster.didx = 3.0f;
        Raster.didxFixed = 3;
        record.span(0, kWidth, &edge, &edge);
      }
    benchmark::ClobberMemory();
  }
  frame.soft.End();
  CMeshRender::UnbindTextureSoft(frame.soft.Raster(), &frame.material);
  state.SetLabel(record.name);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BareSpans)->Unit(benchmark::kMillisecond);

}  // namespace
