// Writes packed depth seeds into the current folder: single blocks, corrections of every kind in
// both mask forms, block counts on both sides of a full group of 16, an encoded scene, an empty
// image, and a file whose block codes stop at the last full group.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zbf3/Zbf3Tool.h"

namespace {

using zbf3tool::Fix;

zbf3tool::Zbf3Plan Plan(uint32_t width, uint32_t height) {
  zbf3tool::Zbf3Plan plan;
  plan.header.view.width = width;
  plan.header.view.height = height;
  plan.grid.assign((width / 4 + 1) * (height / 4 + 1), 0);
  plan.corrections.assign(size_t(width) * height, {});
  return plan;
}

bool Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!zbf3tool::SaveFile(name, bytes, error)) {
    std::fprintf(stderr, "zbf3_fuzz_seeds: %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

bool SavePlan(const std::string& name, const zbf3tool::Zbf3Plan& plan) {
  std::vector<uint8_t> file;
  std::string error;
  if (!zbf3tool::WriteZbf3(plan, file, error)) {
    std::fprintf(stderr, "zbf3_fuzz_seeds: %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  return Save(name, file);
}

}  // namespace

int main() {
  bool ok = true;
  zbf3tool::Zbf3Plan block = Plan(4, 4);
  block.grid = {0, 64, 0, 64};
  ok &= SavePlan("block_ramp.zbf3", block);
  block.grid = {1000, 1000, 1000, 1000};
  block.corrections[6] = {Fix::kByte, 0};
  block.corrections[9] = {Fix::kWord, -5};
  ok &= SavePlan("block_fixed.zbf3", block);

  for (uint32_t width : {60u, 64u, 68u}) {
    zbf3tool::Zbf3Plan plan = Plan(width, 8);
    for (size_t i = 0; i < plan.grid.size(); ++i) plan.grid[i] = uint16_t(i % 5 ? 977 * i : 0);
    for (size_t i = 0; i < plan.corrections.size(); i += 13)
      plan.corrections[i] = {i % 2 ? Fix::kByte : Fix::kWord, int32_t(i % 100) - 50};
    ok &= SavePlan("mixed_" + std::to_string(width) + ".zbf3", plan);
    plan.wideMasks = true;
    ok &= SavePlan("wide_" + std::to_string(width) + ".zbf3", plan);
  }

  zbf3tool::DepthImage scene;
  scene.view.width = 48;
  scene.view.height = 32;
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 48; ++x)
      scene.pixels.push_back(
          float(1.0 / (x < 20 ? 400.0 + 6.0 * y : 1500.0 - 2.0 * x + (x * y) % 11)));
  std::vector<uint8_t> file;
  std::string error;
  zbf3tool::EncodeOptions options;
  options.tolerance = 2.0f;
  if (!zbf3tool::EncodeDepth(scene, options, file, error)) {
    std::fprintf(stderr, "zbf3_fuzz_seeds: %s\n", error.c_str());
    return 1;
  }
  ok &= Save("scene.zbf3", file);

  ok &= SavePlan("empty.zbf3", Plan(0, 0));

  // 16 blocks whose block-code stream stops after its one needed word.
  zbf3tool::Zbf3Plan group = Plan(64, 4);
  for (uint16_t& s : group.grid) s = 3000;
  group.corrections.back() = {Fix::kByte, 3};
  zbf3tool::Zbf3Streams streams;
  if (!zbf3tool::PackZbf3(group, streams, error)) return 1;
  streams.stream[2].resize(4);
  ok &= Save("group_short_codes.zbf3", zbf3tool::AssembleZbf3(group.header, streams));
  return ok ? 0 : 1;
}
