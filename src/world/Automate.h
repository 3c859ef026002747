#pragma once
// Animation automata (".aut"): states that each play one animation of a family and carry a few
// behaviour flags, and transitions that leave a state on numbered events.
#include <cstdint>
#include <map>
#include <string>

#include "common/Strn.h"

class CFamily;
class CEventNameList;

struct CAutomateState {
  // Length of the state's animation, in animation frames.
  int32_t length = 0;
  bool always = true;
  // "break": an event may interrupt the animation.
  bool breakable = false;
  // True unless "direct": an event without a transition is deferred through "default".
  bool deferring = true;
  bool isStatic = false;
  // "nocolli": no collision tests while the state plays.
  bool nocolli = false;
  // 0 none, 1 to 3 from a "rotation?N" tag.
  int32_t rotation = 0;
  // "volatile": events arriving during the animation are forgotten.
  bool isVolatile = false;
  bool standby = false;
  // Measured by the entity loader; -1 until then.
  float stride = -1.0f;
  // Typed by the entity loader; -1 until then.
  int32_t kind = -1;
  // Event id -> target state name, entries of one event in file order.
  std::multimap<int32_t, std::string> transitions;
};

class CAutomate {
 public:
  using StateMap = std::map<std::string, CAutomateState>;
  using State = StateMap::iterator;
  using Transition = std::multimap<int32_t, std::string>::const_iterator;

  // The file is folder + name + ".aut"; events name the transitions' events (not owned);
  // animId is the id the states' animations are registered under in the family.
  CAutomate(const char* name, const char* folder, CEventNameList* events, int32_t animId);
  // Every state's family animation (by the state's name, case ignored) loses one use.
  ~CAutomate();
  CAutomate(const CAutomate&) = delete;
  CAutomate& operator=(const CAutomate&) = delete;

  // Reads the file, adding each state's animation to the family. False (with a warning) for a
  // missing file, a syntax error, an animation the family cannot load or a file without a
  // "pause" state; the owner then deletes the automaton.
  bool Load(CFamily* family, bool skeleton);
  // Reads the automaton from a text held in memory, as Load reads the file's contents.
  bool Parse(const std::string& text, CFamily* family, bool skeleton);

  // The state the event leads to from `from` (first transition in file order, or one at random
  // among the event's transitions); End() when there is none or its target names no state.
  State NextState(State from, int32_t event, bool random);
  State FindState(const std::string& name) { return m_States.find(name); }
  State End() { return m_States.end(); }
  // One entry of [first, last), uniformly from the shared generator.
  static Transition PickRandom(Transition first, Transition last);

  CStrn m_Name;
  CStrn m_Folder;
  StateMap m_States;
  State m_Pause;
  CFamily* m_pFamily = nullptr;
  bool m_bSkeleton = false;
  CEventNameList* m_pEvents = nullptr;
  int32_t m_nAnimId = 0;

 private:
  CStrn Path() const;
};

// The tokenizer of the format: the next word of the line from pos (blanks skipped; a word that
// begins with a double quote runs to the next one, quotes excluded). An empty word at the end of
// the line; false for an unclosed quote.
bool ReadWord(const std::string& line, std::string& word, size_t& pos);
