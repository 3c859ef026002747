// worldcheck: checks a quest's world headless.
#include <string>
#include <vector>

#include "WorldCheck.h"

int main(int argc, char** argv) {
  return worldcheck::WorldCheckCommand(std::vector<std::string>(argv + 1, argv + argc));
}
