#pragma once
// The item notices: when an item enters the inventory with a notice, its icon shows on a support
// at the top left of the screen for a few seconds, one row per category (0 objects, 1 topics,
// 2 the third inventory), whether the info bar is open or not. A second item of a category while
// its notice shows replaces the icon and adds two seconds to the notice's life.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "framework/GTask.h"

class CImage;
class CSpriteMan;
class CSpriteE;

class InfoBarTask : public GTask {
 public:
  static constexpr double kLifetime = 4.0;
  static constexpr double kRepeatBonus = 2.0;

  // A notice: the node's id is its category.
  struct Notice : CNode {
    Notice(int32_t category, double start, int32_t icon, int32_t arrow)
        : CNode(category), start(start), category(category), icon(icon), arrow(arrow) {
      SetName("Item");
    }
    double start;
    double lifetime = kLifetime;
    int32_t category;
    int32_t icon;
    int32_t arrow;
  };

  InfoBarTask();
  ~InfoBarTask() override;

  // The sprite set with the five fixed sprites, and the rows of the screen's width.
  bool Init() override;
  // Removes the notices whose age passed their lifetime; always 1.
  int Run() override;
  // Draws the notices on the back buffer.
  bool Render() override;
  // Draws the notices on a target; with no notice the target is not even locked.
  bool RenderTo(CImage& target);

  void AddNotice(int32_t category, const char* iconName);
  // The next sprite id becomes id unless it is -1; the id used.
  int32_t AddSprite(const char* name, int32_t id, bool animated);

  int32_t GetCount() const { return m_nCount; }
  const CNodeList& GetNotices() const { return m_Notices; }
  CSpriteMan* GetSprites() const { return m_pSprites.get(); }
  CSpriteE* FindSprite(int32_t id) const;
  int32_t GetRowHeight() const { return m_nRowHeight; }
  int32_t GetLeft() const { return m_nLeft; }

 private:
  void DeleteSprite(int32_t id);

  int32_t m_nCount = 0;
  CNodeList m_Notices;
  std::unique_ptr<CSpriteMan> m_pSprites;
  int32_t m_nRowHeight = 0;
  int32_t m_nLeft = 0;
  int32_t m_nNextSprite = 0;
};
