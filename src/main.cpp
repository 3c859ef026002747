// The Linux program: takes the platform's own options and hands the rest, as one Windows-style
// command line, to the framework's entry.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppCallbacks.h"
#include "framework/Application.h"
#include "framework/Screenshot.h"
#include "platform/CommandLine.h"
#include "platform/DebugOutput.h"
#include "platform/Drives.h"
#include "platform/Instance.h"
#include "platform/NoCase.h"
#include "platform/Options.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "platform/Startup.h"
#include "platform/input/InputScript.h"

namespace {
// Stands for the module instance handle: only its identity matters.
char moduleInstance;
// The application's callbacks are installed by a static object in a library: this reference
// makes the linker keep it.
[[gnu::used]] const void* const keepApplicationCallbacks = &ApplicationCallbacks;

// The child of `folder` named `name` in any case, as the game's paths find it; empty when none.
std::filesystem::path FindNoCase(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (platform::EqualNoCase(entry.path().filename().string(), name)) return entry.path();
  return {};
}

// Whether the folder holds the game's settings file, System\WENDRIK.INI.
bool IsInstallation(const std::string& folder) {
  const std::filesystem::path system = FindNoCase(folder, "System");
  if (system.empty()) return false;
  const std::filesystem::path ini = FindNoCase(system, "WENDRIK.INI");
  std::error_code ec;
  return !ini.empty() && std::filesystem::is_regular_file(ini, ec);
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  platform::OptionsResult parsed = platform::ParseOptions(arguments, platform::HostEnvironment());
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "wendrik: %s\nTry 'wendrik --help'.\n", parsed.error.c_str());
    return 2;
  }
  const platform::Options& options = parsed.options;
  if (options.help) {
    std::fputs(platform::OptionsHelp().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(platform::VersionText().c_str(), stdout);
    return 0;
  }
  platform::ApplyOptions(options);
  if (options.quiet) {
    platform::SetDebugSinkNull();
    platform::SetConsoleOutput(false);
  }
  // The game sees its installation as drive C:, plus the drives of the drive table.
  std::error_code ec;
  std::string installFolder =
      options.dataDir.empty() ? std::filesystem::current_path(ec).string() : options.dataDir;
  if (!std::filesystem::is_directory(installFolder, ec)) {
    std::fprintf(stderr, "wendrik: no installation folder %s\n",
                 platform::QuoteValue(installFolder).c_str());
    return 2;
  }
  std::string driveError;
  if (!platform::InitDrives(installFolder, driveError)) {
    std::fprintf(stderr, "wendrik: %s\n", driveError.c_str());
    return 2;
  }
  // Without its settings file the game would start on built-in defaults and fail later, far from
  // the cause (an interface template not found); a folder that is no installation is refused here.
  if (const auto drive = platform::GetDrive('C');
      !drive || !drive->mediumPresent || !IsInstallation(drive->hostFolder)) {
    std::fprintf(
        stderr, "wendrik: not a game installation: %s (it has no System\\WENDRIK.INI)\n",
        platform::QuoteValue(drive && drive->mediumPresent ? drive->hostFolder : installFolder)
            .c_str());
    return 2;
  }
  platform::SetCurrentDirectory("C:\\");
  if (std::string error = platform::StartBackends(options); !error.empty()) {
    std::fprintf(stderr, "wendrik: %s\n", error.c_str());
    return 2;
  }
  // The input script's named screenshots go beside the --screenshot picture (or into the current
  // folder); the names cannot leave that folder (platform::IsScreenshotName).
  static bool namedShotFailed = false;
  std::filesystem::path shotFolder = std::filesystem::path(options.screenshot).parent_path();
  platform::SetScreenshotWriter([shotFolder](const std::string& name) {
    std::string path = (shotFolder / (name + ".tga")).string(), reason;
    if (Vexagen::SaveScreenshot(path, &reason)) return;
    std::fprintf(stderr, "wendrik: no screenshot written to %s: %s\n",
                 platform::QuoteValue(path).c_str(), reason.c_str());
    namedShotFailed = true;
  });
  {
    // Every end of the program goes through the terminator: the picture is written there.
    std::string path = options.screenshot;
    platform::SetTerminator([path](int code) {
      // A second copy ends at once, before it shows anything: that is the reason to give, and
      // no picture is owed.
      if (std::string held = platform::MarkerHeldElsewhereIn(); !held.empty()) {
        std::fprintf(stderr,
                     "wendrik: another copy is running (its lock is in '%s'): this one ends\n",
                     held.c_str());
        return;
      }
      bool failed = namedShotFailed;
      std::string reason;
      if (!path.empty() && !Vexagen::SaveScreenshot(path, &reason)) {
        std::fprintf(stderr, "wendrik: no screenshot written to %s: %s\n",
                     platform::QuoteValue(path).c_str(), reason.c_str());
        failed = true;
      }
      // A run asked for a picture that it could not leave has failed.
      if (failed && code == 0) {
        std::fflush(nullptr);
        std::exit(1);
      }
    });
  }

  std::vector<std::string> line{argc > 0 ? argv[0] : "wendrik"};
  line.insert(line.end(), options.game.begin(), options.game.end());
  platform::SetCommandLine(platform::JoinCommandLine(line));
  std::string tail = platform::JoinCommandLine(options.game);
  return Vexagen::WinMain(&moduleInstance, nullptr, tail.c_str(), platform::SW_SHOWNORMAL);
}
