// A 2,000-face textured, lit mesh (the TexGen1Lit drawer, 5 % of its faces crossing the near
// plane) drawn into the polygon buffer with a device that keeps nothing, against a memcpy of the
// slot bytes the draw writes. Goal: at most 4x the memcpy. Its crossing faces through the
// clippers, against the form that tests the attributes at each vertex.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../polybuffer/NullDevice.h"
#include "BenchBaseline.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "meshd3d/MeshD3D.h"
#include "render/D3DDrawState.h"
#include "render/DeferredClip.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

WENDRIK_BENCH_BASELINE(
    "BM_DrawTexGen1Lit against BM_MemcpySlotBytes; BM_ClipDrawnFaces/fixed set against "
    "BM_ClipDrawnFaces/tests each (baseline); BM_ClipDeferredFaces/fixed set against "
    "BM_ClipDeferredFaces/tests each (baseline)");

namespace {

constexpr int kColumns = 25, kRows = 40;  // quads: 2,000 faces
constexpr int kFaces = 2 * kColumns * kRows;
constexpr int kNearRow = 20;  // its vertices lie before the near plane: 100 faces cross it

// A grid of quads in front of the camera, one row of vertices nearer than the near plane.
struct Frame {
  bench::NullDevice device;
  CD3DPolyBuffer buffer;
  CD3DDrawState state;
  CMeshRender renderer{2048, 2048, 0};
  CCamera camera;
  CMesh mesh;
  CTexture texture;
  CMaterial material;

  Frame() {
    buffer.SetDevice(&device);
    renderer.polyBuffer = &buffer;
    renderer.drawState = &state;
    state.m_nDepthMode = 1;
    state.m_bDepthTest = 1;
    state.m_bModulate = 1;
    camera.near = 1.0f;
    camera.far = 1000.0f;
    camera.depthScale = 1000.0f / 999.0f;
    camera.depthOffset = 1000.0f / 999.0f;
    camera.focalX = camera.focalY = 320.0f;
    camera.centreX = 320.0f;
    camera.centreY = 240.0f;
    material.texture = &texture;
    for (int r = 0; r <= kRows; ++r) {
      for (int c = 0; c <= kColumns; ++c) {
        const int i = r * (kColumns + 1) + c;
        const float z = r == kNearRow ? 0.5f : 4.0f + 0.1f * float(r);
        const float x = float(c) * 0.2f - 2.5f, y = float(r) * 0.1f - 2.0f, w = 1.0f / z;
        renderer.cameraPositions[i] = {x, y, z, 1.0f};
        renderer.screenPositions[i] = {camera.centreX + x * camera.focalX * w,
                                       camera.centreY + y * camera.focalY * w,
                                       camera.depthScale - camera.depthOffset * w, w};
        renderer.vertexCodes[i] = r == kNearRow ? 0x10 : 0;
        renderer.litColors[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
      }
    }
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const uint16_t a = uint16_t(r * (kColumns + 1) + c), b = uint16_t(a + 1);
        const uint16_t d = uint16_t(a + kColumns + 1), e = uint16_t(d + 1);
        for (uint16_t i : {a, b, e, a, e, d}) mesh.indices.push_back(i);
      }
    }
    mesh.cornerNormalIndices = mesh.indices;
    mesh.materialFaceCounts = {uint16_t(kFaces)};
    mesh.faceCount = kFaces;
    for (int f = 0; f < kFaces; ++f) {
      uint8_t flags = 0;
      for (int k = 0; k < 3; ++k) {
        flags |= renderer.vertexCodes[mesh.indices[3 * f + k]];
        renderer.stageCoords[0][3 * f + k] = {float(k) * 0.5f, float(f % 7) * 0.125f};
      }
      renderer.faceFlags[f] = flags;
    }
    renderer.stageResults[0] = renderer.stageCoords[0].data();
    renderer.currentLitColors = renderer.litColors.data();
    renderer.materials = {&material};
  }
  void Draw() {
    renderer.currentFaceFlags = renderer.faceFlags.data();
    meshd3d::DrawMeshD3DVariant(renderer, camera, mesh, DEFERRED_DIFFUSE | DEFERRED_UV0);
  }
};

// The slots one draw writes.
uint64_t SlotsOfOneDraw() {
  Frame frame;
  frame.Draw();
  return frame.device.drawn;
}

void BM_DrawTexGen1Lit(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) frame.Draw();
  const uint64_t slots = frame.device.drawn / uint64_t(state.iterations());
  if (slots < 3 * uint64_t(kFaces)) state.SkipWithError("faces were not drawn");
  state.counters["slots"] = double(slots);
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(slots * sizeof(CD3DPolyBuffer::Vertex)));
}
BENCHMARK(BM_DrawTexGen1Lit);

void BM_MemcpySlotBytes(benchmark::State& state) {
  const size_t bytes = size_t(SlotsOfOneDraw()) * sizeof(CD3DPolyBuffer::Vertex);
  std::vector<char> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpySlotBytes);

// The 100 crossing faces of the grid through the clippers: the routines of the drawer's fixed
// attribute set (lit colours and stage 0) against the one routine that tests each attribute at
// every vertex, the form they replaced. Goal: the fixed sets no slower.
std::vector<uint32_t> CrossingFaces(const Frame& frame) {
  std::vector<uint32_t> faces;
  for (uint32_t f = 0; f < uint32_t(kFaces); ++f)
    if (frame.renderer.faceFlags[f] & 0x30) faces.push_back(f);
  return faces;
}

MeshFaceCursor CursorOn(const Frame& frame, uint32_t f) {
  return {frame.renderer.faceFlags.data() + f, frame.mesh.indices.data() + 3 * f,
          frame.mesh.cornerNormalIndices.data() + 3 * f,
          frame.renderer.stageResults[0] + 3 * f, nullptr};
}

constexpr uint32_t kLitUv0 = DEFERRED_DIFFUSE | DEFERRED_UV0;

template <bool kFixed>
void BM_ClipDrawnFaces(benchmark::State& state) {
  Frame frame;
  const std::vector<uint32_t> faces = CrossingFaces(frame);
  if (faces.size() != 100) state.SkipWithError("the grid's crossing faces moved");
  for (auto _ : state) {
    frame.buffer.Reset();
    for (uint32_t f : faces) {
      if constexpr (kFixed)
        meshd3d::DrawClippedD3D<kLitUv0>(frame.renderer, frame.camera, CursorOn(frame, f));
      else
        meshd3d::DrawClippedD3DTestingEach(frame.renderer, frame.camera, CursorOn(frame, f),
                                           kLitUv0);
    }
    benchmark::DoNotOptimize(frame.buffer.Records());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces.size()));
}
BENCHMARK_TEMPLATE(BM_ClipDrawnFaces, true)->Name("BM_ClipDrawnFaces/fixed set");
BENCHMARK_TEMPLATE(BM_ClipDrawnFaces, false)->Name("BM_ClipDrawnFaces/tests each (baseline)");

template <bool kFixed>
void BM_ClipDeferredFaces(benchmark::State& state) {
  Frame frame;
  const std::vector<uint32_t> faces = CrossingFaces(frame);
  if (faces.size() != 100) state.SkipWithError("the grid's crossing faces moved");
  for (auto _ : state) {
    frame.renderer.ClearDeferred();
    for (uint32_t f : faces) {
      if constexpr (kFixed)
        ClipDeferredFace<kLitUv0>(frame.renderer, frame.camera, CursorOn(frame, f), kLitUv0,
                                  &frame.material, 0);
      else
        ClipDeferredFaceTestingEach(frame.renderer, frame.camera, CursorOn(frame, f), kLitUv0,
                                    &frame.material, 0);
    }
    benchmark::DoNotOptimize(frame.renderer.deferredVertices.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(faces.size()));
}
BENCHMARK_TEMPLATE(BM_ClipDeferredFaces, true)->Name("BM_ClipDeferredFaces/fixed set");
BENCHMARK_TEMPLATE(BM_ClipDeferredFaces, false)->Name("BM_ClipDeferredFaces/tests each (baseline)");

}  // namespace
