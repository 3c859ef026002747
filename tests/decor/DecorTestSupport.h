#pragma once
// Shared set-up of the decor tests: the world tests' installation (two channels, trace captured),
// a settings and sound provider for the decor, and writers for scripts, scenes and shade maps.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "FakeWorldServices.h"
#include "WorldTestSupport.h"
#include "decor/DecorServices.h"
#include "platform/MessageBox.h"
#include "platform/Random.h"
#include "zbf3/ShadeMapTool.h"

// Settings by "section/key", and a fake sound manager.
class FakeDecorServices : public IDecorServices {
 public:
  int GetProfileInt(const char* section, const char* key, int fallback) override {
    auto it = ints.find(std::string(section) + "/" + key);
    return it == ints.end() ? fallback : it->second;
  }
  ISoundMan* GetSoundMan() override { return withSound ? &sound : nullptr; }

  std::map<std::string, int> ints;
  FakeSoundMan sound;
  bool withSound = true;
};

class DecorTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    SetDecorServices(&services);
    platform::TakeBoxRecords();
  }
  void TearDown() override {
    SetDecorServices(nullptr);
    WorldDiskTest::TearDown();
  }
  // A scene of the decor folder ("DECOR\<name>.db") from dbtool text.
  void PutScene(const std::string& name, const std::string& text) {
    Put(0, "DECOR/" + name + ".db", dbtool::WriteDb(dbtool::ParseDbText(text)));
  }
  // The texts of the message boxes shown since the last call, in the narrow code page.
  std::vector<std::string> Boxes() { return TakeBoxTexts(); }

  FakeDecorServices services;
  testsupport::QuietPlatform quiet;
};

// A shade map of width x height cells, lit except the listed (column, row) cells.
inline std::string ShadeMapFile(uint32_t width, uint32_t height,
                                const std::vector<std::pair<uint32_t, uint32_t>>& shaded) {
  zbf3tool::ShadeMask mask;
  mask.width = width;
  mask.height = height;
  mask.lit.assign(size_t(width) * height, 1);
  for (auto [column, row] : shaded) mask.lit[size_t(row) * width + column] = 0;
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(zbf3tool::WriteShadeMap(mask, file, error)) << error;
  return Bytes(file);
}
