/*
 * Keeps a list of timed item notices and draws them as rows from the top of the screen. AddNotice
 * creates or extends a notice, Run drops the expired ones, and RenderTo draws what is left.
 * Notices hold sprite ids, not pointers, so each drawing looks its sprites up again in the set
 * that Init creates. m_nCount follows the list's length and lets Run and RenderTo return early.
 */
#include "ui/screens/InfoBarTask.h"

#include "common/Log.h"
#include "framework/DirectDraw.h"
#include "render/Sprite.h"
#include "ui/widgets/GestionInt.h"
#include "ui/widgets/Widget.h"

namespace {
enum : int32_t { kObjects = 0, kTopics = 1, kThird = 2, kArrow = 3, kSupport = 4 };
constexpr float kArrowRate = 15.0f;
}  // namespace

InfoBarTask::InfoBarTask() : GTask("InfoBar", -1, 100, 30150) {}

InfoBarTask::~InfoBarTask() {
  m_Notices.DeleteAll();
  m_pSprites.reset();
}

bool InfoBarTask::Init() {
  m_pSprites =
      std::make_unique<CSpriteMan>(CGestionInt::ResolutionFolder(), CGestionInt::PixelFormat());
  AddSprite("ItemsObj", kObjects, false);
  AddSprite("ItemsDia", kTopics, false);
  AddSprite("ItemsDst", kThird, false);
  AddSprite("Fleche", kArrow, false);
  AddSprite("Support", kSupport, false);
  switch (CGestionInt::Width()) {
    case 640:
      m_nRowHeight = 60;
      m_nLeft = 0;
      break;
    case 800:
      m_nRowHeight = 74;
      m_nLeft = 0;
      break;
    default:
      break;
  }
  return true;
}

// Ids run on from the last one used: after Init has placed 0 to 4, the first notice gets 5 for its
// icon and 6 for its arrow. The id is used up even when no sprite could be made.
int32_t InfoBarTask::AddSprite(const char* name, int32_t id, bool animated) {
  if (id != -1) m_nNextSprite = id;
  const int32_t used = m_nNextSprite++;
  if (!m_pSprites) return used;
  // A bank that does not load has been traced by the set; the notice goes on without it.
  CSpriteE* sprite = m_pSprites->CreateSprite(name, used, nullptr);
  if (sprite && animated && sprite->m_pBank->GetCount() > 1) {
    sprite->m_nStep = 1;
    sprite->m_fRate = kArrowRate;
  }
  return used;
}

CSpriteE* InfoBarTask::FindSprite(int32_t id) const {
  if (!m_pSprites) return nullptr;
  return static_cast<CSpriteE*>(m_pSprites->m_Sprites.FindById(id));
}

void InfoBarTask::DeleteSprite(int32_t id) {
  if (m_pSprites) m_pSprites->DeleteSprite(id);
}

void InfoBarTask::AddNotice(int32_t category, const char* iconName) {
  for (CNode* n = m_Notices.GetHead(); n; n = n->GetNext()) {
    auto* notice = static_cast<Notice*>(n);
    if (notice->category != category) continue;
    DeleteSprite(notice->icon);
    notice->icon = AddSprite(iconName, -1, false);
    // The start time stays as it was, so a repeat lengthens the same life: 4 seconds become 6,
    // then 8 with a third item.
    notice->lifetime += kRepeatBonus;
    return;
  }
  const int32_t icon = AddSprite(iconName, -1, false);
  const int32_t arrow = AddSprite("Fleche", -1, true);
  m_Notices.Insert(new Notice(category, Widgets().Now(), icon, arrow));
  ++m_nCount;
}

int InfoBarTask::Run() {
  if (m_nCount <= 0) return 1;
  const double now = Widgets().Now();
  CNode* n = m_Notices.GetHead();
  while (n) {
    // The next node is read first because the current one may be deleted below.
    CNode* next = n->GetNext();
    auto* notice = static_cast<Notice*>(n);
    if (now - notice->start > notice->lifetime) {
      DeleteSprite(notice->icon);
      DeleteSprite(notice->arrow);
      m_Notices.Remove(notice);
      delete notice;
      --m_nCount;
    }
    n = next;
  }
  return 1;
}

bool InfoBarTask::Render() { return RenderTo(Vexagen::BackBuffer); }

bool InfoBarTask::RenderTo(CImage& target) {
  if (m_nCount <= 0) return true;
  target.Lock(IMAGE_LOCK_WRITE, 0);
  CSpriteE* support =
      m_pSprites ? static_cast<CSpriteE*>(m_pSprites->m_Sprites.FindByName("Support")) : nullptr;
  // At a width of 800 the rows are 74 high, so the support centres lie at 47, 121, 195 and so on.
  int32_t centre = m_nRowHeight / 2 + 10;
  int32_t k = 0;
  for (CNode* n = m_Notices.GetHead(); n; n = n->GetNext(), ++k) {
    auto* notice = static_cast<Notice*>(n);
    if (support && support->m_pBank->GetCount() > 0) {
      int32_t sw = 0, sh = 0;
      support->m_pBank->GetSize(support->m_nFrame, sw, sh);
      support->m_bUseBankPos = false;
      support->m_nX = m_nLeft + 10;
      support->m_nY = centre - sh / 2;
      support->Draw(target, SPR_CURRENT_FRAME);
    }
    CSpriteE* icon = FindSprite(notice->icon);
    if (icon && icon->m_pBank->GetCount() > 0) {
      int32_t w = 0, h = 0, ox = 0, oy = 0;
      icon->m_pBank->GetSize(icon->m_nFrame, w, h);
      icon->GetOffset(SPR_CURRENT_FRAME, ox, oy);
      icon->m_bUseBankPos = false;
      // The halves of the icon's size centre it. At a width of 800 the centre is x = (0 + 74 + 18)
      // / 2 = 46 and, for the second row, y = 45 + 74 = 119, before the sprite's own offset is
      // added.
      icon->m_nX = ox - w / 2 + (m_nLeft + m_nRowHeight + 18) / 2;
      icon->m_nY = oy - h / 2 + (m_nRowHeight + 17) / 2 + k * m_nRowHeight;
      icon->Draw(target, SPR_CURRENT_FRAME);
    }
    centre += m_nRowHeight;
  }
  target.UnlockAll();
  return true;
}
