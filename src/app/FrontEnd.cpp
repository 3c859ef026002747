#include "app/FrontEnd.h"

#include <algorithm>
#include <string>

#include "app/App.h"
#include "app/Config.h"
#include "app/MusicTask.h"
#include "app/ResidentTasks.h"
#include "common/Log.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "sound/SndStream.h"
#include "ui/screens/Accueil.h"
#include "ui/screens/AlbumScreen.h"
#include "ui/screens/IntAccueil.h"
#include "ui/screens/IntLoad.h"
#include "ui/screens/IntOptionsSimples.h"

namespace {

// The front end's music task, added as a super task; removed and deleted with this object unless
// the shell's shutdown has already deleted it.
class CFrontMusic : public ui::IFrontMusic {
 public:
  explicit CFrontMusic(CMusicTask* task) : m_pTask(task), m_nId(task->m_nId) {}
  ~CFrontMusic() override {
    if (CApp::FindTaskById(m_nId) != m_pTask) return;
    CApp::RemTask(m_pTask);
    delete m_pTask;
  }
  void Stop() override { m_pTask->Stop(); }
  bool Finished() override { return m_pTask->IsFinished(); }

 private:
  CMusicTask* m_pTask;
  int32_t m_nId;
};

// Modal screens live on the heap: when the program ends during a modal run, the shell's shutdown
// deletes every task of the modal stack, and the run that made the screen never returns.

class CAppAccueilHost : public ui::IAccueilHost {
 public:
  CAppAccueilHost() : m_Archive(CConfig::GetDataPath(CConfig::PATH_ARCHIVE)) {}

  ui::CLoginAnswer RunLogin(int32_t initialUser) override {
    auto screen = std::make_unique<CIntLogin>("Login", initialUser, 1);
    const uint8_t result = screen->DoModal();
    return {result, screen->GetUser()};
  }
  ui::CMenuAnswer RunMenu(int32_t user, int32_t quest) override {
    const bool valid = CApp::ValidateCurrentUserFolder();
    auto screen =
        std::make_unique<CIntAccueil>("Accueil", user, quest, m_Archive, valid, CConfig::Escroc);
    const uint8_t result = screen->DoModal();
    return {result, screen->GetQuest(), screen->IsFinishedGame(), screen->GetChoice()};
  }
  // Front-end mode: the sound device and the display driver can be chosen too.
  int32_t RunOptions() override {
    return std::make_unique<CIntOptionsSimples>("OptionsSimples", true)->DoModal();
  }
  ui::CLoadAnswer RunLoad(int32_t user, int32_t quest) override {
    auto screen = std::make_unique<CIntLoad>("Load", user, quest, m_Archive);
    const uint8_t result = screen->DoModal();
    return {result, screen->GetSelectedSlot()};
  }
  std::unique_ptr<ui::IAlbumScreen> CreateAlbum() override {
    CStrn font;
    int32_t size640 = 0, size800 = 0;
    CConfig::GetFontSizes(CConfig::FONT_GAMEDB, font, size640, size800);
    return std::make_unique<ui::CAlbumScreen>(CConfig::GetDataPath(CConfig::PATH_BASEJEU), font,
                                              size800, CConfig::GetCatalogPath());
  }
  std::unique_ptr<ui::IFrontMusic> StartMusic(const char* folder, const char* name,
                                              int32_t volume) override {
    // Only on the sound device in use, with the stream channels ready.
    const std::vector<std::string> devices = AppSound().DeviceNames();
    const std::string driver = CConfig::SoundDriver.GetBuffer();
    if (std::find(devices.begin(), devices.end(), driver) == devices.end()) return nullptr;
    if (!CSndStream::IsInitialized()) return nullptr;
    auto* task = new CMusicTask(folder, name, volume);
    CApp::AddTask(task, true, false, true);
    return std::make_unique<CFrontMusic>(task);
  }
  int32_t VolumeGeneral() override { return CConfig::VolumeGeneral; }
  int32_t VolumeMusic() override { return CConfig::VolumeMusic; }
  const char* ArchiveFolder() override { return m_Archive.GetBuffer(); }
  void ShowCursor(bool show) override {
    if (CMouseTask* mouse = FindMouseTask()) mouse->visible = show;
  }
  CImage* BackBuffer() override {
    IAppDisplay* display = AppServices().display;
    if (display == nullptr || !display->Exists()) return nullptr;
    return &display->BackBuffer();
  }
  bool IsR5G6B5() override {
    IAppDisplay* display = AppServices().display;
    if (display == nullptr || !display->Exists()) return true;
    return display->PixelFormat().GetId() == PFID_R5G6B5;
  }

 private:
  CStrn m_Archive;
};

// The shell's view of the sequencer: the quest a new game starts with is its second user.
class CFrontEnd : public IAccueil {
 public:
  explicit CFrontEnd(int user) : m_pAccueil(std::make_unique<ui::CAccueil>(m_Host, user, true)) {}
  int RunModal() override { return m_pAccueil->RunModal(); }
  int ChosenUser() override { return m_pAccueil->User(); }
  int SecondUser() override { return m_pAccueil->Quest(); }
  int ChosenSlot() override { return m_pAccueil->Slot(); }

 private:
  CAppAccueilHost m_Host;
  std::unique_ptr<ui::CAccueil> m_pAccueil;
};

}  // namespace

std::unique_ptr<IAccueil> CreateFrontEnd(int user) { return std::make_unique<CFrontEnd>(user); }
