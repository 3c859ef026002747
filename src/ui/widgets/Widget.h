#pragma once
// The widget base. A screen is a tree of widgets rooted in its root widget; input walks down the
// tree (keys and buttons only through enabled, visible widgets, pointer moves through all), events
// climb it through the receivers up to the screen's handler. Focus, rollover and the tooltip
// bubble are shared by every screen and live in one object (WidgetState).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "image/Image.h"
#include "platform/display/DeviceContext.h"
#include "render/Sprite.h"
#include "render/TextDraw.h"
#include "ui/widgets/WidgetSound.h"

// Widget events (OnEvent's type). 10 is not used.
enum WidgetEvent : int32_t {
  WIDGET_ROLLOVER = 0,
  BOUTON_CLIC = 1,
  WIDGET_ANNULER = 2,
  WIDGET_VALIDER = 3,
  SLIDER_NEWVALUE = 4,
  WIDGET_TOUCHE = 5,
  EDIT_ANNULER = 6,
  EDIT_VALIDER = 7,
  COMMUTATEUR_CLIC = 8,
  LISTBOX_SELECTION = 9,
  TAB_CHANGE = 11,
  HYPER_LIEN = 12,
};

class CWidgetObjet;

// Receives widget events; by default passes them to its parent. The last receiver answers true.
class CWidgetReceiver {
 public:
  virtual ~CWidgetReceiver() = default;
  virtual uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b);

  void SetParentReceiver(CWidgetReceiver* parent) { m_pParent = parent; }
  CWidgetReceiver* GetParentReceiver() const { return m_pParent; }

 protected:
  CWidgetReceiver* m_pParent = nullptr;
};

struct WidgetRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive
  bool operator==(const WidgetRect&) const = default;
};
struct WidgetPoint {
  int32_t x = 0, y = 0;
  bool operator==(const WidgetPoint&) const = default;
};

// The state shared by all widgets of all screens.
struct WidgetState {
  CWidgetObjet* focus = nullptr;
  uint8_t focusLocked = 0;
  CWidgetObjet* rolloverWidget = nullptr;
  CWidgetObjet* bubbleOwner = nullptr;
  uint8_t bubbleArmed = 0;
  double bubbleArmTime = 0;
  uint8_t checkBubble = 1;
  uint8_t checkRollover = 1;
  int32_t serial = 0;  // id of the next widget constructed
  // Seconds; the framework clock unless a test replaces it.
  double (*timeSource)() = nullptr;

  double Now() const;
  // Back to the start-of-program state (tests).
  void Reset();
  // A widget going away: no reference to it may stay.
  void Forget(const CWidgetObjet* widget);
};
WidgetState& Widgets();

// A single-line text's anchor x in a widget for alignments 0 (left), 1 (centre), 2 (right); the
// right-to-left reading draws leftwards from the anchor, so it is shifted by the text's width.
// Other codes keep the widget's left.
int32_t TextAnchorX(const WidgetRect& rect, int32_t alignment, int32_t margin, int32_t textWidth,
                    bool rightToLeft);
// The mirror of an alignment code for right-to-left reading (0/2, 11/12, 21/22 swap).
int32_t MirroredAlignment(int32_t alignment);

class CWidgetObjet : public CWidgetReceiver, public CNode {
 public:
  explicit CWidgetObjet(ui::ISoundSession* soundSession = nullptr);
  ~CWidgetObjet() override;

  // Slots in order after the destructor and OnEvent.
  virtual void SetFlagDeep(uint8_t enabled);
  virtual void Refresh();
  virtual uint8_t OnKeyUp(int32_t key, int32_t character, int32_t modifiers);
  virtual uint8_t OnKeyDown(int32_t key, int32_t character, int32_t modifiers);
  virtual uint8_t OnLButtonDown(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnMButtonDown(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnRButtonDown(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnLButtonUp(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnMButtonUp(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnRButtonUp(int32_t x, int32_t y, int32_t modifiers);
  virtual uint8_t OnMouseMove(int32_t x, int32_t y, int32_t modifiers);
  // The kind's own drawing: called in the pixel pass (surface locked, no dc) and in the text
  // pass (dc, no surface).
  virtual void Paint(CImage* /*surface*/, platform::DeviceContext* /*dc*/) {}
  virtual void ParseParams(const std::vector<std::string>& arguments);
  virtual void AfterParse();
  virtual void Update();
  virtual void Layout();
  virtual void SetFocus();
  virtual void KillFocus();
  virtual void UpdateText();
  virtual void SetRightToLeft(uint8_t on);

  // Tree.
  void SetPlacement(const char* name, int32_t id, int32_t x, int32_t y, int32_t width,
                    int32_t height);
  void AddChild(CWidgetObjet* child);
  void RemoveChild(CWidgetObjet* child);
  void DeleteChild(CWidgetObjet* child);
  CWidgetObjet* FindById(int32_t id);
  CWidgetObjet* FindByName(const char* name);
  bool IsRoot() const { return m_pRoot == this; }
  void SetRoot(CWidgetObjet* root) { m_pRoot = root; }
  // The root of the widget and of every widget under it.
  void SetRootDeep(CWidgetObjet* root);
  CWidgetObjet* GetRoot() const { return m_pRoot; }
  CWidgetObjet* GetParentWidget() const { return m_pParentWidget; }
  int32_t GetId() const { return m_nWidgetId; }
  const CNodeList& GetChildren() const { return m_Children; }

  // Geometry.
  const WidgetRect& GetRect() const { return m_Rect; }
  const WidgetRect& GetBounds() const { return m_Bounds; }
  WidgetPoint GetPosition() const { return {m_Rect.left, m_Rect.top}; }
  WidgetPoint GetCentre() const {
    return {(m_Rect.left + m_Rect.right) / 2, (m_Rect.top + m_Rect.bottom) / 2};
  }
  int32_t GetWidth() const { return m_Rect.right - m_Rect.left + 1; }
  int32_t GetHeight() const { return m_Rect.bottom - m_Rect.top + 1; }
  void SetPosition(WidgetPoint point);
  void SetWidth(int32_t width) { m_Rect.right = m_Rect.left + width - 1; }
  void SetHeight(int32_t height) { m_Rect.bottom = m_Rect.top + height - 1; }
  virtual void MoveBy(int32_t dx, int32_t dy);
  void MoveByDeep(int32_t dx, int32_t dy);
  void MoveTo(WidgetPoint point, bool centred);
  void MoveToRelative(WidgetPoint point, bool centred);
  // With a nine-pattern frame: centre tiles covering the size, the frame around them; else the
  // rectangle from the top-left, and every sprite clipped to it.
  void SetSize(int32_t width, int32_t height);
  bool HitTest(int32_t x, int32_t y) const {
    return m_Rect.left <= x && x <= m_Rect.right && m_Rect.top <= y && y <= m_Rect.bottom;
  }
  bool IsPointerInside() const { return m_bPointerInside; }
  WidgetPoint GetPointerPosition() const { return m_Pointer; }
  void UpdateBounds();
  void SetCountsInBounds(bool on) { m_bCountsInBounds = on; }

  // State.
  void SetVisible(uint8_t on);
  // The widget's own visible byte alone, its children untouched.
  void SetVisibleByte(uint8_t on) { m_bVisible = on; }
  void Show() { SetVisible(1); }
  void Hide() { SetVisible(0); }
  bool IsVisible() const { return m_bVisible; }
  bool IsEnabled() const { return m_bEnabled; }
  bool IsInactive() const { return m_bInactive; }
  void Deactivate();
  void SetRollover(uint8_t enabled, int32_t cursor);
  void SetAnimateOnRollover(uint8_t on) { m_bAnimateOnRollover = on; }
  void SetBorder(uint8_t enabled, uint32_t colour, int32_t width);
  void ForceFocus();
  bool IsFocused() const { return Widgets().focus == this; }
  void UnlockFocus();
  static void SetFrameChecks(uint8_t bubble, uint8_t rollover);

  // Rollover and bubble.
  void RolloverEnter();
  void RolloverLeave();
  void CheckRollover();
  void CheckBubble();
  void EnableBubble(uint8_t whenDisabled);
  void SetBulle(int32_t textId, const char16_t* text, uint32_t textColour, uint8_t loadFontFile,
                uint8_t bold, uint8_t italic, uint8_t underline, uint8_t strikeout,
                uint8_t antialiased, uint8_t quiet, uint8_t shadow, uint8_t outline, uint8_t border,
                uint8_t darken, uint32_t background, uint32_t borderColour);
  void SetBulleText(int32_t textId, const char16_t* text);
  virtual void ShowBubble();
  static void HideBubble();
  void HideBubbleIfShown();

  // Sprites. AddSprite: null for a name of 0 or 1 character; a sprite found neither in the folder
  // (null: the widget's) nor in the alternate folder is fatal.
  CSpriteE* AddSprite(const char* name, int32_t id, bool autoAnimate, bool centred,
                      int32_t animMode, const char* folder, const char* alternateFolder);
  void SetBitmap(const char* name);
  CSpriteE* GetBitmapSprite() const { return m_pBitmapSprite; }
  bool DeleteSprite(CSpriteE* sprite);
  bool SetSpriteVisible(CSpriteE* sprite, bool on);
  void SetSpritesVisible(bool on);
  bool PlaceSprite(CSpriteE* sprite, WidgetPoint anchor, bool centred);
  void MoveSpritesBy(int32_t dx, int32_t dy);
  platform::Size GetSpriteSize(CSpriteE* sprite) const;
  void DrawSprites(CImage& surface);
  CSpriteMan& Sprites() { return *m_pSprites; }
  void SetAnimation(uint8_t on);
  void ApplyAnimation(uint8_t on);
  void SetAnimSpeed(int32_t speed);
  void SetFrame(int32_t frame);
  void NextFrame();
  void ResetFrame();
  bool HasPatterns() const { return m_bPatterns; }

  // Text.
  void SetTextParams(int32_t textId, int32_t red, int32_t green, int32_t blue, const char* fontName,
                     int32_t size, uint8_t loadFontFile, uint8_t bold, uint8_t italic,
                     uint8_t underline, uint8_t strikeout, uint8_t antialiased, uint8_t quiet,
                     uint8_t shadow, uint8_t outline, int32_t alignment, uint8_t multiLine,
                     int32_t margin);
  void SetText(const char16_t* text);
  bool SetTextId(int32_t id);
  void SetTextNumber(int32_t n);
  const CStrnW& GetText() const { return m_Text; }
  CStrn GetTextNarrow() const;
  int32_t GetTextId() const { return m_nTextId; }
  bool SetTextColor(uint32_t colour);
  uint32_t GetTextColor() const { return m_nTextColour; }
  void SaveTextColor() { m_nSavedTextColour = m_nTextColour; }
  void RestoreTextColor() { SetTextColor(m_nSavedTextColour); }
  void SetTextBackground(uint32_t colour);
  bool SetTextSize(int32_t size);
  void SetTextScroll(int32_t offset);
  CTextDraw* GetRenderer() const { return m_pRenderer.get(); }
  platform::Size GetTextExtent() const { return m_TextExtent; }
  void SetTextBox(const WidgetRect& box);
  std::unique_ptr<CTextDraw> CreateTextRenderer(const char16_t* text);
  std::unique_ptr<CTextDrawMulti> CreateParagraphRenderer(const char16_t* text);
  void PlaceText();

  // Sounds of the screen's session; null without one.
  ui::IWidgetSound* AddSound(const char* name, int32_t volume);
  void RemoveSound(ui::IWidgetSound* sound);

  // Drawing: the root draws its background and its tree; a subtree draws itself.
  void Render(CImage* surface, platform::DeviceContext* dc);
  void RenderTree(CImage* surface, platform::DeviceContext* dc);
  void DrawBackground(CImage* surface, platform::DeviceContext* dc, const WidgetRect& rect);

  // Text alignment.
  int32_t GetAlignment() const { return m_nAlignment; }
  void SetAlignment(int32_t alignment);
  void MirrorAlignment();
  bool IsRightToLeft() const { return m_bRightToLeft; }

  // Reads a base section (BORDER, BULLE, ROLLOVER, ANIMS) at arguments[index]; on success
  // index is advanced past its values (the caller steps over the keyword).
  bool ParseBaseSection(const std::vector<std::string>& arguments, int32_t& index);

  // Border and bubble settings as read.
  uint8_t m_bBorder = 0;
  uint32_t m_nBorderColour = 0;
  int32_t m_nBorderWidth = 1;
  uint8_t m_bBubbleEnabled = 0;
  uint8_t m_bBubbleWhenDisabled = 0;
  uint8_t m_bRolloverEnabled = 0;
  int32_t m_nRolloverCursor = -1;
  uint8_t m_bAnimationWanted = 0;
  uint8_t m_bAnimateOnRollover = 0;
  int32_t m_nAnimSpeed = 0;
  std::vector<int32_t> m_BubbleValues;  // the 21 values of BULLE
  int32_t m_nBubbleTextId = -1;
  CStrnW m_BubbleText;
  uint32_t m_nBubbleTextColour = 0;
  uint8_t m_BubbleStyle[7] = {};  // loadFontFile, bold, italic, underline, strikeout, smooth, quiet
  uint8_t m_bBubbleShadow = 0;
  uint8_t m_bBubbleOutline = 0;
  uint8_t m_bBubbleBorder = 0;
  uint8_t m_bBubbleDarken = 0;
  uint32_t m_nBubbleBackground = 0;
  uint32_t m_nBubbleBorderColour = 0;
  uint8_t m_bAnimating = 0;
  CStrn m_BitmapName;
  CStrn m_PatternNames[9];

 protected:
  // Offers a key or button event to the enabled, visible children in order.
  template <typename F>
  uint8_t OfferToChildren(F handler);

  int32_t m_nWidgetId;
  CNodeList m_Children;
  CWidgetObjet* m_pParentWidget = nullptr;
  WidgetRect m_Rect;
  WidgetRect m_Bounds;
  uint8_t m_bPointerInside = 0;
  uint8_t m_bVisible = 1;
  uint8_t m_bEnabled = 1;
  WidgetPoint m_Pointer;
  int32_t m_nAlignment = 1;
  int32_t m_nBaseAlignment = 1;
  uint8_t m_bInactive = 0;
  CWidgetObjet* m_pRoot;
  uint8_t m_bCountsInBounds = 1;
  ui::ISoundSession* m_pSoundSession;
  uint8_t m_bRightToLeft = 0;

  std::unique_ptr<CSpriteMan> m_pSprites;
  CSpriteE* m_pBitmapSprite = nullptr;
  std::unique_ptr<CTextDraw> m_pRenderer;
  uint8_t m_bHasText = 0;
  uint8_t m_bMultiLine = 0;
  int32_t m_nTextMargin = 2;
  CStrnW m_Text;
  int32_t m_nTextId = -1;
  uint32_t m_nTextColour = 0;
  uint8_t m_bTextTransparent = 1;
  uint32_t m_nTextBackground = 0;
  CStrn m_FontName;
  int32_t m_nTextSize = 10;
  uint8_t m_TextStyle[7] = {0, 0, 0, 0, 0, 0, 1};  // as m_BubbleStyle; quiet by default
  uint8_t m_bShadow = 0;
  uint8_t m_bOutline = 0;
  int32_t m_nTextScroll = 0;
  uint32_t m_nSavedTextColour = 0;
  platform::Size m_TextExtent;
  uint8_t m_bCustomTextBox = 0;
  WidgetRect m_TextBox;
  uint8_t m_bPatterns = 0;
  CSpriteE* m_pPatternSprites[9] = {};
  int32_t m_nTilesX = 0, m_nTilesY = 0, m_nTileSize = 0;

 private:
  void ApplyTextStyle(CTextDraw& renderer) const;
};
