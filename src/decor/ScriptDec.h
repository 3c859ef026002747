#pragma once
// The decor script of a quest ("Q%03u.sdc"): sections of places (ZINTER) and quests (IN), each a
// list of blocks "[def,N]" and "[mod,N]" whose key lines become typed values. A file that is
// missing or does not begin with SCRIPT_DECOR is refused quietly; syntax and parity errors are
// fatal ("Script décor", the line and the message).
#include <cstdint>

#include "common/Node.h"
#include "common/Parser.h"

class CScriptDec : public CParse {
 public:
  // Section kinds (END only closes a section) and block kinds.
  enum : int32_t { SECTION_END = 0, SECTION_IN = 1, SECTION_ZINTER = 2, SECTION_KINDS = 3 };
  enum : int32_t { BLOCK_DEF = 0, BLOCK_MOD = 1 };
  // Keys, in table order.
  enum : int32_t {
    K_ID,
    K_NUM,
    K_FIRST,
    K_IN,
    K_FILE,
    K_TYPE,
    K_OBJ,
    K_OBJF,
    K_TOZI,
    K_TODEC,
    K_AREA,
    K_PBOX,
    K_BACK,
    K_LIGHT,
    K_ALIGHT,
    K_MLIGHT,
    K_SLIGHT,
    K_COLLI,
    K_BSND,
    K_BSNDD,
    K_ASND,
    K_AASND,
    K_ACT,
    K_TRIG,
    K_CAM,
    K_NAME,
    K_AENV,
    K_DOOR,
    K_ZFAR,
    K_ICON,
    K_REGION,
    K_SNDDIST,
    K_ROLLOFF,
    K_BSND_E,
    K_BSNDD_E,
    K_SNDDIST_E,
    K_DOORANGLE,
    K_PARENT,
    K_MASTERVOL,
    K_ROTSPEED,
    K_ROTSPEEDINI,
    K_LGANTENNE,
    K_SHADOWDARKNESS,
    K_BPARTIEL,
    KEY_COUNT
  };
  static const KeyRow kKeys[KEY_COUNT];

  // A block: id = its kind (BLOCK_DEF or BLOCK_MOD), and its number; one list of CParseKey
  // lines per key, in file order. A line's id is its first value when that is a number, else -1.
  class CBlock : public CNode {
   public:
    CBlock(int32_t kind, int32_t number) : CNode(kind, 0), m_nNumber(number) {}
    ~CBlock() override;
    int32_t m_nNumber;
    CNodeList m_Keys[KEY_COUNT];
  };
  // A section: id = its number (its last ID line in a def block, 0 without); blocks in order.
  class CSection : public CNode {
   public:
    CSection() : CNode(0, 0) {}
    CNodeList m_Blocks;
  };

  explicit CScriptDec(const char* fileName);
  ~CScriptDec() override;

  // Reads the whole file. False when it cannot be read or its first line is not the header.
  bool Load();

  // The first section of that kind (IN or ZINTER) with that number; null when none.
  CSection* FindSection(int32_t kind, int32_t id) const;
  // The first block of the kind with number N (-1: the first of its kind); null without section.
  static CBlock* FindBlock(const CSection* section, int32_t blockKind, int32_t number);
  // The first line of the key (id -1) or the first whose id is id; null without block.
  static CParseKey* GetEntry(const CBlock* block, int32_t key, int32_t id);
  // Line i (file order) of the key in a block, or null.
  static CParseKey* GetLine(const CBlock* block, int32_t key, int32_t index);
  CBlock* FindBlock(int32_t kind, int32_t section, int32_t blockKind, int32_t number) const {
    return FindBlock(FindSection(kind, section), blockKind, number);
  }

  // The number of lines of the key and the value count of its first line (0 without lines);
  // false when the block does not exist.
  bool GetKeyCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number, int32_t key,
                   int32_t& count, int32_t& values) const;
  // Copies the values of line i into values (at most capacity of them, the texts staying the
  // script's); false when the block or the line does not exist.
  bool GetKeyValues(int32_t kind, int32_t section, int32_t blockKind, int32_t number, int32_t key,
                    int32_t index, ParseValue* values, int32_t capacity) const;

  // Sound look-ups of a module block: the plain keys in hardware-3D sound, else their "_E" twins.
  bool GetBoxSoundCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                        int32_t& count, int32_t& values) const;
  bool GetBoxSound(int32_t kind, int32_t section, int32_t blockKind, int32_t number, int32_t index,
                   ParseValue* values, int32_t capacity) const;
  bool GetDistSoundCount(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                         int32_t& count, int32_t& values) const;
  bool GetDistSound(int32_t kind, int32_t section, int32_t blockKind, int32_t number, int32_t index,
                    ParseValue* values, int32_t capacity) const;
  // The first two values of the first SNDDIST (or SNDDIST_E) line.
  bool GetSoundDistances(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                         uint32_t& minimum, uint32_t& maximum) const;
  // ROLLOFF in hardware-3D sound; otherwise [Sound] "Rolloff" of the configuration (default 10),
  // always found.
  bool GetRolloff(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                  uint32_t& value) const;
  // The first value of the first DOORANGLE line.
  bool GetDoorsAngle(int32_t kind, int32_t section, int32_t blockKind, int32_t number,
                     uint32_t& value) const;

  // The place loader's walk over the module blocks of a place.
  CBlock* m_pBlockCursor = nullptr;

 private:
  bool NextLine(char* buffer);
  [[noreturn]] void SyntaxError() const;
  [[noreturn]] void ParityError() const;
  // The kind a SECTION line names (END, IN, ZINTER), -1 for none, -2 when not a SECTION line.
  static int32_t SectionLine(const char* line);
  void ReadSection(int32_t kind);
  bool FirstValue(int32_t kind, int32_t section, int32_t blockKind, int32_t number, int32_t key,
                  int32_t index, uint32_t& value) const;

  CNodeList m_Sections[SECTION_KINDS];  // IN and ZINTER; slot 0 stays empty
};
