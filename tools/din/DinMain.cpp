// din: checks dialogue scripts against their catalog and voice files.
#include <iostream>
#include <string>
#include <vector>

#include "DinCommand.h"

int main(int argc, char** argv) {
  return dintool::DinCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
