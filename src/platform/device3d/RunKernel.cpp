/*
 * Translates 16-bit pixel layouts into the channel form that the run kernels use, and lists the
 * vector kernel sets available on this machine.
 */
#include "platform/device3d/RunKernel.h"

namespace platform {

bool KernelFormatOf(const PixelLayout& layout, KernelFormat& out) {
  if (layout.bytes != 2) return false;
  const ChannelPlace* places[4] = {&layout.a, &layout.r, &layout.g, &layout.b};
  // The usual layouts come from formats made once: building a channel takes loops, and every
  // triangle asks.
  for (const KernelFormat* known :
       {&R5G6B5Format::format, &A1R5G5B5Format::format, &A4R4G4B4Format::format}) {
    bool same = true;
    // A known channel stores how far its width falls short of 8 bits: a 5-bit channel has narrow
    // 3.
    for (int c = 0; c < 4; ++c)
      same = same && places[c]->shift == known->channel[c].shift &&
             places[c]->width == 8 - known->channel[c].narrow;
    if (same) {
      out = *known;
      return true;
    }
  }
  for (int c = 0; c < 4; ++c) {
    const ChannelPlace& place = *places[c];
    // After a refusal, out may already hold some channels and must not be used.
    if (place.width > 8 || place.shift + place.width > 16) return false;
    out.channel[c] = MakeKernelChannel(place.shift, place.width, c == 0, KernelHalf(c));
  }
  return true;
}

const std::vector<RunKernelSet>& HostRunKernelSets() {
  // Built once, on the first call. AVX-512 goes in before AVX2, so it comes first when both are
  // present.
  static const std::vector<RunKernelSet> sets = [] {
    std::vector<RunKernelSet> found;
    if (RunKernelPicker pick = Avx512RunKernels())
      found.push_back({"avx512", pick, Avx512RunPoints(), Avx512RunPoints4()});
    if (RunKernelPicker pick = Avx2RunKernels()) found.push_back({"avx2", pick, nullptr, nullptr});
    return found;
  }();
  return sets;
}

}  // namespace platform
