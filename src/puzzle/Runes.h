#pragma once
// The rune-draw duel (type 3, "Runes"): the rules of CRunesRules played on a 3D board over the
// puzzle's picture. Runes are scene objects made from 21 models ("_R_" objects of the scene, one
// per owner and kind) and placed at the board's "_D_" markers; the player points at them and at
// the "S_" slot shapes, the piles, the skull and the exit. The computer's moves show as a second
// cursor gliding to its target. Spoken comments with subtitles introduce the duel, explain the
// rules when the skull is clicked and comment the end of each bout.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "adventure/AdvServices.h"
#include "geometry3d/FrameSet.h"
#include "puzzle/Puzzle.h"
#include "puzzle/RunesRules.h"
#include "ui/widgets/WidgetInterface.h"

// One rune on the board: its kind and owner, and the scene object that draws it.
struct CRune {
  CRune() = default;
  CRune(const CRune&) = delete;
  CRune& operator=(const CRune&) = delete;

  int32_t kind = 0;
  int32_t owner = runes::kNeutral;
  // Its own frame under the scene root.
  CFrameElement element;
  CPuzzleObject object;
};

// The model of one owner and kind, taken out of the scene's object list at the first Init.
struct CRuneModel {
  CFrame frame;
  std::string name;
  int32_t highlighted = 0;
  int32_t hidden = 0;
  const CMesh* mesh = nullptr;
};

class CRunes : public CPuzzle, public runes::IRunesEvents {
 public:
  static constexpr uint32_t kType = 3;
  static constexpr int32_t kModels = 21;
  // Cursor sprites of the runes: the hero's kinds from 1000, the opponent's from 1007.
  static constexpr int32_t kHeroSprites = 1000;
  static constexpr int32_t kOpponentSprites = 1007;
  // Keys (the program's key codes), with [Display] "LightSoft".
  static constexpr int kKeyLose = 25;  // P
  static constexpr int kKeyWin = 34;   // G
  // The opponent's cursor glides at 200 pixels per second; its drop waits a second.
  static constexpr float kGlideSecondsPerPixel = 0.005f;
  static constexpr int32_t kOpponentDelay = 1;
  // Dialogue entries: the intro of each mode (-1 ends a row) and the rows of the rules.
  static constexpr int32_t kIntro[2][4] = {{530, 551, 543, -1}, {530, 542, 543, -1}};
  static constexpr int kRuleRows = 6;
  static constexpr int kRuleEntries = 5;
  static constexpr int32_t kRules[kRuleRows][kRuleEntries] = {
      {531, 533, 576, -1, -1}, {558, -1, -1, -1, -1}, {559, 560, 561, 575, -1},
      {562, 601, -1, -1, -1},  {563, -1, -1, -1, -1}, {564, -1, -1, -1, -1}};

  // What the class shares between its instances: the timer of the opponent's delay (restarted
  // after every processed frame), the glide's timer, and the rune name counter.
  struct Shared {
    double delayStart = 0.0;
    double glideStart = 0.0;
    bool glideTimerRunning = false;
    int32_t runeCounter = 0;
  };
  static Shared& SharedState();

  explicit CRunes(puzzle::IPuzzleInterp* interp);
  ~CRunes() override;

  bool Init() override;
  int Run() override;
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnLButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnRButtonDown(int x, int y, uint32_t modifiers) override;
  bool Save() override;
  bool Restore() override;
  // The base's drawing, with the overlay between the board and the subtitle.
  bool Render() override;
  void RenderInterface() override;
  void DrawSceneSoft(CImage& target, CImage* zbuffer, uint32_t flag) override;
  void DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag) override;

  // The board's events (IRunesEvents): the scene, the sounds, the cursors and the voices follow
  // the rules.
  void PlaySound(runes::Sound sound) override;
  void SetCursor(int32_t id) override;
  void Comment(uint32_t number) override;
  void HideToken(char side, int32_t n) override;
  void ShowTokens() override;
  void StartRules() override;
  void CellChanged(int32_t cell) override;

  // 0 without a stake, 1 with one.
  int32_t Mode() const { return m_Rules.stake ? 1 : 0; }
  void NewBout();
  // A new rune of that owner and kind, named "R_<n>", drawn with its model's mesh; null for an
  // owner or kind out of range.
  std::unique_ptr<CRune> CreateRune(int32_t owner, int32_t kind);
  // Places a cell's rune at its zone's destination marker, in the marker's world orientation
  // and position.
  void PlaceRune(int32_t zone, int32_t slot);
  // The object under the cursor: the nearest mesh box of the scene's objects not named "_D..."
  // and of the board's runes.
  CPuzzleObject* PickObject();
  runes::ZoneSlot HoverZone(const CPuzzleObject* object) const;
  // The cell holding the rune of that name (compared without regard to case); -1 when none.
  int32_t CellOfRune(const char* name) const;
  CRune* Cell(int32_t cell) {
    return cell >= 0 && cell < runes::kCells ? m_Cells[cell].get() : nullptr;
  }
  const CRuneModel& Model(int32_t owner, int32_t kind) const { return m_Models[owner * 7 + kind]; }

  // Voice sequences.
  void StartIntro();
  // True once the intro is over (or was not to be played).
  bool UpdateIntro();
  // True while no rules sequence runs.
  bool UpdateRules();
  // True when the end comment has ended the puzzle.
  bool UpdateComment();
  // Stops the current subtitle and its voice.
  void StopSubtitle();

  // One processed frame of the board: the hover and its highlight, the rules' step, the
  // opponent's play.
  void StepBoard();
  void GlideStep();

  runes::CRunesRules m_Rules{this};
  puzzle::ColourTable m_Colours;
  std::array<std::unique_ptr<CRune>, runes::kCells> m_Cells;
  std::array<CRuneModel, kModels> m_Models;
  runes::ZoneSlot m_Hover;
  runes::ZoneSlot m_Action;
  int32_t m_nOpponentDelay = -1;
  struct Glide {
    bool shown = false;
    bool moving = false;
    int32_t sprite = 0;
    int32_t x = 0, y = 0;
    int32_t dx = 0, dy = 0;
    float duration = 0.0f;
    // Where the sprite is drawn now.
    int32_t atX = 0, atY = 0;
  } m_Glide;
  std::unique_ptr<IAdvSound::ISession> m_pSounds;
  IAdvSound::ISound* m_pSelect = nullptr;
  struct RulesSequence {
    int32_t row = 0;
    int32_t entry = 0;
    bool active = false;
    bool waiting = false;
    bool playing = false;  // an entry is on
  } m_RulesSeq;
  bool m_bSkip = false;
  struct Intro {
    int32_t entry = 0;
    bool pending = false;
    bool playing = false;  // an entry is on
  } m_Intro;
  bool m_bCommentPending = false;
  bool m_bFirst[2] = {true, true};
  bool m_bMouseShown = true;
  bool m_bLightSoft = false;
  // The sequences' clock: the subtitle clock's value when it was last reset.
  double m_dSequenceMark = 0.0;
  // The duel's overlay, the interface template "Runes" when the installation has one (its rules
  // line, as the other puzzles' screens show theirs): drawn over the board, it takes no input.
  std::unique_ptr<CWidgetInterface> m_pOverlay;
  static constexpr const char* kOverlayTemplate = "Runes";

 private:
  void ResetSequenceClock() { m_dSequenceMark = m_dSubtitleClock; }
  double SequenceTime() const { return m_dSubtitleClock - m_dSequenceMark; }
  void FirstInit();
  void MakeOverlay();
  // The rules sequence goes on with its next row, or ends after the last.
  void NextRulesRow();
  // The row's last line is on screen: the one that asks for the click that goes on.
  bool OnRowsLastLine() const;
  void TakeModels();
  void ShowMouse(bool on);
  void Highlight(CPuzzleObject* object);
  void HighlightHover();
  void OpponentPlays();
  void StartGlide(int32_t kind, int32_t fromSlot);
  // The world position of a named object or of a cell's rune; false when there is none.
  bool WorldOf(const char* name, CVector& at);
  // Every visible object, then every rune in cell order, coloured from the table and submitted.
  void SubmitBoard(void (CPuzzle::*submit)(CCamera&, CPuzzleObject&));
  void DrawGlide(CImage& target);
  void EndMatch(uint32_t status);
  void ClearRunes();
  void DropRune(std::unique_ptr<CRune>& rune);
};
