// wavgen: writes a 16-bit PCM WAV file of sine notes from a short text score.
#include <string>
#include <vector>

#include "WavGen.h"

int main(int argc, char** argv) {
  return wavgen::WavGenCommand(std::vector<std::string>(argv + 1, argv + argc));
}
