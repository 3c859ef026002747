// The screen's frame: OnRender of an 800 x 600 screen holding 40 single-line texts and 20 sprite
// buttons (32 x 24 frames), pixels on the locked back buffer then texts through its device
// context, against CopyImage of the whole back buffer in the same run. Goal: a frame costs at most
// ten copies' time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchBaseline.h"
#include "framework/DirectDraw.h"
#include "image/Blit.h"
#include "image/Image.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "platform/display/DirectDraw.h"
#include "render/Display.h"
#include "spr/SprTool.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/WidgetInterface.h"

WENDRIK_BENCH_BASELINE("BM_ScreenOnRender against BM_CopyBackBuffer");

namespace {

// The interface folder on drive C: one sprite bank in "800X600\".
void MakeInterfaceFolder() {
  static bool made = false;
  if (made) return;
  made = true;
  std::filesystem::path root = std::filesystem::temp_directory_path() / "wendrik-bench-ui";
  std::filesystem::create_directories(root / "800X600");
  sprtool::SprFile spr;
  platform::sprites::BankFrame frame;
  frame.width = 32;
  frame.height = 24;
  for (uint32_t i = 0; i < 32 * 24; ++i) frame.argb.push_back(i % 7 ? 0xFF3060A0u : 0x00000000u);
  spr.frames.push_back(frame);
  const std::vector<uint8_t> bytes = sprtool::WriteSpr(spr);
  std::ofstream(root / "800X600" / "button.spr", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  platform::ClearDrives();
  platform::SetDrive({'C', platform::DriveType::Fixed, root.string(), "BENCH", true, true});
  platform::SetCurrentDirectory("C:\\");
  platform::ResetDisplaySystem(platform::DefaultDisplayConfig(true, false));
  EnumDisplayDrivers();
  OpenDisplay("display", 800, 600, true, "bench", DISPLAY_MODE_SOFT);
  CGestionInt::Init("C:\\", ".txt", "C:\\", nullptr, "Bitmap", 16);
}

// A screen built in code instead of from a template.
class CBenchScreen : public CWidgetInterface {
 public:
  CBenchScreen() : CWidgetInterface("Bench", -1) {
    m_pRoot = new CWidgetObjet;
    m_pRoot->SetPlacement("root", 0, 0, 0, 800, 600);
    for (int i = 0; i < 40; ++i) {
      auto* text = new CWidgetObjet;
      m_pRoot->AddChild(text);
      text->SetPlacement("text", 100 + i, 20 + (i % 4) * 190, 20 + (i / 4) * 40, 180, 30);
      text->SetTextParams(0, 255, 255, 255, "", 16, 0, 0, 0, 0, 0, 0, 1, 1, 0, i % 3, 0, 2);
      text->SetText(u"Nouvelle partie");
    }
    for (int i = 0; i < 20; ++i) {
      auto* button = new CWidgetObjet;
      m_pRoot->AddChild(button);
      button->SetPlacement("button", 200 + i, 20 + (i % 10) * 70, 450 + (i / 10) * 40, 0, 0);
      button->SetBitmap("button");
    }
  }
};

void BM_ScreenOnRender(benchmark::State& state) {
  MakeInterfaceFolder();
  CBenchScreen screen;
  for (auto _ : state) {
    screen.OnRender(Vexagen::BackBuffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenOnRender);

// The baseline: one copy of the whole back buffer.
void BM_CopyBackBuffer(benchmark::State& state) {
  MakeInterfaceFolder();
  CMipImage copy;
  copy.Create(800, 600, Vexagen::BackBuffer.Format(), 0, 1);
  Vexagen::BackBuffer.Lock(IMAGE_LOCK_READ, 0);
  copy.Lock(IMAGE_LOCK_WRITE, 0);
  for (auto _ : state) {
    CopyImage(copy, Vexagen::BackBuffer);
    benchmark::ClobberMemory();
  }
  copy.UnlockAll();
  Vexagen::BackBuffer.UnlockAll();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyBackBuffer);

}  // namespace
