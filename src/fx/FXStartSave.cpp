/*
 * Writes a running effect's save block and reads back its started flag, taking a missing flag as
 * not started.
 */
#include "fx/FXStartSave.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"

namespace fxsave {

bool SaveStarted(const char* classKey, const char* className, const char* idKey, int32_t id,
                 bool started) {
  bool ok = CSaver::BeginBlock();
  // "&=" does not short-circuit, so the block is still closed after a failed write.
  ok &= CSaver::WriteString(classKey, className);
  ok &= CSaver::WriteInt(idKey, id);
  ok &= CSaver::WriteBool("WasStarted", started);
  ok &= CSaver::EndBlock();
  return ok;
}

bool RestoreStarted(const char* className) {
  ParseValue value[1] = {};
  int32_t count = 0;
  if (CRestore::ReadKey("WasStarted", "b", value, count) && count >= 1) return value[0].n != 0;
  // The literal is split because "c" would extend the hex escape.
  Trace(
      "** WARNING: %s::Restore() : \xE9"
      "chec restauration cl\xE9 'WasStarted'...\n",
      className);
  return false;
}

}  // namespace fxsave
