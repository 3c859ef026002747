#pragma once
// Scene databases (.db) by name, from the first data channel that holds them.
class CDbFile;

// Reads the named file (relative to a channel root, with its extension) into db. False, with
// nothing traced, when no channel holds it; false with a trace line naming the file when it is
// not a valid scene database, so every caller has one "missing or invalid" path. A file that
// exists but cannot be opened is fatal ("%s:\nfile not found...").
bool OpenDbStream(const char* name, CDbFile& db);
