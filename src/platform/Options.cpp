/*
 * Turns command-line arguments and environment variables into one Options value, using a table
 * whose rows carry names, help text and the function that checks and stores a value. ParseOptions
 * walks the arguments, fills in from the environment what they left out, and last decides whether
 * the run must be headless. It stops at the first error, which comes back as text. The option
 * lists in the help are built from the same table, so a new row reaches parsing and help together.
 * ApplyOptions then stores the result for the process and sets clock and date to match.
 */
#include "platform/Options.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"
#include "platform/DateTime.h"

#ifndef WENDRIK_VERSION
// The build may define this; it must be a string, as VersionText joins it to a std::string.
#define WENDRIK_VERSION "0"
#endif

namespace platform {

std::string QuoteValue(const std::string& value) {
  // Limits input bytes, not output: one byte may become four characters, so 60 bytes can take up
  // 240.
  constexpr size_t kShown = 60;
  std::string out = "'";
  for (size_t i = 0; i < value.size() && i < kShown; ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    // The backslash is escaped too, as \x5C, so that a \x in the output can only mean an escaped
    // byte. A newline, 0x0A, takes the hex digits at 0 and 10 and gives \x0A.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += char(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (value.size() > kShown) out += "...";
  return out + "'";
}

namespace {

// Applies a value to the options; returns an error text, empty when the value is good.
using Setter = std::string (*)(Options& options, const std::string& value);

// A null valueName matters in parsing as well as in the help: such a row gets "1" when given bare
// and does not consume the next argument.
struct OptionRow {
  const char* name;         // on the command line, after "--"
  const char* valueName;    // null for a switch (which may still be given "=0" or "=1")
  const char* environment;  // the variable giving the same, or null
  const char* help;
  Setter set;
};

// A switch is on or off by 1 or 0, the one spelling the help and the messages show.
std::string SetSwitch(bool& field, const std::string& value) {
  if (value != "0" && value != "1") return "expects 0 or 1, not " + QuoteValue(value);
  field = value == "1";
  return {};
}

std::string SetCount(int& field, const std::string& value) {
  constexpr long kMax = 1000000000;
  // Digits only, so signs and spaces fail. Ten characters are enough for kMax; longer input is
  // turned away before strtol sees it, so "00000000005", with eleven, is refused though its value
  // is 5.
  bool digits = !value.empty() && value.size() <= 10 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  long n = digits ? std::strtol(value.c_str(), nullptr, 10) : 0;
  // Zero is refused because in the frames and threads fields it stands for no count given.
  if (n < 1 || n > kMax) return "expects a positive whole number, not " + QuoteValue(value);
  field = int(n);
  return {};
}

// Row order is the order of the help and of reading the environment. The setters capture nothing,
// which lets them convert to plain function pointers; those that return both a literal and {} must
// spell out their return type.
const OptionRow kOptions[] = {
    {"headless", nullptr, "WENDRIK_HEADLESS",
     "run without a window: virtual clock, no display, no sound output",
     [](Options& o, const std::string& v) { return SetSwitch(o.headless, v); }},
    {"frames", "N", "WENDRIK_FRAMES",
     "end the run after N frames (a headless run without it ends after 600)",
     [](Options& o, const std::string& v) { return SetCount(o.frames, v); }},
    {"screenshot", "FILE", "WENDRIK_SCREENSHOT",
     "at the end of the run, save the last presented frame as a TGA picture in FILE; the input "
     "script's 'screenshot NAME' statements save theirs as NAME.tga in FILE's folder",
     [](Options& o, const std::string& v) -> std::string {
       if (v.empty()) return "expects a file name";
       o.screenshot = v;
       return {};
     }},
    {"display-format", "FMT", "WENDRIK_DISPLAY_FORMAT",
     "16-bit format of the display modes: r5g6b5 (default) or r5g5b5",
     [](Options& o, const std::string& v) -> std::string {
       if (v != "r5g6b5" && v != "r5g5b5") return "expects r5g6b5 or r5g5b5, not " + QuoteValue(v);
       o.displayFormat = v;
       return {};
     }},
    {"data", "DIR", "WENDRIK_DATA_DIR",
     "the installation folder, which holds System\\WENDRIK.INI, seen by the game as drive C: "
     "(default: the current folder)",
     [](Options& o, const std::string& v) -> std::string {
       if (v.empty()) return "expects a folder";
       o.dataDir = v;
       return {};
     }},
    {"hal", nullptr, "WENDRIK_HAL", "offer the 3D hardware device (--hal=0: a machine without one)",
     [](Options& o, const std::string& v) { return SetSwitch(o.hal, v); }},
    {"input", "FILE", "WENDRIK_INPUT",
     "play the input script FILE (keys, mouse, window events), one step per input pass; the "
     "run quits when it ends. Its first steps go to the start-up videos (a key skips one): a "
     "script written for the game needs --no-logos",
     [](Options& o, const std::string& v) -> std::string {
       if (v.empty()) return "expects a file name";
       o.input = v;
       return {};
     }},
    {"fullscreen", nullptr, "WENDRIK_FULLSCREEN",
     "show the window full screen (the picture scaled, its proportions kept)",
     [](Options& o, const std::string& v) { return SetSwitch(o.fullScreen, v); }},
    {"quiet", nullptr, "WENDRIK_QUIET",
     "write no trace on standard error and no diagnostic lines on standard output (errors are "
     "still written)",
     [](Options& o, const std::string& v) { return SetSwitch(o.quiet, v); }},
    {"no-logos", nullptr, "WENDRIK_NO_LOGOS",
     "do not play the start-up videos (for runs whose input script is written for the game: "
     "the videos' own input passes would take its first steps)",
     [](Options& o, const std::string& v) { return SetSwitch(o.noLogos, v); }},
    {"audio", "OUT", "WENDRIK_AUDIO",
     "sound output: sdl (the default in a window; the null output when it cannot open), null "
     "(no device, mixed as the clock runs: the headless default) or none (no sound device)",
     [](Options& o, const std::string& v) -> std::string {
       if (v != "sdl" && v != "null" && v != "none")
         return "expects sdl, null or none, not " + QuoteValue(v);
       o.audio = v;
       return {};
     }},
    {"audio-capture", "FILE", "WENDRIK_AUDIO_CAPTURE",
     "write what the null sound output mixes to the WAV file FILE",
     [](Options& o, const std::string& v) -> std::string {
       if (v.empty()) return "expects a file name";
       o.audioCapture = v;
       return {};
     }},
    {"threads", "N", "WENDRIK_THREADS",
     "draw the 3D pictures with N threads (default: one per processor core); the picture is "
     "the same for every N",
     [](Options& o, const std::string& v) -> std::string {
       constexpr int kMaxThreads = 256;
       // SetCount stores the number before the cap is tested, so 300 is already in the field when
       // it is refused; zero puts the default back.
       std::string error = SetCount(o.threads, v);
       if (error.empty() && o.threads > kMaxThreads) {
         o.threads = 0;
         return "expects at most 256 threads, not " + QuoteValue(v);
       }
       return error;
     }},
    {"help", nullptr, nullptr, "show this help and quit (also -h)",
     [](Options& o, const std::string& v) { return SetSwitch(o.help, v); }},
    {"version", nullptr, nullptr, "show the version and quit",
     [](Options& o, const std::string& v) { return SetSwitch(o.version, v); }},
};

// Matches the whole name, case included. The pointer leads into kOptions itself, so ParseOptions
// can tell rows apart by address.
const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

bool& WindowBackendFlag() {
  static bool available = false;
  return available;
}

Options& TheOptions() {
  static Options options;
  return options;
}

}  // namespace

EnvironmentLookup HostEnvironment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// On an error the options hold whatever was set before it, so callers must look at the error
// first. Asking for help does not stop the parsing: a bad argument after -h is still reported.
OptionsResult ParseOptions(const std::vector<std::string>& arguments,
                           const EnvironmentLookup& environment) {
  OptionsResult result;
  Options& options = result.options;

  // The command line is read first: an option it gives wins, and its variable is then not read at
  // all (a bad value left in the environment does not fail a run that overrides it).
  std::vector<const OptionRow*> given;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // After the first "--" everything goes to the game unread, a second "--" included.
    if (optionsEnded) {
      options.game.push_back(argument);
      continue;
    }
    if (argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
      result.error = "unexpected argument " + QuoteValue(argument) +
                     " (the program takes options only; arguments for the game go after --)";
      return result;
    }
    // Must come before the name lookup, which would take this for an option with an empty name.
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // The first "=" splits, so a value may contain more of them. In "--frames=10" it is at 8, and
    // 8 - 2 gives the six letters of the name. The leading dashes keep the position at 2 or above,
    // so the subtraction cannot wrap.
    size_t equals = argument.find('=');
    std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRow* row = FindOption(name);
    if (!row) {
      result.error = "unknown option " + QuoteValue(argument);
      return result;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = argument.substr(equals + 1);
    } else if (row->valueName) {
      if (i + 1 >= arguments.size()) {
        result.error = "--" + name + " needs a value (" + row->valueName + ")";
        return result;
      }
      // Taken as it stands, even if it begins with "--"; the increment keeps the loop from reading
      // it again.
      value = arguments[++i];
    } else {
      // A bare switch leaves the next argument alone: "--hal 0" turns hal on and then fails on
      // "0", while "--hal=0" turns it off.
      value = "1";
    }
    // A repeated option comes here again, so its last value wins. An empty "--frames=" also
    // arrives and is refused by the setter.
    std::string error = row->set(options, value);
    if (!error.empty()) {
      result.error = "--" + name + " " + error;
      return result;
    }
    given.push_back(row);
  }

  for (const OptionRow& row : kOptions) {
    if (!row.environment) continue;
    if (std::find(given.begin(), given.end(), &row) != given.end()) continue;
    std::optional<std::string> value = environment(row.environment);
    // An empty variable counts as unset; passed on, it would be refused by the setter.
    if (!value || value->empty()) continue;
    std::string error = row.set(options, *value);
    if (!error.empty()) {
      result.error = std::string(row.environment) + " " + error;
      return result;
    }
  }

  bool display = false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    std::optional<std::string> value = environment(name);
    if (value && !value->empty()) display = true;
  }
  // Comes after both sources so that neither can override it: without a display or a window
  // backend, even "--headless=0" gives a headless run.
  if (!display || !WindowBackendAvailable()) options.headless = true;
  return result;
}

std::string OptionsHelp() {
  std::string text =
      "Usage: wendrik [OPTION]... [-- GAME ARGUMENT...]\n"
      "Runs the game. Options of the program (the game itself takes none):\n";
  for (const OptionRow& row : kOptions) {
    std::string left = std::string("  --") + row.name;
    if (row.valueName) left += std::string(" ") + row.valueName;
    // Help text starts after 22 characters, with at least one space before it. "  --display-format
    // FMT" is exactly 22 long, so its help moves to the next line.
    if (left.size() < 22)
      left.resize(22, ' ');
    else
      left += "\n" + std::string(22, ' ');
    text += left + row.help + "\n";
  }
  text += "Environment (the command line wins):\n";
  for (const OptionRow& row : kOptions) {
    if (!row.environment) continue;
    // A switch is shown with "=1", other options with their value name. "
    // WENDRIK_SCREENSHOT=FILE" is 25 long and wraps as above.
    std::string left = std::string("  ") + row.environment + (row.valueName ? "=" : "=1");
    if (row.valueName) left += row.valueName;
    if (left.size() < 22)
      left.resize(22, ' ');
    else
      left += "\n" + std::string(22, ' ');
    text += left + "as --" + row.name + "\n";
  }
  // Fixed text: these variables have no row in kOptions, so a change to them must be made here by
  // hand.
  text +=
      "Other variables:\n"
      "  WENDRIK_DATA_HOME     the overlay folder where everything the game writes goes\n"
      "                        (default $XDG_DATA_HOME/wendrik, else ~/.local/share/wendrik)\n"
      "  WENDRIK_DRIVE_TABLE   a file of more drives, one per line:\n"
      "                        <letter>: <fixed|cdrom|removable>[,direct] [label] = <folder>\n"
      "  WENDRIK_DRIVES        the same entries, separated by ';'\n"
      "  WENDRIK_REGISTRY      the registry store (default <overlay>/registry.txt)\n"
      "  WENDRIK_RUNTIME_DIR   the folder of the single-instance lock\n"
      "                        (default $XDG_RUNTIME_DIR, else /tmp/wendrik-<uid>)\n"
      "  WENDRIK_HOST_VERSION  the Windows version the game is told, e.g. 'nt 5.0.2195', 'none'\n"
      "  WENDRIK_TZ_OFFSET     minutes east of UTC (default: the host's zone)\n"
      "  WENDRIK_DATE_FORMAT   date pattern (default dd/MM/yy)\n"
      "  WENDRIK_TIME_FORMAT   time pattern (default HH:mm:ss)\n"
      "  WENDRIK_CPU           the processor the engine sees: a preset (host, none, 486, pentium,\n"
      "                        pentium-mmx, pentium2, pentium3, pentium4, k6-2, k6-3d, athlon, "
      "...)\n"
      "                        or vendor:family:model:stepping:features-hex[:nosse]\n"
      "  WENDRIK_DIRECTX       the DirectX version presented: 0, 1, 2, 3, 5, 6, 6.1 or 7 "
      "(default)\n"
      "  WENDRIK_FALLBACK_FONT a font file for faces no game font provides\n"
      "  WENDRIK_SOUND_DEBUG=1 the sound library's trace lines\n"
      "Without a display (neither DISPLAY nor WAYLAND_DISPLAY) the run is headless.\n";
  return text;
}

std::string VersionText() { return std::string("wendrik ") + WENDRIK_VERSION + "\n"; }

void ApplyOptions(const Options& options) {
  // Replaces all the options at once. Clock and date are set on either path below, so a later call
  // with a window undoes a headless one.
  TheOptions() = options;
  SetClockMode(options.headless ? ClockMode::Virtual : ClockMode::Real);
  // The date stands still in a headless run, so what is seeded from it (the puzzles' draws) and
  // what shows it (the saves' dates) come out the same in every run.
  if (options.headless)
    SetTimeSource([] { return kHeadlessDateMs; });
  else
    SetTimeSource(nullptr);
}

// Gives the defaults until ApplyOptions runs. The reference is to the one shared object, so a
// later ApplyOptions changes what its holders see.
const Options& CurrentOptions() { return TheOptions(); }

void SetWindowBackendAvailable(bool available) { WindowBackendFlag() = available; }
bool WindowBackendAvailable() { return WindowBackendFlag(); }

}  // namespace platform
