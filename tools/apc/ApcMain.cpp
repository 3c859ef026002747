// apc: converts between 16-bit PCM WAV files and APC voice and music files.
#include <string>
#include <vector>

#include "ApcCommand.h"

int main(int argc, char** argv) {
  return apctool::ApcCommand(std::vector<std::string>(argv + 1, argv + argc));
}
