#include "interp/SndStreamService.h"

#include "sound/SndStream.h"

namespace {

class CSndStreamService : public ISndStream {
 public:
  bool IsInitialized() override { return CSndStream::IsInitialized(); }
  // A channel outside the two slots, like an empty slot, has no state.
  int32_t GetChannelState(int32_t channel) override {
    if (channel < 0 || channel >= CSndStream::kChannels) return kNone;
    const CSndStream::CChannel* c = CSndStream::GetChannel(uint32_t(channel));
    return c ? c->m_nState : kNone;
  }
};
CSndStreamService service;

}  // namespace

ISndStream& SndStreamService() { return service; }
