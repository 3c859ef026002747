#pragma once
// The event-automaton script: the list of event names whose position in the file is the event's
// number. The automata turn the event words of their transitions into numbers through it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Node.h"

class CEventNameList : public CNodeList {
 public:
  // Reads the file (through CFile, disk or archive). Throws std::domain_error with
  // "Script événements automate:\n" and "fichier introuvable...", "erreur de lecture..." or
  // "erreur de syntaxe...".
  explicit CEventNameList(const char* path);
  // The same from a text held in memory (the file's contents).
  CEventNameList(const char* text, size_t length);

  // The event id of a name (exact, case ignored), or -1.
  int32_t FindEvent(const char* name) const;

 private:
  void Parse(const std::string& text);
};

// Files of the automaton formats are read whole; larger ones are refused.
inline constexpr uint32_t kMaxScriptFile = 1u << 20;
