#pragma once
// In-process modules in place of the system's dynamic libraries: a registry of named modules,
// each a table of exports, loaded, searched and freed as the game does with its sprite-drawing
// libraries. Nothing is ever read from disk.
//
// Names compare without regard to case, as module and export names do for the game. The
// registry starts with the platform's own modules ("spr_p5.dll" and "spr_p6.dll", both our one
// sprite library); tests may register others and use the hooks below.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// An export's address; callers cast it to the function type the module documents.
using ProcAddress = void (*)();
using ModuleExports = std::vector<std::pair<std::string, ProcAddress>>;

// A loaded module. Opaque: only the loader reads it.
struct Module;

// Adds a module or replaces the one of that name (hooks and counts of the old one go).
void RegisterModule(const std::string& name, ModuleExports exports);
void UnregisterModule(const std::string& name);

// Null when no module of that name is registered or its load was made to fail. Every
// successful load counts, and each must be balanced by a FreeLibrary.
Module* LoadLibrary(const std::string& name);
// Null when the module has no export of that name (or it was removed).
ProcAddress GetProcAddress(Module* module, const std::string& name);
// False for a null module or one that is not loaded.
bool FreeLibrary(Module* module);

// Test hooks. Counts are kept per module name from registration or the last reset.
struct ModuleCounts {
  int loads = 0;
  int frees = 0;
  int loaded = 0;  // loads not yet freed
};
ModuleCounts GetModuleCounts(const std::string& name);
void SetModuleLoadFails(const std::string& name, bool fails);
void RemoveModuleExport(const std::string& name, const std::string& exportName);
// Back to the platform's own modules with all their exports; no faults, counts at zero. Modules
// still loaded stay valid until they are freed.
void ResetModules();

}  // namespace platform
