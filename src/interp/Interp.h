#pragma once
// CInterp: the narrative-script interpreter of one game. It holds the compiled programs of three
// nested levels (game header, current quest, current chapter), their variables and constants,
// the progression counters, what the scripts asked for (sequence, cinematic, puzzle, game over),
// the script clock and the tables of external commands and variables.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>

#include "common/Node.h"
#include "common/Strn.h"
#include "interp/Command.h"
#include "interp/Engines.h"
#include "interp/IValue.h"
#include "interp/InterpCallbacks.h"

class CScenParse;
class CScenInstr;
class CScenCond;
class CScenOperand;
class CProgNode;
class CCtrNode;

// The optional services of the interpreter and its time source (the program clock by default).
struct CInterpServices {
  ISndStream* sound = nullptr;
  IMouseTask* mouse = nullptr;
  std::function<double()> clock;
};

class CInterp {
 public:
  static constexpr uint32_t U = interp::kUndefined;
  static constexpr int32_t kPublicCount = 10;

  // Program results.
  enum Result : int32_t {
    kDone = 0,
    kEndChapter = 1,
    kRunCtr = 2,
    kGameOver = 4,
    kGoZI = 5,
    kCpc = 6,
    kPuzzle = 7,
  };

  // Results of a step (Run) and of Start.
  enum RunResult : int32_t {
    IRC_ERROR = -1,
    IRC_RUNNING = 0,
    IRC_NEXTCHAPTER = 1,
    IRC_NEXTQUEST = 2,
    IRC_GAMEOVER = 3,
    IRC_ENDGAME = 4,
    IRC_CPC = 6,
    IRC_PUZZLE = 7,
  };
  // Puzzle statuses.
  enum PuzzleStatus : int32_t {
    kPuzzleNone = 0,
    kPuzzleSolved = 1,
    kPuzzleFailed = 2,
    kPuzzleLeft = 4
  };

  // One level: its variables, constants and compiled programs.
  class CScope {
   public:
    CScope() = default;
    ~CScope() { Clear(); }
    CScope(const CScope&) = delete;
    CScope& operator=(const CScope&) = delete;

    // Builds the value table from the variable list; the game level passes the public table.
    void BuildVars(uint32_t base, uint32_t (*publicTable)[2]);
    void Clear();
    bool FindConst(const char* name, uint32_t& value) const;
    bool FindVar(const char* name, uint32_t& index) const;  // flat index
    // The scope's block in the save archive, and reading it back (false: the scope stopped).
    bool Save(CInterp& interp);
    bool SaveHandlers(CInterp& interp, CNodeList& list);
    bool Restore(CInterp& interp, int32_t level);
    bool RestoreHandlers(CInterp& interp, CNodeList& list);
    bool Holds(uint32_t index) const { return index >= m_nBase && index - m_nBase < m_nCount; }

    std::unique_ptr<uint32_t[]> m_pValues;
    uint32_t m_nCount = 0;
    uint32_t m_nBase = 0;
    CNodeList m_Constants;  // name, priority = value
    CNodeList m_Variables;  // name, id = index in the level, priority = initial value
    CNodeList m_Prologue;
    CNodeList m_Loop;
    CNodeList m_Epilogue;
    CNodeList m_Sequences;
    CNodeList m_Confrontations;
  };

  // A new game.
  CInterp(IAEngine* adv, IGEngine* world, const char* scriptFolder, uint32_t firstQuest,
          uint32_t firstChapter, CInterpServices services = {});
  // A saved game: reads quest, chapter and area from the open save archive's section "Int";
  // a damaged section is a fatal error.
  CInterp(IAEngine* adv, IGEngine* world, const char* scriptFolder, CInterpServices services = {});
  ~CInterp();
  CInterp(const CInterp&) = delete;
  CInterp& operator=(const CInterp&) = delete;

  // True, with the saved quest, chapter and area, from the restore constructor until the
  // restore has finished.
  bool GetRestorePoint(uint32_t& quest, uint32_t& chapter, uint32_t& area) const;

  // ---- Variables ----
  uint32_t GetVar(uint32_t index) const;
  bool SetVar(uint32_t index, uint32_t value);
  void RefreshPublicVars();
  uint32_t GetPublicVar(uint32_t n);
  // The game header's public variable 5 ("pub5") chooses the rune duel's mode when the duel
  // starts: 0 without a stake, 1 with one. Its current value (a SET just before the PUZZLE
  // counts); U when the game header declares no such variable.
  static constexpr uint32_t kRuneDuelPublic = 5;
  uint32_t RuneDuelValue() const;
  CScope& GetScope(int32_t level) { return m_Scope[level]; }
  // The number of variables of the levels below this one: the level's base.
  uint32_t BaseOf(int32_t level) const;

  // ---- Script clock ----
  void FreezeTime();
  void UnFreezeTime();
  bool IsTimeFrozen() const { return m_bFrozen; }
  double GetStepTime() const;
  void ResetClock();

  // ---- Compiling ----
  // Takes the parse tree's declarations into the level (the levels above it are cleared first)
  // and compiles its sections. Compile errors are fatal.
  bool CompileScope(CScenParse& tree, int32_t level);
  // The first half of CompileScope: clears the level and those above it, takes the constants
  // and variables and builds the value table.
  void TakeDeclarations(CScenParse& tree, int32_t level);
  // Adventure events and dialogues of a level.
  bool CompileEvents(CScenParse& tree, int32_t level);
  bool CompileDialogs(CScenParse& tree, int32_t level);
  // The HEIGHT and ORIENT words of an event (bad words: a warning and the default), and the
  // ITEM lines as (first, second) pairs followed by the end mark; gives the number of pairs.
  static int32_t ParseHeight(const char* word, uint32_t id);
  static int32_t ParseOrientation(const char* word, uint32_t id);
  int32_t ResolvePairs(int32_t level, const CNodeList& lists, std::vector<int32_t>& pairs);
  // Sequences (CTR blocks) and confrontations (COMBATS blocks) of the chapter.
  bool CompileCtr(CScenParse& tree, int32_t level);
  bool CompileSync(CScenParse& tree, int32_t level, CScenInstr& statement, CNodeList& target);
  bool CompileConfs(CScenParse& tree, int32_t level);
  bool CompileSections(CScenParse& tree, int32_t level);
  bool CompileBlock(CScenParse& tree, int32_t level, CNodeList& statements, CNodeList& target);
  bool CompileInstr(CScenParse& tree, int32_t level, CScenInstr& statement, CNodeList& target);
  bool CompileCondition(CScenParse& tree, int32_t level, CScenCond& statement, CNodeList& target);
  // The call text: the statement's operand (without '#') or an '@' value.
  std::unique_ptr<CExtCall> CompileExtCall(CScenParse& tree, int32_t level, const char* text,
                                           bool isCommand, int32_t line);
  static int32_t CountArgs(const char* text);
  // The domain whose name begins the text; rest is the text after the domain name and the
  // character that follows it.
  static bool FindDomain(const char* text, int32_t& domain, const char*& rest);
  [[noreturn]] static void ScriptError();
  // Compile-time names: the compiling level first, then the enclosing ones.
  bool FindConst(const char* name, int32_t level, uint32_t& value) const;
  bool FindVar(const char* name, int32_t level, uint32_t& index) const;
  // A parameter at compile time: a number, a '_' constant's value, a '$' variable's flat index
  // (isVar set) or a quoted text. False leaves the outputs untouched.
  bool ResolveValue(int32_t level, const CScenOperand* op, uint32_t& number, CStrn& text,
                    bool& isVar) const;

  // ---- Loading and running the three levels ----
  // Loads the game header, then the current quest and chapter: 0, or 1 when a quest-begin
  // callback refused, 2 when a level could not be loaded.
  int32_t Start(uint32_t area, uint32_t flag);
  // One frame (RunResult); runLoop false only advances a running sequence.
  int32_t Run(bool runLoop);
  bool CompileGame();
  int32_t LoadQuest(uint32_t area, uint32_t flag);  // 0, 1 refused, 2 error
  bool LoadChapter();
  // Runs a program (Result). Only the chapter loop suspends on an interface request.
  int32_t RunProgram(CNodeList& list, bool chapterLoop = false);
  // Runs the chapter loop from the node after target.
  int32_t ResumeProgram(CNodeList& list, CProgNode* target);

  // ---- Save archive ----
  // Writes the section "Int" of the open save archive.
  bool Save();
  // After the restore constructor: loads the saved quest and chapter, then puts the saved values
  // back. 0, 2 without the section, or the error of Start.
  int32_t Restore();

  // ---- Callbacks (the interpreter owns the nodes) ----
  void AddBeginQuestCallback(CQuestCallbackNode* node);
  void AddEndQuestCallback(CQuestCallbackNode* node);
  void AddBeginCtrCallback(CCtrCallbackNode* node);
  void AddEndCtrCallback(CCtrCallbackNode* node);
  bool CallBeginQuestCallbacks();
  bool CallEndQuestCallbacks();
  void CallCtrCallbacks(CNodeList& list, uint32_t sequence);

  // ---- Sequences, cinematics, puzzles, confrontations ----
  void BeginCtr();
  bool StepCtr();  // true when every time-line had finished
  int32_t EndCtr();
  bool IsCtrRunning() const { return m_pTimeLines != nullptr; }
  int32_t GetTimeLineCount() const { return m_nTimeLines; }
  int32_t EndCPC();
  bool GetPuzzle(uint32_t& id) const;
  int32_t EndPuzzle(bool solved);
  int32_t EndPuzzle();
  void RunConfs();

  // ---- What the instructions ask for ----
  void SetEndChapter() { m_bEndChapter = true; }
  void SetGameOver(uint32_t code) {
    m_bGameOver = true;
    m_nGameOverCode = code;
  }
  void RequestCtr(uint32_t id) { m_nCtrId = id; }
  void LaunchCPC(const char* name);
  void LaunchPuzzle(uint32_t id);
  void ActivateConf(uint32_t id);
  void EndConf(uint32_t id);
  bool ConfDone(uint32_t id);
  bool IsPuzzleStatus(int32_t value) const { return m_nPuzzleStatus == value; }

  // ---- External commands ----
  void RegisterCommands();
  const CNodeList& GetVarTable(int32_t domain) const { return m_VarTable[domain]; }
  const CNodeList& GetCmdTable(int32_t domain) const { return m_CmdTable[domain]; }

  // ---- Engines ----
  IAEngine& GetAEngine() { return *m_pAdv; }
  IGEngine& GetGEngine() { return *m_pWorld; }
  ISndStream* GetSndStream() { return m_Services.sound; }
  IMouseTask* GetMouseTask() { return m_Services.mouse; }

  // The script file compiled into a level (for run-time reports).
  const char* GetScriptName(int32_t level) const;

  // ---- State ----
  uint32_t GetQuest() const { return m_nQuest; }
  uint32_t GetVolume() const { return m_nVolume; }
  uint32_t GetChapter() const { return m_nChapter; }
  uint32_t GetCtrId() const { return m_nCtrId; }
  const CStrn& GetCpcName() const { return m_sCpc; }
  uint32_t GetPuzzleId() const { return m_nPuzzleId; }
  int32_t GetPuzzleStatus() const { return m_nPuzzleStatus; }
  void SetPuzzleStatus(int32_t status) { m_nPuzzleStatus = status; }
  bool IsEndChapter() const { return m_bEndChapter; }
  bool IsGameOver() const { return m_bGameOver; }
  uint32_t GetGameOverCode() const { return m_nGameOverCode; }
  CProgNode* GetSuspended() const { return m_pSuspended; }
  int32_t GetActiveConfs() const { return m_nActiveConfs; }

 private:
  double Now() const;
  bool Fail(CScenParse& tree, int32_t line, const char* message);
  std::unique_ptr<IValue> CompileOperand(CScenParse& tree, int32_t level, const CScenOperand* op,
                                         int32_t line, bool allowExt, bool allowConst,
                                         bool allowNumber);
  bool CompileArgs(int32_t level, const char* text, int32_t count,
                   std::vector<std::unique_ptr<IValue>>& args);
  bool CompileIf(CScenParse& tree, int32_t level, CScenCond& statement, CNodeList& target);
  bool CompileTrigger(CScenParse& tree, int32_t level, CScenCond& statement, CNodeList& target);
  void Register(int32_t domain, const char* name, int32_t argCount, bool command,
                CCommand::Handler handler);
  int32_t ResumeWalk(CNodeList& list, CProgNode* target, bool& found);
  // Ends every active confrontation before the chapter scope that owns them is cleared.
  void EndActiveConfs();
  void FreeTimeLines();
  bool CallQuestCallbacks(CNodeList& list);
  int32_t Resume();  // resumes the loop after the suspended node, which is cleared first
  // Resume, for the end of a long action: a sequence that the resumed loop asks for begins at
  // once, as the step begins one that the loop asks for.
  int32_t ResumeAfterAction();
  uint32_t ResolveNumber(CScenParse& tree, int32_t level, const CScenOperand* op, int32_t line,
                         uint32_t fallback, bool& ok);

  IAEngine* m_pAdv;
  IGEngine* m_pWorld;
  CStrn m_sScriptFolder;
  uint32_t m_nQuest;
  uint32_t m_nChapter;
  uint32_t m_nGameFirst = 0;
  uint32_t m_nGameCount = 0;
  uint32_t m_nQuestFirst = 0;
  uint32_t m_nQuestCount = 0;
  uint32_t m_nVolume = 1;
  uint32_t m_nCtrId = U;
  CStrn m_sCpc;
  uint32_t m_nPuzzleId = U;
  int32_t m_nPuzzleStatus = 0;
  bool m_bEndChapter = false;
  bool m_bGameOver = false;
  uint32_t m_nGameOverCode = 0;
  CProgNode* m_pSuspended = nullptr;
  CProgNode** m_pTimeLines = nullptr;
  int32_t m_nTimeLines = 0;
  CNodeList m_BeginQuestCallbacks;
  CNodeList m_EndQuestCallbacks;
  CNodeList m_BeginCtrCallbacks;
  CNodeList m_EndCtrCallbacks;
  int32_t m_nActiveConfs = 0;
  CScope m_Scope[3];
  uint32_t m_Public[kPublicCount][2];  // flat index (U when unused), last value
  double m_dCaptured = 0.0;
  double m_dReference = 0.0;
  bool m_bFrozen = false;
  CNodeList m_VarTable[interp::kDomainCount];
  CNodeList m_CmdTable[interp::kDomainCount];
  bool m_bRestored = false;
  uint32_t m_nRestoredArea = 0;

  CInterpServices m_Services;
  bool m_bCompilingTimeLine = false;  // RUN, CPC and PUZZLE refused, SYNC accepted
  std::set<uint32_t> m_CtrWarned;     // undeclared sequences already reported
  CStrn m_sScript[3];                 // file compiled into each level
  std::set<uint32_t> m_PublicWarned;  // undeclared public numbers already reported
};
