#pragma once
// Profile (.ini) files, with the platform's rules: sections and keys compared without regard to
// case, the first section and key of a name win, values trimmed of blanks and of one pair of
// enclosing quotes. Files are Windows-1252 text; paths go through the resolver. The overlay's copy
// of a file is a layer over the installation's: a key (or section) the copy has wins, one it lacks
// is read from the installation's file, so a copy written by an older installation still sees the
// keys a newer one adds; deleting a key from the copy shows the installation's value again.
// Writing goes into the overlay and replaces its whole file at once (the first write starts from
// the installation's file): it keeps every other line byte for byte, replaces a key's line in
// place, appends a missing key at the end of its section and a missing section at the end of the
// file, with CR LF line ends.
#include <cstdint>

namespace platform {

// Copies at most size - 1 characters of the value (or of the default when the section or key is
// missing; a null default is the empty text) and a terminating zero; returns the count copied.
// A size of 0 copies nothing and gives 0.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                                 char* buffer, uint32_t size, const char* file);
// The value read as an integer (decimal, or hexadecimal after 0x; an optional minus sign; the
// digits up to the first other character; no digits gives 0); the default when the key is
// missing or its value is empty.
uint32_t GetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                              const char* file);
// Writes "key=value"; a null value deletes the key, a null key the whole section, from the file
// the game writes (the installation's own file keeps them). Creates the file.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

}  // namespace platform
