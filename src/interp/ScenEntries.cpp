// CScenParse: the EVENTS, CTR and confrontation sections and their braced records.
#include <functional>

#include "common/Log.h"
#include "interp/ScenKeywords.h"
#include "interp/ScenMessages.h"
#include "interp/ScenParse.h"

namespace {

using scenmsg::kBlockParity;
using scenmsg::kSyntax;
using scenmsg::kToken;
constexpr const char* kEof = scenmsg::kEndOfFile;

// What a record does with one of its keyword lines.
enum Step { kOk, kUnknown, kSyntaxError, kFailed };

// Indexed by the number of values a line takes. Only 1, 2, 3 and 8 have a signature, so a keyword
// that takes, say, four values needs its entry filled in here before Values can be called with 4.
constexpr const char* kValueSignatures[] = {nullptr,    "RS",    "RS;RS",
                                            "RS;RS;RS", nullptr, nullptr,
                                            nullptr,    nullptr, "RS;RS;RS;RS;RS;RS;RS;RS"};

// count values ("RS" count times) into consecutive fields. A parameter given twice keeps its
// last values.
Step Values(const char* params, ScenOp* fields, int32_t count) {
  CScenSlots slots;
  // The whole line is checked before any field is written, so a line with a syntax error leaves
  // the values of an earlier line as they were. count picks the signature and also gives the
  // number of slots, so the two cannot disagree.
  if (!CScenParse::ParseSignature(params, kValueSignatures[count], slots, count))
    return kSyntaxError;
  for (int32_t i = 0; i < count; ++i) fields[i] = slots.TakeValue(i);
  return kOk;
}

// Treats the single field as an array of one, which selects the signature "RS".
Step Value(const char* params, ScenOp& field) { return Values(params, &field, 1); }

// A value and a switch ("RS;S:NAME").
Step ValueAndSwitch(const char* params, const char* signature, ScenOp& field, bool& flag) {
  // The signature must describe exactly two slots, the value first and the switch second, because
  // the slot numbers are fixed below.
  CScenSlots slots;
  if (!CScenParse::ParseSignature(params, signature, slots, 2)) return kSyntaxError;
  field = slots.TakeValue(0);
  // The flag is assigned on each accepted line, not only set. A later line without the switch
  // therefore clears a flag that an earlier line had turned on, in step with the value it
  // replaces.
  flag = slots.IsGiven(1);
  return kOk;
}

// "MRC": the argument lists of the line, appended to those of the earlier lines.
Step Lists(const char* params, CNodeList& target) {
  CScenSlots slots;
  if (!CScenParse::ParseSignature(params, "MRC", slots, 1)) return kSyntaxError;
  // Splicing instead of assigning is what lets several ITEM or TALK lines add up, where a repeated
  // value line overwrites.
  target.Splice(&slots.GetList(0));
  return kOk;
}

// The keywords that open an event directly in the EVENTS section. ACTION, COMMENT and SOUND are
// also parameter lines inside an event's braces; the place of the line decides. SOUND in the
// section starts a record, while SOUND between its braces gives three values. DIALOG is left out
// because ParseEvents tests it first and builds a different type.
bool IsEventKind(int32_t code) {
  switch (code) {
    case scenkw::GIVE:
    case scenkw::USE:
    case scenkw::ACTION:
    case scenkw::SAVE:
    case scenkw::EXPLORE:
    case scenkw::PICK:
    case scenkw::COMMENT:
    case scenkw::SOUND:
    case scenkw::TIR:
      return true;
    default:
      return false;
  }
}

// The keywords that open a step inside a DIALOG record. GIVE and USE are event kinds as well:
// directly in the section they reach ParseEvent, inside a dialogue they reach ParseDialogStep.
bool IsDialogStep(int32_t code) {
  switch (code) {
    case scenkw::STAND:
    case scenkw::RETOUR:
    case scenkw::FIN:
    case scenkw::SUJET:
    case scenkw::GIVE:
    case scenkw::USE:
    case scenkw::RET_ACT_N:
    case scenkw::RET_ACT_P:
    case scenkw::ACTOBJ:
    case scenkw::RET_AOB_N:
    case scenkw::RET_AOB_P:
    case scenkw::RET_TC_N:
    case scenkw::RET_TC_P:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The rules of one braced record: its keyword line, one '{', parameter lines, one '}'.
struct CScenParse::CRecord {
  bool fatal = true;         // whether the record's own errors stop the program
  bool eofIsParity = false;  // the end of the text is a brace error (TIR, CHARGE, ATTACK, MECA)
  bool skipUnknown = false;  // keywords the record does not take are skipped...
  // Consulted only when skipUnknown is false. It is separate from fatal, so a record that must not
  // stop the program on any of its own errors has to clear both.
  bool unknownFatal = true;  // ...or reported, fatal or not
  // Must be set, since ReadRecord calls it without a test. The callbacks capture locals of the
  // parse method by reference, which holds because ReadRecord finishes before that method returns.
  std::function<Step(int32_t code, const char* params)> onKeyword;
  // May be left empty for a record with no required parameter, such as a trigger or a MECA block.
  std::function<const char*()> missing;  // the first required parameter not given, or null
};

// Runs the brace protocol for every kind of record; the caller has already consumed the opening
// keyword line. It reads line by line and hands the keywords to onKeyword, which may start a
// nested record and so re-enter this method. The nested call consumes its own braces, and this
// loop resumes on the line after the inner '}'. True means the closing brace was reached with
// nothing missing; false means the error has already been reported.
bool CScenParse::ReadRecord(CRecord& record) {
  bool opened = false;
  for (;;) {
    if (!Next()) return Report(record.eofIsParity ? kBlockParity : kEof, record.fatal);
    // Only the first character is tested, so any text after the brace on the same line is ignored.
    if (m_szLine[0] == '{') {
      // A nested record reads its own '{', so a second one seen here belongs to no sub-block.
      if (opened) return Report(kBlockParity, record.fatal);
      opened = true;
      continue;
    }
    if (m_szLine[0] == '}') {
      if (!opened) return Report(kBlockParity, record.fatal);
      // Required parameters can only be checked at the closing brace, because the lines may come
      // in any order. The std::function is tested first, since calling an empty one throws.
      if (const char* name = record.missing ? record.missing() : nullptr) {
        CStrn message;
        message.Format(scenmsg::kMissing, name);
        return Report(message, record.fatal);
      }
      return true;
    }
    int32_t code;
    const char* params;
    // A line that matches no keyword is passed over without a report, before or after the '{'.
    // That differs from kUnknown below, which is a keyword of the table that this record does not
    // take.
    if (!MatchKeyword(m_szLine, code, params)) continue;
    if (!opened) return Report(kToken, record.fatal);
    switch (record.onKeyword(code, params)) {
      case kOk:
        break;
      case kUnknown:
        if (!record.skipUnknown) return Report(kToken, record.unknownFatal);
        break;
      case kSyntaxError:
        return Report(kSyntax, record.fatal);
      case kFailed:
        // Returning without Report keeps one fault from being reported again by each enclosing
        // record.
        return false;  // a sub-block reported it
    }
  }
}

// ---- Sections ----

bool CScenParse::ParseEvents() {
  // Reads records until a SECTION line, which is the only way out that can succeed. Each record
  // method returns with its '}' consumed, so the next line read is again at section level. A false
  // result ends the section at once, and Load then stops too.
  for (;;) {
    if (!Next()) return Report(kEof, true);
    int32_t code;
    const char* params;
    if (!MatchKeyword(m_szLine, code, params)) continue;
    if (code == scenkw::SECTION) return SectionEndOrFail(params);
    if (code == scenkw::DIALOG) {
      if (!ParseDialog()) return false;
    } else if (IsEventKind(code)) {
      // The code is kept as the event's kind. Anything written after the keyword on this line is
      // not read.
      if (!ParseEvent(code)) return false;
    } else {
      return Report(kToken, true);
    }
  }
}

bool CScenParse::ParseCtrSection() {
  // Same loop as ParseEvents, but CTR is the only record keyword accepted; another keyword of the
  // table is a fatal error here, even though the records themselves report without stopping.
  for (;;) {
    if (!Next()) return Report(kEof, true);
    int32_t code;
    const char* params;
    if (!MatchKeyword(m_szLine, code, params)) continue;
    if (code == scenkw::SECTION) return SectionEndOrFail(params);
    if (code != scenkw::CTR) return Report(kToken, true);
    if (!ParseCtr()) return false;
  }
}

bool CScenParse::ParseConfSection() {
  // CONF is the only record keyword taken in this section.
  for (;;) {
    if (!Next()) return Report(kEof, true);
    int32_t code;
    const char* params;
    if (!MatchKeyword(m_szLine, code, params)) continue;
    if (code == scenkw::SECTION) return SectionEndOrFail(params);
    if (code != scenkw::CONF) return Report(kToken, true);
    if (!ParseConf()) return false;
  }
}

// ---- Records ----

bool CScenParse::ParseTrigger(CScenTrigger& trigger) {
  // Filled apart from the caller's trigger, so a failed block leaves that one unchanged. No
  // parameter is required: an empty pair of braces is accepted and clears the trigger.
  CScenTrigger read;
  CRecord record;
  // The record keeps the default flags, so a fault in a trigger block is fatal whatever the flags
  // of the record around it.
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::TRIGGER:
        return Value(params, read.m_pTrigger);
      case scenkw::DIST:
        return Value(params, read.m_pDist);
      case scenkw::ORIENT:
        return Value(params, read.m_pOrient);
      case scenkw::ENTITE:
        return Value(params, read.m_pEntite);
      default:
        return kUnknown;
    }
  };
  // If a first block gave TRIGGER and DIST and a second gives only TRIGGER, the result has no
  // DIST, because the move below starts from a fresh object.
  if (!ReadRecord(record)) return false;
  trigger = std::move(read);  // a second trigger block replaces the first one whole
  return true;
}

bool CScenParse::ParseEvent(int32_t kind) {
  // Owned here until the record is complete, so that each early return destroys the half-read
  // event.
  auto event = std::make_unique<CScenEvent>(kind);
  CScenEvent& e = *event;
  CRecord record;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::ID:
        return Value(params, e.m_pId);
      case scenkw::AREA:
        return Value(params, e.m_pArea);
      case scenkw::CAMERA:
        return Value(params, e.m_pCamera);
      case scenkw::ACTION:
        return Value(params, e.m_pAction);
      case scenkw::STATUS:
        return Value(params, e.m_pStatus);
      case scenkw::COMMENT:
        // The comment value and its PRE switch come from the same line and are replaced together.
        return ValueAndSwitch(params, "RS;S:PRE", e.m_pComment, e.m_bCommentPre);
      case scenkw::SOUND:
        return Values(params, e.m_pSound, 3);
      case scenkw::BASEJEU:
        return Value(params, e.m_pBaseJeu);
      case scenkw::BASEDOC:
        return Value(params, e.m_pBaseDoc);
      case scenkw::PERSIST:
        return Value(params, e.m_pPersist);
      case scenkw::RANDOM:
        return Value(params, e.m_pRandom);
      case scenkw::DELAY:
        return Value(params, e.m_pDelay);
      case scenkw::HEIGHT:
        return Value(params, e.m_pHeight);
      case scenkw::ANIM:
        return Values(params, e.m_pAnim, 2);
      case scenkw::ANIMTIR:
        return Value(params, e.m_pAnimTir);
      case scenkw::PAUSE:
        return Value(params, e.m_pPause);
      case scenkw::SYNC:
        return Values(params, e.m_pSync, 2);
      case scenkw::ENTITE:
        return Value(params, e.m_pEntite);
      case scenkw::FX:
        return ValueAndSwitch(params, "RS;S:ACCESS", e.m_pFx, e.m_bFxAccess);
      case scenkw::FXFRAME:
        return Value(params, e.m_pFxFrame);
      case scenkw::FXSYNC:
        return Values(params, e.m_pFxSync, 2);
      case scenkw::CURSEUR:
        return Values(params, e.m_pCurseur, 2);
      case scenkw::REACTIF:
        return Value(params, e.m_pReactif);
      case scenkw::ITEM:
        return Lists(params, e.m_Items);
      case scenkw::PRIMTRIG:
        // ParseTrigger has already reported its error, hence kFailed and not kSyntaxError, which
        // would produce a second message.
        return ParseTrigger(e.m_Trigger) ? kOk : kFailed;
      case scenkw::PERSO:
        return Value(params, e.m_pPerso);
      default:
        return kUnknown;
    }
  };
  // Only the first gap is named: an event lacking both is reported for "ID", and "AREA" shows up
  // once that is corrected.
  record.missing = [&]() -> const char* {
    if (!e.m_pId) return "ID";
    if (!e.m_pArea) return "AREA";
    return nullptr;
  };
  if (!ReadRecord(record)) return false;
  // The list takes over the node. Releasing it only now means m_Events holds none but complete
  // events.
  m_Events.Insert(event.release());
  return true;
}

// Returns null when the step failed, with the report already made. The step is not inserted here;
// ParseDialog does that, so the step's errors stay separate from the dialogue's.
std::unique_ptr<CScenDialogStep> CScenParse::ParseDialogStep(int32_t kind) {
  auto step = std::make_unique<CScenDialogStep>(kind);
  CScenDialogStep& s = *step;
  CRecord record;
  // Errors in a step are reported without stopping the program, unlike those of the dialogue
  // around it. The load still fails, since the null result travels up through ParseDialog and
  // ParseEvents as false.
  record.fatal = false;
  record.unknownFatal = false;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::ID:
        return Value(params, s.m_pId);
      case scenkw::ATTACK:
        return Value(params, s.m_pAttack);
      case scenkw::FIGHT:
        return Value(params, s.m_pFight);
      case scenkw::TEST:
        return Value(params, s.m_pTest);
      case scenkw::SOUND:
        return Values(params, s.m_pSound, 3);
      case scenkw::BASEDOC:
        return Value(params, s.m_pBaseDoc);
      case scenkw::BASEJEU:
        return Value(params, s.m_pBaseJeu);
      case scenkw::BREAK:
        return Value(params, s.m_pBreak);
      case scenkw::STATUS:
        return Value(params, s.m_pStatus);
      case scenkw::ANIM:
        return Values(params, s.m_pAnim, 2);
      case scenkw::ACCESS:
        return Value(params, s.m_pAccess);
      case scenkw::HEIGHT:
        return Value(params, s.m_pHeight);
      case scenkw::SYNC:
        return Values(params, s.m_pSync, 2);
      case scenkw::FX:
        return ValueAndSwitch(params, "RS;S:ACCESS", s.m_pFx, s.m_bFxAccess);
      case scenkw::FXFRAME:
        return Value(params, s.m_pFxFrame);
      case scenkw::FXSYNC:
        return Values(params, s.m_pFxSync, 2);
      case scenkw::TALK:
        return Lists(params, s.m_Talk);
      case scenkw::ITEM:
        return Lists(params, s.m_Items);
      default:
        return kUnknown;
    }
  };
  record.missing = [&]() -> const char* {
    if (!s.m_pId) return "ID";
    // TALK is a list and not a value, so its presence is judged by the node count once all TALK
    // lines have been spliced together.
    if (!s.m_Talk.m_nCount) return "TALK";
    return nullptr;
  };
  if (!ReadRecord(record)) return nullptr;
  return step;
}

bool CScenParse::ParseDialog() {
  auto dialog = std::make_unique<CScenDialog>();
  CScenDialog& d = *dialog;
  CRecord record;
  record.onKeyword = [&](int32_t code, const char* params) {
    // Steps are recognised before the dialogue's own parameters. No code is in both sets, so the
    // order of the two tests does not change the result; a new step keyword that is also a case
    // below would hide that case.
    if (IsDialogStep(code)) {
      std::unique_ptr<CScenDialogStep> step = ParseDialogStep(code);
      if (!step) return kFailed;
      // The step now belongs to the dialogue's list and goes with the dialogue if a later line
      // fails.
      d.m_Steps.Insert(step.release());
      return kOk;
    }
    switch (code) {
      case scenkw::ID:
        return Value(params, d.m_pId);
      case scenkw::AREA:
        return Value(params, d.m_pArea);
      case scenkw::CAMERA:
        return Value(params, d.m_pCamera);
      case scenkw::STATUS:
        return Value(params, d.m_pStatus);
      case scenkw::ENTITE:
        return Value(params, d.m_pEntite);
      case scenkw::ACTION:
        return Value(params, d.m_pAction);
      case scenkw::PRIMTRIG:
        return ParseTrigger(d.m_Trigger) ? kOk : kFailed;
      // The two trigger blocks share one grammar and differ only in the target, so a SECTRIG block
      // never replaces what PRIMTRIG gave.
      case scenkw::SECTRIG:
        return ParseTrigger(d.m_SecTrigger) ? kOk : kFailed;
      case scenkw::AATARGET:
        return Value(params, d.m_pAATarget);
      case scenkw::AAUTO:
        return Value(params, d.m_pAAuto);
      case scenkw::CURSEUR:
        return Values(params, d.m_pCurseur, 2);
      case scenkw::REACTIF:
        return Value(params, d.m_pReactif);
      default:
        return kUnknown;
    }
  };
  // Steps are not among the required parts: a dialogue with ID, AREA and ENTITE but no step is
  // accepted.
  record.missing = [&]() -> const char* {
    if (!d.m_pId) return "ID";
    if (!d.m_pArea) return "AREA";
    if (!d.m_pEntite) return "ENTITE";
    return nullptr;
  };
  if (!ReadRecord(record)) return false;
  m_Dialogs.Insert(dialog.release());
  return true;
}

bool CScenParse::ParseCtr() {
  auto ctr = std::make_unique<CScenCtr>();
  CRecord record;
  record.fatal = false;
  record.unknownFatal = false;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::ID:
        return Value(params, ctr->m_pId);
      case scenkw::PROG: {
        // The node is given the number of programs already in the list, so the first PROG gets 0
        // and the second 1. This relies on the count being read before the insertion.
        auto prog = std::make_unique<CListNode>(nullptr, ctr->m_Progs.m_nCount);
        ParseBlock(prog->m_List, true, true);  // errors in programs are fatal
        ctr->m_Progs.Insert(prog.release());
        return kOk;
      }
      default:
        return kUnknown;
    }
  };
  // Only ID is required; an entry without any PROG is kept.
  record.missing = [&]() -> const char* { return ctr->m_pId ? nullptr : "ID"; };
  if (!ReadRecord(record)) return false;
  m_Ctrs.Insert(ctr.release());
  return true;
}

std::unique_ptr<CScenConfTir> CScenParse::ParseConfTir() {
  auto tir = std::make_unique<CScenConfTir>();
  CScenConfTir& t = *tir;
  CRecord record;
  record.eofIsParity = true;
  // Splits the two kinds of error: a keyword the record does not take is only reported, while a
  // syntax error, a brace error or a missing parameter stays fatal through the default of fatal.
  record.unknownFatal = false;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::PRIMTRIG: {
        CScenTrigger trigger;
        if (!ParseTrigger(trigger)) return kFailed;
        // Only the TRIGGER value is kept. DIST, ORIENT and ENTITE are accepted by the shared
        // trigger grammar, then dropped with the local object.
        t.m_pTrigger = std::move(trigger.m_pTrigger);
        return kOk;
      }
      case scenkw::ID:
        return Value(params, t.m_pId);
      case scenkw::RANDOM:
        return Value(params, t.m_pRandom);
      case scenkw::DELAY:
        return Value(params, t.m_pDelay);
      case scenkw::ANIM:
        return Values(params, t.m_pAnim, 2);
      case scenkw::ACCESS:
        return Value(params, t.m_pAccess);
      case scenkw::VITESSE:
        return Value(params, t.m_pVitesse);
      default:
        return kUnknown;
    }
  };
  record.missing = [&]() -> const char* {
    if (!t.m_pId) return "ID";
    if (!t.m_pAccess) return "ACCESS";
    return nullptr;
  };
  if (!ReadRecord(record)) return nullptr;
  return tir;
}

std::unique_ptr<CScenConfCharge> CScenParse::ParseConfCharge() {
  auto charge = std::make_unique<CScenConfCharge>();
  CScenConfCharge& c = *charge;
  CRecord record;
  record.eofIsParity = true;
  record.unknownFatal = false;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::PRIMTRIG: {
        CScenTrigger trigger;
        if (!ParseTrigger(trigger)) return kFailed;
        c.m_pTrigger = std::move(trigger.m_pTrigger);
        return kOk;
      }
      // This is the record's own DIST line. A DIST inside the PRIMTRIG block goes to the local
      // trigger and does not satisfy the requirement checked below.
      case scenkw::DIST:
        return Value(params, c.m_pDist);
      case scenkw::ID:
        return Value(params, c.m_pId);
      case scenkw::ANIM:
        return Values(params, c.m_pAnim, 2);
      case scenkw::ACCESS:
        return Value(params, c.m_pAccess);
      default:
        return kUnknown;
    }
  };
  record.missing = [&]() -> const char* {
    if (!c.m_pId) return "ID";
    if (!c.m_pDist) return "DIST";
    return nullptr;
  };
  if (!ReadRecord(record)) return nullptr;
  return charge;
}

std::unique_ptr<CScenConfAttack> CScenParse::ParseConfAttack() {
  auto attack = std::make_unique<CScenConfAttack>();
  CScenConfAttack& a = *attack;
  CRecord record;
  record.eofIsParity = true;
  // Skipping covers one line only, not a block. A PRIMTRIG line here is passed over, but the '{'
  // on the next line then counts as a second opening brace and ends in a fatal block error.
  record.skipUnknown = true;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::DIST:
        return Value(params, a.m_pDist);
      case scenkw::ID:
        return Value(params, a.m_pId);
      case scenkw::ANIM:
        return Values(params, a.m_pAnim, 2);
      case scenkw::ACCESS:
        return Value(params, a.m_pAccess);
      default:
        return kUnknown;
    }
  };
  record.missing = [&]() -> const char* {
    if (!a.m_pId) return "ID";
    if (!a.m_pDist) return "DIST";
    return nullptr;
  };
  if (!ReadRecord(record)) return nullptr;
  return attack;
}

// The PIC rows and LANCE pairs go straight into the entry's tables, which hold ten of each over
// all its MECA blocks: a line beyond that is refused, like the entry's other errors, without
// stopping the program.
bool CScenParse::ParseConfMeca(CScenConf& conf) {
  CRecord record;
  record.eofIsParity = true;
  record.skipUnknown = true;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::PIC: {
        ScenOp row[CScenConf::kPicValues];
        if (Values(params, row, CScenConf::kPicValues) != kOk) return kSyntaxError;
        // Tested before the write, so the count stays a valid index: the tenth line goes to row 9
        // and raises the count to 10, and the eleventh is refused. The row is parsed first, so a
        // malformed line is reported as a syntax error even when the table is full.
        if (conf.m_nPicCount >= CScenConf::kMaxPic) {
          Report(scenmsg::kTooManyPic, false);
          // The report has just been made without stopping; kSyntaxError would add a second one,
          // and a fatal one, since this record keeps fatal set.
          return kFailed;
        }
        for (int32_t i = 0; i < CScenConf::kPicValues; ++i)
          conf.m_pPic[conf.m_nPicCount][i] = std::move(row[i]);
        ++conf.m_nPicCount;
        return kOk;
      }
      case scenkw::LANCE: {
        ScenOp pair[2];
        if (Values(params, pair, 2) != kOk) return kSyntaxError;
        // LANCE pairs have their own counter, so a full PIC table does not affect them.
        if (conf.m_nLanceCount >= CScenConf::kMaxLance) {
          Report(scenmsg::kTooManyLance, false);
          return kFailed;
        }
        conf.m_pLance[conf.m_nLanceCount][0] = std::move(pair[0]);
        conf.m_pLance[conf.m_nLanceCount][1] = std::move(pair[1]);
        ++conf.m_nLanceCount;
        return kOk;
      }
      default:
        return kUnknown;
    }
  };
  // No required parameter is declared, so a MECA block may be empty.
  return ReadRecord(record);
}

bool CScenParse::ParseConf() {
  auto conf = std::make_unique<CScenConf>();
  CScenConf& c = *conf;
  CRecord record;
  // Applies to the entry's own lines only. The TIR, CHARGE, ATTACK and MECA blocks inside it set
  // their own flags, so a TIR without ID stops the program while a CONF without ID is just
  // reported.
  record.fatal = false;
  record.unknownFatal = false;
  record.onKeyword = [&](int32_t code, const char* params) {
    switch (code) {
      case scenkw::ID:
        return Value(params, c.m_pId);
      case scenkw::ENTITE:
        return Value(params, c.m_pEntite);
      case scenkw::ACCESS:
        return Value(params, c.m_pAccess);
      case scenkw::FPS:
        return Value(params, c.m_pFps);
      case scenkw::VIE:
        return Value(params, c.m_pVie);
      case scenkw::TIMER:
        return Values(params, c.m_pTimer, 2);
      case scenkw::TIR: {
        std::unique_ptr<CScenConfTir> tir = ParseConfTir();
        if (!tir) return kFailed;
        // Assigned only after a complete block, and a later TIR replaces the earlier one. CHARGE
        // and ATTACK behave alike, whereas MECA blocks add to the same tables.
        c.m_pTir = std::move(tir);
        return kOk;
      }
      case scenkw::CHARGE: {
        std::unique_ptr<CScenConfCharge> charge = ParseConfCharge();
        if (!charge) return kFailed;
        c.m_pCharge = std::move(charge);
        return kOk;
      }
      case scenkw::ATTACK: {
        std::unique_ptr<CScenConfAttack> attack = ParseConfAttack();
        if (!attack) return kFailed;
        c.m_pAttack = std::move(attack);
        return kOk;
      }
      case scenkw::MECA:
        return ParseConfMeca(c) ? kOk : kFailed;
      default:
        return kUnknown;
    }
  };
  record.missing = [&]() -> const char* {
    if (!c.m_pId) return "ID";
    if (!c.m_pEntite) return "ENTITE";
    // Either VIE or TIMER is enough. The message names VIE when both are absent, and testing the
    // first TIMER value suffices because the line fills both at once.
    if (!c.m_pVie && !c.m_pTimer[0]) return "VIE";
    return nullptr;
  };
  if (!ReadRecord(record)) return false;
  m_Confs.Insert(conf.release());
  return true;
}
