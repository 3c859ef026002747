// rawimg: converts TGA pictures to the bitmap widget's ".raw" pictures and back.
#include <string>
#include <vector>

#include "rawimg/RawImgCommand.h"

int main(int argc, char** argv) {
  return rawimg::RawImgCommand(std::vector<std::string>(argv + 1, argv + argc));
}
