#pragma once
// What both sound fuzz targets set up once: drive C on the host's root, a private folder for the
// input file (drive C), the virtual clock, the null output and the sound manager open in 2D.
#include <cstddef>
#include <cstdint>
#include <string>

namespace soundfuzz {

// Writes the input to the fuzz folder and returns its game name: C:\input and the extension.
const std::string& WriteInput(const uint8_t* data, size_t size, const char* extension);

// Opens the sound manager on the first call.
void OpenSound();

}  // namespace soundfuzz
