// worldcheck over an installation written by the test: a place of two modules, an exit with a
// door and one without, a decor object, a fixed decor object, a door and two characters, each
// at an exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "TestSupport.h"
#include "WorldCheck.h"
#include "WorldTestSupport.h"

namespace {

// Both modules use this scene. A volume is the cube scaled by 60, so T01 around x = 100 covers x
// from 40 to 160 and T02 covers -160 to -40. P002 and P003 therefore lie inside an exit, while
// P001 at 0 and P004 at 300 lie outside both.
constexpr char kScene[] =
    "version 11\n"
    "mesh \"cube\"\n"
    "  vertices -1 -1 -1  1 -1 -1  1 1 -1  -1 1 -1\n"
    "  vertices -1 -1 1  1 -1 1  1 1 1  -1 1 1\n"
    "  face 0 1 2\n  face 0 2 3\nend\n"
    // The floor, in its own x-y plane turned onto the world's x-z plane.
    "mesh \"COL_sol\"\n"
    "  vertex -1000 -1000 0\n  vertex 1000 -1000 0\n  vertex 1000 1000 0\n  vertex -1000 1000 0\n"
    "  face 0 1 2\n  face 0 2 3\nend\n"
    "frame \"COL_sol\"\n  mesh \"COL_sol\"\n  rotation -0.70710677 0 0 0.70710677\nend\n"
    "frame \"P001\"\n  position 0 0 0\nend\n"
    "frame \"P002\"\n  position 100 0 0\nend\n"
    "frame \"P003\"\n  position -100 0 0\nend\n"
    "frame \"P004\"\n  position 300 0 0\nend\n"
    // The exits hold an entity standing in P002 or P003 (its mesh frame hangs below its feet).
    "frame \"T01\"\n  mesh \"cube\"\n  position 100 0 0\n  scale 60\nend\n"
    "frame \"T02\"\n  mesh \"cube\"\n  position -100 0 0\n  scale 60\nend\n";

// Box numbers are those of the script, and the number after them picks the scene's P frame: PBOX
// 12 2 puts box 12 at P002, x = 100. Exit 20 is volume T01 and leads to entry 2 in the Annex
// through door 1. Exit 30 is T02 and leads to entry 21 without a door. Moving a frame or
// renumbering a box changes the expected summary.
constexpr char kCheckQuest[] =
    "SCRIPT_DECOR\n"
    "SECTION IN\n[def,1]\nID 0\nAREA 0 1\nSECTION END\n"
    "SECTION ZINTER\n[def,1]\nID 1\nNAME \"Cour\"\n"
    "[mod,4]\nFILE \"Hall\"\nIN 1 1 0\nPBOX 11 1 0\nPBOX 12 2 0\nPBOX 13 3 0\nPBOX 14 4 0\n"
    "TODEC 20 1 2 0 1 1 1\nTODEC 30 2 21 0 0 0 1\n"
    "DOOR 1 \"Porte1\" 14 0 0 0 0\nOBJ 1 \"Vase\" 11 1\nOBJF 2 \"Pilier\" 11 1\n"
    "[mod,5]\nFILE \"Annex\"\nIN 2 4 0\nIN 21 1 0\nPBOX 22 4 0\n"
    "SECTION END\n";

// The door and the two objects are tied to the quest script by name: Vase, Pilier and Porte1 must
// be spelled alike in both. The IDs 100 and 101 are the ones the tests pass to --perso. The Auto
// words name the .aut files that SetUp writes.
constexpr char kDatabase[] =
    "SCRIPT_ENTITE base de worldcheck\n"
    "[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\nTexture \"MESH\\\"\nAuto \"AUT\\\"\n"
    "[Config]\nID 0\nUnit 10\n"
    "[Squelette humain]\nNom \"Humain\"\nID 1\n"
    "[Type walker]\nNom \"walker\"\nID 10\nSquelette \"humain\"\nAnim \"stand\"\n"
    "[Entite 1]\nNom \"Wen\"\nID 100\nType \"walker\"\nObjetType \"wen\"\nAuto \"perso\"\n"
    "[Entite 2]\nNom \"Ida\"\nID 101\nType \"walker\"\nObjetType \"wen\"\nAuto \"perso\"\n"
    "[Entite 3]\nNom \"Vase\"\nID 300\nType \"walker\"\nObjetType \"objet_dec\"\n"
    "[Entite 4]\nNom \"Pilier\"\nID 301\nType \"walker\"\nObjetType \"objet_dec\"\n"
    "[Entite 5]\nNom \"Porte1\"\nID 400\nType \"walker\"\nObjetType \"door\"\nAuto \"porte\"\n"
    "[end]\n";

// Event names by position: 0 default, 1 walk, the others "eN".
std::string EventNames() {
  std::string text = "\"#EVENT\"\n";
  // The position in the list is the event's number, so e8 and e9 in the automata below are events
  // 8 and 9. Leaving a name out would shift those after it.
  for (int i = 0; i <= 40; ++i)
    text += "\"" +
            std::string(i == 0   ? "default"
                        : i == 1 ? "walk"
                                 : "e" + std::to_string(i)) +
            "\"\n";
  return text;
}

// A state playing the standing animation (the walk's skeleton, no root motion) or the walk.
std::string State(const std::string& name, const std::string& tags, const std::string& transitions,
                  const char* anim = "stand") {
  // The name is quoted because it may hold spaces, as "pause - porte" does. The transitions come
  // one to a line between the braces.
  return "\"" + name + "\" " + anim + " " + tags + "\n{\n" + transitions + "}\n";
}

// The summary after 200 frames: Ida goes through the exit without door at once; Wen waits at the
// closed door, which opens, then goes through and is the tracked entity.
constexpr char kGolden[] = R"(quest 1, 200 frames, 1 module changes of the tracked entity "Wen"
place 1 "Cour"
modules:
  #5 "Annex" current
  #4 "Hall"
boxes:
  position #22 module 5 (300.0, 0.0, 0.0)
  entry #2 module 5 (300.0, 0.0, 0.0)
  entry #21 module 5 (0.0, 0.0, 0.0)
  position #11 module 4 (0.0, 0.0, 0.0)
  position #12 module 4 (100.0, 0.0, 0.0)
  position #13 module 4 (-100.0, 0.0, 0.0)
  position #14 module 4 (300.0, 0.0, 0.0)
  entry #1 module 4 (0.0, 0.0, 0.0)
exits:
  #20 module 4 -> entry #2, door 1, linked, crossed
  #30 module 4 -> entry #21
doors:
  #1 "Porte1" open, status 0, angle 40
entities:
  list 0 #400 "Porte1" (door) module 4 state "ouverte" at (300.0, 0.0, 0.0)
  list 0 #100 "Wen" (wen) module 5 state "pause" at (300.0, 40.0, 0.0)
  list 0 #101 "Ida" (wen) module 5 state "pause" at (0.0, 0.0, 0.0)
  list 2 #300 "Vase" (objet_dec) module 4 state "pause" at (0.0, 0.0, 0.0)
  list 3 #301 "Pilier" (objet_dec) module 4 state "pause" at (0.0, 0.0, 0.0)
module changes:
  INFO: Entité Ida change de module: de module #4 vers entrée #21 (module #5)
  INFO: Entité Wen change de module: de module #4 vers entrée #2 (module #5)
warnings:
  ** échec ** : "Decor\Hall.smc"
  ** WARNING: module Hall: pas de z-far défini => utilisation défaut...
  ** WARNING: module Hall : pas d'ambient définie -> utilisation ambient par défaut...
  ** échec ** : "Decor\Annex.smc"
  ** WARNING: module Annex: pas de z-far défini => utilisation défaut...
  ** WARNING: module Annex : pas d'ambient définie -> utilisation ambient par défaut...
)";

// SetUp writes a whole small installation into a temporary folder, and Run calls the command on it
// as a user would, with arguments in and text and exit code out. A test may overwrite one of the
// files before it calls Run.
class WorldCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text = testsupport::ReadFileBytes(WORLD_SOURCE_DATA_DIR "/walk.txt");
    // The walk is converted before the text is changed, because the standing animation is made
    // below by editing that same text.
    const std::string walk = dbtool::WriteDb(dbtool::ParseDbText(text));
    const size_t motion = text.find("poskey 10 0 0 40");
    // Stops here if the sample file no longer has this key; replace would throw on a position that
    // was not found.
    ASSERT_NE(motion, std::string::npos);
    // Sets the last number of the key from 40 to 0, which takes the forward motion out and leaves
    // the skeleton as it was. 16 is the length of the text replaced.
    text.replace(motion, 16, "poskey 10 0 0 0");
    const std::string stand = dbtool::WriteDb(dbtool::ParseDbText(text));
    const std::string scene = dbtool::WriteDb(dbtool::ParseDbText(kScene));
    // Scripts and modules share the folder Decor, so the quest script and the scenes are written
    // side by side below.
    dir.Write("data/System/WENDRIK.INI",
              "[Paths]\r\nObjets=Objets\r\nScript Decor=Decor\r\nModules Decor=Decor\r\n"
              "[Files]\r\nScript Automate=Events.txt\r\n");
    dir.Write("data/Objets/Events.txt", EventNames());
    dir.Write("data/Objets/Entite.cfg", kDatabase);
    // The walk file serves twice, as the walker's mesh and as its animation.
    dir.Write("data/Objets/MESH/walker.db", walk);
    dir.Write("data/Objets/ANIM/walk.db", walk);
    dir.Write("data/Objets/ANIM/stand.db", stand);
    // A character at rest starts walking on the walk event and goes to the door state on e8. From
    // either state the default leads back to pause.
    dir.Write("data/Objets/AUT/perso.aut",
              State("pause", "break", "  default pause\n  walk marche\n  e8 \"pause - porte\"\n") +
                  State("marche", "", "  default pause\n", "walk") +
                  State("pause - porte", "volatile", "  default pause\n") + "end\n");
    // The door goes from pause through open to ouverte on e8 and stays there until e9 takes it
    // through close back to pause. The summary expects it in ouverte.
    dir.Write("data/Objets/AUT/porte.aut",
              State("pause", "break", "  default pause\n  e8 open\n  e9 close\n") +
                  State("open", "", "  default ouverte\n") +
                  State("ouverte", "", "  default ouverte\n  e9 close\n") +
                  State("close", "", "  default pause\n") + "end\n");
    dir.Write("data/Decor/Q001.sdc", kCheckQuest);
    // No .smc file is written beside the scenes, which is why the expected summary lists a failure
    // for Hall.smc and one for Annex.smc.
    dir.Write("data/Decor/Hall.db", scene);
    dir.Write("data/Decor/Annex.db", scene);
  }
  // Runs the command, its standard output captured.
  int Run(const std::vector<std::string>& args, std::string& out) {
    // Capture starts just before the command and ends just after it, so out holds the command's
    // own output and nothing from the test.
    testing::internal::CaptureStdout();
    const int code = worldcheck::WorldCheckCommand(args);
    out = testing::internal::GetCapturedStdout();
    return code;
  }
  testsupport::TempDir dir;
};

TEST_F(WorldCheckTest, PrintsTheWorldAfterTheFrames) {
  // Both spellings of the option are used, with the value apart and after an equals sign. Box 12
  // is at x = 100 in the exit with the door, and box 13 at x = -100 in the one without, so both
  // characters start inside an exit. The header counts one module change although two are listed,
  // because it counts those of Wen, the tracked one.
  std::string out;
  ASSERT_EQ(Run({dir / "data", "1", "--perso", "100@12", "--perso=101@13", "--frames", "200"}, out),
            0);
  EXPECT_EQ(out, kGolden) << out;
}

TEST_F(WorldCheckTest, AMissingDestinationBoxIsAFatalErrorOfTheData) {
  std::string quest = kCheckQuest;
  // Sends exit 30 to entry 99, which the script does not define. 13 is the length of the text
  // replaced.
  quest.replace(quest.find("TODEC 30 2 21"), 13, "TODEC 30 2 99");
  // Overwrites the script written by SetUp; the rest of the installation stays as it was.
  dir.Write("data/Decor/Q001.sdc", quest);
  std::string out;
  // Run captures standard output itself, so standard error is captured separately around it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Run({dir / "data", "1", "--perso", "101@13"}, out), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message is expected in UTF-8 here, with \xC3\xA9 for the accented e. The literal is split
  // because the f that follows is a hex digit.
  EXPECT_NE(err.find("fatal error: Trigger #30: boite de destination #99 pas d\xC3\xA9"
                     "finie..."),
            std::string::npos)
      << err;
  // The same error must also appear among the lines printed on standard output.
  EXPECT_NE(out.find("  ** FATAL ERROR: Trigger #30"), std::string::npos) << out;
}

}  // namespace
