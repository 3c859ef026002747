#pragma once
// The `zbf3` command, callable from tests: arguments without the program name.
//   encode IN OUT.zbf3 [--near N] [--far F] [--bias K] [--tolerance T]
//       IN is a 16-bit TGA of depth samples (".tga") or a raw depth file (anything else);
//       the planes (default 100 and 10000) place the samples of a TGA and quantise a raw file
//   decode IN.zbf3 OUT      OUT is a 16-bit TGA of samples (".tga") or a raw depth file
//   smc IN.tga OUT.smc      a shade map from a mask picture (black = shaded)
// Returns the exit status: 0 done, 1 failed (message on stderr), 2 usage.
#include <string>
#include <vector>

namespace zbf3tool {

int Zbf3Command(const std::vector<std::string>& args);

}  // namespace zbf3tool
