// Writes fuzz seeds into the current folder: `parser` text files (ANSI and UTF-16, comments,
// quotes, key lines, a long line), `catalog` string catalogs, `save` save archives written by the
// save writer itself.
#include <cstdio>
#include <filesystem>
#include <string>

#include "FuzzDisk.h"
#include "common/File.h"
#include "common/Saver.h"
#include "platform/DateTime.h"

namespace {

// Main picks one of three generators by its single argument; it returns 2 for any other command
// line and 1 when the save generator fails. The text generators build byte strings in memory and
// store each through Write, some in both a narrow and a UTF-16 form. The save generator instead
// drives CSaver's static calls in order, from Create to Close, inside a temporary work folder that
// it removes after copying the archives out.
void Write(const std::string& name, const std::string& bytes) {
  fuzzdisk::WriteBytes(std::filesystem::current_path() / name, bytes.data(), bytes.size());
}

// Starts with the little-endian byte order mark, then gives each byte a zero high byte, so 'A'
// becomes 41 00. Latin-1 codes keep their value this way: the E9 of the catalog text becomes
// U+00E9.
std::string Utf16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  for (unsigned char c : text) {
    bytes += char(c);
    bytes += '\0';
  }
  return bytes;
}

void Parser() {
  const std::string text =
      "// header\r\n"
      "PATH 3 \"data\\file name.txt\"  // a note\r\n"
      "\r\n"
      "   \t\r\n"
      "  size 640 -480 ff\r\n"
      "flag\n"
      "name \"a // b\" \"\"\n"
      "word\t-12x +3 \"unclosed\n"
      "last line without end";
  Write("text_ansi.txt", text);
  Write("text_utf16.txt", Utf16(text));
  // The run of 3000 characters is longer than the 1024-character line buffers of the parser
  // target.
  Write("text_long.txt", "a\n" + std::string(3000, 'x') + " y\nb\n");
  // The explicit length keeps the embedded zeros, where a plain C string would end after "ab". It
  // counts the ten characters written here and the literal's own final zero.
  Write("text_zero.txt", std::string("ab\0cd\n\0\nef", 11));
}

void Catalog() {
  const std::string text =
      "VEXA_CATALOG  version 2\r\n"
      "// note\r\n"
      "12  \"first|second\"\r\n"
      "7 \"one\"\r\n"
      "A note 99 \"x\"\r\n"
      "7 \"two\"\r\n"
      "5\t\"\"\r\n"
      "30 \"caf\xE9 au lait\"\r\n";
  Write("cat_ansi.cat", text);
  Write("cat_utf16.cat", Utf16(text));
  Write("cat_bad.cat", "VEXA_CATALOG\n1 \"a\"\n2 no quotes\n");
}

bool Save() {
  std::filesystem::path work = fuzzdisk::Init("save_work");
  std::filesystem::create_directories(work / "SAVES" / "USER01");
  CSaver::SetVersion(4, 49);
  platform::SetTimeSource([] { return int64_t(1797229805000); });  // the same seeds every build
  for (int kind = 0; kind < 2; ++kind) {
    if (!CSaver::Create("SAVES\\", 1, 1, nullptr, false)) return false;
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 2);
    CSaver::WriteUInt("Chapt", 5);
    CSaver::WriteSection("GEngine");
    CSaver::WriteInt("Area", -1);
    CSaver::BeginBlock();
    CSaver::WriteString("Class ", "CEntite");
    CSaver::WriteUInt("ID    ", 5);
    CSaver::WriteInt3("Pos", 1, -2, 3);
    CSaver::BeginBlock();
    CSaver::WriteString("Class", "CSub");
    CSaver::WriteBool2("Flags", true, false);
    if (kind == 1) {
      // Two blocks are already open here, so the text lands ten levels deep; the same number of
      // EndBlock calls must follow to bring the writer back to the "CSub" block.
      for (int i = 0; i < 8; ++i) CSaver::BeginBlock();
      CSaver::WriteString("Text", "deep \"quoted\" // text");
      for (int i = 0; i < 8; ++i) CSaver::EndBlock();
    }
    CSaver::EndBlock();
    CSaver::WriteInt4("After", -7, 0, 7, 1);
    CSaver::EndBlock();
    CSaver::WriteSection("Objs");
    CSaver::WriteUInt2("Pair", 1, 2);
    CSaver::WriteBool("On", true);
    CSaver::WriteString("Name", "with blanks  inside");
    if (!CSaver::Close()) return false;
    // Both passes write slot 1, so the closed archive is copied out before the next Create.
    // Without the overwrite option a second run would throw on the existing file.
    std::filesystem::copy_file(work / "SAVES" / "USER01" / "G01c.SAV",
                               "save_" + std::to_string(kind) + ".SAV",
                               std::filesystem::copy_options::overwrite_existing);
  }
  std::filesystem::remove_all(work);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc == 2 ? argv[1] : "";
  if (kind == "parser") {
    Parser();
  } else if (kind == "catalog") {
    Catalog();
  } else if (kind == "save") {
    if (!Save()) {
      std::fprintf(stderr, "text_fuzz_seeds: the save writer failed\n");
      return 1;
    }
  } else {
    std::fprintf(stderr, "usage: text_fuzz_seeds parser|catalog|save\n");
    return 2;
  }
  return 0;
}
