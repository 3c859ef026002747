/*
 * Reads one saved archive, a text of [section] headers, key lines and brace blocks, through a line
 * parser. Open loads it, checks its signature and head, and leaves the parser inside section
 * "Int"; Close drops the parser and the picture. In between, FindSection places the read position,
 * ReadKey and FindKey look ahead from it without moving it, and NextKey, NextObject and SkipBlock
 * consume lines. All of them share one State object, so a single archive can be open at a time.
 * Shoot also needs the image functions registered beforehand through SetImageServices.
 */
#include "common/Restore.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/File.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "common/System.h"

namespace {

// Close clears only the parser and the image. The name, the head values and the image functions
// outlive it and stay until they are set again.
struct State {
  CRestore::CRP* parser = nullptr;
  CStrn name;
  uint32_t version = 0, revision = 0, user = 0, slot = 0;
  uint32_t utc[7] = {};
  CStrn localDate, localTime;
  uint32_t quest = 0, chapt = 0;
  CImage* image = nullptr;
  CRestore::NewImageFn newImage = nullptr;
  CRestore::DeleteImageFn deleteImage = nullptr;
  CRestore::LoadImageFileFn loadImageFile = nullptr;
};
// Built on the first call and never deleted, so it can still be used while other static objects
// are being destroyed at exit.
State& S() {
  static State* state = new State;
  return *state;
}

// Reads up to `limit` bytes of a file from the disk roots; false when it cannot be opened.
bool ReadHead(const CStrn& name, size_t limit, std::string& bytes) {
  CFile file;
  uint32_t length = 0;
  if (!file.Open(name.GetBuffer(), CFile::kAccessRead | CFile::kShareRead, true) ||
      !file.GetLength(length))
    return false;
  bytes.resize(std::min<size_t>(length, limit));
  // An empty file counts as read, with no call to Read. A failed read gives false, just like a
  // failed open.
  return bytes.empty() || file.Read(bytes.data(), uint32_t(bytes.size()));
}

// A picture that carries another archive's stamp is not this save's. A missing picture or
// archive is left to the loader, which reports it.
bool PictureBelongs(const CStrn& archiveName, const CStrn& pictureName) {
  std::string head, archive;
  // Caps the memory taken at 256 MiB; of a longer archive only that leading part is compared with
  // the picture's head.
  constexpr size_t kMaxArchive = 256u << 20;
  if (!ReadHead(pictureName, CSaver::kPictureHeadSize, head) ||
      !ReadHead(archiveName, kMaxArchive, archive))
    return true;
  return CSaver::PictureMatches(head, archive);
}

// Kinds of archive line, by their first character.
bool IsSection(const char* line) { return line[0] == '['; }
bool IsBlockStart(const char* line) { return line[0] == '{'; }
bool IsBlockEnd(const char* line) { return line[0] == '}'; }

// Blank, tab, LF, VT, FF and CR: the same set the parser trims from its lines.
bool IsRestoreBlank(char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The next cleaned line of the open archive into line (kLineSize characters).
bool ReadLine(char* line) { return S().parser && S().parser->ReadLine(line, CRestore::kLineSize); }

const char* RestoredBoolText(bool value) { return value ? "true" : "false"; }

// Decimal digits from text, held within 32 bits.
uint32_t Decimal(const char* text, bool& negative) {
  // The sign is only reported through negative; the result is the magnitude, and the caller
  // applies the sign.
  negative = *text == '-';
  if (negative) ++text;
  uint64_t value = 0;
  for (; IsDecimalDigit(*text); ++text) {
    value = value * 10 + uint64_t(*text - '0');
    // Clamping inside the loop keeps the next step (at most 4294967295 * 10 + 9) far within 64
    // bits, so a digit run of any length ends at 4294967295.
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  return uint32_t(value);
}

// Whether the decimal digits of text go beyond 32 bits.
bool DecimalOverflows(const char* text) {
  // Needed beside Decimal because its clamped result looks the same for 4294967295 and for
  // 5000000000.
  uint64_t value = 0;
  for (; IsDecimalDigit(*text); ++text) {
    value = value * 10 + uint64_t(*text - '0');
    if (value > UINT32_MAX) return true;
  }
  return false;
}

// One root holding the folder is enough. The archive is looked up separately, so it may lie in a
// different root from the folder found here.
bool FindUserFolder(const char* folder, uint32_t user) {
  char name[1024];
  CSaver::UserFolderName(name, sizeof name, folder, user);
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name, channel, true, true)) return true;
  return false;
}

}  // namespace

// Passes forceDisk as true, where the base default is false. The base Load is not virtual, so this
// version runs only when called through a CRP.
bool CRestore::CRP::Load(const char* path) {
  Trace("INFO: CRestore::CRP::Load (\"%s\")...\n", path);
  return CParse::Load(path, true);
}

// The functions are kept across Open and Close. Without newImage, Shoot has no image to return;
// deleteImage must still be set when Close runs, as it releases what newImage made.
void CRestore::SetImageServices(NewImageFn newImage, DeleteImageFn deleteImage,
                                LoadImageFileFn loadImageFile) {
  S().newImage = newImage;
  S().deleteImage = deleteImage;
  S().loadImageFile = loadImageFile;
}

bool CRestore::Exists(const char* folder, uint32_t user, uint32_t slot, bool isAutomatic) {
  Trace("INFO: CRestore::Exists(\"%s\", %u, %u, '%c', %s,)...\n", folder, user, slot,
        CSaver::kArchiveLetter, RestoredBoolText(isAutomatic));
  if (!FindUserFolder(folder, user)) return false;
  char name[1024];
  CSaver::ArchiveName(name, sizeof name, folder, user, slot, isAutomatic);
  // Recorded before the search, so GetName gives this name even when no root holds the file.
  S().name = name;
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(name, channel, true, false)) return true;
  return false;
}

bool CRestore::Open(const char* folder, uint32_t user, uint32_t slot, bool isAutomatic) {
  State& s = S();
  const char c = CSaver::kArchiveLetter;
  const char* automatic = RestoredBoolText(isAutomatic);
  Trace("INFO: CRestore::Open(\"%s\", %u, %u, '%c', %s,)...\n", folder, user, slot, c, automatic);
  // State has room for one parser, so an archive left open is closed before the new one replaces
  // it.
  if (s.parser) {
    Trace(
        "** WARNING: CRestore::Open(\"%s\", %u, %u, '%c', %s,) : archive pr\xE9"
        "c\xE9"
        "dente (\"%s\") pas ferm\xE9"
        "e...\n",
        folder, user, slot, c, automatic, s.name.GetBuffer());
    Close();
  }
  if (!FindUserFolder(folder, user)) {
    char userFolder[1024];
    CSaver::UserFolderName(userFolder, sizeof userFolder, folder, user);
    Trace(
        "INFO: CRestore::Open(\"%s\", %u, %u, '%c', %s,) : dossier utilisateur \"%s\" "
        "n'existe pas...\n",
        folder, user, slot, c, automatic, userFolder);
    return false;
  }
  char name[1024];
  CSaver::ArchiveName(name, sizeof name, folder, user, slot, isAutomatic);
  s.name = name;
  // From here on each failure has to go through Close; otherwise IsOpen would report a half-read
  // archive as open.
  s.parser = new CRP;

  // "<what> archive "<name>" invalide", then closed.
  auto fail = [&](const char* what) {
    // The message text itself selects the prefix, so the string passed for section "Int" must
    // match this one exactly.
    bool intSection = std::strcmp(what, "section 'Int'") == 0;
    Trace(
        "%s \xE9"
        "chec CRestore::Open(\"%s\", %u, %u, '%c', %s) : %s archive \"%s\" invalide...\n",
        intSection ? "** WARNING :" : "** WARNING:", folder, user, slot, c, automatic, what, name);
    Close();
    return false;
  };

  if (!s.parser->Load(name)) {
    Trace(
        "** WARNING: \xE9"
        "chec CRestore::Open(\"%s\", %u, %u, '%c', %s) : impossible d'ouvrir \"%s\"...\n",
        folder, user, slot, c, automatic, name);
    Close();
    return false;
  }
  const char* kHead = "section ent\xEAte";
  char line[kLineSize];
  // The signature must start the first non-empty line; whatever follows its 12 characters is
  // ignored.
  if (!s.parser->ReadLine(line, kLineSize) || std::strlen(line) < 12 ||
      std::strncmp(line, "TOC_ARC_FILE", 12) != 0)
    return fail("signature");

  ParseValue values[7];
  int32_t count = 0;
  if (!GetKey("HEAD", "VERSION", "u", values, count) || count != 1) return fail(kHead);
  s.version = values[0].n;
  // The one optional head key: when it is missing or malformed the revision becomes 0 and opening
  // goes on after a warning.
  if (GetKey("HEAD", "REVISION", "u", values, count) && count == 1) {
    s.revision = values[0].n;
  } else {
    s.revision = 0;
    Trace(
        "** WARNING: \xE9"
        "chec CRestore::Open(\"%s\", %u, %u, '%c', %s) : %s archive \"%s\" invalide...\n",
        folder, user, slot, c, automatic, kHead, name);
  }
  if (!GetKey("HEAD", "USER", "u", values, count) || count != 1) return fail(kHead);
  s.user = values[0].n;
  // An automatic archive takes the fixed slot number, and its SLOT key is not looked at.
  if (isAutomatic) {
    s.slot = kAutomaticSlot;
  } else {
    if (!GetKey("HEAD", "SLOT", "u", values, count) || count != 1) return fail(kHead);
    s.slot = values[0].n;
  }
  if (!GetKey("HEAD", "UTC", "uuuuuuu", values, count) || count != 7) return fail(kHead);
  for (int i = 0; i < 7; ++i) s.utc[i] = values[i].n;

  char date[64] = "", time[64] = "";
  int u[7];
  // The formatting functions take int, so larger words are held at INT_MAX: 4294967295 becomes
  // 2147483647 instead of -1. The utc array keeps the value as read.
  for (int i = 0; i < 7; ++i) u[i] = int(s.utc[i] > INT_MAX ? INT_MAX : s.utc[i]);
  // A date or time that cannot be formatted becomes an empty text and does not make Open fail.
  if (!FormatLocalDate(u[0], u[1], u[2], u[3], u[4], u[5], u[6], date, sizeof date)) date[0] = 0;
  if (!FormatLocalTime(u[0], u[1], u[2], u[3], u[4], u[5], u[6], time, sizeof time)) time[0] = 0;
  s.localDate = date;
  s.localTime = time;
  Trace("INFO: CRestore::Open() :   UTC = %u %u %u %u %u %u %u\n", s.utc[0], s.utc[1], s.utc[2],
        s.utc[3], s.utc[4], s.utc[5], s.utc[6]);
  Trace("                         LOCAL = %s %s\n", date, time);

  // ReadKey puts the position back after each lookup, so Quest and Chapt may stand in either
  // order, as long as no brace line comes before them.
  if (!FindSection("Int", false) || !ReadKey("Quest", "u", values, count) || count != 1)
    return fail("section 'Int'");
  s.quest = values[0].n;
  if (!ReadKey("Chapt", "u", values, count) || count != 1) return fail("section 'Int'");
  s.chapt = values[0].n;
  return true;
}

// Can be called with nothing open: deleting a null parser does nothing, and the image is checked
// first.
void CRestore::Close() {
  Trace("INFO: CRestore::Close()\n");
  State& s = S();
  delete s.parser;
  s.parser = nullptr;
  if (s.image && s.deleteImage) s.deleteImage(s.image);
  s.image = nullptr;
}

bool CRestore::IsOpen() { return S().parser != nullptr; }

// Makes the picture on the first call and keeps it until Close. Later calls return the same image,
// even when its file could not be loaded.
CImage* CRestore::Shoot() {
  State& s = S();
  VX_ASSERT(s.parser != nullptr);
  if (!s.parser) return nullptr;
  if (!s.image && s.newImage) {
    s.image = s.newImage();
    // Drops the last four characters, taken to be a dot and three letters: a name of 12 characters
    // leaves 8. The loader gets this base without an extension, while the ownership check needs
    // ".tga" added.
    CStrn base = s.name.Left(s.name.GetLength() >= 4 ? s.name.GetLength() - 4 : 0);
    if (!PictureBelongs(s.name, base + ".tga")) {
      Trace(
          "** WARNING: CRestore::Shoot() : l'image '%s.tga' est celle d'une autre sauvegarde, "
          "non affich\xE9"
          "e...\n",
          base.GetBuffer());
      // The image stays registered without loading the file, so the caller gets the new image as
      // newImage made it and Close still releases it.
      return s.image;
    }
    if (!s.image || !s.loadImageFile || !s.loadImageFile(base, *s.image, 3, true))
      Trace(
          "** WARNING: \xE9"
          "chec CRestore::Shoot() : impossible d'ouvrir fichier image '%s.tga'...\n",
          base.GetBuffer());
  }
  return s.image;
}

// Searches from the start of the text and moves the read position to just after the section
// header, even when the key is then not found.
bool CRestore::GetKey(const char* section, const char* key, const char* format, ParseValue* values,
                      int32_t& count) {
  return FindSection(section, false) && ReadKey(key, format, values, count);
}

// With fromCurrent the search goes on from the read position, which reaches a later section of the
// same name. On success the position is just after the header; on failure it is at the end of the
// text.
bool CRestore::FindSection(const char* name, bool fromCurrent) {
  State& s = S();
  if (!s.parser) return false;
  if (!fromCurrent) s.parser->Rewind();
  char line[kLineSize];
  while (ReadLine(line)) {
    if (!IsSection(line)) continue;
    const char* close = std::strchr(line + 1, ']');
    if (!close || close == line + 1) continue;
    // The lengths are compared first so that a prefix does not match: "Int" has 3 characters and
    // is refused for [Integer], which has 7. Case matters, and text after the bracket is ignored.
    if (std::strlen(name) == size_t(close - line - 1) &&
        std::strncmp(line + 1, name, size_t(close - line - 1)) == 0)
      return true;
  }
  return false;
}

// The first matching line wins, and value is left alone when there is none.
bool CRestore::FindKey(const char* key, CStrn& value) {
  State& s = S();
  if (!s.parser) return false;
  s.parser->PushPosition();
  char line[kLineSize];
  CStrn lineKey, lineValue;
  bool found = false;
  while (ReadLine(line)) {
    // The search stays within the current level: it ends at the first section or brace line, so a
    // key written after a nested block is not found from before that block.
    if (IsSection(line) || IsBlockStart(line) || IsBlockEnd(line)) break;
    if (SplitKeyValue(line, lineKey, lineValue) && lineKey == key) {
      value = lineValue;
      found = true;
      break;
    }
  }
  // Reached on every way out of the loop, so the saved mark is always taken off the stack and the
  // caller's position is unchanged.
  s.parser->PopPosition();
  return found;
}

// When the key is missing, count keeps its old value, so it means something only after the key was
// found.
bool CRestore::ReadKey(const char* key, const char* format, ParseValue* values, int32_t& count) {
  CStrn value;
  return FindKey(key, value) && ParseValues(value, format, values, count);
}

// Walks the keys of the current level, skipping nested blocks. True with endOfBlock set means the
// closing brace was consumed and key and value were not touched. False means the end of the text
// or a section header, and that header line is then already consumed.
bool CRestore::NextKey(CStrn& key, CStrn& value, bool& endOfBlock) {
  char line[kLineSize];
  for (;;) {
    if (!ReadLine(line) || IsSection(line)) return false;
    if (IsBlockEnd(line)) {
      endOfBlock = true;
      return true;
    }
    if (IsBlockStart(line)) {
      if (!SkipBlock()) return false;
      continue;
    }
    endOfBlock = false;
    return SplitKeyValue(line, key, value);
  }
}

// Call it with the opening brace already consumed. A section header or the end of the text before
// the matching brace gives false.
bool CRestore::SkipBlock() {
  // Nested blocks are counted, not recursed into: a damaged save cannot exhaust the stack.
  char line[kLineSize];
  uint32_t depth = 0;
  while (ReadLine(line)) {
    if (IsSection(line)) return false;
    if (IsBlockStart(line)) {
      ++depth;
    } else if (IsBlockEnd(line)) {
      // Depth counts only blocks opened inside the skipped one. After "{", "}", "}" it goes 1, 0,
      // and the last brace ends the skip.
      if (depth == 0) return true;
      --depth;
    }
  }
  return false;
}

// Moves to the next opening brace at this level and stops just after it, so ReadKey and NextKey
// then work on the object's own keys. The caller must consume the block to its closing brace
// before asking for the next object, or that brace is taken as the end of the list.
bool CRestore::NextObject(bool withId, CStrn& className, uint32_t& id) {
  char line[kLineSize];
  while (ReadLine(line)) {
    if (IsSection(line) || IsBlockEnd(line)) return false;
    if (!IsBlockStart(line)) continue;
    ParseValue values[1];
    int32_t count = 0;
    // The class line must stand before any nested block, since ReadKey stops at the first brace.
    if (!ReadKey("Class", "s", values, count) || count != 1) {
      FreeValues(values, "s");
      return false;
    }
    className = values[0].s;
    FreeValues(values, "s");
    if (withId) {
      // className is already set when a missing ID makes this fail.
      if (!ReadKey("ID", "u", values, count) || count != 1) return false;
      id = values[0].n;
    }
    return true;
  }
  return false;
}

// Converts one word per format letter; values needs a slot for each letter. Too few words fail and
// extra ones are ignored: "3 7" fails for "uuu" with count 2, but succeeds for "u" with 3. Texts
// converted before a failure stay in their slots, so the caller still has to run FreeValues.
bool CRestore::ParseValues(const char* text, const char* format, ParseValue* values,
                           int32_t& count) {
  count = 0;
  int32_t letters = int32_t(std::strlen(format));
  if (!*text) return letters == 0;
  const char* p = text;
  for (int32_t i = 0; i < letters; ++i) {
    const char* end = p;
    while (*end && !IsRestoreBlank(*end)) ++end;
    size_t length = size_t(end - p);
    bool negative = false;
    switch (format[i]) {
      case 'u':
        if (!IsDecimalDigit(*p)) return false;
        // Digits are read up to the first other character and the rest of the word is skipped, so
        // "12ab" gives 12.
        values[i].n = Decimal(p, negative);
        break;
      case 'd': {
        if (!IsDecimalDigit(*p) && *p != '-') return false;
        uint32_t magnitude = Decimal(p, negative);
        int64_t v = negative ? -int64_t(magnitude) : int64_t(magnitude);
        // Unsigned words written for signed fields (-1 saved as 4294967295) come back as the
        // 32-bit value they were; only numbers beyond 32 bits are cut.
        if (v > INT32_MAX && !DecimalOverflows(p)) v = int64_t(int32_t(uint32_t(v)));
        // Still above the range here means beyond 32 bits: 5000000000 ends as 2147483647, while
        // 4294967295 has already become -1 above.
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        values[i].n = uint32_t(int32_t(v));
        break;
      }
      case 'b':
        if (length == 4 && std::strncmp(p, "true", 4) == 0)
          values[i].n = 1;
        else if (length == 5 && std::strncmp(p, "false", 5) == 0)
          values[i].n = 0;
        else
          return false;
        break;
      case 's': {
        if (*p != '"') return false;
        const char* close = std::strchr(p + 1, '"');
        if (!close) return false;
        size_t n = size_t(close - p - 1);
        // The copy belongs to the caller, who releases it with FreeValues.
        char* copy = new char[n + 1];
        std::memcpy(copy, p + 1, n);
        copy[n] = 0;
        values[i].s = copy;
        // A quoted text may contain blanks, so the word end found above is replaced by the place
        // after the closing quote.
        end = close + 1;
        break;
      }
      default:
        break;  // the word is skipped
    }
    // Skipped words count too, which keeps values[i] in step with format[i].
    ++count;
    p = end;
    while (*p && IsRestoreBlank(*p)) ++p;
    if (!*p) return count == letters;
  }
  return true;
}

// The key is the first word and the value is the rest of the line, inner blanks and quotes
// included. A key alone gives an empty value; only a blank line fails.
bool CRestore::SplitKeyValue(const char* line, CStrn& key, CStrn& value) {
  const char* p = line;
  while (*p && IsRestoreBlank(*p)) ++p;
  if (!*p) return false;
  const char* end = p;
  while (*end && !IsRestoreBlank(*end)) ++end;
  key = CStrn(p, int32_t(end - p));
  while (*end && IsRestoreBlank(*end)) ++end;
  value = end;
  return true;
}

// Frees the texts but not the array, which is the caller's. Each 's' slot must be null or hold a
// text from ParseValues; slots are cleared afterwards, so a second call does no harm.
void CRestore::FreeValues(ParseValue* values, const char* format) {
  for (int32_t i = 0; format[i]; ++i) {
    if (format[i] == 's') delete[] values[i].s;
    values[i].s = nullptr;
    values[i].n = 0;
  }
}

// Each call needs a matching PopPosition. FindKey puts its own balanced pair on the same stack, so
// lookups in between do not disturb the mark.
void CRestore::PushPosition() {
  VX_ASSERT(S().parser != nullptr);
  if (S().parser) S().parser->PushPosition();
}

void CRestore::PopPosition() {
  VX_ASSERT(S().parser != nullptr);
  if (S().parser) S().parser->PopPosition();
}

namespace {
// The getters expect an open archive, but what they return comes from State, not from the parser.
const State& OpenState() {
  VX_ASSERT(S().parser != nullptr);
  return S();
}
}  // namespace

uint32_t CRestore::GetVersion() { return OpenState().version; }
uint32_t CRestore::GetRevision() { return OpenState().revision; }
uint32_t CRestore::GetUser() { return OpenState().user; }
uint32_t CRestore::GetSlot() { return OpenState().slot; }
uint32_t CRestore::GetUtc(int32_t index) {
  VX_ASSERT(index >= 0 && index < 7);
  return index >= 0 && index < 7 ? OpenState().utc[index] : 0;
}
// Points into the string held by State, which a later Open assigns anew.
const char* CRestore::GetLocalDate() { return OpenState().localDate.GetBuffer(); }
const char* CRestore::GetLocalTime() { return OpenState().localTime.GetBuffer(); }
uint32_t CRestore::GetQuest() { return OpenState().quest; }
uint32_t CRestore::GetChapt() { return OpenState().chapt; }
// Unlike the getters above, this does not ask for an open archive; it gives the name last set by
// Open or Exists.
const char* CRestore::GetName() { return S().name.GetBuffer(); }
