#include "app/AppInterface.h"

#include "app/App.h"
#include "app/Config.h"
#include "app/Locale.h"
#include "ui/widgets/GestionInt.h"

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
    GTask* mouse = Mouse();
    return mouse && AppMouseTasks().IsWaitCursor(*mouse);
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
    GTask* mouse = Mouse();
    return mouse ? AppMouseTasks().CursorHeight(*mouse) : 0;
  }

 private:
  static GTask* Mouse() { return CApp::FindTaskByName("Mouse"); }
};
CAppInterfaceShell interfaceShell;

class CAppGestionInt : public IGestionInt {
 public:
  // The shell's -1 is the display's width; the format is that of the sprite sets built next.
  void OnResolutionChange(int code, const CPixelFormat& format) override {
    CGestionInt::SetPixelFormat(format);
    CGestionInt::OnResolutionChange(code);
  }
  void Exit() override { CGestionInt::Exit(); }
};
CAppGestionInt gestionInt;

}  // namespace

IGestionInt& InterfaceManagerService() { return gestionInt; }

void InstallInterface() {
  ui::SetInterfaceShell(&interfaceShell);
  CAppServices& services = AppServices();
  if (services.gestionInt == nullptr) services.gestionInt = &gestionInt;
  CStrn folder = CConfig::GetDataPath(8);
  CStrn catalog = CConfig::GetCatalogPath();
  catalog += "Wendrik.cat";
  CStrn font;
  int32_t size = 0;
  CConfig::GetFont(2, font, size);
  CGestionInt::Init(folder, ".txt", folder, catalog, font, size);
  if (CLocale::IsRTLReading(CurrentLocale)) CGestionInt::SetRightToLeft(1);
}
