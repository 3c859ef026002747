#pragma once
// CRestore: reads a save archive written by CSaver, one at a time. Open loads the whole text and
// reads the header; the engines then find their sections, walk their blocks and objects and read
// their keys, whose values are converted by format letters:
//   u  a word starting with a digit       d  a word starting with a digit or '-'
//   b  "true" or "false"                  s  a text between double quotes (a new heap copy)
//   any other letter skips one word.
// Lines are read as the text-file parser cleans them; a line is a section ("["), a block start
// ("{"), a block end ("}") or a key line (first word the key, the rest its values).
#include <cstdint>

#include "common/Parser.h"
#include "common/Strn.h"

class CImage;

class CRestore {
 public:
  // The archive text and its reading position.
  class CRP : public CParse {
   public:
    bool Load(const char* path);
  };

  // The screenshot's image: a new empty memory image, and the loader that fills it from
  // "<name>.tgp" or "<name>.tga" (flags 3: created at the file's size). Set at start-up by the
  // modules that own images; without them there is no screenshot.
  using NewImageFn = CImage* (*)();
  using DeleteImageFn = void (*)(CImage* image);
  using LoadImageFileFn = bool (*)(const char* name, CImage& image, uint32_t flags, bool forceDisk);
  static void SetImageServices(NewImageFn newImage, DeleteImageFn deleteImage,
                               LoadImageFileFn loadImageFile);

  static constexpr uint32_t kAutomaticSlot = 8888;
  static constexpr int32_t kLineSize = 1024;

  static bool Exists(const char* folder, uint32_t user, uint32_t slot, bool isAutomatic);
  static bool Open(const char* folder, uint32_t user, uint32_t slot, bool isAutomatic);
  static void Close();
  static bool IsOpen();
  // The save's picture, loaded once per open archive; empty (or null without image services)
  // when it cannot be read.
  static CImage* Shoot();

  static bool GetKey(const char* section, const char* key, const char* format, ParseValue* values,
                     int32_t& count);
  static bool FindSection(const char* name, bool fromCurrent);
  static bool FindKey(const char* key, CStrn& value);
  static bool ReadKey(const char* key, const char* format, ParseValue* values, int32_t& count);
  static bool NextKey(CStrn& key, CStrn& value, bool& endOfBlock);
  static bool SkipBlock();
  static bool NextObject(bool withId, CStrn& className, uint32_t& id);
  static bool ParseValues(const char* text, const char* format, ParseValue* values, int32_t& count);
  static bool SplitKeyValue(const char* line, CStrn& key, CStrn& value);
  static void FreeValues(ParseValue* values, const char* format);
  static void PushPosition();
  static void PopPosition();

  static uint32_t GetVersion();
  static uint32_t GetRevision();
  static uint32_t GetUser();
  static uint32_t GetSlot();
  // The UTC line's seven numbers: day of week, day, month, year, hour, minute, second.
  static uint32_t GetUtc(int32_t index);
  static const char* GetLocalDate();
  static const char* GetLocalTime();
  static uint32_t GetQuest();
  static uint32_t GetChapt();
  static const char* GetName();
};
