/*
 * Probes the data channels for a name, reads the file whole and hands the bytes to the database
 * parser, turning the parser's exception into a trace and a false result.
 */
#include "world/SceneFile.h"

#include <vector>

#include "common/File.h"
#include "common/Log.h"
#include "framework/Exceptions.h"
#include "geometry3d/DbFile.h"

bool OpenDbStream(const char* name, CDbFile& db) {
  int32_t channel = -1;
  // Ends at the first hit, since channel is then no longer negative.
  for (int32_t c = 0; c < CFile::GetRootCount() && channel < 0; ++c)
    if (CFile::Exist(name, c)) channel = c;
  if (channel < 0) return false;
  CFile file;
  if (!file.Open(name, CFile::kAccessRead | CFile::kShareRead)) {
    // From the archive the entry's name says it all; on disk the full path does.
    if (CFile::IsBigFileEnabled()) FatalError("%s:\nfile not found...", name);
    FatalError("%s:\nfile not found...", (CFile::GetRoot(channel) + name).GetBuffer());
  }
  uint32_t length = 0;
  std::vector<char> bytes;
  bool read = file.GetLength(length);
  if (read) {
    // The spare byte is zero and keeps the buffer non-empty for a file of length 0.
    bytes.resize(size_t(length) + 1);
    read = length == 0 || file.Read(bytes.data(), length);
  }
  file.Close();
  if (!read) {
    Trace(
        "** WARNING: \xE9"
        "chec OpenDbStream(\"%s\") : lecture impossible...\n",
        name);
    return false;
  }
  try {
    // Only Vexagen::CException is caught; other exceptions reach the caller.
    db.Read(bytes.data(), length);
  } catch (const Vexagen::CException& e) {
    Trace(
        "** WARNING: \xE9"
        "chec OpenDbStream(\"%s\") : %s...\n",
        name, e.what());
    return false;
  }
  return true;
}
