// dbtool: builds scene databases (.db) from their text form and dumps any .db file as text.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "DbText.h"

namespace {

const char kUsage[] =
    "usage: dbtool build <scene.txt> <scene.db>\n"
    "       dbtool build <scene.txt>... -d <folder>   (each to <folder>/<name>.db)\n"
    "       dbtool dump <scene.db> [<scene.txt>]      (to standard output without a second name)\n";

bool ReadText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  return bool(out);
}

int Build(const std::string& in, const std::string& out) {
  std::string text;
  if (!ReadText(in, text)) {
    std::fprintf(stderr, "dbtool: cannot read %s\n", in.c_str());
    return 1;
  }
  std::string bytes;
  try {
    bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  } catch (const dbtool::DbTextError& e) {
    std::fprintf(stderr, "dbtool: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  if (!WriteFile(out, bytes)) {
    std::fprintf(stderr, "dbtool: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int Dump(const std::string& in, const std::string* out) {
  CDbFile db;
  try {
    if (!ReadDbFile(in, db)) {
      std::fprintf(stderr, "dbtool: cannot read %s\n", in.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dbtool: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  const std::string text = dbtool::DumpDb(db);
  if (!out) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (!WriteFile(*out, text)) {
    std::fprintf(stderr, "dbtool: cannot write %s\n", out->c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2]);
  if (args.size() >= 4 && args[0] == "build" && args[args.size() - 2] == "-d") {
    const std::filesystem::path folder = args.back();
    int result = 0;
    for (size_t i = 1; i + 2 < args.size(); ++i) {
      const std::filesystem::path out =
          folder / std::filesystem::path(args[i]).filename().replace_extension(".db");
      result |= Build(args[i], out.string());
    }
    return result;
  }
  if (args.size() == 2 && args[0] == "dump") return Dump(args[1], nullptr);
  if (args.size() == 3 && args[0] == "dump") return Dump(args[1], &args[2]);
  std::fputs(kUsage, args.empty() || args[0] == "--help" ? stdout : stderr);
  return args.size() == 1 && args[0] == "--help" ? 0 : 2;
}
