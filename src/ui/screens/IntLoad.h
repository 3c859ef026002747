#pragma once
// The load screen: the ten save slots of the user (the automatic save first) with their quest,
// local date and time, the most recent one selected, and the picture of the selected slot. It
// only chooses: the sequencer reads the selected slot when DoModal answers 0.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CWidgetBitmap;
class CWidgetListbox;

// The UTC time of a save: day of week, day, month, year, hour, minute, second.
struct CSaveTime {
  uint32_t dayOfWeek = 0, day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
};

class CIntLoad : public CWidgetInterface {
 public:
  enum : int32_t {
    kLoadId = 100102,
    kCancelId = 100103,
    kListId = 100116,
    kShotId = 100117,
  };
  static constexpr int32_t kSlots = 10;

  CIntLoad(const char* templateName, int32_t user, int32_t quest, const char* saveFolder);
  ~CIntLoad() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  void OnListBoxSelection(int32_t row);
  void ReactualiseListBox();
  // Year, month, day, then the seconds of the day (save >= best); the day of week takes no part.
  static bool CompareDateTimeUTC(const CSaveTime& save, const CSaveTime& best);
  void OnLoad();
  void OnCancel();

  int32_t GetSelectedSlot() const { return m_nSelected; }
  CWidgetListbox* GetList() const { return m_pList; }
  CWidgetBitmap* GetShot() const { return m_pShot; }

 private:
  int32_t m_nUser;
  CWidgetListbox* m_pList = nullptr;
  CWidgetBitmap* m_pShot = nullptr;
  CStrn m_SaveFolder;
  int32_t m_nSelected = -1;
  static CWidgetObjet* s_pRollover;
};
