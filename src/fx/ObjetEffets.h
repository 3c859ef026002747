#pragma once
// CObjetEffets: the one-time analysis of an animated object's effect script. It checks the
// script's element names against the object and hands back one program template per mesh
// element the script names, in the object's element order. It runs nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "fx/FXScript.h"

class CEntite;

class CObjetEffets {
 public:
  CObjetEffets(CEntite* object, const char* folder);
  ~CObjetEffets() = default;
  CObjetEffets(const CObjetEffets&) = delete;
  CObjetEffets& operator=(const CObjetEffets&) = delete;

  // Analyses length bytes of script text (the buffer has room for a NUL after them); the
  // script name (no extension) is used in messages. False when a main block cannot be read.
  bool Analyse(char* text, uint32_t length, const char* scriptName);
  // The templates in the object's element order; the programs and parameter objects they hold
  // stay alive with them. Empty without an object or after a failed analysis.
  std::vector<CFXElementScript>& GetResult() { return m_Result; }

 private:
  void OrderByElements(const char* scriptName);

  CEntite* m_pObject;
  std::string m_Folder;
  std::vector<CFXElementScript> m_Templates;
  std::vector<CFXElementScript> m_Result;
};
