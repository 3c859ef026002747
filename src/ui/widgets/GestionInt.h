#pragma once
// The interface manager: the state every screen and widget shares (template folder and extension,
// the per-resolution sprite folder, the interface size, catalog and font, the right-to-left switch
// with the list of open screens it reaches) and the tooltip bubble. Static, like the shell; the
// shell calls Init once the display is open.
#include <cstdint>
#include <memory>

#include "common/Catalog.h"
#include "common/Node.h"
#include "common/Strn.h"
#include "framework/GTask.h"
#include "image/PixelFormat.h"
#include "render/TextDraw.h"

class CImage;

namespace ui {

// What the interface asks of the shell that runs the tasks, installed by the shell. Without one
// there is no task list, no modal loop and no "Mouse" task.
class IInterfaceShell {
 public:
  virtual ~IInterfaceShell() = default;
  virtual GTask* FindTaskById(int32_t id) = 0;
  virtual GTask* FindModalTaskById(int32_t id) = 0;
  // As the shell's AddTask: a modal task runs until it ends and its result byte is answered.
  virtual uint8_t AddTask(GTask* task, bool super, bool modal, bool exitOnFailure) = 0;
  virtual void RemTask(GTask* task) = 0;
  // The "Mouse" task: whether it exists, its wait cursor, the pointer, the current cursor height.
  virtual bool HasMouseTask() = 0;
  virtual bool IsWaitCursor() = 0;
  virtual void SetWaitCursor(bool on) = 0;
  virtual void GetMousePosition(int32_t& x, int32_t& y) = 0;
  virtual int32_t CursorHeight() = 0;
  // The "Mouse" task's cursor kind; nothing without that task.
  virtual void SetCursor(int32_t kind) { (void)kind; }
  // Shows or hides the "Mouse" task's pointer; nothing without that task.
  virtual void ShowMouse(bool on) { (void)on; }
  // A cursor sprite in the "Mouse" task's set (an inventory item's, with the item's id), and its
  // removal; nothing without that task.
  virtual void CreateCursorSprite(const char* name, int32_t id) {
    (void)name;
    (void)id;
  }
  virtual void DeleteCursorSprite(int32_t id) { (void)id; }
  // Draws the "Mouse" task's cursor sprite of that id at (x, y) on a locked target (a second,
  // moving cursor); nothing without that task or sprite.
  virtual void DrawCursorSprite(int32_t id, CImage& target, int32_t x, int32_t y) {
    (void)id, (void)target, (void)x, (void)y;
  }
};
void SetInterfaceShell(IInterfaceShell* shell);
IInterfaceShell& InterfaceShell();

}  // namespace ui

class CWidgetInterface;

class CGestionInt {
 public:
  // Stores the folders and the extension, loads the catalog (unchecked: a missing catalog stays
  // empty), the font, then OnResolutionChange(-1).
  static void Init(const char* interfaceFolder, const char* templateExtension,
                   const char* resolutionRoot, const char* catalogFile, const char* fontName,
                   int32_t fontSize);
  static void Exit();
  // 640, 800, 1024, or -1 for the display's width; any other width leaves everything as it was
  // with a trace warning.
  static void OnResolutionChange(int32_t width);
  static void SetRightToLeft(uint8_t on);
  static uint8_t IsRightToLeft() { return s_bRightToLeft; }
  static void RegisterInterface(int32_t taskId);
  static void UnregisterInterface(int32_t taskId);

  static void ShowBubble(int32_t textId, const char16_t* text, uint32_t textColour,
                         uint8_t loadFontFile, uint8_t bold, uint8_t italic, uint8_t underline,
                         uint8_t strikeout, uint8_t antialiased, uint8_t quiet, uint8_t shadow,
                         uint8_t outline, uint8_t border, uint8_t darken, uint32_t background,
                         uint32_t borderColour, int32_t x, int32_t y);
  static void MoveBubble(int32_t x, int32_t y);
  static void HideBubble();

  static const CStrn& InterfaceFolder() { return s_InterfaceFolder; }
  static const CStrn& TemplateExtension() { return s_TemplateExtension; }
  static const CStrn& ResolutionFolder() { return s_ResolutionFolder; }
  static CCatalog& Catalog();
  static const CStrn& FontName() { return s_FontName; }
  static int32_t FontSize() { return s_nFontSize; }
  static int32_t Width() { return s_nWidth; }
  static int32_t Height() { return s_nHeight; }
  static const CNodeList& OpenInterfaces() { return s_OpenInterfaces; }
  // The pixel format of the sprite sets built from now on (the display's, set by the shell).
  static const CPixelFormat& PixelFormat() { return s_PixelFormat; }
  static void SetPixelFormat(const CPixelFormat& format) { s_PixelFormat = format; }

  // The bubble, for the task that draws it.
  struct Bubble {
    uint8_t shown = 0;
    std::unique_ptr<CTextDraw> renderer;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t background = 0;
    uint32_t borderColour = 0;
    uint8_t border = 1;
    uint8_t darken = 0;
  };
  static const Bubble& GetBubble() { return s_Bubble; }

  // Everything back to the state before Init (tests).
  static void Reset();

 private:
  static void PlaceBubble(int32_t x, int32_t y);

  static CStrn s_InterfaceFolder;
  static CStrn s_TemplateExtension;
  static CStrn s_ResolutionRoot;
  static CStrn s_ResolutionFolder;
  static CStrn s_FontName;
  static int32_t s_nFontSize;
  static int32_t s_nWidth;
  static int32_t s_nHeight;
  static uint8_t s_bRightToLeft;
  static CNodeList s_OpenInterfaces;
  static CPixelFormat s_PixelFormat;
  static Bubble s_Bubble;
};
