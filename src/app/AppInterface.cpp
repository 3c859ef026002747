/*
 * Connects the interface toolkit to the program's tasks, mouse and display. One adapter answers
 * the toolkit's calls through CApp and the current mouse task; the other passes the program's
 * interface-manager calls to the static CGestionInt. Neither holds data of its own, so the state
 * lives in CApp, the mouse task and CGestionInt. Start-up runs InstallInterface first, then opens
 * the display, then calls Init, which takes the display's pixel format for the sprite sets.
 */
#include "app/AppInterface.h"

#include <memory>

#include "app/App.h"
#include "app/AppOptions.h"
#include "app/ResidentTasks.h"
#include "render/Sprite.h"
#include "ui/screens/OptionsServices.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/MessageBox.h"

namespace {

class CAppInterfaceShell : public ui::IInterfaceShell {
 public:
  GTask* FindTaskById(int32_t id) override { return CApp::FindTaskById(id); }
  GTask* FindModalTaskById(int32_t id) override { return CApp::FindModalTaskById(id); }
  uint8_t AddTask(GTask* task, bool super, bool modal, bool exitOnFailure) override {
    return CApp::AddTask(task, super, modal, exitOnFailure);
  }
  void RemTask(GTask* task) override { CApp::RemTask(task); }
  bool HasMouseTask() override { return Mouse() != nullptr; }
  bool IsWaitCursor() override {
    CMouseTask* mouse = Mouse();
    return mouse && mouse->waiting;
  }
  void SetWaitCursor(bool on) override {
    if (Mouse()) CApp::SetWaitCursor(on);
  }
  void GetMousePosition(int32_t& x, int32_t& y) override {
    int ix = 0, iy = 0;
    CApp::GetMousePosition(ix, iy);
    x = ix;
    y = iy;
  }
  int32_t CursorHeight() override {
    CMouseTask* mouse = Mouse();
    return mouse ? mouse->cursorHeight : 0;
  }
  void SetCursor(int32_t kind) override {
    if (Mouse()) CApp::SetCursor(kind);
  }
  void ShowMouse(bool on) override {
    if (CMouseTask* mouse = Mouse()) mouse->SetVisible(on);
  }
  void CreateCursorSprite(const char* name, int32_t id) override {
    CMouseTask* mouse = Mouse();
    if (mouse && mouse->sprites) mouse->sprites->CreateSprite(name, id, nullptr);
  }
  void DeleteCursorSprite(int32_t id) override {
    CMouseTask* mouse = Mouse();
    if (!mouse || !mouse->sprites) return;
    auto* gone = static_cast<CSpriteE*>(mouse->sprites->m_Sprites.FindById(id));
    if (!gone) return;
    // The cursor never keeps drawing a sprite that is deleted under it.
    if (mouse->sprite == gone) {
      // Dropping the pointer before DeleteSprite keeps the cursor from holding a deleted sprite,
      // and with kind at -1 SetCursor does not find the old kind still in force.
      mouse->sprite = nullptr;
      mouse->kind = -1;
      mouse->SetCursor(CURSOR_ACTIVE);
    }
    mouse->sprites->DeleteSprite(gone);
  }
  void DrawCursorSprite(int32_t id, CImage& target, int32_t x, int32_t y) override {
    CMouseTask* mouse = Mouse();
    if (!mouse || !mouse->sprites) return;
    auto* sprite = static_cast<CSpriteE*>(mouse->sprites->m_Sprites.FindById(id));
    if (!sprite) return;
    // The flag and position stay on the shared sprite after the draw, so each call sets all three
    // again.
    sprite->m_bUseBankPos = false;
    sprite->m_nX = x;
    sprite->m_nY = y;
    sprite->Draw(target, SPR_CURRENT_FRAME);
  }

 private:
  // Looked up on each call and not kept, because the mouse task can be missing at first and added
  // later, as CApp::CheckCD does. Callers must test for null.
  static CMouseTask* Mouse() { return FindMouseTask(); }
};
CAppInterfaceShell interfaceShell;

class CAppGestionInt : public IGestionInt {
 public:
  // The shell's -1 is the display's width; the format is that of the sprite sets built next.
  void OnResolutionChange(int code, const CPixelFormat& format) override {
    CGestionInt::SetPixelFormat(format);
    CGestionInt::OnResolutionChange(code);
  }
  // Start-up calls this once the display is open: the sprite sets follow its pixel format.
  bool Init(const char* folder, const char* extension, const char* folder2, const char* catalogFile,
            const char* fontName, int fontSize) override {
    if (IAppDisplay* display = AppServices().display)
      CGestionInt::SetPixelFormat(display->PixelFormat());
    CGestionInt::Init(folder, extension, folder2, catalogFile, fontName, fontSize);
    return true;
  }
  void SetRightToLeft(bool on) override { CGestionInt::SetRightToLeft(on ? 1 : 0); }
  void Exit() override { CGestionInt::Exit(); }
  // The interface's own box; without its template (no interface installed) the system's box asks
  // instead, so a question can always be answered.
  int MessageBoxModal(const char* templateName, const char16_t* text, int style) override {
    if (!CWidgetMessageBox::TemplateExists(templateName))
      return IGestionInt::MessageBoxModal(templateName, text, style);
    // The temporary owns the box until DoModal has returned, then frees it. CApp::CheckCD takes an
    // answer of 0 as giving up and looks for the disc again on any other.
    return std::make_unique<CWidgetMessageBox>(templateName, text, style)->DoModal();
  }
};
CAppGestionInt gestionInt;

}  // namespace

IGestionInt& InterfaceManagerService() { return gestionInt; }

void InstallInterface() {
  // Unlike the manager below, both shells replace whatever was installed before, so a test with
  // its own shell must set it after this call.
  ui::SetInterfaceShell(&interfaceShell);
  ui::SetOptionsShell(&OptionsShellService());
  CAppServices& services = AppServices();
  if (services.gestionInt == nullptr) services.gestionInt = &gestionInt;
}
