#pragma once
// One exchange of a sub-dialogue: the lines said one after the other (subtitle ids) with a
// cursor on the next one, and the (item, inventory) pairs the player is given when it is played.
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "common/Node.h"

class CExchangeList : public CNode {
 public:
  using Pair = std::pair<int32_t, int32_t>;  // item, inventory

  explicit CExchangeList(int32_t id = 0);
  CExchangeList* Clone() const override;
  virtual int32_t Count() const { return PairCount(); }

  // Takes the pairs up to the first (-1, -1), which ends the array and is not kept; they
  // replace any previous pairs.
  void SetPairs(const Pair* pairs);
  void ClearPairs();
  int32_t PairCount() const { return static_cast<int32_t>(m_Pairs.size()); }
  // (-1, -1) for an index outside the pairs.
  Pair GetPair(int32_t index) const;

  // Appends a line and rewinds the cursor to the first line.
  void AddLine(int32_t id);
  int32_t LineCount() const { return static_cast<int32_t>(m_Lines.size()); }
  void Rewind();
  // The line at the cursor; only meaningful when not AtEnd.
  int32_t Current() const;
  bool Advance();
  bool AtEnd() const;

 private:
  std::list<int32_t> m_Lines;
  std::vector<Pair> m_Pairs;
  std::list<int32_t>::const_iterator m_Cursor;
};
