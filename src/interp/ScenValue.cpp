// The class-level readers of CScenParse: keyword, prefix, operator and section tables, values,
// argument lists and parameter signatures.
#include <cstring>

#include "common/Log.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenParse.h"
#include "interp/ScenText.h"

using namespace scentext;

namespace {

// The position is the prefix code that MatchPrefix returns ('$' is 2, '_' is 3). FillArgs compares
// it with the scenprefix constants, so the order must agree with them.
constexpr char kPrefixes[] = "#@$_/%";
// The operator code is the position plus 1: the comparisons are 1 to 6, '&' is 7 and '|' is 8.
constexpr const char* kOperators[] = {"=", "!=", ">", "<", ">=", "<=", "&", "|"};
// The position is the section code, from END at 0 to CTR at 9, so entries cannot be reordered
// freely.
constexpr const char* kSections[] = {"END",    "DECLARE", "MACRO",   "INIT", "LOOP", "EXIT",
                                     "DIALOG", "EVENTS",  "COMBATS", "CTR",  ""};

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The character must already have passed IsHexDigit; 'f' gives 'F' - 'A' + 10 = 15.
uint32_t HexValue(char c) {
  if (IsDigit(c)) return static_cast<uint32_t>(c - '0');
  return static_cast<uint32_t>(Upper(c) - 'A' + 10);
}

}  // namespace

// ---- Slots ----

void CScenSlots::Clear() {
  for (int32_t i = 0; i < kMax; ++i) {
    m_List[i].DeleteAll();
    m_bGiven[i] = false;
  }
}

bool CScenSlots::IsGiven(int32_t slot) const {
  VX_ASSERT(slot >= 0 && slot < kMax);
  return m_bGiven[slot] || m_List[slot].m_nCount > 0;
}

CNodeList& CScenSlots::GetList(int32_t slot) {
  VX_ASSERT(slot >= 0 && slot < kMax);
  return m_List[slot];
}

// Only for slots filled with 'S' items: the cast assumes an operand, while other slots hold
// CScenArgList nodes. The node is unlinked first, so the slot no longer owns what the caller
// receives.
ScenOp CScenSlots::TakeValue(int32_t slot) {
  CNodeList& list = GetList(slot);
  CNode* head = list.m_pHead;
  if (!head) return nullptr;
  list.Remove(head);
  return ScenOp(static_cast<CScenOperand*>(head));
}

// ---- Tables ----

bool CScenParse::MatchKeyword(const char* line, int32_t& code, const char*& params) {
  params = nullptr;
  if (!line) return false;
  for (int32_t i = 0; i < scenkw::COUNT; ++i) {
    const char* name = scenkw::Name(i);
    if (!StartsNoCase(line, name)) continue;
    const char next = line[std::strlen(name)];
    // A letter or '_' means a longer word, so SETTER is not SET and the search goes on. A digit or
    // punctuation mark does end the keyword.
    if (next != 0 && (IsLetter(next) || next == '_')) continue;
    code = i;
    const char* rest = SkipBlanks(line + std::strlen(name));
    params = *rest ? rest : nullptr;
    return true;
  }
  return false;
}

bool CScenParse::MatchPrefix(const char* text, int32_t& code, const char*& rest) {
  rest = text;
  // The test for an empty text is needed because strchr also finds the terminating zero, which
  // would be returned as code 6.
  if (!text || !*text) return false;
  const char* found = std::strchr(kPrefixes, *text);
  if (!found) return false;
  code = static_cast<int32_t>(found - kPrefixes);
  rest = text + 1;
  return true;
}

bool CScenParse::MatchOperator(const char* text, int32_t& code, const char*& rest) {
  size_t best = 0;
  for (int32_t i = 0; i < 8; ++i) {
    const size_t length = std::strlen(kOperators[i]);
    // Only a strictly longer match replaces the current one. For ">=5", '>' first gives code 3,
    // then ">=" gives code 5, and rest ends up at the 5.
    if (length > best && std::strncmp(text, kOperators[i], length) == 0) {
      best = length;
      code = i + 1;
    }
  }
  if (best == 0) return false;
  rest = SkipBlanks(text + best);
  return true;
}

int32_t CScenParse::MatchSection(const char* name) {
  // The first entry that begins the name wins, so EVENTS2 yields 7 just as EVENTS does.
  int32_t code = 0;
  while (!StartsNoCase(name, kSections[code])) ++code;  // the last name, "", matches every name
  return code;
}

// ---- Values ----

bool CScenParse::ParseValue(const char* text, int32_t& number, CStrn& value, const char** rest) {
  if (!text) return false;
  const char* p = SkipBlanks(text);
  const char* end;
  value = "";
  number = 0;
  if (IsDigit(*p)) {
    number = static_cast<int32_t>(ReadDecimal(p));
    // For "12abc 5" the number is 12 and rest points at the blank before the 5.
    end = FindBlank(p);  // what follows the digits up to the next blank belongs to the number
  } else if (*p == '*') {
    number = 2147483647;
    end = FindBlank(p);
  } else if (*p == '"') {
    // The next quote closes the text, with no escape for a quote inside it; an unclosed text is
    // refused.
    const char* close = std::strchr(p + 1, '"');
    if (!close) return false;
    end = close + 1;
    value = CStrn(p, static_cast<int32_t>(end - p));
  } else if (*p == '$' || *p == '_') {
    end = SkipIdent(p + 1);
    value = CStrn(p, static_cast<int32_t>(end - p));
  } else {
    return false;
  }
  // Written only on success, so a failed read leaves the caller's position as it was.
  if (rest) *rest = end;
  return true;
}

ScenOp CScenParse::ParseOperand(const char* text, const char** rest) {
  int32_t number;
  CStrn value;
  if (!ParseValue(text, number, value, rest)) return nullptr;
  // An empty value marks a number. A quoted text without content still has its two quotes here, so
  // it is not mistaken for one.
  if (value.IsEmpty()) return CScenOperand::FromNumber(number);
  return CScenOperand::FromText(value, value.GetLength());
}

// ---- Argument lists ----

int32_t CScenParse::CountArgs(const char* text) {
  // Blanks before '(' are not skipped here; ParseArgList does that before it calls.
  if (!text || *text != '(') return -1;
  const char* close = std::strchr(text + 1, ')');
  if (!close) return -1;
  int32_t count = 0;
  for (const char* item = text + 1;; ++count) {
    // The search stops at the first ')', so commas later on the line are not counted. "(a, b)"
    // finds one comma, then none, and returns 1 + 1 = 2.
    const char* comma = static_cast<const char*>(std::memchr(item, ',', close - item));
    const char* end = comma ? comma : close;
    if (SkipBlanks(item) >= end) return -1;  // an empty argument
    if (!comma) return count + 1;
    item = comma + 1;
  }
}

bool CScenParse::ReadArgNumber(const char* text, int32_t& number, const char** end) {
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  // Hex needs at least one digit after the x; otherwise the decimal branch reads just the 0 and
  // end points at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && IsHexDigit(p[2])) {
    for (p += 2; IsHexDigit(*p); ++p) value = (value << 4) | HexValue(*p);
  } else if (IsDigit(*p)) {
    value = ReadDecimal(p);
  } else {
    return false;
  }
  // Negating in unsigned arithmetic keeps the wrap defined: "-1" becomes 0xFFFFFFFF, then -1.
  number = static_cast<int32_t>(negative ? 0u - value : value);
  if (end) *end = p;
  return true;
}

bool CScenParse::FillArgs(const char* text, CScenOperand* args, int32_t count) {
  // The text must start at its '(' and count must come from CountArgs, since this loop does not
  // look for the ')' itself.
  const char* item = text + 1;  // after '('
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      // item still points at the start of the previous argument, so this finds the comma that ends
      // it and skips whatever followed its value.
      item = std::strchr(item, ',');
      if (!item) return false;
      ++item;
    }
    const char* p = SkipBlanks(item);
    int32_t code;
    const char* rest;
    if (MatchPrefix(p, code, rest)) {
      if (code == scenprefix::VARIABLE || code == scenprefix::CONSTANT) {
        // The length is measured from p, so the prefix character stays part of the operand's text.
        args[i].SetText(p, static_cast<int32_t>(SkipIdent(rest) - p));
      }
      // Another prefix leaves the operand without a kind.
    } else {
      int32_t number;
      if (!ReadArgNumber(p, number)) return false;
      args[i].SetNumber(number);
    }
    item = p;
  }
  return true;
}

std::unique_ptr<CScenArgList> CScenParse::ParseArgList(const char* text, const char** rest) {
  if (!text) return nullptr;
  text = SkipBlanks(text);
  const int32_t count = CountArgs(text);
  if (count <= 0) return nullptr;
  auto list = std::make_unique<CScenArgList>(count);
  // The operands lie in one contiguous array, so the address of the first one serves for all count
  // of them.
  if (!FillArgs(text, &list->GetArg(0), count)) return nullptr;
  // CountArgs has succeeded, so the ')' is known to exist.
  if (rest) *rest = std::strchr(text, ')') + 1;
  return list;
}

// ---- Signatures ----

namespace {

// One value (type 'S') or one argument list (any other type) appended to the slot's list.
bool ReadItem(char type, const char*& text, CNodeList& list) {
  const char* rest = nullptr;
  if (type == 'S') {
    ScenOp op = CScenParse::ParseOperand(text, &rest);
    if (!op) return false;
    list.Insert(op.release());
  } else {
    std::unique_ptr<CScenArgList> args = CScenParse::ParseArgList(text, &rest);
    if (!args) return false;
    list.Insert(args.release());
  }
  // The text advances only after a successful read, ready for the next item.
  text = rest;
  return true;
}

bool HasText(const char* text) { return text && *text; }

}  // namespace

// Walks signature and text in step, one slot per item, so parameters must come in signature order.
// With "RS;S:PERM" and the text "5 PERM", slot 0 receives the operand 5 and slot 1 is marked as
// given; with "5" alone the call still succeeds and slot 1 stays unset.
bool CScenParse::ParseSignature(const char* text, const char* signature, CScenSlots& slots,
                                int32_t expected) {
  slots.Clear();
  const char* p = text ? SkipBlanks(text) : nullptr;
  int32_t items = 0;
  bool ended = false;  // an M item takes the rest of the line and ends the signature
  for (const char* item = signature; item && *item;) {
    const char* sep = std::strchr(item, ';');
    const CStrn spec(item, sep ? static_cast<int32_t>(sep - item) : -1);
    item = sep ? sep + 1 : nullptr;
    // Refuses an item after an M item, and one more than the slots can hold.
    if (ended || items >= CScenSlots::kMax) return false;
    const int32_t slot = items++;
    CNodeList& list = slots.m_List[slot];
    const char kind = spec.GetAt(0);
    // The NAME of S, K and M-K items follows their ':'.
    const int32_t colon = spec.Find(':', 0);
    const char* name = colon >= 0 ? spec.GetBuffer() + colon + 1 : "";
    if (kind == 'R' && spec.GetLength() >= 2) {
      // An R item is required: no text left, or an unreadable value, fails the whole signature.
      if (!HasText(p) || !ReadItem(spec.GetAt(1), p, list)) return false;
    } else if (kind == 'S' && colon >= 0) {
      // An absent switch is no error; the text stays in place and is tried against the next item.
      if (HasText(p) && StartsNoCase(p, name)) {
        slots.m_bGiven[slot] = true;
        p += std::strlen(name);
      }
    } else if (kind == 'K' && spec.GetLength() >= 2 && colon >= 0) {
      if (HasText(p) && StartsNoCase(p, name)) {
        p += std::strlen(name);
        // The '=' must follow the name directly, without a blank.
        if (*p != '=') return false;
        ++p;
        if (!ReadItem(spec.GetAt(1), p, list)) return false;
      }
    } else if (kind == 'M' && spec.GetLength() >= 3) {
      ended = true;
      const bool keyed = spec.GetAt(1) == 'K';
      if (keyed) {
        if (colon < 0) return false;
        // A keyed M item may be missing; its slot then stays empty.
        if (!HasText(p) || !StartsNoCase(p, name)) continue;
        p += std::strlen(name);
        if (*p != '=') return false;
        ++p;
      }
      // Reads items until the line ends, all into the same slot. For "MRC" the type is 'C', so
      // "(1,2) (3)" gives two argument lists; no text at all gives none and still succeeds.
      while (HasText(p)) {
        if (!ReadItem(spec.GetAt(2), p, list)) return false;
        p = SkipBlanks(p);
      }
      continue;
    } else {
      return false;  // not an item of the signature language
    }
    if (p) p = SkipBlanks(p);
  }
  // Counts the items of the signature, not the filled slots, so it checks that the caller and its
  // signature agree.
  return items == expected;
}
