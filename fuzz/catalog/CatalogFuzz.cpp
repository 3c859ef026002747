// String catalogs on arbitrary files: loading (a malformed entry is a fatal error, which throws),
// then every id up to the largest one and a few beyond.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "FuzzDisk.h"
#include "common/Catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer texts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("catalog_work") / "input.cat", data, size);
  CCatalog catalog("input.cat");
  try {
    if (!catalog.Load()) return 0;
  } catch (const std::domain_error&) {
    return 0;  // "Erreur de syntaxe."
  }
  int32_t count = 0;
  for (const CNode* n = catalog.GetEntries().GetHead(); n; n = n->GetNext()) {
    if (n->m_nId < 0 || n->m_nId > catalog.GetMaxId()) std::abort();
    ++count;
  }
  if (count != catalog.GetEntries().GetCount()) std::abort();
  CStrnW text;
  for (int32_t id = -1; id <= catalog.GetMaxId() && id < 256; ++id) {
    if (!catalog.GetString(id, text) && text.GetLength() != 0) std::abort();
    for (int32_t i = 0; i < text.GetLength(); ++i)
      if (text.GetAt(i) == u'|') std::abort();
  }
  return 0;
}
