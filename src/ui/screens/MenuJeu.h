#pragma once
// The in-game menu: a small sequencer that shows one modal screen after the other (the menu, the
// save screen, the options screen) and ends with what the game task must do next: 2 back to the
// game, 4 open the game database, 8 save into the chosen slot, 16 quit the game.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

namespace ui {
// The options screen of the menu's options step, run modally; its answer (true: left).
class IMenuOptions {
 public:
  virtual ~IMenuOptions() = default;
  virtual bool RunOptions() = 0;
};
}  // namespace ui

class CIntMenuJeu : public CWidgetInterface {
 public:
  enum : int32_t {
    kResumeId = 100101,
    kSaveId = 100103,
    kQuitId = 100104,
    kOptionsId = 100105,
    kDatabaseId = 100106,
  };
  // The colour of the buttons that cannot be used.
  static constexpr uint32_t kDisabledColour = 0xFF000000u | 103u << 16 | 88u << 8 | 64u;

  CIntMenuJeu(const char* templateName, bool resume, bool database, bool save, bool quit);
  ~CIntMenuJeu() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  // The button chosen: 1 resume, 2 game database, 3 save, 4 options; -1 none.
  int32_t GetChoice() const { return m_nChoice; }

 private:
  int32_t m_nChoice = -1;
  uint8_t m_bResume, m_bDatabase, m_bSave, m_bQuit;
  static CWidgetObjet* s_pRollover;
};

class CMenuJeu {
 public:
  enum Screen : int32_t { MENU = 1, SAVE = 2, LEAVE = 3, OPTIONS = 4 };
  enum Result : int32_t { RESUME = 2, DATABASE = 4, SAVE_GAME = 8, QUIT = 16 };
  enum Flags : uint32_t { kResumeFlag = 2, kSaveFlag = 8, kQuitFlag = 16 };

  // saveFolder: the application's save folder (a trailing "\" is added when missing); options:
  // the options screen, or null while there is none (the step then goes back to the menu).
  CMenuJeu(int32_t user, const char* saveFolder, ui::IMenuOptions* options = nullptr);

  int32_t Run(int32_t screen, uint32_t flags);
  // A non-zero screen becomes the next one; 0 goes one level up. The result is kept.
  void SetEcran(int32_t screen, int32_t result);

  int32_t GetChosenSlot() const { return m_nChosenSlot; }
  int32_t GetScreen() const { return m_nScreen; }
  int32_t GetResult() const { return m_nResult; }

 private:
  void RunMenu();
  void RunSave();
  void RunOptions();

  int32_t m_nResult = 1;
  int32_t m_nScreen = MENU;
  int32_t m_nUser;
  int32_t m_nChosenSlot = -1;
  uint32_t m_nFlags = 0;
  CStrn m_SaveFolder;
  ui::IMenuOptions* m_pOptions;
};
