#pragma once
// The front end's conductor: opens one screen per frame as a modal interface (login, home menu,
// options, load, game database), moves between them by what the player chose, owns the front-end
// music and the fade to black that ends the front end, and hands back the result code, the user,
// the quest a new game starts with and the save slot to restore.
#include <cstdint>
#include <memory>

#include "framework/GTask.h"

class CFade16;
class CImage;
class CMipImage;

namespace ui {

// What each front-end screen answers once its modal run is over.
struct CLoginAnswer {
  int32_t result = 0;  // non-zero: quit
  int32_t user = 0;
};
struct CMenuAnswer {
  int32_t result = 0;  // non-zero: quit
  int32_t quest = 1;
  bool finishedGame = false;
  int32_t choice = 0;  // 1 new game, 2 game database, 3 load, 4 options, 5 change user, 6 back
};
struct CLoadAnswer {
  int32_t result = 0;  // non-zero: cancelled
  int32_t slot = -1;
};

// The music of the front end, already playing.
class IFrontMusic {
 public:
  virtual ~IFrontMusic() = default;
  // Fades the music out.
  virtual void Stop() = 0;
  virtual bool Finished() = 0;
};

// The game-database screen: either every entry of the finished game, or the state of the open
// save archive.
class IAlbumScreen {
 public:
  virtual ~IAlbumScreen() = default;
  virtual void UnlockAll() = 0;
  virtual void Restore() = 0;
  virtual void RunModal() = 0;
};

// What the sequencer asks of the screens, the sound and the display around it. The shell gives the
// real one; tests give scripted screens.
class IAccueilHost {
 public:
  virtual ~IAccueilHost() = default;
  virtual CLoginAnswer RunLogin(int32_t initialUser) = 0;
  virtual CMenuAnswer RunMenu(int32_t user, int32_t quest) = 0;
  // Front-end mode; non-zero: the screen was left.
  virtual int32_t RunOptions() = 0;
  virtual CLoadAnswer RunLoad(int32_t user, int32_t quest) = 0;
  // Null while there is no game-database screen.
  virtual std::unique_ptr<IAlbumScreen> CreateAlbum() { return nullptr; }
  // Null when there is no music: no sound device in use, the manager closed or no streams.
  virtual std::unique_ptr<IFrontMusic> StartMusic(const char* folder, const char* name,
                                                  int32_t volume) = 0;
  // [Sound] "General" and "Musique".
  virtual int32_t VolumeGeneral() = 0;
  virtual int32_t VolumeMusic() = 0;
  // [Paths] "Archive".
  virtual const char* ArchiveFolder() = 0;
  // The "Mouse" task's show flag.
  virtual void ShowCursor(bool show) = 0;
  // The display's back buffer (null without a display) and whether it is r5g6b5.
  virtual CImage* BackBuffer() = 0;
  virtual bool IsR5G6B5() = 0;
};

// The best album progress of one save: sheet, image block and text block.
struct CAlbumProgress {
  int32_t sheet = 0;
  int32_t image = 0;
  int32_t text = 0;
  // Sheet first, then image, then text, signed.
  bool operator>(const CAlbumProgress& o) const;
};
// Reads one save's progress; zeros when it cannot be opened. Closes the archive.
CAlbumProgress ReadAlbumProgress(const char* archiveFolder, int32_t user, int32_t slot,
                                 bool automatic);
// The slot whose progress is the greatest, slot 0 first then 1 to 9; a tie keeps the earlier slot.
int32_t BestAlbumSlot(const CAlbumProgress (&progress)[10]);

class CAccueil : public GTask {
 public:
  enum Screen : int32_t {
    LOGIN = 1,
    MENU = 2,
    OPTIONS = 3,
    LOAD = 4,
    BACK = 5,
    LEAVE = 6,
    ALBUM = 7,
  };
  enum Result : int32_t { QUIT = 1, NEW_GAME = 2, RESTORE = 4 };

  CAccueil(IAccueilHost& host, int32_t user, bool skipLogin);
  ~CAccueil() override;

  // Runs the sequencer as a modal task and answers the result code.
  int32_t RunModal();
  // A non-zero state becomes the current one; 0 goes one level up.
  void SetEcran(int32_t state, int32_t result);

  bool Init() override;
  int Run() override;
  bool Render() override;

  int32_t State() const { return m_nState; }
  int32_t ResultCode() const { return m_nResultCode; }
  int32_t User() const { return m_nUser; }
  int32_t Quest() const { return m_nQuest; }
  int32_t Slot() const { return m_nSlot; }
  bool FinishedGame() const { return m_bFinishedGame; }
  bool HasMusic() const { return m_pMusic != nullptr; }

 private:
  void RunLogin();
  void RunMenu();
  void RunOptions();
  void RunLoad();
  void RunLeave();
  void RunAlbum();

  IAccueilHost& m_Host;
  bool m_bFinishedGame = false;
  int32_t m_nResultCode = 0;
  int32_t m_nState;
  int32_t m_nUser;
  int32_t m_nQuest = 1;
  int32_t m_nInitialUser;
  int32_t m_nSlot = -1;
  std::unique_ptr<IFrontMusic> m_pMusic;
  std::unique_ptr<CFade16> m_pFade;
  std::unique_ptr<CMipImage> m_pCopy;
  bool m_bLeaving = false;
  bool m_bFadeDone = false;
};

}  // namespace ui
