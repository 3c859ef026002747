/*
 * Plays a duel of runes on a 3D board. m_Rules holds the state of the game and decides its moves;
 * the code here turns that state into rune models, highlights, subtitles and a sprite that glides
 * for the opponent, and passes clicks back through DoAction. Each frame, Run lets the rules
 * sequence and then the intro finish before StepBoard picks the object under the cursor and
 * advances the rules. Init must come first, because it collects the models from which CreateRune
 * builds. The timers and the rune counter are static, shared by all duels.
 */
#include "puzzle/Runes.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/File.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Geometry.h"
#include "platform/DateTime.h"
#include "platform/Random.h"
#include "puzzle/PuzzleColours.h"
#include "render/Display.h"
#include "ui/screens/ScreenDisplay.h"
#include "ui/widgets/GestionInt.h"

namespace {

using runes::ZoneSlot;

// A text shorter than the prefix compares unequal, so no length check is needed.
bool RuneStartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Ignores case. The loop stops at the end of the shorter text, and the last test then tells "R_1"
// from "R_12". The cast to uint8_t is needed because tolower is undefined for negative characters.
bool SameText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
  return *a == *b;
}

// The destination markers of the zones.
constexpr const char* kMarker[runes::kZones] = {"_D_JT_0%d", "_D_JA_0%d", "_D_JC_0%d", "_D_AT_0%d",
                                                "_D_AA_0%d"};

// The buffer holds 31 characters and snprintf cuts what goes beyond, so formats must stay short.
std::string Format(const char* format, int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, format, int(n));
  return name;
}

std::string Format(const char* format, char c, int32_t n) {
  char name[32];
  std::snprintf(name, sizeof name, format, c, int(n));
  return name;
}

// About 0.667. FirstInit gives this level to the board's materials and CreateRune to new runes, so
// both rest at the same brightness.
constexpr float kRestingLevel = 170.0f / 255.0f;

}  // namespace

// Lives until the program ends, so runeCounter goes on from one duel to the next and no rune name
// comes back.
CRunes::Shared& CRunes::SharedState() {
  static Shared shared;
  return shared;
}

CRunes::CRunes(puzzle::IPuzzleInterp* interp) : CPuzzle(interp) {
  m_nType = kType;
  SetName("Runes");
  m_bLightSoft = puzzle::Shell().lightSoft;
}

CRunes::~CRunes() {
  ClearRunes();
  // The cursor sprites go with the duel, so a later one does not load them twice.
  if (m_bInitialised)
    for (int32_t id = kHeroSprites; id < kOpponentSprites + runes::CRunesRules::kKinds; ++id)
      ui::InterfaceShell().DeleteCursorSprite(id);
  // The sound belongs to the session, so the pointer is cleared before the session goes.
  m_pSelect = nullptr;
  m_pSounds.reset();
}

// Goes through DropRune rather than resetting the pointers, so the colour entries and the hover
// pointer are cleaned up too.
void CRunes::ClearRunes() {
  for (auto& cell : m_Cells) DropRune(cell);
}

// m_bMouseShown keeps the last request: StepBoard picks nothing while it is false, which leaves
// the hover empty during the opponent's turn.
void CRunes::ShowMouse(bool on) {
  m_bMouseShown = on;
  ui::InterfaceShell().ShowMouse(on);
}

// ---------------------------------------------------------------------------------------------
// Start.

bool CRunes::Init() {
  m_bLoadScene = 1;
  int32_t value = m_pInterp ? m_pInterp->RuneDuelValue() : puzzle::IPuzzleInterp::kUnsetValue;
  if (value != 0 && value != 1) {
    // A script that did not choose the mode gets the duel without a stake, not a stopped game.
    Warning("CRunes::Init() : valeur incorrecte variable publique puzzle runes (%d)\n", value);
    value = 0;
  }
  m_Rules.stake = value == 1;
  // Taken before CPuzzle::Init, so that a change it makes to the flag cannot hide a first start.
  // FirstInit must run once only: it takes the rune models out of m_Objects and loads the sprites.
  const bool again = m_bInitialised != 0;
  if (!CPuzzle::Init()) return false;
  if (!again) FirstInit();
  m_nStatus = kRunning;
  // A status left over from a finished match would make StepBoard close the new one at its first
  // step.
  m_Rules.status = runes::CRunesRules::kRunning;
  NewBout();
  if (useFade) PrepareFadeIn();
  m_RulesSeq = RulesSequence{};
  StartIntro();
  m_bCommentPending = false;
  Trace("RUNES : FIN INIT\n");
  return true;
}

// The one-time setup. The loop over the objects gives visible ones their resting colour; those
// whose name begins with "_" are markers and rune models, which are hidden and keep their
// materials.
void CRunes::FirstInit() {
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh) continue;
    object.highlighted = 0;
    if (RuneStartsWith(object.name, "_")) {
      object.hidden = 1;
      continue;
    }
    Trace("Sauvegarde mat\xE9riaux %s\n", object.name.c_str());
    // Counts down without going below zero in unsigned arithmetic: with 3 materials the body sees
    // 2, 1, 0, and with none it does not run.
    for (uint32_t m = uint32_t(object.mesh->materials.size()); m-- > 0;) {
      CMaterial* material = object.mesh->materials[m];
      if (!material) continue;
      Trace("->Mat\xE9riau %s Ambient %f %f %f Diffuse %f %f %f", material->name.c_str(),
            double(material->ambient.r), double(material->ambient.g), double(material->ambient.b),
            double(material->diffuse.r), double(material->diffuse.g), double(material->diffuse.b));
      material->diffuse = CColor(kRestingLevel, kRestingLevel, kRestingLevel, kRestingLevel);
      // SubmitBoard colours from this table, keyed by object name and material index, not from
      // what the mesh last held.
      m_Colours[{object.name, m}] = material->diffuse;
    }
  }
  // The board is lit white whatever the scene says.
  m_D3DRender.ClearLights();
  for (const auto& light : m_Lights) {
    light->diffuse = CColor(1.0f, 1.0f, 1.0f, 1.0f);
    light->specular = CColor(1.0f, 1.0f, 1.0f, 1.0f);
    m_D3DRender.AddLight(light.get());
  }
  IAdvSound& sound = Sound();
  // With the device closed both sound pointers stay null, and PlaySound then does nothing.
  if (sound.IsDeviceOpen()) {
    CStrn folder = puzzle::Shell().interfacePath;
    folder += "sounds\\Runes\\";
    m_pSounds = sound.NewSession(folder.GetBuffer());
    if (m_pSounds) m_pSelect = m_pSounds->AddSound("Select", 1, 0);
  }
  // Two runs of ids with the kind as offset: kind 3 loads "s_runes_t_3" as kHeroSprites + 3 and
  // "s_runes_a_3" as kOpponentSprites + 3. StartGlide uses the same sum.
  for (int32_t kind = 0; kind < runes::CRunesRules::kKinds; ++kind) {
    ui::InterfaceShell().CreateCursorSprite(Format("s_runes_t_%d", kind).c_str(),
                                            kHeroSprites + kind);
    ui::InterfaceShell().CreateCursorSprite(Format("s_runes_a_%d", kind).c_str(),
                                            kOpponentSprites + kind);
  }
  TakeModels();
  // Both counters run towards zero, the value that OnKeyUp writes for a match won or lost.
  m_Rules.victories = runes::CRunesRules::kBouts;
  m_Rules.defeats = runes::CRunesRules::kBouts;
  SetCursor(runes::CRunesRules::kCursorPointer);
  ShowMouse(true);
  platform::Srand(uint32_t(platform::TimeSeconds()));
  MakeOverlay();
}

// Moves the rune models out of the scene into m_Models, where CreateRune finds them by owner and
// kind. Erasing shifts the elements of m_Objects, so a pointer to a hovered object would go stale
// and is cleared first.
void CRunes::TakeModels() {
  m_pHovered = nullptr;
  // No increment here: after an erase, the same index already names the next object.
  for (size_t i = 0; i < m_Objects.size();) {
    const std::string& name = m_Objects[i].name;
    if (!RuneStartsWith(name, "_R_")) {
      ++i;
      continue;
    }
    // "_R_" + set letter + one character + kind digit: "T" the hero's, "A" the opponent's, any
    // other letter neutral.
    const char set = name.size() > 3 ? name[3] : '\0';
    // In "_R_T_3" the set letter is character 3 and the kind digit character 5. A name too short
    // for a digit gives '\0', which the range test below refuses.
    const char digit = name.size() > 5 ? name[5] : '\0';
    if (digit < '0' || digit >= char('0' + runes::CRunesRules::kKinds)) {
      Warning("CRunes::Init() : mod\xE8le de rune '%s' ignor\xE9\n", name.c_str());
    } else {
      const int32_t owner = set == 'T'   ? runes::kHero
                            : set == 'A' ? runes::kOpponent
                                         : runes::kNeutral;
      // Seven places per owner: the opponent's kind 3 goes to runes::kOpponent * 7 + 3.
      CRuneModel& model = m_Models[owner * 7 + (digit - '0')];
      CPuzzleObject& object = m_Objects[i];
      model.frame = object.Frame();
      model.name = object.name;
      model.highlighted = object.highlighted;
      model.hidden = object.hidden;
      model.mesh = object.mesh;
    }
    // Ignored models are erased as well, so no model from the scene is left to be drawn or picked
    // as if it lay on the board.
    m_Objects.erase(m_Objects.begin() + std::ptrdiff_t(i));
  }
}

void CRunes::NewBout() {
  m_Hover = {};
  m_Action = {};
  // -1 means no wait; Run counts down only from zero upwards.
  m_nOpponentDelay = -1;
  m_Glide.shown = m_Glide.moving = false;
  m_Rules.NewBout();
  ShowMouse(true);
}

// ---------------------------------------------------------------------------------------------
// Runes on the board.

std::unique_ptr<CRune> CRunes::CreateRune(int32_t owner, int32_t kind) {
  VX_ASSERT_MSG(owner >= 0 && owner < 3 && kind >= 0 && kind < runes::CRunesRules::kKinds,
                "Puzzle\\Runes");
  // Repeats the assertion's test, so that a bad owner or kind gives null even where assertions are
  // compiled out. CellChanged then leaves the cell without a model.
  if (owner < 0 || owner >= 3 || kind < 0 || kind >= runes::CRunesRules::kKinds) return nullptr;
  auto rune = std::make_unique<CRune>();
  rune->kind = kind;
  rune->owner = owner;
  // The name must be unique, since CellOfRune and the colour table both find a rune by it.
  rune->element.name = Format("R_%d", SharedState().runeCounter++);
  // Runes of one owner and kind share this mesh. That is why colours are kept per rune name:
  // lighting one rune must not light its twins.
  rune->element.mesh = Model(owner, kind).mesh;
  // Points into the same CRune, so a rune must not move in memory; the cells hold it by
  // unique_ptr.
  rune->object.element = &rune->element;
  rune->object.name = rune->element.name;
  rune->object.mesh = rune->element.mesh;
  if (rune->object.mesh)
    for (uint32_t m = 0; m < rune->object.mesh->materials.size(); ++m)
      m_Colours[{rune->object.name, m}] =
          CColor(kRestingLevel, kRestingLevel, kRestingLevel, kRestingLevel);
  return rune;
}

// Gives the rune the world rotation and position of its slot's marker, for example "_D_JC_04" for
// zone 2, slot 4. An empty cell or a missing marker changes nothing.
void CRunes::PlaceRune(int32_t zone, int32_t slot) {
  VX_ASSERT_MSG(runes::CRunesRules::Valid(zone, slot), "Puzzle\\Runes");
  if (!runes::CRunesRules::Valid(zone, slot)) return;
  CRune* rune = Cell(runes::kZoneFirst[zone] + slot);
  if (!rune) return;
  CPuzzleObject* marker = FindObject(Format(kMarker[zone], slot).c_str());
  if (!marker) return;
  CQuaternion rotation;
  CVector position;
  marker->Frame().GetRotation(rotation, RootFrame);
  marker->Frame().GetPosition(position, RootFrame);
  rune->element.frame.SetRotation(RootFrame, rotation);
  rune->element.frame.SetPosition(RootFrame, position);
}

// The name with '\0' added is the very next string in sorted order, so the erased range holds
// every material of "R_1" and none of "R_10". An empty cell is left alone.
void CRunes::DropRune(std::unique_ptr<CRune>& rune) {
  if (!rune) return;
  // Its colour entries go with it: rune names are never used again.
  m_Colours.erase(m_Colours.lower_bound({rune->object.name, 0}),
                  m_Colours.lower_bound({rune->object.name + '\0', 0}));
  // The hover pointer may lead into the rune about to be freed, and HighlightHover would write
  // through it.
  if (m_pHovered == &rune->object) m_pHovered = nullptr;
  rune.reset();
}

// Brings one cell's model into line with m_Rules.board. A negative kind means an empty cell. A
// rune of the right kind and owner is kept and only placed again; otherwise a new one replaces it.
void CRunes::CellChanged(int32_t cell) {
  if (cell < 0 || cell >= runes::kCells) return;
  const runes::BoardView::Rune& wanted = m_Rules.board.cells[cell];
  std::unique_ptr<CRune>& rune = m_Cells[cell];
  if (wanted.kind < 0) return DropRune(rune);
  if (!rune || rune->kind != wanted.kind || rune->owner != wanted.owner) {
    DropRune(rune);
    rune = CreateRune(wanted.owner, wanted.kind);
  }
  const ZoneSlot at = runes::ZoneOfCell(cell);
  PlaceRune(at.zone, at.slot);
}

// Gives -1 when no cell holds a rune of that name, as for the board's own objects.
int32_t CRunes::CellOfRune(const char* name) const {
  for (int32_t cell = 0; cell < runes::kCells; ++cell)
    if (m_Cells[cell] && SameText(m_Cells[cell]->object.name.c_str(), name)) return cell;
  return -1;
}

// A rune's name is only a running number and says nothing of its place, so the lambda lets the
// lookup ask which cell holds it. No object gives the default ZoneSlot.
ZoneSlot CRunes::HoverZone(const CPuzzleObject* object) const {
  if (!object) return {};
  return runes::HoverZone(object->name.c_str(),
                          [this](const char* name) { return CellOfRune(name); });
}

CPuzzleObject* CRunes::PickObject() {
  CVector p0, p1;
  // The segment under the cursor is taken into each object's own frame and clipped to its mesh's
  // box, so picking goes by boxes, not by exact shapes.
  if (!CursorSegment(m_pCamera, p0, p1)) return nullptr;
  CPuzzleObject* best = nullptr;
  float nearest = 3.4028235e38f;
  auto consider = [&](CPuzzleObject& object) {
    if (!object.mesh) return;
    CFrame& frame = object.Frame();
    const CClippedSegment hit = ClipSegmentToBox(puzzle::FromWorld(frame, p0),
                                                 puzzle::FromWorld(frame, p1), object.mesh->box);
    if (!hit.valid) return;
    // Measured in world space, because distances in the frames of different objects cannot be
    // compared if those are scaled.
    const float d = puzzle::Distance(p0, puzzle::ToWorld(frame, hit.start));
    // On a tie the object considered first stays, so a scene object wins over a rune.
    if (d < nearest) {
      nearest = d;
      best = &object;
    }
  };
  for (CPuzzleObject& object : m_Objects)
    if (!RuneStartsWith(object.name, "_D")) consider(object);
  for (auto& rune : m_Cells)
    if (rune) consider(rune->object);
  return best;
}

// ---------------------------------------------------------------------------------------------
// The board's events.

void CRunes::PlaySound(runes::Sound) {
  // One sound serves for every event; the argument is not looked at.
  if (m_pSelect) m_pSelect->Play(0);
}

void CRunes::SetCursor(int32_t id) { ui::InterfaceShell().SetCursor(id); }

// At the end of a bout the pending flag is raised as well. StepBoard then holds back the closing
// of the match until UpdateComment has seen the subtitle end.
void CRunes::Comment(uint32_t number) {
  const int32_t state = m_Rules.state;
  const bool boutEnd = state == runes::CRunesRules::kHeroWonBout ||
                       state == runes::CRunesRules::kOpponentWonBout ||
                       state == runes::CRunesRules::kBoutOver;
  if (boutEnd) {
    if (state == runes::CRunesRules::kBoutOver) {
      // The opponent ran out: the bout starts over.
    } else if (m_Rules.stake) {
      Trace("INFO: EndGameComment() : %s wendrik, wendrik=%d, ange=%d, com=%d\n",
            state == runes::CRunesRules::kHeroWonBout ? "victoire" : "defaite",
            int32_t(m_Rules.victories), int32_t(m_Rules.defeats), int32_t(number));
    } else {
      Trace("INFO: EndGameComment() : sans enjeu\n");
    }
    m_bCommentPending = true;
  }
  BeginSubtitle(number);
}

// The side letter and number form the name: 'T' and 1 give "Tirage_T_1". ShowTokens brings all
// four back.
void CRunes::HideToken(char side, int32_t n) {
  if (CPuzzleObject* token = FindObject(Format("Tirage_%c_%d", side, n).c_str())) token->hidden = 1;
}

void CRunes::ShowTokens() {
  for (const char* name : {"Tirage_T_1", "Tirage_T_2", "Tirage_A_1", "Tirage_A_2"})
    if (CPuzzleObject* token = FindObject(name)) token->hidden = 0;
}

// ---------------------------------------------------------------------------------------------
// Voices.

void CRunes::StopSubtitle() { UpdateSubtitle(true); }

// Restarting the clock gives the pause of one second that UpdateIntro keeps before each entry.
void CRunes::StartIntro() {
  StopSubtitle();
  m_Intro.pending = true;
  m_Intro.entry = 0;
  ResetSequenceClock();
}

// Returns true once the board may go on. Each entry waits a second, starts, and lasts until
// m_nSubtitle is kNoSubtitle; a negative number ends the mode's list. Run clears m_bFirst
// afterwards, so a mode's intro is not heard again in later bouts.
bool CRunes::UpdateIntro() {
  if (!m_Intro.pending) return true;
  if (!m_bFirst[Mode()] || m_bSkip) {
    // Only a subtitle the intro itself started is stopped here.
    if (m_Intro.playing) StopSubtitle();
    m_Intro = Intro{};
    return true;
  }
  if (m_Intro.playing) {
    // The entry ends with its voice or its text's time (the base's frame may end it too).
    UpdateSubtitle(false);
    if (m_nSubtitle != kNoSubtitle) return false;
    m_Intro.playing = false;
    ResetSequenceClock();
    if (kIntro[Mode()][++m_Intro.entry] < 0) {
      m_Intro = Intro{};
      return true;
    }
  } else if (SequenceTime() > 1.0) {
    BeginSubtitle(uint32_t(kIntro[Mode()][m_Intro.entry]));
    m_Intro.playing = true;
  }
  return false;
}

// A subtitle is cut only if the sequence was already running; otherwise the one on screen is left
// to run.
void CRunes::StartRules() {
  if (m_RulesSeq.active) StopSubtitle();
  m_RulesSeq = RulesSequence{};
  m_RulesSeq.active = true;
  ResetSequenceClock();
}

void CRunes::NextRulesRow() {
  RulesSequence& seq = m_RulesSeq;
  seq.waiting = seq.playing = false;
  ++seq.row;
  seq.entry = 0;
  ResetSequenceClock();
  // After the last row the whole sequence is reset, which clears active; UpdateRules then lets the
  // board go on.
  if (seq.row >= kRuleRows) seq = RulesSequence{};
}

// False during the pause before a line. In a row of two lines closed by a negative number, entry 0
// gives false and entry 1 gives true, as the one after it is negative.
bool CRunes::OnRowsLastLine() const {
  const RulesSequence& seq = m_RulesSeq;
  if (seq.waiting) return true;
  if (!seq.playing) return false;
  const int32_t next = seq.entry + 1;
  return next >= kRuleEntries || kRules[seq.row][next] < 0;
}

// Returns true when no sequence is running. A row goes through its lines like the intro, then
// waits for a click instead of passing to the next row by itself.
bool CRunes::UpdateRules() {
  RulesSequence& seq = m_RulesSeq;
  if (!seq.active) return true;
  if (seq.waiting) {
    // The row's last subtitle stays on screen, without its voice, until the click.
    m_nSubtitle = uint32_t(kRules[seq.row][seq.entry - 1]);
    m_bNoVoice = 1;
    m_dSubtitleClock = 0.0;
    return false;
  }
  if (m_bSkip) {
    // Used up here, so the same click does not also cut the intro that follows.
    m_bSkip = false;
    StopSubtitle();
    NextRulesRow();
    return !seq.active;
  }
  if (seq.playing) {
    UpdateSubtitle(false);
    if (m_nSubtitle != kNoSubtitle) return false;
    seq.playing = false;
    ResetSequenceClock();
    ++seq.entry;
    if (seq.entry >= kRuleEntries || kRules[seq.row][seq.entry] < 0) seq.waiting = true;
  } else if (SequenceTime() > 1.0) {
    BeginSubtitle(uint32_t(kRules[seq.row][seq.entry]));
    seq.playing = true;
  }
  return false;
}

// Returns true only when it has closed the match. After a bout that does not decide the match, it
// just clears the flag and play goes on.
bool CRunes::UpdateComment() {
  if (!m_bCommentPending) return false;
  UpdateSubtitle(false);
  if (m_nSubtitle != kNoSubtitle) return false;
  m_bCommentPending = false;
  if (m_Rules.status == runes::CRunesRules::kWon || m_Rules.status == runes::CRunesRules::kLost) {
    EndMatch(m_Rules.status);
    return true;
  }
  return false;
}

void CRunes::EndMatch(uint32_t status) {
  // The match can end during the opponent's turn, when the cursor is hidden.
  SetCursor(runes::CRunesRules::kCursorPointer);
  ShowMouse(true);
  m_Glide.shown = m_Glide.moving = false;
  End(status);
}

// ---------------------------------------------------------------------------------------------
// Frames.

int CRunes::Run() {
  if (clicked || fading) return CPuzzle::Run();
  // The rules sequence first, then the intro: the board waits for both.
  if (!UpdateRules() || !UpdateIntro()) return CPuzzle::Run();
  // A right click ends the subtitle at once; the flag is cleared afterwards so that it counts for
  // one frame only.
  UpdateSubtitle(m_bSkip);
  m_bSkip = false;
  m_bFirst[Mode()] = false;
  if (UpdateComment()) return CPuzzle::Run();

  Shared& shared = SharedState();
  bool process = true;
  // The wait counts from the last StepBoard, the one that started the glide. The sprite first
  // rests at its start, then moves, and only on arrival does StepBoard run again to put the rune
  // down.
  if (m_nOpponentDelay >= 0) {
    if (double(m_nOpponentDelay) > Vexagen::GetTime() - shared.delayStart)
      process = false;
    else
      m_nOpponentDelay = -1;
  }
  if (process && m_Glide.moving) {
    GlideStep();
    if (m_Glide.moving) process = false;
  }
  if (process) {
    StepBoard();
    shared.delayStart = Vexagen::GetTime();
  }
  if (!clicked) m_nStatus = kRunning;
  return CPuzzle::Run();
}

// Clears every highlight first, so one object at most is lit; null leaves none.
void CRunes::Highlight(CPuzzleObject* object) {
  for (CPuzzleObject& o : m_Objects) o.highlighted = 0;
  for (auto& rune : m_Cells)
    if (rune) rune->object.highlighted = 0;
  if (object) object->highlighted = 1;
}

// Lights what a click would act on, given the rune held and the side to play. The skull and the
// exit light up in either state.
void CRunes::HighlightHover() {
  using R = runes::CRunesRules;
  const ZoneSlot h = m_Hover;
  CPuzzleObject* hovered = m_pHovered;
  const int32_t side = m_Rules.side;
  const int32_t hand = side == runes::kHero ? runes::kHeroHand : runes::kOpponentHand;
  if (h.zone == runes::kSkull || h.zone == runes::kExit) return Highlight(hovered);
  if (m_Rules.state == R::kNothingHeld) {
    // With nothing held, only a rune in the player's own hand can be taken up, so an empty slot
    // stays dark.
    if (h.zone == hand && R::Valid(h.zone, h.slot) && Cell(runes::kZoneFirst[hand] + h.slot))
      return Highlight(&Cell(runes::kZoneFirst[hand] + h.slot)->object);
    if (h.zone == runes::kHeroPile && !m_Rules.dealt) return Highlight(hovered);
    return Highlight(nullptr);
  }
  if (m_Rules.state != R::kHeld) return;
  const int32_t other = side == runes::kHero ? runes::kOpponentHand : runes::kHeroHand;
  const int32_t claims = side == runes::kHero ? runes::kHeroClaims : runes::kOpponentClaims;
  const int32_t opponent = side == runes::kHero ? runes::kOpponent : runes::kHero;
  if (h.zone == hand && R::Valid(h.zone, h.slot))
    return Highlight(
        FindObject(Format(side == runes::kHero ? "S_JT_0%d" : "S_JA_0%d", h.slot).c_str()));
  if (h.zone == other && R::Valid(h.zone, h.slot) && m_Rules.At(other, h.slot).kind >= 0)
    return Highlight(
        FindObject(Format(side == runes::kHero ? "S_JA_0%d" : "S_JT_0%d", h.slot).c_str()));
  if (h.zone == runes::kCommonRow && R::Valid(h.zone, h.slot)) {
    const runes::BoardView::Rune common = m_Rules.At(runes::kCommonRow, h.slot);
    // A common rune of another kind leaves the highlight as it was.
    if (common.kind != m_Rules.held.kind) return;
    // A matching common rune that the opponent owns can be taken only if the side already has a
    // claim in that slot. The hero's claims branch below lights the free slot for that first
    // claim.
    const bool takes = common.owner != opponent || m_Rules.At(claims, h.slot).kind >= 0;
    CRune* rune = Cell(runes::kZoneFirst[runes::kCommonRow] + h.slot);
    return Highlight(takes && rune ? &rune->object : nullptr);
  }
  if (side == runes::kHero && h.zone == runes::kHeroClaims && R::Valid(h.zone, h.slot)) {
    const runes::BoardView::Rune common = m_Rules.At(runes::kCommonRow, h.slot);
    if (m_Rules.At(claims, h.slot).kind < 0 && common.kind == m_Rules.held.kind &&
        common.owner == opponent)
      return Highlight(FindObject(Format("S_AT_0%d", h.slot).c_str()));
    return Highlight(nullptr);
  }
  if (h.zone == runes::kHeroPile) return Highlight(hovered);
  Highlight(nullptr);
}

void CRunes::StepBoard() {
  using R = runes::CRunesRules;
  // Clicks use the hover found here, so it must be refreshed before the rules step. A hidden
  // cursor picks nothing.
  m_pHovered = m_bMouseShown && m_pCamera ? PickObject() : nullptr;
  m_Hover = HoverZone(m_pHovered);
  if (m_Rules.state == R::kNothingHeld || m_Rules.state == R::kHeld) HighlightHover();
  m_Rules.Step();
  // Leaving closes at once, without waiting for a comment.
  if (m_Rules.status == R::kLeft) {
    EndMatch(kLeft);
    return;
  }
  if (m_Rules.status != R::kRunning) {
    // The match is over: the puzzle closes once the end comment has been heard.
    ShowMouse(true);
    if (!m_bCommentPending) EndMatch(m_Rules.status);
    return;
  }
  // In any other state the rules are between turns, and neither side may act.
  if (m_Rules.state != R::kNothingHeld && m_Rules.state != R::kHeld) return;
  if (m_Rules.side == runes::kOpponent) {
    ShowMouse(false);
    OpponentPlays();
  } else {
    ShowMouse(true);
  }
}

// The opponent's turn takes two moves. The first picks up a rune and starts the glide; the second,
// after the glide has arrived, hides the sprite and puts the rune down.
void CRunes::OpponentPlays() {
  using R = runes::CRunesRules;
  const int32_t before = m_Rules.state;
  if (before == R::kHeld) {
    m_Glide.shown = m_Glide.moving = false;
    m_Rules.ComputerMove();
    return;
  }
  m_Rules.ComputerMove();
  if (before == R::kNothingHeld && m_Rules.state == R::kHeld)
    StartGlide(m_Rules.held.kind, m_Rules.heldSlot);
}

bool CRunes::WorldOf(const char* name, CVector& at) {
  CPuzzleObject* object = FindObject(name);
  if (!object) return false;
  object->Frame().GetPosition(at, RootFrame);
  return true;
}

void CRunes::StartGlide(int32_t kind, int32_t fromSlot) {
  const ZoneSlot target = m_Rules.computerTarget;
  CVector from, to;
  bool ok = WorldOf(Format(kMarker[runes::kOpponentHand], fromSlot).c_str(), from);
  if (target.zone == runes::kOpponentClaims)
    ok = ok && WorldOf(Format(kMarker[runes::kOpponentClaims], target.slot).c_str(), to);
  else if (target.zone == runes::kOpponentPile)
    ok = ok && WorldOf("P_A", to);
  else if (runes::CRunesRules::Valid(target.zone, target.slot))
    ok = ok && WorldOf(Format(kMarker[target.zone], target.slot).c_str(), to);
  else
    ok = false;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ok = ok && ScreenPoint(m_pCamera, from, x0, y0) && ScreenPoint(m_pCamera, to, x1, y1);
  // If either point cannot be found the glide has no length: its duration is 0 and GlideStep
  // arrives at once.
  if (!ok) x1 = x0, y1 = y0;
  m_Glide.sprite = kOpponentSprites + kind;
  m_Glide.x = m_Glide.atX = x0;
  m_Glide.y = m_Glide.atY = y0;
  m_Glide.dx = x1 - x0;
  m_Glide.dy = y1 - y0;
  const float distance =
      puzzle::Distance(CVector{float(x0), float(y0), 0.0f}, CVector{float(x1), float(y1), 0.0f});
  // Time grows with distance, so every glide has the same speed: 300 across and 400 down count as
  // 500 pixels.
  m_Glide.duration = distance * kGlideSecondsPerPixel;
  m_Glide.shown = m_Glide.moving = true;
  // The timer starts at the first GlideStep, not here, so the opponent's wait is not taken off the
  // glide.
  SharedState().glideTimerRunning = false;
  m_nOpponentDelay = kOpponentDelay;
}

void CRunes::GlideStep() {
  Shared& shared = SharedState();
  const double now = Vexagen::GetTime();
  if (!shared.glideTimerRunning) {
    shared.glideStart = now;
    shared.glideTimerRunning = true;
  }
  float t = m_Glide.duration > 0.0f ? float((now - shared.glideStart) / m_Glide.duration) : 1.0f;
  if (t > 1.0f) t = 1.0f;
  // Computed from the start each time, so rounding does not add up: from 100 with dx 60, t = 0.5
  // gives 130.
  m_Glide.atX = m_Glide.x + int32_t(t * float(m_Glide.dx));
  m_Glide.atY = m_Glide.y + int32_t(t * float(m_Glide.dy));
  // The exact comparison works because t was clamped to 1.0 just above.
  m_Glide.moving = t != 1.0f;
  // On arrival the next glide starts its own timer.
  if (!m_Glide.moving) shared.glideTimerRunning = false;
}

// ---------------------------------------------------------------------------------------------
// Input.

bool CRunes::OnLButtonDown(int, int, uint32_t) {
  if (!m_bInitialised) return false;
  if (m_RulesSeq.active) {
    // The row's last line says that a click goes on: it counts as soon as that line shows, not
    // only once its reading time is over.
    if (OnRowsLastLine()) {
      StopSubtitle();
      NextRulesRow();
    }
    return true;
  }
  // The board does not react while the intro plays or while the opponent plays (its cursor is
  // hidden: a click would act for it). The dark door is no part of the board: it leaves at the
  // first click, the intro cut short as a right click cuts it, instead of taking no click until
  // the opponent has had his say (the picture tells the player that the door leaves).
  if (m_Intro.pending) {
    if (m_Rules.side == runes::kHero && m_bMouseShown && m_pCamera &&
        HoverZone(PickObject()).zone == runes::kExit) {
      // Ends the intro at the next UpdateIntro, so that StepBoard can then carry out the exit.
      m_bSkip = true;
      m_Rules.DoAction(runes::kExit, -1);
    }
    return true;
  }
  if (m_Rules.side != runes::kHero) return true;
  // The zone comes from the last StepBoard, the same one that chose the highlight, so the click
  // acts on what was lit.
  m_Action = m_Hover;
  m_Rules.DoAction(m_Action.zone, m_Action.slot);
  return true;
}

bool CRunes::OnRButtonDown(int, int, uint32_t) {
  if (!m_bInitialised) return false;
  if (m_RulesSeq.active && m_RulesSeq.waiting) {
    StopSubtitle();
    NextRulesRow();
  }
  m_bSkip = true;
  // Limited to the hero: the opponent's held rune must stay for the second ComputerMove.
  if (m_Rules.state == runes::CRunesRules::kHeld && m_Rules.side == runes::kHero) m_Rules.Cancel();
  return true;
}

bool CRunes::OnKeyUp(int keyCode, int, uint32_t) {
  // These keys end the match straight away, without a comment, and only where the shell's
  // lightSoft was set when the duel was made.
  if (!m_bLightSoft) return false;
  if (keyCode == kKeyLose) {
    m_Rules.defeats = 0;
    End(kLost);
    return true;
  }
  if (keyCode == kKeyWin) {
    m_Rules.victories = 0;
    End(kWon);
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Save and restore.

bool CRunes::Save() {
  bool ok = CPuzzle::Save();
  // &= does not stop at a failure, so the remaining keys are still written.
  ok &= CSaver::WriteInt("Victoires", int32_t(m_Rules.victories));
  ok &= CSaver::WriteInt("Defaites", int32_t(m_Rules.defeats));
  ok &= CSaver::WriteBool2("First", m_bFirst[0], m_bFirst[1]);
  return ok;
}

bool CRunes::Restore() {
  // Must come before the reads, because a first Init sets the counters to kBouts. The bout itself
  // is not saved: a new one starts with the restored counters.
  Init();
  ParseValue values[2];
  int32_t count = 0;
  // A counter that is missing keeps its start; one that would never let the match end is
  // brought back into 1..3.
  for (auto [key, counter] : {std::pair<const char*, uint32_t*>{"Victoires", &m_Rules.victories},
                              std::pair<const char*, uint32_t*>{"Defaites", &m_Rules.defeats}}) {
    if (CRestore::ReadKey(key, "u", values, count) && count >= 1) {
      *counter = runes::ClampCounter(values[0].n);
    } else {
      Trace(
          "** WARNING: CRunes::Restore() : \xE9"
          "chec restauration cl\xE9 '%s'\n",
          key);
    }
  }
  if (CRestore::ReadKey("First", "bb", values, count) && count >= 2) {
    // A mode already played restores as false, and UpdateIntro then drops the intro that Init has
    // just prepared.
    m_bFirst[0] = values[0].n == 1;
    m_bFirst[1] = values[1].n == 1;
  } else {
    Trace(
        "** WARNING: CRunes::Restore() : \xE9"
        "chec restauration cl\xE9 'First'\n");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Drawing.

bool CRunes::Render() {
  // Outside the plain shown state the base draws the frame. Otherwise the order counts: scene,
  // overlay, then subtitles on top.
  if (state != kShown || clicked) return CPuzzle::Render();
  RenderScene(ui::ScreenDisplay().BackBuffer(), nullptr, 0);
  RenderInterface();
  RenderSubtitles();
  return true;
}

void CRunes::RenderInterface() {
  // The board is drawn with the scene (the glide with it); the overlay goes over it.
  if (m_pOverlay && DisplayExists()) m_pOverlay->Render();
}

void CRunes::MakeOverlay() {
  // Only a template the installation holds: a missing one would warn about every duel.
  CStrn file = CGestionInt::InterfaceFolder();
  file += "Int";
  file += kOverlayTemplate;
  file += CGestionInt::TemplateExtension();
  bool found = false;
  // Stops at the first root that has the file. If none has it, m_pOverlay stays null and
  // RenderInterface draws nothing.
  for (int32_t channel = 0; channel < CFile::GetRootCount() && !found; ++channel)
    found = CFile::Exist(file.GetBuffer(), channel);
  if (!found || !DisplayExists()) return;
  m_pOverlay = std::make_unique<CWidgetInterface>(kOverlayTemplate, -1);
  m_pOverlay->Init();
}

void CRunes::DrawGlide(CImage& target) {
  if (!m_Glide.shown) return;
  ui::InterfaceShell().DrawCursorSprite(m_Glide.sprite, target, m_Glide.atX, m_Glide.atY);
}

// Taking the submit method as an argument lets both renderers share the same test for hidden
// objects and the same colours.
void CRunes::SubmitBoard(void (CPuzzle::*submit)(CCamera&, CPuzzleObject&)) {
  auto draw = [&](CPuzzleObject& object) {
    if (!object.mesh || object.hidden) return;
    // Done right before each submit, because the next rune may share these materials and need
    // other colours.
    ColourFromTable(object, m_Colours, runes::HighlightStep, false);
    (this->*submit)(*m_pCamera, object);
  };
  for (CPuzzleObject& object : m_Objects) draw(object);
  for (auto& rune : m_Cells)
    if (rune) draw(rune->object);
}

void CRunes::DrawSceneSoft(CImage& target, CImage*, uint32_t) {
  if (!m_pCamera || !BeginSoftFrame(target)) return;
  SubmitBoard(&CPuzzle::SubmitObjectSoft);
  EndSoftFrame();
  // Drawn after the frame is closed, so the sprite lies over the whole board.
  DrawGlide(target);
}

void CRunes::DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag) {
  if (DrawnInSoftware(target, zbuffer, flag)) return;
  if (!m_pCamera || !BeginD3DFrame(target)) return;
  SubmitBoard(&CPuzzle::SubmitObjectD3D);
  EndD3DFrame();
  // The sprite is written straight into the target's pixels, so the lock is taken only once the 3D
  // frame has ended.
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  DrawGlide(target);
}
