// CScenParse: the programs (INIT, LOOP, EXIT, the bodies of IF and of the handlers, the PROG
// blocks of CTR entries) and their statements.
#include <cstring>

#include "common/Log.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenMessages.h"
#include "interp/ScenParse.h"
#include "interp/ScenText.h"

using namespace scentext;

namespace {

using scenmsg::kOperand;
using scenmsg::kSyntax;

// The position of a word is its slot: 0 is the id, 1 (STAND) to 14 (RETTESTN) are the steps, 15 is
// the second value and 16 is PERM. ParseOnDialog uses these numbers directly, so moving a word
// changes the step it stands for.
constexpr const char* kOnDialogSignature =
    "RS;S:STAND;S:RETOUR;S:FIN;S:SUJET;S:GIVE;S:USE;S:ACTION;S:RETACTN;S:RETACTP;S:ACTOBJ;"
    "S:RETACTOBN;S:RETACTOBP;S:RETTESTP;S:RETTESTN;RS;S:PERM";

// Relies on the SYNC codes being consecutive, with SYNCSTATE first and SYNCCOMM last.
bool IsSync(int32_t code) { return code >= scenkw::SYNCSTATE && code <= scenkw::SYNCCOMM; }

bool IsAction(int32_t code) {
  switch (code) {
    case scenkw::SET:
    case scenkw::ADD:
    case scenkw::SUB:
    case scenkw::MUL:
    case scenkw::DIV:
    case scenkw::FIGHT:
    case scenkw::RUN:
    case scenkw::ENDC:
    case scenkw::OVER:
    case scenkw::CPC:
    case scenkw::ACTIVATE:
    case scenkw::ENDCONF:
    case scenkw::PUZZLE:
      return true;
    default:
      return false;
  }
}

bool IsHandler(int32_t code) {
  return code == scenkw::ONEVENT || code == scenkw::ONEXIT || code == scenkw::ONCONF ||
         code == scenkw::ONPUZZLE || code == scenkw::ONFIGHT || code == scenkw::ONDIALOG;
}

std::unique_ptr<CScenCond> NewHandler(int32_t code, int32_t subKind, int32_t line) {
  switch (code) {
    case scenkw::ONEVENT:
      return std::make_unique<CScenOnEvent>(subKind, line);
    case scenkw::ONEXIT:
      return std::make_unique<CScenOnExit>(subKind, line);
    case scenkw::ONCONF:
      return std::make_unique<CScenOnConf>(subKind, line);
    case scenkw::ONPUZZLE:
      return std::make_unique<CScenOnPuzzle>(subKind, line);
    case scenkw::ONFIGHT:
      return std::make_unique<CScenOnFight>(subKind, line);
    // Any code not listed above ends here, so callers must pass only codes accepted by IsHandler.
    default:
      return std::make_unique<CScenOnDialog>(subKind, line);
  }
}

// A number operand from the decimal digits at the text.
ScenOp ReadNumber(const char*& text) {
  // ReadDecimal receives the caller's pointer by reference, so the text can move on past the
  // digits.
  return CScenOperand::FromNumber(static_cast<int32_t>(ReadDecimal(text)));
}

}  // namespace

bool CScenParse::ParseBlock(CNodeList& target, bool braced, bool syncAllowed) {
  // Bodies are parsed by recursion through ParseIf and the handler functions, so this bounds the
  // nesting. The local object lowers the depth again on every return path.
  if (m_nDepth >= kMaxDepth) Fatal(scenmsg::kTooDeep);
  struct Level {
    explicit Level(int32_t& depth) : m_depth(depth) { ++m_depth; }
    ~Level() { --m_depth; }
    int32_t& m_depth;
  } level(m_nDepth);
  for (;;) {
    if (!Next()) return Report(scenmsg::kEndOfFile, true);
    // The opening brace stands on a line of its own after the IF or handler, and is skipped here
    // because the caller has not read it.
    if (braced && m_szLine[0] == '{') continue;
    if (braced && m_szLine[0] == '}') return true;
    int32_t code;
    const char* params;
    if (MatchKeyword(m_szLine, code, params)) {
      if (code == scenkw::SECTION) {
        // A program outside braces is closed by a SECTION END line. Any other section line inside
        // it is a parity error, and so is even END inside a braced body, whose '}' is still due.
        if (!braced && params && MatchSection(params) == scensection::END) return true;
        if (!params) return Report(kSyntax, true);
        return Report(scenmsg::kSectionParity, true);
      }
      // IF and handler bodies are parsed with syncAllowed false, so a SYNC statement is refused
      // there even when the surrounding block accepts it.
      if (IsSync(code) && !syncAllowed) return Report(kSyntax, true);
      // Rejects keywords that are known to the language but are not statements.
      if (code != scenkw::IF && !IsAction(code) && !IsHandler(code) && !IsSync(code))
        return Report(scenmsg::kToken, true);
      // From here on params may be null only for ENDC and SYNCCOMM, the two statements whose
      // parsing does not read it.
      if (!params && code != scenkw::ENDC && code != scenkw::SYNCCOMM) return Report(kSyntax, true);
      if (code == scenkw::IF) {
        ParseIf(params, target);
      } else if (IsAction(code)) {
        ParseAction(code, params, target);
      } else if (code == scenkw::ONDIALOG) {
        ParseOnDialog(params, target);
      } else if (IsHandler(code)) {
        ParseHandler(code, params, target);
      } else {
        ParseSync(code, params, target);
      }
      continue;
    }
    // Not a keyword: a line starting with '#' is an external command, passed on without that
    // character.
    if (m_szLine[0] == '#') {
      ParseExtCall(m_szLine + 1, target);
      continue;
    }
    return Report(kSyntax, true);
  }
}

void CScenParse::ParseExtCall(const char* text, CNodeList& target) {
  auto instr =
      std::make_unique<CScenInstr>(CScenInstr::kExtCall, 0, static_cast<int32_t>(GetLineNumber()));
  // The command is kept as plain text, arguments included; nothing in it is checked here.
  instr->m_pOp1 = CScenOperand::FromText(text);
  target.Insert(instr.release());
}

// A number, or a constant held by its name without the '_'.
ScenOp CScenParse::ParseNumberOrConst(const char*& text) {
  int32_t code;
  const char* rest;
  if (MatchPrefix(text, code, rest)) {
    // A variable or an external value is refused, because the statements that use this accept a
    // fixed number or constant only.
    if (code != scenprefix::CONSTANT) Fatal(kOperand);
    text = SkipIdent(rest);
    // The length is the distance from the first character after the prefix to the end of the
    // identifier: "_MAX" gives "MAX", 3 characters.
    return CScenOperand::FromText(rest, static_cast<int32_t>(text - rest));
  }
  if (!IsDigit(*text)) Fatal(kSyntax);
  return ReadNumber(text);
}

// The value after the comma of SET, ADD, SUB, MUL, DIV and FIGHT: a reference keeps the whole
// rest of the line (an external value with its arguments), a digit starts a number.
ScenOp CScenParse::ParseActionValue(const char* text) {
  text = SkipBlanks(text);
  if (*text != ',') Fatal(kSyntax);
  text = SkipBlanks(text + 1);
  // The prefix stays in the text here, unlike in ParseNumberOrConst, so the kind of reference can
  // still be told from the operand.
  if (*text == '@' || *text == '$' || *text == '_') return CScenOperand::FromText(text);
  if (!IsDigit(*text)) Fatal(kSyntax);
  return ReadNumber(text);
}

void CScenParse::ParseAction(int32_t code, const char* params, CNodeList& target) {
  auto instr = std::make_unique<CScenInstr>(CScenInstr::kAction, code,
                                            static_cast<int32_t>(GetLineNumber()));
  const char* text = params;
  switch (code) {
    case scenkw::SET:
    case scenkw::ADD:
    case scenkw::SUB:
    case scenkw::MUL:
    case scenkw::DIV: {
      int32_t prefix;
      const char* rest;
      // The target must be a variable and is stored without its prefix. For "$Gold, 5" the first
      // operand is "Gold", the scan stops at the comma, and ParseActionValue returns the number 5.
      if (!MatchPrefix(text, prefix, rest)) Fatal(kSyntax);
      if (prefix != scenprefix::VARIABLE) Fatal(kOperand);
      const char* end = SkipIdent(rest);
      instr->m_pOp1 = CScenOperand::FromText(rest, static_cast<int32_t>(end - rest));
      instr->m_pOp2 = ParseActionValue(end);
      break;
    }
    case scenkw::FIGHT:
      // The first call moves text to the end of its operand, so the second starts at the comma it
      // requires. The order of these two lines matters.
      instr->m_pOp1 = ParseNumberOrConst(text);
      instr->m_pOp2 = ParseActionValue(text);
      break;
    case scenkw::ENDC:
      break;  // whatever follows is ignored
    case scenkw::CPC:
      instr->m_pOp1 = ParseOperand(text);
      if (!instr->m_pOp1) Fatal(kSyntax);
      break;
    default:  // RUN, OVER, ACTIVATE, ENDCONF, PUZZLE
      instr->m_pOp1 = ParseNumberOrConst(text);
      break;
  }
  // The node reaches the list only once its operands are complete; until then the unique_ptr owns
  // it.
  target.Insert(instr.release());
}

bool CScenParse::ParseHandler(int32_t code, const char* params, CNodeList& target) {
  CScenSlots slots;
  // Slot 0 is the watched id, slot 1 the optional word PERM.
  if (!ParseSignature(params, "RS;S:PERM", slots, 2)) return Report(kSyntax, true);
  std::unique_ptr<CScenCond> cond = NewHandler(code, 0, static_cast<int32_t>(GetLineNumber()));
  cond->m_pOp1 = slots.TakeValue(0);
  cond->SetFlag(slots.IsGiven(1));
  // The list takes ownership on insertion, so a plain pointer is kept to fill the body afterwards.
  CScenCond* node = cond.get();
  target.Insert(cond.release());
  return ParseBlock(node->m_Body, true, false);
}

bool CScenParse::ParseOnDialog(const char* params, CNodeList& target) {
  CScenSlots slots;
  if (!ParseSignature(params, kOnDialogSignature, slots, 17)) return Report(kSyntax, true);
  int32_t step = 0;
  // Exactly one step is kept, the lowest slot given: with SUJET it is 4. No step word at all is a
  // syntax error.
  for (int32_t i = 1; i <= 14 && step == 0; ++i)
    if (slots.IsGiven(i)) step = i;
  if (step == 0) return Report(kSyntax, true);
  std::unique_ptr<CScenCond> cond =
      NewHandler(scenkw::ONDIALOG, step, static_cast<int32_t>(GetLineNumber()));
  cond->m_pOp1 = slots.TakeValue(0);
  cond->m_pOp2 = slots.TakeValue(15);
  cond->SetFlag(slots.IsGiven(16));
  CScenCond* node = cond.get();
  target.Insert(cond.release());
  return ParseBlock(node->m_Body, true, false);
}

void CScenParse::ParseSync(int32_t code, const char* params, CNodeList& target) {
  const int32_t line = static_cast<int32_t>(GetLineNumber());
  CScenSlots slots;
  std::unique_ptr<CScenInstr> instr;
  switch (code) {
    case scenkw::SYNCSTATE: {
      // Two values, then two optional words: WIDE goes to the node's flag and BEGIN to m_bBegin.
      if (!ParseSignature(params, "RS;RS;S:WIDE;S:BEGIN", slots, 4)) Fatal(kSyntax);
      auto state = std::make_unique<CScenSyncState>(line);
      state->SetFlag(slots.IsGiven(2));
      state->m_bBegin = slots.IsGiven(3);
      instr = std::move(state);
      break;
    }
    case scenkw::SYNCFX:
      if (!ParseSignature(params, "RS;RS", slots, 2)) Fatal(kSyntax);
      instr = std::make_unique<CScenInstr>(CScenInstr::kSyncFx, 0, line);
      break;
    case scenkw::SYNCCOMM:
      instr = std::make_unique<CScenInstr>(CScenInstr::kSyncComm, 0, line);
      break;
    default: {
      if (!ParseSignature(params, "RS", slots, 1)) Fatal(kSyntax);
      // The four statements tested below replace this kind; SYNCTIME keeps it. All of them take a
      // single value.
      int32_t kind = CScenInstr::kSyncTime;
      if (code == scenkw::SYNCPULSE) kind = CScenInstr::kSyncPulse;
      if (code == scenkw::SYNCFIGHT) kind = CScenInstr::kSyncFight;
      if (code == scenkw::SYNCGOTO) kind = CScenInstr::kSyncGoto;
      if (code == scenkw::SYNCORIENT) kind = CScenInstr::kSyncOrient;
      instr = std::make_unique<CScenInstr>(kind, 0, line);
      break;
    }
  }
  // SYNCCOMM parses no signature, so both of its operands are taken from slots that were left
  // empty.
  instr->m_pOp1 = slots.TakeValue(0);
  instr->m_pOp2 = slots.TakeValue(1);  // SYNCSTATE and SYNCFX; empty for the others
  target.Insert(instr.release());
}

// Comparisons "left op right" joined by '&' or '|' followed by a blank; NOT at the start negates
// every comparison of the line. The chain's head owns the next nodes and the body.
bool CScenParse::ParseIf(const char* params, CNodeList& target) {
  const int32_t line = static_cast<int32_t>(GetLineNumber());
  const char* p = SkipBlanks(params);
  bool negate = false;
  if (StartsNoCase(p, "NOT")) {
    negate = true;
    // Steps over the three letters of NOT and the blanks after it. The flag is set once, before
    // the loop, and copied into every comparison.
    p = SkipBlanks(p + 3);
  }
  // head owns the whole chain through the m_pNext links; last is a plain pointer to the tail, used
  // for appending.
  std::unique_ptr<CScenCond> head;
  CScenCond* last = nullptr;
  for (;;) {
    int32_t prefix;
    const char* rest;
    // The left side must start with a prefix, so a comparison cannot begin with a plain number.
    if (!MatchPrefix(p, prefix, rest)) Fatal(kSyntax);
    // The comparison ends at the first connector of the rest of the line.
    const char* connector = std::strpbrk(p, "&|");
    // Without a connector the comparison may use the rest of the line, up to its terminator.
    const char* limit = connector ? connector : p + std::strlen(p);
    // An external value runs to its first ')', which must stand before the connector.
    auto readExternal = [&](const char*& at) {
      const char* close = std::strchr(at, ')');
      // Because the connector is searched first, the arguments of an external value cannot contain
      // '&' or '|': the ')' would then stand past the limit.
      if (!close || close >= limit) Fatal(kSyntax);
      ScenOp op = CScenOperand::FromText(at, static_cast<int32_t>(close + 1 - at));
      at = close + 1;
      return op;
    };
    auto readReference = [&](const char*& at) {
      // Starts one character on, so the prefix does not end the identifier and remains in the
      // operand's text.
      const char* end = SkipIdent(at + 1);
      ScenOp op = CScenOperand::FromText(at, static_cast<int32_t>(end - at));
      at = end;
      return op;
    };
    ScenOp left;
    if (prefix == scenprefix::EXTVALUE) {
      left = readExternal(p);
    } else if (prefix == scenprefix::VARIABLE) {
      left = readReference(p);
    } else {
      Fatal(kSyntax);  // a constant may stand only on the right
    }
    p = SkipBlanks(p);
    int32_t op;
    const char* after;
    if (!MatchOperator(p, op, after)) Fatal(kSyntax);
    // AND and OR are operators to MatchOperator as well, but they join comparisons and cannot
    // compare two values, hence the separate message.
    if (op == scenop::AND || op == scenop::OR) Fatal(scenmsg::kOperator);
    // No blanks are skipped after this, so MatchOperator has to leave the text on the first
    // character of the right operand.
    p = after;
    ScenOp right;
    if (*p == '@') {
      right = readExternal(p);
    } else if (*p == '$' || *p == '_') {
      right = readReference(p);
    } else if (IsDigit(*p)) {
      right = ReadNumber(p);
    } else {
      Fatal(kSyntax);
    }
    auto cond = std::make_unique<CScenCond>(op, line);
    cond->m_pOp1 = std::move(left);
    cond->m_pOp2 = std::move(right);
    cond->m_bNot = negate;
    CScenCond* node = cond.get();
    // For "$A = 1 & $B = 2 | $C = 3" the chain is A, B, C. The connector is stored on the node
    // before it: m_bAnd becomes true on A and false on B, and C, being last, is not given one.
    if (last) {
      last->m_pNext = std::move(cond);
    } else {
      head = std::move(cond);
    }
    last = node;
    if (!connector) break;
    // A connector must be followed by a blank; the next comparison starts after it.
    last->m_bAnd = *connector == '&';
    // A connector at the very end of the line finds no blank and is a syntax error, so a chain
    // cannot end on an open '&' or '|'.
    const char* blank = FindBlank(connector);
    if (!*blank) Fatal(kSyntax);
    p = SkipBlanks(blank);
  }
  // Only the head goes into the program and its body receives the statements; the other
  // comparisons are reached through it.
  CScenCond* node = head.get();
  target.Insert(head.release());
  return ParseBlock(node->m_Body, true, false);
}
