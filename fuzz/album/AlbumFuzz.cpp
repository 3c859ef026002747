// The album book on arbitrary bytes: the bytes are sheet 20's file, the index (with sheet 20's
// file beside it) and a save whose "BJeu" section is restored into the book; they are also
// parsed as a text with links. No crash, no hang; pages stay within what the file declared.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzDisk.h"
#include "common/Restore.h"
#include "ui/screens/BDFiche.h"
#include "ui/screens/IntBD.h"
#include "ui/widgets/StaticMulti.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const char kIndex[] = "SOMMAIRE 10\nFICHE 20 1 1\nFICHE 21 1 0\n";
const char kSheet[] =
    "BLOC_TEXTE 20010 page 1 f 1 t 100 g 0 i 0 s 0 b 0 f 0 f 0 r 1 v 1 b 1 r 1 v 1 b 1 x 1 y 1 "
    "l 9 h 9 h Gauche v Haut a 1 n x\nIMAGE 921010 page 1 s pic x 1 y 1 i 0 a 0 b 0 a 1 c 0\n";

void Walk(const CIntBaseJeu& book) {
  for (CNode* n = book.Sheets().GetHead(); n; n = n->GetNext()) {
    const auto* sheet = static_cast<const CBDFiche*>(n);
    const int32_t next = sheet->NextPage(), prev = sheet->PrevPage();
    Check(next == -1 || (next >= 1 && next <= 10));
    Check(prev == -1 || (prev >= 1 && prev <= 10));
    (void)sheet->IsActive();
  }
  for (CNode* n = book.Sheets().GetHead(); n; n = n->GetNext()) {
    (void)book.NextActiveSheet(n->m_nId);
    (void)book.PrevActiveSheet(n->m_nId);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;
  const auto& root = fuzzdisk::Init("album_work");
  const std::string base = "C:\\BJEU\\";

  // As sheet 20's file.
  fuzzdisk::WriteBytes(root / "BJEU" / "index.txt", kIndex, sizeof kIndex - 1);
  fuzzdisk::WriteBytes(root / "BJEU" / "800x600" / "planche_20.txt", data, size);
  fuzzdisk::WriteBytes(root / "BJEU" / "800x600" / "planche_21.txt", kSheet, sizeof kSheet - 1);
  {
    CIntBaseJeu book(base.c_str(), "Arial", 16, false, false, "C:\\");
    Walk(book);
    book.ActivateEntry(921010, -1, true);
    book.UnlockFinishedGame();
    Walk(book);
  }

  // As the index.
  fuzzdisk::WriteBytes(root / "BJEU" / "index.txt", data, size);
  fuzzdisk::WriteBytes(root / "BJEU" / "800x600" / "planche_20.txt", kSheet, sizeof kSheet - 1);
  {
    CIntBaseJeu book(base.c_str(), "Arial", 16, false, false, "C:\\");
    Walk(book);
  }

  // As a save restored into the standard book.
  fuzzdisk::WriteBytes(root / "BJEU" / "index.txt", kIndex, sizeof kIndex - 1);
  fuzzdisk::WriteBytes(root / "SAVES" / "USER01" / "G01c.SAV", data, size);
  {
    CIntBaseJeu book(base.c_str(), "Arial", 16, false, false, "C:\\");
    if (CRestore::Open("SAVES\\", 1, 1, false)) {
      book.Restore();
      CRestore::Close();
    }
    Walk(book);
  }

  // As a text with links.
  std::u16string text;
  for (size_t i = 0; i < size; ++i)
    if (data[i]) text += char16_t(data[i]);
  CNodeList sheets, descriptors;
  CStrnW output;
  const LinkCount count = ParseLinkText(text.c_str(), sheets, output, descriptors);
  Check(count.links == descriptors.GetCount() && count.active == 0);
  Check(output.GetLength() <= int32_t(text.size()));
  descriptors.DeleteAll();
  return 0;
}
