#pragma once
// CCatalog: a string catalog (.cat), decimal ids mapped to texts shown to the player.
//
//   VEXA_CATALOG                  first non-empty line (the rest of it is free)
//   12  "first|second"            an entry: '|' stands for a line break
//   notes                         lines not starting with a digit are skipped
//
// ANSI catalogs are converted from Windows-1252; UTF-16 catalogs are taken as they are.
#include <cstdint>

#include "common/Node.h"
#include "common/Parser.h"
#include "common/Strn.h"

class CCatalogEntry : public CNode {
 public:
  CCatalogEntry(int32_t id, const CStrnW& text) : CNode(id), m_Text(text) {}
  CCatalogEntry* Clone() const override;

  CStrnW m_Text;
};

class CCatalog : public CParse {
 public:
  explicit CCatalog(const char* fileName = nullptr) : CParse(fileName) {}
  ~CCatalog() override;

  // False when the file cannot be opened or lacks the signature; a malformed entry is fatal.
  bool Load(const char* fileName = nullptr);
  // The first entry of that id; false (with a trace line) and an empty text when there is none.
  bool GetString(int32_t id, CStrnW& result) const;

  const CNodeList& GetEntries() const { return m_Entries; }
  int32_t GetMaxId() const { return m_nMaxId; }

 protected:
  bool CheckSignature();
  bool LoadWide();
  [[noreturn]] void SyntaxError();

 private:
  void AddEntry(int32_t id, CStrnW& text);

  CNodeList m_Entries;
  int32_t m_nMaxId = 0;
};
