/*
 * Records which icon resource each window has, in a big and a small size, and decodes the TGA
 * picture behind a resource. Setting an icon updates a locked table and then notifies the window
 * code, which can read the new icon back through GetWindowIcon. LoadIconPicture goes from resource
 * to file name, resolved host path, file bytes and finally DecodeIconTga. The decoder collects
 * pixels in stored order first and turns them top row first at the end.
 */
#include "platform/WindowIcon.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/display/Window.h"

namespace platform {

namespace {
// Keyed by window address and size (true = big). The address serves as a key and is not followed,
// so an entry stays until ForgetWindowIcons; a later window at the same address would otherwise
// inherit it.
struct IconTable {
  std::mutex mutex;
  std::map<std::pair<const void*, bool>, int> icons;
};
// Never destroyed: the program's window, a static object, is shown to the backend (its icon
// read here) as it is destroyed at exit.
IconTable& Icons() {
  static IconTable* table = new IconTable;
  return *table;
}

// A TGA file holds an icon's picture with room to spare at any side up to kMaxIconSide.
constexpr uint64_t kMaxIconFile = 1 << 20;

// Little-endian: bytes 2C 01 give 300. The caller must have checked that both bytes exist.
uint16_t Word(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}
}  // namespace

bool HasIconResource(int resourceId) { return resourceId == 102; }

int SetWindowIcon(const void* window, bool big, int resourceId) {
  if (!window || !HasIconResource(resourceId)) return -1;
  int previous = 0;
  {
    // The lock ends with this block, before the notification: the backend may call GetWindowIcon,
    // which takes the same non-recursive mutex.
    IconTable& table = Icons();
    std::lock_guard lock(table.mutex);
    // A missing entry is created as 0, which is then the "none" reported as the previous icon.
    previous = std::exchange(table.icons[{window, big}], resourceId);
  }
  NotifyWindowChanged(window);
  return previous;
}

int GetWindowIcon(const void* window, bool big) {
  IconTable& table = Icons();
  std::lock_guard lock(table.mutex);
  // A find, not operator[], so that asking does not add an entry.
  auto it = table.icons.find({window, big});
  return it == table.icons.end() ? 0 : it->second;
}

void ForgetWindowIcons(const void* window) {
  IconTable& table = Icons();
  std::lock_guard lock(table.mutex);
  table.icons.erase({window, true});
  table.icons.erase({window, false});
}

std::string IconResourceFile(int resourceId) {
  return HasIconResource(resourceId) ? "C:\\SYSTEM\\ICON.TGA" : "";
}

bool LoadIconPicture(int resourceId, IconPicture& picture, std::string& error) {
  // Cleared first, because an empty error with a false result means that there is no picture, not
  // that reading failed.
  error.clear();
  const std::string file = IconResourceFile(resourceId);
  if (file.empty()) return false;
  const Resolved where = ResolveRead(file);
  if (where.error) return false;  // the installation has no picture for it
  std::string bytes;
  if (!ReadWholeHostFile(where.host, kMaxIconFile, bytes, error)) return false;
  if (!DecodeIconTga(bytes, picture, error)) {
    error = "\"" + where.host + "\": " + error;
    return false;
  }
  return true;
}

bool DecodeIconTga(const std::string& bytes, IconPicture& picture, std::string& error) {
  // Emptied up front and filled only after all pixels are read, so a failure leaves no partial
  // picture.
  picture = {};
  if (bytes.size() < 18) {
    error = "not a TGA file (shorter than its header)";
    return false;
  }
  const size_t idLength = uint8_t(bytes[0]);
  const int mapType = uint8_t(bytes[1]);
  const int type = uint8_t(bytes[2]);
  // Counts map entries, each rounded up to whole bytes: 256 entries of 24 bits mean 768 bytes to
  // skip.
  const size_t mapLength = Word(bytes, 5);
  const size_t mapEntryBits = uint8_t(bytes[7]);
  const int width = Word(bytes, 12), height = Word(bytes, 14);
  const int depth = uint8_t(bytes[16]);
  const int descriptor = uint8_t(bytes[17]);
  if ((type != 2 && type != 10) || mapType > 1 || (depth != 24 && depth != 32)) {
    error = "an icon must be a true-colour TGA of 24 or 32 bits (type " + std::to_string(type) +
            ", " + std::to_string(depth) + " bits)";
    return false;
  }
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide) {
    error = "an icon is 1 to " + std::to_string(kMaxIconSide) + " pixels a side, not " +
            std::to_string(width) + " x " + std::to_string(height);
    return false;
  }
  // The image id and a colour map a true-colour picture does not use come before the pixels.
  size_t at = 18 + idLength + (mapType ? mapLength * ((mapEntryBits + 7) / 8) : 0);
  const size_t pixelBytes = size_t(depth) / 8;
  const size_t count = size_t(width) * size_t(height);
  // The low four descriptor bits give the number of alpha bits. With 0 the fourth byte carries no
  // alpha and the pixel is made opaque.
  const bool alpha = depth == 32 && (descriptor & 0x0F) != 0;
  std::vector<uint32_t> stored;
  stored.reserve(count);
  // Bytes are stored blue, green, red, alpha: 10 20 30 in a 24-bit file becomes 0xFF302010.
  auto pixelAt = [&](size_t p) {
    const uint32_t b = uint8_t(bytes[p]), g = uint8_t(bytes[p + 1]), r = uint8_t(bytes[p + 2]);
    const uint32_t a = alpha ? uint8_t(bytes[p + 3]) : 0xFF;
    return a << 24 | r << 16 | g << 8 | b;
  };
  // A raw picture is handled as one literal packet of all pixels. Each coded packet adds at least
  // one pixel, so the loop ends.
  while (stored.size() < count) {
    size_t run = 1, literal = 1;
    bool repeat = false;
    if (type == 10) {
      if (at >= bytes.size()) break;
      const uint8_t header = uint8_t(bytes[at++]);
      // The top bit marks a repeated pixel and the low seven bits hold the count less one: 0x83
      // repeats one pixel 4 times, 0x03 is followed by 4 separate ones.
      repeat = (header & 0x80) != 0;
      (repeat ? run : literal) = (header & 0x7F) + 1u;
      if ((repeat ? run : literal) > count - stored.size()) {
        error = "a run-length packet goes past the picture's end";
        return false;
      }
    } else {
      literal = count;
    }
    const size_t need = (repeat ? 1 : literal) * pixelBytes;
    // Testing `at` first keeps the unsigned subtraction from wrapping round.
    if (at > bytes.size() || bytes.size() - at < need) break;
    if (repeat) {
      stored.insert(stored.end(), run, pixelAt(at));
    } else {
      for (size_t i = 0; i < literal; ++i) stored.push_back(pixelAt(at + i * pixelBytes));
    }
    at += need;
  }
  if (stored.size() < count) {
    error = "the pixels are cut short";
    return false;
  }
  // Stored bottom row first unless the descriptor says top first, left to right unless it says
  // right to left.
  const bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(count);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // In a 32-row picture stored bottom first, output row 0 comes from stored row 31.
      const int sy = topFirst ? y : height - 1 - y, sx = rightFirst ? width - 1 - x : x;
      picture.pixels[size_t(y) * width + x] = stored[size_t(sy) * width + sx];
    }
  return true;
}

}  // namespace platform
