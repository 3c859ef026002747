#pragma once
// Pictures by base name: a packed picture "<name>.tgp" when one can be opened, else a TGA picture
// "<name>.tga" from the first data channel that holds it, and the save screenshots they serve.
#include <cstddef>
#include <cstdint>

class CImage;

// Load flags.
// Create the image (a CMipImage) at the file's size, one level; without it the caller's image
// must already have the file's size (and, for a packed picture, r5g6b5 pixels).
inline constexpr uint32_t kImageCreate = 0x1;
// With kImageCreate: convert to ScreenPixelFormat. Until the display has set that format the
// picture keeps its own.
inline constexpr uint32_t kImageToScreen = 0x2;

// True once a picture is loaded. False, with nothing traced, when neither file exists; false
// with a trace line when the file found is damaged or does not fit the caller's image. With
// forceDisk the archives are not searched. A TGA file that exists but cannot be opened is fatal.
bool LoadImageFile(const char* name, CImage& image, uint32_t flags, bool forceDisk);

// The same for the contents of one file held in memory; name only labels the trace lines.
bool LoadTgpImage(const char* name, const uint8_t* data, size_t size, CImage& image,
                  uint32_t flags);
bool LoadTgaImage(const char* name, const uint8_t* data, size_t size, CImage& image,
                  uint32_t flags);

// Gives the save writer its TGA writer and the save reader its screenshot images; start-up calls
// it once.
void InstallSaveScreenshots();
