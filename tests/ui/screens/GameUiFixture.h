#pragma once
// Support for the tests of the in-game screens: a recording adventure engine, the templates of the
// in-game panel, the info bar (with its tab page), the menu, the save screen and its question
// boxes, the sprites they name, and a clock the tests set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "Clicks.h"
#include "ui/screens/InfoBarEngine.h"

namespace uitest {

inline double g_gameNow = 100.0;
inline double GameNow() { return g_gameNow; }

// The adventure engine: what the screens asked, and the answers the test chose.
class RecInfoBarEngine : public ui::IInfoBarEngine {
 public:
  explicit RecInfoBarEngine(EventLog& log) : m_log(log) {}
  void GetSelected(int32_t& i, int32_t& p) override {
    i = item;
    p = page;
  }
  void SetSelected(int32_t i, int32_t p) override {
    item = i;
    page = p;
    m_log.push_back("Select " + std::to_string(i) + " " + std::to_string(p));
  }
  void ClearSkip() override {
    skip = 0;
    m_log.push_back("ClearSkip");
  }
  int32_t GetPlayerID() override { return player; }
  bool AddItemInvent(int32_t c, int32_t inv, int32_t i) override {
    m_log.push_back(Call("Add", c, inv, i));
    return hasInventory;
  }
  bool RemItemInvent(int32_t c, int32_t inv, int32_t i) override {
    m_log.push_back(Call("Rem", c, inv, i));
    return hasInventory;
  }
  void NoticeRemoved(int32_t i, int32_t inv) override {
    m_log.push_back("Removed " + std::to_string(i) + " " + std::to_string(inv));
  }
  void NoticeAdded(int32_t i, int32_t inv) override {
    m_log.push_back("Added " + std::to_string(i) + " " + std::to_string(inv));
  }

  int32_t item = -1, page = -1;
  int32_t player = 7;
  uint8_t skip = 1;
  bool hasInventory = true;

 private:
  static std::string Call(const char* what, int32_t c, int32_t inv, int32_t i) {
    return std::string(what) + " " + std::to_string(c) + " " + std::to_string(inv) + " " +
           std::to_string(i);
  }
  EventLog& m_log;
};

class GameUiFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    g_gameNow = 100.0;
    Widgets().timeSource = GameNow;
    WriteScreens(displayWidth == 640 ? "640X480" : displayWidth == 1024 ? "1024X768" : "800X600");
  }

  // Icons are 40 x 40 in one colour per item; the other sprites 40 x 20.
  void WriteItemIcon(const std::string& resolution, int32_t item, uint32_t argb) {
    WriteSprite(resolution, ItemName(item) + "n", Frames(1, 40, 40, argb));
  }

 public:
  static std::string ItemName(int32_t item) { return "iic" + std::to_string(item) + "001"; }

  void WriteScreens(const std::string& resolution) {
    for (const char* name : {"norm", "track", "thumb", "t1n", "t1p", "t1d", "Csablier", "ItemsObj",
                             "ItemsDia", "ItemsDst", "Fleche", "fond"})
      WriteSprite(resolution, name, Frames(1, 40, 20));
    WriteSprite(resolution, "Support", Frames(1, 50, 30, 0xFF00FF00u));
    for (int32_t item : {2160, 2195, 2196, 5001, 5200, 1, 2, 3, 4, 5, 6, 7, 8})
      WriteItemIcon(resolution, item, 0xFF000080u + uint32_t(item % 100));
    // The info bar: 700 x 150, its page tab over the whole bar, the scroll bar with its two
    // arrows, the game and menu buttons.
    WriteTemplate("c8je2p", "MAIN page 0 0 10 10\nEND\n");
    const std::string bar =
        "MAIN barre 50 0 700 150\n"
        "COMMUTATEUR o1 101 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t1n t1p t1d\n"
        "GROUPECOMMUTATEURS g 100 0 0 40 20 COMMUTATEURS 1 1 o1\n"
        "TAB pages 10009 0 20 700 130 COMMUTATEURS g PAGE 1 c8je2p\n"
        "BOUTON haut 10103 660 40 40 20 BITMAPS norm - -\n"
        "BOUTON bas 10104 660 120 40 20 BITMAPS norm - -\n"
        "SLIDER ascenseur 10102 660 60 40 60 PARAMS 1 1 1 1 0 1 BITMAPS track thumb "
        "BOUTONHAUT haut -1 BOUTONBAS bas 1\n"
        "BOUTON IDBOUTONJEU 10001 10 100 40 20 BITMAPS norm - -\n"
        "BOUTON IDBOUTONMENU 10002 10 125 40 20 BITMAPS norm - -\n"
        "BOUTON a 10100 600 100 40 20 BITMAPS norm - -\n"
        "BOUTON b 10101 600 125 40 20 BITMAPS norm - -\n"
        "END\n";
    WriteTemplate("c8je2", bar);
    WriteTemplate("c6je2", bar);
    // The panels: as high as the screen less the strip, the gauge near the bottom.
    const int32_t height = displayWidth == 640 ? 460 : 580;
    WriteTemplate("c8jeu", "MAIN panneau 0 0 600 " + std::to_string(height) +
                               "\nSLIDER jauge 100100 20 " + std::to_string(height - 40) +
                               " 200 20 PARAMS 1 10 1 1 1 1 BITMAPS track thumb\nEND\n");
    WriteTemplate("c8je3", "MAIN sablier 0 0 600 " + std::to_string(height) + "\nEND\n");
    // The menu: five buttons in a column.
    std::string menu = "MAIN menu 200 100 400 300\n";
    int32_t y = 10;
    for (int32_t id : {100101, 100106, 100103, 100104, 100105}) {
      menu += "BOUTON m" + std::to_string(id) + " " + std::to_string(id) + " 10 " +
              std::to_string(y) +
              " 120 20 BITMAPS norm - - TEXTE 0 255 255 255 Exact 16 0 0 0 0 0 0 1 0 0 1 0 2\n";
      y += 40;
    }
    WriteTemplate("MenuJeu", menu + "END\n");
    for (const char* box : {"MessageBoxFinPartie", "MessageBoxSave"})
      WriteTemplate(box,
                    "MAIN boite 0 0 300 100\n"
                    "BOUTON oui 3 10 60 40 20 BITMAPS norm - -\n"
                    "BOUTON non 4 100 60 40 20 BITMAPS norm - -\nEND\n");
    WriteTemplate("Save",
                  "MAIN save 0 0 800 600\n"
                  "BOUTON valider 100102 600 500 40 20 BITMAPS norm - -\n"
                  "BOUTON annuler 100103 700 500 40 20 BITMAPS norm - -\n"
                  "BOUTON IDHAUT 100113 520 100 40 20 BITMAPS norm - -\n"
                  "BOUTON IDBAS 100114 520 380 40 20 BITMAPS norm - -\n"
                  "STATIQUE titre 100111 100 40 300 30 PARAMS 0 BITMAPS\n"
                  "LISTBOX liste 100112 20 100 220 300 FORMATLIGNE 0 0 420 30 4 COLONNES 0 30 "
                  "270 360 SELECTION 255 0 0\n"
                  "BITMAP photo 100117 560 100 160 120\n"
                  "END\n");
  }

  // The number of tasks of the shell's task list with that name.
  static int CountTasks(const char* name) {
    int count = 0;
    for (CNode* n = CApp::TaskList.GetHead(); n; n = n->GetNext())
      if (n->GetName() && std::string(n->GetName()) == name) ++count;
    return count;
  }
  static void Click(CWidgetInterface& screen, const CWidgetObjet& w) {
    const int32_t x = w.GetRect().left + 2, y = w.GetRect().top + 2;
    testsupport::ClickOn(screen, x, y);
  }

  RecInfoBarEngine engine{log};
};

}  // namespace uitest
