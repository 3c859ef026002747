/*
 * Carries the info bar's requests over to the adventure engine. Selection and skip calls touch the
 * engine's members directly, inventory calls pass on its answer, and the two notices are posted to
 * separate lists.
 */
#include "ui/screens/InfoBarEngine.h"

#include "adventure/AEngine.h"

namespace ui {

void CAEngineInfoBar::GetSelected(int32_t& item, int32_t& page) {
  item = m_Engine.m_nSelected[0];
  page = m_Engine.m_nSelected[1];
}

void CAEngineInfoBar::SetSelected(int32_t item, int32_t page) {
  m_Engine.m_nSelected[0] = item;
  m_Engine.m_nSelected[1] = page;
}

void CAEngineInfoBar::ClearSkip() { m_Engine.m_bSkip = 0; }

int32_t CAEngineInfoBar::GetPlayerID() { return m_Engine.GetPlayerID(); }

bool CAEngineInfoBar::AddItemInvent(int32_t character, int32_t inventory, int32_t item) {
  return m_Engine.AddItemInvent(uint32_t(character), inventory, item);
}

bool CAEngineInfoBar::RemItemInvent(int32_t character, int32_t inventory, int32_t item) {
  return m_Engine.RemItemInvent(uint32_t(character), inventory, item);
}

void CAEngineInfoBar::NoticeRemoved(int32_t item, int32_t inventory) {
  PostMsg(m_Engine.m_RemovedItems, CAEngineMsg::kRemoveItem, uint32_t(item), uint32_t(inventory));
}

// The extra 0 after the inventory is what sets this post apart in form from the removal, which
// gives only item and inventory.
void CAEngineInfoBar::NoticeAdded(int32_t item, int32_t inventory) {
  PostMsg(m_Engine.m_AddedItems, CAEngineMsg::kPutItem, uint32_t(item), uint32_t(inventory), 0);
}

}  // namespace ui
