/*
 * Turns 16-bit PCM into 4-bit codes behind a 32-byte header, and back through the engine's
 * decoder. EncodeApc writes the header first and lets the decoder set up its state from it, so
 * both sides start alike; each chosen code then moves that state on. DecodeApc works from a copy
 * of the header whose frame count may be lowered to fit the data. Both call Adpcm_Init before
 * using the decoder.
 */
#include "ApcCodec.h"

#include <cstdlib>
#include <cstring>

#include "sound/Adpcm.h"

namespace apctool {

namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Chooses the code for target from the channel's state, applies it, and returns it.
uint8_t EncodeSample(adpcm::Channel& channel, int16_t target, int16_t& written) {
  uint8_t best = 0;
  int64_t bestCost = INT64_MAX;
  adpcm::Channel bestState = channel;
  // Each code is tried on a copy of the channel, so a rejected one leaves no mark. On equal cost
  // the lowest code wins, because the comparison below is strict.
  for (uint32_t code = 0; code < 16; ++code) {
    adpcm::Channel trial = channel;
    trial.Apply(code);
    int64_t error = std::llabs(int64_t(trial.predictor) - target);
    // A predictor outside the 16-bit range would wrap in the written sample: never prefer it.
    bool inRange = trial.predictor >= INT16_MIN && trial.predictor <= INT16_MAX;
    // The penalty of 2^40 is larger than any error a 32-bit predictor can give, so an in-range
    // code beats every out-of-range one. If all sixteen are out of range, the nearest is still
    // chosen.
    int64_t cost = inRange ? error : (int64_t(1) << 40) + error;
    if (cost < bestCost) {
      bestCost = cost;
      best = uint8_t(code);
      bestState = trial;
    }
  }
  channel = bestState;
  // Keeps the low 16 bits, so a predictor of 32770 would be written as -32766.
  written = int16_t(uint16_t(uint32_t(channel.predictor)));
  return best;
}

}  // namespace

std::vector<uint8_t> MakeApcHeader(uint32_t frames, uint32_t rate, int32_t predictorLeft,
                                   int32_t predictorRight, uint32_t flags) {
  std::vector<uint8_t> h(ADPCM_HEADER_SIZE);
  std::memcpy(h.data(), "VEXA_APC", 8);
  std::memcpy(h.data() + 8, "1.20", 4);
  Put32(&h[12], frames);
  Put32(&h[16], rate);
  Put32(&h[20], uint32_t(predictorLeft));
  Put32(&h[24], uint32_t(predictorRight));
  Put32(&h[28], flags);
  return h;
}

bool EncodeApc(const PcmSound& sound, ApcEncoded& out, std::string& error) {
  if (sound.channels != 1 && sound.channels != 2) {
    error = "APC holds mono or stereo sound only";
    return false;
  }
  if (sound.rate == 0) {
    error = "sample rate 0";
    return false;
  }
  const bool stereo = sound.channels == 2;
  // The division drops an incomplete last stereo frame: 5 samples make 2 frames.
  const uint64_t frames = sound.samples.size() / sound.channels;
  // The shift turns frames into PCM bytes, 2 per mono frame or 4 per stereo frame, in 64 bits so
  // that the size cannot wrap before the comparison.
  if ((frames << (stereo ? 2 : 1)) > ADPCM_MAX_PCM_SIZE) {
    error = "sound too long for one APC file";
    return false;
  }
  // Empty input takes 0 here, since there is no first sample to read.
  const int32_t firstLeft = frames ? sound.samples[0] : 0;
  const int32_t firstRight = frames && stereo ? sound.samples[1] : 0;
  out.file = MakeApcHeader(uint32_t(frames), sound.rate, firstLeft, firstRight,
                           stereo ? ADPCM_FLAG_STEREO : 0);

  // Start from the state the decoder itself builds from this header.
  Adpcm_Init(ADPCM_LIB_VERSION);
  AdpcmStreamData state{};
  if (int rc = Adpcm_InitDecodeStream(out.file.data(), &state)) {
    error = "header refused: " + AdpcmResultText(rc);
    return false;
  }
  adpcm::Channel left{state.predictorLeft, state.indexLeft, state.stepLeft};
  adpcm::Channel right{state.predictorRight, state.indexRight, state.stepRight};

  out.reconstruction.resize(frames * sound.channels);
  const int16_t* in = sound.samples.data();
  int16_t* rec = out.reconstruction.data();
  if (stereo) {
    out.file.reserve(out.file.size() + frames);
    for (uint64_t i = 0; i < frames; ++i) {
      uint8_t high = EncodeSample(left, in[2 * i], rec[2 * i]);
      uint8_t low = EncodeSample(right, in[2 * i + 1], rec[2 * i + 1]);
      out.file.push_back(uint8_t(high << 4 | low));
    }
  } else {
    out.file.reserve(out.file.size() + (frames + 1) / 2);
    for (uint64_t i = 0; i < frames; i += 2) {
      uint8_t high = EncodeSample(left, in[i], rec[i]);
      // Mono packs two frames per byte, the earlier one in the high half. With 3 frames the second
      // byte's low half is a 0 that fills the space and does not touch the channel state.
      uint8_t low = i + 1 < frames ? EncodeSample(left, in[i + 1], rec[i + 1]) : 0;
      out.file.push_back(uint8_t(high << 4 | low));
    }
  }
  return true;
}

bool DecodeApc(const std::vector<uint8_t>& file, PcmSound& out, std::string& error,
               std::string* warning) {
  if (file.size() < ADPCM_HEADER_SIZE) {
    error = "file shorter than the 32-byte header";
    return false;
  }
  Adpcm_Init(ADPCM_LIB_VERSION);
  // Adpcm_CapFrames gets a copy to change, because the caller's file is const. The announced count
  // is read before that call so that the two can be compared later.
  std::vector<uint8_t> header(file.begin(), file.begin() + ADPCM_HEADER_SIZE);
  uint32_t announced = uint32_t(header[12]) | uint32_t(header[13]) << 8 |
                       uint32_t(header[14]) << 16 | uint32_t(header[15]) << 24;
  int rc = Adpcm_CapFrames(header.data(), file.size() - ADPCM_HEADER_SIZE);
  uint32_t pcmSize = 0, rate = 0, stereo = 0;
  // Runs after the cap, so the output is sized for the frames present. Each step runs only if the
  // one before succeeded, which keeps the first error code for the message.
  if (rc == ADPCM_OK) rc = Adpcm_GetPcmSize(header.data(), &pcmSize, &rate, &stereo);
  AdpcmStreamData state{};
  if (rc == ADPCM_OK) rc = Adpcm_InitDecodeStream(header.data(), &state);
  if (rc != ADPCM_OK) {
    error = "header refused: " + AdpcmResultText(rc);
    return false;
  }
  if (warning && state.total < announced) {
    *warning = "the header announces " + std::to_string(announced) + " frames but the data holds " +
               std::to_string(state.total) + "; decoding those";
  }
  state.data = file.data() + ADPCM_HEADER_SIZE;
  out.channels = stereo ? 2 : 1;
  out.rate = rate;
  out.samples.assign(pcmSize / 2, 0);
  int16_t* pcm = out.samples.data();
  uint32_t missing = 0;
  // With no frames the call is skipped and rc is still ADPCM_OK, so a bare header decodes to empty
  // sound.
  if (state.total > 0) rc = Adpcm_DecodeStream(&pcm, &state, state.total, &missing);
  if (rc != ADPCM_OK || missing != 0) {
    error = "decoding failed: " + AdpcmResultText(rc);
    return false;
  }
  return true;
}

std::string AdpcmResultText(int code) {
  switch (code) {
    case ADPCM_OK:
      return "success";
    case ADPCM_ERR_LIBVERSION:
      return "unsupported codec version";
    case ADPCM_ERR_NOTINIT:
      return "codec not initialised";
    case ADPCM_ERR_NULLPCM:
      return "no output buffer";
    case ADPCM_ERR_NULLSIZE:
      return "no size output";
    case ADPCM_ERR_NULLFREQ:
      return "no rate output";
    case ADPCM_ERR_NULLBUF:
      return "no header or decoder state";
    case ADPCM_ERR_NULLSTEREO:
      return "no stereo output";
    case ADPCM_ERR_NULLSTATE:
      return "no decoder state";
    case ADPCM_ERR_MAGIC:
      return "not an APC file (bad magic)";
    case ADPCM_ERR_VERSION:
      return "unsupported APC version (1.20 expected)";
    case ADPCM_ERR_HEADER:
      return "sample rate 0 or frame count too large";
    // Puts the number in the text, so a code without a case of its own can still be told apart.
    default:
      return "unknown result " + std::to_string(code);
  }
}

}  // namespace apctool
