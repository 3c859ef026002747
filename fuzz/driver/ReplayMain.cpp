// Stand-in for libFuzzer's main when the compiler has no -fsanitize=fuzzer: it runs every seed
// file, then a fixed number of deterministic mutations of them (bit flips, byte changes, cuts,
// insertions, splices), so the fuzz tests still exercise the readers under the sanitizers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Runs the linked fuzz target without a fuzzing engine. The command line gives options and seed
// files or folders; each seed runs once unchanged, then every further run copies a random seed,
// mutates it and passes it to the target. One generator drives all the choices, so the same seeds
// and options lead to the same inputs on the same build. A failure shows as the target ending the
// process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a target may leave it undefined; its address is then null, which main checks before the
// call.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Applies one to four random steps. A step that needs bytes does nothing on an empty input, so a
// run may use its seed unchanged.
void Mutate(std::vector<uint8_t>& d, std::mt19937& rng, const std::vector<std::vector<uint8_t>>& seeds,
            size_t maxLen) {
  int steps = 1 + rng() % 4;
  for (int s = 0; s < steps; ++s) {
    switch (rng() % 6) {
      case 0:
        if (!d.empty()) d[rng() % d.size()] ^= uint8_t(1u << (rng() % 8));
        break;
      case 1:
        if (!d.empty()) d[rng() % d.size()] = uint8_t(rng());
        break;
      case 2:
        if (!d.empty()) d.resize(rng() % d.size());
        break;
      case 3:
        if (d.size() < maxLen) d.insert(d.begin() + (d.empty() ? 0 : rng() % d.size()), uint8_t(rng()));
        break;
      case 4: {  // interesting 32-bit values over any position
        static const uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x7FFFFFFF, 0x80000000u,
                                          0xFFFFFFFFu, 0x10000, 1024, 1025};
        if (d.size() >= 4) {
          uint32_t v = values[rng() % std::size(values)];
          // Offsets stop at size - 3, exclusive, so four bytes always fit: with a size of 4 the
          // only offset is 0.
          std::memcpy(&d[rng() % (d.size() - 3)], &v, 4);
        }
        break;
      }
      case 5:
        if (!seeds.empty()) {
          const auto& other = seeds[rng() % seeds.size()];
          if (!other.empty() && !d.empty()) {
            size_t at = rng() % d.size(), from = rng() % other.size();
            size_t n = std::min<size_t>(other.size() - from, 1 + rng() % 64);
            // The splice overwrites from at and grows the input only if it runs past the end: size
            // 10, at 8 and n 5 give size 13.
            d.resize(std::max(d.size(), at + n));
            std::memcpy(&d[at], &other[from], n);
          }
        }
        break;
    }
  }
  // Splices can pass the limit and a seed may already be longer, so the cut comes last.
  if (d.size() > maxLen) d.resize(maxLen);
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
  long runs = 1000;
  unsigned seed = 1;
  size_t maxLen = 65536;
  std::vector<std::vector<uint8_t>> seeds;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-runs=", 0) == 0) runs = std::atol(a.c_str() + 6);
    else if (a.rfind("-seed=", 0) == 0) seed = unsigned(std::atol(a.c_str() + 6));
    else if (a.rfind("-max_len=", 0) == 0) maxLen = size_t(std::atol(a.c_str() + 9));
    else if (a[0] == '-') continue;
    else if (std::filesystem::is_directory(a)) {
      std::vector<std::filesystem::path> files;
      for (auto& e : std::filesystem::recursive_directory_iterator(a))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') files.push_back(e.path());
      // Directory order is unspecified; sorting keeps a seed's index the same between runs.
      std::sort(files.begin(), files.end());
      for (auto& f : files) seeds.push_back(ReadAll(f));
    } else if (std::filesystem::is_regular_file(a)) {
      seeds.push_back(ReadAll(a));
    }
  }
  // One empty seed keeps the modulo below from dividing by zero.
  if (seeds.empty()) seeds.push_back({});
  for (auto& s : seeds) LLVMFuzzerTestOneInput(s.data(), s.size());
  std::mt19937 rng(seed);
  for (long r = 0; r < runs; ++r) {
    std::vector<uint8_t> d = seeds[rng() % seeds.size()];
    Mutate(d, rng, seeds, maxLen);
    LLVMFuzzerTestOneInput(d.data(), d.size());
  }
  std::printf("Done %ld runs over %zu seeds\n", runs, seeds.size());
  return 0;
}
