// The icons database on arbitrary files: loading (a malformed line is a fatal error, which
// throws), then every entry's icon looked up again, and lookups outside the pages.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "FuzzDisk.h"
#include "app/IconsDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer texts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("iconsdb_work") / "IconsC.cfg", data, size);
  CIconsDatabase db;
  try {
    if (!db.Load("IconsC.cfg")) return 0;
  } catch (const std::domain_error&) {
    return 0;  // "Erreur de syntaxe."
  }
  for (int32_t page = 0; page < CIconsDatabase::PAGE_COUNT; ++page) {
    for (const CNode* n = db.GetPage(page)->m_Entries.GetHead(); n; n = n->GetNext()) {
      if (n->m_nId < 0) std::abort();  // ids are unsigned numbers
      uint16_t icon = db.GetIcon(page, n->m_nId);
      if (page == CIconsDatabase::PAGE_INDICES && n->m_nPriority < 0) std::abort();
      (void)icon;
    }
  }
  if (db.GetIcon(2, 0) != 0 || db.GetIcon(-1, 0) != 0) std::abort();
  return 0;
}
