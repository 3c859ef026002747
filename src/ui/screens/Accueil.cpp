/*
 * Runs the home screen as a state machine that moves between login, menu, options, load and album
 * until it leaves. Each Run call handles the current state, mostly by opening one of the host's
 * screens, and the answer chooses the next state through SetEcran. Entering LEAVE also records the
 * code RunModal returns. Leaving stops the music, copies the back buffer and lets Render fade it
 * out; the task ends once fade and music are both finished. For the album, the ten saves are
 * scanned through CRestore and the most advanced one is opened.
 */
#include "ui/screens/Accueil.h"

#include <algorithm>
#include <cstring>

#include "common/Log.h"
#include "common/Restore.h"
#include "image/Image.h"
#include "render/Fade16.h"
#include "ui/widgets/GestionInt.h"

namespace ui {

namespace {

constexpr int32_t kLeaveFadeMs = 2000;

// A missing key, or one with any number of values other than one, counts as inactive.
bool ReadActive() {
  ParseValue values[1];
  int32_t count = 0;
  return CRestore::ReadKey("Active", "b", values, count) && count == 1 && values[0].n != 0;
}

// The pages of the current sheet: the highest active text and image blocks.
void ReadSheetPages(CAlbumProgress& progress) {
  CStrn className;
  uint32_t id = 0;
  // The position is restored on the way out, so the caller's SkipBlock still applies to the sheet
  // and not to one of its pages.
  CRestore::PushPosition();
  while (CRestore::NextObject(true, className, id)) {
    if (className == "CBDPageBaseJeu") {
      CStrn blockClass;
      uint32_t blockId = 0;
      CRestore::PushPosition();
      while (CRestore::NextObject(true, blockClass, blockId)) {
        if (ReadActive()) {
          if (blockClass == "CBlocTexte" && int32_t(blockId) > progress.text)
            progress.text = int32_t(blockId);
          else if (blockClass == "CBlocImage" && int32_t(blockId) > progress.image)
            progress.image = int32_t(blockId);
        }
        // Moves past the block whatever its class or state. If that fails the loop ends, but the
        // saved position is still popped.
        if (!CRestore::SkipBlock()) break;
      }
      CRestore::PopPosition();
    }
    if (!CRestore::SkipBlock()) break;
  }
  CRestore::PopPosition();
}

}  // namespace

// Compares sheet first, then image, then text: sheet 3 without images is ahead of sheet 2 with
// image 9.
bool CAlbumProgress::operator>(const CAlbumProgress& o) const {
  if (sheet != o.sheet) return sheet > o.sheet;
  if (image != o.image) return image > o.image;
  return text > o.text;
}

CAlbumProgress ReadAlbumProgress(const char* archiveFolder, int32_t user, int32_t slot,
                                 bool automatic) {
  CAlbumProgress progress;
  // A save that cannot be opened yields the default progress, so it needs no separate error path.
  if (!CRestore::Open(archiveFolder, uint32_t(user), uint32_t(slot), automatic)) return progress;
  if (CRestore::FindSection("BJeu", false)) {
    CStrn className;
    uint32_t id = 0;
    while (CRestore::NextObject(true, className, id)) {
      if (className == "CBDFicheBaseJeu" && ReadActive() && int32_t(id) >= progress.sheet) {
        // A higher sheet starts its page counts afresh, while an equal id adds to them. Active
        // sheets 2, 5 and 3 in that order leave sheet 5 with only its own pages.
        if (int32_t(id) > progress.sheet) progress = {int32_t(id), 0, 0};
        ReadSheetPages(progress);
      }
      if (!CRestore::SkipBlock()) break;
    }
  }
  CRestore::Close();
  return progress;
}

// Only a strictly better slot replaces the current best, so ties go to the lowest number and ten
// empty saves give slot 0.
int32_t BestAlbumSlot(const CAlbumProgress (&progress)[10]) {
  int32_t best = 0;
  for (int32_t slot = 1; slot < 10; ++slot)
    if (progress[slot] > progress[best]) best = slot;
  return best;
}

CAccueil::CAccueil(IAccueilHost& host, int32_t user, bool skipLogin)
    : GTask("Accueil", -1, 1, 100),
      m_Host(host),
      m_nState(skipLogin ? MENU : LOGIN),
      m_nUser(user),
      m_nInitialUser(user),
      m_pFade(std::make_unique<CFade16>(host.IsR5G6B5())) {
  // The copy takes the interface's size, or the back buffer's where that is not set. Without a
  // back buffer there is no copy, and RunLeave and Render both allow for that.
  if (CImage* back = m_Host.BackBuffer()) {
    int32_t width = CGestionInt::Width() > 0 ? CGestionInt::Width() : int32_t(back->Width());
    int32_t height = CGestionInt::Height() > 0 ? CGestionInt::Height() : int32_t(back->Height());
    m_pCopy = std::make_unique<CMipImage>(uint32_t(width), uint32_t(height), back->Format(), 0, 1);
  }
}

CAccueil::~CAccueil() = default;

int32_t CAccueil::RunModal() {
  InterfaceShell().AddTask(this, false, true, true);
  return m_nResultCode;
}

void CAccueil::SetEcran(int32_t state, int32_t result) {
  // A state of 0 means one level up: the menu returns to the login, and the other screens to the
  // menu. LEAVE stays put, and LOGIN, with nothing above it, ends in the fatal error.
  if (state != 0) {
    m_nState = state;
  } else {
    switch (m_nState) {
      case MENU:
        m_nState = LOGIN;
        break;
      case OPTIONS:
      case LOAD:
      case BACK:
      case ALBUM:
        m_nState = MENU;
        break;
      case LEAVE:
        break;
      default: {
        const char* text =
            "CAccueil::SetEcran - impossible de retourner \xE0 un niveau sup\xE9rieur !";
        Warning("%s", text);
        FatalError("%s", text);
      }
    }
  }
  // Overwritten at each change of screen. RunLeave makes no further change, so the code given with
  // LEAVE is the one that survives.
  m_nResultCode = result;
}

bool CAccueil::Init() {
  // Both volumes are percentages: 80 general and 50 music give 40.
  int32_t volume = m_Host.VolumeGeneral() * m_Host.VolumeMusic() / 100;
  CStrn folder = CGestionInt::InterfaceFolder();
  folder += "Sounds\\";
  m_pMusic = m_Host.StartMusic(folder, "ACCUEIL1", volume);
  return true;
}

int CAccueil::Run() {
  switch (m_nState) {
    case LOGIN:
      RunLogin();
      break;
    case MENU:
      RunMenu();
      break;
    case OPTIONS:
      RunOptions();
      break;
    case LOAD:
      RunLoad();
      break;
    case BACK:
      // BACK shows nothing itself; it spends one Run call before the menu opens again.
      SetEcran(0, 0);
      break;
    case LEAVE:
      RunLeave();
      break;
    case ALBUM:
      RunAlbum();
      break;
    default:
      Warning("CAccueil::Run - Ecran inconnu : %d", m_nState);
      FatalError("CAccueil::Run - Ecran inconnu : %d", m_nState);
  }
  return 1;
}

void CAccueil::RunLogin() {
  if (CGestionInt::Width() != 800) FatalError("R\xE9solution inconnue !");
  CLoginAnswer answer = m_Host.RunLogin(m_nInitialUser);
  m_nUser = answer.user;
  if (answer.result != 0)
    SetEcran(LEAVE, QUIT);
  else
    SetEcran(MENU, 0);
}

void CAccueil::RunMenu() {
  CMenuAnswer answer = m_Host.RunMenu(m_nUser, m_nQuest);
  m_nQuest = answer.quest;
  m_bFinishedGame = answer.finishedGame;
  if (answer.result != 0) {
    SetEcran(LEAVE, QUIT);
    return;
  }
  switch (answer.choice) {
    case 1:
      SetEcran(LEAVE, NEW_GAME);
      break;
    case 2:
      SetEcran(ALBUM, 0);
      break;
    case 3:
      SetEcran(LOAD, 0);
      break;
    case 4:
      SetEcran(OPTIONS, 0);
      break;
    case 5:
      SetEcran(0, 0);
      break;
    case 6:
      SetEcran(BACK, 0);
      break;
    default:  // none (after the credits): the menu opens again
      break;
  }
}

void CAccueil::RunOptions() {
  // The state stays at OPTIONS, and the screen is run again, until the host answers with something
  // other than 0.
  if (m_Host.RunOptions() != 0) SetEcran(0, 0);
}

void CAccueil::RunLoad() {
  CLoadAnswer answer = m_Host.RunLoad(m_nUser, m_nQuest);
  m_nSlot = answer.slot;
  if (answer.result != 0)
    SetEcran(0, 0);
  else
    SetEcran(LEAVE, RESTORE);
}

void CAccueil::RunLeave() {
  // The first pass prepares the fade and returns; later passes only wait for it to finish.
  if (!m_bLeaving) {
    m_Host.ShowCursor(false);
    m_bLeaving = true;
    if (m_pMusic) m_pMusic->Stop();
    CImage* back = m_Host.BackBuffer();
    if (back && m_pCopy) {
      back->Lock(IMAGE_LOCK_READ, 0);
      // The copy stays locked for the whole fade, because Render draws from it, and is unlocked
      // just before it is freed.
      m_pCopy->Lock(0);
      // Only the area common to both images is copied, row by row since their line lengths may
      // differ. An 800x600 buffer and a 640x480 copy give 480 rows of 640 pixels.
      uint32_t rows = std::min(back->Height(), m_pCopy->Height());
      size_t bytes = size_t(std::min(back->Width(), m_pCopy->Width())) * back->BytesPerPixel();
      for (uint32_t y = 0; y < rows; ++y)
        std::memcpy(m_pCopy->PixelAddress(0, int32_t(y)), back->PixelAddress(0, int32_t(y)), bytes);
      back->UnlockAll();
    }
    if (m_pFade) m_pFade->SetFadeToColor(kLeaveFadeMs, false, 0);
    // Without a copy there is nothing to draw: the fade still measures the leave.
    return;
  }
  // Stopping the music may take time, so the object is kept until it reports that it has finished.
  // With no music, only the fade is waited for.
  if (m_pMusic && m_pMusic->Finished()) m_pMusic.reset();
  if (!m_pMusic && m_bFadeDone) {
    if (m_pCopy) m_pCopy->Unlock();
    m_pCopy.reset();
    m_pFade.reset();
    m_nResult = 1;
    m_bEndRequest = 1;
  }
}

bool CAccueil::Render() {
  if (!m_bLeaving || !m_pFade) return true;
  CImage* back = m_Host.BackBuffer();
  if (back && m_pCopy) {
    back->Lock(IMAGE_LOCK_WRITE, 0);
    if (!m_pFade->Step(*back, *m_pCopy, nullptr, nullptr)) m_bFadeDone = true;
    back->UnlockAll();
  } else {
    // Stepping with empty images still advances the fade. Without this m_bFadeDone would not be
    // set and the task would not end.
    CMipImage none;
    if (!m_pFade->Step(none, none, nullptr, nullptr)) m_bFadeDone = true;
  }
  return true;
}

void CAccueil::RunAlbum() {
  std::unique_ptr<IAlbumScreen> album = m_Host.CreateAlbum();
  if (!album) {
    Trace(
        "INFO: CAccueil::RunAlbum - pas d'\xE9"
        "cran de base de jeu\n");
    SetEcran(0, 0);
    return;
  }
  // With a finished game everything is unlocked, so no save has to be read.
  if (m_bFinishedGame) {
    album->UnlockAll();
    album->RunModal();
    album.reset();
    CRestore::Close();
    m_Host.ShowCursor(true);
    SetEcran(0, 0);
    return;
  }
  CAlbumProgress progress[10];
  const char* folder = m_Host.ArchiveFolder();
  // Slot 0 is the automatic save, hence the last argument here and in the Open call below.
  for (int32_t slot = 0; slot < 10; ++slot)
    progress[slot] = ReadAlbumProgress(folder, m_nUser, slot, slot == 0);
  int32_t best = BestAlbumSlot(progress);
  // No save has an active sheet, so the album is dropped unopened and the menu returns.
  if (progress[best].sheet == 0) {
    album.reset();
    SetEcran(0, 0);
    return;
  }
  // The save stays open while the album runs and is closed only after the album has been
  // destroyed.
  if (CRestore::Open(folder, uint32_t(m_nUser), uint32_t(best), best == 0)) album->Restore();
  album->RunModal();
  album.reset();
  CRestore::Close();
  m_Host.ShowCursor(true);
  SetEcran(0, 0);
}

}  // namespace ui
