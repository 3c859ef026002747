#pragma once
// The code-guessing puzzle (type 2, "Master"): the rules of CMastermindRules played on a screen of
// widgets built from the interface template "Master", over the puzzle's picture. It has no 3D
// scene and never ends left: every run ends won or lost.
#include <cstdint>
#include <memory>

#include "puzzle/MastermindRules.h"
#include "puzzle/Puzzle.h"
#include "ui/widgets/WidgetInterface.h"

class CMastermind;

class CMastermindScreen : public CWidgetInterface {
 public:
  // Widget ids of the template.
  static constexpr int32_t kFirstSymbol = 666000;  // to 666014
  static constexpr int32_t kFirstSlot = 666015;    // to 666019
  static constexpr int32_t kFirstMark = 666020;    // to 666024
  static constexpr int32_t kGiveUp = 666025;
  static constexpr int32_t kCheck = 666026;
  static constexpr int32_t kTries = 666027;
  // Above the puzzle's own drawing (its modal render priority is 1000).
  static constexpr int32_t kRenderPriority = 1001;
  // Cursors: the pointer, and the pointer over an active widget.
  static constexpr int32_t kCursorPointer = 103;
  static constexpr int32_t kCursorActive = 104;

  explicit CMastermindScreen(CMastermind* puzzle);
  ~CMastermindScreen() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  bool OnRButtonUp(int x, int y, uint32_t modifiers) override;

  // The marks of the scored guess: right frame 1, elsewhere animated, absent frame 0.
  void ShowMarks();
  // The buttons as the rules leave them open or closed.
  void ApplyButtons();
  // An empty guess on screen: slots hidden, marks still at frame 0.
  void ClearGuess();

  CMastermind* m_pPuzzle;
  CWidgetObjet* m_pSymbols[CMastermindRules::kSymbols] = {};
  CWidgetObjet* m_pGiveUp = nullptr;
  CWidgetObjet* m_pCheck = nullptr;
  CWidgetObjet* m_pTries = nullptr;
  CWidgetObjet* m_pSlots[CMastermindRules::kPositions] = {};
  CWidgetObjet* m_pMarks[CMastermindRules::kPositions] = {};
};

class CMastermind : public CPuzzle {
 public:
  static constexpr uint32_t kType = 2;
  // Wait states after the last check.
  enum : int32_t { kStartWait = 0, kWaiting = 1, kWaitCut = 2, kNoWait = 3 };
  static constexpr float kWaitSeconds = 10.0f;
  static constexpr int kCheatKey = 34;  // G, with [Display] "LightSoft"

  // What the class shares between its instances: the wait's start and the widget that last had
  // the rollover.
  struct Shared {
    double waitStart = 0.0;
    CWidgetObjet* rollover = nullptr;
  };
  static Shared& SharedState();

  explicit CMastermind(puzzle::IPuzzleInterp* interp);
  ~CMastermind() override;

  bool Init() override;
  int Run() override;
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnLButtonDown(int x, int y, uint32_t modifiers) override;
  bool Save() override { return true; }
  bool Restore() override { return true; }
  // No scene: the picture alone, drawn again every frame so that what the screen's parts stop
  // drawing (a symbol taken back) leaves the screen.
  void RenderScene(CImage& target, CImage*, uint32_t) override { CopyBackground(target); }
  void RenderInterface() override;

  void MakeCode() { m_Rules.MakeCode(); }
  void ResetGuess();
  int32_t AddSymbol(int32_t symbol);
  void Undo();
  void Check();
  void GiveUp();

  CMastermindRules m_Rules;
  std::unique_ptr<CMastermindScreen> m_pScreen;
  int32_t m_nWaitState = kNoWait;
  float m_fWaitLength = 0.0f;
  // [Display] "LightSoft": the cheat key wins at once.
  bool m_bLightSoft = false;
};
