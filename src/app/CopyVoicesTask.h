#pragma once
// The voice copy of a disc install: a modal task that copies the voice files of the data disc to
// the hard disk, one file per frame, over a cover picture with a progress bar, asking for the
// disc while it is missing. Its modal run returns 1 when the copy is done, 0 when the player
// gave up or a copy failed.
#include <cstdint>

#include "framework/GTask.h"
#include "common/Node.h"
#include "common/Strn.h"

class CCopyVoicesTask : public GTask {
 public:
  // Both folders end with a backslash; expectedCount copies fill the bar.
  CCopyVoicesTask(const char* sourceFolder, const char* targetFolder, uint32_t expectedCount);
  ~CCopyVoicesTask() override;

  bool Init() override;
  int Run() override;
  bool Render() override;
  // Shows the disc prompt with its number; true when the player answered no.
  bool AskForDisc(uint32_t number);

  CStrn m_sSourceFolder;
  CStrn m_sTargetFolder;
  CStrnW m_sPromptBefore;  // catalog string 509
  CStrnW m_sPromptAfter;   // catalog string 510
  GTask* m_pCover = nullptr;
  uint32_t m_nExpectedCount;
  int32_t m_nStep = 0;
  int32_t m_nPass = 1;  // 1 to 3, also the number the prompt shows
  uint32_t m_nCopiedCount = 0;
  CNodeList m_Files;  // the names of the current pass
  CNode* m_pCurrentFile = nullptr;

 private:
  void Finish(uint8_t result);
};

// The data disc's volume label.
inline constexpr char kDataDiscLabel[] = "WENDRIK";
