// Writes the seed files of the automaton fuzz target into the current folder.
#include <fstream>
#include <string>

int main() {
  const char* seeds[] = {
      "PERSO\npause walk standby\n{\n  default pause\n  walk run\n}\n"
      "run walk break direct rotation_2\n{\n  default pause\n  turn \"two words\"\n}\nend\n",
      "paths\n\"two words\" walk volatile nocolli static rotation\n{\n  WALK pause\n}\n"
      "pause walk\n{\n}\npause walk\n{\n  run pause\n}\nend\n",
      "pause walk\n{\n  default pause\n",
  };
  int n = 0;
  for (const char* seed : seeds) {
    std::ofstream out("seed" + std::to_string(n++) + ".aut", std::ios::binary);
    out << seed;
  }
  return 0;
}
