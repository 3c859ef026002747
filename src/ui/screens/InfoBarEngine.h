#pragma once
// What the info bar and the in-game panel ask of the adventure engine: the item the player holds
// (id and inventory page, -1 and -1 when none), the request to skip the spoken line, the
// controlled character, its inventories, and the notice lists through which the game task hears
// of items that came and went. The game's adventure engine answers it through CAEngineInfoBar;
// tests give a recording fake.
#include <cstdint>

class CAEngine;

namespace ui {

class IInfoBarEngine {
 public:
  virtual ~IInfoBarEngine() = default;
  virtual void GetSelected(int32_t& item, int32_t& page) = 0;
  virtual void SetSelected(int32_t item, int32_t page) = 0;
  virtual void ClearSkip() = 0;
  virtual int32_t GetPlayerID() = 0;
  // True when the character has that inventory (the item is then added or removed).
  virtual bool AddItemInvent(int32_t character, int32_t inventory, int32_t item) = 0;
  virtual bool RemItemInvent(int32_t character, int32_t inventory, int32_t item) = 0;
  // Appends a removal notice (kind 2) or an addition notice shown with a notice (kind 1).
  virtual void NoticeRemoved(int32_t item, int32_t inventory) = 0;
  virtual void NoticeAdded(int32_t item, int32_t inventory) = 0;
};

// The adventure engine's answers.
class CAEngineInfoBar : public IInfoBarEngine {
 public:
  explicit CAEngineInfoBar(CAEngine& engine) : m_Engine(engine) {}
  void GetSelected(int32_t& item, int32_t& page) override;
  void SetSelected(int32_t item, int32_t page) override;
  void ClearSkip() override;
  int32_t GetPlayerID() override;
  bool AddItemInvent(int32_t character, int32_t inventory, int32_t item) override;
  bool RemItemInvent(int32_t character, int32_t inventory, int32_t item) override;
  void NoticeRemoved(int32_t item, int32_t inventory) override;
  void NoticeAdded(int32_t item, int32_t inventory) override;

 private:
  CAEngine& m_Engine;
};

}  // namespace ui
