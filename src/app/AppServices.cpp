#include "app/AppServices.h"

#include "app/App.h"
#include "framework/GTask.h"

int IAppSettings::GetInt(const char*, const char*, int defaultValue) { return defaultValue; }

std::string IAppSettings::GetString(const char*, const char*, const char* defaultValue) {
  return defaultValue;
}

// No fade module yet: a fade that is over at once.
std::unique_ptr<IFade16> IAppDisplay::CreateFade16(bool) { return nullptr; }

// The shell's own disc operations; the insert-disc prompt is not there yet.
bool IAppDisc::IsDataDiscPresent(const char* label) { return CApp::IsDataDiscPresent(label); }
bool IAppDisc::CheckCD() { return true; }
bool IAppDisc::ValidateNewCD() { return CApp::ValidateNewCD(); }
bool IAppDisc::LockCD(bool lock) { return CApp::LockCD(lock); }
void IAppDisc::EjectCD() { CApp::EjectCD(); }

void IGestionInt::OnResolutionChange(int, const CPixelFormat&) {}
// Without an interface manager the player is taken to say yes.
int IGestionInt::MessageBoxModal(const char*, const char16_t*, int) { return 1; }

GTask* IScreenTasks::Create(const char*, const char*, bool, bool, bool, bool) { return nullptr; }

GTask* IMouseTasks::Create() { return nullptr; }
void IMouseTasks::SetVisible(GTask&, bool) {}
void IMouseTasks::SetCursor(GTask&, int) {}
void IMouseTasks::SetWaitCursor(GTask&, bool) {}

std::unique_ptr<IAccueil> IGameFactory::CreateAccueil(int) { return nullptr; }

namespace {
CAppServices services;
IAppSettings defaultSettings;
IAppDisc defaultDisc;
IAppSound defaultSound;
IGestionInt defaultGestionInt;
IMouseTasks defaultMouseTasks;
IScreenTasks defaultScreenTasks;
}  // namespace

CAppServices& AppServices() { return services; }
IAppSettings& AppSettings() { return services.settings ? *services.settings : defaultSettings; }
IAppDisc& AppDisc() { return services.disc ? *services.disc : defaultDisc; }
IAppSound& AppSound() { return services.sound ? *services.sound : defaultSound; }
IGestionInt& AppGestionInt() {
  return services.gestionInt ? *services.gestionInt : defaultGestionInt;
}
IMouseTasks& AppMouseTasks() { return services.mouse ? *services.mouse : defaultMouseTasks; }
IScreenTasks& AppScreenTasks() { return services.screens ? *services.screens : defaultScreenTasks; }
