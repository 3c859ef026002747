#pragma once
// CSaver: writes the save archive, one at a time, and the screenshot beside it.
//
//   TOC_ARC_FILE
//
//   [HEAD]
//
//       VERSION<tab>4             header keys (UTC: day of week, day, month, year, h, m, s)
//   ...
//   [Section]                     a section: keys and blocks indented by 4 blanks
//
//       {                         a block: its keys 4 blanks further in
//           Class<tab><tab>"Name"
//       }
//
// Every line ends with CR LF and holds at most 1023 characters. The archive and its picture are
// written under temporary names beside the previous save and take its place only when Close has
// written everything: a failed or interrupted save leaves the previous one whole.
#include <cstdint>
#include <iosfwd>
#include <string>

class CImage;

class CSaver {
 public:
  // Writes the screenshot as an uncompressed TGA (the image module's writer, set at start-up).
  using ScreenshotWriter = void (*)(std::ostream& stream, CImage& image);

  static constexpr char kArchiveLetter = 'c';
  static constexpr uint32_t kMaxLine = 1023;  // characters of a line, CR LF not counted

  // Opens the archive of that user's slot (or the automatic save), writes the signature and the
  // header, then the screenshot. False when the archive cannot be created (nothing is open) or
  // when only the screenshot failed (the archive is open and written as usual).
  static bool Create(const char* folder, uint32_t user, uint32_t slot, CImage* image,
                     bool isAutomatic);
  static bool WriteSection(const char* name);
  static bool BeginBlock();
  static bool EndBlock();
  static bool WriteUInt(const char* key, uint32_t value);
  static bool WriteUInt2(const char* key, uint32_t value1, uint32_t value2);
  static bool WriteInt(const char* key, int32_t value);
  static bool WriteInt3(const char* key, int32_t value1, int32_t value2, int32_t value3);
  static bool WriteInt4(const char* key, int32_t value1, int32_t value2, int32_t value3,
                        int32_t value4);
  static bool WriteBool(const char* key, bool value);
  static bool WriteBool2(const char* key, bool value1, bool value2);
  // A text may not hold a double quote, a line break or "//": they are replaced (with a warning)
  // by an apostrophe, a blank and "/\" so the archive stays readable; a text too long for the
  // line is cut.
  static bool WriteString(const char* key, const char* text);
  // Ends the archive. True only when every line was written and the archive (and its picture)
  // replaced the previous save. False without an open archive.
  static bool Close();
  // At shutdown: closes an archive left open, with a warning.
  static void Release();

  static void SetVersion(uint32_t version, uint32_t revision);
  static void SetScreenshotWriter(ScreenshotWriter writer);
  static bool IsOpen();
  static const char* GetName();  // the archive's name ("" when none was built)

  // The picture beside a save carries in its TGA image-id field a stamp of the archive it was
  // written with ("SAV " and 16 hexadecimal digits of a hash of the archive's bytes), so a
  // picture left from another save (a crash between the two renames) is never shown with it.
  static std::string PictureStamp(const std::string& archiveBytes);
  // Whether a picture (its first bytes: the header and the image id) belongs to the archive: it
  // carries the archive's stamp, or no stamp at all (a picture of a save from before stamps).
  static bool PictureMatches(const std::string& pictureHead, const std::string& archiveBytes);
  static constexpr size_t kPictureHeadSize = 18 + 20;  // TGA header + the stamp

  // "%sUSER%02u", and the archive in it: "\G%02u%c.SAV" or "\AUTO%c.SAV".
  static void UserFolderName(char* buffer, uint32_t size, const char* folder, uint32_t user);
  static void ArchiveName(char* buffer, uint32_t size, const char* folder, uint32_t user,
                          uint32_t slot, bool isAutomatic);
};
