#pragma once
// The two twin choice screens opened from the options screen: the display driver and the sound
// device. Each lists its choices in the list box of the "Carte" template; the player picks one and
// validates, or cancels to get back the index the screen opened with. DoModal answers 1 both ways;
// the caller then reads GetIndex().
#include <cstdint>
#include <vector>

#include "common/Strn.h"
#include "ui/widgets/WidgetInterface.h"

class CWidgetListbox;

namespace ui {
// A sound device as the choice screen shows it.
struct SoundCardRow {
  CStrn name;
  bool hardware3D = false;
  bool certified = false;
};
}  // namespace ui

class CIntCarte : public CWidgetInterface {
 public:
  enum : int32_t { kListId = 100104, kTitleId = 100105, kValidateId = 100106 };

  // The chosen index: a position in the driver list or the device table (-1: no sound).
  int32_t GetIndex() const { return m_nIndex; }

  void OnInit() override;
  uint8_t OnEvent(CWidgetObjet* widget, int32_t type, int32_t a, int32_t b) override;

 protected:
  CIntCarte(const char* templateName, int32_t index);
  // A cell of a row: a single-line label in the list's look.
  CWidgetStatique* Cell(int32_t id, int32_t width, const char16_t* text, int32_t textId);
  virtual int32_t TitleTextId() const = 0;
  virtual void AddRows() = 0;
  // Selects the starting row for that index and sets the chosen index.
  virtual void SelectStart(int32_t index) = 0;
  // The chosen index of a list row.
  virtual int32_t IndexOfRow(int32_t row) const = 0;

  CWidgetListbox* m_pList = nullptr;
  int32_t m_nIndex;
  int32_t m_nOpeningIndex;
  CWidgetObjet* m_pRollover = nullptr;
};

class CIntCarteGraphique : public CIntCarte {
 public:
  // descriptions: the display drivers' descriptions, in the driver list's order.
  CIntCarteGraphique(const char* templateName, int32_t index, std::vector<CStrn> descriptions);

 protected:
  int32_t TitleTextId() const override { return 60; }
  void AddRows() override;
  void SelectStart(int32_t index) override;
  int32_t IndexOfRow(int32_t row) const override { return row; }

 private:
  std::vector<CStrn> m_Descriptions;
};

class CIntCarteSon : public CIntCarte {
 public:
  // devices: the sound manager's device table, in its order. Row 0 is "no sound" (index -1).
  CIntCarteSon(const char* templateName, int32_t index, std::vector<ui::SoundCardRow> devices);

 protected:
  int32_t TitleTextId() const override { return 61; }
  void AddRows() override;
  void SelectStart(int32_t index) override;
  int32_t IndexOfRow(int32_t row) const override { return row - 1; }

 private:
  std::vector<ui::SoundCardRow> m_Devices;
};
