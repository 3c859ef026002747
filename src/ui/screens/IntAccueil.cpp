/*
 * Handles the clicks and rollovers of the login screen and the home menu, and turns them into a
 * result, a user or a choice. Each screen finds its widgets in OnInit, then OnEvent records the
 * answer and sets m_bEndRequest to end the modal run. Each class remembers its highlighted widget
 * in a static pointer, which its destructor clears when the widget belongs to the screen going
 * away. The home menu also looks for saves and a finished-game marker to decide which buttons can
 * be used.
 */
#include "ui/screens/IntAccueil.h"

#include <memory>

#include "common/File.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "ui/screens/IntCredit.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/MessageBox.h"

namespace {
constexpr int32_t kCursorActive = 104;
constexpr int32_t kQuitText = 80, kTwoButtons = 66;
constexpr uint32_t kGrey = 0xFF000000u | 100u << 16 | 100u << 8 | 100u;
constexpr uint32_t kBlack = 0xFF000000u;

void SetCursorKind(int32_t kind) {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetCursor(kind);
}

// The rollover of the front-end screens: the entered widget shows its next frame, the one entered
// before goes back to its first.
void Rollover(CWidgetObjet*& remembered, CWidgetObjet* widget, int32_t b) {
  // Entering advances the widget before the old one is reset, and entering the same widget twice
  // does not reset it. Leaving forgets whichever widget was remembered.
  if (!widget) return;
  if (b == 1) {
    widget->NextFrame();
    if (remembered && remembered != widget) remembered->ResetFrame();
    remembered = widget;
  } else if (b == 0) {
    widget->ResetFrame();
    remembered = nullptr;
  }
}

// The quit question; non-zero: yes. Modal screens live on the heap: a program that ends during
// their run deletes them with the rest of the modal stack.
uint8_t AskQuit() {
  return std::make_unique<CWidgetMessageBox>("MessageBox", kQuitText, kTwoButtons)->DoModal();
}

// A screen that goes away takes its remembered rollover widget with it.
void ForgetRollover(CWidgetObjet*& remembered, CWidgetObjet* root) {
  // The pointer is static and outlives the screen, so it must not keep the address of a widget in
  // the deleted tree. A widget under another root is left remembered.
  if (remembered && root && remembered->GetRoot() == root) remembered = nullptr;
}
}  // namespace

namespace ui {

CStrn SaveFolderOf(const char* folder) {
  // A null folder is treated as an empty one, and an empty one stays empty, with no backslash
  // added. "D:\Saves" becomes "D:\Saves\", while a path that already ends in a backslash is
  // unchanged.
  CStrn out(folder ? folder : "");
  const int32_t length = out.GetLength();
  if (length > 0 && out.GetBuffer()[length - 1] != '\\') out += "\\";
  return out;
}

void SetUsable(CWidgetObjet* widget, bool on) {
  if (!widget) return;
  widget->SetTextColor(on ? kBlack : kGrey);
  widget->SetFlagDeep(on ? 1 : 0);
}

bool HasAnySave(const char* saveFolder, int32_t user) {
  // Slot 0 is the one asked for with the last argument true, and the search ends at the first save
  // found.
  for (uint32_t slot = 0; slot <= 9; ++slot)
    if (CRestore::Exists(saveFolder, uint32_t(user), slot, slot == 0)) return true;
  return false;
}

}  // namespace ui

// -----------------------------------------------------------------------------------------------
// CIntLogin

CWidgetObjet* CIntLogin::s_pRollover = nullptr;

CIntLogin::CIntLogin(const char* templateName, int32_t user, int32_t quest)
    : CWidgetInterface(templateName, -1), m_nUser(user) {
  (void)quest;
  SetCursorKind(kCursorActive);
}

CIntLogin::~CIntLogin() { ForgetRollover(s_pRollover, m_pRoot); }

void CIntLogin::OnInit() {
  // Ten slot widgets are looked up, but only the first five are offered; the other five are
  // hidden. A slot absent from the template stays null and is passed over.
  for (int32_t i = 0; i < 10; ++i) m_pSlots[i] = FindWidget(kFirstSlotId + i);
  for (int32_t i = 0; i < 5; ++i)
    if (m_pSlots[i]) m_pSlots[i]->SetRollover(1, kCursorActive);
  if (CWidgetObjet* quit = FindWidgetByName("IDBOUTONQUITTER")) quit->SetRollover(1, kCursorActive);
  for (int32_t i = 5; i < 10; ++i)
    if (m_pSlots[i]) m_pSlots[i]->Hide();
}

uint8_t CIntLogin::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  (void)a;
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case BOUTON_CLIC:
      if (id >= kFirstSlotId && id <= kLastSlotId) {
        // Users count from 1: slot 100103 gives 100103 - 100101 + 1 = user 3.
        m_nUser = id - kFirstSlotId + 1;
        m_nResult = 0;
        m_bEndRequest = 1;
      } else if (id == kQuitId) {
        ResetRollover();
        const uint8_t answer = AskQuit();
        // Only a yes ends the login, with result 1. After a no the screen stays open, and a chosen
        // slot ends it with result 0.
        if (answer != 0) {
          s_pRollover = nullptr;
          m_nResult = 1;
          m_bEndRequest = 1;
        }
      }
      break;
    case WIDGET_ROLLOVER:
      Rollover(s_pRollover, widget, b);
      break;
    default:
      break;
  }
  return 1;
}

// -----------------------------------------------------------------------------------------------
// CIntAccueil

CWidgetObjet* CIntAccueil::s_pRollover = nullptr;

CIntAccueil::CIntAccueil(const char* templateName, int32_t user, int32_t quest,
                         const char* saveFolder, bool userFolderValid, bool questKeys)
    : CWidgetInterface(templateName, -1),
      m_nUser(user),
      m_nQuest(quest),
      m_SaveFolder(ui::SaveFolderOf(saveFolder)),
      m_bQuestKeys(questKeys) {
  SetCursorKind(kCursorActive);
  if (userFolderValid) {
    CStrn marker;
    // For user 3 the marker is USER03\EGTF.BIN under the save folder. Every file root is tried
    // until one has it.
    marker.Format("%sUSER%02u\\EGTF.BIN", m_SaveFolder.GetBuffer(), unsigned(m_nUser));
    const int32_t channels = CFile::GetRootCount();
    for (int32_t channel = 0; channel < channels && !m_bFinishedGame; ++channel)
      m_bFinishedGame = CFile::Exist(marker, channel);
  } else {
    Trace(
        "** WARNING: CIntAccueil::CIntAccueil() \xE9"
        "chec validation dossier utilisateur...\n");
  }
}

CIntAccueil::~CIntAccueil() { ForgetRollover(s_pRollover, m_pRoot); }

void CIntAccueil::OnInit() {
  m_pAlbum = FindWidget(kAlbumId);
  m_pLoad = FindWidget(kLoadId);
  for (int32_t id : {kAlbumId, kLoadId, kNewGameId, kOptionsId, kQuitId, kChangeUserId, kCreditsId})
    if (CWidgetObjet* w = FindWidget(id)) w->SetRollover(1, kCursorActive);
  // Options and change user are not offered from the home menu.
  ui::SetUsable(FindWidget(kOptionsId), false);
  if (m_pAlbum) m_pAlbum->SetFlagDeep(1);
  ui::SetUsable(FindWidget(kChangeUserId), false);
  ui::SetUsable(m_pLoad, false);
  UpdateButtons();
}

void CIntAccueil::UpdateButtons() {
  const bool saves = ui::HasAnySave(m_SaveFolder, m_nUser);
  ui::SetUsable(m_pLoad, saves);
  // A finished game opens the album even when no save is left, whereas loading needs a real save.
  ui::SetUsable(m_pAlbum, saves || m_bFinishedGame);
}

void CIntAccueil::End(uint8_t result) {
  m_nResult = result;
  m_bEndRequest = 1;
}

uint8_t CIntAccueil::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  const int32_t id = widget ? widget->GetId() : -1;
  switch (type) {
    case BOUTON_CLIC:
      switch (id) {
        case kNewGameId:
          m_nChoice = NEW_GAME;
          End(0);
          break;
        case kAlbumId:
          m_nChoice = ALBUM;
          End(0);
          break;
        case kLoadId:
          m_nChoice = LOAD;
          End(0);
          break;
        case kOptionsId:
          m_nChoice = OPTIONS;
          End(0);
          break;
        case kChangeUserId:
          m_nChoice = USER;
          End(0);
          break;
        // Unlike the login, the menu ends whatever the answer is. The result carries the answer
        // and m_nChoice is left alone, so it is still NONE if nothing was chosen before.
        case kQuitId: {
          ResetRollover();
          const uint8_t answer = AskQuit();
          s_pRollover = nullptr;
          End(answer);
          break;
        }
        case kCreditsId: {
          ResetRollover();
          // The credits run modally inside this event. When they close, the menu ends too, with
          // result 0 and no new choice.
          std::make_unique<CIntCredit>()->DoModal();
          s_pRollover = nullptr;
          End(0);
          break;
        }
        default:
          break;
      }
      break;
    case WIDGET_ROLLOVER:
      if (b == 1) {
        // On entry, a is the cursor kind. A value under 100 drops the event whole, so neither the
        // cursor nor the highlighted widget changes.
        if (a < 100) break;
        SetCursorKind(a);
      }
      Rollover(s_pRollover, widget, b);
      break;
    default:
      break;
  }
  return 1;
}

int32_t CIntAccueil::QuestOfKey(int keyCode) {
  switch (keyCode) {
    case 79:
      return 1;
    case 80:
      return 2;
    case 81:
      return 3;
    case 75:
      return 4;
    case 76:
      return 5;
    case 77:
      return 6;
    case 71:
      return 7;
    case 72:
      return 8;
    case 73:
      return 9;
    case 82:
      return 10;
    case 105:
      return 20;
    case 55:
      return 21;
    case 74:
      return 22;
    default:
      return 0;
  }
}

bool CIntAccueil::OnKeyUp(int keyCode, int character, uint32_t modifiers) {
  (void)character;
  (void)modifiers;
  if (m_bQuestKeys) {
    // QuestOfKey gives 0 for a key that picks nothing, and the quest already held is then kept.
    // For example, 75 picks quest 4 and 82 picks quest 10.
    if (const int32_t quest = QuestOfKey(keyCode)) m_nQuest = quest;
  }
  return true;
}
