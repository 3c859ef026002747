// The puzzles' restore on arbitrary "Puzzle" sections: the input follows a valid archive header
// and goes to the factory's restore. The puzzles restore without their scenes and screens here
// (the sliding-block puzzle's and the rune duel's Init do nothing), so what is fuzzed is the
// reading of the section: the type, the sliding-block grid and placements, the duel's counters. A
// damaged section gives warnings or no puzzle; a crash, a hang or a sanitizer report is a fault.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "FuzzArchive.h"
#include "FuzzDisk.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "platform/MessageBox.h"
#include "puzzle/Mastermind.h"
#include "puzzle/PuzzleFactory.h"
#include "puzzle/Runes.h"
#include "puzzle/Taquin.h"

namespace {

struct NullInterp : puzzle::IPuzzleInterp {
  bool GetPuzzle(uint32_t&) override { return false; }
  void EndPuzzle(bool) override {}
  void EndPuzzleLeft() override {}
  void FreezeTime(bool) override {}
};

// The sliding-block puzzle without its scene: the section is read over an empty one.
class CBareTaquin : public CTaquin {
 public:
  using CTaquin::CTaquin;
  bool Init() override { return true; }
};

// The rune duel without its board: the counters are read over nothing.
class CBareRunes : public CRunes {
 public:
  using CRunes::CRunes;
  bool Init() override { return true; }
};

// The puzzles whose restore reads nothing beyond the type: no screen, no scene.
class CBarePuzzle : public CPuzzle {
 public:
  CBarePuzzle(puzzle::IPuzzleInterp* interp, uint32_t type) : CPuzzle(interp) { m_nType = type; }
  void RenderInterface() override {}
};

void WriteText(const std::filesystem::path& path, const std::string& text) {
  fuzzdisk::WriteBytes(path, text.data(), text.size());
}

// The archive's header as the writer makes it, with the interpreter's section the reader checks.
const std::string& Header(const std::filesystem::path& folder) {
  static const std::string header = fuzzdisk::ArchiveHeader(folder, [] {
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
  });
  return header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput * 8) return 0;  // a whole grid fits in 48 KB
  const std::filesystem::path& folder = fuzzdisk::Init("puzzle_work");
  platform::SetBoxEcho(false);
  static const bool makers = [] {
    CPuzzleFactory::SetMaker(CTaquin::kType, [](puzzle::IPuzzleInterp& interp) {
      return std::unique_ptr<CPuzzle>(std::make_unique<CBareTaquin>(&interp));
    });
    CPuzzleFactory::SetMaker(CRunes::kType, [](puzzle::IPuzzleInterp& interp) {
      return std::unique_ptr<CPuzzle>(std::make_unique<CBareRunes>(&interp));
    });
    CPuzzleFactory::SetMaker(CMastermind::kType, [](puzzle::IPuzzleInterp& interp) {
      return std::unique_ptr<CPuzzle>(std::make_unique<CBarePuzzle>(&interp, CMastermind::kType));
    });
    return true;
  }();
  (void)makers;
  std::string archive = Header(folder) + "[Puzzle]\r\n";
  archive.append(reinterpret_cast<const char*>(data), size);
  WriteText(folder / "SAVES" / "USER01" / "G01c.SAV", archive);
  if (!CRestore::Open("SAVES\\", 1, 1, false)) return 0;
  NullInterp interp;
  try {
    std::unique_ptr<CPuzzle> puzzle = CPuzzleFactory::RestorePuzzle(interp);
    if (puzzle && (puzzle->GetType() < 1 || puzzle->GetType() > 3)) __builtin_trap();
  } catch (const std::domain_error&) {
    // A fatal text of the Parts' restores.
  }
  CRestore::Close();
  platform::TakeBoxRecords();
  return 0;
}
