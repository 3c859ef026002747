#pragma once
// Options of the Linux program itself (the game takes none): from the command line and from
// environment variables, the command line winning. Each option is one row of a table in
// Options.cpp: a new option adds a field here and a row there.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A headless run given no frame count ends after this many frames.
constexpr int kDefaultHeadlessFrames = 600;

struct Options {
  bool headless = false;   // --headless, WENDRIK_HEADLESS
  int frames = 0;          // --frames, WENDRIK_FRAMES; 0 = not given
  bool help = false;       // --help
  bool version = false;    // --version
  std::string screenshot;  // --screenshot, WENDRIK_SCREENSHOT: TGA of the last frame at exit
  std::string displayFormat = "r5g6b5";  // --display-format, WENDRIK_DISPLAY_FORMAT
  std::string dataDir;       // --data, WENDRIK_DATA_DIR: the installation folder (drive C:)
  bool hal = true;           // --hal, WENDRIK_HAL: the machine offers a 3D hardware device
  std::string input;         // --input, WENDRIK_INPUT: input script played pass by pass
  bool fullScreen = false;   // --fullscreen, WENDRIK_FULLSCREEN: the window fills the screen
  bool quiet = false;        // --quiet, WENDRIK_QUIET: no trace on standard error
  std::string audio;         // --audio, WENDRIK_AUDIO: sdl, null or none; empty = default
  std::string audioCapture;  // --audio-capture, WENDRIK_AUDIO_CAPTURE: WAV of the null output
  int threads = 0;  // --threads, WENDRIK_THREADS: threads of the 3D device; 0 = the machine's cores
  bool noLogos = false;  // --no-logos, WENDRIK_NO_LOGOS: the start-up videos are not played
  std::vector<std::string> game;  // the arguments left for the game, in order

  // The frame limit of the run: the count given, else kDefaultHeadlessFrames when headless,
  // else 0 (no limit).
  int FrameLimit() const { return frames > 0 ? frames : headless ? kDefaultHeadlessFrames : 0; }
};

struct OptionsResult {
  Options options;
  std::string error;  // empty when the options are valid
};

// Reads an environment variable (nullopt when unset); tests pass their own.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;
EnvironmentLookup HostEnvironment();

// Parses the program's arguments (without the program name). Options start with "--" and take
// their value as "--name value" or "--name=value"; "-h" is "--help"; "--" ends the options and
// what follows is left for the game; any other argument before it is an error. Without a display
// (no DISPLAY nor WAYLAND_DISPLAY) or without a window backend the run is headless.
OptionsResult ParseOptions(const std::vector<std::string>& arguments,
                           const EnvironmentLookup& environment);

// A bad value as messages show it: quoted, cut to 60 characters, bytes outside printable ASCII
// as \xNN, so a megabyte of binary never reaches the terminal.
std::string QuoteValue(const std::string& value);

// The text of --help.
std::string OptionsHelp();
// The text of --version.
std::string VersionText();

// The system date of a headless run, which does not move: 2000-01-01 12:00:00 UTC.
constexpr int64_t kHeadlessDateMs = 946728000000;
// Makes the options those of the process: a headless run uses the virtual clock and the fixed
// date above.
void ApplyOptions(const Options& options);
const Options& CurrentOptions();

// A backend that can open a real window declares itself before the options are parsed.
void SetWindowBackendAvailable(bool available);
bool WindowBackendAvailable();

}  // namespace platform
