// CInterp: the adventure events of a level's EVENTS section, resolved and handed to the event
// server, which owns and runs them.
#include <cstring>

#include "common/Log.h"
#include "interp/Interp.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenParse.h"

namespace {

// The values of one block, resolved at compile time; absent or unresolved ones keep the default.
class CResolver {
 public:
  // The interpreter is held by reference, so a resolver must not outlive it; the callers here
  // build one on the stack for a single level's compilation.
  CResolver(const CInterp& interp, int32_t level) : m_Interp(interp), m_nLevel(level) {}

  // The result starts as the fallback, and a null or text operand skips the lookup, so the
  // caller's default comes back untouched. The text and variable flag that ResolveValue also fills
  // are dropped here.
  uint32_t Number(const CScenOperand* op, uint32_t fallback) const {
    uint32_t number = fallback;
    CStrn text;
    bool isVar = false;
    if (op && op->GetKind() != CScenOperand::kText)
      m_Interp.ResolveValue(m_nLevel, op, number, text, isVar);
    return number;
  }
  uint32_t Number(const ScenOp& op, uint32_t fallback) const { return Number(op.get(), fallback); }
  // The default travels through Number as 1 or 0, so a value that can't be resolved still ends as
  // the default. Any non-zero result counts as true: 2 gives true, 0 gives false.
  bool Flag(const ScenOp& op, bool fallback) const {
    if (!op || op->GetKind() == CScenOperand::kText) return fallback;
    return Number(op, fallback ? 1 : 0) != 0;
  }
  // Missing, numeric and null-text operands all give an empty string, so a caller that must tell
  // "absent" from "empty" has to test the operand itself first. The text is copied, so the result
  // doesn't depend on the parse tree's lifetime.
  std::string Text(const ScenOp& op) const {
    if (!op || op->GetKind() != CScenOperand::kText || !op->GetText()) return {};
    return op->GetText();
  }

 private:
  const CInterp& m_Interp;
  int32_t m_nLevel;
};

}  // namespace

// A missing word gives 2, the same as H1, without a warning; an unknown word also gives 2 but is
// traced. The id serves only that message.
int32_t CInterp::ParseHeight(const char* word, uint32_t id) {
  if (!word) return 2;
  static const struct {
    const char* upper;
    const char* lower;
    int32_t value;
  } kWords[] = {{"HS", "hs", 0}, {"H0", "h0", 1}, {"H1", "h1", 2}, {"H2", "h2", 3}};
  // Only the two listed spellings match, so a mixed-case "Hs" falls through to the warning.
  for (const auto& w : kWords)
    if (std::strcmp(word, w.upper) == 0 || std::strcmp(word, w.lower) == 0) return w.value;
  Trace("** WARNING: hauteur evt #%u invalide...\n", id);
  return 2;
}

// A missing word means 0, the same as NONE. An unknown word is traced and becomes 0 too, so a bad
// spelling does not stop the compilation.
int32_t CInterp::ParseOrientation(const char* word, uint32_t id) {
  if (!word) return 0;
  // "TO" has no lower-case spelling.
  static const struct {
    const char* upper;
    const char* lower;
    int32_t value;
  } kWords[] = {{"NONE", "none", 0}, {"AS", "as", 1}, {"TO", nullptr, 2}, {"FACE", "face", 3}};
  // The null test on the lower-case spelling must come before strcmp, which can't take a null
  // pointer. A script's "to" therefore matches nothing and ends as 0 with a warning.
  for (const auto& w : kWords)
    if (std::strcmp(word, w.upper) == 0 || (w.lower && std::strcmp(word, w.lower) == 0))
      return w.value;
  Trace("** WARNING: orientation trigger evt #%u invalide...\n", id);
  return 0;
}

// Flattens the argument lists into one run of pairs, appended to what the vector already holds.
// The returned count leaves out the closing -1, -1: lists (10, 1) and (20, 3) give 10, 1, 20, 3,
// -1, -1 and a count of 2.
int32_t CInterp::ResolvePairs(int32_t level, const CNodeList& lists, std::vector<int32_t>& pairs) {
  const CResolver values(*this, level);
  int32_t count = 0;
  for (CNode* node = lists.m_pHead; node; node = node->m_pNext) {
    const auto* list = static_cast<const CScenArgList*>(node);
    // Needs both halves of a pair, so an odd last value is dropped: five arguments give two pairs.
    for (int32_t i = 0; i + 1 < list->GetCount(); i += 2) {
      pairs.push_back(static_cast<int32_t>(values.Number(&list->GetArg(i), 0)));
      pairs.push_back(static_cast<int32_t>(values.Number(&list->GetArg(i + 1), 0)));
      ++count;
    }
  }
  // The end marker is written even when there are no pairs, so a reader can stop on it without the
  // count.
  pairs.push_back(-1);
  pairs.push_back(-1);
  return count;
}

bool CInterp::CompileEvents(CScenParse& tree, int32_t level) {
  Trace("  Compilation \xE9v\xE9nements standards...\n");
  const CResolver v(*this, level);
  for (CNode* node = tree.m_Events.m_pHead; node; node = node->m_pNext) {
    const auto& b = *static_cast<const CScenEvent*>(node);
    CEvtDesc e;
    // U stands for "not given" in the numeric fields; the tests on trigger and dist further down
    // rely on it.
    e.id = v.Number(b.m_pId, U);
    e.area = v.Number(b.m_pArea, U);
    e.camera = v.Number(b.m_pCamera, U);
    e.perso = v.Number(b.m_pPerso, U);
    e.action = v.Flag(b.m_pAction, false);
    e.status = v.Flag(b.m_pStatus, true);
    e.comment = v.Number(b.m_pComment, U);
    e.pre = b.m_bCommentPre;
    e.baseJeu = v.Number(b.m_pBaseJeu, U);
    e.baseDoc = v.Number(b.m_pBaseDoc, U);
    e.persist = v.Flag(b.m_pPersist, false);
    e.random = v.Number(b.m_pRandom, 100);
    e.delay = v.Number(b.m_pDelay, 0);
    e.entite = v.Number(b.m_pEntite, U);
    e.pause = v.Flag(b.m_pPause, false);
    e.sync[0] = v.Text(b.m_pSync[0]);
    e.sync[1] = v.Text(b.m_pSync[1]);
    // The operand is tested first because Text would turn an absent height into an empty string,
    // which ParseHeight would warn about. The temporary string lives until the end of the full
    // expression, so the pointer stays valid during the call.
    e.height = ParseHeight(b.m_pHeight ? v.Text(b.m_pHeight).c_str() : nullptr, e.id);
    // A name is turned into an id by the engine at compile time; a number is taken as it is.
    if (b.m_pAnim[0] && b.m_pAnim[0]->GetKind() == CScenOperand::kText)
      e.anim1 = static_cast<uint32_t>(m_pAdv->GetEntiteID(v.Text(b.m_pAnim[0]).c_str()));
    else
      e.anim1 = v.Number(b.m_pAnim[0], U);
    const uint32_t trigger = v.Number(b.m_Trigger.m_pTrigger, U);
    const uint32_t dist = v.Number(b.m_Trigger.m_pDist, U);
    e.triggerEntity = v.Number(b.m_Trigger.m_pEntite, U);
    e.orientation = ParseOrientation(
        b.m_Trigger.m_pOrient ? v.Text(b.m_Trigger.m_pOrient).c_str() : nullptr, e.id);
    // TIR keeps both the trigger and the distance. For the other kinds the trigger wins and the
    // distance is used only without one: trigger 5 with distance 200 gives 5 and U, but a TIR
    // block gets 5 and 200.
    if (b.m_nKind == scenkw::TIR) {
      e.trigger = trigger;
      e.dist = dist;
    } else if (trigger == U) {
      e.trigger = U;
      e.dist = dist;
    } else {
      e.trigger = trigger;
      e.dist = U;
    }
    const bool hasItems = b.m_Items.m_nCount > 0;
    // A USE event may have no items: it still gets a list, holding just the end marker, with a
    // count of 0. Other kinds without items leave the list as it was constructed.
    if (hasItems || b.m_nKind == scenkw::USE) e.itemCount = ResolvePairs(level, b.m_Items, e.items);
    e.sound1 = v.Text(b.m_pSound[0]);
    e.sound2 = v.Number(b.m_pSound[1], 100);
    e.sound3 = v.Text(b.m_pSound[2]);
    e.anim2 = v.Text(b.m_pAnim[1]);
    e.animTir = v.Text(b.m_pAnimTir);
    e.fx = v.Number(b.m_pFx, U);
    e.fxAccess = b.m_bFxAccess;
    e.fxFrame = v.Text(b.m_pFxFrame);
    e.fxSync[0] = v.Text(b.m_pFxSync[0]);
    e.fxSync[1] = v.Text(b.m_pFxSync[1]);
    e.curseur1 = v.Number(b.m_pCurseur[0], 103);
    e.curseur2 = v.Flag(b.m_pCurseur[1], false);
    e.reactif = v.Flag(b.m_pReactif, false);
    // Taken from the values as read, before the choice between trigger and distance, so it is true
    // only when the block gave neither.
    const bool noTrigger = trigger == U && dist == U;
    switch (b.m_nKind) {
      case scenkw::PICK:
        m_pAdv->CreateEvtPick(level, e);
        break;
      case scenkw::EXPLORE:
        m_pAdv->CreateEvtExplore(level, e);
        break;
      case scenkw::GIVE:
        // An event without items is dropped here; the break leaves only the switch, so the loop
        // carries on with the next event.
        if (!hasItems) {
          Trace(
              "** WARNING: aucun item d\xE9"
              "fini evt GIVE #%u : evt ignor\xE9...\n",
              e.id);
          break;
        }
        m_pAdv->CreateEvtGive(level, e);
        break;
      case scenkw::TIR:
        if (!hasItems) {
          Trace(
              "** WARNING: aucun item d\xE9"
              "fini evt TIR #%u : evt ignor\xE9...\n",
              e.id);
          break;
        }
        m_pAdv->CreateEvtTir(level, e);
        break;
      case scenkw::USE:
        // With neither trigger nor distance, the trigger's entity and orientation are reset even
        // if the block set them; 0 is the value of NONE.
        if (noTrigger) {
          e.triggerEntity = U;
          e.orientation = 0;
        }
        m_pAdv->CreateEvtUse(level, e);
        break;
      case scenkw::COMMENT:
        if (noTrigger) {
          e.triggerEntity = U;
          e.orientation = 0;
        }
        m_pAdv->CreateEvtComme(level, e);
        break;
      case scenkw::ACTION:
        m_pAdv->CreateEvtActGen(level, e);
        break;
      case scenkw::SOUND:
        m_pAdv->CreateEvtSound(level, e);
        break;
      case scenkw::SAVE:
        if (noTrigger) {
          Trace(
              "** WARNING: aucun trigger d\xE9"
              "fini evt SAVE #%u : evt ignor\xE9...\n",
              e.id);
          break;
        }
        m_pAdv->CreateEvtSave(level, e);
        break;
      // A kind not listed above creates nothing and leaves no trace.
      default:
        break;
    }
  }
  // Dropped events are only traced; they don't make the compilation fail.
  return true;
}

// ---- Dialogues ----

bool CInterp::CompileDialogs(CScenParse& tree, int32_t level) {
  Trace("  Compilation \xE9v\xE9nements dialogues...\n");
  const CResolver v(*this, level);
  for (CNode* node = tree.m_Dialogs.m_pHead; node; node = node->m_pNext) {
    const auto& b = *static_cast<const CScenDialog*>(node);
    CDialDesc d;
    d.id = v.Number(b.m_pId, U);
    d.area = v.Number(b.m_pArea, U);
    // The dialogue's character may be named: the engine gives its id.
    if (b.m_pEntite && b.m_pEntite->GetKind() == CScenOperand::kText)
      d.entite = static_cast<uint32_t>(m_pAdv->GetEntiteID(v.Text(b.m_pEntite).c_str()));
    else
      d.entite = v.Number(b.m_pEntite, U);
    d.camera = v.Number(b.m_pCamera, U);
    d.status = v.Flag(b.m_pStatus, true);
    // A dialogue's action flag defaults to true, whereas CompileEvents defaults it to false.
    d.action = v.Flag(b.m_pAction, true);
    d.dist1 = v.Number(b.m_Trigger.m_pDist, U);
    d.triggerEntity = v.Number(b.m_Trigger.m_pEntite, U);
    d.orientation1 = ParseOrientation(
        b.m_Trigger.m_pOrient ? v.Text(b.m_Trigger.m_pOrient).c_str() : nullptr, d.id);
    d.dist2 = v.Number(b.m_SecTrigger.m_pDist, U);
    d.orientation2 = ParseOrientation(
        b.m_SecTrigger.m_pOrient ? v.Text(b.m_SecTrigger.m_pOrient).c_str() : nullptr, d.id);
    d.curseur1 = v.Number(b.m_pCurseur[0], 103);
    d.curseur2 = v.Flag(b.m_pCurseur[1], false);
    d.reactif = v.Flag(b.m_pReactif, false);
    d.aauto = v.Flag(b.m_pAAuto, true);
    // The dialogue is created before its steps, which are then attached to it by level, id and
    // area.
    m_pAdv->CreateEvtDial(level, d);

    for (CNode* s = b.m_Steps.m_pHead; s; s = s->m_pNext) {
      const auto& step = *static_cast<const CScenDialogStep*>(s);
      CSubDialDesc sub;
      sub.id = v.Number(step.m_pId, U);
      // Steps have no entity of their own here: each takes the one resolved for the dialogue.
      sub.entite = d.entite;
      // Each talk list becomes one exchange, in script order. This has to be done before the items
      // are read, since they refer to exchanges by position. An unresolved value is stored as 0,
      // so the later ones keep their place.
      for (CNode* t = step.m_Talk.m_pHead; t; t = t->m_pNext) {
        const auto* list = static_cast<const CScenArgList*>(t);
        CExchangeDesc exchange;
        for (int32_t i = 0; i < list->GetCount(); ++i)
          exchange.values.push_back(v.Number(&list->GetArg(i), 0));
        sub.exchanges.push_back(std::move(exchange));
      }
      sub.status = v.Flag(step.m_pStatus, true);
      // Each ITEM line: the number of an exchange list (from 1), then its pairs.
      for (CNode* t = step.m_Items.m_pHead; t; t = t->m_pNext) {
        const auto* list = static_cast<const CScenArgList*>(t);
        if (list->GetCount() < 1) continue;
        const uint32_t number = v.Number(&list->GetArg(0), 0);
        // An unresolved number was read as 0 and is refused here as well, which keeps the number -
        // 1 index below within the vector.
        if (number < 1 || number > sub.exchanges.size()) {
          Trace(
              "** WARNING: dial #%u -> ITEM : \xE9"
              "change #%u inexistant...\n",
              d.id, number);
          continue;
        }
        std::vector<int32_t>& pairs = sub.exchanges[number - 1].pairs;
        // A later line for the same exchange replaces the earlier pairs instead of adding to them.
        pairs.clear();
        // Starts after the exchange number: arguments 2, 10, 3, 20, 1 put 10, 3, 20, 1 in the
        // second exchange. Unlike ResolvePairs, no end marker is added; an odd last value is still
        // dropped.
        for (int32_t i = 1; i + 1 < list->GetCount(); i += 2) {
          pairs.push_back(static_cast<int32_t>(v.Number(&list->GetArg(i), 0)));
          pairs.push_back(static_cast<int32_t>(v.Number(&list->GetArg(i + 1), 0)));
        }
      }
      // These three stay in locals because only some kinds pass them on; RETOUR and FIN steps keep
      // the descriptor's own defaults.
      const uint32_t baseDoc = v.Number(step.m_pBaseDoc, U);
      const uint32_t baseJeu = v.Number(step.m_pBaseJeu, U);
      const bool brk = v.Flag(step.m_pBreak, false);
      if (step.m_pAnim[0] && step.m_pAnim[0]->GetKind() == CScenOperand::kText)
        sub.anim1 = static_cast<uint32_t>(m_pAdv->GetEntiteID(v.Text(step.m_pAnim[0]).c_str()));
      else
        sub.anim1 = v.Number(step.m_pAnim[0], U);
      sub.anim2 = v.Text(step.m_pAnim[1]);
      sub.access = v.Number(step.m_pAccess, U);
      sub.height = ParseHeight(step.m_pHeight ? v.Text(step.m_pHeight).c_str() : nullptr, d.id);
      sub.sync[0] = v.Text(step.m_pSync[0]);
      sub.sync[1] = v.Text(step.m_pSync[1]);
      sub.sound1 = v.Text(step.m_pSound[0]);
      sub.sound2 = v.Number(step.m_pSound[1], 100);
      sub.sound3 = v.Text(step.m_pSound[2]);
      const uint32_t fx = v.Number(step.m_pFx, U);
      sub.fxFrame = v.Text(step.m_pFxFrame);
      sub.fxSync[0] = v.Text(step.m_pFxSync[0]);
      sub.fxSync[1] = v.Text(step.m_pFxSync[1]);
      sub.fxAccess = step.m_bFxAccess;
      // Only GIVE and USE put the resolved effect back in the switch below; the other kinds go out
      // with U, even if the script gave one.
      sub.fx = U;
      switch (step.m_nKind) {
        case scenkw::STAND:
        case scenkw::SUJET:
          sub.kind = step.m_nKind == scenkw::STAND ? 0 : 4;
          sub.baseDoc = baseDoc;
          sub.baseJeu = baseJeu;
          sub.brk = brk;
          break;
        case scenkw::RETOUR:
        case scenkw::FIN:
          sub.kind = step.m_nKind == scenkw::RETOUR ? 2 : 3;
          break;
        case scenkw::GIVE:
          sub.kind = 5;
          // GIVE reuses the sound operands as its text and number, so the number is 100 when the
          // second one is absent.
          sub.text = sub.sound1;
          sub.number = sub.sound2;
          sub.fx = fx;
          sub.baseDoc = baseDoc;
          sub.baseJeu = baseJeu;
          sub.brk = brk;
          break;
        case scenkw::USE:
          sub.kind = CSubDialDesc::kUse;
          sub.fx = fx;
          sub.baseDoc = baseDoc;
          sub.baseJeu = baseJeu;
          sub.brk = brk;
          break;
        default:
          Trace("** WARNING: dial #%u -> type sous-dial #%u inconnu...\n", d.id, sub.id);
          // This continues the loop over the steps, so a step of unknown kind skips AddSubDial
          // while the dialogue and its other steps remain.
          continue;
      }
      m_pAdv->AddSubDial(level, d.id, d.area, sub);
    }
  }
  return true;
}
