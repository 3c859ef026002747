#pragma once
// Image files by name, and the save screenshots they serve.
//
// For now this is the part of the world engine's image loader that the save screens use: TGA
// files read from disk into a memory image at the file's size and format.
#include <cstdint>

class CImage;

// Loads "<name>.tga" (packed ".tgp" images are not read yet) from the data roots, or from disk
// only with forceDisk, into image, which must be a CMipImage. With flags 3 the image is created at
// the file's size in the file's pixel format. False when the file is missing or damaged.
bool LoadImageFile(const char* name, CImage& image, uint32_t flags, bool forceDisk);

// Gives the save writer its TGA writer and the save reader its screenshot images; start-up calls
// it once.
void InstallSaveScreenshots();
