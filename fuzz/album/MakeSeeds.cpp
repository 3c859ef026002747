// Writes the album fuzz seeds into the current folder: sheet files like the tests' (every
// keyword, vignettes, zones, lines cut short), an index, texts with links, and saves of the book.
#include <fstream>
#include <string>

namespace {

// Writes four fixed texts, one for each way the album fuzz target reads its input: as a sheet, an
// index, a text with links and a save. Binary mode keeps the \r\n of the save as written on any
// platform.
void Write(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

int main() {
  // Besides well-formed blocks this holds a colour value of 300, a page 11 where the fuzz target
  // accepts 1 to 10, a lower-case keyword and lines that stop early.
  Write("sheet.txt",
        "ZONE_TEXTE 50 -1 -1 -1\nFOND_ECRAN BDFondVignetteM\n"
        "BLOC_TEXTE 20010 page 1 fond 1 taille 150 g 0 i 1 s 0 b 0 f1 0 f2 0 r 255 v 255 b 255 "
        "r 300 v 20 b 10 x 100 y 120 l 300 h 200 ha Droite va Bas actif 1 nom bloc\n"
        "IMAGE 920010 page 2 sprite pic x 5 y 3 icone 0 a 0 b 0 actif 1 cible 21\n"
        "bloc_texte 3\nBLOC_TEXTE 20020 page 11 fond\n");
  Write("index.txt", "SOMMAIRE 10\nFICHE 20 1 1\nFICHE 21 0 0\nREM x\nFICHE -5 1\n");
  Write("links.txt", "voir @20,2[a b c] fin @21[x] @ [y] @20 z @[w] @20,-3,9[v]");
  // The archive header is part of the seed because the target writes its input as the whole save
  // file. Sheet 20 and block 20010 exist in the target's standard book, while 977010 does not.
  Write("save.txt",
        "TOC_ARC_FILE\r\n[HEAD]\r\n    VERSION\t1\r\n    UTC\t\t1 2 3 2026 4 5 6\r\n"
        "    USER\t1\r\n    SLOT\t1\r\n[Int]\r\n    Quest\t1\r\n    Chapt\t1\r\n[BJeu]\r\n"
        "    {\r\n        Class \t\"CBDFicheBaseJeu\"\r\n        ID    \t20\r\n"
        "        Active\ttrue\r\n        Prev\t0\r\n        Next\t21\r\n"
        "        {\r\n            Class\t\"CBDPageBaseJeu\"\r\n            ID \t1\r\n"
        "            Vue\ttrue\r\n            {\r\n                Class \t\"CBlocTexte\"\r\n"
        "                ID    \t20010\r\n                Active\ttrue\r\n            }\r\n"
        "        }\r\n    }\r\n    {\r\n        Class\t\"CPageInfos\"\r\n        ID   \t10502\r\n"
        "        Fiche\t21\r\n        Page \t2\r\n        Type \t10502\r\n        Vue  \ttrue\r\n"
        "    }\r\n    {\r\n        Class\t\"CBlocImageInfos\"\r\n        ID   \t977010\r\n"
        "        Active\tfalse\r\n    }\r\n");
  return 0;
}
