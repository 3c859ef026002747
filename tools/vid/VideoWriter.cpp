/*
 * Makes test pictures, encodes a VideoSpec into a Matroska file through FFmpeg, and reads the
 * basic facts of a video file back. WriteVideo works in a fixed order: container, encoders and
 * their streams, output file, header, then sound and pictures in turn, and last the flush and the
 * trailer. A local Writer owns the FFmpeg objects, so a return at any step frees what exists by
 * then. Its Send and Drain carry frames into an encoder and the finished packets into the file.
 * The FFmpeg log level set here holds for the whole process.
 */
#include "VideoWriter.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace vidtool {

// Frame 37 at x + y = 33 gives red 5 << 3 = 40, green 1 << 3 = 8 and blue 1 << 3 = 8, so 0x280808.
// The index has ten bits here: frame 1024 looks like frame 0.
uint32_t CounterPixel(uint32_t frame, uint32_t x, uint32_t y) {
  return ((frame & 31) << 3) << 16 | (((frame >> 5) & 31) << 3) << 8 | (((x + y) & 31) << 3);
}

// Undoes CounterPixel from red and green alone, so any pixel of the picture will do: 0x280808
// gives 5 | 1 << 5 = 37. The low three bits of each channel are ignored.
uint32_t CounterFrame(uint32_t pixel) { return ((pixel >> 19) & 31) | ((pixel >> 11) & 31) << 5; }

std::vector<uint32_t> CounterFrameImage(int width, int height, uint32_t frame) {
  std::vector<uint32_t> image(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image[size_t(y) * width + x] = CounterPixel(frame, x, y);
  return image;
}

// The colour at x in frame k is the one x + k had in frame 0, so the bars move left and wrap at
// the width. For a width of 640, x = 100 falls in bar 100 * 8 / 640 = 1 in frame 0 and in bar 160
// * 8 / 640 = 2 in frame 60.
std::vector<uint32_t> BarsFrameImage(int width, int height, uint32_t frame) {
  static const uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00,
                                    0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  std::vector<uint32_t> image(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image[size_t(y) * width + x] = kBars[((x + int(frame)) % width) * 8 / width];
  return image;
}

namespace {

struct Writer {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool opened = false;

  // The output must be closed before the container context is freed, because the pointer to it
  // lives inside that context. The streams belong to the context and go with it. The other
  // pointers may still be null here, which these FFmpeg calls accept.
  ~Writer() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format && opened) avio_closep(&format->pb);
    avformat_free_context(format);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }

  bool Drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
      // EAGAIN means the encoder wants more input and EOF that it is fully flushed; both end the
      // loop as success.
      int r = avcodec_receive_packet(codec, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The muxer may replace the stream's time base when the header is written, so times are
      // converted for each packet. With a stream time base of 1/1000, picture 3 at 25 frames a
      // second gets time 120.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // This call takes over the packet's data and leaves the packet blank, ready for the next
      // turn.
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
  // A null f starts the flush of the encoder, after which it takes no more frames. Draining after
  // each send keeps the encoder ready to accept the next frame.
  bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* f) {
    return avcodec_send_frame(codec, f) >= 0 && Drain(codec, stream);
  }
};

}  // namespace

bool WriteVideo(const std::string& path, const VideoSpec& spec, std::string& error) {
  if (spec.width <= 0 || spec.height <= 0 || spec.width > 4096 || spec.height > 4096 ||
      spec.fps < 1 || spec.fps > 1000 || spec.frames.empty()) {
    error = "bad video size, rate or no frame";
    return false;
  }
  av_log_set_level(AV_LOG_ERROR);
  Writer w;
  if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0 ||
      !w.packet || !w.frame) {
    error = "cannot set up the Matroska writer";
    return false;
  }
  // No random segment id, writing date or library version in the file: the same pictures
  // always make the same bytes.
  w.format->flags |= AVFMT_FLAG_BITEXACT;
  const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
  w.video = ffv1 ? avcodec_alloc_context3(ffv1) : nullptr;
  if (!w.video) {
    error = "no FFV1 encoder";
    return false;
  }
  w.video->width = spec.width;
  w.video->height = spec.height;
  // This format is a native 32-bit word laid out as 0x00RRGGBB, the same as the spec's pixels, so
  // rows can be copied without conversion.
  w.video->pix_fmt = AV_PIX_FMT_0RGB32;
  w.video->time_base = {1, spec.fps};
  w.video->framerate = {spec.fps, 1};
  // A group size of 1 makes every picture a key frame.
  w.video->gop_size = 1;
  w.video->thread_count = 1;
  w.video->flags |= AV_CODEC_FLAG_BITEXACT;
  // Must be set before the encoder is opened: the container wants the codec's setup data in its
  // own header instead of in the packets.
  if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.video, ffv1, nullptr) < 0) {
    error = "cannot open the FFV1 encoder";
    return false;
  }
  w.videoStream = avformat_new_stream(w.format, nullptr);
  avcodec_parameters_from_context(w.videoStream->codecpar, w.video);
  w.videoStream->time_base = w.video->time_base;
  w.videoStream->avg_frame_rate = {spec.fps, 1};

  const apctool::PcmSound& sound = spec.audio;
  // Sound without samples, or with a channel count other than 1 or 2, leaves the file without an
  // audio track.
  const bool withAudio = !sound.samples.empty() && sound.channels >= 1 && sound.channels <= 2;
  if (withAudio) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    w.audio = pcm ? avcodec_alloc_context3(pcm) : nullptr;
    if (!w.audio) {
      error = "no PCM encoder";
      return false;
    }
    w.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    w.audio->sample_rate = int(sound.rate);
    av_channel_layout_default(&w.audio->ch_layout, sound.channels);
    w.audio->time_base = {1, int(sound.rate)};
    if (avcodec_open2(w.audio, pcm, nullptr) < 0) {
      error = "cannot open the PCM encoder";
      return false;
    }
    w.audioStream = avformat_new_stream(w.format, nullptr);
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;
  }
  if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
    error = "cannot create the file";
    return false;
  }
  w.opened = true;
  if (avformat_write_header(w.format, nullptr) < 0) {
    error = "cannot write the header";
    return false;
  }
  // Audio and video are sent in step, a frame's worth of samples before each picture.
  const size_t totalFrames = sound.Frames();
  size_t audioAt = 0;
  // Sends the samples from audioAt up to end, in blocks of at most 1024 per channel; 2205 samples
  // go out as 1024, 1024 and 157. An end past the sound is cut to its length, and without an audio
  // track the call succeeds at once.
  auto sendAudioUpTo = [&](size_t end) {
    end = std::min(end, totalFrames);
    while (withAudio && audioAt < end) {
      const int count = int(std::min<size_t>(1024, end - audioAt));
      // The encoder may still hold the previous buffer, so the frame gets a new one each time
      // instead of being overwritten.
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->nb_samples = count;
      w.frame->sample_rate = int(sound.rate);
      av_channel_layout_default(&w.frame->ch_layout, sound.channels);
      if (av_frame_get_buffer(w.frame, 0) < 0) return false;
      std::memcpy(w.frame->data[0], sound.samples.data() + audioAt * sound.channels,
                  size_t(count) * sound.channels * 2);
      w.frame->pts = int64_t(audioAt);
      audioAt += size_t(count);
      if (!w.Send(w.audio, w.audioStream, w.frame)) return false;
    }
    return true;
  };
  for (size_t k = 0; k < spec.frames.size(); ++k) {
    const std::vector<uint32_t>& image = spec.frames[k];
    if (image.size() != size_t(spec.width) * spec.height) {
      error = "a frame of the wrong size";
      return false;
    }
    // The target is worked out from the start for each picture, so rounding does not add up: 22050
    // Hz at 24 frames a second gives 918, then 1837, not 1836.
    if (!sendAudioUpTo((k + 1) * sound.rate / size_t(spec.fps))) {
      error = "cannot encode the audio";
      return false;
    }
    av_frame_unref(w.frame);
    w.frame->format = AV_PIX_FMT_0RGB32;
    w.frame->width = spec.width;
    w.frame->height = spec.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) {
      error = "out of memory";
      return false;
    }
    // Copied row by row because FFmpeg may pad its rows beyond width * 4 bytes.
    for (int y = 0; y < spec.height; ++y)
      std::memcpy(w.frame->data[0] + size_t(y) * w.frame->linesize[0],
                  image.data() + size_t(y) * spec.width, size_t(spec.width) * 4);
    w.frame->pts = int64_t(k);
    if (!w.Send(w.video, w.videoStream, w.frame)) {
      error = "cannot encode frame " + std::to_string(k);
      return false;
    }
  }
  // Sound that outlasts the pictures is still written in full. Both encoders must be flushed
  // before the trailer, since the trailer ends the file.
  if (!sendAudioUpTo(totalFrames) || !w.Send(w.video, w.videoStream, nullptr) ||
      (withAudio && !w.Send(w.audio, w.audioStream, nullptr)) || av_write_trailer(w.format) < 0) {
    error = "cannot finish the file";
    return false;
  }
  return true;
}

bool ReadVideoInfo(const std::string& path, VideoInfo& info, std::string& error) {
  av_log_set_level(AV_LOG_QUIET);
  // The containers the game's video library opens, and no other.
  AVFormatContext* format = avformat_alloc_context();
  // The context frees this string itself, so it has to be a copy made by FFmpeg's own allocator.
  if (format) format->format_whitelist = av_strdup("matroska,webm,avi,mov,mp4,m4a,3gp,3g2,mj2,ogg");
  // A failed avformat_open_input frees the context and nulls the pointer, and closing a null
  // context does nothing, so one clean-up serves all three failures.
  if (!format || avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    error = "not a video file";
    return false;
  }
  const int v = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const int a = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (v < 0) {
    avformat_close_input(&format);
    error = "no video track";
    return false;
  }
  const AVStream* stream = format->streams[v];
  info.width = stream->codecpar->width;
  info.height = stream->codecpar->height;
  AVRational rate = stream->avg_frame_rate;
  // A stream with no known average rate can have a denominator of 0; the rate is then reported as
  // 0.
  info.fps = rate.den > 0 ? double(rate.num) / rate.den : 0;
  info.audio = "none";
  if (a >= 0) {
    const AVCodecParameters* p = format->streams[a]->codecpar;
    info.audio = std::string(avcodec_get_name(p->codec_id)) + " " + std::to_string(p->sample_rate) +
                 " Hz " + std::to_string(p->ch_layout.nb_channels) + " channels";
  }
  AVPacket* packet = av_packet_alloc();
  info.frames = 0;
  // Pictures are counted as packets of the chosen video stream, without decoding them.
  while (packet && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == v) ++info.frames;
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return true;
}

}  // namespace vidtool
