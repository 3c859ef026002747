// Reading every entry of a large archive, against reading the same bytes from plain files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "BfWriter.h"
#include "common/bigfile/BigFileArchive.h"

// Times opening, sizing, reading and closing 600 entries through BigFileArchive, beside the same
// steps on 600 host files with the same contents. Both benchmarks share one Corpus, which the
// first call of TheCorpus() writes to a temporary folder and program exit deletes. Corpus fills
// its two name lists in step, so both loops visit the same contents in the same order.
WENDRIK_BENCH_BASELINE("BM_ArchiveEntries against BM_PlainFiles");

namespace {

namespace fs = std::filesystem;

// 600 files of 1 to 64 KiB in 12 folders, once as plain files and once packed.
struct Corpus {
  fs::path root;
  std::string archive;
  std::vector<std::string> names;  // entry names
  std::vector<std::string> files;  // host paths
  uint64_t bytes = 0;

  Corpus() {
    // The process id keeps two runs at the same time out of each other's folder, which the
    // destructor deletes whole.
    root = fs::temp_directory_path() / ("wendrik-bench-bf-" + std::to_string(getpid()));
    fs::create_directories(root / "plain");
    bftool::Archive packed;
    // A fixed seed gives every run the same sizes, so that figures of different runs compare.
    uint32_t x = 12345;
    for (int i = 0; i < 600; ++i) {
      x = x * 1103515245u + 12345u;
      // Sizes run from 1,024 to 65,535 bytes (1,024 plus at most 64,511), so each file fits the 64
      // KiB buffers of both benchmarks; a wider range needs larger buffers there.
      size_t size = 1024 + (x >> 8) % (63 * 1024);
      std::string content(size, '\0');
      for (size_t k = 0; k < size; ++k) content[k] = char((k * 31 + i) & 0xFF);
      std::string folder = "DIR" + std::to_string(i % 12);
      std::string name = "FILE" + std::to_string(i) + ".DAT";
      fs::create_directories(root / "plain" / folder);
      std::string host = (root / "plain" / folder / name).string();
      std::FILE* f = std::fopen(host.c_str(), "wb");
      std::fwrite(content.data(), 1, size, f);
      std::fclose(f);
      packed.AddFile(folder + "\\" + name, content);
      names.push_back(folder + "\\" + name);
      files.push_back(host);
      bytes += size;
    }
    archive = (root / "BENCH.BF").string();
    packed.Write(archive);
  }
  ~Corpus() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

void BM_ArchiveEntries(benchmark::State& state) {
  Corpus& c = TheCorpus();
  BigFileArchive bf(256);
  bf.Init(BIGFILE_VERSION);
  // Opened once, ahead of the timed loop, so the loop measures only the work per entry.
  if (!bf.Open(c.archive.c_str())) {
    state.SkipWithError("cannot open the archive");
    return;
  }
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    for (const std::string& name : c.names) {
      int h;
      bf.OpenFile(name.c_str(), &h, BIGFILE_BINARY);
      uint32_t got = 0;
      bf.ReadFile(h, buffer.data(), bf.FileSize(h), &got);
      benchmark::DoNotOptimize(buffer.data());
      bf.CloseFile(h);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
}
BENCHMARK(BM_ArchiveEntries)->Unit(benchmark::kMillisecond);

// The baseline: the same bytes from one plain file each.
void BM_PlainFiles(benchmark::State& state) {
  Corpus& c = TheCorpus();
  std::vector<char> buffer(64 * 1024);
  for (auto _ : state) {
    for (const std::string& path : c.files) {
      std::FILE* f = std::fopen(path.c_str(), "rb");
      // The size is looked up in the timed loop, as FileSize() is for an archive entry.
      std::fseek(f, 0, SEEK_END);
      long size = std::ftell(f);
      std::fseek(f, 0, SEEK_SET);
      size_t got = std::fread(buffer.data(), 1, size_t(size), f);
      benchmark::DoNotOptimize(got);
      std::fclose(f);
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.bytes));
}
BENCHMARK(BM_PlainFiles)->Unit(benchmark::kMillisecond);

}  // namespace
