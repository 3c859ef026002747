#pragma once
// Definitions read from the entity database: families, types and entities share one record
// (a name, an id, four texts, eleven numbers, five sound lists).
#include <cstdint>

#include "common/Node.h"
#include "common/Strn.h"

// One sound of a definition. Global sounds: number 1 to 3 are the line's last three numbers;
// static and synchronised sounds are named after their second text and keep the first one.
class CSoundDef : public CNode {
 public:
  CSoundDef(const char* name, int32_t id) : CNode(name, id, 0) { m_bFlag = 1; }

  int32_t m_nNumber1 = 0;
  int32_t m_nNumber2 = 0;
  int32_t m_nNumber3 = 0;
  CStrn m_Text;
  bool m_bSyncA = false;
  bool m_bSynchronised = false;
};

// Sound lists of a definition, in key order.
enum SoundDefList : int32_t {
  SOUNDS_GLOBAL = 0,
  SOUNDS_GLOBAL_EX = 1,
  SOUNDS_STATIC = 2,
  SOUNDS_STATIC_EX = 3,
  SOUNDS_SYNC = 4,
  SOUND_LISTS = 5,
};

class CObjDef : public CNode {
 public:
  static constexpr int32_t kParams = 11;

  CObjDef(const char* name, int32_t id) : CNode(name, id, 0) {}
  ~CObjDef() override {
    for (auto& list : m_Sounds) list.DeleteAll();
  }

  int32_t GetParam(int32_t index) const;
  void SetParam(int32_t index, int32_t value);

  // Family: the automaton. Type: automaton, animation, icon. Entity: the same and its class name.
  CStrn m_String[4];
  int32_t m_Params[kParams] = {};
  CNodeList m_Sounds[SOUND_LISTS];
};
