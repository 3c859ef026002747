#pragma once
// What the shell asks of its neighbours (display, fades, sound, the interface manager, the
// full-screen pictures, the video player, the home sequencer and the game), each as a narrow
// interface. Their modules implement them; until then the defaults below stand in, and tests
// install recording fakes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/screens/ScreenDisplay.h"

class CImage;
struct CPixelFormat;
class GTask;

// A 16-bit screen fade.
class IFade16 {
 public:
  virtual ~IFade16() = default;
  // Starts a fade to a packed 16-bit colour over `milliseconds`, in 63 levels instead of 31.
  virtual void SetFadeToColor(int milliseconds, bool levels63, uint32_t colour) = 0;
  // Starts a cross-fade from one picture to another.
  virtual void SetFade(int milliseconds, bool levels63) = 0;
  // Draws the current level into the target; true while the fade runs.
  virtual bool Step(CImage& target, CImage* from, CImage* to) = 0;
};

// The display object that the shell opens, draws into and presents.
class IAppDisplay : public ui::IScreenDisplay {
 public:
  // Whether a display has been opened (every frame asserts it).
  bool Exists() override = 0;
  // False while the window is inactive or the device lost.
  virtual bool IsReady() = 0;
  int Width() override = 0;
  int Height() override = 0;
  // 0 accelerated, 3 the other mode.
  virtual int Mode() = 0;
  virtual std::string DriverName() = 0;
  const CPixelFormat& PixelFormat() override = 0;
  CImage& BackBuffer() override = 0;
  // Advances the frame index (modulo the back-buffer count) and presents the back buffer.
  virtual void Present() = 0;
  // Clears the window to a 32-bit colour: the back buffer, and with a 3D viewport its depth
  // buffer too (the base clears the back buffer alone).
  virtual void Clear(uint32_t colour);
  virtual bool Open(const char* driver, int width, int height, bool fullScreen, const char* title,
                    int one, int mode) = 0;
  // Marks the display closed before it is opened again.
  virtual void MarkClosed() = 0;
  virtual void SetWindowIconBig() {}
  // A fade for this display's format (r5g6b5 or r5g5b5).
  virtual std::unique_ptr<IFade16> CreateFade16(bool r5g6b5);
};

// The game's sound manager and its two stream channels.
class IAppSound {
 public:
  virtual ~IAppSound() = default;
  // Creates the sound manager and reads its device table; false when there is none.
  virtual bool Initialize(float minDistance, float maxDistance, float rolloff) {
    (void)minDistance, (void)maxDistance, (void)rolloff;
    return false;
  }
  // The device table read by Initialize, in its order.
  virtual std::vector<std::string> DeviceNames() { return {}; }
  // Opens device `index` of the table (3D mode when asked).
  virtual bool OpenDevice(int index, bool threeD) {
    (void)index, (void)threeD;
    return false;
  }
  virtual void SetReverseStereo(bool reverse) { (void)reverse; }
  // Sets up both stream channels and marks the stream manager initialised.
  virtual bool InitializeStreams() { return false; }
  // Releases every stream channel that exists and marks the stream manager uninitialised.
  virtual void ReleaseStreams() {}
  // Lets the sound manager and its device table go (safe when nothing was created).
  virtual void Terminate() {}
  // Applies the 3D positions set during the frame (after its rendering).
  virtual void Commit3D() {}
};

// The interface manager.
class IGestionInt {
 public:
  virtual ~IGestionInt() = default;
  // Switches the interface to the display's resolution.
  virtual void OnResolutionChange(int code, const CPixelFormat& format);
  // Sets up the interface manager: template folders and extension, its catalog file and font.
  virtual bool Init(const char* folder, const char* extension, const char* folder2,
                    const char* catalogFile, const char* fontName, int fontSize);
  virtual void SetRightToLeft(bool on) { (void)on; }
  virtual void Exit() {}
  // Runs the message box of a template modally with a text and a style; what it returns (0: the
  // player answered no).
  virtual int MessageBoxModal(const char* templateName, const char16_t* text, int style);
};

// The full-screen pictures shown as tasks (covers).
class IScreenTasks {
 public:
  virtual ~IScreenTasks() = default;
  // A task showing picture `name` of `folder` (by default a CScreenTask); null when there is
  // none.
  virtual GTask* Create(const char* folder, const char* name, bool fade, bool endOnClick,
                        bool endWhenDone, bool redraw);
};

// One video played to its end (the logos).
class IAppMovie {
 public:
  virtual ~IAppMovie() = default;
  // Opens a video of `folder` with its subtitles; false (after the player's warning) when it
  // cannot be opened.
  virtual bool Init(const char* folder, const char* name, uint32_t flags, const char* catalogFolder,
                    const char* subtitleFolder, const char* fontName, int fontSize,
                    int subtitleParameter, int subtitlesOn) = 0;
  virtual void Run() = 0;
  virtual void Close() = 0;
};

// The video player.
class IAppVideo {
 public:
  virtual ~IAppVideo() = default;
  // A player for the display, no video open; null when there is no player.
  virtual std::unique_ptr<IAppMovie> CreatePlayer(int width, int height, int width2, int height2) {
    (void)width, (void)height, (void)width2, (void)height2;
    return nullptr;
  }
};

// The home-screen sequencer for one user.
class IAccueil {
 public:
  virtual ~IAccueil() = default;
  // Runs it as a modal task: 2 new game, 3 restore the automatic save, 4 restore a slot, any
  // other value quit.
  virtual int RunModal() = 0;
  virtual int ChosenUser() = 0;
  virtual int SecondUser() = 0;
  virtual int ChosenSlot() = 0;
};

struct CNewGameArgs {
  int shadowSize;
  int startQuest;
  int startChapter;
  int shadow;
  bool warpCache;
  bool softBilinear;
  bool intro;
  int moviesVolume;
  bool lightSoft;
};

struct CRestoreGameArgs {
  int slot;
  bool autoSave;
  int shadow;
  int shadowSize;
  bool warpCache;
  bool softBilinear;
  int moviesVolume;
  bool lightSoft;
};

// Builds the "Game" task (id 1).
class IGameFactory {
 public:
  virtual ~IGameFactory() = default;
  virtual GTask* CreateNewGame(const CNewGameArgs& args) = 0;
  virtual GTask* CreateRestoredGame(const CRestoreGameArgs& args) = 0;
  // The home sequencer for the user (by default the front end over the real screens); null when
  // there is none (a new game is then chosen).
  virtual std::unique_ptr<IAccueil> CreateAccueil(int user);
};

struct CAppServices {
  IAppDisplay* display = nullptr;
  IAppSound* sound = nullptr;
  IGestionInt* gestionInt = nullptr;
  IGameFactory* game = nullptr;
  IScreenTasks* screens = nullptr;
  IAppVideo* video = nullptr;
};

// The services in use. Null members stand for the defaults (no display, no game).
CAppServices& AppServices();
IAppSound& AppSound();
IGestionInt& AppGestionInt();
IScreenTasks& AppScreenTasks();
IAppVideo& AppVideo();
