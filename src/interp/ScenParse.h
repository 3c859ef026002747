#pragma once
// CScenParse: the reader of one narrative script file (game header, quest header or chapter).
// It builds the parse tree (declarations, the three programs, the records of the EVENTS, CTR and
// confrontation sections) that the interpreter takes over and compiles; it never runs anything.
//
// Errors are reported with the file name and the line ("%s,\n\n[ligne %u]: %s"). A fatal error is
// then followed by FatalError("Script narratif: erreur fatale"), which throws; a non-fatal one
// makes Load return false. Whatever a failed record had built is freed on either path.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "common/Parser.h"
#include "common/Strn.h"
#include "interp/ScenRecords.h"
#include "interp/ScenTree.h"

// The result slots of a parameter signature: one per item. A value item's list holds one
// CScenOperand, a list item's list CScenArgList nodes, a switch item only its mark.
class CScenSlots {
 public:
  static constexpr int32_t kMax = 17;  // the longest signature (ONDIALOG)

  void Clear();
  bool IsGiven(int32_t slot) const;  // a switch that was present, or a filled slot
  CNodeList& GetList(int32_t slot);
  // The first operand of a value slot, taken out of the slot; null when the slot is empty.
  ScenOp TakeValue(int32_t slot);

 private:
  friend class CScenParse;
  CNodeList m_List[kMax];
  bool m_bGiven[kMax] = {};
};

class CScenParse : public CParse {
 public:
  static constexpr int32_t kLineSize = 1024;
  // Bodies nest through the statements that own them, one reader call per level: deeper nesting
  // than any script needs is refused before it can exhaust the stack.
  static constexpr int32_t kMaxDepth = 64;

  CScenParse();
  ~CScenParse() override;

  // Reads the file. False without a message when it cannot be opened or its first line does not
  // begin with the header keyword; false after a non-fatal error report. Fatal errors throw.
  bool Load(const char* fileName, const char* header);

  // The lists of the parse tree, in this order. The interpreter takes over what it needs;
  // whatever is left is deleted with the parser.
  CNodeList m_Vars;     // CScenDecl of the '$' lines
  CNodeList m_Consts;   // CScenDecl of the '_' lines
  CNodeList m_Events;   // CScenEvent
  CNodeList m_Dialogs;  // CScenDialog
  CNodeList m_Init;     // statements (CScenInstr and subclasses)
  CNodeList m_Loop;
  CNodeList m_Exit;
  CNodeList m_Ctrs;   // CScenCtr
  CNodeList m_Confs;  // CScenConf

  // ---- Class-level readers of the tables and values; they report nothing. ----

  // The keyword that begins the line, as a whole word, without regard to case; params is the
  // text from its first non-blank character after the keyword, or null.
  static bool MatchKeyword(const char* line, int32_t& code, const char*& params);
  // The prefix character that begins the text; rest is the text after it. Without a prefix,
  // rest is the text unchanged.
  static bool MatchPrefix(const char* text, int32_t& code, const char*& rest);
  // The longest operator that begins the text; rest is after it and its blanks.
  static bool MatchOperator(const char* text, int32_t& code, const char*& rest);
  // The section code of a SECTION line's name (prefix match without regard to case).
  static int32_t MatchSection(const char* name);

  // One value: a decimal number (wrapping modulo 2^32), '*' for 2147483647, a quoted text (quotes
  // kept) or a '$' / '_' reference. On success text is empty for a number. rest (optional) is
  // where the text continues: after a number at the next blank, after a text or a reference right
  // after it.
  static bool ParseValue(const char* text, int32_t& number, CStrn& value,
                         const char** rest = nullptr);
  // The same value as an operand (number, or a text operand made by CScenOperand::FromText).
  static ScenOp ParseOperand(const char* text, const char** rest = nullptr);
  // The number of arguments of "(a, b, ...)", or -1: no parentheses, an empty argument, or "()".
  // (The interpreter counts the arguments of external calls with its own rule, where "()" is 0.)
  static int32_t CountArgs(const char* text);
  // Fills count operands from the items of "(...)": '$' / '_' references, numbers, or an
  // operand without kind for another prefix. False when an item is none of these.
  static bool FillArgs(const char* text, CScenOperand* args, int32_t count);
  // A whole argument list; rest is after its closing ')'. Null on failure.
  static std::unique_ptr<CScenArgList> ParseArgList(const char* text, const char** rest = nullptr);
  // A number argument of a call: decimal digits, optionally after '-', or "0x" and hex digits;
  // wraps modulo 2^32. end is after the digits.
  static bool ReadArgNumber(const char* text, int32_t& number, const char** end = nullptr);
  // Reads a parameter text with a signature ("RS;S:PERM", "MRC", ...) into slots; expected is
  // the number of items the caller counts on. Every slot is emptied first.
  static bool ParseSignature(const char* text, const char* signature, CScenSlots& slots,
                             int32_t expected);

 private:
  bool CheckHeader(const char* header);
  bool Next();  // the next line into m_szLine; false at the end of the text
  // Reports the message with the file and line; fatal ones then stop the program. Gives false.
  bool Report(const char* message, bool fatal);
  [[noreturn]] void Fatal(const char* message);

  // Sections.
  bool ParseDeclare();
  bool ParseEvents();
  bool ParseCtrSection();
  bool ParseConfSection();
  // A SECTION line inside a section: true for SECTION END; any other name is fatal.
  bool SectionEndOrFail(const char* params);

  // Programs.
  bool ParseBlock(CNodeList& target, bool braced, bool syncAllowed);
  bool ParseIf(const char* params, CNodeList& target);
  void ParseAction(int32_t code, const char* params, CNodeList& target);
  bool ParseHandler(int32_t code, const char* params, CNodeList& target);
  bool ParseOnDialog(const char* params, CNodeList& target);
  void ParseSync(int32_t code, const char* params, CNodeList& target);
  void ParseExtCall(const char* text, CNodeList& target);
  ScenOp ParseNumberOrConst(const char*& text);
  ScenOp ParseActionValue(const char* text);

  // Records.
  struct CRecord;
  bool ReadRecord(CRecord& record);
  bool ParseEvent(int32_t kind);
  bool ParseDialog();
  bool ParseCtr();
  bool ParseConf();
  bool ParseTrigger(CScenTrigger& trigger);
  std::unique_ptr<CScenDialogStep> ParseDialogStep(int32_t kind);
  std::unique_ptr<CScenConfTir> ParseConfTir();
  std::unique_ptr<CScenConfCharge> ParseConfCharge();
  std::unique_ptr<CScenConfAttack> ParseConfAttack();
  bool ParseConfMeca(CScenConf& conf);

  char m_szLine[kLineSize] = {};
  int32_t m_nDepth = 0;  // program blocks being read
};
