// The table of external commands and variables, and the look-up of external calls.
#include <gtest/gtest.h>

#include <vector>

#include "InterpTestSupport.h"

namespace {

using Commands = InterpTest;

// One expected line of the table; the test also fills the same type from the interpreter, so both
// sides compare field by field.
struct Entry {
  const char* domain;
  const char* name;
  int32_t args;
  bool command;
};
// V and C are the two values of Entry::command and keep the long table below readable.
constexpr bool V = false;
constexpr bool C = true;

// Every entry per domain: the variables in order, then the commands in order.
const Entry kEntries[] = {
    {"SYS", "CDNUM", 0, V},
    {"SYS", "CDNUM", 1, C},
    {"SYS", "SHOWCURSOR", 1, C},
    {"SYS", "MOUSEACTIVATE", 1, C},
    {"SYS", "AUTOSAVE", 0, C},
    {"NAR", "COMMENT", 0, V},
    {"NAR", "COMMENT", 2, C},
    {"OBJ", "ACTIVE", 1, V},
    {"OBJ", "ENMAING", 1, V},
    {"OBJ", "ENMAIND", 1, V},
    {"OBJ", "ENMAIN", 1, V},
    {"OBJ", "SURTETE", 1, V},
    {"OBJ", "RANGEARC", 1, C},
    {"OBJ", "PRENDARC", 1, C},
    {"OBJ", "FORCEPAUSE", 2, C},
    {"OBJ", "SETOBJTYPE", 2, C},
    {"OBJ", "SETSTATE", 2, C},
    {"OBJ", "AMBIENT", 7, C},
    {"OBJ", "DIFFUSE", 2, C},
    {"OBJ", "VISEEACTIVE", 2, C},
    {"OBJ", "ILLUMINE", 2, C},
    {"OBJ", "AATARGET", 2, C},
    {"OBJ", "DISABLE", 1, C},
    {"OBJ", "ENABLE", 1, C},
    {"OBJ", "SHOW", 1, C},
    {"OBJ", "HIDE", 1, C},
    {"OBJ", "ENMAIND", 2, C},
    {"OBJ", "SUPMAIND", 1, C},
    {"OBJ", "ENMAING", 2, C},
    {"OBJ", "SUPMAING", 1, C},
    {"OBJ", "SURTETE", 2, C},
    {"OBJ", "SUPTETE", 1, C},
    {"OBJ", "SURDOS", 2, C},
    {"OBJ", "SUPDOS", 1, C},
    {"OBJ", "SURCARQUOIS", 2, C},
    {"OBJ", "SUPCARQUOIS", 1, C},
    {"OBJ", "SURARC", 2, C},
    {"OBJ", "SUPARC", 1, C},
    {"OBJ", "SURMEDAILLON", 2, C},
    {"OBJ", "SUPMEDAILLON", 1, C},
    {"OBJ", "LOAD", 6, C},
    {"OBJ", "LOADMAING", 7, C},
    {"OBJ", "LOADMAIND", 7, C},
    {"OBJ", "LOADMAINGD", 8, C},
    {"OBJ", "LOADACCESS", 2, C},
    {"OBJ", "UNLOAD", 1, C},
    {"OBJ", "UNLOADACCESS", 1, C},
    {"OBJ", "SENDEVENT", 2, C},
    {"OBJ", "ORIENTE", 2, C},
    {"OBJ", "ORIENTEBOX", 2, C},
    {"OBJ", "MOVETOBOX", 2, C},
    {"OBJ", "MOVETOOBJ", 2, C},
    {"OBJ", "GOTOBOX", 3, C},
    {"OBJ", "GOTOBOXNEAR", 4, C},
    {"OBJ", "GOTOIBOX", 3, C},
    {"OBJ", "GOTOIBOXNEAR", 4, C},
    {"OBJ", "GOTOOBJ", 3, C},
    {"OBJ", "GOTOOBJNEAR", 4, C},
    {"OBJ", "ENABLECOLLIOBJ", 1, C},
    {"OBJ", "DISABLECOLLIOBJ", 1, C},
    {"OBJ", "ENABLECOLLIDEC", 1, C},
    {"OBJ", "DISABLECOLLIDEC", 1, C},
    {"OBJ", "ENABLECOLLIBOX", 1, C},
    {"OBJ", "DISABLECOLLIBOX", 1, C},
    {"OBJ", "ENABLEDECF", 2, C},
    {"OBJ", "DISABLEDECF", 2, C},
    {"EVT", "SUBSEL", 1, V},
    {"EVT", "ENABLE", 1, C},
    {"EVT", "DISABLE", 1, C},
    {"EVT", "ENABLESUB", 2, C},
    {"EVT", "DISABLESUB", 2, C},
    {"DLG", "SETONCE", 3, C},
    {"DLG", "ENABLEFIN", 3, C},
    {"DLG", "DISABLEFIN", 3, C},
    {"DLG", "ENABLEGIV", 3, C},
    {"DLG", "DISABLEGIV", 3, C},
    {"DLG", "ENABLERET", 3, C},
    {"DLG", "DISABLERET", 3, C},
    {"DLG", "ENABLESUJ", 3, C},
    {"DLG", "DISABLESUJ", 3, C},
    {"DLG", "ENABLEUSE", 3, C},
    {"DLG", "DISABLEUSE", 3, C},
    {"DLG", "ENABLESTD", 3, C},
    {"DLG", "DISABLESTD", 3, C},
    {"DLG", "RESETFIN", 3, C},
    {"DLG", "RESETGIV", 3, C},
    {"DLG", "RESETRET", 3, C},
    {"DLG", "RESETSUJ", 3, C},
    {"DLG", "RESETUSE", 3, C},
    {"DLG", "RESETSTD", 3, C},
    {"INV", "OWN", 3, V},
    {"INV", "OWNPL", 2, V},
    {"INV", "EXIST", 2, V},
    {"INV", "EXISTPL", 1, V},
    {"INV", "REM", 3, C},
    {"INV", "PUTPL", 2, C},
    {"INV", "PUTPLQ", 2, C},
    {"INV", "REMPL", 2, C},
    {"INV", "ADD", 2, C},
    {"INV", "DEL", 2, C},
    {"INV", "PUT", 3, C},
    {"BDC", "ENABLE", 1, C},
    {"BJE", "ENABLE", 1, C},
    {"BJE", "BASIC", 1, C},
    {"BJE", "EVENT", 2, C},
    {"BJE", "SUBEVENT", 3, C},
    {"BJE", "CTR", 2, C},
    {"INT", "CONTROL", 1, C},
    {"INT", "GOZI", 2, C},
    {"CAM", "LOCKED", 0, V},
    {"CAM", "FIXED", 0, V},
    {"CAM", "ACTIVE", 1, V},
    {"CAM", "TRIGACTIVE", 1, V},
    {"CAM", "TRACK", 1, C},
    {"CAM", "LOCK", 0, C},
    {"CAM", "UNLOCK", 0, C},
    {"CAM", "FIX", 0, C},
    {"CAM", "UNFIX", 0, C},
    {"CAM", "FIX", 0, C},
    {"CAM", "FORCE", 2, C},
    {"CAM", "ENABLE", 1, C},
    {"CAM", "DISABLE", 1, C},
    {"CAM", "ENABLETRIG", 1, C},
    {"CAM", "DISABLETRIG", 1, C},
    {"CAM", "RETARGET", 1, C},
    {"DOO", "LOCKED", 2, V},
    {"DOO", "LOCK", 2, C},
    {"DOO", "UNLOCK", 2, C},
    {"DOO", "OPEN", 3, C},
    {"DOO", "CLOSE", 3, C},
    {"VFX", "DONE", 1, V},
    {"VFX", "PAUSED", 1, V},
    {"VFX", "START", 1, C},
    {"VFX", "STOP", 1, C},
    {"VFX", "PAUSE", 1, C},
    {"VFX", "RESUME", 1, C},
    {"VFX", "LOAD", 3, C},
    {"VFX", "LOADBOX", 4, C},
    {"VFX", "LOADLINK", 4, C},
    {"VFX", "UNLOAD", 1, C},
    {"VFX", "LOADFLOAT", 1, C},
    {"VFX", "LINK", 3, C},
    {"VFX", "UNLINK", 2, C},
    {"TRG", "DISABLESM", 2, C},
    {"TRG", "ENABLESM", 2, C},
    {"TIM", "ACTIVE", 1, V},
    {"TIM", "PAUSE", 1, V},
    {"TIM", "VALUE", 1, V},
    {"TIM", "ADD", 1, C},
    {"TIM", "DEL", 1, C},
    {"TIM", "START", 1, C},
    {"TIM", "STOP", 1, C},
    {"TIM", "PAUSE", 1, C},
    {"TIM", "CONT", 1, C},
    {"SND", "STREAMING", 0, V},
    {"SND", "STRVOL", 0, V},
    {"SND", "ENABLEDEC", 2, C},
    {"SND", "DISABLEDEC", 2, C},
    {"SND", "LOAD2D", 2, C},
    {"SND", "LOAD3D", 4, C},
    {"SND", "UNLOAD", 1, C},
    {"SND", "PLAY", 3, C},
    {"SND", "STOP", 1, C},
    {"SND", "STREAM2D", 3, C},
    {"SND", "STOPSTR", 1, C},
    {"SND", "SETSTRVOL", 2, C},
    {"SND", "RSTSTRVOL", 1, C},
    {"DEC", "AREA", 0, V},
    {"DEC", "AREAZI", 0, V},
    {"DEC", "PUSHPARENT", 1, C},
    {"MCO", "ENABLE", 2, C},
    {"MCO", "DISABLE", 2, C},
};

// Flattens the interpreter's tables into one list and compares it with kEntries by position, so an
// entry that is added, removed or moved has to be changed in both places.
TEST_F(Commands, EveryEntryInItsDomainInOrder) {
  // The position in this list is the domain index that the interpreter's tables use. COL and FIG
  // have no entries but must keep their places, or the domains after them would shift.
  const char* const domains[] = {"SYS", "NAR", "OBJ", "EVT", "DLG", "INV", "BDC",
                                 "BJE", "INT", "CAM", "DOO", "COL", "VFX", "TRG",
                                 "TIM", "SND", "FIG", "DEC", "MCO"};
  std::vector<Entry> got;
  int variables = 0;
  int commands = 0;
  for (int32_t d = 0; d < interp::kDomainCount; ++d) {
    EXPECT_STREQ(interp::kDomains[d], domains[d]);
    // Variables come before commands, the order kEntries uses within a domain.
    for (const CNodeList* table : {&m_interp->GetVarTable(d), &m_interp->GetCmdTable(d)}) {
      for (CNode* node = table->m_pHead; node; node = node->m_pNext) {
        auto* command = static_cast<CCommand*>(node);
        EXPECT_STREQ(command->GetDomain(), domains[d]) << command->GetName();
        EXPECT_EQ(command->m_nPriority, 0);
        // An entry's own flag must agree with the table that holds it, because a statement and an
        // expression look names up in different tables.
        EXPECT_EQ(command->IsCommand(), table == &m_interp->GetCmdTable(d)) << command->GetName();
        (command->IsCommand() ? commands : variables)++;
        // Only pointers to the names are kept, so the list is good only as long as the interpreter
        // it was read from.
        got.push_back(
            {domains[d], command->GetName(), command->GetArgCount(), command->IsCommand()});
      }
    }
  }
  // The two totals add up to the 172 lines of kEntries; a new entry changes one of them as well as
  // the list.
  EXPECT_EQ(variables, 26);
  EXPECT_EQ(commands, 146);
  // This has to stop the test on a mismatch, since the loop below indexes kEntries with positions
  // of got and could run past its end.
  ASSERT_EQ(got.size(), std::size(kEntries));
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_STREQ(got[i].domain, kEntries[i].domain) << i;
    EXPECT_STREQ(got[i].name, kEntries[i].name) << i;
    EXPECT_EQ(got[i].args, kEntries[i].args) << kEntries[i].name;
    EXPECT_EQ(got[i].command, kEntries[i].command) << kEntries[i].name;
  }
  // Both CAM.FIX entries share one handler; look-up finds the first.
  const CNodeList& cam = m_interp->GetCmdTable(9);
  // Index 9 is CAM, counting from SYS at 0. Passing nullptr searches from the head, and passing
  // the first hit continues behind it. The commands start TRACK, LOCK, UNLOCK, FIX, so the first
  // hit is at position 3 and the second, after UNFIX, at 5.
  auto* first = static_cast<CCommand*>(cam.FindByName("FIX", nullptr, true, true));
  auto* second = static_cast<CCommand*>(cam.FindByName("FIX", first, true, true));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetHandler(), second->GetHandler());
  EXPECT_EQ(cam.GetAt(3), first);
}

// -1 marks a malformed list: a missing parenthesis, or an empty argument before a comma. A
// trailing comma is accepted and adds nothing, so "(a,)" counts 1. Quotes do not protect their
// content: the comma in "x,y" makes 2 arguments, and the parenthesis in "x)" ends the list at 1.
TEST_F(Commands, ArgumentCount) {
  const struct {
    const char* text;
    int32_t count;
  } cases[] = {
      {"()", 0},    {"( )", 0},       {"(a)", 1},         {"(a, b)", 2}, {"(a,)", 1},
      {"(a, )", 1}, {"(,a)", -1},     {"(a,,b)", -1},     {"a", -1},     {"(a", -1},
      {"", -1},     {"(\"x,y\")", 2}, {"(\"x)\", 2)", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CInterp::CountArgs(c.text), c.count) << c.text;
  // The reader's own rule for the argument lists of records differs on "()".
  EXPECT_EQ(CScenParse::CountArgs("()"), -1);
}

// The message tells how far the look-up got. COL and FIG are known domains without entries, so
// they fail on the entry and not on the domain as ABC does. SETSTATE(4, "a,b") fails on its
// argument count because the quoted comma makes three arguments out of two. OBJ.SHOW is a command
// only, so after '@' it is unknown.
TEST_F(Commands, LookUpErrors) {
  const struct {
    const char* line;
    // The accented texts are split after \xE9 because a hex escape takes every hex digit that
    // follows; the 'c' or 'e' behind it would otherwise become part of the escape.
    const char* message;
  } cases[] = {
      {"#ABC.X()", "domaine inconnu."},
      {"#COL.X()", "variable/commande externe inconnue."},
      {"#FIG.X()", "variable/commande externe inconnue."},
      {"#OBJ.NOTHING(1)", "variable/commande externe inconnue."},
      {"#SYS.AUTOSAVE", "erreur de syntaxe."},
      {"#SYS", "erreur de syntaxe."},
      {"#SYS.CDNUM()", "nombre d'arguments invalide."},
      {"#OBJ.SHOW(1, 2)", "nombre d'arguments invalide."},
      {"#OBJ.SETSTATE(4, \"a,b\")", "nombre d'arguments invalide."},
      {"#OBJ.SHOW(x)", "erreur de syntaxe."},
      {"#OBJ.SHOW($nothing)", "erreur de syntaxe."},
      {"#OBJ.SHOW(_NOTHING)", "erreur de syntaxe."},
      {"#OBJ.SHOW(\"open)", "erreur de syntaxe."},
      {"IF @OBJ.SHOW(3) = 1\n{\n}", "variable/commande externe inconnue."},
      {"SET $v, @OBJ.SHOW(3)", "variable/commande externe inconnue."},
      {"SET $nothing, 1",
       "variable non d\xE9"
       "clar\xE9"
       "e."},
      {"SET $v, _NOTHING",
       "constante non d\xE9"
       "clar\xE9"
       "e."},
      {"SET $v, $nothing",
       "variable non d\xE9"
       "clar\xE9"
       "e."},
      {"RUN _NOTHING",
       "constante non d\xE9"
       "clar\xE9"
       "e."},
      {"FIGHT 1, 2", "erreur de syntaxe."},
      {"ONFIGHT 1\n{\n}", "erreur de syntaxe."},
      {"ONEVENT $nothing\n{\n}",
       "variable non d\xE9"
       "clar\xE9"
       "e."},
  };
  for (const auto& c : cases) {
    // Each case gets a new interpreter, so neither the failed compile nor the declaration of $v
    // carries over to the next one.
    m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1);
    const ScenResult r =
        Compile(2, std::string("SECTION DECLARE\n$v 0\nSECTION END\nSECTION LOOP\nSET $v, 1\n") +
                       c.line + "\nSECTION END\n");
    EXPECT_TRUE(r.fatal) << c.line;
    // Exactly one report: compiling ends at the first error, without follow-up messages from the
    // lines after it.
    EXPECT_EQ(r.reports, 1) << c.line;
    EXPECT_EQ(r.message, c.message) << c.line;
    EXPECT_EQ(r.line, 7u) << c.line;
  }
}

// The prefix character picks the table: '#' finds the command PAUSE and '@' the variable of the
// same name. For CDNUM the argument counts differ as well, one for the command and none for the
// variable, so picking the wrong one would not compile. The lower-case @tim.pause shows that
// look-up ignores case.
TEST_F(Commands, SameKeywordAsCommandAndAsVariable) {
  CompileOk(2,
            "SECTION DECLARE\n$r 0\nSECTION END\n"
            "SECTION INIT\n#TIM.PAUSE(1)\nSET $r, @tim.pause(1)\n#SYS.CDNUM(2)\n"
            "SECTION END\n");
  // Answers what the variable will ask the world engine, so the 1 that ends up in $r, declared as
  // 0, can only come from that call.
  m_world.results["TimerPaused"] = 1;
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  // The two calls appear in script order, the command first; setting CDNUM adds no call to the
  // world engine.
  EXPECT_EQ(m_world.Take(), std::vector<std::string>({"PauseTimer(1, 0)", "TimerPaused(1)"}));
  EXPECT_EQ(Var("r"), 1u);
}

}  // namespace
