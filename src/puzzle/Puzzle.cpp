/*
 * Gives puzzles their common life cycle: loading files, timing subtitles, drawing the scene over a
 * background and preparing the opening and closing fades. Init loads the picture and, if wanted, a
 * 3D scene; Run then advances the subtitle clock, and Render draws the shown puzzle in software or
 * through the device. Three images work together: picture and snapshot serve the fades, while
 * m_Background keeps the bare picture for every frame. Since both fades overwrite picture, the
 * order of the copies between these images matters.
 */
#include "puzzle/Puzzle.h"

#include <exception>

#include "adventure/AdvSoundService.h"
#include "adventure/DialScript.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "sound/SndStream.h"
#include "world/ImageFile.h"

namespace puzzle {

CPuzzleShell& Shell() {
  static CPuzzleShell shell;
  return shell;
}

}  // namespace puzzle

namespace {

// An unnamed task gives an empty string, so paths and traces never receive a null.
const char* TaskNameOf(const GTask& task) { return task.GetName() ? task.GetName() : ""; }

}  // namespace

CPuzzle::CPuzzle(puzzle::IPuzzleInterp* interp)
    : CScreenTask("", "puzzle", true, false, true, false), m_pInterp(interp) {
  const puzzle::CPuzzleShell& shell = puzzle::Shell();
  folder = shell.screensPath;
  // A display 640 wide uses its own folder; every other width takes the 800x600 one.
  folder += ui::ScreenDisplay().Width() == 640 ? "640x480\\" : "800x600\\";
  m_VoicesPath = shell.voicesPath;
  m_CatalogPath = shell.catalogPath;
  m_DialPath = shell.scenarioPath;
  m_FontName = shell.subtitleFont;
  m_nFontSize = shell.subtitleFontSize;
  m_SoftFrame.Connect(m_SoftRender);
  m_D3DRender.drawState = &m_DrawState;
}

CPuzzle::~CPuzzle() {
  ReleaseVoice();
  m_pCatalog.reset();
  m_pDialScript.reset();
  ClearScene();
}

// The shell's sound takes precedence; the adventure's service answers only when none is set.
IAdvSound& CPuzzle::Sound() {
  IAdvSound* sound = puzzle::Shell().sound;
  return sound ? *sound : AdvSoundService();
}

// ---------------------------------------------------------------------------------------------
// Life cycle.

bool CPuzzle::Init() {
  // Comes before the test for a second run, so the subtitle timing starts afresh each time while
  // files already loaded are kept.
  InitSubtitles();
  if (m_bInitialised) {
    // Run again after the player left it: only the opening fade starts again, toward the
    // puzzle as it was.
    {
      // PrepareFadeOut left the last frame in picture, and MakeBackground builds the background
      // from picture. Without this copy back, the old frame, widgets included, would become the
      // new background.
      CImageLockScope from(m_Background, IMAGE_LOCK_READ);
      CImageLockScope to(picture, IMAGE_LOCK_WRITE);
      CopyImage(picture, m_Background);
    }
    Reset();
    return true;
  }
  const puzzle::CPuzzleShell& shell = puzzle::Shell();
  if (shell.findTask) m_pMouse = shell.findTask("Mouse");
  // Empty unless a load below fails; then it holds the path of the file that could not be read.
  m_UnreadFile = "";
  if (!CScreenTask::Init()) {
    m_UnreadFile = folder;
    m_UnreadFile += TaskNameOf(*this);
    m_UnreadFile += ".tga";
    return false;
  }
  // The background until PrepareFadeIn makes it again.
  MakeBackground();
  if (m_bLoadScene) {
    Trace("INFO : %s : LoadDB()\n", TaskNameOf(*this));
    CStrn path = shell.objetsPath;
    path += "Meshes\\";
    path += TaskNameOf(*this);
    path += ".db";
    bool read = false;
    try {
      // An exception is traced and then counts as an unread file, so it ends Init with false and
      // does not leave it.
      read = ReadDbFile(path.GetBuffer(), m_Db);
    } catch (const std::exception& error) {
      Trace("** WARNING: CPuzzle::Init() : '%s' illisible : %s\n", path.GetBuffer(), error.what());
    }
    if (!read) {
      m_UnreadFile = path;
      return false;
    }
    BuildScene();
    Trace("INFO : %s : InitRenderer()\n", TaskNameOf(*this));
    InitRenderer();
  }
  // Set last, so an Init that failed does its full loading again at the next call.
  m_bInitialised = 1;
  return true;
}

bool CPuzzle::InitSubtitles() {
  // Without subtitles no catalog is made, and a later call can still load it if they have been
  // turned on.
  if (puzzle::Shell().subtitles && !m_pCatalog) {
    CStrn file = m_CatalogPath;
    file += TaskNameOf(*this);
    file += ".cat";
    m_pCatalog = std::make_unique<CCatalog>(file.GetBuffer());
    bool loaded = false;
    try {
      loaded = m_pCatalog->Load();
    } catch (const std::exception&) {
      // A damaged catalog is reported below; the puzzle runs with the empty one.
      m_pCatalog = std::make_unique<CCatalog>(file.GetBuffer());
    }
    if (!loaded)
      Trace("** WARNING: CPuzzle::InitSubtitles() :\nimpossible de charger le catalogue '%s'",
            file.GetBuffer());
  }
  if (!m_pDialScript) {
    CStrn file = m_DialPath;
    file += TaskNameOf(*this);
    file += ".din";
    m_pDialScript = std::make_unique<CDialScript>(file.GetBuffer());
    try {
      m_bDialLoaded = m_pDialScript->Load();
    } catch (const std::exception&) {
      // Replaces the script that threw with a fresh one. The pointer is set even after a failure,
      // so the load is not tried again.
      m_pDialScript = std::make_unique<CDialScript>(file.GetBuffer());
      m_bDialLoaded = false;
    }
    if (!m_bDialLoaded)
      Trace("** WARNING: CPuzzle::InitSubtitles() :\nimpossible de charger le script dialogue '%s'",
            file.GetBuffer());
  }
  m_dPendingTime = 0.0;
  m_dLastTime = Vexagen::GetTime();
  m_nSubtitle = kNoSubtitle;
  return true;
}

// Reads the closing picture, named after the task with an F added: task Master gives MasterF. On
// failure it only warns and answers false.
bool CPuzzle::Load() {
  CStrn path = folder;
  path += TaskNameOf(*this);
  path += "F";
  if (LoadImageFile(path, m_ClosingImage, kImageCreate | kImageToScreen, false)) return true;
  Trace(
      "** WARNING: \xE9"
      "chec CPuzzle::Load() : ouverture '%s.tga' impossible...\n",
      path.GetBuffer());
  return false;
}

// Answers the time since the last step, without the time spent inactive. With no addend, a last
// step at 10.0 and a pause at 10.3 leave 0.3 pending; the next step returns that 0.3 once, and
// further paused steps return 0.
double CPuzzle::StepClock() {
  const double now = Vexagen::GetTime();
  const double elapsed =
      m_bPaused ? m_dPendingTime : now - m_dLastTime + m_dAddend + m_dPendingTime;
  m_dPendingTime = 0.0;
  m_dLastTime = now;
  return elapsed;
}

int CPuzzle::Run() {
  m_dSubtitleClock += StepClock();
  UpdateSubtitle(false);
  CSndStream::Run();
  return CScreenTask::Run();
}

// Coming back moves m_dLastTime to now, which drops the time away; leaving stores the part not yet
// counted for StepClock to hand out.
bool CPuzzle::OnActivate(bool active) {
  m_bPaused = active ? 0 : 1;
  const double now = Vexagen::GetTime();
  if (active)
    m_dLastTime = now;
  else
    m_dPendingTime = now - m_dLastTime + m_dAddend;
  return true;
}

void CPuzzle::End(uint32_t status) {
  m_nStatus = status;
  clicked = true;
  if (useFade) PrepareFadeOut();
}

bool CPuzzle::Save() {
  return CSaver::WriteSection("Puzzle") && CSaver::WriteUInt("Type", m_nType);
}

// ---------------------------------------------------------------------------------------------
// Drawing.

bool CPuzzle::Render() {
  // Outside the shown state, and once a click has ended the puzzle, the base class draws instead.
  if (state != kShown || clicked) return CScreenTask::Render();
  RenderScene(ui::ScreenDisplay().BackBuffer(), nullptr, 0);
  RenderSubtitles();
  return true;
}

void CPuzzle::RenderScene(CImage& target, CImage* zbuffer, uint32_t flag) {
  if (SoftwareRendering) {
    // Held until RenderSoft returns, since the processor writes the pixels there; the device path
    // must not hold it.
    CImageLockScope lock(target, IMAGE_LOCK_WRITE);
    ClearImage(target, 0xFF000000);
    RenderSoft(target, zbuffer, flag);
  } else {
    // The device draws into the target unlocked: RenderD3D puts the picture in first.
    RenderD3D(target, zbuffer, flag);
  }
}

void CPuzzle::RenderSoft(CImage& target, CImage* zbuffer, uint32_t flag) {
  const double start = Vexagen::GetTime();
  {
    CImageLockScope lock(m_Background, IMAGE_LOCK_READ);
    if (m_Background.Pixels()) CopyImage(target, m_Background);
  }
  DrawSceneSoft(target, zbuffer, flag);
  const double elapsed = Vexagen::GetTime() - start;
  // One frame's drawing time turned into a rate: 0.02 seconds gives 50. A clock that has not moved
  // keeps the previous rate and avoids a division by zero.
  if (elapsed > 0.0) m_fFrameRate = float(1.0 / elapsed);
}

void CPuzzle::CopyBackground(CImage& target) {
  // Both locks end with this method, which is what lets RenderD3D draw straight after it.
  CImageLockScope lock(target, IMAGE_LOCK_WRITE);
  ClearImage(target, 0xFF000000);
  CImageLockScope picture(m_Background, IMAGE_LOCK_READ);
  if (m_Background.Pixels()) CopyImage(target, m_Background);
}

void CPuzzle::RenderD3D(CImage& target, CImage* zbuffer, uint32_t flag) {
  // The picture goes in by the processor; the surface is unlocked again before the device draws.
  CopyBackground(target);
  DrawSceneD3D(target, zbuffer, flag);
}

void CPuzzle::MakeBackground() {
  ui::IScreenDisplay& display = ui::ScreenDisplay();
  m_Background.Create(uint32_t(display.Width()), uint32_t(display.Height()), display.PixelFormat(),
                      0, 1);
  CImageLockScope from(picture, IMAGE_LOCK_READ);
  CImageLockScope to(m_Background, IMAGE_LOCK_WRITE);
  // New pixels hold whatever the memory held: those the picture does not cover would show it.
  ClearImage(m_Background, 0xFF000000);
  CopyImage(m_Background, picture);
}

void CPuzzle::PrepareFadeIn() {
  CImage& back = ui::ScreenDisplay().BackBuffer();
  // Has to run before picture is overwritten below, while it still holds the bare picture.
  MakeBackground();
  // The puzzle's first frame, as Render will draw it, is where the opening fade ends (every
  // puzzle's RenderScene puts its picture in first, the lock's too).
  RenderScene(back, nullptr, 0);
  RenderInterface();
  {
    CImageLockScope from(back, IMAGE_LOCK_READ);
    CImageLockScope to(picture, IMAGE_LOCK_WRITE);
    CopyImage(picture, back);
  }
  // Rendering the first frame replaced what the back buffer held, so the snapshot is put back
  // there, if there is one.
  if (snapshot.Pixels() || snapshot.Width() != 0) {
    CImageLockScope from(snapshot, IMAGE_LOCK_READ);
    CImageLockScope to(back, IMAGE_LOCK_WRITE);
    CopyImage(back, snapshot);
  }
  fading = true;
}

void CPuzzle::PrepareFadeOut() {
  CImage& back = ui::ScreenDisplay().BackBuffer();
  // Without a loaded closing image, snapshot keeps what it already held.
  if (m_bClosingPicture && m_ClosingImage.Width() != 0) {
    CImageLockScope from(m_ClosingImage, IMAGE_LOCK_READ);
    CImageLockScope to(snapshot, IMAGE_LOCK_WRITE);
    CopyImage(snapshot, m_ClosingImage);
  }
  {
    // The back buffer still holds the last frame drawn, and picture takes it over. This is the
    // copy that a second Init has to undo.
    CImageLockScope from(back, IMAGE_LOCK_READ);
    CImageLockScope to(picture, IMAGE_LOCK_WRITE);
    CopyImage(picture, back);
  }
  fading = true;
}
