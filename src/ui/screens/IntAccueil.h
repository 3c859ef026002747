#pragma once
// The login screen (five user slots and quit) and the home menu (new game, game database, load,
// options, change user, credits, quit). Both are opened modally by the home sequencer, which reads
// their answers once the run is over.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CIntLogin : public CWidgetInterface {
 public:
  enum : int32_t { kFirstSlotId = 100101, kLastSlotId = 100105, kLastHiddenId = 100110 };
  enum : int32_t { kQuitId = 100111 };

  CIntLogin(const char* templateName, int32_t user, int32_t quest);
  ~CIntLogin() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  int32_t GetUser() const { return m_nUser; }

 private:
  int32_t m_nUser;
  CWidgetObjet* m_pSlots[10] = {};
  static CWidgetObjet* s_pRollover;
};

class CIntAccueil : public CWidgetInterface {
 public:
  enum : int32_t {
    kNewGameId = 100101,
    kAlbumId = 100102,
    kLoadId = 100103,
    kOptionsId = 100104,
    kQuitId = 100105,
    kChangeUserId = 100107,
    kCreditsId = 100108,
  };
  enum Choice : int32_t { NONE = -1, NEW_GAME = 1, ALBUM = 2, LOAD = 3, OPTIONS = 4, USER = 5 };

  // saveFolder: the save folder ([Paths] "Archive"), a trailing "\" added when missing;
  // userFolderValid: whether the current user's folder could be made (the marker is looked for
  // only then); questKeys: the quest-selection option, which lets the keypad pick the quest.
  CIntAccueil(const char* templateName, int32_t user, int32_t quest, const char* saveFolder,
              bool userFolderValid, bool questKeys);
  ~CIntAccueil() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;
  // Every released key is the menu's: with the option on, a keypad key picks the quest.
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;

  int32_t GetChoice() const { return m_nChoice; }
  int32_t GetQuest() const { return m_nQuest; }
  bool IsFinishedGame() const { return m_bFinishedGame; }

  // The quest a released framework key picks; 0 for any other key.
  static int32_t QuestOfKey(int keyCode);

 private:
  void UpdateButtons();
  void End(uint8_t result);

  bool m_bFinishedGame = false;
  int32_t m_nChoice = NONE;
  int32_t m_nUser;
  int32_t m_nQuest;
  CWidgetObjet* m_pAlbum = nullptr;
  CWidgetObjet* m_pLoad = nullptr;
  CStrn m_SaveFolder;
  bool m_bQuestKeys;
  static CWidgetObjet* s_pRollover;
};

namespace ui {
// The save folder with its trailing backslash.
CStrn SaveFolderOf(const char* folder);
// Grey or black label, and the widget's input with it.
void SetUsable(CWidgetObjet* widget, bool on);
// Whether the user has any save, the automatic one (slot 0) or slots 1 to 9.
bool HasAnySave(const char* saveFolder, int32_t user);
}  // namespace ui
