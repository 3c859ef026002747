#include "app/AppServices.h"

#include "app/App.h"
#include "app/FrontEnd.h"
#include "common/System.h"
#include "framework/GTask.h"
#include "image/Draw.h"
#include "platform/MessageBox.h"
#include "ui/screens/ScreenTask.h"

// No fade module yet: a fade that is over at once.
std::unique_ptr<IFade16> IAppDisplay::CreateFade16(bool) { return nullptr; }
void IAppDisplay::Clear(uint32_t colour) { ClearImage(BackBuffer(), colour); }

void IGestionInt::OnResolutionChange(int, const CPixelFormat&) {}
bool IGestionInt::Init(const char*, const char*, const char*, const char*, const char*, int) {
  return true;
}
// Without an interface manager the question goes to the system's OK/Cancel box: OK is yes.
int IGestionInt::MessageBoxModal(const char*, const char16_t* text, int) {
  return WarningBoxW(u"%s", text) == platform::IDOK ? 1 : 0;
}

GTask* IScreenTasks::Create(const char* folder, const char* name, bool fade, bool endOnClick,
                            bool endWhenDone, bool redraw) {
  return new CScreenTask(folder, name, fade, endOnClick, endWhenDone, redraw);
}

// The front end over the real screens, whatever builds the game.
std::unique_ptr<IAccueil> IGameFactory::CreateAccueil(int user) { return CreateFrontEnd(user); }

namespace {
CAppServices services;
IAppSound defaultSound;
IGestionInt defaultGestionInt;
IScreenTasks defaultScreenTasks;
IAppVideo defaultVideo;
// The picture tasks draw on the shell's display.
[[maybe_unused]] const bool screenDisplayNamed =
    (ui::SetScreenDisplaySource([]() -> ui::IScreenDisplay* { return services.display; }), true);
}  // namespace

CAppServices& AppServices() { return services; }
IAppSound& AppSound() { return services.sound ? *services.sound : defaultSound; }
IGestionInt& AppGestionInt() {
  return services.gestionInt ? *services.gestionInt : defaultGestionInt;
}
IScreenTasks& AppScreenTasks() { return services.screens ? *services.screens : defaultScreenTasks; }
IAppVideo& AppVideo() { return services.video ? *services.video : defaultVideo; }
