#pragma once
// Tasks: everything the player sees and does runs as one. A task has a name, an id, a priority
// that orders its per-frame step and its input (higher first) and a render priority that orders
// its drawing (lower first). The input router offers each keyboard and mouse event to the tasks'
// listeners, highest priority first, until one uses it.
#include <cstdint>

#include "common/Node.h"

class GTask;

// What the task base asks of the shell that runs the tasks. The shell installs its own with
// SetTaskHost; without one there is no task list and no modal run.
class ITaskHost {
 public:
  virtual ~ITaskHost() = default;
  // Whether a task of the running task list has this id (automatic ids skip it).
  virtual bool IsTaskIdInUse(int32_t id) = 0;
  // Whether a modal task runs: then only super tasks and the top modal task get input.
  virtual bool IsModalRunning() = 0;
};
// Null takes the host away.
void SetTaskHost(ITaskHost* host);

// A node list that refers to nodes living elsewhere: destroying it unlinks them without deleting
// them (listeners are embedded in their tasks; tasks left at the end of the process are not
// destroyed after the lists they refer to).
class CNodeRefList : public CNodeList {
 public:
  ~CNodeRefList() override;
};

// A task's entry in ListenerList.
class CInputListener : public CNode {
 public:
  CInputListener(const char* name, int32_t id, int32_t priority, GTask* owner);

  // Phase 1 = released, any other = pressed.
  virtual bool OnKey(int phase, int keyCode, int character, uint32_t modifiers);
  // Kind 2 left, 3 right, 4 middle button, 5 move; phase 1 = released.
  virtual bool OnMouse(int kind, int phase, int x, int y, uint32_t modifiers);

  GTask* m_pTask;
  uint8_t m_bEnabled = 0;

 private:
  bool Accepts() const;
};

class GTask : public CNode {
 public:
  // A null name stays absent; id -1 takes the next id that no task of the task list has.
  GTask(const char* name, int32_t id, int32_t priority, int32_t renderPriority);
  // Takes the listener out of ListenerList. The owner removes the task from the shell's lists
  // first (CApp::RemTask).
  ~GTask() override;

  // false: the task could not start.
  virtual bool Init() = 0;
  // 0 = stop running tasks for this frame, 1 = go on, 2 = remove and delete this task, -1 = end
  // the program with code 1; any other value acts as 1.
  virtual int Run() = 0;
  // false stops the render pass of this frame.
  virtual bool Render() = 0;
  virtual bool OnKeyUp(int keyCode, int character, uint32_t modifiers);
  virtual bool OnKeyDown(int keyCode, int character, uint32_t modifiers);
  virtual bool OnLButtonDown(int x, int y, uint32_t modifiers);
  virtual bool OnMButtonDown(int x, int y, uint32_t modifiers);
  virtual bool OnRButtonDown(int x, int y, uint32_t modifiers);
  virtual bool OnLButtonUp(int x, int y, uint32_t modifiers);
  virtual bool OnMButtonUp(int x, int y, uint32_t modifiers);
  virtual bool OnRButtonUp(int x, int y, uint32_t modifiers);
  virtual bool OnMouseMove(int x, int y, uint32_t modifiers);
  // The callers ignore the answer.
  virtual bool OnActivate(bool active);

  void SuspendInput() { ++m_nSuspendCount; }
  // Asserts that the input was suspended.
  void ResumeInput();

  uint8_t m_bPaused = 0;       // Run is skipped
  uint8_t m_bHidden = 0;       // Render is skipped
  uint8_t m_bSuper = 0;        // stays active under a modal task
  uint8_t m_bEndRequest = 0;   // ends the task's modal run
  uint8_t m_nResult = 0;       // what the modal run returns; set with the end request
  uint8_t m_bModalActive = 0;  // the top of the modal stack
  CInputListener m_Listener;
  int32_t m_nRenderPriority;
  int32_t m_nSuspendCount = 0;  // input is refused while at least 1
};

// The listeners of every constructed task, by descending priority; equal priorities in order of
// construction.
extern CNodeRefList ListenerList;
// Source of automatic ids: the first is 21.
extern int32_t NextTaskId;
// Set while the application is inactive: every event counts as used and reaches no task.
extern uint8_t InputBlocked;

// Modifier bits of the events.
enum : uint32_t {
  MOD_LSHIFT = 0x01,
  MOD_RSHIFT = 0x02,
  MOD_LALT = 0x04,
  MOD_RALT = 0x08,
  MOD_LCONTROL = 0x10,
  MOD_RCONTROL = 0x20,
  MOD_LBUTTON = 0x40,  // mouse moves only
  MOD_MBUTTON = 0x80,
  MOD_RBUTTON = 0x100,
};

// Kind 1 = key (a = key code, b = character), 2 / 3 / 4 = left / right / middle button, 5 = move
// (a, b = x, y). true when a task used the event (or input is blocked).
bool InputDispatch(int kind, int phase, int a, int b, uint32_t modifiers);

// What the router reads of the framework's input and where it installs its five functions.
// Until the input module answers it, a source with no key down and the mouse at rest stands in.
class IInputSource {
 public:
  virtual ~IInputSource() = default;
  // Whether the key of this framework key code is down (KeyState at the device code that the key
  // table gives for it).
  virtual bool IsKeyDown(int keyCode) = 0;
  // The framework key code of the last key event, and its character (0 when it has none).
  virtual int LastKeyCode() = 0;
  virtual int LastKeyCharacter() = 0;
  virtual int MouseX() = 0;
  virtual int MouseY() = 0;
  // Bits 1 left, 2 right, 4 middle, 8 fourth button.
  virtual uint32_t MouseButtons() = 0;
  virtual uint32_t MouseButtonsChanged() = 0;
  virtual void SetMouseSensitivity(float x, float y) = 0;
  // The five input hooks: key released, key pressed, button pressed, button released, move.
  struct Hooks {
    void (*keyUp)();
    void (*keyDown)();
    void (*mouseDown)();
    void (*mouseUp)();
    void (*mouseMove)();
  };
  virtual void InstallHooks(const Hooks& hooks) = 0;
  // One reading of keyboard, mouse and window messages (the dispatch timer's tick): the modal
  // loop calls it since the scheduler does not run then.
  virtual void Dispatch() = 0;
};
// Null gives back the stand-in.
void SetInputSource(IInputSource* source);
IInputSource& InputSource();

// The key modifiers from the keys held now.
uint32_t KeyModifiers();
// The router functions, one per hook; each reads the input source.
void RouteKeyUp();
void RouteKeyDown();
void RouteMouseDown();
void RouteMouseUp();
void RouteMouseMove();
// Installs the five router functions and sets both mouse sensitivities.
void InstallInputRouter(float sensitivity);
