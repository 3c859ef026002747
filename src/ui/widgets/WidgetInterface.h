#pragma once
// The screen base: a task built from an interface template, which runs its widget tree each frame,
// draws it in two passes (pixels on the locked surface, then texts through a device context),
// routes the task's input into the tree and answers the tree's events in its receiver.
#include <cstdint>
#include <memory>

#include "common/Parser.h"
#include "common/Strn.h"
#include "framework/DirectDraw.h"
#include "framework/GTask.h"
#include "ui/widgets/Widget.h"
#include "ui/widgets/WidgetSound.h"
#include "ui/widgets/WidgetTemplate.h"

class CWidgetBouton;
class CWidgetStatique;
class CWidgetStatiqueMultiHyper;

class CWidgetInterface : public GTask, public CWidgetReceiver, public CParse {
 public:
  // resolution: 640, 800 or 1024 to build the screen for that interface size, -1 for the
  // display's. soundSession: another screen's session to build on (kept by that screen; the
  // widgets' sounds then outlive this screen), or null for a session of its own.
  CWidgetInterface(const char* templateName, int32_t resolution = -1,
                   ui::ISoundSession* soundSession = nullptr);
  ~CWidgetInterface() override;

  bool Init() override;
  int Run() override;
  bool Render() override;
  bool OnKeyUp(int keyCode, int character, uint32_t modifiers) override;
  bool OnKeyDown(int keyCode, int character, uint32_t modifiers) override;
  bool OnLButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnMButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnRButtonDown(int x, int y, uint32_t modifiers) override;
  bool OnLButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnMButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnRButtonUp(int x, int y, uint32_t modifiers) override;
  bool OnMouseMove(int x, int y, uint32_t modifiers) override;
  // A screen finds and sets up its widgets here (again at every modal run of a built screen).
  virtual void OnInit() {}
  // The screen's per-frame logic, with Run's codes.
  virtual int OnRun() { return 1; }
  // Draws the tree into the surface in the two passes.
  virtual bool OnRender(Vexagen::CDirectDrawSurface& surface);

  // Reads the template and builds the widgets.
  bool Parse(const char* templateName);
  // Runs the screen as a modal task; its result byte.
  uint8_t DoModal();
  // Shows the screen as an asynchronous task.
  uint8_t AddTask(bool super);
  void RemTask();
  // Acts only on a change: off moves the pointer away and stops running, drawing and input.
  void Enable(bool on);
  void SetDisabled(bool on) { m_bInputDisabled = on; }
  void SetBusy(bool on);
  CWidgetObjet* FindWidget(int32_t id) { return m_pRoot ? m_pRoot->FindById(id) : nullptr; }
  CWidgetObjet* FindWidgetByName(const char* name) {
    return m_pRoot ? m_pRoot->FindByName(name) : nullptr;
  }
  void AddWidget(CWidgetObjet* widget) {
    if (m_pRoot) m_pRoot->AddChild(widget);
  }
  const CNodeList* GetWidgets() const { return m_pRoot ? &m_pRoot->GetChildren() : nullptr; }
  void DetachAll();
  void SetBitmap(const char* name) {
    if (m_pRoot) m_pRoot->SetBitmap(name);
  }
  CWidgetObjet* GetRoot() const { return m_pRoot; }
  void MoveTo(WidgetPoint point, bool centred) {
    if (m_pRoot) m_pRoot->MoveTo(point, centred);
  }
  void SetSavedPosition(WidgetPoint point) { m_SavedPosition = point; }
  WidgetPoint GetSavedPosition() const { return m_SavedPosition; }
  void Redraw() { ClearBackground(); }
  void ClearBackground();
  void ResetRollover();
  void HideBubble();
  void PointerRefresh();
  void PointerAway();
  void SetRightToLeft(uint8_t on);

  bool IsVirtual() const { return m_bVirtual; }
  bool IsModal() const { return m_bModal; }
  bool IsBuilt() const { return m_bBuilt; }
  bool IsInputDisabled() const { return m_bInputDisabled; }
  Vexagen::CDirectDrawSurface* GetBackground() const { return m_pBackground.get(); }
  ui::ISoundSession* GetSoundSession() const {
    return m_pSharedSession ? m_pSharedSession : m_pSoundSession.get();
  }
  // A button made in code with the screen's sound session, placed in absolute coordinates and
  // set up as CWidgetBouton::Configure does; not attached (the caller uses AddWidget).
  CWidgetBouton* CreateBouton(const char* name, int32_t id, int32_t x, int32_t y, int32_t width,
                              int32_t height, uint8_t applyText, const char16_t* text,
                              int32_t textId, int32_t red, int32_t green, int32_t blue,
                              const char* fontName, int32_t size, uint8_t loadFontFile,
                              uint8_t bold, uint8_t italic, uint8_t underline, uint8_t strikeout,
                              uint8_t antialiased, uint8_t quiet, uint8_t shadow, uint8_t outline,
                              int32_t alignment, const char* normal, const char* pressed,
                              const char* disabled, const char* icon, const char* disabledIcon,
                              uint8_t autoRepeat, uint8_t multiLine, int32_t margin);
  // A label made in code the same way, set up as CWidgetStatique::Configure does.
  CWidgetStatique* CreateStatique(const char* name, int32_t id, int32_t x, int32_t y, int32_t width,
                                  int32_t height, uint8_t applyText, const char16_t* text,
                                  int32_t textId, int32_t red, int32_t green, int32_t blue,
                                  const char* fontName, int32_t size, uint8_t loadFontFile,
                                  uint8_t bold, uint8_t italic, uint8_t underline,
                                  uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
                                  uint8_t shadow, uint8_t outline, int32_t alignment,
                                  const char* bitmap, const char* icon, int32_t options,
                                  uint8_t multiLine, int32_t margin);
  // A hypertext paragraph made in code the same way, set up as
  // CWidgetStatiqueMultiHyper::Configure does.
  CWidgetStatiqueMultiHyper* CreateStatiqueMultiHyper(
      const char* name, int32_t id, int32_t x, int32_t y, int32_t width, int32_t height,
      uint8_t applyText, const char16_t* text, int32_t textId, int32_t red, int32_t green,
      int32_t blue, const char* fontName, int32_t size, uint8_t loadFontFile, uint8_t bold,
      uint8_t italic, uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
      uint8_t shadow, uint8_t outline, int32_t alignment, const char* bitmap, int32_t options,
      int32_t margin, uint8_t transparent, int32_t backRed, int32_t backGreen, int32_t backBlue,
      int32_t linkRed, int32_t linkGreen, int32_t linkBlue, int32_t pressedRed,
      int32_t pressedGreen, int32_t pressedBlue, int32_t visitedRed, int32_t visitedGreen,
      int32_t visitedBlue, uint8_t underlineLinks);
  const CStrn& GetSoundFolder() const { return m_SoundFolder; }

 protected:
  CWidgetObjet* m_pRoot = nullptr;
  CStrn m_TemplateName;
  std::unique_ptr<Vexagen::CDirectDrawSurface> m_pBackground;
  uint8_t m_bInputDisabled = 0;
  uint8_t m_bModal = 0;
  uint8_t m_bVirtual = 0;
  WidgetPoint m_SavedPosition;
  std::unique_ptr<ui::ISoundSession> m_pSoundSession;
  ui::ISoundSession* m_pSharedSession = nullptr;
  CStrn m_SoundFolder;
  uint8_t m_bBuilt = 0;
  int32_t m_nResolution;
  uint8_t m_bRightToLeft = 0;

 private:
  void MakeDefinition(const ui::TemplateDefinition& definition);
};
