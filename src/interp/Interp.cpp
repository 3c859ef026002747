// CInterp: construction, the three levels and their variables, the script clock, running a
// program and what the instructions ask for.
#include "interp/Interp.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "framework/Clock.h"
#include "interp/Condition.h"
#include "interp/ProgNode.h"
#include "interp/ScenText.h"
#include "interp/WaitNode.h"

CInterp::CInterp(IAEngine* adv, IGEngine* world, const char* scriptFolder, uint32_t firstQuest,
                 uint32_t firstChapter, CInterpServices services)
    : m_pAdv(adv),
      m_pWorld(world),
      m_sScriptFolder(scriptFolder),
      m_nQuest(firstQuest),
      m_nChapter(firstChapter),
      m_Services(std::move(services)) {
  // m_Public has no initialiser in the class. U marks a number as undeclared, and GetPublicVar,
  // RefreshPublicVars and RuneDuelValue all test for it.
  for (auto& entry : m_Public) {
    entry[0] = U;
    entry[1] = 0;
  }
  RegisterCommands();
  m_dReference = Now();
}

// Delegates with quest 0 and chapter 0 as placeholders, so the tables, the public entries and the
// clock are ready before the archive supplies the real numbers.
CInterp::CInterp(IAEngine* adv, IGEngine* world, const char* scriptFolder, CInterpServices services)
    : CInterp(adv, world, scriptFolder, 0, 0, std::move(services)) {
  VX_ASSERT(CRestore::IsOpen());
  if (!CRestore::FindSection("Int", false))
    FatalError("CInterp::CInterp(): archive corrompue\n(section 'Int' introuvable)");
  // Writes value only after a successful read of at least one item, so a failed key leaves the
  // member as it was.
  auto read = [](const char* key, uint32_t& value) {
    ParseValue values[1];
    int32_t count = 0;
    if (!CRestore::ReadKey(key, "u", values, count) || count < 1) return false;
    value = values[0].n;
    return true;
  };
  if (!read("Quest", m_nQuest))
    FatalError(
        "CInterp::CInterp(): archive corrompue (cl\xE9 'Quest' introuvable ou valeur "
        "invalide)");
  if (!read("Chapt", m_nChapter))
    FatalError(
        "CInterp::CInterp(): archive corrompue (cl\xE9 'Chapt' introuvable ou valeur "
        "invalide)");
  if (!read("Area", m_nRestoredArea))
    FatalError(
        "CInterp::CInterp(): archive corrompue\n(cl\xE9 'Area' introuvable ou valeur "
        "invalide)");
  // Set only once all three keys have been read, because GetRestorePoint hands them out as soon as
  // this is true.
  m_bRestored = true;
  Trace(
      "INFO: CInterp::CInterp() : d\xE9"
      "but restore  Q%u Ch%u\n",
      m_nQuest, m_nChapter);
}

bool CInterp::GetRestorePoint(uint32_t& quest, uint32_t& chapter, uint32_t& area) const {
  if (!m_bRestored) return false;
  quest = m_nQuest;
  chapter = m_nChapter;
  area = m_nRestoredArea;
  return true;
}

CInterp::~CInterp() {
  // The time-line cursors point at program nodes that the scopes own, so they go before the scopes
  // are cleared.
  FreeTimeLines();
  // The chapter scope deletes its confrontations: none may stay in the engine's list.
  if (m_pAdv) {
    EndActiveConfs();
    m_pAdv->ForgetActiveConfs();
  }
  // Compiled calls still hold raw CCommand pointers until the scopes are cleared below. This order
  // works because CExtCall reads no command while it is destroyed, and it must stay so.
  for (auto& list : m_CmdTable) list.DeleteAll();
  for (auto& list : m_VarTable) list.DeleteAll();
  // The chapter first: its programs may refer to what the outer levels hold.
  for (int32_t level = 2; level >= 0; --level) m_Scope[level].Clear();
}

double CInterp::Now() const { return m_Services.clock ? m_Services.clock() : Vexagen::GetTime(); }

const char* CInterp::GetScriptName(int32_t level) const {
  if (level < 0 || level > 2) return "";
  return m_sScript[level];
}

// ---- Scopes ----

void CInterp::CScope::BuildVars(uint32_t base, uint32_t (*publicTable)[2]) {
  // With an empty variable list the table stays null and the count 0, so Holds refuses every
  // index.
  m_pValues.reset();
  m_nBase = base;
  m_nCount = static_cast<uint32_t>(m_Variables.m_nCount);
  if (m_nCount == 0) return;
  m_pValues = std::make_unique<uint32_t[]>(m_nCount);
  // Values are stored by list position, while FindVar adds m_nId to the base. The two agree only
  // while the list is in id order.
  uint32_t i = 0;
  for (CNode* node = m_Variables.m_pHead; node; node = node->m_pNext, ++i) {
    const uint32_t initial = static_cast<uint32_t>(node->m_nPriority);
    m_pValues[i] = initial;
    const char* name = node->GetName();
    // "pub5" gives n = 5. A name such as "public" has no digit after the prefix and stays an
    // ordinary variable.
    if (!publicTable || !name || !scentext::StartsNoCase(name, "pub") ||
        !scentext::IsDigit(name[3])) {
      continue;
    }
    const char* digits = name + 3;
    const uint32_t n = scentext::ReadDecimal(digits);
    if (n < static_cast<uint32_t>(kPublicCount)) {
      // The position is stored without the base. It is still a flat index, because
      // TakeDeclarations passes the public table only for level 0, whose base is 0.
      publicTable[n][0] = i;
      publicTable[n][1] = initial;
      Trace("INFO: CInterp::CScope::BuildVars () : variable publique #%u = %u...\n", n, initial);
    } else {
      Trace("** WARNING: CInterp::CScope::BuildVars () : index variable user invalide (=%u)...\n",
            n);
    }
  }
}

void CInterp::CScope::Clear() {
  m_pValues.reset();
  // The count must drop together with the table, or Holds would accept an index into freed values.
  m_nCount = 0;
  m_nBase = 0;
  m_Prologue.DeleteAll();
  m_Loop.DeleteAll();
  m_Epilogue.DeleteAll();
  m_Sequences.DeleteAll();
  m_Confrontations.DeleteAll();
  m_Constants.DeleteAll();
  m_Variables.DeleteAll();
}

bool CInterp::CScope::FindConst(const char* name, uint32_t& value) const {
  const CNode* node = m_Constants.FindByName(name, nullptr, true, true);
  if (!node) return false;
  value = static_cast<uint32_t>(node->m_nPriority);
  return true;
}

bool CInterp::CScope::FindVar(const char* name, uint32_t& index) const {
  const CNode* node = m_Variables.FindByName(name, nullptr, true, true);
  if (!node) return false;
  index = m_nBase + static_cast<uint32_t>(node->m_nId);
  return true;
}

// With 10 game variables and 4 quest variables, the chapter's base is 14 and its first variable
// has flat index 14. The lower levels must already hold their variables when this is called.
uint32_t CInterp::BaseOf(int32_t level) const {
  uint32_t base = 0;
  for (int32_t i = 0; i < level && i < 3; ++i)
    base += static_cast<uint32_t>(m_Scope[i].m_Variables.m_nCount);
  return base;
}

// ---- Variables ----

uint32_t CInterp::GetVar(uint32_t index) const {
  // An index that no loaded level holds reads as 0, with no report.
  for (const CScope& scope : m_Scope)
    if (scope.Holds(index)) return scope.m_pValues[index - scope.m_nBase];
  return 0;
}

// False means that no loaded level holds the index and nothing was written. The copy in m_Public
// stays old until RefreshPublicVars.
bool CInterp::SetVar(uint32_t index, uint32_t value) {
  for (CScope& scope : m_Scope) {
    if (scope.Holds(index)) {
      scope.m_pValues[index - scope.m_nBase] = value;
      return true;
    }
  }
  return false;
}

// GetPublicVar returns these copies, so it shows the values of the last refresh, while
// RuneDuelValue reads the variable itself.
void CInterp::RefreshPublicVars() {
  for (auto& entry : m_Public)
    if (entry[0] != U) entry[1] = GetVar(entry[0]);
}

uint32_t CInterp::RuneDuelValue() const {
  const uint32_t index = m_Public[kRuneDuelPublic][0];
  return index == U ? U : GetVar(index);
}

// The game task reads some public numbers every frame; a game header that does not declare one
// gives 0, reported once.
uint32_t CInterp::GetPublicVar(uint32_t n) {
  if (n < static_cast<uint32_t>(kPublicCount) && m_Public[n][0] != U) return m_Public[n][1];
  // insert(n).second is true only the first time n is added, which limits the warning to once per
  // number, out-of-range numbers included.
  if (m_PublicWarned.insert(n).second)
    Trace(
        "** WARNING: CInterp::GetPublicVar (%u) : variable publique non d\xE9"
        "clar\xE9"
        "e...\n",
        n);
  return 0;
}

// ---- Script clock ----

void CInterp::FreezeTime() {
  // Freezes do not nest: a second call changes nothing, and a single UnFreezeTime releases the
  // clock.
  if (m_bFrozen) {
    Trace("** WARNING: CInterp::FreezeTime() : temps d\xE9j\xE0 suspendu...\n");
    return;
  }
  m_dCaptured = Now() - m_dReference;
  m_bFrozen = true;
}

void CInterp::UnFreezeTime() {
  if (!m_bFrozen) {
    Trace("** WARNING: CInterp::UnFreezeTime() : temps pas suspendu...\n");
    return;
  }
  m_dReference = Now();
  m_bFrozen = false;
}

double CInterp::GetStepTime() const {
  if (m_bFrozen) return m_dCaptured;
  return (Now() - m_dReference) + m_dCaptured;
}

// The frozen flag is left alone, so a clock reset while frozen reads 0 until it is released.
void CInterp::ResetClock() {
  m_dCaptured = 0.0;
  m_dReference = Now();
}

// ---- Requests ----

void CInterp::LaunchCPC(const char* name) {
  Trace("INFO: CInterp::LaunchCPC('%s')\n", name);
  // This is a single slot: nothing starts here, and a later request replaces the name.
  m_sCpc = name;
}

void CInterp::LaunchPuzzle(uint32_t id) {
  Trace("INFO: CInterp::LaunchPuzzle('%i')\n", static_cast<int>(id));
  m_nPuzzleId = id;
}
