/*
 * Carries keyboard and mouse events from the current input source to the tasks. The source's hooks
 * call the Route functions, which read the event's details back from the source, add the held
 * modifiers and pass the lot to InputDispatch. That walks ListenerList until a listener reports
 * the event used; a listener first checks whether its task may have input, then calls the matching
 * handler. Tasks join the list on construction and leave it on destruction. The list, the id
 * counter, the host and the source are globals shared without a lock.
 */
#include "framework/GTask.h"

#include "common/Log.h"
#include "framework/Window.h"
#include "framework/WindowInput.h"

CNodeRefList ListenerList;
int32_t NextTaskId = 20;
uint8_t InputBlocked = 0;

namespace {
ITaskHost* taskHost = nullptr;
}  // namespace

void SetTaskHost(ITaskHost* host) { taskHost = host; }

// Takes off the head until none is left, so the base class's destructor finds an empty list and no
// node to delete.
CNodeRefList::~CNodeRefList() {
  while (m_pHead != nullptr) Remove(m_pHead);
}

// ---------------------------------------------------------------------------------------------
// Listener

CInputListener::CInputListener(const char* name, int32_t id, int32_t priority, GTask* owner)
    : CNode(name, id, priority), m_pTask(owner) {}

// A listener starts disabled, so its task gets no events until m_bEnabled is set. Being super or
// modal only gets a task past the modal check; a suspend count of 1 or more still refuses the
// event.
bool CInputListener::Accepts() const {
  if (!m_bEnabled) return false;
  bool modalRunning = taskHost != nullptr && taskHost->IsModalRunning();
  if (modalRunning && !m_pTask->m_bSuper && !m_pTask->m_bModalActive) return false;
  return m_pTask->m_nSuspendCount < 1;
}

bool CInputListener::OnKey(int phase, int keyCode, int character, uint32_t modifiers) {
  if (!Accepts()) return false;
  if (phase == 1) return m_pTask->OnKeyUp(keyCode, character, modifiers);
  return m_pTask->OnKeyDown(keyCode, character, modifiers);
}

bool CInputListener::OnMouse(int kind, int phase, int x, int y, uint32_t modifiers) {
  if (!Accepts()) return false;
  bool up = phase == 1;
  switch (kind) {
    case 2:
      return up ? m_pTask->OnLButtonUp(x, y, modifiers) : m_pTask->OnLButtonDown(x, y, modifiers);
    case 3:
      return up ? m_pTask->OnRButtonUp(x, y, modifiers) : m_pTask->OnRButtonDown(x, y, modifiers);
    case 4:
      return up ? m_pTask->OnMButtonUp(x, y, modifiers) : m_pTask->OnMButtonDown(x, y, modifiers);
    case 5:
      return m_pTask->OnMouseMove(x, y, modifiers);
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Task

namespace {
// An id given by the caller is not checked. With the counter at 20 and 21 in use, -1 yields 22 and
// the next search starts at 23. The counter keeps its place between calls, so two tasks built
// before either is listed still get different ids.
int32_t TakeTaskId(int32_t id) {
  if (id != -1) return id;
  do {
    ++NextTaskId;
  } while (taskHost != nullptr && taskHost->IsTaskIdInUse(NextTaskId));
  return NextTaskId;
}
}  // namespace

// The CNode base is built first, so m_nId is already final when the listener gets it; passing the
// id argument on would give the listener -1 for an automatic id.
GTask::GTask(const char* name, int32_t id, int32_t priority, int32_t renderPriority)
    : CNode(name, TakeTaskId(id), priority),
      m_Listener(name, m_nId, priority, this),
      m_nRenderPriority(renderPriority) {
  ListenerList.Insert(&m_Listener, ListenerList.FindInsertPos(priority));
}

// The listener is a member of the task, so leaving it linked would leave the list pointing at
// freed memory.
GTask::~GTask() { ListenerList.Remove(&m_Listener); }

bool GTask::OnKeyUp(int, int, uint32_t) { return false; }
bool GTask::OnKeyDown(int, int, uint32_t) { return false; }
bool GTask::OnLButtonDown(int, int, uint32_t) { return false; }
bool GTask::OnMButtonDown(int, int, uint32_t) { return false; }
bool GTask::OnRButtonDown(int, int, uint32_t) { return false; }
bool GTask::OnLButtonUp(int, int, uint32_t) { return false; }
bool GTask::OnMButtonUp(int, int, uint32_t) { return false; }
bool GTask::OnRButtonUp(int, int, uint32_t) { return false; }
bool GTask::OnMouseMove(int, int, uint32_t) { return false; }
bool GTask::OnActivate(bool) { return false; }

// Suspensions nest: after two calls of SuspendInput it takes two of these before Accepts lets
// events through again.
void GTask::ResumeInput() {
  VX_ASSERT(m_nSuspendCount >= 1);
  --m_nSuspendCount;
}

// ---------------------------------------------------------------------------------------------
// Input router

bool InputDispatch(int kind, int phase, int a, int b, uint32_t modifiers) {
  if (InputBlocked) return true;
  bool used = false;
  for (CNode* node = ListenerList.GetHead(); node != nullptr;) {
    // A task may be deleted by its own handler: read the next listener first.
    CNode* next = node->GetNext();
    // The cast relies on ListenerList holding nothing but CInputListener nodes.
    auto* listener = static_cast<CInputListener*>(node);
    used = kind == 1 ? listener->OnKey(phase, a, b, modifiers)
                     : listener->OnMouse(kind, phase, a, b, modifiers);
    if (used) break;
    node = next;
  }
  return used;
}

namespace {

// The framework key codes of the modifier keys.
constexpr int kLeftShift = 42;
constexpr int kRightShift = 54;
constexpr int kLeftAlt = 56;
constexpr int kRightAlt = 107;
constexpr int kLeftControl = 29;
constexpr int kRightControl = 103;

// Until the input module answers: no key down, the mouse at rest, the window messages pumped.
class CIdleInputSource : public IInputSource {
 public:
  bool IsKeyDown(int) override { return false; }
  int LastKeyCode() override { return 0; }
  int LastKeyCharacter() override { return 0; }
  int MouseX() override { return 0; }
  int MouseY() override { return 0; }
  uint32_t MouseButtons() override { return 0; }
  uint32_t MouseButtonsChanged() override { return 0; }
  void SetMouseSensitivity(float, float) override {}
  void InstallHooks(const Hooks&) override {}
  void Dispatch() override { Vexagen::DXDispatch(Vexagen::DispatchTimer); }
};

CIdleInputSource idleSource;
// Never null, since SetInputSource puts idleSource in place of a null pointer; InputSource can
// return a reference without a check.
IInputSource* currentSource = &idleSource;

// Kind 2, 3 or 4 for the changed button; 0 for a fourth button or none.
int ButtonKind() {
  uint32_t changed = InputSource().MouseButtonsChanged();
  if (changed & 1) return 2;
  if (changed & 2) return 3;
  if (changed & 4) return 4;
  return 0;
}

void RouteKey(int phase) {
  IInputSource& source = InputSource();
  InputDispatch(1, phase, source.LastKeyCode(), source.LastKeyCharacter(), KeyModifiers());
}

void RouteButton(int phase) {
  int kind = ButtonKind();
  if (kind == 0) return;
  IInputSource& source = InputSource();
  InputDispatch(kind, phase, source.MouseX(), source.MouseY(), KeyModifiers());
}

}  // namespace

void SetInputSource(IInputSource* source) { currentSource = source ? source : &idleSource; }
IInputSource& InputSource() { return *currentSource; }

uint32_t KeyModifiers() {
  IInputSource& source = InputSource();
  uint32_t modifiers = 0;
  if (source.IsKeyDown(kLeftShift)) modifiers |= MOD_LSHIFT;
  if (source.IsKeyDown(kRightShift)) modifiers |= MOD_RSHIFT;
  if (source.IsKeyDown(kLeftAlt)) modifiers |= MOD_LALT;
  if (source.IsKeyDown(kRightAlt)) modifiers |= MOD_RALT;
  if (source.IsKeyDown(kLeftControl)) modifiers |= MOD_LCONTROL;
  if (source.IsKeyDown(kRightControl)) modifiers |= MOD_RCONTROL;
  return modifiers;
}

void RouteKeyUp() { RouteKey(1); }
void RouteKeyDown() { RouteKey(2); }
void RouteMouseDown() { RouteButton(2); }
void RouteMouseUp() { RouteButton(1); }

void RouteMouseMove() {
  IInputSource& source = InputSource();
  uint32_t modifiers = KeyModifiers();
  // The source's button bits are not the event's: buttons 5 (left and middle) with left shift held
  // gives 0x01 | 0x40 | 0x80 = 0xC1.
  uint32_t buttons = source.MouseButtons();
  if (buttons & 1) modifiers |= MOD_LBUTTON;
  if (buttons & 4) modifiers |= MOD_MBUTTON;
  if (buttons & 2) modifiers |= MOD_RBUTTON;
  InputDispatch(5, 0, source.MouseX(), source.MouseY(), modifiers);
}

// The hooks go to the source that is current now, and idleSource drops them, so SetInputSource has
// to come first.
void InstallInputRouter(float sensitivity) {
  IInputSource& source = InputSource();
  source.InstallHooks({RouteKeyUp, RouteKeyDown, RouteMouseDown, RouteMouseUp, RouteMouseMove});
  source.SetMouseSensitivity(sensitivity, sensitivity);
}
