/*
 * Turns a text score into 16-bit sine samples and writes them as a WAV file. WavGenCommand first
 * runs ParseScore over each part of the score to find mistakes in the text, then calls
 * RenderScore, which parses the parts again, has Render make the samples of each and adds them up.
 * Nothing is written until the whole sound exists. Failures travel up as false with a message in
 * error, to which RenderScore adds the part number when there is more than one part.
 */
#include "WavGen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "toolcli/ToolCli.h"

namespace wavgen {

namespace {

constexpr unsigned kRampMs = 5;
// Limits the memory one part can take: 600 seconds of stereo at 96000 Hz are already 115.2 million
// samples.
constexpr double kMaxSeconds = 600.0;

// "A4" to "G#9": the frequency, or 0 when the text is not a note name.
double NoteHertz(const std::string& text) {
  static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (text.size() < 2 || text.size() > 3) return 0.0;
  const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
  if (letter < 'A' || letter > 'G') return 0.0;
  // Semitones count from C because the octave number changes at C, not at A. A sharp or flat may
  // leave the range 0 to 11: Cb4 gives -1 and so the pitch of B3.
  int semitone = kSemitones[letter - 'A'];
  size_t at = 1;
  if (text[at] == '#') {
    ++semitone;
    ++at;
  } else if (text[at] == 'b') {
    --semitone;
    ++at;
  }
  // The octave must be the last character. The length is compared first, so "A#" fails here before
  // text[at] is looked at.
  if (at + 1 != text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return 0.0;
  const int octave = text[at] - '0';
  // Semitones above A4, which is itself 9 above C4. C5 gives 12 + 0 - 9 = 3, so 440 * 2^(3/12) =
  // 523.25 Hz; Eb3 gives -12 + 3 - 9 = -18, so 155.56 Hz.
  const int fromA4 = (octave - 4) * 12 + semitone - 9;
  return 440.0 * std::pow(2.0, fromA4 / 12.0);
}

// A whole unsigned number in [low, high].
bool ParseUnsigned(const std::string& text, unsigned low, unsigned high, unsigned& out) {
  // Nine digits stay below 2^32, so strtoul cannot overflow even where unsigned long has 32 bits.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
  if (value < low || value > high) return false;
  out = unsigned(value);
  return true;
}

// The character check keeps out forms strtod would take, such as signs, exponents, "inf" and
// "nan". Zero is refused, as is a lone dot, which converts to 0; a rest has to be written as r.
bool ParseHertz(const std::string& text, double& out) {
  if (text.empty() || text.size() > 12) return false;
  bool dot = false;
  for (char c : text) {
    if (c == '.' && !dot) {
      dot = true;
    } else if (!std::isdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  out = std::strtod(text.c_str(), nullptr);
  return out > 0.0;
}

}  // namespace

bool ParseScore(const std::string& score, std::vector<Event>& events, std::string& error) {
  events.clear();
  size_t at = 0;
  while (at < score.size()) {
    const size_t start = score.find_first_not_of(" \t\r\n,", at);
    if (start == std::string::npos) break;
    size_t end = score.find_first_of(" \t\r\n,", start);
    if (end == std::string::npos) end = score.size();
    const std::string token = score.substr(start, end - start);
    at = end;
    std::vector<std::string> parts;
    // Empty pieces are kept, so "A4/400/" has three parts and fails on its empty level instead of
    // passing as two.
    for (size_t p = 0;;) {
      const size_t slash = token.find('/', p);
      parts.push_back(token.substr(p, slash == std::string::npos ? std::string::npos : slash - p));
      if (slash == std::string::npos) break;
      p = slash + 1;
    }
    Event event;
    // Returns false so that a caller can report and leave in one statement. The number in the
    // message counts from 1: events holds only the events accepted so far.
    const auto bad = [&](const std::string& what) {
      error =
          "event " + std::to_string(events.size() + 1) + " " + toolcli::Quote(token) + ": " + what;
      return false;
    };
    if (parts.size() < 2 || parts.size() > 3) return bad("expected PITCH/LENGTH[/LEVEL]");
    if (parts[0] == "r" || parts[0] == "R") {
      // Note names are tried before plain frequencies. The two cannot be confused, since a name
      // starts with a letter and a frequency with a digit or a dot.
      event.hertz = 0.0;
    } else if (double hz = NoteHertz(parts[0]); hz > 0.0) {
      event.hertz = hz;
    } else if (!ParseHertz(parts[0], event.hertz)) {
      return bad("pitch is not a note name, a frequency or r");
    }
    if (!ParseUnsigned(parts[1], 1, 60000, event.milliseconds))
      return bad("length is not 1 to 60000 milliseconds");
    if (parts.size() == 3 && !ParseUnsigned(parts[2], 0, 100, event.level))
      return bad("level is not 0 to 100");
    events.push_back(event);
  }
  if (events.empty()) {
    error = "the score holds no event";
    return false;
  }
  return true;
}

// Checks rate, pitches and total length before it touches out, so a refused call leaves the old
// sound in place. Levels must be 0 to 100, as ParseScore ensures, for the samples to fit 16 bits.
bool Render(const std::vector<Event>& events, unsigned rate, bool stereo, apctool::PcmSound& out,
            std::string& error) {
  if (rate < 8000 || rate > 96000) {
    error = "rate " + std::to_string(rate) + " is not 8000 to 96000";
    return false;
  }
  double seconds = 0.0;
  for (const Event& e : events) {
    seconds += e.milliseconds / 1000.0;
    // A sine at or above half the sampling rate cannot be represented: at 22050 Hz a pitch must
    // stay below 11025 Hz. A rest passes with its 0.
    if (e.hertz >= rate / 2.0) {
      error = "a pitch of " + std::to_string(e.hertz) + " Hz is not below half the rate";
      return false;
    }
  }
  if (seconds > kMaxSeconds) {
    error = "the score lasts more than ten minutes";
    return false;
  }
  out.channels = stereo ? 2 : 1;
  out.rate = rate;
  out.samples.clear();
  for (const Event& e : events) {
    // Multiplied in 64 bits because 60000 ms at 96000 Hz is 5.76 billion before the division. A
    // note of 400 ms at 22050 Hz gets 8820 frames.
    const size_t frames = size_t(uint64_t(e.milliseconds) * rate / 1000);
    // Five milliseconds at 22050 Hz make 110 frames; a note of 8 frames gets a ramp of 4 instead.
    // The lower limit of 1 keeps the divisions below away from zero.
    const size_t ramp =
        std::min<size_t>(size_t(kRampMs) * rate / 1000, std::max<size_t>(frames / 2, 1));
    const double amplitude = 32767.0 * e.level / 100.0;
    for (size_t i = 0; i < frames; ++i) {
      const size_t fromEnd = frames - 1 - i;
      // Rises from 0, stays at 1 and falls back to 0 on the last frame. With 8 frames and a ramp
      // of 4 the factors are 0, 0.25, 0.5, 0.75, 0.75, 0.5, 0.25, 0.
      const double envelope =
          std::min({1.0, double(i) / double(ramp), double(fromEnd) / double(ramp)});
      const double phase = 2.0 * std::numbers::pi * e.hertz * double(i) / rate;
      // Samples are interleaved, left then right; channel 1 subtracts pi / 2 from the phase. A
      // rest still pushes zeros for each channel, which keeps later events at their time.
      for (int c = 0; c < out.channels; ++c) {
        const double v =
            e.hertz > 0.0 ? amplitude * envelope * std::sin(phase - c * std::numbers::pi / 2) : 0.0;
        out.samples.push_back(int16_t(std::lround(v)));
      }
    }
  }
  return true;
}

bool RenderScore(const std::string& score, unsigned rate, bool stereo, apctool::PcmSound& out,
                 std::string& error) {
  out = apctool::PcmSound();
  // Sums are kept in 32 bits, since two parts can pass the 16-bit range before the clamp: 30000 +
  // 10000 is held as 40000 and only then cut to 32767.
  std::vector<int32_t> mix;
  size_t part = 0;
  for (size_t at = 0;; ++part) {
    const size_t bar = score.find('|', at);
    const std::string text =
        score.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    std::vector<Event> events;
    apctool::PcmSound sound;
    // A part with no event fails in ParseScore, so a score that ends in '|' is refused.
    if (!ParseScore(text, events, error) || !Render(events, rate, stereo, sound, error)) {
      if (score.find('|') != std::string::npos)
        error = "part " + std::to_string(part + 1) + ": " + error;
      return false;
    }
    // Grows to the longest part so far. Rate and channel count are the same for all parts, so
    // equal indexes mean equal times.
    if (sound.samples.size() > mix.size()) mix.resize(sound.samples.size(), 0);
    for (size_t i = 0; i < sound.samples.size(); ++i) mix[i] += sound.samples[i];
    out.channels = sound.channels;
    out.rate = sound.rate;
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  out.samples.resize(mix.size());
  for (size_t i = 0; i < mix.size(); ++i)
    out.samples[i] = int16_t(std::clamp(mix[i], -32767, 32767));
  return true;
}

namespace {

const toolcli::Command kCommand{
    "wavgen",
    "usage: wavgen OUT.wav [--rate R] [--stereo] SCORE\n",
    "Writes a 16-bit PCM WAV file of sine notes. SCORE lists events separated by blanks or\n"
    "commas, each PITCH/LENGTH[/LEVEL]: PITCH is a note name (A4 = 440 Hz, C#5, Eb3), a\n"
    "frequency in Hz or r for a rest; LENGTH is in milliseconds; LEVEL is a percent of full\n"
    "scale (default 50). Notes start and end with 5 ms ramps; in stereo the right channel lags\n"
    "the left by a quarter period. Parts separated by '|' play together, mixed (a melody and its\n"
    "bass line). OUT may be '-' for standard output.\n"
    "Example: wavgen theme.wav --stereo \"C4/400 E4/400 G4/400/70 r/200 C5/800/60 | "
    "C3/2000/30\"\n\n"
    "Options:\n"
    "  --rate R    samples per second, 8000 to 96000 (default 22050)\n"
    "  --stereo    two channels (default mono)\n",
    {{"--rate", "R"}, {"--stereo", ""}}};

}  // namespace

int WavGenCommand(const std::vector<std::string>& arguments) {
  toolcli::Args args;
  if (int done = toolcli::Parse(kCommand, arguments, args); done >= 0) return done;
  if (args.operands.size() != 2)
    return toolcli::UsageError(kCommand,
                               args.operands.size() < 2 ? "missing operand" : "too many operands");
  // ParseUnsigned leaves this default alone when the option is absent or refused.
  unsigned rate = 22050;
  if (args.Has("--rate") && !ParseUnsigned(args.Value("--rate"), 8000, 96000, rate))
    return toolcli::UsageError(
        kCommand, "--rate " + toolcli::Quote(args.Value("--rate")) + " is not 8000 to 96000");
  std::string error;
  // A score that does not parse is a usage error; one that parses but cannot be rendered fails.
  const std::string& score = args.operands[1];
  // Only the verdict matters in this pass; the events are dropped and RenderScore parses them
  // again.
  for (size_t at = 0;;) {
    const size_t bar = score.find('|', at);
    std::vector<Event> events;
    if (!ParseScore(score.substr(at, bar == std::string::npos ? std::string::npos : bar - at),
                    events, error))
      return toolcli::UsageError(kCommand, error);
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  apctool::PcmSound sound;
  if (!RenderScore(score, rate, args.Has("--stereo"), sound, error))
    return toolcli::Fail("wavgen", error);
  if (!toolcli::WriteOutput(args.operands[0], apctool::WriteWav(sound), error))
    return toolcli::Fail("wavgen", error);
  return 0;
}

}  // namespace wavgen
