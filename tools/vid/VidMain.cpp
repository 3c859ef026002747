// vid: makes videos and describes them.
#include <string>
#include <vector>

#include "VidCommand.h"

int main(int argc, char** argv) {
  return vidtool::VidCommand(std::vector<std::string>(argv + 1, argv + argc));
}
