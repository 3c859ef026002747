#pragma once
// The save screen: the nine save slots of the user with their quest, date and time, the picture
// of the selected slot, and the overwrite question for a slot already used. It only chooses: the
// caller reads the chosen slot (1 to 9) when DoModal answers 1.
#include <cstdint>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CWidgetBitmap;
class CWidgetListbox;

class CIntSave : public CWidgetInterface {
 public:
  enum : int32_t {
    kValidateId = 100102,
    kCancelId = 100103,
    kUnusedId = 100111,
    kListId = 100112,
    kShotId = 100117,
  };
  static constexpr int32_t kSlots = 9;

  // saveFolder: the application's save folder; a trailing "\" is added when missing.
  CIntSave(const char* templateName, int32_t user, const char* saveFolder);
  ~CIntSave() override;

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

  void SelectRow(int32_t row);
  void Validate();
  int32_t GetChosenSlot() const { return m_nChosenSlot; }
  CWidgetListbox* GetList() const { return m_pList; }
  CWidgetBitmap* GetShot() const { return m_pShot; }

 private:
  void AddRows();

  CWidgetListbox* m_pList = nullptr;
  CWidgetBitmap* m_pShot = nullptr;
  CWidgetObjet* m_pUnused = nullptr;
  int32_t m_nUser;
  int32_t m_nChosenSlot = -1;
  CStrn m_SaveFolder;
  int32_t m_nFirstEmpty = -1;
  static CWidgetObjet* s_pRollover;
};
