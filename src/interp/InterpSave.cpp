// CInterp: the section "Int" of a save archive. Programs are not saved: a restore recompiles the
// saved quest and chapter, runs their prologues, then puts the saved values back.
#include <cstring>

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Condition.h"
#include "interp/Interp.h"
#include "interp/ProgNode.h"

namespace {

// The comparison is exact, including case.
bool IsClass(const CStrn& name, const char* expected) { return std::strcmp(name, expected) == 0; }

}  // namespace

// ---- Saving ----

bool CInterp::Save() {
  Trace("INFO: CInterp::Save ()...\n");
  // Everything below belongs to this section. The plain keys come before the scope blocks, and
  // Restore reads the puzzle keys in that position.
  CSaver::WriteSection("Int");
  CSaver::WriteUInt("Quest", m_nQuest);
  CSaver::WriteUInt("Chapt", m_nChapter);
  CSaver::WriteInt("Area", static_cast<int32_t>(m_pAdv->CurrentArea()));
  CSaver::WriteUInt("PuzzID", m_nPuzzleId);
  CSaver::WriteInt("PuzzStat", m_nPuzzleStatus);
  // The blocks carry no level number: game, quest and chapter are told apart by their order alone,
  // which must stay the same as in Restore.
  for (int32_t level = 0; level < 3; ++level) m_Scope[level].Save(*this);
  return true;
}

bool CInterp::CScope::Save(CInterp& interp) {
  // One scope is a "Scope" block holding a "Vars" block, then a "Handlers" block. Restore expects
  // exactly this nesting and order.
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Scope");
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Vars");
  for (CNode* node = m_Variables.m_pHead; node; node = node->m_pNext) {
    // A variable's node id is its index in m_pValues. An index outside the array is written as 0,
    // so the key is still present.
    const uint32_t index = static_cast<uint32_t>(node->m_nId);
    CSaver::WriteUInt(node->GetName(), index < m_nCount ? m_pValues[index] : 0);
  }
  CSaver::EndBlock();
  CSaver::BeginBlock();
  CSaver::WriteString("Class", "Handlers");
  // The result is kept aside so that both open blocks are closed even when a handler fails to
  // save; otherwise the following scope would be nested in this one.
  const bool ok = SaveHandlers(interp, m_Loop);
  CSaver::EndBlock();
  CSaver::EndBlock();
  return ok;
}

bool CInterp::CScope::SaveHandlers(CInterp& interp, CNodeList& list) {
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) {
    auto* prog = static_cast<CProgNode*>(node);
    // Plain statements have no state to save. Conditions are written before the ones in their
    // bodies, and all of them land in one flat "Handlers" block without their nesting.
    if (prog->GetKind() != CProgNode::kCondition) continue;
    if (!prog->Save(interp)) return false;
    if (!SaveHandlers(interp, static_cast<CCondition*>(prog)->m_Body)) return false;
  }
  return true;
}

// ---- Restoring ----

int32_t CInterp::Restore() {
  Trace("INFO: CInterp::Restore()...\n");
  // Start takes the area from m_nRestoredArea while m_bRestored is set. It also runs the three
  // prologues, which may change variables, so the saved values can be put back only afterwards.
  const int32_t result = Start(U, 1);
  if (result != 0) return result;
  if (!CRestore::FindSection("Int", false)) return 2;
  // The puzzle keys stand before the scope blocks, where the reader looks for them.
  ParseValue values[1];
  int32_t count = 0;
  // A key that is missing or does not hold exactly one number counts as absent; the field then
  // keeps what Start left in it, with a warning.
  const bool hasId = CRestore::ReadKey("PuzzID", "u", values, count) && count == 1;
  const uint32_t puzzleId = hasId ? values[0].n : U;
  const bool hasStatus = CRestore::ReadKey("PuzzStat", "d", values, count) && count == 1;
  const int32_t status = hasStatus ? static_cast<int32_t>(values[0].n) : 0;
  // A scope that cannot be read completely does not fail the restore; the walk goes on with the
  // next level.
  for (int32_t level = 0; level < 3; ++level) m_Scope[level].Restore(*this, level);
  if (hasId)
    m_nPuzzleId = puzzleId;
  else
    Trace("** WARNING: CInterp::Restore(): pas de cl\xE9 PuzzID\n");
  if (hasStatus)
    m_nPuzzleStatus = status;
  else
    Trace("** WARNING: CInterp::Restore(): pas de cl\xE9 PuzzStat\n");
  // Cleared only once Start has used it. Left set, the next quest reached during play would open
  // in the saved area instead of its own.
  m_bRestored = false;
  Trace("INFO: fin CInterp::Restore()...\n");
  return 0;
}

bool CInterp::CScope::Restore(CInterp& interp, int32_t /*level*/) {
  CStrn name;
  uint32_t id = 0;
  // The three reads of "Scope", "Vars" and "Handlers" follow the order in which Save wrote them.
  if (!CRestore::NextObject(false, name, id) || !IsClass(name, "Scope")) return false;
  if (!CRestore::NextObject(false, name, id) || !IsClass(name, "Vars")) {
    CRestore::SkipBlock();
    return false;
  }
  CStrn key, value;
  bool end = false;
  bool first = true;
  for (;;) {
    if (!CRestore::NextKey(key, value, end)) return false;
    // The reader reports the end of "Vars" here, so the next object read belongs to "Scope" again.
    if (end) break;
    // Only the block's own class key: a variable may be named "Class" too.
    const bool own = first && std::strcmp(key, "Class") == 0;
    first = false;
    if (own) continue;
    ParseValue number[1];
    int32_t count = 0;
    if (!CRestore::ParseValues(value, "u", number, count) || count != 1) {
      // A damaged value: this scope stops here; the next one is read from its own block.
      CRestore::SkipBlock();  // the rest of "Vars"
      CRestore::SkipBlock();  // the rest of "Scope"
      return false;
    }
    CNode* var = m_Variables.FindByName(key, nullptr, true, true);
    if (!var) {
      Trace(
          "** WARNING: CInterp::CScope::Restore() : \xE9"
          "chec restauration var $%s (variable inexistante)...\n",
          static_cast<const char*>(key));
      // A saved variable that the script no longer declares is reported and passed over; the
      // remaining ones are still restored.
      continue;
    }
    // The value is stored twice, in the node's priority and in the array that Save reads. The
    // array is written only if the index lies inside it.
    var->m_nPriority = static_cast<int32_t>(number[0].n);
    const uint32_t index = static_cast<uint32_t>(var->m_nId);
    if (index < m_nCount) m_pValues[index] = number[0].n;
    Trace("INFO: CInterp::CScope::Restore() : restauration var $%s=%u\n", var->GetName(),
          number[0].n);
  }
  if (!CRestore::NextObject(false, name, id) || !IsClass(name, "Handlers")) {
    CRestore::SkipBlock();
    return false;
  }
  // The handlers come after the variables, so a trigger whose operand depends on a variable of
  // this scope is compared using the restored value.
  if (!RestoreHandlers(interp, m_Loop)) {
    CRestore::SkipBlock();
    return false;
  }
  // Leaves the rest of "Scope", which places the reader before the block of the next level.
  return CRestore::SkipBlock();
}

namespace {

// The first trigger of that kind (depth first, bodies included) watching that id.
CScriptTrigger* FindTrigger(CInterp& interp, CNodeList& list, int32_t kind, uint32_t id,
                            int32_t type, uint32_t sub) {
  for (CNode* node = list.m_pHead; node; node = node->m_pNext) {
    auto* prog = static_cast<CProgNode*>(node);
    // Only conditions can be triggers or contain them, so other statements are passed over.
    if (prog->GetKind() != CProgNode::kCondition) continue;
    auto* cond = static_cast<CCondition*>(prog);
    if (cond->GetTrigger() == kind) {
      auto* trigger = static_cast<CScriptTrigger*>(cond);
      const int32_t level = trigger->GetLevel();
      const int32_t line = trigger->GetLine();
      // The id is computed from operand A, not stored in the node, so every trigger of the wanted
      // kind must have that operand.
      bool match = trigger->GetA()->GetValue(interp, level, line) == id;
      // Several dialogue triggers may share one id, so type and second operand must agree too. A
      // trigger without operand B matches a saved sub of 0.
      if (match && kind == CCondition::kOnDial) {
        auto* dial = static_cast<COnDial*>(trigger);
        match = dial->GetType() == type &&
                (dial->GetB() ? dial->GetB()->GetValue(interp, level, line) : 0) == sub;
      }
      if (match) return trigger;
    }
    // The body is searched even when the condition itself is of another kind, because a trigger
    // may stand inside an IF or inside another trigger.
    if (CScriptTrigger* found = FindTrigger(interp, cond->m_Body, kind, id, type, sub))
      return found;
  }
  return nullptr;
}

}  // namespace

bool CInterp::CScope::RestoreHandlers(CInterp& interp, CNodeList& list) {
  struct Kind {
    const char* name;
    int32_t code;
  };
  // The names are the class strings found in the archive and must keep matching what the triggers
  // write. "OnExit" goes with the code kOnEnter.
  static const Kind kKinds[] = {{"OnEvent", CCondition::kOnEvent},
                                {"OnExit", CCondition::kOnEnter},
                                {"OnConf", CCondition::kOnConf},
                                {"OnPuzzle", CCondition::kOnPuzzle},
                                {"OnDial", CCondition::kOnDial}};
  CStrn name;
  uint32_t id = 0;
  while (CRestore::NextObject(true, name, id)) {
    // Stays null for a class not in the table; its block is then skipped without a warning.
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (IsClass(name, k.name)) kind = &k;
    if (kind) {
      int32_t type = 0;
      uint32_t sub = 0;
      if (kind->code == CCondition::kOnDial) {
        ParseValue values[2];
        int32_t count = 0;
        // For a dialogue trigger the id alone is not enough: "Sub" holds its type and its second
        // operand, in that order, and both are required.
        if (!CRestore::ReadKey("Sub", "uu", values, count) || count != 2) return false;
        type = static_cast<int32_t>(values[0].n);
        sub = values[1].n;
      }
      if (CScriptTrigger* trigger = FindTrigger(interp, list, kind->code, id, type, sub)) {
        trigger->Restore();
      } else if (kind->code == CCondition::kOnDial) {
        Trace(
            "** WARNING: CInterp::CScope::RestoreHandlers() : \xE9"
            "chec restauration OnDial #[%u %u %u]...\n",
            id, static_cast<uint32_t>(type), sub);
      } else {
        Trace(
            "** WARNING: CInterp::CScope::RestoreHandlers() : \xE9"
            "chec restauration %s #%u...\n",
            kind->name, id);
      }
    }
    // Leaves the current object's block whether or not a trigger was found, so one unmatched entry
    // does not disturb the next.
    if (!CRestore::SkipBlock()) return false;
  }
  return true;
}
