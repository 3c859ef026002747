/*
 * Stands in for the game's world, adventure, interpreter, screens, sounds, menu and films, so that
 * a test can run the game task and compare the order of its calls. FakeGameParts is the factory:
 * the game asks it for a part, it logs the request and hands over a new fake. The fakes hold
 * references to one EventLog and mostly to one GameAnswers too, so both must outlive them. Data
 * flows both ways through GameAnswers: the test sets answers there, and the fakes store callbacks,
 * rectangles and items there for the test to read or call. Plain queries such as GetFlag or
 * CurrentQuest leave no log entry.
 */
#pragma once
// Recording fakes of the game task's parts: every call goes into the test's event log, and the
// answers come from the settings of FakeGameParts.
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppFakes.h"
#include "app/Config.h"
#include "app/GameParts.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "common/Strn.h"
#include "image/Draw.h"
#include "image/Rect.h"
#include "interp/InterpCallbacks.h"
#include "puzzle/Puzzle.h"
#include "puzzle/PuzzleHost.h"

// Makes the game folder `root` the flat installation the game reads, its files found through the
// archive roots.
inline void UseInstallation(const std::string& root) {
  // The old roots go first, so that a folder left by an earlier test cannot supply a file that
  // `root` lacks.
  CFile::ClearRoots();
  CConfig::InstallPath = root.c_str();
  CFile::AddRoot(root.c_str());
}

// What the fakes answer; shared by the parts of one game.
struct GameAnswers {
  bool worldInit = true;
  bool advInit = true;
  int32_t start = 0;    // Start's result
  int32_t restore = 0;  // Restore's result
  bool advRestore = true;
  // GetRestorePoint hands these out, and the fake interpreter's Save writes the same two values,
  // so a saved game and a restored one agree.
  uint32_t restoreQuest = 5, restoreChapter = 2;
  uint32_t publicVars[10] = {};
  bool sounds = true;              // a sound manager exists
  std::vector<int32_t> inventory;  // the controlled character's inventory 0
  // Left, top, width and height, not right and bottom: the default covers columns 0 to 639 and
  // rows 40 to 439.
  int32_t viewRect[4] = {0, 40, 640, 400};
  uint16_t sceneColour = 0x1234;  // RenderBest fills the target with it
  // Makes the puzzle for RestorePuzzle, which takes ownership of the raw pointer; it must come
  // from new. Left empty, no puzzle is restored.
  std::function<CPuzzle*()> restorePuzzle;
  // The interpreter's nodes, kept to call them as the interpreter would.
  std::vector<CQuestCallbackNode*> beginQuest, endQuest;
  // The fake interpreter owns the nodes in these four lists and deletes them in its destructor, so
  // a pointer copied from here dies with it.
  std::vector<CCtrCallbackNode*> beginCtr, endCtr;
  // Set by AddAreaCallbacks and kept after the world is deleted: call them only while the objects
  // they refer to still live.
  IGameWorld::AreaCallback area, module;

  // The frame.
  std::vector<IGameAdventure::Notice> notices[5];  // by IGameAdventure::NoticeList
  bool flags[9] = {};                              // by IGameAdventure::Flag
  int32_t confKind = 1;
  bool confSuspends = false;
  int32_t life = 10;
  uint32_t quest = 1, chapter = 1;
  // Taken from the front, one for each Run: {3, 1} gives 3, then 1, then 0 from there on.
  std::deque<int32_t> runResults;  // the interpreter's step results, then 0
  std::string cpc;                 // the pending cinematic
  int32_t endCpc = 0;
  // Stays pending over any number of queries, until EndPuzzle or EndPuzzleLeft sets it back to 0.
  uint32_t puzzleType = 0;  // a pending puzzle, 0 none
  int32_t endPuzzle = 0;
  bool sequence = false;
  int32_t menuResult = 2, menuSlot = -1;

  // Rendering.
  std::optional<CRect> view;             // the view rectangle last set (none: the whole target)
  std::map<uint32_t, CRect> alphaRects;  // the renderer's alpha rectangles by id
  // Not owned. KeepNextFrame is merely logged and does not fill it, so the test points it at an
  // image of its own.
  CImage* keptFrame = nullptr;           // the world engine's kept frame
  bool subtitleShown = false;
  std::u16string subtitle;
  uint32_t subtitleColour = 0xFFFFFF;
};

// The puzzles' side of the fake interpreter.
class FakePuzzleInterp : public puzzle::IPuzzleInterp {
 public:
  explicit FakePuzzleInterp(EventLog& log) : m_log(log) {}
  // Answers no and leaves the argument as it was; a pending puzzle is reported by
  // FakeGameInterp::GetPuzzle instead.
  bool GetPuzzle(uint32_t&) override { return false; }
  void EndPuzzle(bool) override { m_log.push_back("PuzzleInterp EndPuzzle"); }
  void EndPuzzleLeft() override { m_log.push_back("PuzzleInterp EndPuzzleLeft"); }
  void FreezeTime(bool) override {}

 private:
  EventLog& m_log;
};

class FakeGameWorld : public IGameWorld {
 public:
  FakeGameWorld(EventLog& log, GameAnswers& a) : m_log(log), m_a(a) {}
  // Destructors log too, which lets a test check the order in which the game tears its parts down.
  ~FakeGameWorld() override { m_log.push_back("delete World"); }
  // The comma operator logs first and then yields the answer, so a failing Init still leaves its
  // entry. The same form is used throughout the fakes.
  bool Init() override { return Log("World Init"), m_a.worldInit; }
  void GetViewRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h) override {
    x = m_a.viewRect[0], y = m_a.viewRect[1], w = m_a.viewRect[2], h = m_a.viewRect[3];
  }
  // Writes a bare section into the save, so the result depends on the saver and fails when the
  // write does.
  bool Save() override { return Log("World Save"), CSaver::WriteSection("Eng"); }
  bool Restore() override { return Log("World Restore"), true; }
  void Pause() override { Log("World Pause"); }
  void Resume() override { Log("World Resume"); }
  void EnableEnterRender(bool flag) override { Log("EnableEnterRender " + std::to_string(flag)); }
  // A second call replaces the first pair, as there is one slot for each kind.
  void AddAreaCallbacks(AreaCallback area, AreaCallback module) override {
    Log("AddAreaCallbacks");
    m_a.area = std::move(area);
    m_a.module = std::move(module);
  }
  void KeepNextFrame() override { Log("KeepNextFrame"); }
  void FinalizeArea() override { Log("FinalizeArea"); }
  void ResetFrameClock() override { Log("ResetFrameClock"); }
  // Really paints the target, so a test can tell scene pixels from those drawn over them by their
  // colour.
  void RenderBest(CImage& target) override {
    Log("RenderBest");
    // Like the renderer, only the view is drawn once one is set.
    if (m_a.view)
      FillRect(target, *m_a.view, m_a.sceneColour);
    else
      ClearImage(target, m_a.sceneColour);
  }
  int32_t Run() override { return Log("World Run"), 0; }

  // Rendering.
  void SetViewRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    Log("SetViewRect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) +
        " " + std::to_string(h));
    // CRect holds its last column and row, hence the - 1: x 0, y 40, w 640, h 400 become left 0,
    // top 40, right 639, bottom 439. Without it the fill in RenderBest would be one pixel too wide
    // and too high.
    m_a.view = CRect(x, y, x + w - 1, y + h - 1);
  }
  void AddAlphaRect(uint32_t id, const CRect& r, int32_t alpha) override {
    Log("AddAlphaRect " + std::to_string(id) + " " + std::to_string(r.left) + " " +
        std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) +
        " " + std::to_string(alpha));
    // An id used again replaces its rectangle. The alpha value goes to the log alone and cannot be
    // read back.
    m_a.alphaRects[id] = r;
  }
  bool RemAlphaRect(uint32_t id) override {
    Log("RemAlphaRect " + std::to_string(id));
    // erase returns how many entries it removed, 0 or 1, so removing an unknown id, or the same
    // one twice, gives false.
    return m_a.alphaRects.erase(id) > 0;
  }
  bool GetAlphaRect(uint32_t id, CRect& r) override {
    auto found = m_a.alphaRects.find(id);
    // An unknown id leaves r untouched, so the caller must look at the result first.
    if (found == m_a.alphaRects.end()) return false;
    r = found->second;
    return true;
  }
  void RedrawFully(int32_t frames) override { Log("RedrawFully " + std::to_string(frames)); }
  void StopPlaceSounds() override { Log("StopPlaceSounds"); }
  CImage* KeptFrame() override { return m_a.keptFrame; }

 private:
  void Log(const std::string& text) { m_log.push_back(text); }
  EventLog& m_log;
  GameAnswers& m_a;
};

class FakeGameAdventure : public IGameAdventure {
 public:
  FakeGameAdventure(EventLog& log, GameAnswers& a) : m_log(log), m_a(a) {}
  ~FakeGameAdventure() override { m_log.push_back("delete Adv"); }
  bool Init(int32_t a, int32_t b, int32_t c) override {
    // The three numbers are joined without spaces: Init(1, 0, 2) logs "Adv Init 102".
    m_log.push_back("Adv Init " + std::to_string(a) + std::to_string(b) + std::to_string(c));
    return m_a.advInit;
  }
  void SetDefaultScenario(bool on) override {
    m_log.push_back("Adv DefaultScenario " + std::to_string(on));
  }
  bool Save() override { return m_log.push_back("Adv Save"), CSaver::WriteSection("Adv"); }
  bool Restore() override { return m_log.push_back("Adv Restore"), m_a.advRestore; }
  bool RestorePass2() override { return m_log.push_back("Adv RestorePass2"), true; }
  void FreezeTime() override { m_log.push_back("Adv Freeze"); }
  void UnFreezeTime() override { m_log.push_back("Adv UnFreeze"); }
  // The inventory number is ignored here and in GetItemInvent: whichever is asked for, the one
  // list answers.
  int32_t NbrItemsInvent(int32_t) override { return int32_t(m_a.inventory.size()); }
  int32_t GetItemInvent(int32_t, int32_t index) override {
    // The index names the item before the wanted one, so -1 starts the walk. With {7, 9}, index -1
    // gives 7, 0 gives 9 and 1 gives -1, the end. An index below -1 turns into a huge size_t and
    // gives -1 as well.
    const size_t next = size_t(index + 1);
    return next < m_a.inventory.size() ? m_a.inventory[next] : -1;
  }
  std::vector<Notice> TakeNotices(NoticeList list) override {
    std::vector<Notice> taken;
    // Swapping with an empty vector hands the notices over and empties the list, so a notice is
    // delivered once, however often the game asks.
    taken.swap(m_a.notices[list]);
    return taken;
  }
  // The flag is used as an index with no range check; its value must lie in 0 to 8, the size of
  // the array.
  bool GetFlag(Flag flag) override { return m_a.flags[flag]; }
  void SetFlag(Flag flag, bool on) override { m_a.flags[flag] = on; }
  int32_t ConfKind() override { return m_a.confKind; }
  bool ConfSuspendsInput() override { return m_a.confSuspends; }
  int32_t Run() override { return m_log.push_back("Adv Run"), 0; }
  void SetSelectedItem(int32_t id, int32_t page) override {
    m_log.push_back("Adv Selected " + std::to_string(id) + " " + std::to_string(page));
  }
  uint32_t CurrentQuest() override { return m_a.quest; }
  uint32_t CurrentChapter() override { return m_a.chapter; }
  int32_t PlayerLife() override { return m_a.life; }
  void PlayerDies() override { m_log.push_back("Adv PlayerDies"); }

  // Giving items.
  bool PutItemPlayer(int32_t inventory, int32_t item, bool quiet) override {
    m_log.push_back("Adv PutItemPlayer " + std::to_string(inventory) + " " + std::to_string(item) +
                    " " + std::to_string(quiet));
    // Only inventory 0 is modelled. An item for another one is logged and accepted, but
    // GetItemInvent will not find it.
    if (inventory == 0) m_a.inventory.push_back(item);
    return true;
  }

  // Rendering.
  bool GetSubTitle(CStrnW& text, uint32_t& colour) override {
    // With no subtitle shown, text and colour keep the caller's values.
    if (!m_a.subtitleShown) return false;
    text = CStrnW(m_a.subtitle.c_str());
    colour = m_a.subtitleColour;
    return true;
  }

 private:
  EventLog& m_log;
  GameAnswers& m_a;
};

class FakeGameInterp : public IGameInterp {
 public:
  // `restoring` is true from RestoreInterp and false from NewInterp; it decides whether
  // GetRestorePoint has an answer.
  FakeGameInterp(EventLog& log, GameAnswers& a, bool restoring)
      : m_log(log), m_a(a), m_bRestoring(restoring) {}
  ~FakeGameInterp() override {
    m_log.push_back("delete Interp");
    // The lists live in GameAnswers, which outlasts this object, so they are cleared after the
    // deletes: otherwise the next interpreter of the same test would delete the nodes again. Quest
    // and Ctr nodes differ in type, hence two loops.
    for (auto* list : {&m_a.beginQuest, &m_a.endQuest}) {
      for (auto* node : *list) delete node;
      list->clear();
    }
    for (auto* list : {&m_a.beginCtr, &m_a.endCtr}) {
      for (auto* node : *list) delete node;
      list->clear();
    }
  }
  int32_t Start(uint32_t area, uint32_t flag) override {
    m_log.push_back("Interp Start " + std::to_string(area) + " " + std::to_string(flag));
    return m_a.start;
  }
  int32_t Restore() override {
    // Logs whether the archive is open at this moment, so a test notices if the game closes it
    // before the interpreter has read its part.
    m_log.push_back(std::string("Interp Restore archive=") +
                    (CRestore::IsOpen() ? "open" : "closed"));
    // The restore point is gone from here on, even when the answer is an error code:
    // GetRestorePoint has to be called before Restore.
    m_bRestoring = false;
    return m_a.restore;
  }
  bool Save() override {
    m_log.push_back("Interp Save");
    // Short-circuiting keeps the order section, quest, chapter, and a failed write stops the ones
    // after it. RestoreInterp of FakeGameParts looks for this "Int" section.
    return CSaver::WriteSection("Int") && CSaver::WriteUInt("Quest", m_a.restoreQuest) &&
           CSaver::WriteUInt("Chapt", m_a.restoreChapter);
  }
  bool GetRestorePoint(uint32_t& quest, uint32_t& chapter) override {
    if (!m_bRestoring) return false;
    quest = m_a.restoreQuest, chapter = m_a.restoreChapter;
    return true;
  }
  // Numbers past the ten variables read as 0 instead of running off the array.
  uint32_t GetPublicVar(uint32_t n) override { return n < 10 ? m_a.publicVars[n] : 0; }
  void FreezeTime() override { m_log.push_back("Interp Freeze"); }
  void UnFreezeTime() override { m_log.push_back("Interp UnFreeze"); }
  void AddBeginQuestCallback(CQuestCallbackNode* node) override {
    // The node is logged before it is stored, and ownership passes to this object, as in the three
    // methods below.
    Node("BeginQuest", node), m_a.beginQuest.push_back(node);
  }
  void AddEndQuestCallback(CQuestCallbackNode* node) override {
    Node("EndQuest", node), m_a.endQuest.push_back(node);
  }
  void AddBeginCtrCallback(CCtrCallbackNode* node) override {
    Node("BeginCtr", node), m_a.beginCtr.push_back(node);
  }
  void AddEndCtrCallback(CCtrCallbackNode* node) override {
    Node("EndCtr", node), m_a.endCtr.push_back(node);
  }
  int32_t Run(bool runLoop) override {
    m_log.push_back("Interp Run " + std::to_string(runLoop));
    if (m_a.runResults.empty()) return 0;
    const int32_t r = m_a.runResults.front();
    m_a.runResults.pop_front();
    return r;
  }
  void RunConfs() override { m_log.push_back("Interp RunConfs"); }
  std::string CPC() override { return m_a.cpc; }
  int32_t EndCPC() override {
    m_log.push_back("Interp EndCPC");
    // Clearing the name ends the cinematic: the next CPC returns an empty string.
    m_a.cpc.clear();
    return m_a.endCpc;
  }
  // Assigns type in both cases, so the caller sees 0 when nothing is pending.
  bool GetPuzzle(uint32_t& type) override { return type = m_a.puzzleType, type != 0; }
  int32_t EndPuzzle(bool solved) override {
    m_log.push_back("Interp EndPuzzle " + std::to_string(solved));
    m_a.puzzleType = 0;
    return m_a.endPuzzle;
  }
  // Unlike EndPuzzle, this returns 0 whatever endPuzzle is set to.
  int32_t EndPuzzleLeft() override {
    m_log.push_back("Interp EndPuzzleLeft");
    m_a.puzzleType = 0;
    return 0;
  }
  puzzle::IPuzzleInterp& PuzzleInterp() override { return m_Puzzle; }
  // Either switch is enough: the one in GameAnswers, which can be set before the interpreter
  // exists, or the one on this object.
  bool SequenceRunning() override { return m_a.sequence || sequenceRunning; }

  // Player control.
  bool sequenceRunning = false;

 private:
  // One entry shows all that was registered, for example "AddBeginQuest X pri=5 keep=1" for a node
  // named X with priority 5 that is kept.
  void Node(const char* what, CCallbackNode* node) {
    m_log.push_back(std::string("Add") + what + " " + node->GetName() + " pri=" +
                    std::to_string(node->m_nPriority) + " keep=" + std::to_string(node->GetKeep()));
  }
  EventLog& m_log;
  GameAnswers& m_a;
  bool m_bRestoring;
  // Built from m_log, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  FakePuzzleInterp m_Puzzle{m_log};
};

// A screen of the game: a recording task that also records the screen's own calls.
class FakeGameScreen : public CRecTask,
                       public IGameBaseJeu,
                       public IGameIntJeu,
                       public IGameSablier {
 public:
  // The name begins the entries of the screen's own calls, which is how one class can serve as
  // BaseJeu, IntJeu and Sablier and still be told apart in the log.
  FakeGameScreen(EventLog& log, const char* name) : CRecTask(log, name, -1, 50, 100), m_log(log) {
    m_name = name;
  }
  // The screen is its own task, so the reference is good only while the owner of the screen keeps
  // it.
  GTask& Task() override { return *this; }
  void SetCurrentQuest(int32_t quest) override {
    m_log.push_back(m_name + " quest " + std::to_string(quest));
  }
  // Has no result to return, so a failed write of the section goes unreported here.
  void Save() override {
    m_log.push_back(m_name + " Save");
    CSaver::WriteSection("BaseJeu");
  }
  void Restore() override { m_log.push_back(m_name + " Restore"); }
  void AddItem(int32_t page, const char* name, int32_t id, int32_t state,
               const char* text) override {
    // The text is put in quotes so that an empty one, or one with spaces, stays visible in the
    // entry.
    m_log.push_back(m_name + " AddItem " + std::to_string(page) + " " + name + " " +
                    std::to_string(id) + " " + std::to_string(state) + " \"" + text + "\"");
  }
  void Suspend() override { m_log.push_back(m_name + " Suspend"); }

  // Player control: the info bar is a flag; each change is logged.
  bool IsInfoBarOpen() override { return infoBarOpen; }
  int32_t InfoBarTop() override { return infoBarTop; }
  // The call is logged even when the bar is already open, so needless calls show up as well.
  void OpenInfoBar() override { m_log.push_back(m_name + " OpenInfoBar"), infoBarOpen = true; }
  void CloseInfoBar() override { m_log.push_back(m_name + " CloseInfoBar"), infoBarOpen = false; }
  void ToggleInfoBar() override {
    m_log.push_back(m_name + " ToggleInfoBar"), infoBarOpen = !infoBarOpen;
  }
  int32_t PanelMode() override { return panelMode; }
  bool infoBarOpen = false;
  int32_t infoBarTop = 450;  // 800 x 600: a 150-row strip
  int32_t panelMode = 1;

  // The frame: the panel's clicks come from the test.
  void Enter() override { m_log.push_back(m_name + " Enter"); }
  void Leave() override { m_log.push_back(m_name + " Leave"); }
  // std::exchange returns the flag and resets it in one step: a change or click set by the test is
  // seen once. TakeGameClick and TakeMenuClick work alike.
  bool TakeChanged() override { return std::exchange(changed, false); }
  void ActivateEntry(int32_t entry, int32_t quest, bool active) override {
    Say("ActivateEntry", entry, quest, active);
  }
  bool Showable() override { return showable; }
  bool TakeGameClick() override { return std::exchange(gameClick, false); }
  bool TakeMenuClick() override { return std::exchange(menuClick, false); }
  bool GetItemClick(int32_t& page, int32_t& id) override {
    // The id alone tells whether a click waits. {2, 7} gives page 2 and id 7 once; both then
    // return to -1 and the next call gives false.
    if (itemClick[1] < 0) return false;
    page = itemClick[0], id = itemClick[1];
    itemClick[0] = itemClick[1] = -1;
    return true;
  }
  void ClearInfoBarPage(int32_t page) override { Say("ClearInfoBarPage", page); }
  void ShowInfoBarPage(int32_t page, bool open) override { Say("ShowInfoBarPage", page, open); }
  void AddNewItem(int32_t page, const char* name, int32_t id, int32_t state,
                  const char* text) override {
    m_log.push_back(m_name + " AddNewItem " + std::to_string(page) + " " + name + " " +
                    std::to_string(id) + " " + std::to_string(state) + " \"" + text + "\"");
  }
  void RemoveItem(int32_t page, int32_t id) override { Say("RemoveItem", page, id); }
  void SetItemState(int32_t page, int32_t id, int32_t state) override {
    Say("SetItemState", page, id, state);
  }
  void EnableMenuButton(bool on) override { Say("EnableMenuButton", on); }
  void EnableGameButton(bool on) override { Say("EnableGameButton", on); }
  void Open(int32_t mode) override { Say("Open", mode); }
  void CloseAll(int32_t mode) override { Say("CloseAll", mode); }
  void Resume() override { m_log.push_back(m_name + " Resume"); }
  void SetLifeValue(int32_t life) override { Say("LifeValue", life); }
  void StepLifeGauge() override { m_log.push_back(m_name + " StepLifeGauge"); }
  void Close(int32_t mode) override { Say("Close", mode); }

  // The first three are used up when read; showable keeps its value until the test changes it.
  bool changed = false, gameClick = false, menuClick = false, showable = true;
  int32_t itemClick[2] = {-1, -1};

  // Rendering.
  bool InfoBarOpenOrMoving() override { return infoBar; }
  // Separate from infoBarOpen: opening or closing the bar does not change it, so a test that needs
  // both sets both.
  bool infoBar = false;

 private:
  // Appends the values in order, each after a space; a bool prints as 1 or 0, so
  // Say("ShowInfoBarPage", 2, true) on IntJeu gives "IntJeu ShowInfoBarPage 2 1". std::to_string
  // takes numbers only, which is why AddItem and AddNewItem build their lines by hand.
  template <class... Values>
  void Say(const char* what, Values... values) {
    std::string line = m_name + " " + what;
    ((line += " " + std::to_string(values)), ...);
    m_log.push_back(line);
  }
  EventLog& m_log;
  std::string m_name;
};

class FakeGameSounds : public IGameSounds {
 public:
  explicit FakeGameSounds(EventLog& log) : m_log(log) {}
  bool AddSound(const char* name, uint32_t id) override {
    m_log.push_back(std::string("AddSound ") + name + " " + std::to_string(id));
    return true;
  }
  void Play(uint32_t id) override { m_log.push_back("PlaySound " + std::to_string(id)); }

 private:
  EventLog& m_log;
};

// The in-game menu: answers the test's result and slot.
class FakeGameMenu : public IGameMenu {
 public:
  FakeGameMenu(EventLog& log, GameAnswers& a) : m_log(log), m_a(a) {}
  int32_t Run(int32_t screen, uint32_t options) override {
    char text[64];
    // The options are logged in hexadecimal, so that single bits are easy to read: screen 1 with
    // options 26 gives "Menu Run 1 0x1A".
    std::snprintf(text, sizeof text, "Menu Run %d 0x%X", screen, options);
    m_log.push_back(text);
    return m_a.menuResult;
  }
  int32_t ChosenSlot() override { return m_a.menuSlot; }

 private:
  EventLog& m_log;
  GameAnswers& m_a;
};

// The video player: records only the cinematics opened, by name.
class CinemaMovie : public IAppMovie {
 public:
  explicit CinemaMovie(EventLog& log) : m_log(log) {}
  bool Init(const char*, const char* name, uint32_t, const char*, const char*, const char*, int,
            int, int) override {
    m_log.push_back(std::string("Movie ") + name);
    return true;
  }
  // Returns at once without playing anything, so a test does not wait for a film.
  void Run() override {}
  void Close() override {}

 private:
  EventLog& m_log;
};

// A puzzle that ends at its first frame with the status the test gives it.
class EndingPuzzle : public CPuzzle {
 public:
  // The status is held by reference and read in Run: the test may change it after the puzzle is
  // built, and the variable must outlive the puzzle.
  EndingPuzzle(EventLog& log, uint32_t& status, uint32_t type = 1)
      : CPuzzle(nullptr), m_log(log), m_status(status) {
    m_nType = type;
    SetName("Taquin");
  }
  bool Init() override { return m_log.push_back("Puzzle Init"), true; }
  int Run() override {
    // The status is set before the end request, so whoever sees the request finds the result
    // already in place.
    SetStatus(m_status);
    m_bEndRequest = 1;
    return 1;
  }
  bool Render() override { return true; }
  void RenderInterface() override {}

 private:
  EventLog& m_log;
  uint32_t& m_status;
};

class CinemaVideo : public IAppVideo {
 public:
  explicit CinemaVideo(EventLog& log) : m_log(log) {}
  // The arguments are ignored; each call makes a new player that writes to the same log.
  std::unique_ptr<IAppMovie> CreatePlayer(int, int, int, int) override {
    return std::make_unique<CinemaMovie>(m_log);
  }

 private:
  EventLog& m_log;
};

class FakeGameParts : public IGameParts {
 public:
  FakeGameParts(EventLog& log, GameAnswers& a) : m_log(log), m_a(a) {}
  std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs& w) override {
    char text[512];
    // snprintf cuts an entry that would pass 511 characters instead of overrunning the buffer. The
    // text fields must not be null, since %s reads through them.
    std::snprintf(text, sizeof text, "NewWorld %s %s %s %s %s %s %d %d %d %d %d", w.decorScripts,
                  w.decorModules, w.objects, w.warps, w.sounds, w.automataFile, w.shadows,
                  w.shadowSize, w.warpCache, w.softBilinear, w.lightSoft);
    m_log.push_back(text);
    return std::make_unique<FakeGameWorld>(m_log, m_a);
  }
  std::unique_ptr<IGameAdventure> NewAdventure(const CGameAdvArgs& a) override {
    char text[512];
    std::snprintf(text, sizeof text, "NewAdventure %s %s %s %s %d %d", a.scenario, a.catalogs,
                  a.voices, a.sounds, a.subTitles, a.voicesVolume);
    m_log.push_back(text);
    return std::make_unique<FakeGameAdventure>(m_log, m_a);
  }
  std::unique_ptr<IGameInterp> NewInterp(const char* scenario, uint32_t quest,
                                         uint32_t chapter) override {
    m_log.push_back(std::string("NewInterp ") + scenario + " " + std::to_string(quest) + " " +
                    std::to_string(chapter));
    return std::make_unique<FakeGameInterp>(m_log, m_a, false);
  }
  std::unique_ptr<IGameInterp> RestoreInterp(const char* scenario) override {
    m_log.push_back(std::string("RestoreInterp ") + scenario +
                    " archive=" + (CRestore::IsOpen() ? "open" : "closed"));
    // The section is the one FakeGameInterp::Save writes, so a closed archive or a save without an
    // interpreter part ends in the error. The message is split in two because a hex escape takes
    // all hex digits after it, and the final "e" would become part of \xE9.
    if (!CRestore::IsOpen() || !CRestore::FindSection("Int", false))
      FatalError(
          "sauvegarde endommag\xE9"
          "e");
    return std::make_unique<FakeGameInterp>(m_log, m_a, true);
  }
  std::unique_ptr<CPuzzle> RestorePuzzle() override {
    m_log.push_back("RestorePuzzle");
    // A null function and a function that returns null both give an empty pointer, meaning no
    // puzzle to restore.
    return std::unique_ptr<CPuzzle>(m_a.restorePuzzle ? m_a.restorePuzzle() : nullptr);
  }
  std::unique_ptr<IGameBaseJeu> NewBaseJeu(const char* folder, const char* font,
                                           int32_t size) override {
    m_log.push_back(std::string("NewBaseJeu ") + folder + " " + font + " " + std::to_string(size));
    return std::make_unique<FakeGameScreen>(m_log, "BaseJeu");
  }
  std::unique_ptr<IGameIntJeu> NewIntJeu() override {
    m_log.push_back("NewIntJeu");
    return std::make_unique<FakeGameScreen>(m_log, "IntJeu");
  }
  std::unique_ptr<IGameSablier> NewSablier() override {
    m_log.push_back("NewSablier");
    return std::make_unique<FakeGameScreen>(m_log, "Sablier");
  }
  std::unique_ptr<IGameSounds> NewSounds(const char* folder) override {
    m_log.push_back(std::string("NewSounds ") + folder);
    // The request is logged before this check, so a test without a sound manager still sees that
    // the game asked for one.
    if (!m_a.sounds) return nullptr;
    return std::make_unique<FakeGameSounds>(m_log);
  }
  std::unique_ptr<IGameMenu> NewMenu(int32_t user, const char* folder) override {
    m_log.push_back("NewMenu " + std::to_string(user) + " " + folder);
    return std::make_unique<FakeGameMenu>(m_log, m_a);
  }

 private:
  EventLog& m_log;
  GameAnswers& m_a;
};

// The program's engines, with the screens of the fakes (the real ones need an open display and
// their templates, which their own module's tests cover).
class EnginesWithFakeScreens : public FakeGameParts {
 public:
  // The base keeps its own NewBaseJeu, NewIntJeu, NewSablier and NewMenu, so screens and menu
  // still log and answer from `answers`.
  EnginesWithFakeScreens(EventLog& log, GameAnswers& answers) : FakeGameParts(log, answers) {}
  std::unique_ptr<IGameWorld> NewWorld(const CGameWorldArgs& args) override {
    // Goes straight to the real engines, past the base class: no "NewWorld" entry is logged, and
    // settings such as worldInit have no effect. The other forwarding methods behave the same way.
    return real->NewWorld(args);
  }
  std::unique_ptr<IGameAdventure> NewAdventure(const CGameAdvArgs& args) override {
    return real->NewAdventure(args);
  }
  std::unique_ptr<IGameInterp> NewInterp(const char* folder, uint32_t quest,
                                         uint32_t chapter) override {
    return real->NewInterp(folder, quest, chapter);
  }
  std::unique_ptr<IGameInterp> RestoreInterp(const char* folder) override {
    return real->RestoreInterp(folder);
  }
  std::unique_ptr<CPuzzle> RestorePuzzle() override { return real->RestorePuzzle(); }
  std::unique_ptr<IGameSounds> NewSounds(const char* folder) override {
    return real->NewSounds(folder);
  }

  // Made together with this object and owned by it; public, so a test can also reach the real
  // factory directly.
  std::unique_ptr<IGameParts> real = NewGameEngines();
};
