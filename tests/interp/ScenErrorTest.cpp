// Every report of the script reader: (script text -> message, line, fatal or not). Each error
// shows exactly one message; a fatal one then stops with "Script narratif: erreur fatale", a
// non-fatal one makes Load return false.
#include <gtest/gtest.h>

#include "ScenTestSupport.h"

namespace {

// The tests compare whole messages byte for byte, so a change of wording in the reader has to be
// made here too. This one is also expected for lines that start with no known keyword, such as
// SETX.
const char kSyntax[] = "erreur de syntaxe.";
// Expected when a SECTION line breaks the pairing: an END with no section open, another section
// opened before the END, or an END while an IF body is still awaited or open.
const char kSectionParity[] = "erreur de parit\xE9 section.";
// Expected for a '}' before its '{' and for a second '{', but also when the text ends inside TIR,
// ATTACK or MECA, where an unfinished CONF entry gives kEof. A '{' in DECLARE or at the start of
// INIT is kSyntax instead.
const char kBlockParity[] = "erreur de parit\xE9 bloc.";
// The line reported with it is the last one of the text, comment lines included: "SECTION CTR"
// alone after the header gives 2.
const char kEof[] = "fin de fichier inattendue.";
// Expected for a known keyword in a place that does not take it. Keyword lines in DECLARE and SYNC
// statements outside a CTR program are exceptions, with kSyntax.
const char kToken[] = "token utilis\xE9 hors de son contexte.";
// The literal is split because a hex escape takes in all hex digits that follow: unsplit, the 'e'
// after \xE9 would become part of the escape. kDuplicate is split for its 'c'; the other texts go
// on with a character that is no hex digit.
const char kSection[] =
    "section utilis\xE9"
    "e hors de son contexte.";
// Expected where the operand is well formed but of a kind the statement refuses, as in SET _C or
// RUN $v. Without a prefix, as in SET a or RUN x, the error is kSyntax.
const char kOperand[] = "type op\xE9rande ill\xE9gal.";
// Expected when & or | stands where a comparison belongs; no operator at all, as in IF $x 3, is
// kSyntax.
const char kOperator[] = "op\xE9rateur ill\xE9gal.";
const char kDuplicate[] =
    "d\xE9"
    "claration en double.";

// Puts the parameter's name in quotes inside the message, so a case also checks which parameter is
// reported.
std::string Missing(const char* name) {
  return std::string("param\xE8tre obligatoire \"") + name + "\" manquant.";
}

// One row of the table: a text holding an error, and what the report must say about it.
struct ErrorCase {
  const char* what;
  const char* body;  // the text after the header line "SCRIPT_CHAPTER"
  // A std::string rather than a pointer, since Missing builds its text at run time and the row has
  // to own it.
  std::string message;
  unsigned line;
  bool fatal;
};

// Record skeletons, so that each case shows only what it changes.
#define EVENTS "SECTION EVENTS\n"
// These are macros because only string literals join with the literal next to them; a const char
// array could not be put in front of a case's text this way.
#define LOOP "SECTION LOOP\n"
#define CONF_OPEN "SECTION CONF\nCONF\n{\nID 1\nENTITE 2\nVIE 3\n"  // lines 2..7

// Adds nothing to ScenTest; it gives these tests a suite name of their own.
class ScenErrors : public ScenTest {};

// Runs each row through a parser of its own and checks the result against the row's message, line
// and fatality.
TEST_F(ScenErrors, EveryMessageWithItsLineAndFatality) {
  const ErrorCase cases[] = {
      // File level.
      {"SECTION without a name", "SECTION\n", kSyntax, 2, true},
      {"SECTION END at file level", "SECTION END\n", kSectionParity, 2, true},
      {"SECTION MACRO", "x\nSECTION MACRO\n", kSection, 3, true},
      {"SECTION DIALOG", "SECTION DIALOG\n", kSection, 2, true},
      {"SECTION COMBATS", "SECTION combats\n", kSection, 2, true},

      // DECLARE.
      {"keyword line in DECLARE", "SECTION DECLARE\n$a\nSET $a, 1\n", kSyntax, 4, true},
      {"brace in DECLARE", "SECTION DECLARE\n{\n", kSyntax, 3, true},
      {"constant without value", "SECTION DECLARE\n_C\n", kSyntax, 3, true},
      {"constant with a text", "SECTION DECLARE\n_C \"x\"\n", kSyntax, 3, true},
      {"variable with a text", "SECTION DECLARE\n$a \"abc\"\n", kSyntax, 3, true},
      {"variable with a reference", "SECTION DECLARE\n$a $b\n", kSyntax, 3, true},
      {"variable name and junk", "SECTION DECLARE\n$name junk\n", kSyntax, 3, true},
      {"value and junk", "SECTION DECLARE\n$a 1 2\n", kSyntax, 3, true},
      {"name with a dash", "SECTION DECLARE\n$a-b 1\n", kSyntax, 3, true},
      {"name with a code-page letter", "SECTION DECLARE\n$\xE9t\xE9\n", kSyntax, 3, true},
      {"empty name", "SECTION DECLARE\n$ 1\n", kSyntax, 3, true},
      {"duplicate variable, case ignored", "SECTION DECLARE\n$a\n$b\n$A 2\n", kDuplicate, 5, true},
      {"duplicate constant across sections",
       "SECTION DECLARE\n_K 1\nSECTION END\nSECTION DECLARE\n_K 2\n", kDuplicate, 6, true},
      {"other section inside DECLARE", "SECTION DECLARE\nSECTION LOOP\n", kSectionParity, 3, true},
      {"end of text in DECLARE", "SECTION DECLARE\n$a\n", kEof, 3, true},

      // Programs.
      {"brace in INIT", "SECTION INIT\n{\n", kSyntax, 3, true},
      {"end of text in LOOP, trailing comment counted", LOOP "SET $a, 1\n// fin\n", kEof, 4, true},
      {"section inside a program", LOOP "SECTION INIT\n", kSectionParity, 3, true},
      {"SECTION END inside an IF body", LOOP "IF $a = 1\n{\nSECTION END\n", kSectionParity, 5,
       true},
      {"SECTION END before the IF body", LOOP "IF $a = 1\nSECTION END\n", kSectionParity, 4, true},
      {"keyword of no construct", LOOP "ENDIF\n", kToken, 3, true},
      {"entry keyword in a program", LOOP "PICK\n", kToken, 3, true},
      {"SYNC outside a CTR program", LOOP "SYNCGOTO 1\n", kSyntax, 3, true},
      {"SYNCCOMM outside a CTR program", LOOP "SYNCCOMM\n", kSyntax, 3, true},
      {"statement without parameters", LOOP "SET\n", kSyntax, 3, true},
      {"IF without condition", LOOP "IF\n", kSyntax, 3, true},
      {"not a keyword (SETX)", LOOP "SETX $a, 1\n", kSyntax, 3, true},
      {"a plain line", LOOP "$a = 1\n", kSyntax, 3, true},
      {"SET of a constant", LOOP "SET _C, 1\n", kOperand, 3, true},
      {"SET of an external value", LOOP "SET @OBJ.X(1), 1\n", kOperand, 3, true},
      {"SET without a prefix", LOOP "SET a, 1\n", kSyntax, 3, true},
      {"SET without a comma", LOOP "SET $a 1\n", kSyntax, 3, true},
      {"SET of a word", LOOP "SET $a, x\n", kSyntax, 3, true},
      {"SET of a quoted text", LOOP "SET $a, \"x\"\n", kSyntax, 3, true},
      {"RUN of a variable", LOOP "RUN $v\n", kOperand, 3, true},
      {"RUN of a word", LOOP "RUN x\n", kSyntax, 3, true},
      {"FIGHT without a comma", LOOP "FIGHT 1 2\n", kSyntax, 3, true},
      {"CPC of an external value", LOOP "CPC @x\n", kSyntax, 3, true},
      {"ONEVENT without a value", LOOP "ONEVENT PERM\n", kSyntax, 3, true},
      {"ONDIALOG without a step", LOOP "ONDIALOG 1 2\n", kSyntax, 3, true},
      {"ONDIALOG without a second value", LOOP "ONDIALOG 1 FIN\n", kSyntax, 3, true},
      {"SYNCSTATE with one value", "SECTION CTR\nCTR\n{\nID 1\nPROG\n{\nSYNCSTATE 1\n", kSyntax, 8,
       true},
      {"SYNC inside an IF of a CTR program",
       "SECTION CTR\nCTR\n{\nID 1\nPROG\n{\nIF $a = 1\n{\nSYNCGOTO 1\n", kSyntax, 10, true},
      {"end of text in a handler body", LOOP "ONEVENT 1\n{\n", kEof, 4, true},

      // Conditions.
      {"=> is = then no operand", LOOP "IF $x => 3\n", kSyntax, 3, true},
      {"no blank after &", LOOP "IF $x = 1 &$y = 2\n", kSyntax, 3, true},
      {"nothing after |", LOOP "IF $x = 1 |\n", kSyntax, 3, true},
      {"constant on the left", LOOP "IF _C = 1\n", kSyntax, 3, true},
      {"no prefix on the left", LOOP "IF x = 1\n", kSyntax, 3, true},
      {"no operator", LOOP "IF $x 3\n", kSyntax, 3, true},
      {"connector as operator", LOOP "IF $x & 1\n", kOperator, 3, true},
      {"| as operator", LOOP "IF $x | 1\n", kOperator, 3, true},
      {"bad right operand", LOOP "IF $x = abc\n", kSyntax, 3, true},
      {"external value without ')'", LOOP "IF @OBJ.X(1 = 2\n", kSyntax, 3, true},
      {"')' after the connector", LOOP "IF @OBJ.X(1 & 2) = 1\n", kSyntax, 3, true},
      {"second comparison bad", LOOP "IF $x = 1 & y = 2\n", kSyntax, 3, true},

      // EVENTS section and event entries: fatal.
      {"event without AREA", EVENTS "PICK\n{\nID 1\n}\n", Missing("AREA"), 6, true},
      {"event without ID", EVENTS "USE\n{\nAREA 1\n}\n", Missing("ID"), 6, true},
      {"keyword before the '{'", EVENTS "PICK\nID 1\n", kToken, 4, true},
      {"'}' before the '{'", EVENTS "PICK\n}\n", kBlockParity, 4, true},
      {"second '{'", EVENTS "PICK\n{\nID 1\n{\n", kBlockParity, 6, true},
      {"event parameter without value", EVENTS "PICK\n{\nID\n", kSyntax, 5, true},
      {"SOUND with two values", EVENTS "PICK\n{\nSOUND \"a\" 1\n", kSyntax, 5, true},
      {"keyword an event does not take", EVENTS "PICK\n{\nTALK (1)\n", kToken, 5, true},
      {"end of text in an event", EVENTS "PICK\n{\nID 1\n", kEof, 5, true},
      {"statement in EVENTS", EVENTS "SET $a, 1\n", kToken, 3, true},
      {"GIVEM entry", EVENTS "GIVEM\n", kToken, 3, true},
      {"other section inside EVENTS", EVENTS "SECTION LOOP\n", kSectionParity, 3, true},
      {"end of text in EVENTS", EVENTS "PICK\n{\nID 1\nAREA 2\n}\n", kEof, 7, true},
      {"keyword a trigger does not take", EVENTS "PICK\n{\nPRIMTRIG\n{\nID 1\n", kToken, 7, true},
      {"trigger value missing", EVENTS "PICK\n{\nPRIMTRIG\n{\nDIST\n", kSyntax, 7, true},
      {"end of text in a trigger", EVENTS "PICK\n{\nPRIMTRIG\n{\n", kEof, 6, true},

      // DIALOG entries: their own parameters fatal, their steps not.
      {"dialogue without ENTITE", EVENTS "DIALOG\n{\nID 1\nAREA 2\n}\n", Missing("ENTITE"), 7,
       true},
      {"dialogue parameter syntax", EVENTS "DIALOG\n{\nAREA x\n", kSyntax, 5, true},
      {"dialogue keyword before '{'", EVENTS "DIALOG\nSTAND\n", kToken, 4, true},
      {"step without TALK", EVENTS "DIALOG\n{\nID 1\nAREA 2\nENTITE 3\nSTAND\n{\nID 4\n}\n",
       Missing("TALK"), 11, false},
      {"step without ID", EVENTS "DIALOG\n{\nSTAND\n{\nTALK (1)\n}\n", Missing("ID"), 8, false},
      {"step keyword it does not take", EVENTS "DIALOG\n{\nFIN\n{\nAREA 3\n", kToken, 7, false},
      {"step parameter syntax", EVENTS "DIALOG\n{\nFIN\n{\nTALK (1,,2)\n", kSyntax, 7, false},
      {"step '}' before '{'", EVENTS "DIALOG\n{\nFIN\n}\n", kBlockParity, 6, false},
      {"end of text in a step", EVENTS "DIALOG\n{\nFIN\n{\nID 1\n", kEof, 7, false},

      // CTR entries: their own lines are not fatal, their programs are.
      {"CTR without ID", "SECTION CTR\nCTR\n{\nPROG\n{\n}\n}\n", Missing("ID"), 8, false},
      {"CTR keyword it does not take", "SECTION CTR\nCTR\n{\nAREA 1\n", kToken, 5, false},
      {"CTR keyword before '{'", "SECTION CTR\nCTR\nID 1\n", kToken, 4, false},
      {"CTR parameter syntax", "SECTION CTR\nCTR\n{\nID\n", kSyntax, 5, false},
      {"CTR '}' before '{'", "SECTION CTR\nCTR\n}\n", kBlockParity, 4, false},
      {"end of text in a CTR entry", "SECTION CTR\nCTR\n{\nID 1\n", kEof, 5, false},
      {"error in a PROG program", "SECTION CTR\nCTR\n{\nPROG\n{\nSET x\n", kSyntax, 7, true},
      {"entry keyword of another section", "SECTION CTR\nCONF\n", kToken, 3, true},
      {"end of text in the CTR section", "SECTION CTR\n", kEof, 2, true},

      // CONF entries: their own parameters are not fatal, their sub-blocks are.
      {"CONF without VIE or TIMER", "SECTION CONF\nCONF\n{\nID 1\nENTITE 2\n}\n", Missing("VIE"), 7,
       false},
      {"CONF without ENTITE", "SECTION CONF\nCONF\n{\nID 1\nVIE 2\n}\n", Missing("ENTITE"), 7,
       false},
      {"CONF parameter syntax", CONF_OPEN "FPS\n", kSyntax, 8, false},
      {"CONF keyword it does not take", CONF_OPEN "AREA 3\n", kToken, 8, false},
      {"end of text in a CONF entry", CONF_OPEN, kEof, 7, false},
      {"TIR keyword it does not take", CONF_OPEN "TIR\n{\nDIST 3\n", kToken, 10, false},
      {"TIR without ACCESS", CONF_OPEN "TIR\n{\nID 4\n}\n", Missing("ACCESS"), 11, true},
      {"TIR parameter syntax", CONF_OPEN "TIR\n{\nVITESSE\n", kSyntax, 10, true},
      {"end of text in TIR", CONF_OPEN "TIR\n{\nID 4\n", kBlockParity, 10, true},
      {"TIR keyword before '{'", CONF_OPEN "TIR\nID 4\n", kToken, 9, true},
      {"trigger in TIR", CONF_OPEN "TIR\n{\nPRIMTRIG\n{\nAREA 1\n", kToken, 12, true},
      {"CHARGE without DIST", CONF_OPEN "CHARGE\n{\nID 4\n}\n", Missing("DIST"), 11, true},
      {"CHARGE keyword it does not take", CONF_OPEN "CHARGE\n{\nVIE 3\n", kToken, 10, false},
      {"ATTACK without DIST", CONF_OPEN "ATTACK\n{\nID 4\nVIE 3\n}\n", Missing("DIST"), 12, true},
      {"end of text in ATTACK", CONF_OPEN "ATTACK\n{\n", kBlockParity, 9, true},
      {"PIC with seven values", CONF_OPEN "MECA\n{\nPIC 1 2 3 4 5 6 7\n", kSyntax, 10, true},
      {"LANCE with one value", CONF_OPEN "MECA\n{\nLANCE 1\n", kSyntax, 10, true},
      {"second '{' in MECA", CONF_OPEN "MECA\n{\n{\n", kBlockParity, 10, true},
      {"end of text in MECA", CONF_OPEN "MECA\n{\nPIC 1 2 3 4 5 6 7 8\n", kBlockParity, 10, true},
      {"statement in the confrontation section", "SECTION CONF\nSET $a, 1\n", kToken, 3, true},
      {"other section inside the confrontation section", "SECTION CONF\nSECTION CTR\n",
       kSectionParity, 3, true},
  };
  for (const ErrorCase& c : cases) {
    // Adds the row's description to a failure, which would otherwise show only this loop's line
    // numbers.
    SCOPED_TRACE(c.what);
    // A new parser for each row keeps declarations and open blocks of one failed text out of the
    // next.
    CScenParse parser;
    const ScenResult r = Load(parser, std::string("SCRIPT_CHAPTER\n") + c.body);
    // Both kinds of error leave ok false, so only the fatal check below separates them. EXPECT
    // rather than ASSERT lets the remaining rows run after a mismatch.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reports, 1);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.fatal, c.fatal);
  }
}

// The limit of ten holds for the whole CONF entry and not for one MECA block: six rows in a first
// block and four in a second are accepted, and the next row is refused.
TEST_F(ScenErrors, EleventhPicRowOrLancePairIsRefusedWithoutStopping) {
  // The text is left open inside the second MECA, so that both loads below can share it and add
  // their own ending.
  std::string pic = CONF_OPEN "MECA\n{\n";                     // MECA on line 8, its brace on 9
  for (int i = 0; i < 6; ++i) pic += "PIC 1 2 3 4 5 6 7 8\n";  // lines 10..15
  pic += "}\nMECA\n{\n";                                       // lines 16..18
  for (int i = 0; i < 4; ++i) pic += "PIC 1 2 3 4 5 6 7 8\n";  // rows 7..10 on lines 19..22
  ScenResult r = Load(std::string("SCRIPT_CHAPTER\n") + pic + "}\n}\nSECTION END\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.reports, 0);
  r = Load(std::string("SCRIPT_CHAPTER\n") + pic + "PIC 1 2 3 4 5 6 7 8\n}\n}\nSECTION END\n");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.fatal);
  EXPECT_EQ(r.reports, 1);
  EXPECT_EQ(r.message, "trop de lignes \"PIC\" (10 au plus).");
  EXPECT_EQ(r.line, 23u);

  std::string lance = CONF_OPEN "MECA\n{\n";
  for (int i = 0; i < 11; ++i) lance += "LANCE 1 2\n";  // lines 10..20
  r = Load(std::string("SCRIPT_CHAPTER\n") + lance + "}\n}\nSECTION END\n");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.fatal);
  EXPECT_EQ(r.message, "trop de lignes \"LANCE\" (10 au plus).");
  EXPECT_EQ(r.line, 20u);
}

// Checks both sides of the depth limit: exactly kMaxDepth levels load, one more is a fatal error.
TEST_F(ScenErrors, NestingDeeperThanAnyScriptIsRefused) {
  auto nested = [](int ifs) {
    std::string text = "SCRIPT_CHAPTER\nSECTION LOOP\n";  // the LOOP program is the first level
    for (int i = 0; i < ifs; ++i) text += "IF $a = 1\n";
    for (int i = 0; i < ifs; ++i) text += "}\n";
    return text + "SECTION END\n";
  };
  CScenParse deep;
  // LOOP takes one level, so kMaxDepth - 1 IFs fill the limit exactly.
  EXPECT_TRUE(Load(deep, nested(CScenParse::kMaxDepth - 1)).ok);
  // One IF more makes kMaxDepth + 1 levels with LOOP. The error comes at the last IF, before any
  // '}' is read.
  const ScenResult r = Load(nested(CScenParse::kMaxDepth));
  EXPECT_TRUE(r.fatal);
  EXPECT_EQ(r.message, "imbrication de blocs trop profonde.");
  EXPECT_EQ(r.line, 2u + CScenParse::kMaxDepth);  // the IF line that opens one body too many
}

}  // namespace

#undef EVENTS
#undef LOOP
#undef CONF_OPEN
