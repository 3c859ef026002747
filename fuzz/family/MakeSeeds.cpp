// Writes the seed files of the family fuzz target: animation databases made with dbtool.
#include <fstream>
#include <string>

#include "DbText.h"
#include "DbWriter.h"

// Turns each text of a small table into a binary database with ParseDbText and WriteDb, and stores
// them as seed0.db and seed1.db.
int main() {
  // Adjacent literals join, so the table holds two texts; in the second, frames a and b are each
  // other's parent, a loop without a root.
  const char* texts[] = {
      "frame \"_REPERE\"\n  kind 1\nend\nframe \"BASSIN\"\n  parent \"_REPERE\"\n  kind 1\nend\n"
      "frame \"corps\"\nend\nanimation \"_REPERE\"\n  word 10\n  poskey 0 0 0 0\n"
      "  poskey 10 0 0 40\nend\nanimation \"BASSIN\"\n  word 10\n  rotkey 0 0 0 0 1\nend\n",
      "frame \"a\"\n  parent \"b\"\nend\nframe \"b\"\n  parent \"a\"\nend\n"
      "animation \"a\"\n  word 3\nend\n",
  };
  int n = 0;
  for (const char* text : texts) {
    std::ofstream out("seed" + std::to_string(n++) + ".db", std::ios::binary);
    out << dbtool::WriteDb(dbtool::ParseDbText(text));
  }
  return 0;
}
