/*
 * Copies the voice files in three passes, driven by a step counter that Run works through a little
 * at each call. A pass goes from the disc check to the listing of the source folder, then one file
 * per call, then on to the next pass or the end. Finish is the common way out and sets the result
 * and the end request, while Render sizes the bar from the copy count alone.
 */
#include "app/CopyVoicesTask.h"

#include <algorithm>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Config.h"
#include "app/ResidentTasks.h"
#include "common/Catalog.h"
#include "common/Log.h"
#include "common/System.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "image/Span16.h"
#include "render/Display.h"

namespace {

constexpr int kPromptStyle = 130;
constexpr int32_t kBarRows = 9;
// Row colours: a base and a step, the middle row lightest.
constexpr int kRowSteps[kBarRows] = {0, 1, 2, 3, 4, 3, 2, 1, 0};

}  // namespace

CCopyVoicesTask::CCopyVoicesTask(const char* sourceFolder, const char* targetFolder,
                                 uint32_t expectedCount)
    : GTask("Copy_Voices_Task", -1, 100, 100),
      m_sSourceFolder(sourceFolder),
      m_sTargetFolder(targetFolder),
      m_nExpectedCount(expectedCount) {}

CCopyVoicesTask::~CCopyVoicesTask() {
  // The shell must let go of the cover before the delete, or its task list would keep a dangling
  // pointer.
  if (m_pCover) {
    CApp::RemTask(m_pCover);
    delete m_pCover;
  }
  m_Files.DeleteAll();
}

bool CCopyVoicesTask::Init() {
  CStrn folder = CConfig::GetDataPath(CConfig::PATH_SCREENS);
  folder += ScreenWidth == 640 ? "640x480\\" : "800x600\\";
  m_pCover = AppScreenTasks().Create(folder, "CouvBar", false, false, false, true);
  if (m_pCover) CApp::AddTask(m_pCover, true, false, true);

  CCatalog catalog;
  // A catalogue that fails to load is only traced: Init still succeeds, and the prompt lacks these
  // two texts.
  if (catalog.Load(CConfig::GetCatalogPath() + "Wendrik.cat")) {
    catalog.GetString(509, m_sPromptBefore);
    catalog.GetString(510, m_sPromptAfter);
  } else {
    Trace("** WARNING: CCopyVoicesCat::Init() : impossible de charger 'wendrik.cat'...\n");
  }
  return true;
}

int CCopyVoicesTask::Run() {
  switch (m_nStep) {
    case 0:
      if (!CApp::IsDataDiscPresent(kDataDiscLabel) && CApp::IsDataDiscPresent(nullptr))
        CApp::EjectCD();
      m_nStep = 1;
      break;
    case 1:
      if (CApp::IsDataDiscPresent(kDataDiscLabel))
        m_nStep = 2;
      else if (AskForDisc(uint32_t(m_nPass)))
        Finish(0);
      break;
    case 2:
      ListFiles(m_sSourceFolder + "*.apc", true, &m_Files);
      m_pCurrentFile = m_Files.GetHead();
      m_nStep = 3;
      break;
    case 3:
      if (!m_pCurrentFile) {
        m_nStep = 4;
        break;
      }
      {
        ++m_nCopiedCount;
        CStrn source = m_sSourceFolder + m_pCurrentFile->GetName();
        CStrn target = m_sTargetFolder + m_pCurrentFile->GetName();
        // Moved on before the copy, so that null at the next call means the pass is over; an empty
        // listing ends it the same way.
        m_pCurrentFile = m_pCurrentFile->GetNext();
        if (!CopyFileNormal(source, target)) {
          Trace(
              "** WARNING: \xE9"
              "chec CCopyVoicesTask::CopyFile(\"%s\", \"%s\")...\n",
              source.GetBuffer(), target.GetBuffer());
          Finish(0);
        }
      }
      break;
    case 4:
      // The count starts at 1, so the end of the third pass makes it 4 and finishes the copy.
      if (++m_nPass == 4) {
        Finish(1);
        break;
      }
      m_nStep = 0;
      m_Files.DeleteAll();
      m_pCurrentFile = nullptr;
      break;
    default:
      break;
  }
  return 1;
}

// Reached on success, refusal and failure alike. The answer to this last prompt is ignored, and
// the end is requested only after it.
void CCopyVoicesTask::Finish(uint8_t result) {
  if (!CApp::IsDataDiscPresent(kDataDiscLabel) && CApp::IsDataDiscPresent(nullptr)) CApp::EjectCD();
  AskForDisc(1);
  m_nResult = result;
  m_bEndRequest = 1;
}

bool CCopyVoicesTask::AskForDisc(uint32_t number) {
  CStrnW text = m_sPromptBefore;
  CStrnW digits;
  digits.Format(u"%u", number);
  text += digits;
  text += u'\n';
  text += m_sPromptAfter;
  CMouseTask* mouse = FindMouseTask();
  if (mouse)
    mouse->visible = true;
  else
    Trace(
        "** WARNING: CCopyVoicesTask::Run () : t\xE2"
        "che souris inexistante...");
  int answer = AppGestionInt().MessageBoxModal("c8msb", text, kPromptStyle);
  if (mouse) mouse->visible = false;
  return answer == 0;
}

bool CCopyVoicesTask::Render() {
  IAppDisplay* display = AppServices().display;
  // Below 4 columns the unsigned subtraction would wrap round to a huge length.
  if (!display || ScreenWidth < 4) return true;
  const uint32_t room = uint32_t(ScreenWidth) - 4;
  // At 640 columns the room is 636, so 50 of 200 files give 159 pixels. An expected count of 0
  // gives a full bar.
  const uint32_t length =
      m_nExpectedCount
          ? std::min(uint32_t(uint64_t(room) * m_nCopiedCount / m_nExpectedCount), room)
          : room;
  const bool r5g6b5 = ScreenPixelFormat.GetId() == PFID_R5G6B5;
  // In both formats the base is red 5 and a step adds 2 to red, so the middle row reaches red 13
  // with no carry between colour fields.
  const uint32_t base = r5g6b5 ? 0x2800 : 0x1400;
  const uint32_t step = r5g6b5 ? 0x1041 : 0x0821;
  const int32_t top = ScreenWidth == 800 ? 580 : 460;
  CImage& back = display->BackBuffer();
  back.Lock(IMAGE_LOCK_WRITE, 0);
  // Only the rows and columns the picture has; a bar of length 0 draws nothing.
  if (back.Pixels() && back.BytesPerPixel() == 2 && back.Width() > 2) {
    const uint32_t count = std::min(length, back.Width() - 2);
    for (int32_t row = 0; row < kBarRows && top + row < int32_t(back.Height()); ++row)
      FillSpan16(reinterpret_cast<uint16_t*>(back.PixelAddress(2, top + row)), count,
                 base + step * uint32_t(kRowSteps[row]));
  }
  back.UnlockAll();
  return true;
}
