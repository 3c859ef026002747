// The start of the program.
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Config.h"
#include "app/Locale.h"
#include "app/ResidentTasks.h"
#include "common/BigFile.h"
#include "common/Catalog.h"
#include "common/File.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "common/System.h"
#include "framework/Application.h"
#include "framework/Cpu.h"
#include "meshd3d/MeshD3D.h"
#include "meshsoft/MeshSoft.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"
#include "raster/RasterState.h"
#include "render/Display.h"
#include "world/ImageFile.h"

namespace {

// The name every copy of the game marks itself with, so a second copy can see the first.
const char kInstanceName[] = "_WENDRIK_";
// The program's file: its folder is the working folder, its App Paths entry the installation.
const char kExeName[] = "DEMO_WENDRIK.EXE";
const char kDisplayFailure[] = "Could not initialize display:\nApplication aborted...";
const char kDiscLabel[] = "WENDRIK";

// The install catalog's texts, with the built-in text used when the catalog or the entry is
// missing.
enum : int32_t {
  TEXT_NO_INSTALLATION = 100,
  TEXT_NO_CDROM = 101,
  TEXT_INSERT_DISC = 102,
  TEXT_DVD = 103,
};
const char kNoInstallation[] = "Could not locate game installation:\nApplication aborted...";
const char kNoCdRom[] = "Could not find CD-ROM drive:\nApplication aborted...";
const char16_t kInsertDisc[] = u"Please insert\nWendrik CD \nin your CD player";
const char16_t kDvd[] = u"DVD install type not yet supported:\nApplication aborted...";

std::unique_ptr<CCatalog>& InstallCatalog() {
  static std::unique_ptr<CCatalog> catalog;
  return catalog;
}

// The install catalog of the current locale; none when it cannot be read.
void LoadInstallCatalog() {
  auto catalog = std::make_unique<CCatalog>();
  if (catalog->Load(CApp::GetCatalogPath() + "Install.cat"))
    InstallCatalog() = std::move(catalog);
  else
    InstallCatalog().reset();
}

bool InstallText(int32_t id, CStrnW& text) {
  return InstallCatalog() && InstallCatalog()->GetString(id, text);
}

// A fatal start-up exit with an install text, or with its built-in text.
[[noreturn]] void InstallFatal(int32_t id) {
  CStrnW text;
  if (InstallText(id, text)) CApp::FatalExitW(1, u"%s", text.GetBuffer());
  switch (id) {
    case TEXT_NO_CDROM:
      CApp::FatalExit(1, "%s", kNoCdRom);
    case TEXT_DVD:
      CApp::FatalExitW(1, u"%s", kDvd);
    default:
      CApp::FatalExit(1, "%s", kNoInstallation);
  }
}

CStrnW InsertDiscText() {
  CStrnW text;
  if (!InstallText(TEXT_INSERT_DISC, text)) text = kInsertDisc;
  return text;
}

// The folder part of the program's full path, with its trailing backslash.
bool WorkingFolder(CStrn& folder) {
  char buffer[1024];
  if (!GetFullDirectory(kExeName, buffer, sizeof buffer)) return false;
  folder = buffer;
  return true;
}

// Step 13: the sound device and the stream channels; their absence is only traced.
void StartSound() {
  IAppSound& sound = AppSound();
  const bool none = CApp::SoundDriver == "_none_";
  const bool initialized =
      sound.Initialize(float(CApp::ReadMinDist()) * 0.01f, float(CApp::ReadMaxDist()) * 0.01f,
                       float(CApp::ReadRolloff()) * 0.1f);
  bool ready = initialized;
  if (initialized && !none) {
    std::vector<std::string> devices = sound.DeviceNames();
    int index = 0;  // also for an empty or unknown name
    for (size_t i = 0; i < devices.size(); ++i)
      if (CApp::SoundDriver == devices[i].c_str()) {
        index = int(i);
        break;
      }
    ready = !devices.empty() && sound.OpenDevice(index, true);
    if (ready) {
      if (CApp::SoundDriver.IsEmpty()) {
        CApp::SoundDriver = devices[size_t(index)].c_str();
        CApp::WriteProfileString("Sound", "sound drv", CApp::SoundDriver, false);
      }
      sound.SetReverseStereo(CApp::ReverseStereo);
    }
  }
  if (!ready) Trace("INFO: pas de gestionnaire de son...\n");
  if (!sound.InitializeStreams()) Trace("INFO: pas de gestionnaire de stream audio...\n");
}

// Step 14: the interface manager with its templates, catalog and font.
void StartInterface() {
  const CStrn folder = CApp::GetDataPath(CApp::PATH_INTERFACE);
  const CStrn catalog = CApp::GetCatalogPath() + "Wendrik.cat";
  CStrn font;
  int32_t size = 0;
  CApp::GetFont(CApp::FONT_INTERF, font, size);
  IGestionInt& gestionInt = AppGestionInt();
  gestionInt.Init(folder, ".txt", folder, catalog, font, size);
  if (CurrentLocale >= 0 && CurrentLocale < CLocale::kCount && CLocale::IsRTLReading(CurrentLocale))
    gestionInt.SetRightToLeft(true);
}

}  // namespace

void CApp::RegisterRoot(const char* folder) {
  CStrn root;
  AddTrailingBackslash(folder, root);
  if (root.IsEmpty()) root = "\\";
  const int32_t count = CFile::GetRootList().GetCount();
  for (int32_t channel = 0; channel < count; ++channel)
    if (CFile::GetRoot(channel) == root) return;
  CFile::AddRoot(root);
  if (CFile::IsBigFileEnabled() && uint32_t(count) < CBigFile::CHANNEL_COUNT &&
      CBigFile::FindChannel(uint32_t(count)) == nullptr)
    CBigFile::CreateChannel(uint32_t(count));
}

bool CApp::Init(Vexagen::CApplication& application) {
  Trace("INFO: CPU = %s - %u MHz\n", Vexagen::CpuName(), Vexagen::CpuMHz());
  // The software rasterizer picks its routines by the processor the framework identified, and
  // the mesh renderer's software family draws whenever the display draws in software.
  SetRasterFeatureSource([] { return Vexagen::CpuFeatures; });
  meshsoft::RegisterSoftDrawers();
  meshd3d::RegisterD3DDrawers();
  // A second copy ends quietly: the first one already shows the game.
  if (IsAlreadyRunning(kInstanceName)) application.ExitApplication(0);
  GetHostPlatform();
  InstallInputRouter(2.0f);
  AppTimer.tickCallback = Vexagen::CFunctionCallback<Vexagen::CTimer&>(CApp::Run);
  ConfigFolder = "System";

  // Where the game is installed and where its data disc is.
  CStrn working;
  if (!WorkingFolder(working)) FatalExit(1, "%s", kNoInstallation);
  const bool fromCd = IsCdDrive(working);
  const bool volatileStart = fromCd || IsRemovableDrive(working);
  if (volatileStart) {
    if (fromCd)
      Trace("INFO: lancement depuis CD/DVD: install volatile suppos\xE9:\n");
    else
      Trace("INFO: lancement depuis unit\xE9 amovible: install volatile suppos\xE9:\n");
    Trace("      \"%s\"\n", working.GetBuffer());
    InstallPath = working;
    DiscPath = working;
    RegisterRoot(InstallPath);
    LoadConfig();
  } else {
    char appPath[1024];
    if (RegGetAppPath(kExeName, appPath, sizeof appPath) && appPath[0] != 0)
      AddTrailingBackslash(appPath, InstallPath);
    else
      InstallPath = working;
    RegisterRoot(InstallPath);
    char cdRoot[8];
    if (!FindCdDrive(cdRoot)) {
      LoadConfig();
      LoadInstallCatalog();
      InstallFatal(TEXT_NO_CDROM);
    }
    char labelled[8];
    DiscPath = FindDriveByVolume(kDiscLabel, labelled, true) ? labelled : cdRoot;
    RegisterRoot(DiscPath);
    LoadConfig();
  }
  InstallPath.MakeUpper();
  DiscPath.MakeUpper();
  LoadInstallCatalog();

  // The install type against the way the game was started.
  if (volatileStart && InstallType != INSTALL_VOLATILE) InstallFatal(TEXT_NO_INSTALLATION);
  if (!volatileStart && InstallType == INSTALL_VOLATILE) {
    if (!WorkingFolder(working)) InstallFatal(TEXT_NO_INSTALLATION);
    InstallPath = working;
    Trace("INFO: install volatile: \"%s\"\n", InstallPath.GetBuffer());
    InstallPath.MakeUpper();
    ValidateNewCD();
  }
  if (InstallType == INSTALL_FLAT || InstallType == INSTALL_VOLATILE) DiscPath = InstallPath;
  if (InstallType == INSTALL_CD) {
    const CStrnW prompt = InsertDiscText();
    while (!IsDataDiscPresent(kDiscLabel))
      if (WarningBoxW(u"%s", prompt.GetBuffer()) != platform::IDOK) return false;
    ValidateNewCD();
  }
  if (InstallType == INSTALL_DVD) InstallFatal(TEXT_DVD);

  IAppDisplay* display = AppServices().display;
  if (display == nullptr || !EnumDisplayDrivers() ||
      !display->Open(DisplayDriver, Width, Height, FullScreen, "Demo_Wendrik", 1, 0))
    FatalExit(1, "%s", kDisplayFailure);
  display->SetWindowIconBig();

  StartSound();
  StartInterface();
  AddStartTasks();

  CSaver::SetVersion(4, 49);
  InstallSaveScreenshots();
  if (InstallType == INSTALL_CD || InstallType == INSTALL_DVD) SetupVoices();

  AppActive = 1;
  AppTimer.StartNow();
  if (platform::CurrentOptions().noLogos)
    Trace("INFO: start-up videos not played (--no-logos)\n");
  else
    PlayLogos();
  return true;
}

void CApp::AddStartTasks() {
  AddTask(new CMasterInputTask, false, false, true);
  AddTask(NewMouseTask(), true, false, true);
  AddTask(new CBulleTask, true, false, true);
}

void CApp::PlayLogos() {
  Trace("PLAY logo\n");
  // The logos are centred on the screen in use: on a 640 x 480 display the offsets of an
  // 800 x 600 screen would cut off their right and bottom edges.
  IAppDisplay* display = AppServices().display;
  const bool small = display != nullptr && display->Width() == 640;
  std::unique_ptr<IAppMovie> player =
      AppVideo().CreatePlayer(small ? 640 : 800, small ? 480 : 600, 640, 480);
  CStrn font;
  int32_t size640 = 0, size800 = 0;
  GetFontSizes(FONT_MOVIE, font, size640, size800);
  const int32_t size = display != nullptr && display->Width() == 800 ? size800 : size640;
  const CStrn movies = GetMoviesPath();
  const CStrn catalogs = GetCatalogPath();
  const char* const names[] = {"vexa", "bink"};
  for (const char* name : names) {
    const bool first = name == names[0];
    if (first) Trace("PLAY logo %s \n", name);
    // A video that cannot be opened is skipped (the player has warned).
    const bool opened =
        player && player->Init(movies, name, 0x8000, catalogs, movies, font, size, 15, 1);
    if (first) Trace("debut PLAY logo \n");
    if (opened) player->Run();
    if (first) Trace("fin PLAY logo \n");
  }
  if (player) player->Close();
  player.reset();
  Trace("fini PLAY logo\n");
}

bool CApp::CheckCD() {
  if (IsDataDiscPresent(nullptr)) return true;
  const CStrnW prompt = InsertDiscText();

  CStrn folder = GetDataPath(PATH_SCREENS);
  IAppDisplay* display = AppServices().display;
  folder += display != nullptr && display->Width() != 640 ? "800x600\\" : "640x480\\";
  GTask* cover = AppScreenTasks().Create(folder, "Couv", false, false, false, true);
  if (cover) AddTask(cover, true, false, true);
  CMouseTask* mouse = FindMouseTask();
  if (mouse == nullptr) {
    mouse = NewMouseTask();
    AddTask(mouse, true, false, true);
    Trace(
        "** WARNING: CAPP::CheckCD() : t\xE2"
        "che 'Mouse' inexistante...\n");
  }

  bool found;
  while (!(found = IsDataDiscPresent(kDiscLabel))) {
    mouse->visible = true;
    const int answer = AppGestionInt().MessageBoxModal("c8msb", prompt.GetBuffer(), 130);
    mouse->visible = false;
    if (answer == 0) break;
  }

  if (cover) {
    RemTask(cover);
    delete cover;
  }
  ShowCover(false);
  char label[64];
  if (found || GetVolumeName(DiscPath, label, sizeof label)) ValidateNewCD();
  return found;
}
