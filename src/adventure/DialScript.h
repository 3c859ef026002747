#pragma once
// A dialogue script (.din): for every spoken line of a chapter, the voice file to play and who
// speaks it, keyed by the subtitle id of the line.
//
//   VEXA_DIAL_INFOS                  the first line (only its first 15 characters count)
//   <id> <flag> "<voice>" <no voice> one entry per line starting with a digit; "//" comments
//
// A voice name containing "WEND" is said by the hero; a non-zero fourth field drops the voice.
#include <cstdint>

#include "common/Node.h"
#include "common/Parser.h"
#include "common/Strn.h"

class CDialEntry : public CNode {
 public:
  CDialEntry(const char* voice, int32_t id) : CNode(voice, id) {}
  CDialEntry* Clone() const override;

  int32_t m_nData = 1;  // speaker: 0 the hero, 1 anybody else
};

class CDialScript : public CParse {
 public:
  static constexpr uint32_t kHeroColour = 0x88FFFF;
  static constexpr uint32_t kOtherColour = 0x88FF88;

  explicit CDialScript(const char* fileName);
  ~CDialScript() override;

  // Reads the file; entries are added to those already held. False when the file cannot be read
  // or its first line is not the tag; a malformed entry is the parser's fatal syntax report.
  bool Load();
  bool CheckHeader();
  // The entry's flag and voice name (null without a voice).
  bool GetString(int32_t id, uint8_t& flag, const char*& voice);
  // The entry's flag, voice name ("" without a voice) and subtitle colour; the colour is left
  // as it is on failure.
  bool GetEntry(int32_t id, uint8_t& flag, CStrn& voice, uint32_t& colour);

  int32_t MaxId() const { return m_nMaxId; }
  const CNodeList& Entries() const { return m_Entries; }

 private:
  static constexpr int32_t kLineSize = 1024;
  // The next cleaned line in the narrow code page, whatever the file's encoding.
  bool NextLine(char* buffer);
  const CDialEntry* Find(int32_t id) const;
  void ParseEntry(const char* line);

  CNodeList m_Entries;
  int32_t m_nMaxId = 0;
};
