/*
 * Runs the application frame by frame over three lists: tasks that run, modal tasks stacked above
 * them, and render entries tied to both by task id. Run starts a game through the front end when
 * there is none, then runs, draws and presents; a modal AddTask blocks in RunModal, which does the
 * same for the super tasks and the top modal task until an end is requested. Both loops share
 * AppActive, which makes activation and deactivation happen once per change of the display's
 * readiness. Walks in progress are registered so that RemTask can correct them. The rest covers
 * fatal exits, save folders, full-screen pictures and the data disc.
 */
#include "app/App.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "app/Config.h"
#include "app/CopyVoicesTask.h"
#include "app/ResidentTasks.h"
#include "common/BigFile.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "common/System.h"
#include "framework/Application.h"
#include "framework/Clock.h"
#include "framework/DebugStream.h"
#include "image/Blit.h"
#include "image/Draw.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/NoCase.h"
#include "platform/WideFormat.h"
#include "world/ImageFile.h"

// The list holds a task only while it is asynchronous; a modal task passes through it for its Init
// and then lives on ModalStack.
CNodeRefList CApp::TaskList;
CNodeRefList CApp::ModalStack;
CNodeList CApp::RenderList;
// Starts at 0, so the first ready frame takes the activation path: tasks are told, input is
// unblocked and the disc is looked for.
uint8_t CApp::AppActive = 0;
// Written at the end of one measured frame and drawn in the next, so the overlay runs one frame
// behind.
int32_t CApp::FrameRate = 0;
// Second user reported by the home screen; 0 makes Run start a new game with CurrentUser instead.
int32_t CApp::GameUser = 1;
std::function<void()> CApp::FrameHook;

uint8_t ShowFrameRate = 0;
Vexagen::CTimer AppTimer;

namespace {

// The task base learns of the shell's lists through this host, installed before main runs.
class CAppTaskHost : public ITaskHost {
 public:
  // The host keeps a pointer to this object, so the object has to be static and outlive the tasks.
  CAppTaskHost() { SetTaskHost(this); }
  bool IsTaskIdInUse(int32_t id) override { return CApp::TaskList.FindById(id) != nullptr; }
  bool IsModalRunning() override { return CApp::ModalStack.GetCount() != 0; }
};
CAppTaskHost appTaskHost;

}  // namespace

namespace {

const char kDisplayTitle[] = "Demo_Wendrik";
// [Sound] sound drv naming no device at all.
const char kNoSoundDevice[] = "_none_";
const char kDisplayError[] = "Could not initialize display:\nApplication aborted...";

// Walks of the task list and of the render list in progress (nested in modal loops). A task may
// add or remove tasks, itself included, while it runs or draws: RemTask moves the walks past
// what it takes away, so no walk reads a removed or deleted node.
struct CTaskWalk {
  GTask* current = nullptr;      // the task whose Run is in progress
  bool removed = false;          // it left the list during the call
  CNode* resumeAfter = nullptr;  // then: go on after this node (null: from the head)
  // Walk that was in progress when this one began; RemTask follows these links to correct them
  // all.
  CTaskWalk* outer = nullptr;
};
struct CRenderWalk {
  CNode* next = nullptr;  // the entry drawn next (walking towards the head)
  CRenderWalk* outer = nullptr;
};
CTaskWalk* taskWalks = nullptr;
CRenderWalk* renderWalks = nullptr;

// Registers a walk that lives on the stack for the length of a scope. Scopes must end in the
// reverse order of their start, as the destructor restores the outer walk; a copy would register
// or restore the wrong one, hence the deleted copies.
class CTaskWalkScope {
 public:
  CTaskWalkScope() {
    walk.outer = taskWalks;
    taskWalks = &walk;
  }
  ~CTaskWalkScope() { taskWalks = walk.outer; }
  CTaskWalkScope(const CTaskWalkScope&) = delete;
  CTaskWalkScope& operator=(const CTaskWalkScope&) = delete;
  CTaskWalk walk;
};

class CRenderWalkScope {
 public:
  CRenderWalkScope() {
    walk.outer = renderWalks;
    renderWalks = &walk;
  }
  ~CRenderWalkScope() { renderWalks = walk.outer; }
  CRenderWalkScope(const CRenderWalkScope&) = delete;
  CRenderWalkScope& operator=(const CRenderWalkScope&) = delete;
  CRenderWalk walk;
};

// Compares addresses only and never reads through `node`, so it can be asked about a task that is
// in no list.
bool Contains(const CNodeList& list, const CNode* node) {
  for (CNode* n = list.GetHead(); n != nullptr; n = n->GetNext())
    if (n == node) return true;
  return false;
}

// Unlinks and deletes a render entry, moving any render walk past it.
void DeleteRenderEntry(CNode* entry) {
  // Render walks go from tail to head, so the entry to draw after a deleted one is its
  // predecessor. With entries A, B, C and C being drawn, next is B; deleting B makes it A. This
  // must precede Remove, while the links still hold.
  for (CRenderWalk* walk = renderWalks; walk != nullptr; walk = walk->outer)
    if (walk->next == entry) walk->next = entry->GetPrev();
  CApp::RenderList.Remove(entry);
  delete entry;
}

// The next task of a walk after a call of Run: the live successor, or when the task left the
// list during the call the node after the place it held.
CNode* NextAfterRun(const CTaskWalk& walk, GTask* task) {
  // The successor is read after Run, not before, so a task inserted just behind the running one
  // still gets its turn in this pass.
  if (!walk.removed) return task->GetNext();
  // With tasks A, B, C, if B leaves during its Run, resumeAfter is A and the walk goes on with C.
  // If A leaves during its own Run, resumeAfter is null and the walk goes on with the new head, B.
  return walk.resumeAfter ? walk.resumeAfter->GetNext() : CApp::TaskList.GetHead();
}

IAppDisplay& CheckedDisplay() {
  IAppDisplay* display = AppServices().display;
  if (display == nullptr || !display->Exists()) {
    VX_ASSERT_MSG(false, "Display");
  }
  return *display;
}

[[noreturn]] void EndProgram(int code) {
  // The timer's tick is CApp::Run, so it is stopped before the exit begins.
  AppTimer.Stop();
  Vexagen::ExitApplication(code);
}

void TraceTask(const char* verb, const GTask* task, const char* tail) {
  // A task may have no name, and a null pointer must not reach %s.
  if (task->GetName() != nullptr)
    Trace("INFO: %s \"%s\" id=%d pri=%d rpri=%d%s\n", verb, task->GetName(), task->m_nId,
          task->m_nPriority, task->m_nRenderPriority, tail);
  else
    Trace("INFO: %s <anonyme> id=%d pri=%d rpri=%d%s\n", verb, task->m_nId, task->m_nPriority,
          task->m_nRenderPriority, tail);
}

// Calls OnActivate on the tasks of the task list: every one, or only the super ones or only the
// others.
enum class Which { All, Super, NotSuper };
void ActivateTasks(bool active, Which which) {
  // The successor is taken before the call, so a task may leave the list in its own OnActivate.
  // This walk is not registered with RemTask, so OnActivate must not remove the task that follows.
  for (CNode* node = CApp::TaskList.GetHead(); node != nullptr;) {
    auto* task = static_cast<GTask*>(node);
    node = node->GetNext();
    bool super = task->m_bSuper != 0;
    // For NotSuper the inner comparison is false, so it matches the tasks whose super flag is
    // false too.
    if (which == Which::All || (which == Which::Super) == super) task->OnActivate(active);
  }
}

void DrawFrameRate(IAppDisplay& display, double t0) {
  char text[16];
  // Draws the previous measure, then takes the new one. The caller presents afterwards, so the
  // time spent in Present is not counted: 0.02 s from t0 to here gives 50.
  std::snprintf(text, sizeof text, "%d", CApp::FrameRate);
  CImage& back = display.BackBuffer();
  back.Lock(IMAGE_LOCK_WRITE, 0);
  DrawTextClipped(back, CPoint{10, 12}, text, 0xFFFFFFFF);
  back.UnlockAll();
  // A clock too coarse to see the step leaves the last measure in place rather than dividing
  // by zero; a measure beyond the counter's range is clamped.
  double elapsed = Vexagen::GetTime() - t0;
  if (elapsed <= 0.0) return;
  double rate = 1.0 / elapsed;
  CApp::FrameRate = rate >= double(std::numeric_limits<int32_t>::max())
                        ? std::numeric_limits<int32_t>::max()
                        : int32_t(rate);
}

// Draws the tasks from the last render entry to the first; `find` gives the task of an entry.
template <class Find>
void RenderTasks(Find find) {
  // The following entry is stored in the registered walk before Render is called; a task can
  // therefore remove itself or others while drawing, and DeleteRenderEntry corrects the stored
  // entry.
  CRenderWalkScope scope;
  scope.walk.next = CApp::RenderList.GetTail();
  while (scope.walk.next != nullptr) {
    CNode* entry = scope.walk.next;
    scope.walk.next = entry->GetPrev();
    GTask* task = find(entry->m_nId);
    if (task == nullptr) {
      VX_ASSERT_MSG(false, "render entry without its task");
      continue;
    }
    if (task->m_bHidden) continue;
    // A false from Render ends the drawing for this frame: the entries nearer the head, which
    // would have been painted over this one, are left out.
    if (!task->Render()) break;
  }
}

// The frame shown, the cursor leaves the back buffer: what reads the back buffer before the next
// frame's drawing (a fade's or a screen's capture) sees the screens' picture alone.
void EraseCursor() {
  if (CMouseTask* mouse = FindMouseTask()) mouse->EraseCursor();
}

[[noreturn]] void FatalDisplayExit() { CApp::FatalExit(1, "%s", kDisplayError); }

// Replaces the "mouse" task by a new one whose pointer is hidden.
void ReplaceMouseTask(bool mustExist) {
  GTask* mouse = CApp::FindTaskByName("mouse");
  if (mustExist) VX_ASSERT_MSG(mouse != nullptr, "mouse task");
  if (mouse != nullptr) {
    // RemTask only unlinks, so the old task is deleted here. It must be gone before the new one is
    // added, or a lookup by name could find either.
    CApp::RemTask(mouse);
    delete mouse;
  }
  // Added as a super task, so the pointer keeps running under modal loops; a failed Init ends the
  // program.
  CApp::AddTask(NewMouseTask(), true, false, true);
}

void SetMouseVisible(bool visible) {
  if (CMouseTask* mouse = FindMouseTask()) mouse->visible = visible;
}

CMouseTask& RequiredMouseTask() {
  CMouseTask* mouse = FindMouseTask();
  VX_ASSERT_MSG(mouse != nullptr, "Mouse task");
  return *mouse;
}

}  // namespace

// -----------------------------------------------------------------------------------------------
// Task management

void CApp::RemTask(GTask* task) {
  TraceTask("RemTask", task, "");
  // Goes through the nested walks, not just the innermost: a task run by a modal loop may remove
  // the task whose Run opened that loop. The positions are taken from GetPrev, so this has to come
  // before the unlinking below.
  for (CTaskWalk* walk = taskWalks; walk != nullptr; walk = walk->outer) {
    if (walk->current == task) {
      walk->current = nullptr;
      walk->removed = true;
      walk->resumeAfter = task->GetPrev();
    } else if (walk->removed && walk->resumeAfter == task) {
      // The remembered node itself is leaving, so the walk steps back once more. With A, B, C: B
      // leaves during its Run and resumeAfter is A; when A leaves too it becomes null, and the
      // walk resumes at the head, C.
      walk->resumeAfter = task->GetPrev();
    }
  }
  // Removing a task twice must not unlink it from a list it is no longer in.
  if (Contains(TaskList, task)) TaskList.Remove(task);
  // There may be no entry yet: AddTask calls this after a failed Init and before a modal task's
  // entry is inserted.
  if (CNode* entry = RenderList.FindById(task->m_nId)) DeleteRenderEntry(entry);
}

uint8_t CApp::AddTask(GTask* task, bool super, bool modal, bool exitOnFailure) {
  // The two exclude each other: a super task stays in TaskList to run under modal loops, while a
  // modal task is moved out of it.
  VX_ASSERT(!(super && modal));
  // The task is listed before Init, modal or not, so lookups by id or name made during Init
  // already find it.
  TaskList.Insert(task, TaskList.FindInsertPos(task->m_nPriority));
  if (!task->Init()) {
    if (exitOnFailure) EndProgram(1);
    // Ownership stays with the caller on failure; the task is unlisted here but not deleted.
    RemTask(task);
    return false;
  }
  task->m_bSuper = super;
  // The entry carries the task's id and no pointer to it; RenderTasks looks the task up again each
  // time it draws.
  auto* entry = new CNode(task->GetName(), task->m_nId, task->m_nRenderPriority);

  if (!modal) {
    TraceTask("AddTask", task, super ? " [SUP] [ASYNC]" : "  [ASYNC]");
    RenderList.Insert(entry, RenderList.FindInsertPos(entry->m_nPriority));
    task->m_Listener.m_bEnabled = 1;
    return true;
  }

  // From here RunModal runs the task itself as the top of the stack, so it must not stay in the
  // list of asynchronous tasks. The new entry is not in RenderList yet and survives this call.
  RemTask(task);
  // The first modal task suspends the tasks that are not super. A nested one only suspends the
  // modal task below it, the others being inactive already.
  if (ModalStack.GetCount() == 0) {
    ActivateTasks(false, Which::NotSuper);
    entry->m_nPriority = 1000;
  } else {
    auto* below = static_cast<GTask*>(ModalStack.GetTail());
    below->OnActivate(false);
    below->m_bModalActive = 0;
    CNode* belowEntry = RenderList.FindById(below->m_nId);
    VX_ASSERT(belowEntry != nullptr);
    // Places each nested modal task just above the one it covers: 1000 for the first, then 1001,
    // 1002 and so on, unless SetRPri has moved an entry.
    entry->m_nPriority = belowEntry->m_nPriority + 1;
  }
  RenderList.Insert(entry, RenderList.FindInsertPos(entry->m_nPriority));
  task->m_bModalActive = 1;
  // Cleared so that a task used before can run again. This comes after Init, so an end request
  // raised there does not count.
  task->m_bEndRequest = 0;
  TraceTask("PushTask", task, " [MODAL]");
  ModalStack.Insert(task);
  task->m_Listener.m_bEnabled = 1;

  // Blocks until the task asks to end. Modal tasks opened meanwhile run their own loops deeper in
  // the call stack.
  uint8_t result = RunModal();

  task->m_Listener.m_bEnabled = 0;
  // Nested loops have popped their own tasks before returning here, so the tail is this task.
  ModalStack.Remove(ModalStack.GetTail());
  TraceTask("PopTask", task, "");
  task->m_bModalActive = 0;
  CNode* own = RenderList.FindById(task->m_nId);
  VX_ASSERT(own != nullptr);
  if (own != nullptr) DeleteRenderEntry(own);
  // Mirrors the push: the last modal task to end wakes the ordinary tasks, a nested one wakes only
  // the modal task it covered.
  if (ModalStack.GetCount() == 0) {
    ActivateTasks(true, Which::NotSuper);
  } else {
    auto* top = static_cast<GTask*>(ModalStack.GetTail());
    top->OnActivate(true);
    top->m_bModalActive = 1;
  }
  return result;
}

uint8_t CApp::RunModal() {
  for (;;) {
    auto* top = static_cast<GTask*>(ModalStack.GetTail());
    // Tested at the start of a turn, so the frame in which the end is requested is still drawn,
    // presented and followed by the input dispatch and the hook.
    if (top->m_bEndRequest) return top->m_nResult;
    IAppDisplay& display = CheckedDisplay();
    if (display.IsReady()) {
      if (!AppActive) {
        // Only the super tasks and the top modal task are woken. The ordinary ones stay suspended
        // until the stack empties in AddTask.
        ActivateTasks(true, Which::Super);
        top->OnActivate(true);
        AppActive = 1;
        InputBlocked = 0;
        if (IsDataDiscPresent(nullptr)) ValidateNewCD();
        Trace(
            "INFO: CApp::RunModal() : r\xE9"
            "activation de l'application...\n");
      }
      {
        // Only the super tasks run under a modal task; nothing is removed here.
        CTaskWalkScope scope;
        CTaskWalk& walk = scope.walk;
        for (CNode* node = TaskList.GetHead(); node != nullptr;) {
          auto* task = static_cast<GTask*>(node);
          if (!task->m_bSuper || task->m_bPaused) {
            node = node->GetNext();
            continue;
          }
          walk.current = task;
          walk.removed = false;
          int result = task->Run();
          node = NextAfterRun(walk, task);
          walk.current = nullptr;
          if (result == -1) EndProgram(1);
          // A result of 0 ends the super tasks' pass for this frame; the modal task still runs and
          // the frame is still drawn.
          if (result == 0) break;
        }
      }
      if (top->Run() == -1) EndProgram(1);
      // RenderList also holds the suspended tasks and the modal tasks further down, so the picture
      // behind the top task goes on being drawn. An id is tried against the top task, then the
      // stack, then the task list.
      RenderTasks([top](int32_t id) -> GTask* {
        if (top->m_nId == id) return top;
        if (GTask* modal = FindModalTaskById(id)) return modal;
        return FindTaskById(id);
      });
      AppSound().Commit3D();
      display.Present();
      EraseCursor();
    } else if (AppActive) {
      // Reached once when the display stops being ready, since AppActive drops to 0 below. Later
      // turns only check the display, dispatch input and call the hook until it is ready again.
      InputBlocked = 1;
      ActivateTasks(false, Which::Super);
      top->OnActivate(false);
      if (IsDataDiscPresent(nullptr)) LockCD(false);
      Trace("INFO: CApp::RunModal() : d\xE9sactivation de l'application...\n");
      AppActive = 0;
    }
    CheckedDisplay();
    // The main loop is held up while a modal task runs, so this loop has to dispatch the input
    // itself; without it the task would get none.
    InputSource().Dispatch();
    if (FrameHook) FrameHook();
  }
}

int32_t CApp::SetRPri(GTask* task, int32_t renderPriority) {
  VX_ASSERT(task != nullptr);
  // Works for modal tasks too, as they have their entry in the same list.
  CNode* entry = RenderList.FindById(task->m_nId);
  VX_ASSERT(entry != nullptr);
  return RenderList.SetPriority(entry, renderPriority);
}

GTask* CApp::FindTaskById(int32_t id, GTask* after) {
  return static_cast<GTask*>(TaskList.FindById(id, after));
}

GTask* CApp::FindTaskByName(const char* name, GTask* after) {
  return static_cast<GTask*>(TaskList.FindByName(name, after, true, true));
}

GTask* CApp::FindModalTaskById(int32_t id, GTask* after) {
  return static_cast<GTask*>(ModalStack.FindById(id, after));
}

void CApp::SetCursor(int kind) { RequiredMouseTask().SetCursor(kind); }

void CApp::SetWaitCursor(bool on) { RequiredMouseTask().SetWaitCursor(on); }

void CApp::GetMousePosition(int& x, int& y) {
  x = InputSource().MouseX();
  y = InputSource().MouseY();
}

// -----------------------------------------------------------------------------------------------
// The frame

void CApp::Run(Vexagen::CTimer&) {
  IAppDisplay& display = CheckedDisplay();
  if (display.IsReady()) {
    double t0 = Vexagen::GetTime();

    // The absence of a "Game" task is what brings up the front end. When the game task is gone, or
    // the disc prompt is given up, the next ready frame comes back here.
    if (FindTaskByName("Game") == nullptr) {
      bool restore = false, warpCache = true, softBilinear = false;
      int slot = 0, chapter = 1, moviesVolume = 100;
      if (!RunFrontEnd(restore, slot, chapter, warpCache, softBilinear, moviesVolume))
        EndProgram(0);
      if (AppServices().game != nullptr && CheckCD()) {
        GTask* game;
        if (restore) {
          // Slot 0 also sets the flag beside it: choice 3 of the home screen gives {0, true, ...},
          // choice 4 with slot 5 gives {5, false, ...}.
          game = AppServices().game->CreateRestoredGame({slot, slot == 0, Shadow, ShadowSize,
                                                         warpCache, softBilinear, moviesVolume,
                                                         LightSoft});
        } else {
          int quest = GameUser != 0 ? GameUser : CurrentUser;
          game = AppServices().game->CreateNewGame({ShadowSize, quest, chapter, Shadow, warpCache,
                                                    softBilinear, true, moviesVolume, LightSoft});
        }
        if (game != nullptr) {
          // Added as an ordinary task: it does not run under modal loops, and a failed Init
          // returns here, where the game is deleted, instead of ending the program.
          if (AddTask(game, false, false, false)) {
            Vexagen::DebugStream << " FadeCouverture  " << '\n';
            FadeOutScreen();
          } else {
            delete game;
            // Without the home screen the next frame would start the same game again, and fail
            // again: the program ends with the reason instead.
            if (!ReadAccueil())
              FatalExit(1,
                        "La partie n'a pas pu d\xE9marrer : donn\xE9"
                        "es du jeu absentes ou illisibles (voir le fichier de traces).");
          }
        }
      }
    }

    if (!AppActive) {
      ActivateTasks(true, Which::All);
      AppActive = 1;
      InputBlocked = 0;
      if (IsDataDiscPresent(nullptr)) ValidateNewCD();
      Trace(
          "INFO: CApp::Run() : r\xE9"
          "activation de l'application...\n");
    }

    {
      CTaskWalkScope scope;
      CTaskWalk& walk = scope.walk;
      for (CNode* node = TaskList.GetHead(); node != nullptr;) {
        auto* task = static_cast<GTask*>(node);
        if (task->m_bPaused) {
          node = node->GetNext();
          continue;
        }
        walk.current = task;
        walk.removed = false;
        // Results: 0 ends the pass for this frame, -1 ends the program with code 1, 2 asks for the
        // task to be removed and deleted, and other values go on to the next task.
        int result = task->Run();
        if (result == 0) break;
        if (result == -1) EndProgram(1);
        // A task that left the list during its Run belongs to whoever removed it: it is not
        // removed or deleted again.
        if (result == 2 && !walk.removed) {
          RemTask(task);  // records the place it held
          delete task;
        }
        // The task may be deleted by now. In that case walk.removed is set and NextAfterRun uses
        // the recorded place without touching the pointer.
        node = NextAfterRun(walk, task);
        walk.current = nullptr;
      }
    }

    RenderTasks([](int32_t id) { return FindTaskById(id); });
    AppSound().Commit3D();

    // Drawn after the tasks so that the number lies on top, and before Present so that it shows in
    // this frame.
    if (ShowFrameRate) DrawFrameRate(display, t0);
    display.Present();
    EraseCursor();
  } else if (AppActive) {
    InputBlocked = 1;
    ActivateTasks(false, Which::All);
    if (IsDataDiscPresent(nullptr)) LockCD(false);
    Trace("INFO: CApp::Run() : d\xE9sactivation de l'application...\n");
    AppActive = 0;
  }
  if (FrameHook) FrameHook();
}

// -----------------------------------------------------------------------------------------------
// Front end

bool CApp::RunFrontEnd(bool& restore, int& slot, int& startChapter, bool& warpCache,
                       bool& softBilinear, int& moviesVolume) {
  // These values stand when there is no home screen: a new game from chapter 1.
  restore = false;
  slot = 0;
  startChapter = 1;
  warpCache = true;
  moviesVolume = ReadMoviesVolume();

  if (ReadAccueil()) {
    IAppDisplay& display = CheckedDisplay();
    std::string driver = DisplayDriver.GetBuffer();
    bool fullScreen = FullScreen;
    // The home screen is shown 800 wide. A display of another width is reopened, the interface
    // gets the new pixel format, and the mouse task is rebuilt.
    if (display.Width() != 800) {
      int mode = ReadDisplayAccel() ? 0 : 3;
      display.MarkClosed();
      if (!display.Open(driver.c_str(), 800, 600, fullScreen, kDisplayTitle, 1, mode))
        FatalDisplayExit();
      display.SetWindowIconBig();
      AppGestionInt().OnResolutionChange(-1, display.PixelFormat());
      ReplaceMouseTask(true);
    } else {
      SetMouseVisible(true);
    }

    int choice = 2;  // without a home sequencer a new game starts
    if (AppServices().game != nullptr) {
      if (std::unique_ptr<IAccueil> accueil = AppServices().game->CreateAccueil(CurrentUser)) {
        choice = accueil->RunModal();
        // The users are stored whatever the choice, so a change of user is kept even when the
        // player quits.
        SetCurrentUser(*accueil);
        if (choice == 4) slot = accueil->ChosenSlot();
      }
    }
    // 2 starts a new game, 3 restores slot 0, 4 restores the slot chosen, and anything else makes
    // Run end the program with code 0.
    switch (choice) {
      case 2:
        break;
      case 3:
        restore = true;
        slot = 0;
        break;
      case 4:
        restore = true;
        break;
      default:
        return false;
    }
    if (restore) Trace("INFO: CApp::RunFrontEnd() : restauration de la sauvegarde %d...\n", slot);

    SetMouseVisible(false);

    bool large = ReadDisplaySize800();
    int width = large ? 800 : 640;
    int height = large ? 600 : 480;
    int mode = ReadDisplayAccel() ? 0 : 3;
    // Reopens only when the driver, width or mode differs from what the game needs. With the home
    // screen at 800 and a 640 setting it reopens at 640x480; with nothing changed the display is
    // kept.
    if (driver != display.DriverName() || display.Width() != width || display.Mode() != mode) {
      display.MarkClosed();
      display.Open(driver.c_str(), width, height, fullScreen, kDisplayTitle, 1, mode);
      display.SetWindowIconBig();
      AppGestionInt().OnResolutionChange(-1, display.PixelFormat());
      ReplaceMouseTask(false);
    }

    if (SoundDriver.IsEmpty() || SoundDriver == kNoSoundDevice) AppSound().Terminate();
    warpCache = ReadWarpCache();
  }

  // Read outside the branch, so the setting applies with or without the home screen.
  softBilinear = ReadSoftBilinear();
  return true;
}

void CApp::SetCurrentUser(IAccueil& accueil) {
  GameUser = accueil.SecondUser();
  StoreCurrentUser(accueil.ChosenUser());
}

void CApp::Shutdown() {
  // Every step copes with state that was never built or is already released: a second copy
  // shuts down a half-built shell, and the exit function may follow an exception report.
  if (GTask* game = FindTaskByName("Game")) {
    RemTask(game);
    delete game;
  }
  CSaver::Release();
  AppSound().ReleaseStreams();
  AppSound().Terminate();
  // Takes the head afresh on each turn, so a destructor that removes other tasks leaves no stale
  // pointer in the loop.
  while (CNode* node = TaskList.GetHead()) {
    TaskList.Remove(node);
    delete node;
  }
  // Modal tasks are still here when the program ends from inside a modal loop, because AddTask
  // never got back to popping them.
  while (CNode* node = ModalStack.GetHead()) {
    ModalStack.Remove(node);
    delete node;
  }
  RenderList.DeleteAll();
  AppGestionInt().Exit();
  CBigFile::DeleteChannels();
  CFile::ClearRoots();
  ReleaseInstanceMarker();
  LockCD(false);
}

void CApp::FadeOutScreen() {
  IAppDisplay& display = CheckedDisplay();
  CImage& back = display.BackBuffer();
  // The fade overwrites the back buffer at each step, so it needs an untouched copy of the picture
  // to work from.
  CMipImage copy(uint32_t(display.Width()), uint32_t(display.Height()), display.PixelFormat(), 0,
                 1);
  CopyImage(copy, back);
  // Without a fade object the gradual part is skipped and the screen goes straight to black.
  if (std::unique_ptr<IFade16> fade =
          display.CreateFade16(display.PixelFormat().GetId() == PFID_R5G6B5)) {
    fade->SetFadeToColor(1500, false, 0);
    bool running;
    do {
      // The buffer is locked only for the step and released before it is presented.
      back.Lock(IMAGE_LOCK_WRITE, 0);
      running = fade->Step(back, &copy, nullptr);
      back.UnlockAll();
      display.Present();
    } while (running);
  }
  for (int i = 0; i < 3; ++i) {
    ClearImage(back, 0);
    display.Present();
  }
}

// -----------------------------------------------------------------------------------------------
// Fatal exits and run-time exceptions

void CApp::FatalExit(int code, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // A longer text is cut to 1023 characters and its terminator. After a formatting error the
  // buffer's content cannot be relied on, so it is emptied.
  if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = 0;
  va_end(args);
  // Passed as an argument, not as the format, so a percent sign in the finished text is not
  // interpreted again.
  ErrorBox("%s", text);
  EndProgram(code);
}

void CApp::FatalExitW(int code, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::u16string text = platform::FormatWide(format, args);
  va_end(args);
  // Keeps the wide message to the same length as the narrow one: 1023 characters.
  if (text.size() > 1023) text.resize(1023);
  ErrorBoxW(u"%s", text.c_str());
  EndProgram(code);
}

void CApp::ReportRunTimeException(const char* text) {
  ErrorBox("Run-Time Exception:\n\n%s", text ? text : "");
  Shutdown();
}

// -----------------------------------------------------------------------------------------------
// The voices of a disc install

void CApp::SetupVoices() {
  // Does nothing unless fast voices are asked for and not yet installed.
  if (!CConfig::ReadFastVoices() || CConfig::ReadVoicesInstalled()) return;
  const CStrn voices = CConfig::GetVoicesPath();
  CStrn destination = CConfig::InstallPath + voices;
  // A folder is created without its final backslash, a drive root ("C:\\") with it.
  if (destination.GetLength() > 3 && destination.GetAt(destination.GetLength() - 1) == '\\')
    destination.Truncate(destination.GetLength() - 1);
  if (!IsDirectory(destination) && !CreateDir(destination)) {
    Trace(
        "** WARNING: \xE9"
        "chec CApp::SetupVoices() : impossible de cr\xE9"
        "er \"%s\"...\n",
        destination.GetBuffer());
    return;
  }
  // The task receives the paths as configured; the backslash was only taken off the copy used to
  // create the folder.
  auto* task = new CCopyVoicesTask(CConfig::DiscPath + voices, CConfig::InstallPath + voices, 2885);
  // The success goes to both stores, so that the next start, which reads the file, skips the copy.
  if (AddTask(task, false, true, false)) CConfig::MarkVoicesInstalled();
  delete task;
}

// -----------------------------------------------------------------------------------------------
// The save folders

namespace {

bool OnSomeRoot(const char* folder) {
  // One root holding the folder is enough; with no root registered the answer is false.
  for (int32_t channel = 0; channel < CFile::GetRootCount(); ++channel)
    if (CFile::Exist(folder, channel, true, true)) return true;
  return false;
}

bool MakeFolder(const char* path) {
  if (CreateDir(path)) return true;
  Trace(
      "** WARNING: \xE9"
      "chec CApp::ValidateCurrentUserFolder() : impossible de cr\xE9"
      "er \"%s\"...\n",
      path);
  return false;
}

}  // namespace

bool CApp::ValidateCurrentUserFolder() {
  CStrn save = CConfig::GetDataPath(CConfig::PATH_ARCHIVE);
  // The backslash is dropped because the user path below adds its own; keeping it would double the
  // separator.
  if (save.GetLength() > 0 && save.GetAt(save.GetLength() - 1) == '\\')
    save.Truncate(save.GetLength() - 1);
  const CStrn installed = CConfig::InstallPath + save;
  // The folder is looked for on the data roots in turn but created only under the installation. It
  // comes before the user's folder, which lies inside it.
  if (!OnSomeRoot(save)) {
    Trace(
        "INFO: CApp::ValidateCurrentUserFolder() : cr\xE9"
        "ation dossier sauvegarde \"%s\"...\n",
        installed.GetBuffer());
    if (!MakeFolder(installed)) return false;
  }
  CStrn user;
  // The number has at least two digits: user 3 gives USER03, user 12 gives USER12.
  user.Format("%s\\USER%02u", save.GetBuffer(), unsigned(CurrentUser));
  if (!OnSomeRoot(user)) {
    CStrn path;
    path.Format("%s\\USER%02u", installed.GetBuffer(), unsigned(CurrentUser));
    Trace(
        "INFO: CApp::ValidateCurrentUserFolder() : cr\xE9"
        "ation dossier utilisateur \"%s\"...\n",
        path.GetBuffer());
    if (!MakeFolder(path)) return false;
  }
  return true;
}

// -----------------------------------------------------------------------------------------------
// Full-screen pictures

bool CApp::ShowScreenPicture(const char* name, bool fadeIn) {
  IAppDisplay& display = CheckedDisplay();
  CStrn path = CConfig::GetDataPath(CConfig::PATH_SCREENS);
  // Any width other than 640 takes the 800x600 picture.
  path += display.Width() == 640 ? "640x480\\" : "800x600\\";
  path += name;
  CMipImage file;
  // Fails before the back buffer is touched, so the screen keeps what it shows.
  if (!LoadImageFile(path, file, 3, false)) return false;
  // Converted once to the display's format, which the fade and the final copies then use.
  CMipImage picture(file.Width(), file.Height(), display.PixelFormat(), 0, 1);
  CopyImage(picture, file);
  CImage& back = display.BackBuffer();
  if (fadeIn) {
    if (std::unique_ptr<IFade16> fade =
            display.CreateFade16(display.PixelFormat().GetId() == PFID_R5G6B5)) {
      // From what the screen shows now to the picture.
      CMipImage screen(back.Width(), back.Height(), display.PixelFormat(), 0, 1);
      CopyImage(screen, back);
      fade->SetFade(1500, false);
      bool running;
      do {
        back.Lock(IMAGE_LOCK_WRITE, 0);
        running = fade->Step(back, &screen, &picture);
        back.UnlockAll();
        display.Present();
      } while (running);
    }
  }
  // Also does the whole job when no fade was asked for or none could be created.
  for (int i = 0; i < 3; ++i) {
    CopyImage(back, picture);
    display.Present();
  }
  return true;
}

bool CApp::ShowCover(bool fadeIn) { return ShowScreenPicture("Couv", fadeIn); }

// -----------------------------------------------------------------------------------------------
// The data disc

uint8_t CApp::DiscLocked = 0;

bool CApp::IsDataDiscPresent(const char* label) {
  if (CConfig::InstallType != CConfig::INSTALL_CD) return true;
  char volume[64];
  // A volume name that cannot be read counts as no disc.
  if (!GetVolumeName(CConfig::DiscPath, volume, sizeof volume)) return false;
  // A null label accepts whatever disc is in the drive.
  return !label || platform::EqualNoCase(volume, label);
}

namespace {

// The data roots again: the installation, then the disc when it is there.
void RegisterRoots(bool withDisc) {
  // Archive reading is off while the roots are replaced and comes back once the new list is
  // complete.
  CFile::EnableBigFile(false);
  CFile::ClearRoots();
  CApp::RegisterRoot(CConfig::InstallPath);
  if (withDisc) CApp::RegisterRoot(CConfig::DiscPath);
  CFile::EnableBigFile(true);
}

}  // namespace

bool CApp::ValidateNewCD() {
  if (!IsDataDiscPresent(nullptr)) {
    Trace(
        "** WARNING: \xE9"
        "chec CApp::ValidateNewCD() : pas de CD dans le lecteur...\n");
    return false;
  }
  // The roots are rebuilt only when archives are in use; the lock state is recorded in either
  // case.
  if (CConfig::UseArchives) RegisterRoots(true);
  LockCD(true);
  return true;
}

bool CApp::LockCD(bool lock) {
  // Asking for the state already held is only traced: a second LockCD(true) leaves DiscLocked at
  // 1. The call still hides the pointer and returns true.
  if (uint8_t(lock) == DiscLocked)
    Trace(
        "** WARNING: CApp::LockCD(%s) : lecteur d\xE9"
        "j\xE0 dans l'\xE9"
        "tat demand\xE9...\n",
        lock ? "true" : "false");
  else
    DiscLocked = uint8_t(lock);
  HideMouseCursor();
  return true;
}

bool CApp::EjectCD() {
  if (!IsDataDiscPresent(nullptr)) {
    Trace("** WARNING: CApp::EjectCD() : pas de CD dans le lecteur...\n");
    return false;
  }
  // Drops the disc from the data roots, leaving the installation alone; ValidateNewCD adds it
  // again once a disc is found.
  if (CConfig::UseArchives && CFile::IsBigFileEnabled()) {
    RegisterRoots(false);
    SleepMs(500);
  }
  return true;
}
