#pragma once
// CIconsDatabase: which icon the info bar shows for each inventory object and each clue, read
// from the text file "IconsC.cfg":
//
//   SCRIPT_ICONS            signature (the rest of the line is free)
//   [Objets]                page 0: id, icon number, extra number
//   12 7 0
//   [Indices]               page 1: id, icon number (anything after it is ignored)
//   3 41
//
// Entries are plain nodes: id = the object's or clue's id; priority = the icon number for a
// clue, (extra & 0xFFFF) << 16 | (icon & 0xFFFF) for an object. A malformed line is fatal
// (CParse::Error, "Erreur de syntaxe.").
#include <cstdint>

#include "common/Node.h"
#include "common/Parser.h"
#include "common/Strn.h"

// One page: its entries, in file order.
class CIconSection : public CNode {
 public:
  CIconSection() : CNode(int32_t(0), 0) {}
  CIconSection* Clone() const override;  // copies every entry, in order

  CNodeList m_Entries;
};

class CIconsDatabase : public CParse {
 public:
  enum : int32_t { PAGE_OBJETS = 0, PAGE_INDICES = 1, PAGE_COUNT = 2 };

  CIconsDatabase();
  ~CIconsDatabase() override;

  // False when the file cannot be read or does not start with the signature.
  bool Load(const char* path);
  // Reads the next line: true when it begins with "SCRIPT_ICONS".
  bool CheckSignature();

  // The page's entry list; null (with a trace warning) for a page that does not exist.
  CIconSection* GetPage(int32_t page) const;
  // The icon number (low 16 bits of the entry) of an item of a page. An item that has no entry,
  // or a page that does not exist, is traced and gives icon 0.
  uint16_t GetIcon(int32_t page, int32_t id) const;
  // The item's sprite-bank name, "iic%u%03u" from the page and the icon number.
  CStrn GetIconName(int32_t page, int32_t id) const;

 private:
  [[noreturn]] void SyntaxError() const;

  CIconSection* m_pPages[PAGE_COUNT];
};
