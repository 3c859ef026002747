#pragma once
// The entity database reader: "Entite.cfg", a text of sections (paths, families, types,
// entities, configuration, effects) whose key lines become typed values. Syntax errors are fatal
// ("Script entites", the line and "Erreur de syntaxe."); a file that is missing or does not begin
// with SCRIPT_ENTITE is refused quietly.
#include <cstdint>

#include "common/Node.h"
#include "common/Parser.h"
#include "common/Strn.h"

// Section kinds, by header prefix (case ignored).
enum ScriptSectionKind : int32_t {
  SECTION_PATH = 0,
  SECTION_SQUELETTE = 1,
  SECTION_TYPE = 2,
  SECTION_ENTITE = 3,
  SECTION_CONFIG = 4,
  SECTION_VFX = 5,
  SECTION_KINDS = 6,
};

// Keys, in table order.
enum ScriptKey : int32_t {
  KEY_AUTO,
  KEY_MESH,
  KEY_ANIM,
  KEY_TEXTURE,
  KEY_PROGRAM,
  KEY_EFFET,
  KEY_SOUND,
  KEY_NOM,
  KEY_ID,
  KEY_SQUELETTE,
  KEY_TAILLE,
  KEY_TYPE,
  KEY_RADIUS,
  KEY_ROTATION,
  KEY_ROTATIONC,
  KEY_FLAGS,
  KEY_SHADE,
  KEY_SHADOW,
  KEY_SOFT,
  KEY_ALTER,
  KEY_UNIT,
  KEY_ICON,
  KEY_OBJETTYPE,
  KEY_GLOBSOUND,
  KEY_GLOBSOUNDEX,
  KEY_STATSOUND,
  KEY_STATSOUNDEX,
  KEY_SYNCSOUND,
  KEY_GLOBSOUND_E,
  KEY_GLOBSOUNDEX_E,
  KEY_STATSOUND_E,
  KEY_STATSOUNDEX_E,
  KEY_SYNCSOUND_E,
  KEY_CIBLE,
  KEY_COUNT,
};

// The "_E" form of a sound key is five rows further down.
inline constexpr int32_t kEmulatedSoundKeyShift = KEY_GLOBSOUND_E - KEY_GLOBSOUND;

// One section: named with its header text, id = its last ID value (0 without), and one list of
// CParseKey entries per key, in file order.
class CScriptSection : public CNode {
 public:
  explicit CScriptSection(const char* header) : CNode(header, 0, 0) {}
  ~CScriptSection() override;
  CParseKey* GetEntry(int32_t key, int32_t entry) const;

  CNodeList m_Keys[KEY_COUNT];
};

class CScriptObj : public CParse {
 public:
  static const KeyRow kKeys[KEY_COUNT];

  explicit CScriptObj(const char* fileName);
  ~CScriptObj() override;

  // False when the file is missing or its first line does not begin with "SCRIPT_ENTITE"; a
  // syntax error is fatal (FatalError, which throws).
  bool Load();

  // The index-th section of a kind, with its first "Nom" text and first "ID" number; false (with
  // an empty name or -1 and no section) when the section or one of the two keys is missing.
  bool GetSection(int32_t kind, int32_t index, CScriptSection*& section, CStrn& name,
                  int32_t& id) const;
  CScriptSection* GetSectionAt(int32_t kind, int32_t index) const;
  int32_t GetSectionCount(int32_t kind) const { return m_Sections[kind].GetCount(); }
  // Value `position` of the entry-th line of a key: false with an empty text or -1 when absent.
  bool GetText(const CScriptSection* section, int32_t key, int32_t entry, int32_t position,
               CStrn& text) const;
  bool GetNumber(const CScriptSection* section, int32_t key, int32_t entry, int32_t position,
                 int32_t& number) const;
  // A text of the path section with id 0.
  bool GetPath(int32_t key, CStrn& text) const;
  // Entries of a sound key (GlobSound .. SyncSound) in a section; emulated selects the "_E" key.
  int32_t GetSoundCount(int32_t kind, int32_t index, int32_t soundKey, bool emulated) const;
  // The index-th effect section: false when its Nom, ID or Flags is missing; Taille and Radius
  // read -1 when absent.
  bool GetEffect(int32_t index, CStrn& name, int32_t& id, int32_t& flags, int32_t& size,
                 int32_t& radius) const;

  CNodeList m_Sections[SECTION_KINDS];

 private:
  bool NextLine(char* buffer);
  [[noreturn]] void SyntaxError() const;
};
