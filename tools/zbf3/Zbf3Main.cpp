// zbf3: packs depth images into packed depth buffers and back, and mask pictures into shade maps.
#include <string>
#include <vector>

#include "zbf3/Zbf3Command.h"

int main(int argc, char** argv) {
  return zbf3tool::Zbf3Command(std::vector<std::string>(argv + 1, argv + argc));
}
