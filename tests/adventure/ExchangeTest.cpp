/*
 * Drives CExchangeList through its two parts: pairs copied from an input ended by (-1, -1), and
 * line numbers read through a cursor. The pair tests read the result back by index through
 * Pairs(), while the line test steps the cursor to the end, rewinds it and compares a clone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "adventure/Exchange.h"

namespace {

using Pair = CExchangeList::Pair;

std::vector<Pair> Pairs(const CExchangeList& list) {
  std::vector<Pair> pairs;
  for (int32_t i = 0; i < list.PairCount(); ++i) pairs.push_back(list.GetPair(i));
  return pairs;
}

TEST(ExchangeListTest, PairsEndOnlyAtMinusOneMinusOne) {
  struct Case {
    std::vector<Pair> input;  // ends with (-1, -1)
    std::vector<Pair> kept;
  };
  // One -1 alone does not end the input: (-1, 5) and (5, -1) are kept, while (9, 2) behind the
  // terminator is dropped.
  const Case cases[] = {
      {{{-1, -1}, {3, 0}}, {}},
      {{{-1, 5}, {5, -1}, {-1, -1}}, {{-1, 5}, {5, -1}}},
      {{{7, 0}, {8, 1}, {-1, -1}, {9, 2}}, {{7, 0}, {8, 1}}},
  };
  for (const Case& c : cases) {
    CExchangeList list;
    list.SetPairs(c.input.data());
    EXPECT_EQ(Pairs(list), c.kept);
    EXPECT_EQ(list.Count(), list.PairCount());
  }
}

TEST(ExchangeListTest, SetPairsReplacesAndClearPairsEmpties) {
  CExchangeList list;
  const Pair first[] = {{1, 0}, {2, 0}, {3, 0}, {-1, -1}};
  const Pair second[] = {{4, 1}, {-1, -1}};
  list.SetPairs(first);
  list.SetPairs(second);  // the first array is given back (checked under the address sanitizer)
  EXPECT_EQ(Pairs(list), (std::vector<Pair>{{4, 1}}));
  list.ClearPairs();
  EXPECT_EQ(list.PairCount(), 0);
  // An empty list can be cleared again, and a null input counts as no pairs.
  list.ClearPairs();
  list.SetPairs(nullptr);
  EXPECT_EQ(list.PairCount(), 0);
}

TEST(ExchangeListTest, GetPairOutsideThePairsAnswersMinusOneMinusOne) {
  CExchangeList list;
  const Pair pairs[] = {{7, 0}, {-1, -1}};
  list.SetPairs(pairs);
  // With one pair kept, index 1 is already outside and answers the same as a negative or a huge
  // index.
  for (int32_t index : {1, 2, -1, 1000000}) EXPECT_EQ(list.GetPair(index), Pair(-1, -1)) << index;
  EXPECT_EQ(list.GetPair(0), Pair(7, 0));
}

TEST(ExchangeListTest, LinesAreWalkedInOrderAndAddLineRewinds) {
  CExchangeList list;
  EXPECT_TRUE(list.AtEnd());
  EXPECT_FALSE(list.Advance());
  list.AddLine(101);
  list.AddLine(102);
  EXPECT_EQ(list.Current(), 101);
  EXPECT_TRUE(list.Advance());
  EXPECT_EQ(list.Current(), 102);
  list.AddLine(103);  // back to the first line
  EXPECT_EQ(list.Current(), 101);
  std::vector<int32_t> said;
  while (!list.AtEnd()) {
    said.push_back(list.Current());
    list.Advance();
  }
  EXPECT_EQ(said, (std::vector<int32_t>{101, 102, 103}));
  // Advancing past the end fails but consumes nothing, so Rewind() makes the same three lines
  // readable again.
  EXPECT_FALSE(list.Advance());
  list.Rewind();
  EXPECT_EQ(list.Current(), 101);
  EXPECT_EQ(list.LineCount(), 3);

  // The caller owns the clone and has to delete it.
  CExchangeList* copy = list.Clone();
  EXPECT_EQ(copy->LineCount(), 3);
  EXPECT_EQ(copy->Current(), 101);
  delete copy;
}

}  // namespace
