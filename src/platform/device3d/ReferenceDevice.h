#pragma once
// The reference 3D device: it draws what the game sends into the render target and its d16
// z-buffer, and keeps the same call log as the recording device (when asked to).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device3d/Rasterizer.h"
#include "platform/device3d/WorkerPool.h"
#include "platform/display/Direct3D.h"

namespace platform {

// A call the device refused or could not draw; the call is skipped, nothing is drawn out of
// bounds.
struct DeviceFault {
  enum Kind {
    NestedScene,       // BeginScene inside a scene
    EndWithoutScene,   // EndScene outside a scene
    DrawOutsideScene,  // a draw call outside a scene
    VertexCount,       // a triangle list whose count is not a multiple of three
    PrimitiveType,     // a primitive type the device does not draw (points, lines, unknown)
    VertexFormat,      // untransformed or unknown vertex format
    BadVertex,         // non-finite values, a position too far away, rhw not above zero
    BadIndex,          // missing data or an index past the vertices
    TargetFormat,      // a render target that is not 16- or 32-bit RGB
    TextureFormat,     // a texture that is not 16- or 32-bit RGB: sampled as opaque white
    SurfaceLost,       // the target is lost or locked
  };
  Kind kind;
  uint32_t call;  // index of the call among every call made to the device
};

class ReferenceDevice : public IDirect3DDevice {
 public:
  // `keepCalls`: keep the call log (tests); a long run leaves it off.
  ReferenceDevice(SurfacePtr target, std::vector<DDPixelFormat> textureFormats,
                  bool keepCalls = false);

  int32_t BeginScene() override;
  int32_t EndScene() override;
  int32_t SetRenderState(uint32_t state, uint32_t value) override;
  int32_t GetRenderState(uint32_t state, uint32_t& value) override;
  int32_t SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value) override;
  int32_t GetTextureStageState(uint32_t stage, uint32_t type, uint32_t& value) override;
  int32_t SetTexture(uint32_t stage, const TexturePtr& texture) override;
  int32_t DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count,
                        uint32_t flags) override;
  int32_t DrawIndexedPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices,
                               uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                               uint32_t flags) override;
  int32_t AddViewport(const ViewportPtr& viewport) override;
  int32_t SetCurrentViewport(const ViewportPtr& viewport) override;
  int32_t EnumTextureFormats(const std::function<bool(const DDPixelFormat&)>& callback) override;
  int32_t ViewportChanged(const D3DViewport2& viewport) override;
  int32_t Clear(const std::vector<D3DRect>& rects, uint32_t flags, uint32_t colour, float z,
                uint32_t stencil) override;
  const SurfacePtr& RenderTarget() const override { return m_target; }

  const std::vector<DeviceCall>& Calls() const { return m_calls; }
  void ClearCalls() { m_calls.clear(); }
  void KeepCalls(bool keep) { m_keepCalls = keep; }
  const std::vector<DeviceFault>& Faults() const { return m_faults; }
  void ClearFaults() { m_faults.clear(); }
  bool InScene() const { return m_inScene; }
  uint32_t Scenes() const { return m_scenes; }
  // Pixels written since the device was made.
  uint64_t PixelsDrawn() const { return m_pixels; }
  // The threads a draw call is shared among (at least 1, the default). Each thread draws its own
  // stripes of rows with the same arithmetic, so the picture, the depth buffer, the pixel count
  // and the call log are the same for every count.
  void SetThreads(uint32_t threads);
  uint32_t Threads() const { return m_pool ? m_pool->Threads() : 1; }
  // When the threads draw. Sharing a call costs processor time (a sleeping thread's wake-up, the
  // rows handed between the processors' caches) that only a heavy scene wins back, so the
  // threads take part only in a scene that has `heavyScene` pixels of work, about a third of a
  // 60 Hz frame for one thread, or that follows one within `heavyMemory` scenes: a game's frame
  // is several scenes (a shadow's, the world's, the overlays'), and its heavy world scene must
  // find the threads from its first call, as the last frame's did. A call is then shared among
  // as many threads as it has `bandPixels` for. Otherwise the calling thread draws alone. Tests
  // set the first two to 0: every call shared among every thread.
  struct Sharing {
    double heavyScene = 1 << 20;
    double bandPixels = 1 << 16;
    uint32_t heavyMemory = 32;
  };
  void SetSharing(const Sharing& sharing) { m_sharing = sharing; }
  // Calls and clears shared among the threads since the threads were set.
  uint64_t SharedJobs() const { return m_pool ? m_pool->SharedJobs() : 0; }
  // Whether the run loops may use the processor's vector instructions (the default): the same
  // pixels either way; benchmarks measure the portable loops beside them.
  void SetVectorLoops(bool on) { m_vectorLoops = on; }
  // Which of the processor's vector forms draws (0 the fastest; see PixelPipeline::vectorForm).
  void SetVectorForm(uint32_t form) { m_vectorForm = form; }

 private:
  void Log(DeviceCall call);
  void Fault(DeviceFault::Kind kind);
  // The states of the coming draw; false when the target cannot be drawn.
  bool Prepare(PixelPipeline& pipeline);
  const PixelDecoder* Decoder(const PixelLayout& layout);
  void DrawTriangles(const PixelPipeline& pipeline, uint32_t type, uint32_t vertexFormat,
                     const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices,
                     uint32_t count);
  // The threads that share `pixels` of work in a heavy scene: as many as it has bands for.
  uint32_t Bands(double pixels) const;
  // The batch as work: each drawable triangle's area within `clip`, and a walk over every
  // triangle.
  double DrawWork(const Rect& clip) const;
  bool Heavy() const;

  SurfacePtr m_target;
  std::vector<DDPixelFormat> m_textureFormats;
  bool m_keepCalls;
  std::vector<DeviceCall> m_calls;
  std::vector<DeviceFault> m_faults;
  uint32_t m_callIndex = 0;
  std::array<uint32_t, 256> m_renderStates{};
  std::map<uint32_t, uint32_t> m_otherRenderStates;
  static constexpr uint32_t kStages = 8, kStageTypes = 32;
  std::array<std::array<uint32_t, kStageTypes>, kStages> m_stageStates{};
  std::map<uint64_t, uint32_t> m_otherStageStates;
  std::array<TexturePtr, kStages> m_textures;
  std::vector<ViewportPtr> m_viewports;
  ViewportPtr m_current;
  bool m_inScene = false;
  uint32_t m_scenes = 0;
  uint64_t m_pixels = 0;
  std::map<std::array<uint32_t, 4>, std::optional<PixelDecoder>> m_decoders;
  std::unique_ptr<WorkerPool> m_pool;  // null: one thread
  Sharing m_sharing;
  // The work of the scene being drawn (and of the clears before it), and the scenes ended since
  // the last heavy one (none yet: as many as can be counted).
  double m_sceneWork = 0;
  uint32_t m_scenesSinceHeavy = UINT32_MAX;
  std::vector<std::array<RasterVertex, 3>> m_batch;
  std::vector<uint8_t> m_drawable;  // which of the batch's triangles have drawable corners
  PreparedTriangles m_prepared;  // the batch set up, for the bands to draw
  bool m_vectorLoops = true;
  uint32_t m_vectorForm = 0;
};

}  // namespace platform
