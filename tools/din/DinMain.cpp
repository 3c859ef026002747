// din: checks dialogue scripts against their catalog and voice files.
#include <iostream>
#include <string>
#include <vector>

#include "DinCommand.h"
#include "platform/Drives.h"
#include "platform/Path.h"

int main(int argc, char** argv) {
  // The files are named by their host paths: the host's folders are the game's drive C:, as the
  // game's file layer reads only from its drives.
  platform::ClearDrives();
  platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
  platform::SetCurrentDirectory("C:\\");
  return dintool::DinCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
