/*
 * Runs a sliding-block puzzle in a 3D scene: clicking a cube's face pushes a line of cubes, and
 * solving the grid leads through a closing glide and an animation to the win. The grid object
 * decides what may move, and the scene's frames are shifted to match it. Mouse, key and screen
 * handlers set flags, change the play state or push a line; Run then picks what is under the
 * pointer and advances the state once a frame. The drawing methods show the board until the ending
 * starts, then the ending's own scene.
 */
#include "puzzle/Taquin.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/File.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "framework/DirectDraw.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/Geometry.h"
#include "image/Blit.h"
#include "puzzle/PuzzleColours.h"
#include "puzzle/PuzzleRollover.h"
#include "render/Zbf3.h"
#include "ui/widgets/GestionInt.h"

namespace {

using puzzle::Distance;
using puzzle::FromWorld;
using puzzle::ToWorld;

const char* TaquinNameOf(const GTask& task) { return task.GetName() ? task.GetName() : ""; }

// A text shorter than the prefix simply compares as different, so no length check is needed first.
bool TaquinStartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Saved floats are signed thousandths.
int32_t Thousandths(float v) { return int32_t(v * 1000.0f); }

// Blends linearly: t = 0 gives a, t = 1 gives b, and t = 0.25 gives three quarters of a plus one
// quarter of b.
CVector Lerp(const CVector& a, const CVector& b, float t) { return a * (1.0f - t) + b * t; }

// A rotation of unit length: a frame given any other would scale what it carries.
CQuaternion Normalised(const CQuaternion& q) {
  // (0, 0, 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8). A length of 0 cannot be scaled to 1,
  // so a default rotation is returned instead of dividing by zero.
  const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return n > 0.0f ? CQuaternion{q.x / n, q.y / n, q.z / n, q.w / n} : CQuaternion();
}

// The rows of the restored cells; the values of one "Val" key.
using CellValues = std::array<int32_t, 4>;

void WarnKey(const char* key) {
  Trace(
      "** WARNING: CTaquin::Restore() : \xE9"
      "chec restauration cl\xE9 '%s'... \n",
      key);
}

// Hands out the integers of a key only when exactly the wanted number was read; otherwise out
// stays as it was and a warning is traced. wanted must not exceed 4, the size of the value buffer,
// and has to agree with the letters in format.
bool ReadInts(const char* key, const char* format, int32_t* out, int32_t wanted) {
  ParseValue values[4];
  int32_t count = 0;
  if (!CRestore::ReadKey(key, format, values, count) || count != wanted) {
    WarnKey(key);
    return false;
  }
  for (int32_t i = 0; i < wanted; ++i) out[i] = int32_t(values[i].n);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The screen.

CTaquinScreen::CTaquinScreen(CTaquin* puzzle) : CWidgetInterface("Taquin"), m_pPuzzle(puzzle) {
  VX_ASSERT_MSG(puzzle != nullptr, "Puzzle\\Taquin");
}

// The shell's exit deletes every listed task before the modal stack, this screen before the
// puzzle that made it: the puzzle must not remove or delete it again.
CTaquinScreen::~CTaquinScreen() {
  // When the puzzle drops the screen with reset(), the owning pointer is emptied before the
  // delete, so this test fails and nothing is done. It holds when the screen is deleted from
  // elsewhere; release() then makes the puzzle forget the screen without a second delete.
  if (m_pPuzzle && m_pPuzzle->m_pScreen.get() == this) {
    CTaquin::SharedState().rollover = nullptr;
    (void)m_pPuzzle->m_pScreen.release();
  }
}

void CTaquinScreen::OnInit() {
  for (int32_t id : {kViewDown, kViewUp, kReset, kLeave, kTurnLeft, kTurnRight})
    if (CWidgetObjet* w = FindWidget(id)) w->SetRollover(1, puzzle::kCursorActive);
}

// Rollovers are handled in any play state, but clicks act only during kPlay, so a button cannot
// start a second glide or a reset while one is still running.
uint8_t CTaquinScreen::OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) {
  if (type == WIDGET_ROLLOVER) {
    puzzle::OnScreenRollover(widget, a, b, CTaquin::SharedState().rollover);
    return 1;
  }
  if (type != BOUTON_CLIC || !widget || m_pPuzzle->m_nPlayState != CTaquin::kPlay) return 0;
  switch (widget->GetId()) {
    case kViewDown:
      m_pPuzzle->ViewDown();
      break;
    case kViewUp:
      m_pPuzzle->ViewUp();
      break;
    case kReset:
      m_pPuzzle->ResetPuzzle();
      break;
    case kLeave:
      // Only the status is set here. Run sees kLeft at the end of its next frame and calls Leave,
      // which deletes this screen, so the screen is not destroyed inside its own event handler.
      m_pPuzzle->SetStatus(CPuzzle::kLeft);
      break;
    default:
      break;
  }
  return 0;
}

// The turn buttons work for as long as they are held: the press raises a flag that Run reads each
// frame, and the release clears it. They are therefore tested on the press here and not through
// the click event.
bool CTaquinScreen::OnLButtonDown(int x, int y, uint32_t modifiers) {
  if (m_pPuzzle->m_nPlayState == CTaquin::kPlay) {
    auto takes = [&](int32_t id) {
      CWidgetObjet* w = FindWidget(id);
      return w && w->IsVisible() && w->HitTest(x, y);
    };
    if (takes(kTurnLeft))
      m_pPuzzle->m_nTurnLeft = 1;
    else if (takes(kTurnRight))
      m_pPuzzle->m_nTurnRight = 1;
  }
  return CWidgetInterface::OnLButtonDown(x, y, modifiers);
}

bool CTaquinScreen::OnLButtonUp(int x, int y, uint32_t modifiers) {
  // Both flags are cleared whatever the play state and wherever the pointer is, so a turn ends
  // even if the button is released away from the widget.
  m_pPuzzle->m_nTurnLeft = 0;
  m_pPuzzle->m_nTurnRight = 0;
  return CWidgetInterface::OnLButtonUp(x, y, modifiers);
}

// ---------------------------------------------------------------------------------------------
// The ending scene.

void CTaquinEnding::Clear() {
  // The tracks hold plain pointers to frames, and camera points into the list of cameras, so both
  // are dropped before the parts that own them.
  tracks.clear();
  camera = nullptr;
  length = 0.0f;
  CPuzzle::ClearSceneParts(Parts());
  db = CDbFile{};
}

// ---------------------------------------------------------------------------------------------
// The puzzle.

CTaquin::Shared& CTaquin::SharedState() {
  static Shared shared;
  return shared;
}

// Directions come in opposite pairs: 0 and 1 along x, 2 and 3 along y, 4 and 5 along z. The step
// is one cell, shorter along z (67.13) than along x and y (100.1). DoMove applies it in the
// centre's frame.
CVector CTaquin::Offset(int direction) {
  static const CVector kOffsets[CTaquinGrid::kDirections] = {
      {-100.1f, 0.0f, 0.0f}, {100.1f, 0.0f, 0.0f},  {0.0f, -100.1f, 0.0f},
      {0.0f, 100.1f, 0.0f},  {0.0f, 0.0f, -67.13f}, {0.0f, 0.0f, 67.13f}};
  return direction >= 0 && direction < CTaquinGrid::kDirections ? kOffsets[direction] : CVector();
}

CTaquin::CTaquin(puzzle::IPuzzleInterp* interp) : CPuzzle(interp) {
  m_nType = kType;
  SetName("Taquin");
  m_bClosingPicture = 1;
  m_bLightSoft = puzzle::Shell().lightSoft;
}

CTaquin::~CTaquin() {
  if (m_pScreen) {
    // The shared rollover may still refer to a widget of this screen, so it is cleared before the
    // screen is deleted.
    if (SharedState().rollover) SharedState().rollover = nullptr;
    m_pScreen->RemTask();
    m_pScreen.reset();
  }
  m_pTrigger = nullptr;
  m_pSounds.reset();
}

void CTaquin::SetCursor(int32_t id) { ui::InterfaceShell().SetCursor(id); }

bool CTaquin::Init() {
  if (m_pScreen) {
    m_pScreen->RemTask();
    m_pScreen.reset();
  }
  m_pScreen = std::make_unique<CTaquinScreen>(this);
  m_pScreen->m_nRenderPriority = CTaquinScreen::kRenderPriority;
  m_pScreen->AddTask(true);
  m_nStatus = kRunning;
  m_bLoadScene = 1;
  // Read before the base Init runs. On a later call only the screen, the status and the load flag
  // are renewed; the grid, the placements and the ending from the first call are kept.
  const bool again = m_bInitialised != 0;
  if (!CPuzzle::Init()) return false;
  if (!again) {
    Load();
    m_bEndingShown = 0;
    ResetGrid();
    InitCentre();
    for (int n = 0; n < 6; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "_fleche%02d", n + 1);
      m_pArrows[n] = FindObject(name);
    }
    IAdvSound& sound = Sound();
    if (sound.IsDeviceOpen()) {
      CStrn folder = puzzle::Shell().interfacePath;
      folder += "Sounds\\Taquin\\";
      // Without an open device or a session no trigger sound is made here, which is why Push tests
      // m_pTrigger before playing it.
      m_pSounds = sound.NewSession(folder.GetBuffer());
      if (m_pSounds) m_pTrigger = m_pSounds->AddSound("Trigger", 1, 0);
    }
    m_nPlayState = kPlay;
    m_bUseEndingDepth = 1;
    m_Colours.clear();
    m_StartPlacements.clear();
    for (CPuzzleObject& object : m_Objects) {
      if (!object.mesh) continue;
      // The placement in world space at load is where the reset glide brings the object back to.
      Placement& start = m_StartPlacements[object.name];
      object.Frame().GetPosition(start.position, RootFrame);
      object.Frame().GetRotation(start.rotation, RootFrame);
      object.highlighted = 0;
      // Objects whose names start with a lower-case "c" are the visible blocks; the others start
      // hidden. Hidden face boxes still take part in PickObject, which does not look at this flag,
      // so they serve as invisible targets. The original diffuse colours are kept per object name
      // and material index for ColourObject.
      if (TaquinStartsWith(object.name, "c")) {
        object.hidden = 0;
        Trace("Sauvegarde mat\xE9riaux %s\n", object.name.c_str());
        for (uint32_t m = 0; m < object.mesh->materials.size(); ++m)
          if (const CMaterial* material = object.mesh->materials[m])
            m_Colours[{object.name, m}] = material->diffuse;
      } else {
        object.hidden = 1;
      }
    }
    LoadEndingDepth();
    // The closing glide turns the solved board back to this orientation.
    if (m_pCentre) m_pCentre->Frame().GetRotation(m_FirstOrientation, RootFrame);
    m_pCamera = m_Cameras.empty() ? nullptr : m_Cameras.front().get();
    m_nView = 0;
    m_nTurnLeft = m_nTurnRight = 0;
    m_bKeyLeft = m_bKeyRight = false;
    // The result is not needed: if the ending could not be read its parts are empty, and the
    // closing states still run through to the win without its camera and tracks.
    LoadEnding();
  }
  if (useFade) PrepareFadeIn();
  m_pScreen->m_bHidden = 1;
  return true;
}

// Builds the hierarchy that moves depend on: the face boxes hang on the centre, and each cube
// hangs on its own box of direction 5. Turning the centre turns the whole board, and shifting a
// cube's boxes carries the cube along.
void CTaquin::InitCentre() {
  m_pCentre = FindObject("_centre");
  if (!m_pCentre) {
    // Without a centre the name is looked up among the objects without a mesh too.
    for (CPuzzleObject& object : m_Objects)
      if (object.name == "_centre") m_pCentre = &object;
  }
  if (m_pCentre) {
    m_pCentre->Frame().GetPosition(m_CentreStartPosition, RootFrame);
    m_pCentre->Frame().GetRotation(m_CentreStartRotation, RootFrame);
  }
  // Cubes are numbered from 1, since 0 in a grid line means a cell without a cube; entry 0 of the
  // arrays is not filled here.
  for (int32_t n = 1; n <= CTaquinGrid::kCubes; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "cube%02d", n);
    m_pCubes[n] = FindObject(name);
    for (int d = 0; d < CTaquinGrid::kDirections; ++d) {
      std::snprintf(name, sizeof name, "%s%02d", kBoxPrefix[d], n);
      m_pBoxes[n][d] = FindObject(name);
      if (m_pBoxes[n][d] && m_pCentre) m_pBoxes[n][d]->Frame().SetParent(&m_pCentre->Frame(), true);
    }
    if (m_pCubes[n] && m_pBoxes[n][5])
      m_pCubes[n]->Frame().SetParent(&m_pBoxes[n][5]->Frame(), true);
  }
}

bool CTaquin::LoadEnding() {
  m_Ending.Clear();
  CStrn path = puzzle::Shell().objetsPath;
  path += "Anims\\";
  path += TaquinNameOf(*this);
  path += ".db";
  bool read = false;
  try {
    read = ReadDbFile(path.GetBuffer(), m_Ending.db);
  } catch (const std::exception& error) {
    Trace("** WARNING: CTaquin::LoadEnding() : '%s' illisible : %s\n", path.GetBuffer(),
          error.what());
  }
  // A file that is absent or cannot be read, including one whose reading throws, leaves an empty
  // ending and not a half-built one.
  if (!read) {
    m_Ending.Clear();
    return false;
  }
  BuildSceneParts(m_Ending.Parts());
  if (!m_Ending.cameras.empty()) {
    m_Ending.camera = m_Ending.cameras.front().get();
    CVector at;
    m_Ending.camera->frame.GetPosition(at, RootFrame);
    Trace("Camera anim pos : %f %f %f\n", double(at.x), double(at.y), double(at.z));
  }
  for (const auto& [key, record] : m_Ending.db.animations) {
    // A track is tied to its frame by name. An animation whose name matches no frame is dropped,
    // and if several frames share the name the last one is used.
    CFrame* frame = nullptr;
    for (const auto& element : m_Ending.frames.elements)
      if (element->name == record.name) frame = &element->frame;
    if (!frame) continue;
    CAnimTrack track;
    ConvertAnimation(record, track);
    m_Ending.tracks.emplace_back(std::move(track), frame);
  }
  if (!m_Ending.tracks.empty()) {
    // The first track alone sets the length, as its longest key list: 40 position, 60 rotation and
    // 1 scale keys give 60.
    const CAnimTrack& first = m_Ending.tracks.front().first;
    m_Ending.length = float(
        std::max({first.positionKeys.size(), first.rotationKeys.size(), first.scaleKeys.size()}));
  }
  return true;
}

// Loads the depth of the ending's picture. A file that cannot be opened goes to FatalError, but
// one that cannot be read or decoded only warns and leaves the tables empty, which the drawing
// code tests before using them.
void CTaquin::LoadEndingDepth() {
  const char* name = TaquinNameOf(*this);
  Trace("INFO: CWarp[ %s ]::LoadPacked ()...\n", name);
  CStrn path = puzzle::Shell().warpsPath;
  path += name;
  path += ".zbf3";
  CFile file;
  if (!file.Open(path.GetBuffer(), CFile::kAccessRead | CFile::kShareRead))
    FatalError("CWarp::LoadPacked (%s):\nFile not found...", path.GetBuffer());
  m_EndingDepth16.clear();
  m_EndingDepth32.clear();
  m_nEndingDepthWidth = m_nEndingDepthHeight = 0;
  uint32_t length = 0;
  uint8_t head[CZbf3Header::kSize];
  // The length test also protects the subtraction below: the sizes are unsigned, and a file
  // shorter than the header would wrap round to a huge payload.
  if (!file.GetLength(length) || length < CZbf3Header::kSize || !file.Read(head, sizeof head)) {
    Warning("CTaquin::LoadEndingDepth() : '%s' illisible\n", path.GetBuffer());
    return;
  }
  CZbf3Header header;
  header.Read(head);
  std::vector<uint8_t> payload(length - CZbf3Header::kSize);
  if (!payload.empty() && !file.Read(payload.data(), uint32_t(payload.size()))) {
    Warning("CTaquin::LoadEndingDepth() : '%s' illisible\n", path.GetBuffer());
    return;
  }
  file.Close();
  Trace(
      "CWarp::Unpack d\xE9"
      "compression ZBUFFER\n");
  // The image takes the header's size: the decoder refuses streams that do not fill it.
  std::unique_ptr<float[]> decoded;
  if (UnpackZBuffer(payload.data(), payload.size(), decoded, &header) != ZBF3_OK) {
    Warning("CTaquin::LoadEndingDepth() : '%s' illisible\n", path.GetBuffer());
    return;
  }
  Trace("Lock FondZbuffer\n");
  const uint32_t width = header.view.width, height = header.view.height;
  const size_t count = size_t(width) * height;
  m_EndingDepth16.resize(count);
  m_EndingDepth32.resize(count);
  // Both formats are prepared once: the 16-bit table is for the device's depth buffer, the 32-bit
  // one for the software renderer's.
  for (size_t i = 0; i < count; ++i) {
    m_EndingDepth16[i] = taquin::EndingDepth16(decoded[i]);
    m_EndingDepth32[i] = taquin::EndingDepth32(decoded[i]);
  }
  m_nEndingDepthWidth = width;
  m_nEndingDepthHeight = height;
}

// ---------------------------------------------------------------------------------------------
// Input.

void CTaquin::ViewUp() {
  if (m_nView == 0) {
    m_nView = 1;
    m_nPlayState = kViewGlide;
  } else if (m_nView == 2) {
    m_nView = 0;
    m_nPlayState = kViewGlide;
  }
}

// The mirror of ViewUp: from 1 to 0 to 2, and nothing happens at 2.
void CTaquin::ViewDown() {
  if (m_nView == 0) {
    m_nView = 2;
    m_nPlayState = kViewGlide;
  } else if (m_nView == 1) {
    m_nView = 0;
    m_nPlayState = kViewGlide;
  }
}

// The grid returns to its start at once, and the scene catches up during the kResetGlide frames.
// The current placements are recorded as the glide's starting points; Run blends from them to
// those taken in Init.
void CTaquin::ResetPuzzle() {
  m_nPlayState = kResetGlide;
  ResetGrid();
  m_ResetPlacements.clear();
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh) continue;
    Placement& at = m_ResetPlacements[object.name];
    object.Frame().GetPosition(at.position, RootFrame);
    object.Frame().GetRotation(at.rotation, RootFrame);
  }
}

bool CTaquin::OnKeyDown(int keyCode, int character, uint32_t modifiers) {
  (void)character;
  (void)modifiers;
  // Keys pressed during a glide or the ending are swallowed. OnKeyUp has no such test for the
  // arrow keys, so a turn key released in the middle of a glide does not stay down.
  if (m_nPlayState != kPlay) return true;
  switch (keyCode) {
    case kKeyUp:
      ViewUp();
      break;
    case kKeyLeft:
      m_bKeyLeft = true;
      break;
    case kKeyRight:
      m_bKeyRight = true;
      break;
    case kKeyDown:
      ViewDown();
      break;
    default:
      break;
  }
  return true;
}

bool CTaquin::OnKeyUp(int keyCode, int character, uint32_t modifiers) {
  (void)character;
  (void)modifiers;
  switch (keyCode) {
    case kKeyDepth:
      m_bUseEndingDepth = m_bUseEndingDepth ? 0 : 1;
      break;
    case kKeyLeft:
      m_bKeyLeft = false;
      break;
    case kKeyRight:
      m_bKeyRight = false;
      break;
    default:
      break;
  }
  // With the light-soft flag on, these two keys end the puzzle at once as won or lost. Setting
  // clicked makes Run go straight to the base class from then on.
  if (m_bLightSoft && (keyCode == kKeyLose || keyCode == kKeyWin)) {
    const bool won = keyCode == kKeyWin;
    m_nStatus = won ? kWon : kLost;
    m_bClosingPicture = won ? 1 : 0;
    clicked = true;
    if (useFade) {
      PrepareFadeOut();
      if (m_pScreen) m_pScreen->m_bHidden = 1;
    }
  }
  return false;
}

bool CTaquin::OnLButtonUp(int x, int y, uint32_t modifiers) {
  (void)x;
  (void)y;
  (void)modifiers;
  return Push();
}

// Pushes the line that starts at the pointed face. It relies on the last kPlay frame having shown
// an arrow and left a face box in m_pHovered. The result tells whether the click was used, so an
// impossible move still returns true.
bool CTaquin::Push() {
  if (m_nPlayState != kPlay || !m_bArrowShown || !m_pHovered) return false;
  if (!TaquinStartsWith(m_pHovered->name, "B")) return false;
  int direction = 0;
  int32_t cube = 0;
  if (!CTaquinGrid::ParseFaceBox(m_pHovered->name.c_str(), direction, cube)) return false;
  if (!CanMove(cube, direction)) {
    Trace("Mouvement impossible\n");
    return true;
  }
  if (m_pTrigger) m_pTrigger->Play(0);
  DoMove(cube, direction);
  if (IsSolved()) {
    // The orientation is kept because the player may have turned the board; the closing glide
    // starts from it.
    m_nPlayState = kSolved;
    if (m_pCentre) m_pCentre->Frame().GetRotation(m_SolvedOrientation, RootFrame);
  }
  return true;
}

// Moves the scene and the grid together. The caller must have checked CanMove, as it is not tested
// again here.
void CTaquin::DoMove(int32_t cube, int direction) {
  int32_t line[CTaquinGrid::kSizeJ] = {};
  // The line is read before the grid is changed, since afterwards the cubes stand in other cells.
  const int length = m_Grid.LineOf(cube, direction, line);
  const CVector offset = Offset(direction);
  for (int n = 0; n < length; ++n) {
    if (line[n] == 0) continue;
    // Only the boxes are translated; the cube follows as the child of its box 5. For cube 7 pushed
    // in direction 1, its six boxes move by 100.1 along x. The axes are the centre's, so the push
    // stays in line with the blocks however the board is turned.
    for (int d = 0; d < CTaquinGrid::kDirections; ++d)
      if (CPuzzleObject* box = Box(line[n], d))
        box->Frame().Translate(m_pCentre ? &m_pCentre->Frame() : RootFrame, offset);
  }
  m_Grid.DoMove(cube, direction);
}

// ---------------------------------------------------------------------------------------------
// Pointing.

bool CTaquin::CursorSegment(CVector& p0, CVector& p1) const {
  VX_ASSERT_MSG(m_pCamera != nullptr, "Puzzle\\Taquin");
  return CPuzzle::CursorSegment(m_pCamera, p0, p1);
}

// Finds the nearest object whose box the pointer's segment crosses. Visible blocks are left out so
// that the face boxes around them are found instead.
void CTaquin::PickObject() {
  CVector p0, p1;
  m_pHovered = nullptr;
  if (!CursorSegment(p0, p1)) return;
  float nearest = 3.4028235e38f;
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh || TaquinStartsWith(object.name, "c")) continue;
    // The arrow stands where the pointer meets the face it marks: picked, it would take the
    // pointer from that face every other frame, and a click there would push nothing.
    if (std::find(std::begin(m_pArrows), std::end(m_pArrows), &object) != std::end(m_pArrows))
      continue;
    CFrame& frame = object.Frame();
    // Each box is tested in its object's own frame, but the distance is measured back in world
    // space so that hits in different frames can be compared.
    const CClippedSegment hit =
        ClipSegmentToBox(FromWorld(frame, p0), FromWorld(frame, p1), object.mesh->box);
    if (!hit.valid) continue;
    const float d = Distance(p0, ToWorld(frame, hit.start));
    if (d < nearest) {
      nearest = d;
      m_pHovered = &object;
    }
  }
}

// Clearing m_bArrowShown also disables Push until an arrow is placed again.
void CTaquin::HideArrows() {
  for (CPuzzleObject* arrow : m_pArrows)
    if (arrow) arrow->hidden = 1;
  m_bArrowShown = false;
}

// Puts the arrow for this direction where the pointer meets the visible cube behind the hovered
// face box. Returns false, with every arrow hidden, when no such point exists.
bool CTaquin::PlaceArrow(int direction) {
  HideArrows();
  if (!m_pHovered || direction < 0 || direction >= CTaquinGrid::kDirections) return false;
  const std::string& boxName = m_pHovered->name;
  char name[16];
  // The cube's number is taken from the fourth and fifth characters of the box's name: three
  // letters followed by "07" give "cube07". A shorter name gives just "cube".
  std::snprintf(name, sizeof name, "cube%.2s", boxName.size() >= 5 ? boxName.c_str() + 3 : "");
  Trace("Cube name : %s\n", boxName.c_str());
  CPuzzleObject* cube = FindObject(name);
  if (!cube || !TaquinStartsWith(cube->name, "cube")) return false;
  CVector p0, p1;
  if (!CursorSegment(p0, p1)) return false;
  CFrame& frame = cube->Frame();
  const CVector a = FromWorld(frame, p0), b = FromWorld(frame, p1);
  const CMesh& mesh = *cube->mesh;
  if (ClipSegmentToBox(a, b, mesh.box).valid) Trace("\t\t box name : %s \n", boxName.c_str());
  // The first triangle hit from its front ends the search. The bound f + 2 drops an incomplete
  // last triple, and triangles with an index beyond the vertices are skipped.
  for (size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
    const uint16_t i0 = mesh.indices[f], i1 = mesh.indices[f + 1], i2 = mesh.indices[f + 2];
    if (i0 >= mesh.vertices.size() || i1 >= mesh.vertices.size() || i2 >= mesh.vertices.size())
      continue;
    // Only a face the pointer's segment enters from outside counts: the arrow stands on the
    // face pointed at, never on the far side of the cube, where the cube would hide it.
    const CContact contact = IntersectSegmentTriangle(
        a, b, mesh.vertices[i0], mesh.vertices[i1], mesh.vertices[i2], kSideFront);
    if (!contact.flags) continue;
    const CVector at = ToWorld(frame, contact.point);
    CPuzzleObject* arrow = m_pArrows[kArrowOf[direction]];
    Trace("\t\tfront Mesh name : %s dist = %f \n", mesh.name.c_str(), double(Distance(p0, at)));
    if (arrow) {
      arrow->Frame().SetPosition(RootFrame, at);
      arrow->hidden = 0;
    }
    // Set even if the scene has no arrow object for this direction, so the push still works
    // without the picture.
    m_bArrowShown = true;
    m_nArrowDirection = direction;
    // The arrow stands for the pointer while it is shown.
    ui::InterfaceShell().ShowMouse(false);
    return true;
  }
  return false;
}

// Marks the cubes that a push would move, along with their face boxes. The marks last one frame,
// as Run clears them at the start of each kPlay frame.
void CTaquin::HighlightLine(int32_t cube, int direction) {
  int32_t line[CTaquinGrid::kSizeJ] = {};
  const int length = m_Grid.LineOf(cube, direction, line);
  for (int n = 0; n < length; ++n) {
    if (line[n] == 0) continue;
    if (CPuzzleObject* c = Cube(line[n])) c->highlighted = 1;
    for (int d = 0; d < CTaquinGrid::kDirections; ++d)
      if (CPuzzleObject* box = Box(line[n], d)) box->highlighted = 1;
  }
}

// ---------------------------------------------------------------------------------------------
// The frame.

void CTaquin::CameraGlideStep(CCamera& to) {
  float& t = SharedState().glide;
  if (!m_pCamera) return;
  CFrame& frame = m_pCamera->frame;
  // The counter is exactly 0 only on a glide's first step, because its end assigns 0. The starting
  // placement is recorded then, as the camera's own frame is moved from here on.
  if (t == 0.0f) {
    frame.GetPosition(m_GlideFrom.position, RootFrame);
    frame.GetRotation(m_GlideFrom.rotation, RootFrame);
  }
  t += kGlideStep;
  if (t <= kGlideEnd) {
    CVector target;
    CQuaternion rotation, slerped;
    to.frame.GetPosition(target, RootFrame);
    to.frame.GetRotation(rotation, RootFrame);
    frame.SetPosition(RootFrame, Lerp(m_GlideFrom.position, target, t));
    Slerp(slerped, m_GlideFrom.rotation, rotation, t);
    frame.SetRotation(RootFrame, slerped);
    SetCursor(kCursorGlide);
    return;
  }
  // The old camera is put back where it stood before the target camera takes over. Going from view
  // 0 to view 1 carries camera 0 towards camera 1; without this, camera 0 would stay there and
  // view 0 would be lost for the next glide.
  t = 0.0f;
  m_nPlayState = kPlay;
  frame.SetPosition(RootFrame, m_GlideFrom.position);
  frame.SetRotation(RootFrame, m_GlideFrom.rotation);
  if (m_nView >= 0 && size_t(m_nView) < m_Cameras.size())
    m_pCamera = m_Cameras[size_t(m_nView)].get();
}

void CTaquin::StepEnding() {
  // From here on the drawing methods show the ending's scene instead of the board.
  m_bEndingShown = 1;
  m_bUseEndingDepth = 1;
  Shared& shared = SharedState();
  if (!shared.endingFrameSkipped) {
    // The program's very first ending frame is not stepped.
    shared.endingFrameSkipped = true;
  } else {
    for (auto& [track, frame] : m_Ending.tracks) CAnimTrack::Apply(track, m_fEndingKey, *frame, 0);
    m_fEndingKey += 1.0f;
    // With a length of 60 the key 60 is still applied; the step then makes it 61, which is past
    // the length, and the win follows on the next frame. An ending without tracks has length 0.
    if (m_fEndingKey > m_Ending.length) m_nPlayState = kWonState;
  }
  m_nStatus = kRunning;
}

// Ends the puzzle without the closing picture. The rollover is cleared before the screen goes, and
// the code that runs afterwards must accept a null m_pScreen.
void CTaquin::Leave() {
  clicked = true;
  m_bClosingPicture = 0;
  if (useFade) PrepareFadeOut();
  if (m_pScreen) {
    if (SharedState().rollover) SharedState().rollover = nullptr;
    m_pScreen->RemTask();
    m_pScreen.reset();
  }
}

int CTaquin::Run() {
  // Once the puzzle has ended, or while it fades, play stops and only the base class runs.
  if (clicked || fading || state != kShown) return CPuzzle::Run();
  if (m_pScreen) m_pScreen->m_bHidden = 0;
  if (m_bInitialised && m_pCamera) PickObject();

  // The arrows are not moved by the centre, so they are turned by the same angle about their own z
  // axis and keep pointing along the push. With left and right both held, the two turns cancel
  // out.
  auto rotate = [&](float angle) {
    const CQuaternion q(CVector{0.0f, 0.0f, 1.0f}, angle);
    if (m_pCentre) m_pCentre->Frame().Rotate(&m_pCentre->Frame(), q);
    for (CPuzzleObject* arrow : m_pArrows)
      if (arrow) arrow->Frame().Rotate(&arrow->Frame(), q);
  };
  if (m_nTurnLeft || m_bKeyLeft) rotate(-kTurnStep);
  if (m_nTurnRight || m_bKeyRight) rotate(kTurnStep);

  // Shown again every frame; PlaceArrow hides it only for a frame in which an arrow takes its
  // place.
  ui::InterfaceShell().ShowMouse(true);
  int32_t playState = m_nPlayState;
  // The solved state lasts one frame: the play case runs once more on the finished grid, and the
  // closing glide begins on the next frame.
  if (playState == kSolved) {
    m_nPlayState = kClosingGlide;
    playState = kPlay;
  }
  switch (playState) {
    case kViewGlide:
      if (m_nView >= 0 && size_t(m_nView) < m_Cameras.size())
        CameraGlideStep(*m_Cameras[size_t(m_nView)]);
      else
        m_nPlayState = kPlay;
      break;
    case kResetGlide: {
      // This counter is shared with the camera glide. The two cannot overlap, as each starts from
      // kPlay, and each sets it back to 0 when it ends.
      float& t = SharedState().glide;
      t += kGlideStep;
      if (t <= kGlideEnd) {
        for (CPuzzleObject& object : m_Objects) {
          if (!object.mesh) continue;
          auto from = m_ResetPlacements.find(object.name);
          auto to = m_StartPlacements.find(object.name);
          if (from == m_ResetPlacements.end() || to == m_StartPlacements.end()) continue;
          CQuaternion rotation;
          Slerp(rotation, from->second.rotation, to->second.rotation, t);
          object.Frame().SetPosition(RootFrame,
                                     Lerp(from->second.position, to->second.position, t));
          object.Frame().SetRotation(RootFrame, rotation);
        }
      } else {
        m_nPlayState = kPlay;
        t = 0.0f;
      }
      break;
    }
    case kPlay: {
      // Arrows and highlights are rebuilt from nothing each frame, so none is left behind when the
      // pointer moves to another face.
      HideArrows();
      for (CPuzzleObject& object : m_Objects) object.highlighted = 0;
      int direction = 0;
      int32_t cube = 0;
      if (m_pHovered && CTaquinGrid::ParseFaceBox(m_pHovered->name.c_str(), direction, cube)) {
        SetCursor(puzzle::kCursorPointer);
        // The order matters: the arrow is placed on any face pointed at, but the line is
        // highlighted only if it can really move.
        if (PlaceArrow(direction) && CanMove(cube, direction)) HighlightLine(cube, direction);
      } else {
        SetCursor(m_pHovered ? puzzle::kCursorPointer : puzzle::kCursorActive);
      }
      break;
    }
    case kClosingGlide: {
      // The camera goes to the ending's first camera while the board turns back to its first
      // orientation, so that the blocks meet the animation's opening. Unlike in a view glide, the
      // camera is not put back. The counter advances even without an ending camera, so the state
      // cannot hang.
      float& t = SharedState().closing;
      if (m_Ending.camera && m_pCamera) {
        CFrame& frame = m_pCamera->frame;
        if (t == 0.0f) {
          frame.GetPosition(m_GlideFrom.position, RootFrame);
          frame.GetRotation(m_GlideFrom.rotation, RootFrame);
        }
      }
      t += kGlideStep;
      SetCursor(kCursorGlide);
      m_nStatus = kRunning;
      if (t <= kGlideEnd) {
        if (m_Ending.camera && m_pCamera) {
          CVector target;
          CQuaternion rotation, slerped;
          m_Ending.camera->frame.GetPosition(target, RootFrame);
          m_Ending.camera->frame.GetRotation(rotation, RootFrame);
          m_pCamera->frame.SetPosition(RootFrame, Lerp(m_GlideFrom.position, target, t));
          Slerp(slerped, m_GlideFrom.rotation, rotation, t);
          m_pCamera->frame.SetRotation(RootFrame, slerped);
        }
        if (m_pCentre) {
          CQuaternion q;
          Slerp(q, m_SolvedOrientation, m_FirstOrientation, t);
          m_pCentre->Frame().SetRotation(RootFrame, Normalised(q));
        }
      } else {
        m_nPlayState = kEnding;
        t = 0.0f;
      }
      break;
    }
    case kEnding:
      StepEnding();
      break;
    case kWonState:
      m_nStatus = kWon;
      clicked = true;
      m_bClosingPicture = 1;
      if (useFade) {
        PrepareFadeOut();
        if (m_pScreen) m_pScreen->m_bHidden = 1;
      }
      break;
    default:
      break;
  }
  // Tested after the switch, because the closing glide and the ending set the status back to
  // kRunning.
  if (m_nStatus == kLeft) Leave();
  return CPuzzle::Run();
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void CTaquin::RenderInterface() {
  if (!m_pScreen) return;
  m_pScreen->Redraw();
  m_pScreen->Render();
}

void CTaquin::RenderSoft(CImage& target, CImage* zbuffer, uint32_t flag) {
  // The base class draws the board. During the ending the background is copied first and the scene
  // drawn over it, and the frame rate is measured here; an elapsed time of 0 leaves the old rate.
  if (!m_bEndingShown) return CPuzzle::RenderSoft(target, zbuffer, flag);
  const double start = Vexagen::GetTime();
  {
    CImageLockScope lock(m_Background, IMAGE_LOCK_READ);
    if (m_Background.Pixels()) CopyImage(target, m_Background);
  }
  DrawSceneSoft(target, zbuffer, flag);
  const double elapsed = Vexagen::GetTime() - start;
  if (elapsed > 0.0) m_fFrameRate = float(1.0 / elapsed);
}

void CTaquin::RenderD3D(CImage& target, CImage* zbuffer, uint32_t flag) {
  CPuzzle::RenderD3D(target, zbuffer, flag);
}

void CTaquin::ColourObject(CPuzzleObject& object) {
  ColourFromTable(object, m_Colours, taquin::HighlightStep, true);
}

void CTaquin::DrawSceneSoft(CImage& target, CImage*, uint32_t) {
  // The blocks and the ending are lit in software as on the device: the software renderer
  // takes the scene's lights again every frame.
  m_SoftRender.ClearLights();
  for (const auto& light : m_Lights) m_SoftRender.AddLight(light.get());
  if (m_bEndingShown) {
    CCamera* camera = m_Ending.camera ? m_Ending.camera : m_pCamera;
    if (!camera || !BeginSoftFrame(target)) return;
    if (m_bUseEndingDepth && !m_EndingDepth32.empty()) {
      // The pre-rendered picture's depth first, so the animation passes behind what it shows.
      const CImage& depth = m_SoftFrame.Depth();
      // The two pictures may differ in size, so only the common part is copied. The source rows
      // are still m_nEndingDepthWidth apart, whatever the copied width.
      const uint32_t w = std::min(depth.Width(), m_nEndingDepthWidth);
      const uint32_t h = std::min(depth.Height(), m_nEndingDepthHeight);
      if (depth.BytesPerPixel() == 4)
        for (uint32_t y = 0; y < h; ++y)
          std::memcpy(depth.PixelAddress(0, y), &m_EndingDepth32[size_t(y) * m_nEndingDepthWidth],
                      size_t(w) * 4);
    }
    for (CPuzzleObject& object : m_Ending.objects) {
      if (!object.mesh || object.hidden || !TaquinStartsWith(object.name, "c")) continue;
      SubmitObjectSoft(*camera, object);
    }
    EndSoftFrame();
    return;
  }
  if (!m_pCamera || !BeginSoftFrame(target)) return;
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh || object.hidden) continue;
    ColourObject(object);
    SubmitObjectSoft(*m_pCamera, object);
  }
  EndSoftFrame();
}

bool CTaquin::FillDeviceDepth() {
  CImage& depth = Vexagen::ZBuffer;
  // Only a 16-bit depth buffer can take this table. With any other, or with no table, false is
  // returned and the ending is drawn without the picture's depth.
  if (m_EndingDepth16.empty() || depth.BytesPerPixel() != 2) return false;
  CImageLockScope lock(depth, IMAGE_LOCK_WRITE);
  if (!depth.Pixels()) return false;
  const uint32_t w = std::min(depth.Width(), m_nEndingDepthWidth);
  const uint32_t h = std::min(depth.Height(), m_nEndingDepthHeight);
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(depth.PixelAddress(0, y), &m_EndingDepth16[size_t(y) * m_nEndingDepthWidth],
                size_t(w) * 2);
  return true;
}

void CTaquin::DrawSceneD3D(CImage& target, CImage* zbuffer, uint32_t flag) {
  if (DrawnInSoftware(target, zbuffer, flag)) return;
  if (m_bEndingShown) {
    CCamera* camera = m_Ending.camera ? m_Ending.camera : m_pCamera;
    if (!camera) return;
    // The pre-rendered picture's depth first, so the animation passes behind what it shows.
    const bool filled = m_bUseEndingDepth && FillDeviceDepth();
    // The depth is written before the frame begins, unlike in software, and the second argument
    // tells BeginD3DFrame whether that was done.
    if (!BeginD3DFrame(target, !filled)) return;
    for (CPuzzleObject& object : m_Ending.objects) {
      if (!object.mesh || object.hidden || !TaquinStartsWith(object.name, "c")) continue;
      SubmitObjectD3D(*camera, object);
    }
    EndD3DFrame();
    return;
  }
  if (!m_pCamera || !BeginD3DFrame(target)) return;
  for (CPuzzleObject& object : m_Objects) {
    if (!object.mesh || object.hidden) continue;
    ColourObject(object);
    SubmitObjectD3D(*m_pCamera, object);
  }
  EndD3DFrame();
}

// ---------------------------------------------------------------------------------------------
// Save and restore.

bool CTaquin::Save() {
  // Results are gathered with &=, so one failed write does not stop the others but still makes the
  // whole save report false.
  bool ok = CPuzzle::Save();
  ok &= m_Grid.SaveCells();
  auto placement = [&](CPuzzleObject& object) {
    CVector at;
    CQuaternion q;
    object.Frame().GetPosition(at, RootFrame);
    object.Frame().GetRotation(q, RootFrame);
    // World placements are cut to whole thousandths towards zero: 0.7071 is written as 707 and
    // comes back as 0.707. A rotation (0, 0, 0.7071, 0.7071) therefore returns with a length of
    // about 0.9998, which Restore corrects.
    ok &= CSaver::WriteInt3("Trans", Thousandths(at.x), Thousandths(at.y), Thousandths(at.z));
    ok &= CSaver::WriteInt4("Orient", Thousandths(q.x), Thousandths(q.y), Thousandths(q.z),
                            Thousandths(q.w));
  };
  if (m_pCentre) {
    ok &= CSaver::BeginBlock();
    ok &= CSaver::WriteString("Class", "ElemCentre");
    ok &= CSaver::WriteUInt("ID", 1);
    placement(*m_pCentre);
    ok &= CSaver::EndBlock();
  }
  static constexpr int kSaveOrder[CTaquinGrid::kDirections] = {0, 2, 4, 1, 3, 5};
  for (int32_t n = 1; n <= CTaquinGrid::kCubes; ++n)
    for (int d : kSaveOrder) {
      // The six boxes of a cube share its number as ID, so it is the name that tells them apart on
      // restore. The cubes themselves need no block, as they hang on their boxes.
      CPuzzleObject* box = Box(n, d);
      if (!box) continue;
      ok &= CSaver::BeginBlock();
      ok &= CSaver::WriteString("Class", "Elem3D");
      ok &= CSaver::WriteUInt("ID", uint32_t(n));
      ok &= CSaver::WriteString("Nom", box->name.c_str());
      placement(*box);
      ok &= CSaver::EndBlock();
    }
  return ok;
}

bool CTaquin::Restore() {
  if (!Init()) return false;
  // The run that follows makes its own screen.
  if (m_pScreen) {
    if (SharedState().rollover) SharedState().rollover = nullptr;
    m_pScreen->RemTask();
    m_pScreen.reset();
  }
  if (!CRestore::FindSection("Puzzle", false))
    FatalError("CTaquin::Restore(): archive corrompue\n(section 'Puzzle' introuvable)");
  // Everything is read before anything is moved, so that the placements can be dropped if the grid
  // turns out to be unusable.
  std::vector<CellValues> cells;
  struct Placed {
    CPuzzleObject* object;
    bool hasPosition;
    CVector position;
    bool hasRotation;
    CQuaternion rotation;
  };
  std::vector<Placed> placed;
  CStrn className;
  uint32_t id = 0;
  while (CRestore::NextObject(true, className, id)) {
    int32_t v[4] = {};
    if (className == "CTaquinElement") {
      // A row that cannot be read is left out, and ApplyCells then judges the rows that remain.
      if (ReadInts("Val", "dddd", v, 4)) cells.push_back({v[0], v[1], v[2], v[3]});
    } else if (className == "ElemCentre" || className == "Elem3D") {
      Placed p{nullptr, false, CVector(), false, CQuaternion()};
      if (className == "ElemCentre") {
        p.object = m_pCentre;
        // Only the centre takes its saved orientation; the face boxes are its children and turn
        // with it, so their "Orient" is not read.
        if (ReadInts("Orient", "dddd", v, 4)) {
          p.hasRotation = true;
          // Thousandths leave the rotation a little off unit length.
          p.rotation = Normalised(CQuaternion{float(v[0]) * 0.001f, float(v[1]) * 0.001f,
                                              float(v[2]) * 0.001f, float(v[3]) * 0.001f});
        }
      } else {
        ParseValue values[1];
        int32_t count = 0;
        if (CRestore::ReadKey("Nom", "s", values, count) && count == 1 && values[0].s) {
          int direction = 0;
          int32_t cube = 0;
          // Only the face boxes of the grid's cubes take a place from the archive.
          if (CTaquinGrid::ParseFaceBox(values[0].s, direction, cube))
            p.object = Box(cube, direction);
        } else {
          WarnKey("Nom");
        }
        // The string in values is used above, so it is freed only after the name has been looked
        // up.
        CRestore::FreeValues(values, "s");
      }
      if (ReadInts("Trans", "ddd", v, 3)) {
        p.hasPosition = true;
        p.position = CVector{float(v[0]) * 0.001f, float(v[1]) * 0.001f, float(v[2]) * 0.001f};
      }
      // A block whose object is not in the scene is dropped, and reading goes on with the next
      // one.
      if (p.object) placed.push_back(p);
    }
    CRestore::SkipBlock();
  }
  // A grid the archive cannot hold leaves the start layout, and the scene with it.
  if (!m_Grid.ApplyCells(cells)) return true;
  // The centre first: the face boxes are its children.
  for (const Placed& p : placed)
    if (p.object == m_pCentre) {
      if (p.hasPosition) p.object->Frame().SetPosition(RootFrame, p.position);
      if (p.hasRotation) {
        // The arrows turn with the centre while the puzzle runs; the saved turn turns them too,
        // so that each still points the way its push moves the blocks.
        CQuaternion before;
        // Read before the new rotation is set, as the difference between the two is what the
        // arrows must follow.
        p.object->Frame().GetRotation(before, RootFrame);
        p.object->Frame().SetRotation(RootFrame, p.rotation);
        // The turn that leads from the old orientation to the saved one. If the two are equal it
        // is the identity, and the arrows stay as they are.
        const CQuaternion turn = before.Conjugate() * p.rotation;
        for (CPuzzleObject* arrow : m_pArrows) {
          if (!arrow) continue;
          CQuaternion q;
          arrow->Frame().GetRotation(q, RootFrame);
          arrow->Frame().SetRotation(RootFrame, Normalised(q * turn));
        }
      }
    }
  // The saved positions are in world space, so they are set last: turning or moving the centre
  // afterwards would carry the boxes away from them.
  for (const Placed& p : placed)
    if (p.object != m_pCentre && p.hasPosition)
      p.object->Frame().SetPosition(RootFrame, p.position);
  return true;
}
