#pragma once
// The application shell: the start of the program, its per-frame step, the front-end hand-over,
// the management of the tasks (asynchronous and modal), their render list and the lookups, the
// data disc and the end of the program. A class of static state and operations over the
// configuration's (CConfig); the shell has one instance that carries no data.
#include <cstdint>
#include <functional>

#include "app/AppServices.h"
#include "app/Config.h"
#include "framework/GTask.h"
#include "common/Node.h"
#include "framework/Timer.h"

namespace Vexagen {
class CApplication;
}

class CApp : public CConfig {
 public:
  // The start of the program, in order: the processor trace, a second copy refused (the end with
  // 0), the input router and the frame step, the installation and the data disc located, the
  // configuration read, the install type checked against the start, the display (its failure is
  // fatal), the sound, the interface, the resident tasks, the save archive's version, the voice
  // copy for disc installs, the frame timer and the logos. False only when the player gives up
  // the insert-disc prompt.
  static bool Init(Vexagen::CApplication& application);
  // "Master Input", the mouse task (pointer hidden) and the tooltip bubble task, each added
  // asynchronously with exit on failure.
  static void AddStartTasks();
  // The two logo videos, each played to its end; one that cannot be opened is skipped.
  static void PlayLogos();
  // The frame step: the tick of AppTimer (the timer argument is not used).
  static void Run(Vexagen::CTimer& timer);
  // Asynchronous: true when added, false when Init failed (the caller keeps the task). Modal:
  // runs the task's modal loop and returns its result byte; the caller deletes the task.
  static uint8_t AddTask(GTask* task, bool super, bool modal, bool exitOnFailure);
  // Takes the task out of the task list and deletes its render entry; the task itself is
  // neither deleted nor unlisted from ListenerList.
  static void RemTask(GTask* task);
  // The modal loop on the top of the modal stack.
  static uint8_t RunModal();
  // Moves the task's render entry; returns the previous priority.
  static int32_t SetRPri(GTask* task, int32_t renderPriority);
  static GTask* FindTaskById(int32_t id, GTask* after = nullptr);
  // Names compared without regard to case.
  static GTask* FindTaskByName(const char* name, GTask* after = nullptr);
  static GTask* FindModalTaskById(int32_t id, GTask* after = nullptr);
  static void GetMousePosition(int& x, int& y);
  // Through the "Mouse" task, which must exist.
  static void SetCursor(int kind);
  static void SetWaitCursor(bool on);
  // false = quit.
  static bool RunFrontEnd(bool& restore, int& slot, int& startChapter, bool& warpCache,
                          bool& softBilinear, int& moviesVolume);
  static void SetCurrentUser(IAccueil& accueil);
  // The end of the program, in this order: the "Game" task, a save archive left open, the sound,
  // every task of the task list and of the modal stack, the interface manager, the archive
  // channels and data roots, the single-instance marker, the drive lock.
  static void Shutdown();
  // Fades the screen to black, then presents three black frames.
  static void FadeOutScreen();
  // The error box with the text (formatted into 1024 characters), the frame timer stopped, and the
  // end of the program with the code (its exit function still runs Shutdown).
  [[noreturn]] static void FatalExit(int code, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  [[noreturn]] static void FatalExitW(int code, const char16_t* format, ...);
  // "Run-Time Exception:\n\n" and the text in the error box, then Shutdown; the framework ends the
  // process.
  static void ReportRunTimeException(const char* text);
  // Disc installs asked to keep their voices on the disk ([Options] FastVoices 1, not yet
  // installed): copies the disc's voices folder to the installation's with the voice-copy task,
  // and records a success.
  static void SetupVoices();
  // Makes sure the save folder ([Paths] Archive) and the current user's folder in it exist on
  // some data root, creating them in the installation; false when one cannot be created.
  static bool ValidateCurrentUserFolder();
  // Shows a full-screen picture of the screens folder for the display's size, cross-faded in from
  // the screen when asked, then copied into three frames; false when it cannot be loaded.
  static bool ShowScreenPicture(const char* name, bool fadeIn);
  // The cover picture "Couv".
  static bool ShowCover(bool fadeIn);

  // The data disc. Installs other than CD always have their data: the disc tests answer true.
  // With a label, the disc in DiscPath's drive must carry it (case ignored).
  static bool IsDataDiscPresent(const char* label);
  // A disc is in the drive: its archive joins the data roots again and the drive is locked.
  static bool ValidateNewCD();
  // Records the lock state asked (the drive itself is not touched) and hides the pointer.
  static bool LockCD(bool lock);
  // Lets go of the disc's data so that it can be changed.
  static bool EjectCD();
  // Appends a data root unless an equal one is listed; with archive reading on, the root's
  // archive channel is opened when it is not.
  static void RegisterRoot(const char* folder);
  // Before a game: true when the data disc is there, else the insert-disc prompt over the cover
  // until it is inserted (true) or the player gives up (false).
  static bool CheckCD();
  static uint8_t DiscLocked;  // the last state asked of LockCD

  static CNodeRefList TaskList;    // running asynchronous tasks, descending priority
  static CNodeRefList ModalStack;  // modal tasks in run; the top is the last node
  static CNodeList RenderList;     // one entry per added task; drawn from the last to the first
  static uint8_t AppActive;
  static int32_t FrameRate;
  static int32_t GameUser;
  // Called after each frame of the main loop and of every modal loop (the platform's frame
  // limit is applied there).
  static std::function<void()> FrameHook;
};

// The frame-rate overlay switch.
extern uint8_t ShowFrameRate;
// The application timer: its tick is CApp::Run.
extern Vexagen::CTimer AppTimer;
