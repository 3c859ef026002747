#pragma once
// Helpers of the scene-database tests: bytes from hex text, the loader's refusal, descriptions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "DbText.h"
#include "framework/Exceptions.h"
#include "geometry3d/DbFile.h"

// Bytes from hex digits; blanks are ignored, and so is everything from "//" to the end of a line.
inline std::string HexBytes(std::string_view hex) {
  std::string out;
  int high = -1;
  for (size_t i = 0; i < hex.size(); ++i) {
    const char c = hex[i];
    if (c == '/' && i + 1 < hex.size() && hex[i + 1] == '/') {
      while (i < hex.size() && hex[i] != '\n') ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c))
                      ? c - '0'
                      : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(char(high * 16 + v));
      high = -1;
    }
  }
  EXPECT_EQ(high, -1) << "odd number of hex digits";
  return out;
}

inline uint32_t FloatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Loads bytes; the error text when the loader refuses them, "" when it accepts them.
inline std::string LoadError(const std::string& bytes, CDbFile* out = nullptr) {
  CDbFile local;
  CDbFile& db = out ? *out : local;
  try {
    db.Read(bytes.data(), bytes.size());
  } catch (const Vexagen::CException& e) {
    return e.what();
  }
  return "";
}

inline CDbFile LoadText(std::string_view text) {
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  return db;
}
