// The effect-script lexer: token kinds, texts, values and line counts, over memory and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FxFixture.h"
#include "fx/FXScriptLexico.h"

namespace {

using Lex = CFXScriptLexico;

// Scans effect-script text with CFXScriptLexico and compares the complete token stream, each token
// being its kind, text, number value and line. Scan uses the constructor over memory, which
// already reads the first token, and then calls NextToken until the end token; a table of named
// cases feeds it. The file tests use the constructor that takes a folder and a name, which reads
// nothing until Load, on files the fixture puts into one channel or the other. The defaulted
// equality lets two token vectors be compared in one step.
struct Token {
  int32_t kind;
  std::string text;
  int32_t value;
  int line;
  bool operator==(const Token&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so a failed comparison prints the
// tokens readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.kind << ", '" << t.text << "', " << t.value << ", line " << t.line << "}";
}

// Every token up to and with the end token, over exactly the bytes given.
std::vector<Token> Scan(std::string bytes) {
  // Taken before the extra byte is pushed: the lexer is told of the script's own bytes, while
  // index length still lies inside the buffer for its terminator.
  const uint32_t length = uint32_t(bytes.size());
  bytes.push_back('#');  // the lexer writes its NUL here
  CFXScriptLexico lexer("FX\\", bytes.data(), length);
  // The '#' would scan as a TK_OTHER token, so a zero here shows that the constructor itself ended
  // the text.
  EXPECT_EQ(bytes[length], 0);
  std::vector<Token> tokens;
  // The bound keeps a lexer that fails to reach the end from hanging the test. A token is stored
  // before the end check, which is why each expected list finishes with TK_END.
  for (int guard = 0; guard < 1000; ++guard) {
    tokens.push_back({lexer.m_nToken, lexer.m_Text, lexer.m_nValue, lexer.GetLine()});
    if (lexer.m_nToken == Lex::TK_END) break;
    lexer.NextToken();
  }
  lexer.NextToken();  // the end stays the end
  EXPECT_EQ(lexer.m_nToken, Lex::TK_END);
  return tokens;
}

struct LexCase {
  const char* name;
  std::string text;
  std::vector<Token> tokens;
};

TEST(LexerTest, TokensTextsValuesAndLines) {
  const std::string longName(60, 'n');
  const LexCase cases[] = {
      {"empty", "", {{Lex::TK_END, "", 0, 1}}},
      {"comments and blanks only: one line per comment, the comment's feed not twice",
       "! first\n \t\r\n! last without feed",
       {{Lex::TK_END, "", 0, 4}}},
      {"main in any case, quoted or not",
       "MAIN 'main' mAiN",
       {{Lex::TK_MAIN, "MAIN", 0, 1},
        {Lex::TK_MAIN, "main", 0, 1},
        {Lex::TK_MAIN, "mAiN", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"a hyphenated name after loop is one identifier; loop before ( is the keyword",
       "loop-x loop(",
       {{Lex::TK_IDENT, "loop-x", 0, 1},
        {Lex::TK_LOOP, "loop", 0, 1},
        {Lex::TK_LPAREN, "(", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"quoted digits then letters are a number of the digits",
       "'12ab'",
       {{Lex::TK_NUMBER, "12ab", 12, 1}, {Lex::TK_END, "", 0, 1}}},
      {"a quoted ( is an opening parenthesis whatever follows",
       "'(x'",
       {{Lex::TK_LPAREN, "(x", 0, 1}, {Lex::TK_END, "", 0, 1}}},
      {"! starts a comment right after a name",
       "name!comment ( here\nnext",
       {{Lex::TK_IDENT, "name", 0, 1}, {Lex::TK_IDENT, "next", 0, 2}, {Lex::TK_END, "", 0, 2}}},
      {"a comment on the last line without a feed ends the text",
       "a\n! last",
       {{Lex::TK_IDENT, "a", 0, 1}, {Lex::TK_END, "", 0, 3}}},
      {"a NUL inside the size ends the text",
       std::string("a\0b c", 5),
       {{Lex::TK_IDENT, "a", 0, 1}, {Lex::TK_END, "", 0, 1}}},
      {"underscore names",
       "_x x_1",
       {{Lex::TK_IDENT, "_x", 0, 1}, {Lex::TK_IDENT, "x_1", 0, 1}, {Lex::TK_END, "", 0, 1}}},
      {"punctuation",
       "{}()=:;,",
       {{Lex::TK_LBRACE, "{", 0, 1},
        {Lex::TK_RBRACE, "}", 0, 1},
        {Lex::TK_LPAREN, "(", 0, 1},
        {Lex::TK_RPAREN, ")", 0, 1},
        {Lex::TK_EQUAL, "=", 0, 1},
        {Lex::TK_COLON, ":", 0, 1},
        {Lex::TK_SEMICOLON, ";", 0, 1},
        {Lex::TK_COMMA, ",", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"the other keywords",
       "mapping Transparency PALETTE particles PARALLELEFFECTS frame",
       {{Lex::TK_MAPPING, "mapping", 0, 1},
        {Lex::TK_TRANSPARENCY, "Transparency", 0, 1},
        {Lex::TK_PALETTE, "PALETTE", 0, 1},
        {Lex::TK_PARTICLES, "particles", 0, 1},
        {Lex::TK_PARALLEL, "PARALLELEFFECTS", 0, 1},
        {Lex::TK_FRAME, "frame", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"signs, other characters and an empty quoted name match no kind the parsers test",
       "-5 # '' \"",
       {{Lex::TK_OTHER, "-", 0, 1},
        {Lex::TK_NUMBER, "5", 5, 1},
        {Lex::TK_OTHER, "#", 0, 1},
        {Lex::TK_OTHER, "", 0, 1},
        {Lex::TK_OTHER, "\"", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"feeds inside quotes are not lines; an open quote runs to the end",
       "'a\nb' c\n'open\n",
       {{Lex::TK_IDENT, "a\nb", 0, 1},
        {Lex::TK_IDENT, "c", 0, 1},
        {Lex::TK_IDENT, "open\n", 0, 2},
        {Lex::TK_END, "", 0, 2}}},
      {"long texts stay whole, numbers saturate",
       longName + " 99999999999",
       {{Lex::TK_IDENT, longName, 0, 1},
        {Lex::TK_NUMBER, "99999999999", 2147483647, 1},
        {Lex::TK_END, "", 0, 1}}},
      {"letters are the C locale's",
       "\xE9t\xE9",
       {{Lex::TK_OTHER, "\xE9", 0, 1},
        {Lex::TK_IDENT, "t", 0, 1},
        {Lex::TK_OTHER, "\xE9", 0, 1},
        {Lex::TK_END, "", 0, 1}}},
  };
  for (const LexCase& c : cases) EXPECT_EQ(Scan(c.text), c.tokens) << c.name;
}

using LexerFileTest = fxtest::FxTest;

// Put's first argument is the channel. "both.ses" exists in channels 0 and 1 with different text
// and must come from 0; "disc.ses" exists in channel 1 alone, so the search has to go on past 0.
TEST_F(LexerFileTest, LoadsFromTheFirstChannelThatHasTheFile) {
  Put(1, "FX/both.ses", "cd");
  Put(1, "FX/disc.ses", "disc ! only here");
  Put(0, "FX/both.ses", "game");
  const struct {
    const char* file;
    const char* first;
  } cases[] = {{"both.ses", "game"}, {"disc.ses", "disc"}};
  for (const auto& c : cases) {
    CFXScriptLexico lexer("FX\\", c.file);
    EXPECT_EQ(lexer.m_nToken, Lex::TK_END);  // nothing read before Load
    ASSERT_TRUE(lexer.Load()) << c.file;
    EXPECT_EQ(lexer.m_Text, c.first);
    EXPECT_EQ(lexer.GetFileName(), c.file);
  }
}

// A failed Load leaves the token at TK_END, so a parser started on it sees an empty script. The
// trace is searched rather than compared whole, because opening files writes lines of its own
// there.
TEST_F(LexerFileTest, AMissingFileIsTracedAndYieldsTheEnd) {
  CFXScriptLexico lexer("FX\\", "absent.ses");
  EXPECT_FALSE(lexer.Load());
  EXPECT_EQ(lexer.m_nToken, Lex::TK_END);
  EXPECT_NE(trace->Take().find("** WARNING : CFXScriptLexico::Load : fichier non trouv\xE9 "
                               "(FX\\absent.ses) !\n\r\n"),
            std::string::npos);
}

TEST_F(LexerFileTest, AFileWithANulEndsThere) {
  // The explicit length of 7 (3 + 1 + 3) is needed: built from the bare literal, the string would
  // stop at the NUL and the file would hold just "one".
  Put(0, "FX/nul.ses", std::string("one\0two", 7));
  CFXScriptLexico lexer("FX\\", "nul.ses");
  ASSERT_TRUE(lexer.Load());
  EXPECT_EQ(lexer.m_Text, "one");
  lexer.NextToken();
  EXPECT_EQ(lexer.m_nToken, Lex::TK_END);
}

}  // namespace
