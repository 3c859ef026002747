/*
 * Turns the lexer's tokens into effect definitions and program trees by recursive descent. The
 * lexer must already hold its first token; the reading methods start on the current token and on
 * success leave the one after what they consumed. Analyse sends MAPPING and TRANSPARENCY sections
 * through Section and LitChamps into m_Definitions. Main sections go through MainBlock, where
 * Block, Instruction and the statement readers add nodes under one root and record effect calls in
 * m_Calls. A call looks its effect up among the definitions read so far, so a definition must come
 * before the main that uses it.
 */
#include "fx/FXScriptAnalyse.h"

#include "common/Log.h"
#include "fx/FXScriptLexico.h"
#include "fx/FXText.h"
#include "world/Entity.h"

using Lex = CFXScriptLexico;

namespace {

const char kNumber[] = "Num\xE9rique attendu !!";

}  // namespace

CFXScriptAnalyse::CFXScriptAnalyse(Dialect dialect, CFXScriptLexico& lexer, CEntite* entity)
    : m_Dialect(dialect), m_Lex(lexer), m_pEntity(entity) {}

void CFXScriptAnalyse::Error(const char* method, const char* what, bool blank) {
  // The offending token is already scanned, so the line is the lexer's position after it.
  Trace("** WARNING: %s\n%sFichier %s : %s Ligne : %d", method, blank ? " " : "",
        m_Lex.GetFileName().c_str(), what, m_Lex.GetLine());
}

bool CFXScriptAnalyse::Expect(int32_t kind, const char* method, const char* what) {
  if (m_Lex.m_nToken != kind) {
    Error(method, what);
    return false;
  }
  m_Lex.NextToken();
  return true;
}

bool CFXScriptAnalyse::ExpectNumber(const char* method, int32_t& value) {
  // Copied before Expect, which moves on to the next token and so replaces the lexer's value.
  value = m_Lex.m_nValue;
  return Expect(Lex::TK_NUMBER, method, kNumber);
}

// Tokens that open no section are dropped one at a time, so stray text between sections is no
// error. On false, the definitions read before the failure stay in m_Definitions.
bool CFXScriptAnalyse::Analyse(const std::function<void(MainSection&)>& onMain) {
  while (m_Lex.m_nToken != Lex::TK_END) {
    switch (m_Lex.m_nToken) {
      case Lex::TK_MAPPING:
        Section(CFXEffetRef::kMapping);
        break;
      case Lex::TK_TRANSPARENCY:
        Section(CFXEffetRef::kTransparency);
        break;
      case Lex::TK_MAIN: {
        bool skipped = false;
        if (!MainBlock(onMain, skipped)) return false;
        break;
      }
      default:
        m_Lex.NextToken();
        break;
    }
    // LitChamps only appends, so without this the next section would inherit these fields.
    m_Fields.clear();
  }
  return true;
}

void CFXScriptAnalyse::Section(int32_t kind) {
  // The name is the third token after the keyword, and the fields start two tokens after the name;
  // what stands between is skipped unchecked.
  m_Lex.NextToken();
  m_Lex.NextToken();
  m_Lex.NextToken();
  const std::string name = m_Lex.m_Text;
  m_Lex.NextToken();
  m_Lex.NextToken();
  LitChamps();
  CFXEffetRef def{name, kind, nullptr};
  const bool object = m_Dialect == Dialect::Object;
  if (kind == CFXEffetRef::kMapping)
    def.effect = object ? std::make_shared<CFXMapping>(m_Fields, m_pEntity, CFXMapping::Object{})
                        : std::make_shared<CFXMapping>(m_Fields, m_pEntity);
  else
    def.effect =
        object ? std::make_shared<CFXTransparency>(m_Fields, m_pEntity, CFXTransparency::Object{})
               : std::make_shared<CFXTransparency>(m_Fields, m_pEntity);
  // A section that can never run (a missing or zero count or size) is kept but inert.
  if (!def.effect->InertReason().empty())
    Trace("** WARNING: %s() : section %s inerte (champ %s absent ou nul) !!\n",
          kind == CFXEffetRef::kMapping ? "CFXMapping" : "CFXTransparency", name.c_str(),
          def.effect->InertReason().c_str());
  // Definitions with the same name are all kept, but AppelEffet takes the first one it finds.
  m_Definitions.push_back(std::move(def));
}

void CFXScriptAnalyse::LitChamps() {
  const char* method = Method("CObjetEffets::Lit_Champs()", "CObjetEffets::lit_champs()");
  // The end token also stops the loop, so a section without its closing brace ends with the text
  // instead of looping forever.
  while (m_Lex.m_nToken != Lex::TK_RBRACE && m_Lex.m_nToken != Lex::TK_END) {
    CFXChamp field;
    field.m_Name = m_Lex.m_Text;
    m_Lex.NextToken();
    // Any other token stands for the missing "=".
    if (m_Lex.m_nToken != Lex::TK_EQUAL) Error(method, "'=' manquant !!");
    // With "size 5 7" the 5 is reported and dropped, and the field gets 7.
    m_Lex.NextToken();
    if (m_Lex.m_nToken == Lex::TK_NUMBER) {
      // A missing number after a comma repeats the last one read, so later numbers keep their
      // positions: "1,,3" gives 1, 1, 3. The unexpected token is not consumed, which lets the
      // second comma carry the loop on.
      int32_t last = m_Lex.m_nValue;
      field.m_Numbers.push_back(last);
      m_Lex.NextToken();
      while (m_Lex.m_nToken == Lex::TK_COMMA) {
        m_Lex.NextToken();
        if (m_Lex.m_nToken == Lex::TK_NUMBER) {
          last = m_Lex.m_nValue;
          m_Lex.NextToken();
        } else {
          Error(method, kNumber, true);
        }
        field.m_Numbers.push_back(last);
      }
    } else if (m_Lex.m_nToken == Lex::TK_IDENT) {
      field.m_Text = m_Lex.m_Text;
      field.m_bText = true;
      m_Lex.NextToken();
    }
    m_Fields.push_back(std::move(field));
  }
  if (m_Lex.m_nToken == Lex::TK_RBRACE) m_Lex.NextToken();
}

bool CFXScriptAnalyse::MainBlock(const std::function<void(MainSection&)>& onMain, bool& skipped) {
  m_Lex.NextToken();
  MainSection section;
  if (m_Lex.m_nToken == Lex::TK_COLON) {
    m_Lex.NextToken();
    m_Lex.NextToken();  // not examined
    // Up to the brace, every token but a comma counts as a name: "main : x a, b {" steps over x
    // and gives a and b.
    while (m_Lex.m_nToken != Lex::TK_LBRACE && m_Lex.m_nToken != Lex::TK_END) {
      if (m_Lex.m_nToken != Lex::TK_COMMA) section.names.push_back(m_Lex.m_Text);
      m_Lex.NextToken();
    }
  } else if (m_Dialect == Dialect::Object) {
    // An object's main needs its colon: the block is then skipped token by token.
    skipped = true;
    // Analyse goes on from the token after main, and onMain is not called for this block.
    return true;
  }
  if (m_Dialect == Dialect::Object && m_pEntity)
    for (const std::string& name : section.names)
      if (!m_pEntity->FindFrame(name.c_str())) {
        Warning("CObjetEffets : La frame %s n'existe pas dans l'objet %s !!", name.c_str(),
                m_pEntity->GetName());
        FatalError("CObjetEffets : La frame %s n'existe pas dans l'objet %s !!", name.c_str(),
                   m_pEntity->GetName());
      }
  // Block adds a sequence of its own, so the root ends up with that single child.
  CFXScriptStep rootStep;
  rootStep.kind = CFXScriptStep::kSequence;
  section.root = std::make_shared<CFXScriptNode>(rootStep);
  if (!Block(section.root.get(), 0)) {
    m_Calls.clear();
    return false;
  }
  section.calls = std::move(m_Calls);
  // A moved-from vector has no guaranteed content; clearing it makes the next main start with no
  // calls.
  m_Calls.clear();
  onMain(section);
  return true;
}

// The offset is stored as the start of this block's sequence and passed to its statements. Loops
// hand it on unchanged, while a Frame entry replaces it: in "Frame 10 : { loop (3) { a(30); }; }"
// both sequences, the loop and the call get start 10.
bool CFXScriptAnalyse::Block(CFXScriptNode* parent, int64_t offset) {
  if (m_Lex.m_nToken != Lex::TK_LBRACE) return false;
  const char* method = Method("CFXPerso::Block()", "CObjetEffets::Block()");
  // The outermost block arrives with depth 0, so 200 nested blocks pass and the next one inside
  // fails. This also bounds the recursion of the parser itself.
  if (m_nDepth >= kMaxDepth) {
    Error(method, "blocs trop imbriqu\xE9s !!");
    return false;
  }
  m_Lex.NextToken();
  // The destructor lowers the depth on every return below, failures included, so sibling blocks
  // are counted from the same level.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(++d) {}
    ~Depth() { --depth; }
  } depth(m_nDepth);
  CFXScriptStep step;
  step.kind = CFXScriptStep::kSequence;
  step.start = offset;
  CFXScriptNode* sequence = parent->Add(step);
  // A token that starts no statement, such as the closing brace, ends the loop. Each statement
  // needs its semicolon, even after the brace that closes a loop or a parallel group.
  while (Instruction(sequence, offset)) {
    if (!Expect(Lex::TK_SEMICOLON, method, "';' manquant !!")) return false;
  }
  return Expect(Lex::TK_RBRACE, method, "'}' manquante !!");
}

bool CFXScriptAnalyse::Instruction(CFXScriptNode* parent, int64_t offset) {
  switch (m_Lex.m_nToken) {
    case Lex::TK_IDENT:
      // Tested before the effect lookup, so in an object script a name with this prefix, in either
      // case, is never an effect call. The step keeps the whole name, prefix included.
      if (m_Dialect == Dialect::Object && fxtext::BeginsNoCase(m_Lex.m_Text, "x_")) {
        CFXScriptStep step;
        step.kind = CFXScriptStep::kElementStart;
        step.start = offset;
        step.name = m_Lex.m_Text;
        parent->Add(step);
        m_Lex.NextToken();
        return true;
      }
      return AppelEffet(parent, offset);
    case Lex::TK_PARALLEL:
      return EffetParallel(parent, offset);
    case Lex::TK_LOOP:
      return Boucle(parent, offset);
    default:
      return false;
  }
}

bool CFXScriptAnalyse::AppelEffet(CFXScriptNode* parent, int64_t offset) {
  const char* method = Method("CFXPerso::appel_effet()", "CObjetEffets::Appel_Effet()");
  const CFXEffetRef* def = nullptr;
  // Unlike keywords, effect names must match in case.
  for (const CFXEffetRef& d : m_Definitions)
    if (d.name == m_Lex.m_Text) {
      def = &d;
      break;
    }
  if (!def) {
    Error(method, "Nom d'effet inconnu!!");
    return false;
  }
  m_Lex.NextToken();
  if (!Expect(Lex::TK_LPAREN, method, "'(' manquante !!")) return false;
  if (m_Dialect == Dialect::Object) {
    // One token is always taken: a number is the rate, anything else gives 30.
    def->effect->SetRate(m_Lex.m_nToken == Lex::TK_NUMBER ? m_Lex.m_nValue : 30);
    m_Lex.NextToken();
  } else {
    int32_t rate = 0;
    if (!ExpectNumber(method, rate)) return false;
    def->effect->SetRate(rate);
  }
  // "a(30, 15)" calls SetRate with 30, then with 15. Both act on the definition's one parameter
  // object, which the other calls of that name point to as well.
  if (m_Lex.m_nToken == Lex::TK_COMMA) {
    m_Lex.NextToken();
    int32_t rate = 0;
    if (!ExpectNumber(method, rate)) return false;
    def->effect->SetRate(rate);
  }
  if (!Expect(Lex::TK_RPAREN, method, "')' manquante !!")) return false;
  CFXScriptStep step;
  step.kind = CFXScriptStep::kEffectCall;
  step.start = offset;
  step.effect = def->effect.get();
  parent->Add(step);
  // The step holds a plain pointer; this copy shares ownership of the parameter object and keeps
  // it alive for whoever stores the calls beside the program. An effect called twice is recorded
  // twice.
  m_Calls.push_back(*def);
  return true;
}

bool CFXScriptAnalyse::EffetParallel(CFXScriptNode* parent, int64_t) {
  const char* method = Method("CFXPerso::effet_parallel()", "CObjetEffets::effet_parallel()");
  m_Lex.NextToken();
  if (!Expect(Lex::TK_LBRACE, method, "'{' manquante !!")) return false;
  CFXScriptStep step;
  step.kind = CFXScriptStep::kParallel;
  // The group has no start of its own. Frame numbers are not added to the enclosing offset: "Frame
  // 5" inside a block at 10 stores 5, not 15.
  step.start = CFXScriptStep::kUnsetStart;
  CFXScriptNode* parallel = parent->Add(step);
  // Entries follow one another without semicolons; the first token other than Frame must be the
  // closing brace.
  while (m_Lex.m_nToken == Lex::TK_FRAME) {
    m_Lex.NextToken();
    int32_t at = 0;
    if (!ExpectNumber(method, at)) return false;
    if (!Expect(Lex::TK_COLON, method, "':' manquants !!")) return false;
    if (!Block(parallel, at)) return false;
  }
  return Expect(Lex::TK_RBRACE, method, "'}' manquante !!");
}

bool CFXScriptAnalyse::Boucle(CFXScriptNode* parent, int64_t offset) {
  const char* method = Method("CFXPerso::Boucle()", "CObjetEffets::Boucle()");
  m_Lex.NextToken();
  if (!Expect(Lex::TK_LPAREN, method, "'(' manquante !!")) return false;
  // "loop ()" keeps the endless count, while "loop (3)" stores 3.
  int32_t count = CFXScriptStep::kEndless;
  if (m_Lex.m_nToken == Lex::TK_NUMBER) {
    count = m_Lex.m_nValue;
    m_Lex.NextToken();
  }
  if (!Expect(Lex::TK_RPAREN, method, "')' manquante !!")) return false;
  CFXScriptStep step;
  step.kind = CFXScriptStep::kLoop;
  step.start = offset;
  step.remaining = step.count = count;
  return Block(parent->Add(step), offset);
}
