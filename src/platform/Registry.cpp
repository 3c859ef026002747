/*
 * Keeps a tree of named keys with typed values in memory and mirrors it in a text file. Each call
 * takes the one lock; those given a handle turn it into a node through Lookup, which reads the
 * store when it has not been read yet. A call that changes the tree saves all of it before it
 * reports success. Open handles share ownership of their nodes, so a deleted key stays in memory,
 * marked as such, until the last handle on it is closed.
 */
#include "platform/Registry.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Errors.h"
#include "platform/File.h"
#include "platform/NoCase.h"
#include "platform/Path.h"

namespace platform {

namespace {

// The data is raw bytes whatever the type says: nothing here checks that a REG_DWORD has four
// bytes or that a text ends in a zero.
struct Value {
  std::string name;
  uint32_t type = REG_NONE;
  std::vector<uint8_t> data;
};

// Keys nest at most this deep (as on the platform); a deeper key in the store is refused.
constexpr size_t kMaxKeyDepth = 512;
// The store is a text file of keys and values; a bigger file is refused rather than read.
constexpr uint64_t kMaxStoreFile = 16u << 20;

struct Node {
  std::string name;
  std::vector<std::shared_ptr<Node>> children;
  std::vector<Value> values;
  // Set once RegDeleteKey has unlinked the node; calls through handles still open on it then give
  // ERROR_KEY_DELETED.
  bool deleted = false;

  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  // Frees a deep tree without recursing once per level.
  ~Node() {
    // Taking the children out first means each node dies with an empty list, so its own destructor
    // has nothing left to descend into.
    std::vector<std::shared_ptr<Node>> pending = std::move(children);
    while (!pending.empty()) {
      std::shared_ptr<Node> node = std::move(pending.back());
      pending.pop_back();
      // A count of 1 means that only this loop holds the node, so its children may be taken. A
      // node that an open handle still holds keeps its subtree.
      if (node.use_count() == 1)
        for (auto& child : node->children) pending.push_back(std::move(child));
    }
  }
};

// What a handle stands for. The rights belong to the handle and not to the key, so two handles on
// one key can differ in what they allow.
struct Open {
  std::shared_ptr<Node> node;
  uint32_t access;
};

struct RegistryState {
  std::recursive_mutex mutex;
  std::string file;  // empty: the default
  bool loaded = false;
  bool storeRefused = false;  // the store could not be read: never write over it
  std::shared_ptr<Node> currentUser, localMachine;
  std::map<RegKey, Open> open;
  // Starts at 1 because 0 means no key. SetRegistryFile clears the handles but does not reset this
  // count.
  RegKey next = 1;
};
RegistryState& Reg() {
  static RegistryState s;
  return s;
}

// The result is worked out anew on each call. Empty means there is nowhere to keep a store: Load
// then starts with empty roots and Save succeeds without writing.
std::string FilePath() {
  if (!Reg().file.empty()) return Reg().file;
  if (const char* v = std::getenv("WENDRIK_REGISTRY"); v && *v) return v;
  std::string overlay = GetOverlayFolder();
  return overlay.empty() ? std::string() : overlay + "/registry.txt";
}

std::shared_ptr<Node> Child(Node& node, std::string_view name, bool create) {
  for (auto& c : node.children)
    if (EqualNoCase(c->name, name)) return c;
  if (!create) return nullptr;
  auto c = std::make_shared<Node>();
  c->name = std::string(name);
  node.children.push_back(c);
  return c;
}

// The pointer leads into the node's vector, so it is good only until a value is added to or
// removed from that node.
Value* FindValue(Node& node, std::string_view name) {
  for (auto& v : node.values)
    if (EqualNoCase(v.name, name)) return &v;
  return nullptr;
}

// Walks "a\b\c" below a node; null when a key is missing and create is false.
std::shared_ptr<Node> Descend(std::shared_ptr<Node> node, const char* path, bool create,
                              bool* created, size_t depth = 0) {
  if (created) *created = false;
  std::string_view rest = path ? path : "";
  // Refused whole, before anything is made: no half-built chain of keys is left.
  size_t parts = depth;
  // Counts only the parts that are not empty: "a\\b\" with its doubled and trailing separators has
  // 2. Counting stops as soon as the limit is passed.
  for (size_t at = 0; at <= rest.size() && parts <= kMaxKeyDepth;) {
    size_t sep = rest.find('\\', at);
    if (sep == rest.npos) sep = rest.size();
    if (sep > at) ++parts;
    at = sep + 1;
  }
  if (parts > kMaxKeyDepth) return nullptr;
  while (!rest.empty()) {
    size_t sep = rest.find('\\');
    std::string_view part = rest.substr(0, sep);
    rest = sep == rest.npos ? std::string_view() : rest.substr(sep + 1);
    // Skipping empty parts also makes a null or empty path mean the starting node itself.
    if (part.empty()) continue;
    auto child = Child(*node, part, false);
    if (!child) {
      if (!create) return nullptr;
      child = Child(*node, part, true);
      if (created) *created = true;
    }
    node = child;
  }
  return node;
}

std::string Hex(const std::vector<uint8_t>& data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Writes a tree in depth-first order, each key before its subkeys, without recursion.
void Write(std::string& out, const Node& root, const std::string& rootPath) {
  // Holds plain pointers into the tree, so the tree must not change during the walk; Save is
  // called with the lock held.
  std::vector<std::pair<const Node*, std::string>> pending{{&root, rootPath}};
  while (!pending.empty()) {
    auto [node, path] = std::move(pending.back());
    pending.pop_back();
    out += "[" + path + "]\r\n";
    for (auto& v : node->values) {
      std::string name;
      for (char c : v.name) {
        // ParseValue undoes this: the name a"b is written as a\"b, so its quote does not end the
        // name.
        if (c == '\\' || c == '"') name += '\\';
        name += c;
      }
      // For example, a REG_DWORD named n with the bytes 01 00 00 00 becomes "n"=4:01000000.
      out += "\"" + name + "\"=" + std::to_string(v.type) + ":" + Hex(v.data) + "\r\n";
    }
    // The last entry pushed is the first popped, so pushing in reverse writes the subkeys in their
    // stored order, and a reload keeps that order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
      pending.emplace_back(it->get(), path + "\\" + (*it)->name);
  }
}

// Writes the store; false (and the previous file untouched) when it cannot be written.
bool Save() {
  std::string path = FilePath();
  if (path.empty()) return true;
  // Until SetRegistryFile causes a new read, every change that needs saving fails here, so the
  // unread file is not replaced by a nearly empty tree.
  if (Reg().storeRefused) return false;
  std::string out;
  Write(out, *Reg().currentUser, "HKEY_CURRENT_USER");
  Write(out, *Reg().localMachine, "HKEY_LOCAL_MACHINE");
  std::error_code ec;
  // A failure is not checked here: if the folder is really missing, the write below fails and
  // reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  if (ReplaceHostFile(path, out, error)) return true;
  OutputDebugString(("** WARNING: registry store not written: " + error + "\n").c_str());
  return false;
}

// Reads one line in the form Write gives it. On false, v may be half filled and must be dropped.
bool ParseValue(std::string_view line, Value& v) {
  if (line.empty() || line[0] != '"') return false;
  size_t i = 1;
  v.name.clear();
  for (; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    v.name += line[i];
  }
  // Also catches a name with no closing quote, since i has then reached the end of the line.
  if (i + 1 >= line.size() || line[i + 1] != '=') return false;
  std::string_view rest = line.substr(i + 2);
  size_t colon = rest.find(':');
  if (colon == rest.npos || colon == 0) return false;
  v.type = 0;
  for (char c : rest.substr(0, colon)) {
    if (c < '0' || c > '9') return false;
    v.type = v.type * 10 + uint32_t(c - '0');
  }
  std::string_view hex = rest.substr(colon + 1);
  // Each byte takes two digits, so an odd count cannot be valid. No digits at all is a value with
  // empty data.
  if (hex.size() % 2) return false;
  auto nibble = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  v.data.clear();
  for (size_t k = 0; k < hex.size(); k += 2) {
    int hi = nibble(hex[k]), lo = nibble(hex[k + 1]);
    if (hi < 0 || lo < 0) return false;
    v.data.push_back(uint8_t(hi * 16 + lo));
  }
  return true;
}

void Load() {
  RegistryState& s = Reg();
  if (s.loaded) return;
  // Set before reading, so that an absent or refused file is not tried again on every call.
  s.loaded = true;
  s.currentUser = std::make_shared<Node>();
  s.localMachine = std::make_shared<Node>();
  s.storeRefused = false;
  std::string path = FilePath();
  if (path.empty()) return;
  std::string text, error;
  struct stat st {};
  // An absent file is simply an empty registry; one that exists but cannot be read is refused.
  // lstat looks at a link itself, so a dangling link counts as existing.
  if (::lstat(path.c_str(), &st) == 0 && !ReadWholeHostFile(path, kMaxStoreFile, text, error)) {
    OutputDebugString(("** WARNING: registry store refused: " + error + "\n").c_str());
    s.storeRefused = true;
    return;
  }
  // The key that value lines belong to. While it is null, before the first key line or after one
  // that was not accepted, value lines are skipped.
  std::shared_ptr<Node> current;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::string key = line.substr(1, line.size() - 2);
      size_t sep = key.find('\\');
      std::string root = key.substr(0, sep);
      std::string rest = sep == std::string::npos ? "" : key.substr(sep + 1);
      current = EqualNoCase(root, "HKEY_CURRENT_USER")    ? s.currentUser
                : EqualNoCase(root, "HKEY_LOCAL_MACHINE") ? s.localMachine
                                                          : nullptr;
      // Creates missing parents too, and a key line without values is enough to make a key, so
      // empty keys survive saving and loading.
      if (current) current = Descend(current, rest.c_str(), true, nullptr);
      if (!current)
        OutputDebugString(("** WARNING: registry key deeper than " + std::to_string(kMaxKeyDepth) +
                           " levels refused\n")
                              .c_str());
      continue;
    }
    Value v;
    if (current && ParseValue(line, v)) {
      // When a name occurs twice in a key, the later line wins but takes the earlier one's place.
      if (Value* old = FindValue(*current, v.name))
        *old = v;
      else
        current->values.push_back(v);
    }
  }
}

// The node and access of an open key; null when the handle is unknown.
Open* Lookup(RegKey key) {
  Load();
  RegistryState& s = Reg();
  // Roots have no entry in the open map. Theirs is refilled on each lookup, so after a reload it
  // refers to the new tree.
  static Open roots[2];
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
    Open& r = roots[key == HKEY_LOCAL_MACHINE];
    r = Open{key == HKEY_CURRENT_USER ? s.currentUser : s.localMachine, KEY_ALL_ACCESS};
    return &r;
  }
  auto it = s.open.find(key);
  return it == s.open.end() ? nullptr : &it->second;
}

uint32_t OpenOrCreate(RegKey parent, const char* subKey, uint32_t access, RegKey& result,
                      bool create, bool* created) {
  std::lock_guard lock(Reg().mutex);
  result = 0;
  Open* p = Lookup(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  if (p->node->deleted) return ERROR_KEY_DELETED;
  if (create && !(p->access & KEY_CREATE_SUB_KEY)) {
    // Creating needs the right only when a key is really added.
    if (!Descend(p->node, subKey, false, nullptr)) return ERROR_ACCESS_DENIED;
  }
  // Null means a missing key when opening, and a path beyond the depth limit when creating; both
  // give ERROR_FILE_NOT_FOUND.
  auto node = Descend(p->node, subKey, create, created);
  if (!node) return ERROR_FILE_NOT_FOUND;
  // Opening a key that already exists writes nothing; only a key really added costs a rewrite of
  // the store.
  if (created && *created && !Save()) return ERROR_CANTWRITE;
  result = Reg().next++;
  Reg().open[result] = Open{node, access};
  return ERROR_SUCCESS;
}

}  // namespace

uint32_t RegOpenKeyEx(RegKey parent, const char* subKey, uint32_t access, RegKey& result) {
  return OpenOrCreate(parent, subKey, access, result, false, nullptr);
}

uint32_t RegCreateKeyEx(RegKey parent, const char* subKey, uint32_t access, RegKey& result,
                        bool* created) {
  // OpenOrCreate decides from this flag whether to save, so it needs one even when the caller does
  // not ask; otherwise a new key would not be written.
  bool dummy;
  return OpenOrCreate(parent, subKey, access, result, true, created ? created : &dummy);
}

uint32_t RegCloseKey(RegKey key) {
  std::lock_guard lock(Reg().mutex);
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  return Reg().open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

uint32_t RegQueryValueEx(RegKey key, const char* name, uint32_t* type, uint8_t* data,
                         uint32_t* size) {
  std::lock_guard lock(Reg().mutex);
  Open* k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (k->node->deleted) return ERROR_KEY_DELETED;
  if (!(k->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Value* v = FindValue(*k->node, name ? name : "");
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  uint32_t needed = uint32_t(v->data.size());
  if (data) {
    // On entry size is the buffer's capacity, on return the value's length: a 4-byte value and a
    // capacity of 2 give ERROR_MORE_DATA and 4. The type has been reported by then.
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    // An empty vector may give a null pointer, which memcpy must not receive even for 0 bytes.
    if (needed) std::memcpy(data, v->data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

uint32_t RegSetValueEx(RegKey key, const char* name, uint32_t type, const uint8_t* data,
                       uint32_t size) {
  std::lock_guard lock(Reg().mutex);
  Open* k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (k->node->deleted) return ERROR_KEY_DELETED;
  if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (size && !data) return ERROR_INVALID_PARAMETER;
  Value v{name ? name : "", type, std::vector<uint8_t>(data, data + size)};
  // Kept so that a store that cannot be written leaves the keys as the file has them.
  const std::vector<Value> before = k->node->values;
  // An existing value keeps its position and the first spelling of its name.
  if (Value* old = FindValue(*k->node, v.name)) {
    old->type = type;
    old->data = v.data;
  } else {
    k->node->values.push_back(v);
  }
  if (Save()) return ERROR_SUCCESS;
  k->node->values = before;
  return ERROR_CANTWRITE;
}

uint32_t RegDeleteValue(RegKey key, const char* name) {
  std::lock_guard lock(Reg().mutex);
  Open* k = Lookup(key);
  if (!k) return ERROR_INVALID_HANDLE;
  if (k->node->deleted) return ERROR_KEY_DELETED;
  if (!(k->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  auto& values = k->node->values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (EqualNoCase(it->name, name ? name : "")) {
      Value removed = std::move(*it);
      // erase gives the position after the gap, and inserting there puts the value back in its old
      // place if saving fails.
      const auto at = values.erase(it);
      if (Save()) return ERROR_SUCCESS;
      values.insert(at, std::move(removed));
      return ERROR_CANTWRITE;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

uint32_t RegDeleteKey(RegKey parent, const char* subKey) {
  std::lock_guard lock(Reg().mutex);
  Open* p = Lookup(parent);
  if (!p) return ERROR_INVALID_HANDLE;
  // An empty path would name the parent itself, which cannot be deleted this way.
  if (!subKey || !*subKey) return ERROR_ACCESS_DENIED;
  std::string path = subKey;
  size_t sep = path.rfind('\\');
  // Splits off the last part, because the key must be erased from its holder's list: "a\b\c" gives
  // the holder "a\b" and the name "c".
  auto holder = sep == std::string::npos
                    ? p->node
                    : Descend(p->node, path.substr(0, sep).c_str(), false, nullptr);
  std::string last = sep == std::string::npos ? path : path.substr(sep + 1);
  if (!holder) return ERROR_FILE_NOT_FOUND;
  auto& children = holder->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (EqualNoCase((*it)->name, last)) {
      if (!(*it)->children.empty()) return ERROR_ACCESS_DENIED;
      // This reference keeps the node alive after the erase, so that it can be put back.
      std::shared_ptr<Node> removed = *it;
      removed->deleted = true;
      const auto at = children.erase(it);
      if (Save()) return ERROR_SUCCESS;
      removed->deleted = false;
      children.insert(at, std::move(removed));
      return ERROR_CANTWRITE;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

void SetRegistryFile(const std::string& hostPath) {
  std::lock_guard lock(Reg().mutex);
  Reg().file = hostPath;
  Reg().loaded = false;
  // Old handles refer to the old tree, so they become unknown; the new file is read at the next
  // Lookup.
  Reg().open.clear();
}

std::string GetRegistryFile() {
  std::lock_guard lock(Reg().mutex);
  return FilePath();
}

}  // namespace platform
