#pragma once
// The `imgcmp` command, callable from tests: arguments without the program name.
//   imgcmp A.tga B.tga [--tolerance N] [--max-differing N] [--diff OUT.tga]
// Returns the exit status, as cmp(1) does: 0 the pictures agree, 1 they differ, 2 trouble (a
// usage error or a picture that cannot be read or written).
#include <string>
#include <vector>

namespace imgcmp {

int ImgCmpCommand(const std::vector<std::string>& arguments);

}  // namespace imgcmp
