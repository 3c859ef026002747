/*
 * Pins down the behaviour of the narrow string CStrn and the UTF-16 string CStrnW through their
 * public calls. Each test builds small strings, changes or slices them, and compares the text,
 * length and capacity that result. Text() copies a string into a standard one so that gtest can
 * compare and print it. Tests that expect a rejected argument first create an AssertionsThrow
 * guard, under which a failed check arrives as an AssertionFailure exception. The tests share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "common/Strn.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// Copies by GetLength() and not up to the NUL, so a length that disagrees with the text makes the
// comparison fail instead of being hidden.
std::string Text(const CStrn& s) { return std::string(s.GetBuffer(), size_t(s.GetLength())); }
std::u16string Text(const CStrnW& s) {
  return std::u16string(s.GetBuffer(), size_t(s.GetLength()));
}

}  // namespace

TEST(CStrn, EmptyStringsOwnOneByte) {
  CStrn a;
  CStrn b(nullptr);
  CStrnW w;
  CStrnW wn(static_cast<const char16_t*>(nullptr));
  // Loops over pointers because a braced list of the objects themselves would copy them, and the
  // copies would be tested instead.
  for (const CStrn* s : {&a, &b}) {
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_EQ(s->GetCapacity(), 1);
    ASSERT_NE(s->GetBuffer(), nullptr);
    EXPECT_EQ(s->GetBuffer()[0], '\0');
  }
  for (const CStrnW* s : {&w, &wn}) {
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_EQ(s->GetCapacity(), 1);
    EXPECT_EQ(s->GetBuffer()[0], u'\0');
  }
}

TEST(CStrn, ConstructionSetsCapacityToLengthPlusOne) {
  EXPECT_EQ(CStrn("hello").GetCapacity(), 6);
  CStrn part("hello", 3);
  EXPECT_EQ(Text(part), "hel");
  EXPECT_EQ(part.GetCapacity(), 4);
  // A count of 0 is accepted here and gives an empty string, whereas Left(0) and Mid(0, 0) fail a
  // check.
  EXPECT_EQ(Text(CStrn("hello", 0)), "");
  CStrn stars('*', 4);
  EXPECT_EQ(Text(stars), "****");
  EXPECT_EQ(stars.GetCapacity(), 5);
  CStrn copy(part);
  EXPECT_EQ(Text(copy), "hel");
  EXPECT_NE(copy.GetBuffer(), part.GetBuffer());
  // A count beyond the text stops at its NUL instead of reading past it.
  EXPECT_EQ(Text(CStrn("ab", 10)), "ab");
}

// Capacity counts the terminating NUL and grows only when the new text does not fit, then to
// exactly length plus one: "abcd" needs 5, so t goes from 4 to 5.
TEST(CStrn, GrowthRule) {
  CStrn s("abcdef");
  ASSERT_EQ(s.GetCapacity(), 7);
  s = "xy";  // assignment never shrinks
  EXPECT_EQ(Text(s), "xy");
  EXPECT_EQ(s.GetCapacity(), 7);
  const char* before = s.GetBuffer();
  s += "abc";  // 6 bytes needed: fits in place
  EXPECT_EQ(Text(s), "xyabc");
  EXPECT_EQ(s.GetCapacity(), 7);
  EXPECT_EQ(s.GetBuffer(), before);

  CStrn t("abc");
  ASSERT_EQ(t.GetCapacity(), 4);
  t += 'd';
  EXPECT_EQ(Text(t), "abcd");
  EXPECT_EQ(t.GetCapacity(), 5);
  t += '\0';  // appends nothing
  EXPECT_EQ(t.GetLength(), 4);

  CStrn u("ab");
  u = CStrn("longer text");
  EXPECT_EQ(u.GetCapacity(), 12);
  u.Format("%d-%s", 42, "x");
  EXPECT_EQ(Text(u), "42-x");
  EXPECT_EQ(u.GetCapacity(), 12);
}

TEST(CStrn, SelfAppendAndSelfAssign) {
  CStrn s("abc");
  // Source and destination are the same buffer, and 3 characters grow to 6, so the old text must
  // stay readable until it has been copied.
  s += s;
  EXPECT_EQ(Text(s), "abcabc");
  const CStrn& alias = s;
  s = alias;
  EXPECT_EQ(Text(s), "abcabc");
  // The source overlaps the destination: characters 3 to 5 move down to 0 to 2, so the old buffer
  // must not be released or cleared first.
  s = s.GetBuffer() + 3;  // assigning a piece of its own text
  EXPECT_EQ(Text(s), "abc");
}

TEST(CStrn, Concatenation) {
  CStrn a("ab"), b("cd");
  EXPECT_EQ(Text(a + b), "abcd");
  EXPECT_EQ(Text(a + "xyz"), "abxyz");
  EXPECT_EQ(Text(a + 'z'), "abz");
  EXPECT_EQ(Text('z' + a), "zab");
  CStrn r = a + b;
  EXPECT_EQ(r.GetCapacity(), 5);
}

TEST(CStrn, FormatCutsLongOutput) {
  CStrn s;
  std::string big(3000, 'x');
  s.Format("%s", big.c_str());
  // Output from one Format call stops at 2047 characters; the rest of the 3000 is dropped without
  // an error.
  EXPECT_EQ(s.GetLength(), 2047);
}

TEST(CStrn, Trim) {
  CStrn s(" \t\r\nab c \n\v\f");
  s.TrimRight();
  EXPECT_EQ(Text(s), " \t\r\nab c");
  s.TrimLeft();
  EXPECT_EQ(Text(s), "ab c");
  // 12 characters plus the NUL gave 13 at construction.
  EXPECT_EQ(s.GetCapacity(), 13);  // trimming never reallocates

  CStrn blanks("   ");
  blanks.TrimRight();
  EXPECT_EQ(Text(blanks), "");
  CStrn blanks2("   ");
  blanks2.TrimLeft();  // only white space: emptied as well
  EXPECT_EQ(Text(blanks2), "");
}

TEST(CStrn, Slices) {
  CStrn s("abc");
  // Left and Right clamp a count that is too large to the whole string, while Mid rejects a range
  // that runs past the end.
  EXPECT_EQ(Text(s.Left(10)), "abc");
  EXPECT_EQ(Text(s.Right(10)), "abc");
  EXPECT_EQ(Text(s.Left(2)), "ab");
  EXPECT_EQ(Text(s.Right(2)), "bc");
  EXPECT_EQ(Text(s.Mid(1)), "bc");
  EXPECT_EQ(Text(s.Mid(1, 2)), "bc");
  EXPECT_EQ(Text(s.Mid(1, 1)), "b");
  EXPECT_EQ(s.Mid(1).GetCapacity(), 3);
}

TEST(CStrn, SliceChecks) {
  AssertionsThrow guard;
  CStrn s("abc");
  EXPECT_THROW(s.Mid(3), AssertionFailure);
  EXPECT_THROW(s.Mid(-1), AssertionFailure);
  EXPECT_THROW(s.Mid(0, 0), AssertionFailure);
  // Start 2 plus count 2 is 4, past the length of 3.
  EXPECT_THROW(s.Mid(2, 2), AssertionFailure);
  EXPECT_THROW(s.Left(0), AssertionFailure);
  EXPECT_THROW(s.Right(0), AssertionFailure);
  EXPECT_THROW(s.GetAt(3), AssertionFailure);
  EXPECT_THROW(s.GetAt(-1), AssertionFailure);
  EXPECT_THROW(s.SetAt('x', 3), AssertionFailure);
  EXPECT_THROW(s.SetAt('\0', 0), AssertionFailure);
  // Truncate accepts only a length below the current one, so even the unchanged length 3 is
  // refused.
  EXPECT_THROW(s.Truncate(3), AssertionFailure);
  // The count may not exceed the index: only one character stands before index 1.
  EXPECT_THROW(s.DeleteBefore(1, 2), AssertionFailure);
  EXPECT_THROW(s.DeleteBefore(1, 0), AssertionFailure);
  EXPECT_THROW(s.DeleteBefore(3, 1), AssertionFailure);
  EXPECT_THROW(s.FindSpace(3), AssertionFailure);
  EXPECT_THROW(s.Find('a', 3), AssertionFailure);
  EXPECT_THROW(s.Reverse(3), AssertionFailure);
  EXPECT_THROW(s.Reverse(1, 3), AssertionFailure);
  EXPECT_THROW(s = static_cast<const char*>(nullptr), AssertionFailure);
  EXPECT_THROW(s += static_cast<const char*>(nullptr), AssertionFailure);
  EXPECT_THROW(s.Compare(nullptr), AssertionFailure);
  // EXPECT_THROW cannot look inside the exception, so it is caught by hand to check which source
  // file reported the failure.
  try {
    s.GetAt(7);
    FAIL();
  } catch (const AssertionFailure& e) {
    EXPECT_NE(e.file.find("common/Strn.cpp"), std::string::npos) << e.file;
  }
  // Each rejected call must fail before it changes anything, so the text is still intact after all
  // of them.
  EXPECT_EQ(Text(s), "abc");
}

// GetLine splits at the line feed only, so the carriage return stays in the line. The cursor then
// holds the start of the next line, here 4, or -1 when the line ended without a line feed.
TEST(CStrn, GetLineWalksLines) {
  CStrn s("ab\r\ncd");
  EXPECT_EQ(Text(s.GetLine(0)), "ab\r");
  EXPECT_EQ(s.GetCursor(), 4);
  EXPECT_EQ(Text(s.GetLine(4)), "cd");
  EXPECT_EQ(s.GetCursor(), -1);
}

TEST(CStrn, GetLineOnEmptyLines) {
  AssertionsThrow guard;  // an empty line is not an error
  CStrn s("a\n\nb\n");
  std::vector<std::string> lines;
  int32_t pos = 0;
  for (;;) {
    lines.push_back(Text(s.GetLine(pos)));
    pos = s.GetCursor();
    // Both ends are needed: a last line without a line feed gives -1, while the final line feed
    // here leaves the cursor at 5, the length.
    if (pos < 0 || pos >= s.GetLength()) break;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
  CStrn lf("\n");
  EXPECT_EQ(Text(lf.GetLine(0)), "");
  EXPECT_EQ(lf.GetCursor(), 1);
}

TEST(CStrn, Reverse) {
  CStrn s("abcd");
  // A count of -1 reverses through to the end: "bcd" becomes "dcb" and the 'a' stays.
  s.Reverse(1, -1);
  EXPECT_EQ(Text(s), "adcb");
  s.Reverse(0);
  EXPECT_EQ(Text(s), "bcda");
  s.Reverse(1, 2);
  EXPECT_EQ(Text(s), "bdca");
  AssertionsThrow guard;
  s.Reverse(99, 0);  // count 0 does nothing, whatever the index
  s.Reverse(-5, 0);
  EXPECT_EQ(Text(s), "bdca");
}

TEST(CStrn, EditInPlace) {
  CStrn s("abcdef");
  s.DeleteBefore(1, 1);
  EXPECT_EQ(Text(s), "bcdef");
  // Removes the 2 characters that end just before index 4, so "de" goes from "bcdef".
  s.DeleteBefore(4, 2);
  EXPECT_EQ(Text(s), "bcf");
  EXPECT_EQ(s.GetCapacity(), 7);
  s.Truncate(1);
  EXPECT_EQ(Text(s), "b");
  s.SetAt('z', 0);
  EXPECT_EQ(s.GetAt(0), 'z');
  CStrn m("Ab_1\xE9");
  m.MakeUpper();
  // Only ASCII letters change case; the byte E9 is left as it is in both directions.
  EXPECT_EQ(Text(m), "AB_1\xE9");
  m.MakeLower();
  EXPECT_EQ(Text(m), "ab_1\xE9");
}

TEST(CStrn, Searches) {
  AssertionsThrow guard;
  CStrn empty;
  EXPECT_EQ(empty.Find('a', 0), -1);
  // On an empty string any start index just finds nothing, although index 3 on "abc" fails a
  // check.
  EXPECT_EQ(empty.Find('a', 5), -1);
  EXPECT_EQ(empty.Find("a"), -1);
  EXPECT_EQ(empty.Find("", 3), -1);

  CStrn s("ab cab\tx_1-y");
  EXPECT_EQ(s.Find('a', 0), 0);
  EXPECT_EQ(s.Find('a', 1), 4);
  EXPECT_EQ(s.Find('q', 0), -1);
  EXPECT_EQ(s.Find("ab"), 0);
  EXPECT_EQ(s.Find("ab", 1), 4);
  EXPECT_EQ(s.Find("abz"), -1);
  EXPECT_EQ(s.FindSpace(0), 2);
  EXPECT_EQ(s.FindSpace(3), 6);
  EXPECT_EQ(s.FindSpace(7), -1);
  EXPECT_EQ(s.FindNonSpace(2), 3);
  EXPECT_EQ(s.FindNonIdent(7), 10);
  EXPECT_EQ(CStrn("abc").FindNonIdent(0), -1);
}

TEST(CStrn, CompareOrdersBytesUnsigned) {
  CStrn e("\xE9");
  // E9 is 233 and 'z' is 122, so E9 sorts later. Compared as signed char it would be -23 and sort
  // first.
  EXPECT_EQ(e.Compare("z"), 1);
  EXPECT_EQ(e.Compare("\x7F"), 1);
  EXPECT_EQ(CStrn("abc").Compare("abd"), -1);
  EXPECT_EQ(CStrn("abc").Compare("abc"), 0);
  EXPECT_EQ(CStrn("abc").Compare("ab"), 1);
}

TEST(CStrnW, ConstructionAndConversion) {
  CStrnW w(u"h\u00E9llo", 3);
  EXPECT_EQ(Text(w), u"h\u00E9l");
  EXPECT_EQ(w.GetCapacity(), 4);
  CStrnW n("d\xE9j\x80", -1);
  // A count of -1 converts the whole text. Byte 80 becomes the euro sign as in Windows-1252, where
  // a plain widening would give U+0080.
  EXPECT_EQ(Text(n), u"d\u00E9j\u20AC");
  EXPECT_EQ(Text(CStrnW("d\xE9j\x80", 2)), u"d\u00E9");
  EXPECT_EQ(Text(CStrnW(CStrn("abc"))), u"abc");
  EXPECT_EQ(Text(CStrnW(u'-', 3)), u"---");
  CStrnW a;
  a = "caf\xE9";
  EXPECT_EQ(Text(a), u"caf\u00E9");
  a.AssignNarrow("x");
  EXPECT_EQ(Text(a), u"x");
  EXPECT_EQ(a.GetCapacity(), 5);
}

TEST(CStrnW, GrowthAndConcatenation) {
  CStrnW s(u"abcdef");
  s = u"xy";
  EXPECT_EQ(s.GetCapacity(), 7);
  s += u"abc";
  EXPECT_EQ(s.GetCapacity(), 7);
  s += u'!';
  EXPECT_EQ(Text(s), u"xyabc!");
  EXPECT_EQ(s.GetCapacity(), 7);
  s += u'?';
  // Capacity is counted in UTF-16 units, not bytes: 7 characters plus the NUL make 8.
  EXPECT_EQ(s.GetCapacity(), 8);
  EXPECT_EQ(Text(CStrnW(u"a") + CStrnW(u"b")), u"ab");
  EXPECT_EQ(Text(CStrnW(u"a") + u'\u00E9'), u"a\u00E9");
  EXPECT_EQ(Text(CStrn("n\xE9") + CStrnW(u"w")), u"n\u00E9w");
  s += s;
  EXPECT_EQ(Text(s), u"xyabc!?xyabc!?");
}

TEST(CStrnW, Operations) {
  // The ideographic space U+3000 counts as white space for the wide trim.
  CStrnW s(u"\u3000 ab\u00E9c \t");
  s.TrimRight();
  s.TrimLeft();
  EXPECT_EQ(Text(s), u"ab\u00E9c");
  EXPECT_EQ(Text(s.Mid(1)), u"b\u00E9c");
  EXPECT_EQ(Text(s.Mid(1, 2)), u"b\u00E9");
  EXPECT_EQ(Text(s.Left(9)), u"ab\u00E9c");
  EXPECT_EQ(Text(s.Right(2)), u"\u00E9c");
  EXPECT_EQ(s.Find(u'\u00E9', 0), 2);
  EXPECT_EQ(s.Find(u"\u00E9c"), 2);
  EXPECT_EQ(CStrnW().Find(u'a', 3), -1);
  s.Reverse(1, -1);
  EXPECT_EQ(Text(s), u"ac\u00E9b");
  s.SetAt(u'Z', 0);
  EXPECT_EQ(s.GetAt(0), u'Z');
  s.DeleteBefore(1, 1);
  EXPECT_EQ(Text(s), u"c\u00E9b");
  s.Truncate(2);
  EXPECT_EQ(Text(s), u"c\u00E9");
}

TEST(CStrnW, Checks) {
  AssertionsThrow guard;
  CStrnW s(u"abc");
  EXPECT_THROW(s.SetAt(u'\0', 1), AssertionFailure);
  EXPECT_THROW(s.SetAt(u'x', 3), AssertionFailure);
  EXPECT_THROW(s.Mid(1, 3), AssertionFailure);
  EXPECT_THROW(s.Left(0), AssertionFailure);
  EXPECT_THROW(s.GetAt(-1), AssertionFailure);
  EXPECT_THROW(s = static_cast<const char16_t*>(nullptr), AssertionFailure);
  EXPECT_THROW(s = static_cast<const char*>(nullptr), AssertionFailure);
  EXPECT_EQ(Text(s), u"abc");
}

TEST(CStrnW, FormatUsesWideConventions) {
  CStrnW s;
  // In a wide format %s takes UTF-16 text and %S takes narrow text, which is converted; swapping
  // the arguments would read a pointer as the wrong type.
  s.Format(u"%s|%S|%d|%c", u"w\u00E9", "n\xE9", -7, u'\u20AC');
  EXPECT_EQ(Text(s), u"w\u00E9|n\u00E9|-7|\u20AC");
  std::u16string big(3000, u'x');
  s.Format(u"%s", big.c_str());
  EXPECT_EQ(s.GetLength(), 2047);
}

TEST(CStrn, EqualityComparesText) {
  CStrn a("abc");
  std::string other = "abc";
  // The text lives in a different buffer, so equality has to compare characters and not addresses.
  EXPECT_TRUE(a == other.c_str());
  EXPECT_TRUE("abc" == a);
  EXPECT_FALSE(a == "ab");
  EXPECT_TRUE(a != "abcd");
  EXPECT_TRUE(a == CStrn("abc"));
  EXPECT_FALSE(a == static_cast<const char*>(nullptr));
  CStrnW w(u"ab");
  EXPECT_TRUE(w == u"ab");
  EXPECT_FALSE(w == u"a");
  EXPECT_FALSE(w == u"abc");
  EXPECT_TRUE(w == CStrnW("ab"));
}

// Text never holds a NUL inside its length, so filling with three of them gives length 0, in line
// with += '\0' adding nothing and SetAt refusing it.
TEST(CStrn, NulFillGivesEmptyString) {
  EXPECT_EQ(CStrn('\0', 3).GetLength(), 0);
  EXPECT_EQ(CStrnW(u'\0', 3).GetLength(), 0);
}
