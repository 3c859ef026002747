/*
 * Builds a screen from its template and keeps it in step with the state that screens share: the
 * widget under the pointer, the bubble, the mouse cursor and the interface size. Init creates the
 * root, then Parse reads the template and hands each definition to MakeDefinition, which hangs a
 * widget under that root, so OnInit finds the tree complete. From then on Run, OnRender and the
 * input handlers forward to the root. DoModal and AddTask set the modal flag before the shell gets
 * the task, since Init and OnMouseMove depend on it.
 */
#include "ui/widgets/WidgetInterface.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/System.h"
#include "image/Pixel16.h"
#include "render/Display.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Static.h"
#include "ui/widgets/StaticMulti.h"

namespace {
// No separator is added in front, so InterfaceFolder must end with one: "Data\" gives
// "Data\Sounds\".
CStrn SoundFolderOf() {
  CStrn folder = CGestionInt::InterfaceFolder();
  folder += "Sounds\\";
  return folder;
}
}  // namespace

CWidgetInterface::CWidgetInterface(const char* templateName, int32_t resolution,
                                   ui::ISoundSession* soundSession)
    : GTask(templateName, -1, 105, 150),
      m_TemplateName(templateName),
      m_pSharedSession(soundSession),
      m_SoundFolder(SoundFolderOf()),
      m_nResolution(resolution) {
  ui::ISoundSystem* sound = ui::SoundSystem();
  // With no shared session and no open sound system, GetSoundSession answers null and the widgets
  // are built with that null.
  if (!m_pSharedSession && sound && sound->IsOpen())
    m_pSoundSession = sound->CreateSession(m_SoundFolder);
  CGestionInt::RegisterInterface(m_nId);
}

CWidgetInterface::~CWidgetInterface() {
  // The bubble owner and the rollover widget are raw pointers shared between screens. They are let
  // go only if they belong to this tree, and before it is deleted, or they would point at freed
  // widgets.
  WidgetState& state = Widgets();
  if (m_pRoot) {
    if (state.bubbleOwner && state.bubbleOwner->GetRoot() == m_pRoot) CWidgetObjet::HideBubble();
    if (state.rolloverWidget && state.rolloverWidget->GetRoot() == m_pRoot)
      state.rolloverWidget->RolloverLeave();
  }
  m_pBackground.reset();
  // The widgets were built with a raw pointer to the session, so the tree goes before the session.
  delete m_pRoot;
  m_pRoot = nullptr;
  m_pSoundSession.reset();
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  // Init or OnMouseMove may have left the wait cursor on because the pointer was outside this
  // modal screen; it must not stay on after the screen.
  if (m_bModal && shell.HasMouseTask()) shell.SetWaitCursor(false);
  CGestionInt::UnregisterInterface(m_nId);
}

// Needs m_pRoot, which Init creates just before the call. The answer is true even for a missing or
// looping file, so it does not tell whether widgets were made.
bool CWidgetInterface::Parse(const char* templateName) {
  CStrn file = CGestionInt::InterfaceFolder();
  file += "Int";
  file += templateName;
  file += CGestionInt::TemplateExtension();
  // The templates being read, outermost first: a tab page that names one of them (itself, or a
  // template that names it in turn) would be read again without end.
  static std::vector<std::string> reading;
  std::string key = file.GetBuffer();
  for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));  // names are caseless
  if (std::find(reading.begin(), reading.end(), key) != reading.end()) {
    ::Warning("CWidgetInterface::Parse - Template en boucle (nom:%s) !", file.GetBuffer());
    // Take a template A whose tab names A: the inner Parse finds A in the list, leaves its own
    // root without children and answers true, and the outer reading goes on to its end.
    m_pRoot->AfterParse();
    return true;
  }
  reading.push_back(key);
  // Takes the name off the list on every way out, so the same template can be read again later.
  // Nested readings end in reverse order, which makes the last entry the right one to remove.
  struct Done {
    std::vector<std::string>& list;
    ~Done() { list.pop_back(); }
  } done{reading};
  if (!CParse::Load(file)) {
    // The empty screen still runs, so that its keys can close it.
    ::Warning("CWidgetInterface::Parse - Template non trouv\xE9 (nom:%s) !", file.GetBuffer());
  }
  ui::TemplateContents contents = ui::ReadTemplate(*this, file);
  // The flag is only raised here, never cleared, and Init tests it after Parse to decide whether
  // the screen gets a background.
  if (contents.isVirtual) m_bVirtual = 1;
  for (const ui::TemplateDefinition& definition : contents.definitions) MakeDefinition(definition);
  m_pRoot->AfterParse();
  return true;
}

void CWidgetInterface::MakeDefinition(const ui::TemplateDefinition& definition) {
  // MAIN describes the root itself, so its arguments go to the existing widget and no child is
  // made.
  if (definition.kind == "MAIN") {
    m_pRoot->ParseParams(definition.arguments);
    return;
  }
  const ui::WidgetFactory* factory = ui::FindWidgetKind(definition.kind);
  CWidgetObjet* widget = factory ? (*factory)(GetSoundSession()) : nullptr;
  // A kind without a factory costs only that one widget: it is traced with its template line and
  // the rest of the screen is still built.
  if (!widget) {
    Trace("CWidgetInterface::Parse - %s : type %s ignor\xE9 (ligne %u)\n",
          m_TemplateName.GetBuffer(), definition.kind.c_str(), definition.line);
    return;
  }
  // Attached before its arguments are read, so ParseParams and AfterParse run on a widget that is
  // already in the tree.
  m_pRoot->AddChild(widget);
  widget->ParseParams(definition.arguments);
  widget->AfterParse();
}

bool CWidgetInterface::Init() {
  // With m_nResolution at 800, the interface size is 800 during the building and OnInit, then goes
  // back to ScreenWidth below; with -1 neither call is made. An early return added between the two
  // would leave the size switched for the other screens.
  const bool switched = m_nResolution != -1;
  if (switched) CGestionInt::OnResolutionChange(m_nResolution);
  // DoModal sets m_bBuilt after a run, so a later modal run keeps the tree and the background as
  // they are.
  if (m_bBuilt) {
    OnInit();
  } else {
    m_pRoot = new CWidgetObjet(GetSoundSession());
    Parse(m_TemplateName);
    if (!m_bVirtual) {
      VX_ASSERT_MSG(DisplayExists(), "no display");
      m_pBackground = std::make_unique<Vexagen::CDirectDrawSurface>();
      m_pBackground->Initialize(uint32_t(CGestionInt::Width()), uint32_t(CGestionInt::Height()),
                                ScreenPixelFormat, Vexagen::BackBuffer.Flags());
    }
    m_pRoot->SetParentReceiver(this);
    OnInit();
    ui::IInterfaceShell& shell = ui::InterfaceShell();
    if (!m_bVirtual && m_bModal && shell.HasMouseTask()) {
      int32_t x = 0, y = 0;
      shell.GetMousePosition(x, y);
      // Sets the first cursor whatever it was before; after that, OnMouseMove changes it only when
      // it disagrees with the pointer's place.
      shell.SetWaitCursor(!m_pRoot->HitTest(x, y));
    }
  }
  if (switched) CGestionInt::OnResolutionChange(ScreenWidth);
  // Drops the old rollover, then plays a move at the current position, so that a widget under a
  // pointer at rest gets its event without waiting for a real move.
  ResetRollover();
  PointerRefresh();
  return true;
}

int CWidgetInterface::Run() {
  // Set before Update at each run, because the checks belong to the widget class as a whole and
  // another screen's Run may have left other values.
  CWidgetObjet::SetFrameChecks(!m_bInputDisabled, !m_bInputDisabled);
  if (m_pRoot) m_pRoot->Update();
  return OnRun();
}

bool CWidgetInterface::Render() {
  VX_ASSERT_MSG(DisplayExists(), "no display");
  return OnRender(Vexagen::BackBuffer);
}

bool CWidgetInterface::OnRender(Vexagen::CDirectDrawSurface& surface) {
  if (!m_pRoot) return true;
  // Write access is asked for in the flags before Lock and masked off again once the pixels are
  // drawn. The null argument of each Render call marks the pass: no device context for pixels, no
  // surface for texts.
  surface.SetFlags(surface.Flags() | IMAGE_LOCK_WRITE);
  surface.Lock(0);
  m_pRoot->Render(&surface, nullptr);
  surface.SetFlags(surface.Flags() & IMAGE_UNLOCK_MASK);
  surface.Unlock();
  // The surface must be unlocked by now, as DirectDraw gives no device context for a locked one.
  // If none is given, the texts are left out of this frame and the answer is still true.
  if (platform::DeviceContext* dc = surface.GetDC()) {
    m_pRoot->Render(nullptr, dc);
    surface.ReleaseDC(dc);
  }
  return true;
}

// Each handler made here answers false, meaning not handled, while input is disabled or there is
// no root; otherwise the root's answer is reduced to true or false.
#define VX_SCREEN_INPUT(Name, A, B)                               \
  bool CWidgetInterface::Name(int A, int B, uint32_t modifiers) { \
    if (m_bInputDisabled || !m_pRoot) return false;               \
    return m_pRoot->Name(A, B, int32_t(modifiers)) != 0;          \
  }
VX_SCREEN_INPUT(OnKeyUp, key, character)
VX_SCREEN_INPUT(OnKeyDown, key, character)
VX_SCREEN_INPUT(OnLButtonDown, x, y)
VX_SCREEN_INPUT(OnMButtonDown, x, y)
VX_SCREEN_INPUT(OnRButtonDown, x, y)
VX_SCREEN_INPUT(OnLButtonUp, x, y)
VX_SCREEN_INPUT(OnMButtonUp, x, y)
VX_SCREEN_INPUT(OnRButtonUp, x, y)
#undef VX_SCREEN_INPUT

bool CWidgetInterface::OnMouseMove(int x, int y, uint32_t modifiers) {
  if (m_bInputDisabled || !m_pRoot) return false;
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (!m_bModal || !shell.HasMouseTask()) return m_pRoot->OnMouseMove(x, y, int32_t(modifiers));
  // Taken before the tree sees the move, then compared with where the pointer ended up. Wait
  // cursor on and pointer inside (true == true) gives the normal cursor; off and outside (false ==
  // false) gives the wait cursor. In the two other cases the cursor is already right and the shell
  // is not called.
  const bool wasWaiting = shell.IsWaitCursor();
  const bool answer = m_pRoot->OnMouseMove(x, y, int32_t(modifiers)) != 0;
  const bool inside = m_pRoot->IsPointerInside();
  // The wait cursor outside the modal screen, the normal one inside.
  if (wasWaiting == inside) shell.SetWaitCursor(!inside);
  return answer;
}

uint8_t CWidgetInterface::DoModal() {
  m_bModal = 1;
  HideBubble();
  // m_bBuilt is set only after this call, so the first run builds the tree and the next ones reuse
  // it.
  const uint8_t result = ui::InterfaceShell().AddTask(this, false, true, true);
  ResetRollover();
  m_bBuilt = 1;
  return result;
}

uint8_t CWidgetInterface::AddTask(bool super) {
  // Cleared because the same object may have run as modal before, and OnMouseMove would go on
  // managing the wait cursor.
  m_bModal = 0;
  return ui::InterfaceShell().AddTask(this, super, false, true);
}

void CWidgetInterface::RemTask() { ui::InterfaceShell().RemTask(this); }

void CWidgetInterface::Enable(bool on) {
  // m_bHidden is the reverse of the `on` state, so different values mean there is nothing to do:
  // on = true with m_bHidden = 0 returns, with m_bHidden = 1 goes on.
  if (m_bHidden != uint8_t(on)) return;
  if (!on) {
    // The move is sent while the screen is still active, before input is suspended.
    PointerAway();
    m_bPaused = 1;
    m_bHidden = 1;
    SuspendInput();
  } else {
    m_bPaused = 0;
    m_bHidden = 0;
    ResumeInput();
    PointerRefresh();
    HideBubble();
  }
}

void CWidgetInterface::SetBusy(bool on) {
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  if (shell.HasMouseTask()) shell.SetWaitCursor(on);
  // This is the flag SetDisabled writes too, so SetBusy(false) also lifts an earlier
  // SetDisabled(true).
  m_bInputDisabled = on;
}

void CWidgetInterface::DetachAll() {
  if (!m_pRoot) return;
  // Takes the head afresh each turn, since RemoveChild changes the list; the loop ends because
  // each call unlinks that head.
  while (CNode* node = m_pRoot->GetChildren().GetHead())
    m_pRoot->RemoveChild(static_cast<CWidgetObjet*>(node));
}

void CWidgetInterface::ClearBackground() {
  if (m_pBackground) Vexagen::Clear(*m_pBackground, CColor32(0));
}

void CWidgetInterface::ResetRollover() {
  // Unlike the destructor, this does not compare roots, so a rollover widget of another screen is
  // left as well.
  if (CWidgetObjet* widget = Widgets().rolloverWidget) widget->RolloverLeave();
}

void CWidgetInterface::HideBubble() {
  if (Widgets().bubbleOwner || CGestionInt::GetBubble().shown) CWidgetObjet::HideBubble();
}

void CWidgetInterface::PointerRefresh() {
  int32_t x = 0, y = 0;
  ui::InterfaceShell().GetMousePosition(x, y);
  OnMouseMove(x, y, 0);
}

void CWidgetInterface::PointerAway() {
  if (!m_pRoot) return;
  const WidgetPoint p = m_pRoot->GetPointerPosition();
  // Each coordinate goes back by 100, or becomes 100 when it is 100 or less: (640, 50) gives (540,
  // 100). The move passes through OnMouseMove, so it is dropped while input is disabled.
  OnMouseMove(p.x > 100 ? p.x - 100 : 100, p.y > 100 ? p.y - 100 : 100, 0);
}

void CWidgetInterface::SetRightToLeft(uint8_t on) {
  if (m_bRightToLeft == on) return;
  m_bRightToLeft = on;
  if (m_pRoot) m_pRoot->SetRightToLeft(on);
}

CWidgetBouton* CWidgetInterface::CreateBouton(
    const char* name, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
    uint8_t applyText, const char16_t* text, int32_t textId, int32_t red, int32_t green,
    int32_t blue, const char* fontName, int32_t size, uint8_t loadFontFile, uint8_t bold,
    uint8_t italic, uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
    uint8_t shadow, uint8_t outline, int32_t alignment, const char* normal, const char* pressed,
    const char* disabled, const char* icon, const char* disabledIcon, uint8_t autoRepeat,
    uint8_t multiLine, int32_t margin) {
  // The widget comes back without a parent, and the caller holds the only pointer to it until
  // AddWidget takes it. The two functions below work the same way.
  auto* button = new CWidgetBouton(GetSoundSession());
  button->SetPlacement(name, id, x, y, width, height);
  button->Configure(applyText, text, textId, red, green, blue, fontName, size, loadFontFile, bold,
                    italic, underline, strikeout, antialiased, quiet, shadow, outline, alignment,
                    normal, pressed, disabled, icon, disabledIcon, autoRepeat, multiLine, margin);
  return button;
}

CWidgetStatique* CWidgetInterface::CreateStatique(
    const char* name, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
    uint8_t applyText, const char16_t* text, int32_t textId, int32_t red, int32_t green,
    int32_t blue, const char* fontName, int32_t size, uint8_t loadFontFile, uint8_t bold,
    uint8_t italic, uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
    uint8_t shadow, uint8_t outline, int32_t alignment, const char* bitmap, const char* icon,
    int32_t options, uint8_t multiLine, int32_t margin) {
  auto* label = new CWidgetStatique(GetSoundSession());
  label->SetPlacement(name, id, x, y, width, height);
  label->Configure(applyText, text, textId, red, green, blue, fontName, size, loadFontFile, bold,
                   italic, underline, strikeout, antialiased, quiet, shadow, outline, alignment,
                   bitmap, icon, options, multiLine, margin);
  return label;
}

CWidgetStatiqueMultiHyper* CWidgetInterface::CreateStatiqueMultiHyper(
    const char* name, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
    uint8_t applyText, const char16_t* text, int32_t textId, int32_t red, int32_t green,
    int32_t blue, const char* fontName, int32_t size, uint8_t loadFontFile, uint8_t bold,
    uint8_t italic, uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
    uint8_t shadow, uint8_t outline, int32_t alignment, const char* bitmap, int32_t options,
    int32_t margin, uint8_t transparent, int32_t backRed, int32_t backGreen, int32_t backBlue,
    int32_t linkRed, int32_t linkGreen, int32_t linkBlue, int32_t pressedRed, int32_t pressedGreen,
    int32_t pressedBlue, int32_t visitedRed, int32_t visitedGreen, int32_t visitedBlue,
    uint8_t underlineLinks) {
  auto* paragraph = new CWidgetStatiqueMultiHyper(GetSoundSession());
  paragraph->SetPlacement(name, id, x, y, width, height);
  // The colours go in red, green, blue order for text, background, links, pressed links and
  // visited links. All are int32_t, so a swapped pair would still compile.
  paragraph->Configure(applyText, text, textId, red, green, blue, fontName, size, loadFontFile,
                       bold, italic, underline, strikeout, antialiased, quiet, shadow, outline,
                       alignment, bitmap, options, margin, transparent, backRed, backGreen,
                       backBlue, linkRed, linkGreen, linkBlue, pressedRed, pressedGreen,
                       pressedBlue, visitedRed, visitedGreen, visitedBlue, underlineLinks);
  return paragraph;
}
