// CInterp: compiling parse trees into program nodes, and the look-up of external calls.
#include <cstring>

#include "common/Log.h"
#include "common/Parser.h"
#include "interp/Condition.h"
#include "interp/Interp.h"
#include "interp/ProgNode.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenMessages.h"
#include "interp/ScenParse.h"
#include "interp/ScenText.h"
#include "interp/WaitNode.h"

using namespace scentext;

namespace {

// The literal is split after \xE9 because a hex escape takes every hex digit that follows it:
// joined to "clar", the c would become part of the character code.
constexpr const char kUndeclaredVar[] =
    "variable non d\xE9"
    "clar\xE9"
    "e.";
constexpr const char kUndeclaredConst[] =
    "constante non d\xE9"
    "clar\xE9"
    "e.";
constexpr const char kIllegalType[] =
    "type ill\xE9"
    "gal.";
constexpr const char kUnknownDomain[] = "domaine inconnu.";
constexpr const char kUnknownCall[] = "variable/commande externe inconnue.";
constexpr const char kBadArgCount[] = "nombre d'arguments invalide.";
using scenmsg::kSyntax;

// A name as written after its prefix, without the blanks that end the text.
CStrn TrimmedName(const char* text) {
  // " score  " gives "score". Text made only of blanks gives length 0, because the backward scan
  // stops at begin.
  const char* begin = SkipBlanks(text);
  const char* end = begin + std::strlen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  return CStrn(begin, static_cast<int32_t>(end - begin));
}

// Gives an empty string instead of null, so callers can pass the result straight to the look-ups,
// where a missing operand fails like an unknown name.
const char* TextOf(const CScenOperand* op) { return op && op->GetText() ? op->GetText() : ""; }

}  // namespace

// The cause has already been reported by the step that failed, with its file and line when it went
// through Fail. This call does not return.
[[noreturn]] void CInterp::ScriptError() { FatalError("%s", scenmsg::kFatal); }

// The result is false in all cases, so a bool compile step can report and leave in one statement.
// Steps that give a pointer call it and then return nullptr.
bool CInterp::Fail(CScenParse& tree, int32_t line, const char* message) {
  CParse::Warning(tree.GetFileName(), static_cast<uint32_t>(line), message);
  return false;
}

// The search goes from the compiling level down to 0, so a chapter constant hides one of the same
// name in the quest or the game header. Code of level 0 cannot see names of the levels above it.
bool CInterp::FindConst(const char* name, int32_t level, uint32_t& value) const {
  for (int32_t i = level; i >= 0; --i)
    if (m_Scope[i].FindConst(name, value)) return true;
  return false;
}

// Hides outer names in the same way as FindConst. The index found is flat, so compiled nodes can
// use it without knowing which level declared the variable.
bool CInterp::FindVar(const char* name, int32_t level, uint32_t& index) const {
  for (int32_t i = level; i >= 0; --i)
    if (m_Scope[i].FindVar(name, index)) return true;
  return false;
}

// Reports nothing itself: ResolveNumber turns a failure into a compile error, while ConfValue
// keeps a default. A caller must set number and text beforehand, since a success fills only one of
// them.
bool CInterp::ResolveValue(int32_t level, const CScenOperand* op, uint32_t& number, CStrn& text,
                           bool& isVar) const {
  if (!op) return false;
  switch (op->GetKind()) {
    case CScenOperand::kNumber:
      number = static_cast<uint32_t>(op->GetNumber());
      isVar = false;
      return true;
    case CScenOperand::kText:
      // number keeps the caller's value here, so a caller that wants a number has to refuse text
      // operands before it calls.
      text = op->GetText();
      isVar = false;
      return true;
    case CScenOperand::kName: {
      const char* t = op->GetText();
      uint32_t value;
      if (t[0] == '$' && FindVar(TrimmedName(t + 1), level, value)) {
        // This is the variable's flat index, not its content. Only isVar tells it apart from a
        // constant's value.
        number = value;
        isVar = true;
        return true;
      }
      if (t[0] == '_' && FindConst(TrimmedName(t + 1), level, value)) {
        number = value;
        isVar = false;
        return true;
      }
      // Reached by undeclared names and also by names with another prefix, such as '@', which need
      // CompileOperand.
      return false;
    }
    default:
      return false;
  }
}

// ---- Levels and sections ----

bool CInterp::CompileScope(CScenParse& tree, int32_t level) {
  // The sections look their names up in m_Scope, so the declarations must be in place before any
  // statement is compiled.
  TakeDeclarations(tree, level);
  return CompileSections(tree, level);
}

void CInterp::TakeDeclarations(CScenParse& tree, int32_t level) {
  VX_ASSERT(level >= 0 && level <= 2);
  // Nothing may keep pointing into the chapter's programs and confrontations.
  EndActiveConfs();
  FreeTimeLines();
  m_pSuspended = nullptr;
  // The levels above go too, since their flat indexes were built on this level's variable count.
  // Reloading the quest (level 1) clears the chapter, then the quest, and leaves the game header.
  for (int32_t i = 2; i >= level; --i) m_Scope[i].Clear();
  m_sScript[level] = tree.GetFileName() ? tree.GetFileName() : "";
  // Public variables come from the game header alone, so loading a quest or a chapter must leave
  // the table as it is.
  if (level == 0) {
    for (auto& entry : m_Public) {
      entry[0] = U;
      entry[1] = 0;
    }
  }
  CScope& scope = m_Scope[level];
  // BuildVars reads the scope's own variable list, so the tree's nodes have to be moved over
  // first.
  scope.m_Constants.Splice(&tree.m_Consts);
  scope.m_Variables.Splice(&tree.m_Vars);
  scope.BuildVars(BaseOf(level), level == 0 ? m_Public : nullptr);
}

// The game header and the quest have only a prologue and an epilogue. Sequences, confrontations
// and the loop are compiled for the chapter alone. A failed section ends in ScriptError, so when
// this returns, the result is true.
bool CInterp::CompileSections(CScenParse& tree, int32_t level) {
  CScope& scope = m_Scope[level];
  Trace("  Compilation prologue...\n");
  if (!CompileBlock(tree, level, tree.m_Init, scope.m_Prologue)) ScriptError();
  if (level == 2) {
    Trace("  Compilation ctr...\n");
    if (!CompileCtr(tree, level)) ScriptError();
    Trace("  Compilation conf...\n");
    if (!CompileConfs(tree, level)) ScriptError();
    Trace("  Compilation boucle...\n");
    if (!CompileBlock(tree, level, tree.m_Loop, scope.m_Loop)) ScriptError();
  }
  Trace("  Compilation \xE9pilogue...\n");
  if (!CompileBlock(tree, level, tree.m_Exit, scope.m_Epilogue)) ScriptError();
  return true;
}

// Turns one statement list into nodes owned by target. Conditions and triggers call it again for
// their bodies, so nesting is plain recursion. It stops at the first bad statement, and the nodes
// already inserted stay with target, which deletes them.
bool CInterp::CompileBlock(CScenParse& tree, int32_t level, CNodeList& statements,
                           CNodeList& target) {
  for (CNode* node = statements.m_pHead; node; node = node->m_pNext) {
    auto* statement = static_cast<CScenInstr*>(node);
    switch (statement->GetKind()) {
      case CScenInstr::kExtCall: {
        std::unique_ptr<CExtCall> call =
            CompileExtCall(tree, level, TextOf(statement->m_pOp1.get()), true, statement->m_nLine);
        // CompileExtCall has already reported the error, so a second message here would only
        // repeat it.
        if (!call) return false;
        target.Insert(
            new CProgNode(CProgNode::kExtCall, level, statement->m_nLine, std::move(call)));
        break;
      }
      case CScenInstr::kCond:
        if (!CompileCondition(tree, level, *static_cast<CScenCond*>(statement), target))
          return false;
        break;
      case CScenInstr::kAction:
        if (!CompileInstr(tree, level, *statement, target)) return false;
        break;
      default:
        // Waits belong to the time-lines of sequences.
        if (!m_bCompilingTimeLine) return Fail(tree, statement->m_nLine, kSyntax);
        if (!CompileSync(tree, level, *statement, target)) return false;
        break;
    }
  }
  return true;
}

// ---- Instructions ----

// A value operand: a number, a '_' constant, a '$' variable or an '@' external variable, as the
// caller allows.
std::unique_ptr<IValue> CInterp::CompileOperand(CScenParse& tree, int32_t level,
                                                const CScenOperand* op, int32_t line, bool allowExt,
                                                bool allowConst, bool allowNumber) {
  // A null result means that the error has been reported on every path, so callers simply return
  // false.
  if (!op) {
    Fail(tree, line, kSyntax);
    return nullptr;
  }
  if (op->GetKind() == CScenOperand::kNumber && allowNumber)
    return IValue::Const(static_cast<uint32_t>(op->GetNumber()));
  if (op->GetKind() != CScenOperand::kName) {
    Fail(tree, line, kSyntax);
    return nullptr;
  }
  const char* text = op->GetText();
  uint32_t value;
  // A '$' variable is accepted whatever the three flags say. The node keeps its index and reads
  // the value when it runs, while a constant's value is fixed in the node now.
  if (text[0] == '$') {
    if (!FindVar(TrimmedName(text + 1), level, value)) {
      Fail(tree, line, kUndeclaredVar);
      return nullptr;
    }
    return IValue::Var(value);
  }
  if (text[0] == '_' && allowConst) {
    if (!FindConst(TrimmedName(text + 1), level, value)) {
      Fail(tree, line, kUndeclaredConst);
      return nullptr;
    }
    return IValue::Const(value);
  }
  // The '@' is skipped and false selects the table of external variables instead of the commands.
  if (text[0] == '@' && allowExt) return CompileExtCall(tree, level, text + 1, false, line);
  Fail(tree, line, kSyntax);
  return nullptr;
}

bool CInterp::CompileInstr(CScenParse& tree, int32_t level, CScenInstr& statement,
                           CNodeList& target) {
  const int32_t line = statement.m_nLine;
  const CScenOperand* op1 = statement.m_pOp1.get();
  int32_t op = -1;
  switch (statement.GetSubKind()) {
    case scenkw::SET:
    case scenkw::ADD:
    case scenkw::SUB:
    case scenkw::MUL:
    case scenkw::DIV: {
      // The distance from SET is used directly as the node's operation, so scenkw and CInstrNode
      // must list these five in the same order, with SET as 0.
      op = statement.GetSubKind() - scenkw::SET;
      uint32_t index;
      // The target is looked up by its whole text. Unlike in CompileOperand, no '$' is skipped, so
      // the operand must hold the bare name.
      if (!op1 || !FindVar(TrimmedName(TextOf(op1)), level, index))
        return Fail(tree, line, kUndeclaredVar);
      std::unique_ptr<IValue> b =
          CompileOperand(tree, level, statement.m_pOp2.get(), line, true, true, true);
      if (!b) return false;
      target.Insert(new CInstrNode(op, level, line, IValue::Var(index), std::move(b)));
      return true;
    }
    case scenkw::ENDC:
      // This instruction has no operand, hence the null value.
      target.Insert(new CInstrNode(CInstrNode::kEndC, level, line, nullptr));
      return true;
    case scenkw::CPC:
      // A time-line runs while the loop is suspended: it cannot suspend it again.
      if (m_bCompilingTimeLine) return Fail(tree, line, kSyntax);
      if (!op1 || op1->GetKind() != CScenOperand::kText) return Fail(tree, line, kSyntax);
      target.Insert(new CInstrNode(CInstrNode::kCpc, level, line, IValue::Text(op1->GetText())));
      return true;
    case scenkw::RUN:
      // Refused for the same reason as CPC: the loop is already suspended while a time-line runs.
      if (m_bCompilingTimeLine) return Fail(tree, line, kSyntax);
      op = CInstrNode::kRun;
      break;
    case scenkw::OVER:
      op = CInstrNode::kOver;
      break;
    case scenkw::ACTIVATE:
      op = CInstrNode::kActivate;
      break;
    case scenkw::ENDCONF:
      op = CInstrNode::kEndConf;
      break;
    case scenkw::PUZZLE:
      if (m_bCompilingTimeLine) return Fail(tree, line, kSyntax);
      op = CInstrNode::kPuzzle;
      break;
    default:
      // FIGHT has no executable form in a program.
      return Fail(tree, line, kSyntax);
  }
  // A number, or a constant named without its '_'.
  if (!op1) return Fail(tree, line, kSyntax);
  uint32_t value;
  if (op1->GetKind() == CScenOperand::kNumber) {
    value = static_cast<uint32_t>(op1->GetNumber());
  } else if (op1->GetKind() == CScenOperand::kName) {
    const char* name = op1->GetText();
    // These instructions get a number fixed at compile time, so a variable is refused. "RUN intro"
    // and "RUN _intro" look up the same constant, "intro".
    if (name[0] == '$') return Fail(tree, line, kIllegalType);
    if (name[0] == '_') ++name;
    if (!FindConst(TrimmedName(name), level, value)) return Fail(tree, line, kUndeclaredConst);
  } else {
    return Fail(tree, line, kSyntax);
  }
  // Shared end of the cases that left the switch with break: op holds the CInstrNode code and
  // value the resolved number.
  target.Insert(new CInstrNode(op, level, line, IValue::Const(value)));
  return true;
}

// ---- Conditions and triggers ----

bool CInterp::CompileCondition(CScenParse& tree, int32_t level, CScenCond& statement,
                               CNodeList& target) {
  switch (statement.m_nHandler) {
    case CScenCond::kIf:
      return CompileIf(tree, level, statement, target);
    case CScenCond::kOnEvent:
    case CScenCond::kOnDialog:
    case CScenCond::kOnConf:
    case CScenCond::kOnPuzzle:
    case CScenCond::kOnExit:
      return CompileTrigger(tree, level, statement, target);
    default:
      return Fail(tree, statement.m_nLine, kSyntax);  // ONFIGHT has no trigger
  }
}

bool CInterp::CompileIf(CScenParse& tree, int32_t level, CScenCond& head, CNodeList& target) {
  // Builds one linked chain from all comparisons of the IF. Only the head goes into target and
  // carries the body; each further comparison belongs to the m_pNext of the one before.
  CCondition* first = nullptr;
  CCondition* last = nullptr;
  bool lastAnd = false;
  // Holds the head until the whole chain is valid. A return from inside the loop then frees the
  // head and, through m_pNext, all that hangs from it.
  std::unique_ptr<CCondition> owned;
  for (CScenCond* c = &head; c; c = c->m_pNext.get()) {
    const int32_t line = c->m_nLine;
    const CScenOperand* left = c->m_pOp1.get();
    if (!left || left->GetKind() != CScenOperand::kName ||
        (left->GetText()[0] != '$' && left->GetText()[0] != '@')) {
      // The left side must be a '$' variable or an '@' external variable. A number or a constant
      // is accepted only on the right.
      return Fail(tree, line, kSyntax);
    }
    std::unique_ptr<IValue> a = CompileOperand(tree, level, left, line, true, false, false);
    if (!a) return false;
    std::unique_ptr<IValue> b =
        CompileOperand(tree, level, c->m_pOp2.get(), line, true, true, true);
    if (!b) return false;
    const int32_t op = c->GetSubKind();
    // The parser's sub-kind is passed on unchanged as the comparison operator, so both
    // enumerations must use the same numbers from kEq to kLe.
    if (op < CCondition::kEq || op > CCondition::kLe) return Fail(tree, line, kSyntax);
    auto cond =
        std::make_unique<CCondition>(level, line, std::move(a), std::move(b), op, c->m_bNot);
    CCondition* node = cond.get();
    if (!last) {
      owned = std::move(cond);
      first = node;
    } else {
      // The connector is stored on the left-hand comparison once a right-hand one exists. For "$a
      // = 1 AND $b = 2" the first node gets m_bAnd true when the second is built, and the second
      // keeps its default.
      last->m_bAnd = lastAnd;
      last->m_pNext = std::move(cond);
    }
    last = node;
    lastAnd = c->m_bAnd;
  }
  // The list owns the chain before the body is compiled, so a failure in the body leaks nothing.
  // first still points at the head and receives the body.
  target.Insert(owned.release());
  return CompileBlock(tree, level, head.m_Body, first->m_Body);
}

bool CInterp::CompileTrigger(CScenParse& tree, int32_t level, CScenCond& statement,
                             CNodeList& target) {
  const int32_t line = statement.m_nLine;
  // An '@' external variable is refused as a trigger's parameter; numbers, constants and variables
  // are accepted.
  std::unique_ptr<IValue> a =
      CompileOperand(tree, level, statement.m_pOp1.get(), line, false, true, true);
  if (!a) return false;
  const bool perm = statement.GetFlag();
  std::unique_ptr<CScriptTrigger> trigger;
  switch (statement.m_nHandler) {
    case CScenCond::kOnEvent: {
      // Only later occurrences of the event fire a permanent trigger.
      const uint32_t id = a->GetValue(*this, level, line);
      auto event = std::make_unique<COnEvent>(level, line, std::move(a), perm);
      if (IAdvEvent* found = m_pAdv->GetEvent(id)) {
        // If the event's count is already 3, the trigger starts from 3. When the event does not
        // exist, the trigger is still created and keeps its own starting count.
        event->SetCount(found->GetCount());
      } else {
        Trace(
            "** WARNING: \xE9"
            "chec CSrvEvt::EventDone (%u) : \xE9v\xE9nement inexistant...\n",
            id);
      }
      trigger = std::move(event);
      break;
    }
    case CScenCond::kOnDialog: {
      std::unique_ptr<IValue> b =
          CompileOperand(tree, level, statement.m_pOp2.get(), line, false, true, true);
      if (!b) return false;
      trigger = std::make_unique<COnDial>(level, line, std::move(a), std::move(b),
                                          statement.GetSubKind(), perm);
      break;
    }
    case CScenCond::kOnConf:
      trigger = std::make_unique<COnConf>(level, line, std::move(a), perm);
      break;
    case CScenCond::kOnPuzzle:
      trigger = std::make_unique<COnPuzzle>(level, line, std::move(a), perm);
      break;
    default:
      // Only kOnExit gets here, because CompileCondition forwards just five handlers and the other
      // four have their own case.
      trigger = std::make_unique<COnEnter>(level, line, std::move(a), perm);
      break;
  }
  // The plain pointer is taken before the list becomes the owner, because the body is compiled
  // into the trigger afterwards.
  CScriptTrigger* node = trigger.get();
  target.Insert(trigger.release());
  return CompileBlock(tree, level, statement.m_Body, node->m_Body);
}

// ---- External calls ----

bool CInterp::FindDomain(const char* text, int32_t& domain, const char*& rest) {
  // The first domain that matches wins. rest is taken at text + 3, so every domain name must have
  // three characters. If "abc" were a domain, "abc.Name(1)" would give rest "Name(1)", and "abc"
  // alone an empty rest, which CompileExtCall refuses.
  for (int32_t i = 0; i < interp::kDomainCount; ++i) {
    if (!StartsNoCase(text, interp::kDomains[i])) continue;
    domain = i;
    rest = text + 3;
    if (*rest) ++rest;  // the separator, whatever it is
    return true;
  }
  return false;
}

// "()" gives 0 and "(1, $x)" gives 2. Text that does not start with '(', has no ')' or has an
// empty argument before a comma, as in "(,1)", gives -1.
int32_t CInterp::CountArgs(const char* text) {
  if (!text || *text != '(') return -1;
  const char* close = std::strchr(text + 1, ')');
  if (!close) return -1;
  int32_t count = 0;
  const char* p = text + 1;
  for (;;) {
    p = SkipBlanks(p);
    if (p >= close) return count;  // reached ')'
    if (*p == ',') return -1;      // an empty argument
    ++count;
    // The search is limited to the text before ')', so a comma later in the line is not counted.
    const char* comma = static_cast<const char*>(std::memchr(p, ',', close - p));
    if (!comma) return count;
    p = comma + 1;
  }
}

// Expects text at the '(' and a count that CountArgs has confirmed. It reports nothing: on false
// the caller gives the message and drops the arguments collected so far.
bool CInterp::CompileArgs(int32_t level, const char* text, int32_t count,
                          std::vector<std::unique_ptr<IValue>>& args) {
  const char* item = text + 1;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      item = std::strchr(item, ',');
      if (!item) return false;
      ++item;
    }
    const char* p = SkipBlanks(item);
    uint32_t value;
    if (*p == '$' || *p == '_') {
      // The name ends with the identifier, so in "$x )" the blank and the parenthesis are not part
      // of it.
      const CStrn name(p + 1, static_cast<int32_t>(SkipIdent(p + 1) - (p + 1)));
      const bool found = *p == '$' ? FindVar(name, level, value) : FindConst(name, level, value);
      if (!found) return false;
      args.push_back(*p == '$' ? IValue::Var(value) : IValue::Const(value));
    } else if (IsDigit(*p) || (*p == '-' && IsDigit(p[1]))) {
      int32_t number;
      if (!CScenParse::ReadArgNumber(p, number)) return false;
      args.push_back(IValue::Const(static_cast<uint32_t>(number)));
    } else if (*p == '"') {
      const char* close = std::strchr(p + 1, '"');
      if (!close) return false;
      // The text between the quotes has no terminating zero of its own, so a temporary CStrn
      // provides one. It lives until the end of the statement, when IValue has already built its
      // m_sText.
      args.push_back(std::make_unique<IValue>(
          IValue::kText, 0, CStrn(p + 1, static_cast<int32_t>(close - p - 1)).GetBuffer()));
    } else if (*p && std::strchr("#@/%", *p)) {
      // The *p test in the condition is needed because strchr also finds the terminating zero, so
      // the end of the text would match. The empty value keeps the argument's place, and those
      // after it stay at their positions.
      args.push_back(std::make_unique<IValue>(IValue::kEmpty, 0));
    } else {
      return false;
    }
    // The next search for a comma starts from the beginning of this argument, not from its end.
    item = p;
  }
  return true;
}

std::unique_ptr<CExtCall> CInterp::CompileExtCall(CScenParse& tree, int32_t level, const char* text,
                                                  bool isCommand, int32_t line) {
  int32_t domain;
  const char* rest;
  if (!FindDomain(text, domain, rest)) {
    Fail(tree, line, kUnknownDomain);
    return nullptr;
  }
  const char* open = std::strchr(rest, '(');
  // Both a name and an opening parenthesis are required, so even a call without arguments must be
  // written with "()".
  if (!*rest || !open) {
    Fail(tree, line, kSyntax);
    return nullptr;
  }
  const CStrn name = TrimmedName(CStrn(rest, static_cast<int32_t>(open - rest)));
  // Commands and variables have separate tables in each domain, so a command name used as an '@'
  // value is unknown unless it is registered there too.
  const CNodeList& table = isCommand ? m_CmdTable[domain] : m_VarTable[domain];
  auto* command = static_cast<const CCommand*>(table.FindByName(name, nullptr, true, true));
  if (!command) {
    Fail(tree, line, kUnknownCall);
    return nullptr;
  }
  // Checked before CompileArgs, which relies on finding this many arguments. The -1 for a
  // malformed list is reported here as a wrong count.
  if (CountArgs(open) != command->GetArgCount()) {
    Fail(tree, line, kBadArgCount);
    return nullptr;
  }
  std::vector<std::unique_ptr<IValue>> args;
  // An undeclared name inside the arguments also ends here, and is reported as a syntax error.
  if (command->GetArgCount() > 0 && !CompileArgs(level, open, command->GetArgCount(), args)) {
    Fail(tree, line, kSyntax);
    return nullptr;
  }
  return std::make_unique<CExtCall>(command, std::move(args));
}

// ---- Sequences ----

bool CInterp::CompileCtr(CScenParse& tree, int32_t level) {
  // Everything is built in a local list and moved to the chapter scope only when all blocks have
  // compiled.
  CNodeList sequences;
  for (CNode* node = tree.m_Ctrs.m_pHead; node; node = node->m_pNext) {
    auto* block = static_cast<CScenCtr*>(node);
    uint32_t id = U;
    CStrn text;
    bool isVar = false;
    // The result is not tested: an id that does not resolve leaves the sequence with U.
    ResolveValue(level, block->m_pId.get(), id, text, isVar);
    auto* ctr = new CCtrNode(id);
    // Inserted before it is filled, so that the list already owns it if a time-line fails to
    // compile.
    sequences.Insert(ctr);
    for (CNode* p = block->m_Progs.m_pHead; p; p = p->m_pNext) {
      auto* prog = static_cast<CListNode*>(p);
      auto* timeLine = new CListNode(nullptr, prog->m_nId);
      ctr->m_TimeLines.Insert(timeLine);
      // While this is set, CompileBlock accepts waits and CompileInstr refuses RUN, CPC and
      // PUZZLE, in nested bodies too. It is cleared before ok is tested, so a failure cannot leave
      // it set.
      m_bCompilingTimeLine = true;
      const bool ok = CompileBlock(tree, level, prog->m_List, timeLine->m_List);
      m_bCompilingTimeLine = false;
      if (!ok) return false;  // the partial list is deleted with `sequences`
    }
  }
  m_Scope[2].m_Sequences.DeleteAll();
  m_Scope[2].m_Sequences.Splice(&sequences);
  return true;
}

// A wait's parameter, fixed now: a number, a constant's value or a variable's flat index.
uint32_t CInterp::ResolveNumber(CScenParse& tree, int32_t level, const CScenOperand* op,
                                int32_t line, uint32_t fallback, bool& ok) {
  // A missing operand is not an error. ok is only ever set to false here, so the caller must start
  // it at true.
  if (!op) return fallback;
  uint32_t number = fallback;
  CStrn text;
  bool isVar = false;
  // Texts are refused first, because ResolveValue succeeds on them without writing a number, and
  // the fallback would pass for a real value.
  if (op->GetKind() == CScenOperand::kText || !ResolveValue(level, op, number, text, isVar)) {
    // A name that resolves to nothing would wait on an entity nobody meant.
    const char* name = op->GetKind() == CScenOperand::kName ? op->GetText() : "";
    ok = Fail(tree, line,
              name[0] == '$'   ? kUndeclaredVar
              : name[0] == '_' ? kUndeclaredConst
                               : kSyntax);
    return fallback;
  }
  return number;
}

bool CInterp::CompileSync(CScenParse& tree, int32_t level, CScenInstr& statement,
                          CNodeList& target) {
  const int32_t line = statement.m_nLine;
  bool ok = true;
  const int32_t kind = statement.GetKind();
  if (kind == CScenInstr::kSyncFight) return Fail(tree, line, kSyntax);
  // Handled before the first operand is resolved, as this wait uses none.
  if (kind == CScenInstr::kSyncComm) {
    target.Insert(new CSyncComm(level, line, m_pWorld));
    return true;
  }
  const uint32_t a = ResolveNumber(tree, level, statement.m_pOp1.get(), line, 0, ok);
  if (!ok) return false;
  CWaitNode* node = nullptr;
  switch (kind) {
    case CScenInstr::kSyncState: {
      const CScenOperand* state = statement.m_pOp2.get();
      if (!state || state->GetKind() != CScenOperand::kText) return Fail(tree, line, kSyntax);
      // The cast is unchecked: a statement of kind kSyncState must have been created as a
      // CScenSyncState.
      node = new CSyncState(level, line, m_pWorld, a, state->GetText(), statement.GetFlag(),
                            static_cast<CScenSyncState&>(statement).m_bBegin);
      break;
    }
    case CScenInstr::kSyncFx: {
      // A wait written without its second operand gets a delay of 0.
      const uint32_t delay = ResolveNumber(tree, level, statement.m_pOp2.get(), line, 0, ok);
      if (!ok) return false;
      node = new CSyncFx(level, line, m_pWorld, a, delay);
      break;
    }
    case CScenInstr::kSyncTime:
      node = new CSyncTime(level, line, m_pWorld, a);
      break;
    case CScenInstr::kSyncPulse:
      node = new CSyncPulse(level, line, m_pWorld, a);
      break;
    case CScenInstr::kSyncGoto:
      node = new CSyncGoto(level, line, m_pWorld, a);
      break;
    case CScenInstr::kSyncOrient:
      node = new CSyncOrient(level, line, m_pWorld, a);
      break;
    default:
      return Fail(tree, line, kSyntax);
  }
  // Each error return above comes before a node is created, so none of them has anything to free.
  target.Insert(node);
  return true;
}

// ---- Confrontations ----

namespace {

// A parameter of a COMBATS block: names that resolve to nothing keep the default.
uint32_t ConfValue(const CInterp& interp, int32_t level, const CScenOperand* op,
                   uint32_t fallback) {
  // ResolveValue writes number only when it succeeds, so the fallback survives a missing,
  // unresolved or text operand. Unlike ResolveNumber, nothing is reported.
  uint32_t number = fallback;
  CStrn text;
  bool isVar = false;
  if (op && op->GetKind() != CScenOperand::kText)
    interp.ResolveValue(level, op, number, text, isVar);
  return number;
}

void ConfAnim(const CInterp& interp, int32_t level, const ScenOp (&anim)[2],
              CConfDesc::CAttack& out) {
  // The first operand gives the entity, the second the animation's name. Only a non-empty text
  // replaces the name; a number in its place leaves text empty and the default stands.
  out.animEntity = ConfValue(interp, level, anim[0].get(), out.animEntity);
  if (anim[1]) {
    uint32_t number = 0;
    CStrn text;
    bool isVar = false;
    if (interp.ResolveValue(level, anim[1].get(), number, text, isVar) && !text.IsEmpty())
      out.animName = static_cast<const char*>(text);
  }
}

}  // namespace

bool CInterp::CompileConfs(CScenParse& tree, int32_t level) {
  CNodeList confs;
  for (CNode* node = tree.m_Confs.m_pHead; node; node = node->m_pNext) {
    auto* block = static_cast<CScenConf*>(node);
    CConfDesc desc;
    // Each of these fields is passed as its own fallback, so a parameter left out of the block
    // keeps the value that CConfDesc gave it.
    desc.id = ConfValue(*this, level, block->m_pId.get(), desc.id);
    desc.entite = ConfValue(*this, level, block->m_pEntite.get(), desc.entite);
    desc.access = ConfValue(*this, level, block->m_pAccess.get(), desc.access);
    desc.fps = ConfValue(*this, level, block->m_pFps.get(), desc.fps);
    desc.vie = ConfValue(*this, level, block->m_pVie.get(), desc.vie);
    for (int32_t i = 0; i < 2; ++i)
      desc.timer[i] = ConfValue(*this, level, block->m_pTimer[i].get(), desc.timer[i]);
    if (const CScenConfTir* tir = block->m_pTir.get()) {
      CConfDesc::CAttack& out = desc.tir;
      // Marks the attack as written in the script, since its other fields may all still hold their
      // defaults.
      out.present = true;
      out.id = ConfValue(*this, level, tir->m_pId.get(), out.id);
      ConfAnim(*this, level, tir->m_pAnim, out);
      out.access = ConfValue(*this, level, tir->m_pAccess.get(), out.access);
      out.trigger = ConfValue(*this, level, tir->m_pTrigger.get(), out.trigger);
      out.delay = ConfValue(*this, level, tir->m_pDelay.get(), out.delay);
      out.random = ConfValue(*this, level, tir->m_pRandom.get(), out.random);
      out.vitesse = ConfValue(*this, level, tir->m_pVitesse.get(), out.vitesse);
    }
    if (const CScenConfCharge* charge = block->m_pCharge.get()) {
      CConfDesc::CAttack& out = desc.charge;
      out.present = true;
      out.id = ConfValue(*this, level, charge->m_pId.get(), out.id);
      ConfAnim(*this, level, charge->m_pAnim, out);
      out.access = ConfValue(*this, level, charge->m_pAccess.get(), out.access);
      out.dist = ConfValue(*this, level, charge->m_pDist.get(), out.dist);
      out.trigger = ConfValue(*this, level, charge->m_pTrigger.get(), out.trigger);
      // A charge starts on a distance or on a trigger zone: with neither it never starts.
      if (!charge->m_pDist && !charge->m_pTrigger) {
        Trace(
            "** WARNING: CInterp::CompileConfs() : confrontation #%u : CHARGE sans DIST ni "
            "PRIMTRIG...\n",
            desc.id);
        // Deletes the confrontations made from earlier blocks. The false result becomes a fatal
        // error in CompileSections, whereas a block for which NewConfrontation gives null is only
        // skipped.
        confs.DeleteAll();
        return false;
      }
    }
    if (const CScenConfAttack* attack = block->m_pAttack.get()) {
      CConfDesc::CAttack& out = desc.attack;
      out.present = true;
      out.id = ConfValue(*this, level, attack->m_pId.get(), out.id);
      ConfAnim(*this, level, attack->m_pAnim, out);
      out.access = ConfValue(*this, level, attack->m_pAccess.get(), out.access);
      out.dist = ConfValue(*this, level, attack->m_pDist.get(), out.dist);
    }
    // Bounded by the count and by the array size. Each row gets exactly kPicValues numbers, with 0
    // for a value that is missing or unresolved.
    for (int32_t r = 0; r < block->m_nPicCount && r < CScenConf::kMaxPic; ++r) {
      std::vector<uint32_t> row;
      for (int32_t v = 0; v < CScenConf::kPicValues; ++v)
        row.push_back(ConfValue(*this, level, block->m_pPic[r][v].get(), 0));
      desc.pic.push_back(std::move(row));
    }
    for (int32_t r = 0; r < block->m_nLanceCount && r < CScenConf::kMaxLance; ++r) {
      // Each entry is a pair, with 0 for a missing or unresolved half.
      desc.lance.push_back({ConfValue(*this, level, block->m_pLance[r][0].get(), 0),
                            ConfValue(*this, level, block->m_pLance[r][1].get(), 0)});
    }
    IConfrontation* conf = m_pAdv->NewConfrontation(desc, *this);
    if (!conf) {
      Trace(
          "** WARNING: CInterp::CompileConfs() : confrontation #%u non cr\xE9\xE9"
          "e...\n",
          desc.id);
      continue;
    }
    // From here the list owns the confrontation, and after the splice below the chapter scope
    // does.
    confs.Insert(conf);
  }
  // The confrontations about to be deleted may still be active, so they are ended first. The new
  // ones wait in the local list until the old are gone.
  EndActiveConfs();
  m_Scope[2].m_Confrontations.DeleteAll();
  m_Scope[2].m_Confrontations.Splice(&confs);
  return true;
}
