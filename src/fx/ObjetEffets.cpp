/*
 * Parses an object's script into templates, one per name in its main sections, then copies them
 * into m_Result in the order of the object's mesh elements. Analyse appends to both lists, so an
 * object is meant for a single analysis.
 */
#include "fx/ObjetEffets.h"

#include <cstdio>

#include "common/Log.h"
#include "framework/DebugStream.h"
#include "fx/FXScriptAnalyse.h"
#include "fx/FXScriptLexico.h"
#include "world/Entity.h"

CObjetEffets::CObjetEffets(CEntite* object, const char* folder)
    : m_pObject(object), m_Folder(folder ? folder : "") {}

bool CObjetEffets::Analyse(char* text, uint32_t length, const char* scriptName) {
  CFXScriptLexico lexer(m_Folder.c_str(), text, length);
  CFXScriptAnalyse analyse(CFXScriptAnalyse::Dialect::Object, lexer, m_pObject);
  // The templates of one main section share its program.
  const bool ok = analyse.Analyse([&](CFXScriptAnalyse::MainSection& main) {
    for (const std::string& name : main.names)
      m_Templates.push_back(CFXElementScript{name, nullptr, main.root, main.calls});
  });
  // Main sections read before the failure have already added templates, so these are dropped;
  // m_Result has not been filled yet.
  if (!ok) {
    Trace("** WARNING: CObjetEffets()\nScript : invalide !!");
    m_Templates.clear();
    return false;
  }
  if (m_pObject) OrderByElements(scriptName ? scriptName : "");
  return true;
}

void CObjetEffets::OrderByElements(const char* scriptName) {
  for (auto& element : m_pObject->m_MeshSet.elements) {
    // Elements without a mesh get neither a template nor a warning.
    if (!element->mesh) continue;
    const CFXElementScript* found = nullptr;
    // The first template of that name wins, and elements sharing a name each get a copy of it.
    for (const CFXElementScript& tmpl : m_Templates)
      if (tmpl.name == element->name) {
        found = &tmpl;
        break;
      }
    if (found) {
      m_Result.push_back(*found);
    } else {
      char line[1024];
      // The literals are split because "f" and "e" are hex digits and would extend the escape
      // before them.
      std::snprintf(line, sizeof line,
                    "Warning!!!! la frame '%s' de l'objet '%s'\n n'est pas r\xE9"
                    "f\xE9renc\xE9"
                    "e dans le script '%s.ses'",
                    element->name.c_str(), m_pObject->GetName(), scriptName);
      Vexagen::DebugStream << line << "\n" << std::flush;
    }
  }
}
