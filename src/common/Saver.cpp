/*
 * Builds one save archive at a time as indented text, with an optional picture beside it, both
 * under temporary names until the end. Create opens the archive, writes the header and then the
 * picture; sections, blocks and keys follow, and their lines go through WriteSavedLine, which adds
 * the line end and remembers a failure. Close turns the temporary files into the real ones, or
 * removes them if the archive failed. The open file, the indentation and the picture's progress
 * are shared file-level state, so two archives cannot be written side by side.
 */
#include "common/Saver.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "common/File.h"
#include "common/Log.h"
#include "common/System.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

// A new save is written under these names and renamed over the old one when complete.
const char kTempSuffix[] = ".tmp";
constexpr uint32_t kCreateFlags = CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate;

constinit CFile archiveFile;
bool isOpen = false;
bool writeError = false;      // sticky: any failed write fails the Close
bool pictureDone = false;     // the screenshot's temporary file is complete
bool pictureStamped = false;  // it has room for the archive's stamp
int32_t pictureChannel = 0;
uint32_t indent = 0;
uint32_t version = 0;
uint32_t revision = 0;
CSaver::ScreenshotWriter screenshotWriter = nullptr;

// Built on first use: constant-initialised state only above this line.
std::string& Name() {
  static std::string* name = new std::string;
  return *name;
}
// Swaps the three letters of the extension: "G02c.SAV" gives "G02c.tga". It relies on Name already
// ending in a three-letter extension, so Create must have built the name first.
std::string PictureName() { return Name().substr(0, Name().size() - 3) + "tga"; }

const char* BoolText(bool value) { return value ? "true" : "false"; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer);
}

// The host file behind a data name written on a channel: where CFile put it.
std::string HostPathOf(const std::string& name, int32_t channel) {
  // CFile opens data names, while renaming and deleting take host paths, so the path is rebuilt
  // from the channel's root and the name.
  CStrn full = CFile::GetRoot(channel) + name.c_str();
  return platform::ResolveWrite(full.GetBuffer(), false).host;
}

// Writes one line (CR LF added); a failure is remembered until Close.
bool WriteSavedLine(const std::string& line) {
  if (!isOpen || !archiveFile.IsOpen()) return false;
  std::string bytes = line + "\r\n";
  bool ok = archiveFile.Write(bytes.data(), uint32_t(bytes.size()));
  if (!ok) writeError = true;
  return ok;
}

std::string Indentation() { return std::string(indent, ' '); }

bool WriteKey(const char* key, const std::string& values) {
  if (!isOpen) return false;
  std::string line = Indentation() + key + "\t\t" + values;
  // An overlong line is only reported here and still written whole; WriteString, whose text can be
  // cut, shortens it before coming here.
  if (line.size() > CSaver::kMaxLine)
    Trace("** WARNING: CSaver : ligne de la cl\xE9 \"%s\" trop longue (%u caract\xE8res)...\n", key,
          unsigned(line.size()));
  return WriteSavedLine(line);
}

void DeleteTemp(const std::string& name, int32_t channel) {
  platform::DeleteFile(HostPathOf(name + kTempSuffix, channel));
}

constexpr size_t kTgaHeaderSize = 18;
// The array holds five bytes with its NUL, hence sizeof minus 1 where the tag's length is meant; 4
// tag characters and 16 digits make the 20 bytes of kStampSize.
constexpr char kStampTag[] = "SAV ";
constexpr size_t kStampSize = 20;
constexpr size_t kStampDigits = 16;

// Sizes a save archive can have: far beyond any real one, small enough to hash in memory.
constexpr uint64_t kMaxArchive = 256u << 20;

// Writes the stamp of the finished archive into the picture's reserved image id.
bool StampPicture(const std::string& archiveHost, const std::string& pictureHost) {
  // The hash covers the bytes as they lie on disk, so the archive must be closed before this runs
  // and may not change afterwards.
  std::string archive, error;
  if (!platform::ReadWholeHostFile(archiveHost, kMaxArchive, archive, error)) return false;
  // The digits go after the tag, which is already in place.
  const std::string stamp = CSaver::PictureStamp(archive).substr(sizeof kStampTag - 1);
  // OpenExisting keeps the picture's content; only the 16 digits are overwritten, from offset 18 +
  // 4 = 22.
  platform::HostFile* file = platform::CreateFile(pictureHost, platform::kGenericWrite, 0,
                                                  platform::FileCreation::OpenExisting, false);
  if (!file) return false;
  uint32_t written = 0;
  bool ok =
      platform::SetFilePointer(file, int64_t(kTgaHeaderSize + sizeof kStampTag - 1), 0, nullptr) &&
      platform::WriteFile(file, stamp.data(), uint32_t(stamp.size()), &written) &&
      written == stamp.size();
  return platform::CloseFile(file) && ok;
}

// Writes the screenshot under its temporary name in the channel that holds the user folder,
// with room in its image id for the archive's stamp.
bool WritePicture(CImage* image) {
  if (!image || !screenshotWriter) return true;  // no picture to write
  std::ostringstream stream(std::ios::binary);
  screenshotWriter(stream, *image);
  std::string bytes = stream.str();
  // A picture that already has an image id (or is no TGA) goes as it is, without a stamp.
  pictureStamped = bytes.size() >= kTgaHeaderSize && bytes[0] == 0;
  // Byte 0 of a TGA header is the length of the image id that follows the 18 header bytes. The
  // picture grows by 20 bytes, the tag and 16 placeholder zeros, which StampPicture overwrites
  // once the archive is final.
  if (pictureStamped) {
    bytes.insert(kTgaHeaderSize, std::string(kStampTag) + std::string(kStampDigits, '0'));
    bytes[0] = char(kStampSize);
  }
  CFile picture;
  if (!stream || !picture.Open((PictureName() + kTempSuffix).c_str(), kCreateFlags, true))
    return false;
  bool ok = picture.Write(bytes.data(), uint32_t(bytes.size()));
  pictureChannel = picture.GetChannel();
  ok = picture.Close() && ok;
  pictureDone = ok;
  if (!ok) DeleteTemp(PictureName(), pictureChannel);  // no partial picture left behind
  return ok;
}

// A picture that cannot be completed is reported and removed; the save goes on without it.
void DropPicture() {
  Trace(
      "** WARNING: \xE9"
      "chec CSaver::Close() : image \"%s\" non enregistr\xE9"
      "e...\n",
      PictureName().c_str());
  DeleteTemp(PictureName(), pictureChannel);
  pictureDone = false;
}

}  // namespace

std::string CSaver::PictureStamp(const std::string& archiveBytes) {
  // 64-bit FNV-1a: no secret to keep, only two files to match.
  uint64_t hash = 0xCBF29CE484222325ull;
  // Each byte is mixed in before the multiplication, which wraps at 64 bits. PictureMatches
  // recomputes the same value, so changing a constant here would make pictures already stamped
  // mismatch.
  for (unsigned char c : archiveBytes) hash = (hash ^ c) * 0x100000001B3ull;
  char digits[kStampDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llX", static_cast<unsigned long long>(hash));
  return std::string(kStampTag) + digits;
}

bool CSaver::PictureMatches(const std::string& pictureHead, const std::string& archiveBytes) {
  // A head shorter than 38 bytes, an image id of another length or one without the tag counts as
  // unstamped, and unstamped pictures are accepted.
  if (pictureHead.size() < kPictureHeadSize || uint8_t(pictureHead[0]) != kStampSize ||
      pictureHead.compare(kTgaHeaderSize, 4, kStampTag) != 0)
    return true;
  return pictureHead.compare(kTgaHeaderSize, kStampSize, PictureStamp(archiveBytes)) == 0;
}

void CSaver::UserFolderName(char* buffer, uint32_t size, const char* folder, uint32_t user) {
  std::snprintf(buffer, size, "%sUSER%02u", folder, user);
}

void CSaver::ArchiveName(char* buffer, uint32_t size, const char* folder, uint32_t user,
                         uint32_t slot, bool isAutomatic) {
  // With folder "Saves\", user 1 and slot 2 the name is "Saves\USER01\G02c.SAV"; the automatic
  // save gives "Saves\USER01\AUTOc.SAV" and ignores the slot. The folder must bring its own
  // separator.
  if (isAutomatic)
    std::snprintf(buffer, size, "%sUSER%02u\\AUTO%c.SAV", folder, user, kArchiveLetter);
  else
    std::snprintf(buffer, size, "%sUSER%02u\\G%02u%c.SAV", folder, user, slot, kArchiveLetter);
}

bool CSaver::Create(const char* folder, uint32_t user, uint32_t slot, CImage* image,
                    bool isAutomatic) {
  const char* automatic = BoolText(isAutomatic);
  if (isOpen) {
    Trace(
        "** WARNING: CSaver::Create(\"%s\", %u, %u, '%c', %s,) : archive pr\xE9"
        "c\xE9"
        "dente (\"%s\") pas ferm\xE9"
        "e...\n",
        folder, user, slot, kArchiveLetter, automatic, Name().c_str());
    if (!Close())
      Trace(
          "** WARNING: CSaver::Create(\"%s\", %u, %u, '%c', %s,) : impossible de fermer "
          "archive pr\xE9"
          "c\xE9"
          "dente (\"%s\")...\n",
          folder, user, slot, kArchiveLetter, automatic, Name().c_str());
  }
  char name[1024];
  ArchiveName(name, sizeof name, folder, user, slot, isAutomatic);
  Name() = name;
  pictureDone = false;
  if (!archiveFile.Open((Name() + kTempSuffix).c_str(), kCreateFlags, true)) {
    Trace(
        "** WARNING: \xE9"
        "chec CSaver::Create(\"%s\", %u, %u, '%c', %s,) : impossible de cr\xE9"
        "er \"%s\"...\n",
        folder, user, slot, kArchiveLetter, automatic, name);
    return false;
  }
  isOpen = true;
  writeError = false;
  indent = 0;
  int dayOfWeek, day, month, year, hour, minute, second;
  GetUtcTime(dayOfWeek, day, month, year, hour, minute, second);
  // The CR LF inside the text adds to the one WriteSavedLine appends, which leaves a blank line
  // after the signature and after [HEAD].
  WriteSavedLine("TOC_ARC_FILE\r\n");
  WriteSavedLine("[HEAD]\r\n");
  WriteSavedLine(Format("    %s\t%u", "VERSION", version));
  WriteSavedLine(Format("    %s\t%u", "REVISION", revision));
  WriteSavedLine(Format("    %s\t\t%u %u %u %u %u %u %u", "UTC", unsigned(dayOfWeek), unsigned(day),
                   unsigned(month), unsigned(year), unsigned(hour), unsigned(minute),
                   unsigned(second)));
  WriteSavedLine(Format("    %s\t%u", "USER", user));
  if (!isAutomatic) WriteSavedLine(Format("    %s\t%u", "SLOT", slot));

  // Here isOpen is already true, so a failed picture returns false with the archive still open and
  // needing Close; IsOpen tells this from the failure above.
  if (!WritePicture(image)) {
    Trace(
        "** WARNING: \xE9"
        "chec CSaver::Create(\"%s\", %u, %u, '%c', %s,) : impossible de cr\xE9"
        "er \"%s\"...\n",
        folder, user, slot, kArchiveLetter, automatic, PictureName().c_str());
    return false;
  }
  return true;
}

bool CSaver::WriteSection(const char* name) {
  if (!isOpen) return false;
  indent = 4;
  return WriteSavedLine(Format("\r\n[%s]\r\n", name));
}

bool CSaver::BeginBlock() {
  if (!isOpen) return false;
  bool ok = WriteSavedLine("\r\n" + Indentation() + "{");
  // The brace takes the current depth and the keys the next: directly in a section the brace
  // stands at 4 blanks and its keys at 8. The depth grows even if the write failed, so the
  // matching EndBlock still balances.
  indent += 4;
  return ok;
}

bool CSaver::EndBlock() {
  if (!isOpen) return false;
  VX_ASSERT(indent >= 4);
  if (indent < 4) return false;
  indent -= 4;
  return WriteSavedLine(Indentation() + "}");
}

bool CSaver::WriteUInt(const char* key, uint32_t value) {
  return WriteKey(key, Format("%u", value));
}

bool CSaver::WriteUInt2(const char* key, uint32_t value1, uint32_t value2) {
  return WriteKey(key, Format("%u %u", value1, value2));
}

bool CSaver::WriteInt(const char* key, int32_t value) { return WriteKey(key, Format("%d", value)); }

bool CSaver::WriteInt3(const char* key, int32_t value1, int32_t value2, int32_t value3) {
  return WriteKey(key, Format("%d %d %d", value1, value2, value3));
}

bool CSaver::WriteInt4(const char* key, int32_t value1, int32_t value2, int32_t value3,
                       int32_t value4) {
  return WriteKey(key, Format("%d %d %d %d", value1, value2, value3, value4));
}

bool CSaver::WriteBool(const char* key, bool value) { return WriteKey(key, BoolText(value)); }

bool CSaver::WriteBool2(const char* key, bool value1, bool value2) {
  return WriteKey(key, std::string(BoolText(value1)) + " " + BoolText(value2));
}

bool CSaver::WriteString(const char* key, const char* text) {
  if (!isOpen) return false;
  std::string value = text ? text : "";
  bool replaced = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char& c = value[i];
    if (c == '"') {
      c = '\'';
      replaced = true;
    } else if (c == '\r' || c == '\n') {
      c = ' ';
      replaced = true;
    } else if (c == '/' && i + 1 < value.size() && value[i + 1] == '/') {
      // Changing the second slash is enough, since the next step then sees a backslash: "///"
      // becomes "/\/".
      value[i + 1] = '\\';
      replaced = true;
    }
  }
  if (replaced)
    Trace("** WARNING: CSaver::WriteString(\"%s\") : caract\xE8res interdits remplac\xE9s...\n",
          key);
  size_t fixed = indent + std::strlen(key) + 2 + 2;  // the tabs and the quotes
  // With 8 blanks and the key "Name", fixed is 8 + 4 + 2 + 2 = 16 and 1007 characters remain. A
  // key that fills the line by itself leaves room 0 instead of a wrapped subtraction.
  size_t room = fixed < kMaxLine ? kMaxLine - fixed : 0;
  if (value.size() > room) {
    Trace(
        "** WARNING: CSaver::WriteString(\"%s\") : texte de %u caract\xE8res coup\xE9 \xE0 %u...\n",
        key, unsigned(value.size()), unsigned(room));
    value.resize(room);
  }
  return WriteKey(key, "\"" + value + "\"");
}

bool CSaver::Close() {
  if (!isOpen) return false;
  // Cleared first, so every way out leaves no archive open and a second Close returns false.
  isOpen = false;
  indent = 0;
  int32_t channel = archiveFile.GetChannel();
  // The file's Close is called before writeError is looked at, so the file is closed even after a
  // failed write.
  bool ok = archiveFile.Close() && !writeError;
  // The stamp needs the finished archive, still under its temporary name, so it sits between
  // closing and renaming. A failure here costs the picture only.
  if (ok && pictureDone && pictureStamped &&
      !StampPicture(HostPathOf(Name() + kTempSuffix, channel),
                    HostPathOf(PictureName() + kTempSuffix, pictureChannel))) {
    DropPicture();
  }
  // The archive goes first; if it cannot be moved, the picture must not replace the old one
  // either, and both temporary files are removed below.
  if (ok && !platform::MoveFileReplace(HostPathOf(Name() + kTempSuffix, channel),
                                       HostPathOf(Name(), channel)))
    ok = false;
  if (!ok) {
    Trace(
        "** WARNING: \xE9"
        "chec CSaver::Close() : archive \"%s\" non enregistr\xE9"
        "e, sauvegarde pr\xE9"
        "c\xE9"
        "dente conserv\xE9"
        "e...\n",
        Name().c_str());
    DeleteTemp(Name(), channel);
    if (pictureDone) DeleteTemp(PictureName(), pictureChannel);
    pictureDone = false;
    return false;
  }
  // From here the new archive is in place, so a picture that cannot be moved is dropped and the
  // result stays true.
  if (pictureDone &&
      !platform::MoveFileReplace(HostPathOf(PictureName() + kTempSuffix, pictureChannel),
                                 HostPathOf(PictureName(), pictureChannel)))
    DropPicture();
  pictureDone = false;
  return true;
}

void CSaver::Release() {
  if (!isOpen) return;
  Trace(
      "** WARNING: CSaver::Release() : archive \"%s\" rest\xE9"
      "e ouverte...\n",
      Name().c_str());
  // This is a full Close, renaming included, so what was written so far becomes the save.
  Close();
}

// Create copies these numbers into the header, so they must be set before it; a later change
// reaches the next archive only.
void CSaver::SetVersion(uint32_t newVersion, uint32_t newRevision) {
  version = newVersion;
  revision = newRevision;
}

void CSaver::SetScreenshotWriter(ScreenshotWriter writer) { screenshotWriter = writer; }

bool CSaver::IsOpen() { return isOpen; }

const char* CSaver::GetName() { return Name().c_str(); }
