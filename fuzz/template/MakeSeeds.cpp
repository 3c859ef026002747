// Writes the template fuzz seeds into the current folder: templates like the tests' (every
// keyword, comments over lines, sections cut short, CRLF, no END, long words and lines).
#include <fstream>
#include <string>

namespace {

void Write(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

}  // namespace

int main() {
  Write("menu.txt",
        "// the home menu\r\n"
        "MAIN menu 100 100 400 300 BITMAPS fond PATTERNS a b c d e f g h i\r\n"
        "BOUTON ok 7 10 10 50 20 ROLLOVER 104 BULLE 5 255 255 255 0 0 0 0 0 0 1 0 0 1 0 0 0 0 9 9 "
        "9\r\n"
        "bouton Nouvelle_partie 8 10 40 50 20 BORDER 300 2 3 4 ANIMS 1 1 12\r\n"
        "REM a comment\r\nover lines BOUTON ignored REM\r\n"
        "STATIQUE titre -1 +3 3.5 a.b\r\n"
        "END\r\n"
        "BOUTON after 1 2 3 4 5\r\n");
  Write("virtual.txt", "VIRTUAL MAIN wide 0 0 800 600 BITMAPS big\nLISTBOX l 1 0 0 1 1 ANIMS 1\n");
  Write("noend.txt", "MAIN m 0 0 10 10\nTAB t 1 2 3\nEDIT e 4 5\n");
  Write("long.txt",
        "MAIN " + std::string(300, 'w') + " 1 2\n" + std::string(1100, 'x') + "\nEND\n");
  std::string many = "MAIN many";
  for (int i = 0; i < 210; ++i) many += " " + std::to_string(i);
  Write("many.txt", many + "\nEND\n");
  Write("words.txt", "1 True Vrai true 0\n\n  -5 12abc  last");
  return 0;
}
