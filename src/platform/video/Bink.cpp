/*
 * Plays video files through the FFmpeg libraries behind the Bink calls. BinkOpen opens the file
 * twice: one Input stays with the decoder for pictures, while Scan runs a second one from end to
 * end to count frames and decode the sound track, which MakeBuffer puts into one DirectSound
 * buffer. BinkDoFrame then decodes up to FrameNum into a 32-bit picture, BinkCopyToBuffer converts
 * that to 16 bits, BinkNextFrame moves on and BinkWait paces the loop. The sound device has to be
 * set before BinkOpen, since sound is prepared only there.
 */
#include "platform/video/Bink.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Path.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// Containers a video may come in; anything else (and any protocol but the file) is refused.
constexpr const char* kFormats = "matroska,webm,avi,mov,mp4,m4a,3gp,3g2,mj2,ogg";
// Frame sizes beyond this are refused rather than allocated.
constexpr int kMaxSide = 4096;
// Cap on decoded sound: Scan stops sending audio packets once it is reached and cuts off what the
// last one added beyond it.
constexpr uint32_t kMaxAudioBytes = 0x0FFFFFF0;

struct VideoFaults {
  std::mutex lock;
  std::array<int, size_t(VideoCall::Count)> counts{};
  struct Fault {
    VideoCall call;
    int first, times;
  };
  std::vector<Fault> faults;
};
VideoFaults& Faults() {
  static VideoFaults state;
  return state;
}
// Counts the call even when no fault is set, so that InjectVideoFault can place one relative to
// the calls so far. With first 3 and times 2, calls 3 and 4 fail.
bool VideoFault(VideoCall call) {
  VideoFaults& state = Faults();
  std::lock_guard<std::mutex> guard(state.lock);
  int n = ++state.counts[size_t(call)];
  for (const auto& f : state.faults)
    if (f.call == call && n >= f.first && (f.times < 0 || n < f.first + f.times)) return true;
  return false;
}

DirectSoundPtr& SoundDevice() {
  static DirectSoundPtr device;
  return device;
}

struct Input {
  AVFormatContext* format = nullptr;
  ~Input() { avformat_close_input(&format); }
  bool Open(const std::string& host) {
    format = avformat_alloc_context();
    if (!format) return false;
    // The context is allocated beforehand so that the lists are in place when the file is probed;
    // the strings are duplicated because the context frees them itself.
    format->format_whitelist = av_strdup(kFormats);
    format->protocol_whitelist = av_strdup("file");
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int result = avformat_open_input(&format, host.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0) return false;  // the context is freed on failure
    return avformat_find_stream_info(format, nullptr) >= 0;
  }
};

struct Codec {
  AVCodecContext* context = nullptr;
  ~Codec() { avcodec_free_context(&context); }
  bool Open(const AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    context = avcodec_alloc_context3(codec);
    if (!context || avcodec_parameters_to_context(context, stream->codecpar) < 0) return false;
    // With frame threads the codec would hold pictures back by several packets, while DecodeNext
    // looks for a picture right after sending one.
    context->thread_count = 1;
    return avcodec_open2(context, codec, nullptr) >= 0;
  }
};

}  // namespace

struct BinkDecoder {
  std::string host;
  Input input;
  Codec video;
  int videoStream = -1;
  int64_t decoded = -1;  // index of the last video packet decoded
  std::vector<uint32_t> picture;
  SwsContext* scaler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool started = false;
  bool ended = false;  // no video packet left
  uint64_t start = 0;
  // Sound.
  std::vector<uint8_t> pcm;
  uint16_t channels = 0;
  uint32_t rate = 0;
  SoundBufferPtr buffer;

  ~BinkDecoder() {
    if (buffer) buffer->Stop();
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
  }

  // Converts `frame` into the picture; false when it does not fit the stream's size.
  bool Convert(uint32_t width, uint32_t height) {
    // The picture's size is fixed at open, and BinkCopyToBuffer indexes it by Width and Height, so
    // a size change in mid-stream is refused.
    if (frame->width != int(width) || frame->height != int(height)) return false;
    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                  frame->width, frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr,
                                  nullptr, nullptr);
    if (!scaler) return false;
    // Converted into a separate vector, so a failed conversion keeps the old picture.
    std::vector<uint32_t> out(size_t(width) * height);
    uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
    int strides[4] = {int(width * 4), 0, 0, 0};
    if (sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) !=
        frame->height)
      return false;
    // BGR0 leaves the fourth byte undefined; cleared, each word reads 0x00RRGGBB on a
    // little-endian host.
    for (uint32_t& p : out) p &= 0x00FFFFFF;
    picture.swap(out);
    return true;
  }

  // Reads up to the next video packet; false at the end or on an error.
  bool NextVideoPacket() {
    for (;;) {
      av_packet_unref(packet);
      if (av_read_frame(input.format, packet) < 0) return false;
      if (packet->stream_index == videoStream) return true;
    }
  }

  // Decodes the next video packet (one frame); false when it gave no picture.
  bool DecodeNext(uint32_t width, uint32_t height) {
    if (!NextVideoPacket()) {
      ended = true;
      return false;
    }
    // Counted before decoding, so a damaged packet still uses up its frame number and later
    // pictures keep their place.
    ++decoded;
    if (avcodec_send_packet(video.context, packet) < 0) return false;
    bool got = false;
    while (avcodec_receive_frame(video.context, frame) >= 0) {
      // Convert stands first so that || cannot skip it: when one packet gives several pictures,
      // the last that converts is kept.
      got = Convert(width, height) || got;
      av_frame_unref(frame);
    }
    return got;
  }

  // One pass over the file: counts the video packets and decodes the audio track.
  bool Scan(uint32_t& frames, bool wantSound) {
    Input scan;
    if (!scan.Open(host)) return false;
    int audioStream = -1;
    Codec audio;
    SwrContext* resampler = nullptr;
    if (wantSound) {
      audioStream = av_find_best_stream(scan.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
      if (audioStream >= 0 && audio.Open(scan.format->streams[audioStream])) {
        AVCodecContext* a = audio.context;
        channels = a->ch_layout.nb_channels >= 2 ? 2 : 1;
        rate = uint32_t(std::clamp(a->sample_rate, 100, 100000));
        AVChannelLayout out;
        av_channel_layout_default(&out, channels);
        if (a->ch_layout.nb_channels < 1 || a->sample_rate <= 0 ||
            swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, int(rate), &a->ch_layout,
                                a->sample_fmt, a->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler) < 0) {
          // A track that cannot be resampled makes the video silent; it does not make Scan fail.
          swr_free(&resampler);
          audioStream = -1;
        }
      } else {
        audioStream = -1;
      }
    }
    AVPacket* p = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    frames = 0;
    while (p && f && av_read_frame(scan.format, p) >= 0) {
      // videoStream was found in the decoder's own Input and is reused here for the same file, so
      // BinkOpen has to set it before calling Scan.
      if (p->stream_index == videoStream) {
        ++frames;
      } else if (p->stream_index == audioStream && pcm.size() < kMaxAudioBytes &&
                 avcodec_send_packet(audio.context, p) >= 0) {
        while (avcodec_receive_frame(audio.context, f) >= 0) {
          // An upper bound that includes samples the resampler still holds. pcm grows by that much
          // and is cut back to what was made: room for 1024 stereo samples is 4096 bytes, and 1000
          // made leave 4000.
          int count = swr_get_out_samples(resampler, f->nb_samples);
          if (count > 0) {
            size_t at = pcm.size();
            pcm.resize(at + size_t(count) * channels * 2);
            uint8_t* out[1] = {pcm.data() + at};
            int made = swr_convert(resampler, out, count,
                                   const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            pcm.resize(at + size_t(std::max(made, 0)) * channels * 2);
          }
          av_frame_unref(f);
        }
      }
      av_packet_unref(p);
    }
    av_packet_free(&p);
    av_frame_free(&f);
    swr_free(&resampler);
    if (pcm.size() > kMaxAudioBytes) pcm.resize(kMaxAudioBytes);
    // Whole frames only (none without a channel).
    const size_t frameBytes = size_t(channels) * 2;
    pcm.resize(frameBytes ? pcm.size() / frameBytes * frameBytes : 0);
    return true;
  }

  // Every early return leaves buffer null, and the video then plays without sound. On success pcm
  // is released, as the buffer holds its own copy.
  void MakeBuffer() {
    const DirectSoundPtr& device = SoundDevice();
    if (!device || pcm.size() < 4 || channels == 0) return;
    WaveFormatEx format = PcmFormat(rate, 16, channels);
    DSBufferDesc desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_STICKYFOCUS;
    desc.dwBufferBytes = uint32_t(pcm.size());
    desc.lpwfxFormat = &format;
    SoundBufferPtr made;
    if (device->CreateSoundBuffer(desc, made) != 0 || !made) return;
    void *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    if (made->Lock(0, desc.dwBufferBytes, &first, &firstBytes, &second, &secondBytes, 0) != 0)
      return;
    std::memcpy(first, pcm.data(), firstBytes);
    if (second) std::memcpy(second, pcm.data() + firstBytes, secondBytes);
    made->Unlock(first, firstBytes, second, secondBytes);
    buffer = std::move(made);
    pcm.clear();
    pcm.shrink_to_fit();
  }
};

Bink::Bink() = default;
Bink::~Bink() = default;

int BinkOpenDirectSound(const DirectSoundPtr& device) {
  SoundDevice() = device;
  return 1;
}

int BinkSetSoundSystem(BinkSoundOpener opener, const DirectSoundPtr& device) {
  // A null opener means no sound: the device is dropped and later videos open silent.
  if (!opener) {
    SoundDevice().reset();
    return 0;
  }
  return opener(device);
}

// Returns null on any failure, with everything opened so far released by the unique_ptr; otherwise
// the caller owns the handle and ends it with BinkClose.
HBINK BinkOpen(const char* path, uint32_t /*flags*/) {
  if (!path || VideoFault(VideoCall::Open)) return nullptr;
  Resolved where = ResolveRead(path);
  if (where.error != 0 || where.isDirectory) return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  auto bink = std::make_unique<Bink>();
  bink->decoder = std::make_unique<BinkDecoder>();
  BinkDecoder& d = *bink->decoder;
  d.host = where.host;
  if (!d.input.Open(d.host)) return nullptr;
  d.videoStream = av_find_best_stream(d.input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (d.videoStream < 0) return nullptr;
  const AVStream* stream = d.input.format->streams[d.videoStream];
  const int width = stream->codecpar->width, height = stream->codecpar->height;
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  if (!d.video.Open(stream)) return nullptr;
  bink->Width = uint32_t(width);
  bink->Height = uint32_t(height);
  AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                        ? stream->avg_frame_rate
                        : stream->r_frame_rate;
  double fps = rate.num > 0 && rate.den > 0 ? double(rate.num) / rate.den : 1.0;
  // Rounded to whole frames per second: 29.97 + 0.5 is cut to 30. The lower limit of 1 also keeps
  // BinkWait from dividing by zero.
  bink->FrameRate = uint32_t(std::clamp(fps + 0.5, 1.0, 1000.0));
  if (!d.Scan(bink->Frames, SoundDevice() != nullptr) || bink->Frames == 0) return nullptr;
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.frame || !d.packet) return nullptr;
  // The first frame must decode, or the file is no video.
  if (!d.DecodeNext(bink->Width, bink->Height)) return nullptr;
  d.MakeBuffer();
  return bink.release();
}

// Returns 1 while it is too early for FrameNum and 0 once it is due. The clock starts at the first
// BinkWait or BinkDoFrame, not at BinkOpen, so frame 0 is due at once.
int BinkWait(HBINK bink) {
  if (!bink) return 0;
  BinkDecoder& d = *bink->decoder;
  uint64_t now = QueryPerformanceCounter();
  if (!d.started) {
    d.started = true;
    d.start = now;
  }
  // Measured from the start and not from the previous frame, so delays do not add up: frame 45 at
  // 30 per second is due 1.5 seconds after the start.
  uint64_t due = d.start + uint64_t(bink->FrameNum) * QueryPerformanceFrequency() / bink->FrameRate;
  return now < due ? 1 : 0;
}

int BinkDoFrame(HBINK bink) {
  if (!bink) return 0;
  BinkDecoder& d = *bink->decoder;
  if (!d.started) {
    d.started = true;
    d.start = QueryPerformanceCounter();
  }
  if (bink->FrameNum == 0 && d.buffer) d.buffer->Play(0, 0, 0);
  bool good = true;
  // Catches up one packet at a time, because later frames may build on earlier ones: with decoded
  // 3 and FrameNum 5, packets 4 and 5 are read. BinkOpen has already decoded frame 0, so nothing
  // is read for it. good tells of the last packet only.
  while (d.decoded < int64_t(bink->FrameNum) && !d.ended) {
    // A fault stands for a frame whose data does not decode: it is read and dropped.
    if (VideoFault(VideoCall::Decode)) {
      good = false;
      if (d.NextVideoPacket())
        ++d.decoded;
      else
        d.ended = true;
      continue;
    }
    good = d.DecodeNext(bink->Width, bink->Height);
  }
  return good ? 1 : 0;
}

// The pitch is in bytes, x and y in pixels. height limits the rows copied and does not count from
// y, so dest must have y + min(Height, height) lines.
int BinkCopyToBuffer(HBINK bink, void* dest, int32_t pitch, uint32_t height, uint32_t x, uint32_t y,
                     uint32_t type) {
  if (!bink || !dest || pitch <= 0 || (type != BINKSURFACE555 && type != BINKSURFACE565)) return 0;
  const BinkDecoder& d = *bink->decoder;
  if (d.picture.empty()) return 1;
  const uint32_t rows = std::min(bink->Height, height);
  // A line holds pitch / 2 pixels: with pitch 1280, x 600 and Width 100 the end is 640 and 40
  // columns are copied. The 64-bit sum cannot wrap for a large x.
  const uint32_t columnsEnd = std::min<uint64_t>(uint64_t(x) + bink->Width, uint32_t(pitch) / 2);
  if (x >= columnsEnd) return 1;
  auto* out = static_cast<uint8_t*>(dest);
  for (uint32_t row = 0; row < rows; ++row) {
    auto* line = reinterpret_cast<uint16_t*>(out + (uint64_t(y) + row) * uint32_t(pitch));
    const uint32_t* in = d.picture.data() + size_t(row) * bink->Width;
    for (uint32_t col = x; col < columnsEnd; ++col) {
      const uint32_t p = in[col - x];
      const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      line[col] = type == BINKSURFACE555 ? uint16_t((r >> 3) << 10 | (g >> 3) << 5 | b >> 3)
                                         : uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
    }
  }
  return 1;
}

// Stops at the last frame, so FrameNum stays below Frames and does not return to 0.
void BinkNextFrame(HBINK bink) {
  if (bink && bink->FrameNum + 1 < bink->Frames) ++bink->FrameNum;
}

void BinkClose(HBINK bink) { delete bink; }

// The pointer stays valid until the next decoded frame replaces the picture or BinkClose deletes
// it.
const uint32_t* BinkPicture(HBINK bink) {
  return bink && !bink->decoder->picture.empty() ? bink->decoder->picture.data() : nullptr;
}

// nth counts from the calls made so far: after 2 calls, nth 1 hits the third. Values below 1 count
// as 1, and a negative times fails every call from there on.
void InjectVideoFault(VideoCall call, int nth, int times) {
  VideoFaults& state = Faults();
  std::lock_guard<std::mutex> guard(state.lock);
  state.faults.push_back({call, state.counts[size_t(call)] + std::max(nth, 1), times});
}

void ClearVideoFaults() {
  VideoFaults& state = Faults();
  std::lock_guard<std::mutex> guard(state.lock);
  state.counts.fill(0);
  state.faults.clear();
}

}  // namespace platform
