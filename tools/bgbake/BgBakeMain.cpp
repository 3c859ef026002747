// bgbake: draws the pre-rendered backgrounds of a scene's cameras, packs given ones, and gives
// them back as pictures.
#include <string>
#include <vector>

#include "bgbake/BgBakeCommand.h"

int main(int argc, char** argv) {
  return bgbake::BgBakeCommand(std::vector<std::string>(argv + 1, argv + argc));
}
