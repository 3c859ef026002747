// The game task: saving, the end steps of game over and leaving, the end-of-game marker, the
// data-disc prompt and the interpreter's and decor's callbacks.
#include <cstdio>
#include <string>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Game.h"
#include "app/ResidentTasks.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "framework/Clock.h"
#include "image/Blit.h"
#include "image/PixelFormat.h"
#include "puzzle/Puzzle.h"
#include "world/ImageFile.h"

namespace {

const char kSaveDiscLabel[] = "WENDRIK";

}  // namespace

// Stops the three engines until UnFreezeEngines, which undoes the calls in reverse order. Both
// dereference the three pointers unchecked, so these must be set first.
void CGame::FreezeEngines() {
  m_pEngine->Pause();
  m_pAdv->FreezeTime();
  m_pInterp->FreezeTime();
}

void CGame::UnFreezeEngines() {
  m_pInterp->UnFreezeTime();
  m_pAdv->UnFreezeTime();
  m_pEngine->Resume();
}

// Nearest-neighbour shrink: sx and sy are source pixels per thumbnail pixel, and the truncated
// product picks one source pixel without blending. With sx = 2.5, column 3 reads source column 7.
// The thumbnail must measure at least kThumbWidth by kThumbHeight, as the loops run to those
// bounds.
void CGame::MakeThumbnail(CImage& picture, CImage& thumbnail) {
  const float sx = float(picture.Width()) * (1.0f / float(kThumbWidth));
  const float sy = float(picture.Height()) * (1.0f / float(kThumbHeight));
  if (picture.Format().bitsPerPixel != 16 || thumbnail.Format().bitsPerPixel != 16) {
    // Another depth: through the image blit into a picture of the thumbnail's format first.
    CMipImage converted(picture.Width(), picture.Height(), thumbnail.Format(), 0, 1);
    CopyImage(converted, picture);
    MakeThumbnail(converted, thumbnail);
    return;
  }
  CImageLockScope source(picture, IMAGE_LOCK_READ);
  CImageLockScope target(thumbnail, IMAGE_LOCK_WRITE);
  for (uint32_t r = 0; r < kThumbHeight; ++r) {
    const auto y = int32_t(float(r) * sy);
    auto* out = reinterpret_cast<uint16_t*>(thumbnail.PixelAddress(0, int32_t(r)));
    for (uint32_t c = 0; c < kThumbWidth; ++c) {
      const auto x = int32_t(float(c) * sx);
      out[c] = *reinterpret_cast<const uint16_t*>(picture.PixelAddress(x, y));
    }
  }
}

// Refuses to run unless m_Chrono is paused. That refusal drops the pending request, whereas a
// missing engine returns with m_bSaveRequest still set.
bool CGame::Save(int32_t slot, bool autosave) {
  if (!m_Chrono.m_bPaused) {
    Trace(
        "** WARNING: CGame::Save() : chrono tourne => sauvegarde annul\xE9"
        "e... \n");
    m_bSaveRequest = false;
    return false;
  }
  if (!m_pInterp || !m_pAdv || !m_pEngine) return false;
  m_bSaveRequest = false;
  if (!CApp::ValidateCurrentUserFolder()) {
    Trace(
        "** WARNING: \xE9"
        "chec CGame::Save(%u, %s) : dossier utilisateur invalide...\n",
        unsigned(slot), autosave ? "true" : "false");
    return false;
  }

  // From here to the UnFreezeEngines call there is no early return, so a failed archive still
  // thaws the engines and restores the screen.
  FreezeEngines();
  IAppDisplay* display = GameDisplay();
  CMipImage screen;
  std::unique_ptr<CMipImage> thumbnail;
  if (display) {
    // RenderBest draws over the back buffer to give the thumbnail its source, so the current
    // contents are kept in screen and copied back at the end.
    CopyBackBuffer(*display, screen);
    m_pEngine->RenderBest(display->BackBuffer());
    thumbnail =
        std::make_unique<CMipImage>(kThumbWidth, kThumbHeight, display->PixelFormat(), 0, 1);
    MakeThumbnail(display->BackBuffer(), *thumbnail);
  }

  bool written = false;
  // Create must come before the Save calls below, which are given no target of their own. The
  // thumbnail is null when there is no display; it stays owned here and outlives Close.
  CSaver::Create(CConfig::GetDataPath(CConfig::PATH_ARCHIVE), uint32_t(CConfig::CurrentUser),
                 uint32_t(slot), thumbnail.get(), autosave);
  if (!CSaver::IsOpen()) {
    // Nothing to write into: the previous save of the slot stays as it was.
    Trace(
        "** WARNING: CGame::Save(%u, %s) : cr\xE9"
        "ation de l'archive impossible...\n",
        unsigned(slot), autosave ? "true" : "false");
  } else {
    m_pEngine->Save();
    m_pAdv->Save();
    m_pInterp->Save();
    if (m_pBaseJeu) m_pBaseJeu->Save();
    if (m_pPuzzle) m_pPuzzle->Save();
    // No result of the Save calls is checked here, so Close alone decides whether the save counts
    // as written.
    written = CSaver::Close();
    if (!written)
      Trace(
          "** WARNING: CGame::Save(%u, %s) : \xE9"
          "criture de l'archive incompl\xE8te...\n",
          unsigned(slot), autosave ? "true" : "false");
  }

  if (display) CopyImage(display->BackBuffer(), screen);
  UnFreezeEngines();
  return written;
}

// Starts the sequence that RunEndStep plays in the order 3, 5, 4, 6, 0; the step numbers are
// labels, not a count. The time stored here starts the first wait.
void CGame::GameOver() {
  m_nMode = MODE_GAMEOVER;
  m_nEndStep = 3;
  m_tEndStep = Vexagen::GetTime();
}

void CGame::EndGame() {
  GenerateEndGameTagFile();
  Leave(7);
  FadeToColor(0, 0, 0);
}

bool CGame::QuitGame() {
  Leave(7);
  FadeToColor(0, 0, 0);
  return true;
}

// Advances the end sequence by at most one step per call and does not wait inside. The result is
// false only in MODE_LEAVE with the step at 8; the game-over steps return true.
bool CGame::RunEndStep() {
  const double now = Vexagen::GetTime();
  if (m_nMode == MODE_GAMEOVER) {
    switch (m_nEndStep) {
      case 3:
        if (now - m_tEndStep > 3.0) {
          if (m_pSounds && m_pSndGameOver) m_pSounds->Play(3);
          m_nEndStep = 5;
          FadeToColor(255, 255, 255);
        }
        break;
      case 5:
        if (!m_bFading) {
          m_nRenderMode = 3;
          // Restarts the clock, so the 1.0 hold of step 4 counts from the end of the white fade
          // and not from GameOver.
          m_tEndStep = now;
          m_nEndStep = 4;
        }
        break;
      case 4:
        if (now - m_tEndStep > 1.0) {
          FadeToColor(0, 0, 0);
          m_nEndStep = 6;
        }
        break;
      case 6:
        if (!m_bFading) {
          m_nRenderMode = 4;
          m_nEndStep = 0;
        }
        break;
      case 0:
        if (m_pIntJeu) MakeInert(m_pIntJeu->Task());
        QuitGame();
        break;
      default:
        break;
    }
    return true;
  }
  if (m_nMode == MODE_LEAVE) {
    // When the fade ends at step 7, the step becomes 8 and this same call already returns false.
    if (m_nEndStep == 7 && !m_bFading) {
      m_nEndStep = 8;
      m_nRenderMode = 4;
    }
    return m_nEndStep != 8;
  }
  return true;
}

// The file's existence is the marker: it is created and closed with no data written. User 3 gets
// USER03\EGTF.BIN under the archive path.
void CGame::GenerateEndGameTagFile() {
  if (!CApp::ValidateCurrentUserFolder()) {
    Trace(
        "** WARNING: \xE9"
        "chec CGame::GenerateEndGameTagFile() : dossier utilisateur "
        "invalide...\n");
    return;
  }
  FreezeEngines();
  char path[1024];
  std::snprintf(path, sizeof path, "%sUSER%02u\\EGTF.BIN",
                CConfig::GetDataPath(CConfig::PATH_ARCHIVE).GetBuffer(),
                unsigned(CConfig::CurrentUser));
  CFile file;
  if (!file.Open(path, CFile::kAccessWrite | CFile::kShareExclusive | CFile::kCreate, true))
    Trace(
        "** WARNING: \xE9"
        "chec CGame::GenerateEndGameTagFile() : impossible de cr\xE9"
        "er "
        "\"%s\"...\n",
        path);
  else
    Trace("INFO: fichier tag \"EndGame\" g\xE9n\xE9r\xE9 pour user #%u\n",
          unsigned(CConfig::CurrentUser));
  UnFreezeEngines();
  file.Close();
}

// Returns true once the disc labelled kSaveDiscLabel is present, false if the player gives up. The
// disc number only goes into the prompt: 2 puts "2" and a line break between the two message
// parts.
bool CGame::CheckCD(int32_t disc) {
  if (CApp::IsDataDiscPresent(kSaveDiscLabel)) return true;

  const std::string number = std::to_string(disc) + "\n";
  CStrnW text = m_sInsertDisc1;
  text += CStrnW(number.c_str());
  text += m_sInsertDisc2;

  GTask* cover = nullptr;
  if (m_bShowCover) {
    CStrn folder = CConfig::GetDataPath(CConfig::PATH_SCREENS);
    IAppDisplay* display = GameDisplay();
    folder += display && display->Width() == 640 ? "640x480\\" : "800x600\\";
    cover = AppScreenTasks().Create(folder, "Couv", false, false, false, true);
    if (cover) CApp::AddTask(cover, true, false, true);
  }
  if (CApp::IsDataDiscPresent(nullptr)) CApp::EjectCD();

  bool found = false;
  bool gaveUp = false;
  // The test comes before each prompt, so inserting the disc and answering anything but 0 ends the
  // loop, while a wrong disc brings the box back.
  while (!(found = CApp::IsDataDiscPresent(kSaveDiscLabel))) {
    if (m_pMouse) m_pMouse->visible = true;
    const int answer = AppGestionInt().MessageBoxModal("c8msb", text.GetBuffer(), 0x82);
    if (m_pMouse) m_pMouse->visible = false;
    if (answer == 0) {
      Leave(8);
      gaveUp = true;
      break;
    }
  }

  // The cover belongs to this method, and it is taken out of the tasks before being deleted so
  // that no dead task is left there.
  if (cover) {
    CApp::RemTask(cover);
    delete cover;
    CApp::ShowCover(false);
  }
  if (found || (gaveUp && CApp::IsDataDiscPresent(nullptr))) CApp::ValidateNewCD();
  return found;
}

// The current quest is set even when CheckCD fails; the caller learns of the failure from the
// result alone.
bool CGame::NewIQuestCallback(uint32_t quest, uint32_t disc) {
  Trace("INFO: CGame::NewIQuestCallback(%u, %u)\n", quest, disc);
  const bool ok = CheckCD(int32_t(disc));
  if (m_pBaseJeu) m_pBaseJeu->SetCurrentQuest(int32_t(quest));
  return ok;
}

// Drops the puzzle in every case, then shows a picture only if public variable 4 is non-zero. The
// result is true even when the picture cannot be loaded.
bool CGame::EndIQuestCallback(uint32_t quest) {
  Trace("INFO: CGame::EndIQuestCallback(%u)\n", quest);
  if (m_pIntJeu) m_pIntJeu->Suspend();
  m_pPuzzle.reset();
  if (!m_pInterp || m_pInterp->GetPublicVar(4) == 0) return true;

  char name[1024];
  // Quest numbers count from 0 and file names from 1: quest 0 loads InterQ01. The 800x600 folder
  // is used at any display width.
  std::snprintf(name, sizeof name, "%s800x600\\InterQ%02u",
                CConfig::GetDataPath(CConfig::PATH_SCREENS).GetBuffer(), quest + 1);
  IAppDisplay* display = GameDisplay();
  CMipImage file;
  m_bFadeImagePending = LoadImageFile(name, file, 3, false);
  if (m_bFadeImagePending) {
    // Kept in the screen's format, as the fades and copies into the back buffer take it.
    const CPixelFormat format = display ? display->PixelFormat() : file.Format();
    m_FadeImage.Create(file.Width(), file.Height(), format, 0, 1);
    CopyImage(m_FadeImage, file);
  }
  if (m_bFadeImagePending && display) {
    // The fade blocks here until it finishes. Step writes the back buffer, so the starting picture
    // has to be a separate copy; blending from the buffer itself would feed each result into the
    // next.
    CMipImage screen;
    CopyBackBuffer(*display, screen);
    CImage& back = display->BackBuffer();
    if (m_Fade) {
      m_Fade->SetFade(1000, false);
      bool running = true;
      while (running) {
        back.Lock(IMAGE_LOCK_WRITE, 0);
        running = m_Fade->Step(back, &screen, &m_FadeImage);
        back.UnlockAll();
        display->Present();
      }
    }
    CopyImage(back, m_FadeImage);
    ShowOnAllBuffers();
  }
  return true;
}

bool CGame::NewCTRCallback(uint32_t sequence) {
  Trace("INFO: CGame::NewCTRCallback(%u)\n", sequence);
  if (m_pInterp && m_pInterp->GetPublicVar(6) != 0) {
    if (m_pIntJeu) m_pIntJeu->Suspend();
    m_nCtrBars = 1;
  }
  return true;
}

bool CGame::EndCTRCallback(uint32_t sequence) {
  Trace("INFO: CGame::EndCTRCallback(%u)\n", sequence);
  // Public variable 6 is read again here, so clearing it during the sequence leaves m_nCtrBars at
  // its current value.
  if (m_pInterp && m_pInterp->GetPublicVar(6) != 0) m_nCtrBars = 4;
  return true;
}

bool CGame::CallbackArea(int32_t a, int32_t b) {
  Trace("INFO: CGame::CallbackArea(%d, %d)\n", a, b);
  return true;
}

bool CGame::CallbackLeaveArea(int32_t a, int32_t b) {
  Trace("INFO: CGame::CallbackLeaveArea(%d, %d)\n", a, b);
  return true;
}
