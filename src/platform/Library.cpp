/*
 * Keeps a table of named in-process modules and hands out pointers to them as library handles.
 * Functions that take a name fold it to upper case and look it up in one shared registry, which is
 * filled with the built-in modules on first use. A load raises a count in the module and another
 * under its name. Export lookups and frees go by the handle and are refused once the module's own
 * count is zero.
 */
#include "platform/Library.h"

#include <map>
#include <memory>

#include "platform/NoCase.h"
#include "platform/sprites/SpriteLibrary.h"

namespace platform {

struct Module {
  std::string name;
  ModuleExports exports;
  int loaded = 0;
};

namespace {

struct Registry {
  // Every module ever made stays here, so a handle outlives its unregistration.
  std::vector<std::unique_ptr<Module>> all;
  std::map<std::string, Module*> byName;  // folded names
  std::map<std::string, ModuleCounts> counts;
  std::map<std::string, bool> failing;
};

void AddBuiltIns(Registry& registry);

Registry& TheRegistry() {
  static Registry registry = [] {
    Registry r;
    // Passes the local registry, since calling TheRegistry here would re-enter the static's own
    // initialisation.
    AddBuiltIns(r);
    return r;
  }();
  return registry;
}

void Add(Registry& registry, const std::string& name, ModuleExports exports) {
  auto module = std::make_unique<Module>();
  module->name = name;
  module->exports = std::move(exports);
  const std::string key = ToUpperNoCase(name);
  // The raw pointer is taken before the module moves into the list. A replaced module stays in
  // that list with its own exports, so its handles keep working.
  registry.byName[key] = module.get();
  registry.counts.erase(key);
  registry.failing.erase(key);
  registry.all.push_back(std::move(module));
}

void AddBuiltIns(Registry& registry) {
  // Both processor classes get the same library: ours has one set of routines.
  Add(registry, "spr_p5.dll", sprites::SpriteLibraryExports());
  Add(registry, "spr_p6.dll", sprites::SpriteLibraryExports());
}

}  // namespace

void RegisterModule(const std::string& name, ModuleExports exports) {
  Add(TheRegistry(), name, std::move(exports));
}

void UnregisterModule(const std::string& name) {
  Registry& registry = TheRegistry();
  const std::string key = ToUpperNoCase(name);
  registry.byName.erase(key);
  registry.counts.erase(key);
  registry.failing.erase(key);
}

Module* LoadLibrary(const std::string& name) {
  Registry& registry = TheRegistry();
  const std::string key = ToUpperNoCase(name);
  auto found = registry.byName.find(key);
  if (found == registry.byName.end() || registry.failing[key]) return nullptr;
  Module* module = found->second;
  ++module->loaded;
  ModuleCounts& counts = registry.counts[key];
  ++counts.loads;
  ++counts.loaded;
  return module;
}

ProcAddress GetProcAddress(Module* module, const std::string& name) {
  if (!module || module->loaded <= 0) return nullptr;
  for (const auto& [exportName, address] : module->exports)
    if (EqualNoCase(exportName, name)) return address;
  return nullptr;
}

bool FreeLibrary(Module* module) {
  if (!module || module->loaded <= 0) return false;
  --module->loaded;
  ModuleCounts& counts = TheRegistry().counts[ToUpperNoCase(module->name)];
  ++counts.frees;
  // The counts may have been cleared while the handle was held: load twice, reset, free once, and
  // the module goes from 2 to 1 while this count stays at 0 instead of reaching -1.
  if (counts.loaded > 0) --counts.loaded;
  return true;
}

ModuleCounts GetModuleCounts(const std::string& name) {
  Registry& registry = TheRegistry();
  auto found = registry.counts.find(ToUpperNoCase(name));
  return found == registry.counts.end() ? ModuleCounts{} : found->second;
}

void SetModuleLoadFails(const std::string& name, bool fails) {
  // Registering the name again clears this, so set it after registration. Handles already loaded
  // are unaffected.
  TheRegistry().failing[ToUpperNoCase(name)] = fails;
}

void RemoveModuleExport(const std::string& name, const std::string& exportName) {
  Registry& registry = TheRegistry();
  auto found = registry.byName.find(ToUpperNoCase(name));
  if (found == registry.byName.end()) return;
  // Edits the table that loaded handles share, so they lose the export too; addresses fetched
  // earlier are unchanged.
  std::erase_if(found->second->exports,
                [&](const auto& entry) { return EqualNoCase(entry.first, exportName); });
}

void ResetModules() {
  Registry& registry = TheRegistry();
  // The module list itself is left alone because held handles point into it.
  registry.byName.clear();
  registry.counts.clear();
  registry.failing.clear();
  AddBuiltIns(registry);
}

}  // namespace platform
