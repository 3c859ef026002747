/*
 * Keeps the lines and gift pairs of one exchange, with a cursor that AddLine and Rewind put on the
 * first line and Advance moves until AtEnd.
 */
#include "adventure/Exchange.h"

#include <cstddef>

namespace {
constexpr CExchangeList::Pair kEndPair{-1, -1};
}  // namespace

CExchangeList::CExchangeList(int32_t id) : CNode(id), m_Cursor(m_Lines.end()) {}

CExchangeList* CExchangeList::Clone() const {
  auto* copy = new CExchangeList(m_nId);
  copy->CopyKeysFrom(*this);
  copy->m_Lines = m_Lines;
  copy->m_Pairs = m_Pairs;
  // The cursor must point into the copy's own list, so the copy starts again at its first line.
  copy->Rewind();
  return copy;
}

void CExchangeList::SetPairs(const Pair* pairs) {
  m_Pairs.clear();
  if (!pairs) return;
  // {5,1}, {7,1}, {-1,-1} keeps two pairs; without the end pair the loop would run past the array.
  for (const Pair* p = pairs; *p != kEndPair; ++p) m_Pairs.push_back(*p);
}

void CExchangeList::ClearPairs() { m_Pairs.clear(); }

CExchangeList::Pair CExchangeList::GetPair(int32_t index) const {
  if (index < 0 || index >= PairCount()) return kEndPair;
  return m_Pairs[static_cast<std::size_t>(index)];
}

void CExchangeList::AddLine(int32_t id) {
  m_Lines.push_back(id);
  Rewind();
}

void CExchangeList::Rewind() { m_Cursor = m_Lines.begin(); }

int32_t CExchangeList::Current() const { return AtEnd() ? -1 : *m_Cursor; }

bool CExchangeList::Advance() {
  if (AtEnd()) return false;
  ++m_Cursor;
  return true;
}

bool CExchangeList::AtEnd() const { return m_Cursor == m_Lines.end(); }
