/*
 * Keeps the state that the screens share: the installed shell and sound system, the folders and
 * size of the current resolution, the text catalogue, the ids of the open screens and a single
 * text bubble. Init fills in the folders, font and catalogue and reads the global screen width and
 * pixel format, so these must be set before it runs. Open screens are held by task id only, and
 * SetRightToLeft looks each one up through the shell. ShowBubble builds the bubble, MoveBubble
 * shifts it and HideBubble drops it, while Reset returns the CGestionInt state to its starting
 * values.
 */
#include "ui/widgets/GestionInt.h"

#include "common/Log.h"
#include "image/Pixel16.h"
#include "render/Display.h"
#include "ui/widgets/WidgetInterface.h"
#include "ui/widgets/WidgetKinds.h"
#include "ui/widgets/WidgetSound.h"

namespace ui {

namespace {

// No shell: no tasks, and a task added modally only gets its Init.
class CNoShell : public IInterfaceShell {
 public:
  GTask* FindTaskById(int32_t) override { return nullptr; }
  GTask* FindModalTaskById(int32_t) override { return nullptr; }
  // The task is used at once, so it must not be null. No pointer to it is kept, and the result
  // only tells whether Init succeeded.
  uint8_t AddTask(GTask* task, bool, bool, bool) override { return task->Init() ? 1 : 0; }
  void RemTask(GTask*) override {}
  bool HasMouseTask() override { return false; }
  bool IsWaitCursor() override { return false; }
  void SetWaitCursor(bool) override {}
  void GetMousePosition(int32_t& x, int32_t& y) override { x = y = 0; }
  int32_t CursorHeight() override { return 0; }
};
CNoShell noShell;
// Starts on the stub and is never null, which lets InterfaceShell return a reference without a
// test.
IInterfaceShell* shell = &noShell;
ISoundSystem* soundSystem = nullptr;

}  // namespace

// Null puts the stub back. The installed shell is not owned here and must outlive its use.
void SetInterfaceShell(IInterfaceShell* installed) { shell = installed ? installed : &noShell; }
IInterfaceShell& InterfaceShell() { return *shell; }

void SetSoundSystem(ISoundSystem* system) { soundSystem = system; }
// Unlike the shell, this has no stub: it is null until a system is set, so callers have to test
// it.
ISoundSystem* SoundSystem() { return soundSystem; }

}  // namespace ui

CStrn CGestionInt::s_InterfaceFolder;
CStrn CGestionInt::s_TemplateExtension;
CStrn CGestionInt::s_ResolutionRoot;
CStrn CGestionInt::s_ResolutionFolder;
CStrn CGestionInt::s_FontName;
int32_t CGestionInt::s_nFontSize = 12;
int32_t CGestionInt::s_nWidth = 0;
int32_t CGestionInt::s_nHeight = 0;
uint8_t CGestionInt::s_bRightToLeft = 0;
CNodeList CGestionInt::s_OpenInterfaces;
CPixelFormat CGestionInt::s_PixelFormat;
CGestionInt::Bubble CGestionInt::s_Bubble;

namespace {
std::unique_ptr<CCatalog>& CatalogSlot() {
  // Made on first use, so it is ready even for code that runs during static initialisation. The
  // slot itself is returned so that Init and Reset can put a new catalogue in it.
  static std::unique_ptr<CCatalog> catalog = std::make_unique<CCatalog>();
  return catalog;
}
}  // namespace

// Do not keep this reference across Init or Reset: both destroy the catalogue it points to.
CCatalog& CGestionInt::Catalog() { return *CatalogSlot(); }

void CGestionInt::Init(const char* interfaceFolder, const char* templateExtension,
                       const char* resolutionRoot, const char* catalogFile, const char* fontName,
                       int32_t fontSize) {
  s_InterfaceFolder = interfaceFolder;
  s_TemplateExtension = templateExtension;
  s_ResolutionRoot = resolutionRoot;
  // A new catalogue drops the texts of an earlier Init; without a catalogue file it stays empty.
  CatalogSlot() = std::make_unique<CCatalog>();
  if (catalogFile) Catalog().Load(catalogFile);
  s_FontName = fontName ? fontName : "";
  s_nFontSize = fontSize;
  s_PixelFormat = ScreenPixelFormat;
  ui::RegisterWidgetKinds();
  // Needs s_ResolutionRoot, set above. -1 stands for the current screen width.
  OnResolutionChange(-1);
}

void CGestionInt::Exit() { HideBubble(); }

void CGestionInt::OnResolutionChange(int32_t width) {
  if (width == -1) width = ScreenWidth;
  const char* folder;
  int32_t height;
  // The width alone decides, and the height is derived from it: 800 gives 600 whatever the real
  // height is.
  switch (width) {
    case 640:
      folder = "640X480\\";
      height = 480;
      break;
    case 800:
      folder = "800X600\\";
      height = 600;
      break;
    case 1024:
      folder = "1024X768\\";
      height = 768;
      break;
    default:
      // The folder and size keep describing the previous resolution.
      Trace("** WARNING: CGestionInt::OnResolutionChange - R\xE9solution inconnue !\n");
      return;
  }
  // Rebuilt from the root each time, so that folders do not pile up after several changes.
  s_ResolutionFolder = s_ResolutionRoot;
  s_ResolutionFolder += folder;
  s_nWidth = width;
  s_nHeight = height;
}

void CGestionInt::SetRightToLeft(uint8_t on) {
  // Brought to 0 or 1 first, so that 2 after 1 does not count as a change.
  on = on ? 1 : 0;
  if (s_bRightToLeft == on) return;
  s_bRightToLeft = on;
  ui::IInterfaceShell& shell = ui::InterfaceShell();
  // The node is read again after its screen has been called, so SetRightToLeft on a screen must
  // not unregister that screen.
  for (CNode* node = s_OpenInterfaces.GetHead(); node; node = node->GetNext()) {
    GTask* task = shell.FindTaskById(node->m_nId);
    if (!task) task = shell.FindModalTaskById(node->m_nId);
    // Every id of the list is a screen's: screens register themselves.
    if (auto* screen = dynamic_cast<CWidgetInterface*>(task)) screen->SetRightToLeft(on);
  }
}

// Duplicates are not looked for: an id registered twice needs two calls to UnregisterInterface.
void CGestionInt::RegisterInterface(int32_t taskId) { s_OpenInterfaces.Insert(new CNode(taskId)); }

void CGestionInt::UnregisterInterface(int32_t taskId) {
  if (CNode* node = s_OpenInterfaces.FindById(taskId)) {
    // Unlinked before it is deleted, so the list never points to a freed node. An unknown id is
    // ignored.
    s_OpenInterfaces.Remove(node);
    delete node;
  }
}

void CGestionInt::ShowBubble(int32_t textId, const char16_t* text, uint32_t textColour,
                             uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                             uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                             uint8_t outline, uint8_t border, uint8_t darken, uint32_t background,
                             uint32_t borderColour, int32_t x, int32_t y) {
  // The old bubble goes first, so a call whose text turns out empty simply leaves no bubble.
  HideBubble();
  CStrnW bubbleText;
  // Only -1 takes the text passed in; any other id, 0 included, is looked up in the catalogue.
  if (textId == -1)
    bubbleText = CStrnW(text ? text : u"");
  else
    Catalog().GetString(textId, bubbleText);
  if (bubbleText.GetLength() == 0) return;
  s_Bubble.renderer = std::make_unique<CTextDraw>(0, bubbleText.GetBuffer(), x, y, s_FontName,
                                                  s_nFontSize, loadFontFile, bold, italic,
                                                  underline, strikeout, antialiased, quiet);
  s_Bubble.renderer->m_TextColor = textColour;
  s_Bubble.renderer->m_bShadow = shadow != 0;
  // Shadow wins when both are asked for.
  s_Bubble.renderer->m_bOutline = !shadow && outline;
  // HideBubble keeps the colours, so with darken set, or without a border, those of an earlier
  // bubble stay stored.
  if (!darken) {
    s_Bubble.background = background;
    if (border) s_Bubble.borderColour = borderColour;
  }
  s_Bubble.border = border;
  s_Bubble.darken = darken;
  PlaceBubble(x, y);
  s_Bubble.shown = 1;
}

void CGestionInt::PlaceBubble(int32_t x, int32_t y) {
  platform::Size size;
  s_Bubble.renderer->m_nX = x;
  s_Bubble.renderer->m_nY = y;
  s_Bubble.renderer->GetExtent(size);
  // The box leaves 4 pixels at the left, 3 at the right and 2 above and below: a 50 x 12 text at
  // (100, 200) gives 96, 198, 153, 214.
  s_Bubble.left = x - 4;
  s_Bubble.top = y - 2;
  s_Bubble.right = x + size.cx + 3;
  s_Bubble.bottom = y + size.cy + 2;
}

void CGestionInt::MoveBubble(int32_t x, int32_t y) {
  // PlaceBubble uses the renderer without a test, so a move with no bubble has to stop here.
  if (s_Bubble.renderer) PlaceBubble(x, y);
}

void CGestionInt::HideBubble() {
  if (!s_Bubble.shown) return;
  s_Bubble.shown = 0;
  s_Bubble.renderer.reset();
}

void CGestionInt::Reset() {
  // Replaces the whole bubble, its renderer, colours and box included, whether it is shown or not.
  s_Bubble = Bubble{};
  s_InterfaceFolder = "";
  s_TemplateExtension = "";
  s_ResolutionRoot = "";
  s_ResolutionFolder = "";
  s_FontName = "";
  s_nFontSize = 12;
  s_nWidth = s_nHeight = 0;
  s_bRightToLeft = 0;
  // The nodes hold only ids, so the screens themselves are not touched. The installed shell and
  // sound system also stay as they are.
  s_OpenInterfaces.DeleteAll();
  s_PixelFormat = CPixelFormat();
  CatalogSlot() = std::make_unique<CCatalog>();
}
