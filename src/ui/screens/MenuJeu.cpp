/*
 * Runs the in-game menu as a chain of modal screens. CMenuJeu::Run loops on m_nScreen: a step
 * builds its screen, waits for its answer and calls SetEcran to name the next step and the result,
 * until the step is LEAVE and the last result goes back to the caller. CIntMenuJeu is the screen
 * with the buttons: a usable choice ends it with 0 and a number in m_nChoice, a confirmed quit
 * ends it with 1. RunMenu therefore tests the modal answer before it looks at the choice.
 */
#include "ui/screens/MenuJeu.h"

#include <memory>

#include "common/Log.h"
#include "ui/screens/IntSave.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/MessageBox.h"

namespace {
constexpr int32_t kMenuCursorActive = 104;
constexpr int32_t kMenuQuitText = 83, kMenuTwoButtons = 66;
}  // namespace

// -----------------------------------------------------------------------------------------------
// CIntMenuJeu

CWidgetObjet* CIntMenuJeu::s_pRollover = nullptr;

CIntMenuJeu::CIntMenuJeu(const char* templateName, bool resume, bool database, bool save, bool quit)
    : CWidgetInterface(templateName, -1),
      m_bResume(resume),
      m_bDatabase(database),
      m_bSave(save),
      m_bQuit(quit) {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kMenuCursorActive);
}

CIntMenuJeu::~CIntMenuJeu() {
  // The rollover pointer is static and outlives the screen. It is dropped when it points into this
  // widget tree, or the next menu would call ResetFrame on a destroyed widget.
  if (s_pRollover && m_pRoot && s_pRollover->GetRoot() == m_pRoot) s_pRollover = nullptr;
}

void CIntMenuJeu::OnInit() {
  for (int32_t id : {kResumeId, kDatabaseId, kSaveId, kQuitId, kOptionsId})
    if (CWidgetObjet* w = FindWidget(id)) w->SetRollover(1, kMenuCursorActive);
  // Options has a constant 0 here, so its button is greyed whatever the caller passes; the other
  // four follow the constructor's arguments.
  const struct {
    int32_t id;
    uint8_t on;
  } buttons[] = {{kResumeId, m_bResume},
                 {kDatabaseId, m_bDatabase},
                 {kSaveId, m_bSave},
                 {kQuitId, m_bQuit},
                 {kOptionsId, 0}};
  for (const auto& b : buttons) {
    if (b.on) continue;
    // A template without this button is accepted: there is just nothing to grey.
    if (CWidgetObjet* w = FindWidget(b.id)) {
      w->SetTextColor(kDisabledColour);
      w->SetFlagDeep(0);
    }
  }
}

uint8_t CIntMenuJeu::OnEvent(CWidgetObjet* widget, int32_t type, int32_t, int32_t b) {
  if (!widget) return 1;
  switch (type) {
    case BOUTON_CLIC:
      switch (widget->GetId()) {
        case kResumeId:
          m_nChoice = 1;
          break;
        case kDatabaseId:
          m_nChoice = 2;
          break;
        case kSaveId:
          m_nChoice = 3;
          break;
        case kOptionsId:
          m_nChoice = 4;
          break;
        case kQuitId: {
          ResetRollover();
          auto box =
              std::make_unique<CWidgetMessageBox>("MessageBoxFinPartie", kMenuQuitText, kMenuTwoButtons);
          const bool quit = box->DoModal() == 1;
          box.reset();
          if (quit) {
            // The choice is left alone here, since 1 alone tells RunMenu to quit.
            m_nResult = 1;
            m_bEndRequest = 1;
          } else {
            // The box leaves the default pointer behind it (it closes over the game as a rule);
            // the menu stays open, and shows its own pointer as it did before the question.
            ui::IInterfaceShell& shell = ui::InterfaceShell();
            if (shell.HasMouseTask()) shell.SetCursor(kMenuCursorActive);
          }
          return 1;
        }
        default:
          return 1;
      }
      // 0 means that a button was chosen, and sends RunMenu on to GetChoice.
      m_nResult = 0;
      m_bEndRequest = 1;
      break;
    case WIDGET_ROLLOVER:
      if (b == 1) {
        widget->NextFrame();
        // When the pointer reaches a second button before the first was reported as left, the
        // first one goes back to its resting frame here.
        if (s_pRollover && s_pRollover != widget) s_pRollover->ResetFrame();
        s_pRollover = widget;
      } else if (b == 0) {
        widget->ResetFrame();
        s_pRollover = nullptr;
      }
      break;
    default:
      break;
  }
  return 1;
}

// -----------------------------------------------------------------------------------------------
// CMenuJeu

CMenuJeu::CMenuJeu(int32_t user, const char* saveFolder, ui::IMenuOptions* options)
    : m_nUser(user), m_SaveFolder(saveFolder ? saveFolder : ""), m_pOptions(options) {
  // An empty folder stays empty: a lone "\" would name the root of the drive. "Saves" becomes
  // "Saves\".
  const int32_t length = m_SaveFolder.GetLength();
  if (length > 0 && m_SaveFolder.GetBuffer()[length - 1] != '\\') m_SaveFolder += "\\";
}

// The caller may start at a step other than the menu. Cancelling the save screen then still leads
// to the menu, not back to the caller.
int32_t CMenuJeu::Run(int32_t screen, uint32_t flags) {
  m_nScreen = screen;
  m_nFlags = flags;
  for (;;) {
    switch (m_nScreen) {
      case MENU:
        RunMenu();
        break;
      case SAVE:
        RunSave();
        break;
      case OPTIONS:
        RunOptions();
        break;
      case LEAVE:
        return m_nResult;
      default:
        Warning("CMenuJeu::Run - Ecran inconnu : %d", m_nScreen);
        FatalError("CMenuJeu::Run - Ecran inconnu : %d", m_nScreen);
    }
  }
}

// Going up from MENU is a fatal error, as no level lies above it. The result is overwritten on
// each call that returns, even when the screen is 0.
void CMenuJeu::SetEcran(int32_t screen, int32_t result) {
  if (screen != 0) {
    m_nScreen = screen;
  } else if (m_nScreen == SAVE || m_nScreen == OPTIONS) {
    m_nScreen = MENU;
  } else if (m_nScreen == MENU) {
    const char* text = "CMenuJeu::SetEcran - impossible de retourner \xE0 un niveau sup\xE9rieur !";
    Warning("%s", text);
    FatalError("%s", text);
  }
  m_nResult = result;
}

void CMenuJeu::RunMenu() {
  int32_t choice;
  uint8_t quit;
  {
    // On the heap, as every modal screen: the program's exit deletes the tasks of the modal stack.
    // The game task offers saving (flag 8) only outside confrontations and timed sequences; the
    // save button is the player's only way to save by hand, so it follows that flag.
    auto menu =
        std::make_unique<CIntMenuJeu>("MenuJeu", (m_nFlags & kResumeFlag) != 0, false,
                                      (m_nFlags & kSaveFlag) != 0, (m_nFlags & kQuitFlag) != 0);
    quit = menu->DoModal();
    // Read inside the block, because the screen is destroyed at its end.
    choice = menu->GetChoice();
  }
  if (quit) {
    SetEcran(LEAVE, QUIT);
    return;
  }
  switch (choice) {
    case 1:
      SetEcran(LEAVE, RESUME);
      break;
    case 2:
      SetEcran(LEAVE, DATABASE);
      break;
    case 3:
      // 1 is none of the Result values; it only fills the place until a LEAVE step sets a real
      // one.
      SetEcran(SAVE, 1);
      break;
    case 4:
      SetEcran(OPTIONS, 1);
      break;
    default:
      break;  // the menu again
  }
}

void CMenuJeu::RunSave() {
  uint8_t chosen;
  {
    auto save = std::make_unique<CIntSave>("Save", m_nUser, m_SaveFolder);
    chosen = save->DoModal();
    // Copied whatever the answer was, so the slot counts only when Run returns SAVE_GAME.
    m_nChosenSlot = save->GetChosenSlot();
  }
  if (chosen)
    SetEcran(LEAVE, SAVE_GAME);
  else
    SetEcran(0, 1);
}

// When the options screen answers false, m_nScreen stays at OPTIONS and Run opens it again.
void CMenuJeu::RunOptions() {
  // Without an options screen there is nothing to show: back to the menu.
  if (!m_pOptions || m_pOptions->RunOptions()) SetEcran(0, 1);
}
