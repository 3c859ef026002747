// spr: packs TGA frames into sprite banks, lists banks and unpacks them.
#include <iostream>
#include <string>
#include <vector>

#include "spr/SprCommand.h"

int main(int argc, char** argv) {
  return sprtool::SprCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
