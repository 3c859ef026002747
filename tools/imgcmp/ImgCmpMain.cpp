// imgcmp: compares two TGA pictures within a per-channel tolerance.
#include <string>
#include <vector>

#include "imgcmp/ImgCmpCommand.h"

int main(int argc, char** argv) {
  return imgcmp::ImgCmpCommand(std::vector<std::string>(argv + 1, argv + argc));
}
