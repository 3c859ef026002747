// The class-level readers: keyword, prefix, operator and section tables, values, argument lists
// and parameter signatures.
#include <gtest/gtest.h>

#include "ScenTestSupport.h"
#include "interp/ScenKeywords.h"

namespace {

TEST(ScenKeywordTable, CodesFollowTheTable) {
  EXPECT_STREQ(scenkw::Name(scenkw::IF), "IF");
  EXPECT_STREQ(scenkw::Name(29), "TALK");
  EXPECT_STREQ(scenkw::Name(81), "PICK_CAD");
  EXPECT_STREQ(scenkw::Name(106), "ANIMTIR");
  EXPECT_EQ(scenkw::COUNT, 107);
  EXPECT_EQ(scenkw::Name(107), nullptr);
}

struct KeywordCase {
  const char* line;
  int32_t code;  // -1: no keyword
  const char* params;
};

TEST(ScenKeywordTable, MatchKeyword) {
  const KeywordCase cases[] = {
      {"SET $a, 1", scenkw::SET, "$a, 1"},
      {"set $a, 1", scenkw::SET, "$a, 1"},
      {"SET1", scenkw::SET, "1"},  // a digit may follow directly
      {"SETX $a", -1, nullptr},    // a letter may not
      {"SET_X", -1, nullptr},      // nor '_'
      {"SET", scenkw::SET, nullptr},
      {"SET   ", scenkw::SET, nullptr},
      {"GIVEM 3", scenkw::GIVEM, "3"},
      {"GIVE 3", scenkw::GIVE, "3"},
      {"PICK_CAD", scenkw::PICK_CAD, nullptr},
      {"PICK la cle", scenkw::PICK, "la cle"},
      {"ENDCONF 2", scenkw::ENDCONF, "2"},
      {"ENDC", scenkw::ENDC, nullptr},
      {"ENDIF", scenkw::ENDIF, nullptr},
      {"SYNC 1 2", scenkw::SYNC, "1 2"},
      {"SYNCSTATE 1 2", scenkw::SYNCSTATE, "1 2"},
      {"FXFRAME 3", scenkw::FXFRAME, "3"},
      {"FX(3)", scenkw::FX, "(3)"},
      {"IF$x = 1", scenkw::IF, "$x = 1"},
      {"Section\tLoop", scenkw::SECTION, "Loop"},
      {"SET\xE9", scenkw::SET, "\xE9"},  // code-page letters are not letters
      {"#OBJ.SHOW(1)", -1, nullptr},
      {"{", -1, nullptr},
  };
  for (const KeywordCase& c : cases) {
    int32_t code = -1;
    const char* params = "unset";
    const bool found = CScenParse::MatchKeyword(c.line, code, params);
    EXPECT_EQ(found, c.code >= 0) << c.line;
    if (!found) continue;
    EXPECT_EQ(code, c.code) << c.line;
    if (c.params) {
      EXPECT_STREQ(params, c.params) << c.line;
    } else {
      EXPECT_EQ(params, nullptr) << c.line;
    }
  }
}

TEST(ScenKeywordTable, MatchPrefixOperatorAndSection) {
  int32_t code = -1;
  const char* rest = nullptr;
  const char* text = "_CONST";
  ASSERT_TRUE(CScenParse::MatchPrefix(text, code, rest));
  EXPECT_EQ(code, scenprefix::CONSTANT);
  EXPECT_STREQ(rest, "CONST");
  const char* prefixes = "#@$_/%";
  for (int32_t i = 0; i < 6; ++i) {
    const char one[2] = {prefixes[i], 0};
    ASSERT_TRUE(CScenParse::MatchPrefix(one, code, rest));
    EXPECT_EQ(code, i);
  }
  const char* plain = "abc";
  EXPECT_FALSE(CScenParse::MatchPrefix(plain, code, rest));
  EXPECT_EQ(rest, plain);  // handed back unchanged
  EXPECT_FALSE(CScenParse::MatchPrefix("", code, rest));

  struct {
    const char* text;
    int32_t code;
    const char* rest;
  } ops[] = {{"= 3", scenop::EQ, "3"},    {"!=3", scenop::NE, "3"},   {"> 3", scenop::GT, "3"},
             {"< 3", scenop::LT, "3"},    {">= 3", scenop::GE, "3"},  {"<=  3", scenop::LE, "3"},
             {"& $a", scenop::AND, "$a"}, {"| $a", scenop::OR, "$a"}, {"=> 3", scenop::EQ, "> 3"}};
  for (const auto& o : ops) {
    ASSERT_TRUE(CScenParse::MatchOperator(o.text, code, rest)) << o.text;
    EXPECT_EQ(code, o.code) << o.text;
    EXPECT_STREQ(rest, o.rest) << o.text;
  }
  EXPECT_FALSE(CScenParse::MatchOperator("! 3", code, rest));

  EXPECT_EQ(CScenParse::MatchSection("END"), scensection::END);
  EXPECT_EQ(CScenParse::MatchSection("ENDING"), scensection::END);
  EXPECT_EQ(CScenParse::MatchSection("loop"), scensection::LOOP);
  EXPECT_EQ(CScenParse::MatchSection("INITIAL"), scensection::INIT);
  EXPECT_EQ(CScenParse::MatchSection("EVENTS"), scensection::EVENTS);
  EXPECT_EQ(CScenParse::MatchSection("EVENT"), scensection::CONFRONT);  // not a prefix of EVENTS
  EXPECT_EQ(CScenParse::MatchSection("CONF"), scensection::CONFRONT);
  EXPECT_EQ(CScenParse::MatchSection("CONFRONTATIONS"), scensection::CONFRONT);
  EXPECT_EQ(CScenParse::MatchSection("CTR"), scensection::CTR);
  EXPECT_EQ(CScenParse::MatchSection("COMBATS"), scensection::COMBATS);
}

struct ValueCase {
  const char* text;
  bool ok;
  const char* shown;  // Show() of the operand
  const char* rest;   // where the text goes on
};

TEST(ScenValues, ParseValue) {
  const ValueCase cases[] = {
      {"  12abc", true, "#12", ""},
      {"12abc def", true, "#12", " def"},  // a number runs to the next blank
      {"-3", false, nullptr, nullptr},     // no sign
      {"*", true, "#2147483647", ""},
      {"* x", true, "#2147483647", " x"},
      {"\"abc", false, nullptr, nullptr},
      {"\"abc\"def", true, "\"abc\"", "def"},  // a text ends right after its quote
      {"\"\"", true, "\"\"", ""},              // too short for a text: a name with two quotes
      {"\"a\"", true, "\"a\"", ""},            // a one-character text
      {"$a_1+2", true, "$a_1", "+2"},
      {"_C9 x", true, "_C9", " x"},
      {"$", true, "$", ""},
      {"@OBJ.X(1)", false, nullptr, nullptr},
      {"abc", false, nullptr, nullptr},
      {"   ", false, nullptr, nullptr},
      {"", false, nullptr, nullptr},
      // Decimal numbers wrap modulo 2^32.
      {"4294967295", true, "#-1", ""},
      {"4294967296", true, "#0", ""},
      {"4294967306", true, "#10", ""},
      {"99999999999", true, "#1215752191", ""},
  };
  for (const ValueCase& c : cases) {
    const char* rest = nullptr;
    ScenOp op = CScenParse::ParseOperand(c.text, &rest);
    EXPECT_EQ(op != nullptr, c.ok) << c.text;
    if (!op) continue;
    EXPECT_EQ(Show(op), c.shown) << c.text;
    EXPECT_STREQ(rest, c.rest) << c.text;
  }
  int32_t number = 1;
  CStrn text("x");
  ASSERT_TRUE(CScenParse::ParseValue("7", number, text));
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(text.IsEmpty());  // a number leaves the text empty
  EXPECT_FALSE(CScenParse::ParseValue(nullptr, number, text));
}

struct ArgCase {
  const char* text;
  int32_t count;      // CountArgs
  const char* shown;  // the operands, or null when ParseArgList fails
};

std::string ShowArgs(const CScenArgList& list) {
  std::string shown;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    if (i) shown += ",";
    shown += Show(&list.GetArg(i));
  }
  return shown;
}

TEST(ScenValues, ArgumentLists) {
  const ArgCase cases[] = {
      {"(1, $v, _c)", 3, "#1,$v,_c"},
      {"(1,,2)", -1, nullptr},
      {"()", -1, nullptr},  // no arguments at all counts as -1 here
      {"( )", -1, nullptr},
      {"(1,)", -1, nullptr},
      {"(a)", 1, nullptr},  // neither prefix nor digit
      {"(7)", 1, "#7"},
      {"(12x, 3)", 2, "#12,#3"},       // what follows a value up to the ',' is ignored
      {"(@OBJ, #x, %y)", 3, "?,?,?"},  // another prefix: an operand without kind
      {"($a_b+1)", 1, "$a_b"},
      {"1, 2)", -1, nullptr},
      {"(1, 2", -1, nullptr},
      // Call arguments also take a sign and hexadecimal, as the scripts write "none" values.
      {"(-1, 0x8888888)", 2, "#-1,#143165576"},
      {"(0XfF, -0x10)", 2, "#255,#-16"},
      {"(0x, 0xg)", 2, "#0,#0"},  // "0x" without a hex digit is the number 0
      {"(-, 1)", 2, nullptr},
      {"(4294967297)", 1, "#1"},
  };
  for (const ArgCase& c : cases) {
    EXPECT_EQ(CScenParse::CountArgs(c.text), c.count) << c.text;
    const char* rest = nullptr;
    std::unique_ptr<CScenArgList> list = CScenParse::ParseArgList(c.text, &rest);
    EXPECT_EQ(list != nullptr, c.shown != nullptr) << c.text;
    if (list && c.shown) EXPECT_EQ(ShowArgs(*list), c.shown) << c.text;
  }
  const char* rest = nullptr;
  std::unique_ptr<CScenArgList> list = CScenParse::ParseArgList("  (1, 2) tail", &rest);
  ASSERT_TRUE(list);
  EXPECT_STREQ(rest, " tail");
  std::unique_ptr<CScenArgList> copy(list->Clone());
  EXPECT_EQ(ShowArgs(*copy), "#1,#2");
}

struct SignatureCase {
  const char* signature;
  int32_t expected;
  const char* text;
  bool ok;
  const char* slots;  // per slot: the values, "+" for a present switch, "." for an empty slot
};

std::string ShowSlots(CScenSlots& slots, int32_t count) {
  std::string shown;
  for (int32_t i = 0; i < count; ++i) {
    if (i) shown += " ";
    CNodeList& list = slots.GetList(i);
    if (!list.m_nCount) {
      shown += slots.IsGiven(i) ? "+" : ".";
      continue;
    }
    std::string items;
    for (CNode* n = list.m_pHead; n; n = n->m_pNext) {
      if (!items.empty()) items += "|";
      if (auto* args = dynamic_cast<CScenArgList*>(n)) {
        items += "(" + ShowArgs(*args) + ")";
      } else {
        items += Show(static_cast<CScenOperand*>(n));
      }
    }
    shown += items;
  }
  return shown;
}

TEST(ScenValues, ParseSignature) {
  const SignatureCase cases[] = {
      {"RS", 1, "5", true, "#5"},
      {"RS", 1, nullptr, false, nullptr},
      {"RS", 1, "@X", false, nullptr},
      {"RS", 1, "5 junk", true, "#5"},  // text after the last item is ignored
      {"RS", 2, "5", false, nullptr},   // the caller expects another number of items
      {"RS;RS", 2, "\"a.wav\"$v", true, "\"a.wav\" $v"},
      {"RS;RS", 2, "12x 3", true, "#12 #3"},
      {"RS;RS", 2, "1", false, nullptr},
      {"RS;RS;RS", 3, "\"a\" 80 _FIN", true, "\"a\" #80 _FIN"},
      {"RS;S:PERM", 2, "10 PERM", true, "#10 +"},
      {"RS;S:PERM", 2, "10 perm", true, "#10 +"},
      {"RS;S:PERM", 2, "10 PERMANENT", true, "#10 +"},  // a prefix test; the rest is ignored
      {"RS;S:PERM", 2, "10 PER", true, "#10 ."},
      {"RS;S:PERM", 2, "10", true, "#10 ."},
      {"RS;RS;S:WIDE;S:BEGIN", 4, "1 2 WIDE BEGIN", true, "#1 #2 + +"},
      {"RS;RS;S:WIDE;S:BEGIN", 4, "1 2 BEGIN", true, "#1 #2 . +"},
      {"RS;RS;S:WIDE;S:BEGIN", 4, "1 2 BEGIN WIDE", true, "#1 #2 . +"},  // switches keep order
      {"KS:ID", 1, "ID=5", true, "#5"},
      {"KS:ID", 1, "ID 5", false, nullptr},  // NAME must be followed directly by '='
      {"KS:ID", 1, "NAME=5", true, "."},
      {"KS:ID", 1, nullptr, true, "."},
      {"KC:L;RS", 2, "L=(1,2) 3", true, "(#1,#2) #3"},
      {"MRC", 1, "(1, 2) (3)(4,$a)", true, "(#1,#2)|(#3)|(#4,$a)"},
      {"MRC", 1, "(1, 2) junk", false, nullptr},
      {"MRC", 1, "(1, 2)   ", true, "(#1,#2)"},
      {"MRC", 1, nullptr, true, "."},
      {"MRS", 1, "1 $a \"t\"", true, "#1|$a|\"t\""},
      {"MKS:V", 1, "V=1 2", true, "#1|#2"},
      {"MKS:V", 1, "W=1 2", true, "."},
      {"MKS:V", 1, "V 1", false, nullptr},
      {"RS;MRC", 2, "9 (1)", true, "#9 (#1)"},
      {"MRC;RS", 2, "(1)", false, nullptr},  // nothing may follow an M item
      {"XS", 1, "1", false, nullptr},        // not an item
  };
  CScenSlots slots;
  for (const SignatureCase& c : cases) {
    const bool ok = CScenParse::ParseSignature(c.text, c.signature, slots, c.expected);
    EXPECT_EQ(ok, c.ok) << c.signature << " on " << (c.text ? c.text : "(null)");
    if (ok && c.slots)
      EXPECT_EQ(ShowSlots(slots, c.expected), c.slots) << c.signature << " on " << c.text;
  }
}

TEST(ScenValues, OnDialogSignature) {
  const char* signature =
      "RS;S:STAND;S:RETOUR;S:FIN;S:SUJET;S:GIVE;S:USE;S:ACTION;S:RETACTN;S:RETACTP;S:ACTOBJ;"
      "S:RETACTOBN;S:RETACTOBP;S:RETTESTP;S:RETTESTN;RS;S:PERM";
  CScenSlots slots;
  ASSERT_TRUE(CScenParse::ParseSignature("4 RETACTOBP 7 PERM", signature, slots, 17));
  EXPECT_EQ(ShowSlots(slots, 17), "#4 . . . . . . . . . . . + . . #7 +");
  // A second switch is only seen when it comes later in the signature's order.
  ASSERT_TRUE(CScenParse::ParseSignature("4 RETOUR FIN 7", signature, slots, 17));
  EXPECT_EQ(ShowSlots(slots, 17), "#4 . + + . . . . . . . . . . . #7 .");
  EXPECT_FALSE(CScenParse::ParseSignature("4 FIN RETOUR 7", signature, slots, 17));
}

}  // namespace
