#pragma once
// The programs built from effect scripts: a tree of steps (sequences, parallel entries, loops,
// effect calls, element starts), the records around them, and the runner shared by character
// effects and autonomous effects.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fx/FXBase.h"

class CEntite;
struct CFrameElement;

// What an element-start step starts: another element of the same autonomous effect instance.
class IFXStartTarget {
 public:
  virtual ~IFXStartTarget() = default;
  virtual bool IsRunning() const = 0;
  virtual bool IsEnded() const = 0;
  virtual void Start() = 0;
  virtual void ClearEnded() = 0;
};

struct CFXScriptStep {
  enum : int32_t { kParallel = 0, kSequence = 1, kEffectCall = 2, kElementStart = 3, kLoop = 4 };
  // A parallel step's start before it began. Program times are 32-bit and never negative, so
  // the mark is apart from every real time.
  static constexpr int64_t kUnsetStart = -1;
  // A loop's count when the script gave none: it repeats for ever.
  static constexpr int32_t kEndless = 16777215;

  // Parallel: the program time it started at (kUnsetStart until then); any other kind: its
  // offset (the Frame number of the parallel entry it sits in, 0 elsewhere).
  int64_t start = 0;
  int32_t remaining = 0;
  int32_t count = 0;
  int32_t kind = kSequence;
  // Element start: the element's identifier.
  std::string name;
  // Effect call: the parameter object it updates (not owned).
  CFXBase* effect = nullptr;
  // Element start: bound when the instances are made (not owned).
  IFXStartTarget* target = nullptr;
};

class CFXScriptNode {
 public:
  explicit CFXScriptNode(const CFXScriptStep& step) : m_Step(step) {}
  virtual ~CFXScriptNode() = default;
  CFXScriptNode(const CFXScriptNode&) = delete;
  CFXScriptNode& operator=(const CFXScriptNode&) = delete;

  // Appends a child and returns it.
  CFXScriptNode* Add(const CFXScriptStep& step);
  // A new tree of copies of this node's steps and children.
  std::unique_ptr<CFXScriptNode> DeepCopy() const;
  int32_t Count() const { return int32_t(m_Children.size()); }

  CFXScriptStep m_Step;
  std::vector<std::unique_ptr<CFXScriptNode>> m_Children;
};

// A definition (MAPPING kind 0, TRANSPARENCY kind 1) or a call of one.
struct CFXEffetRef {
  enum : int32_t { kMapping = 0, kTransparency = 1 };
  std::string name;
  int32_t kind = kMapping;
  std::shared_ptr<CFXBase> effect;
};

// One element's program: its name, its mesh element (none when the entity has no element of
// that name), the program and the calls it makes, in call order.
struct CFXElementScript {
  std::string name;
  CFrameElement* element = nullptr;
  std::shared_ptr<CFXScriptNode> root;
  std::vector<CFXEffetRef> refs;

  // A running copy bound to the entity: a deep copy of the program and a copy of every called
  // parameter object (owner kind as given), each call step pointed at its copy. When one effect
  // was called twice the first copy takes all its steps. The element is looked up by name among
  // the entity's mesh elements.
  CFXElementScript Instantiate(CEntite* entity, int32_t ownerKind) const;
  // The parameter object of the first call of that kind that is running, or (running false)
  // that is not finished; null when none.
  CFXBase* FirstEffect(int32_t kind, bool running) const;
};

// The program runner. Times are frames (32-bit); "now" is the program's clock.
class CFXProgram {
 public:
  // Runs a node; true when it is finished. In mode 0 a node whose start + base is after now
  // has not begun.
  static bool RunStep(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                      CFrameElement* element, int32_t index, double dt);
  // The same with the begin test reversed (a hover effect played backward).
  static bool RunStepBack(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                          CFrameElement* element, int32_t index, double dt);
  // Re-arms a subtree: calls and element starts can run again, parallels wait for a new start,
  // loops get their count back.
  static void ResetStep(CFXScriptNode* node);
  // Points every call step of from at to.
  static void ReplaceEffet(CFXScriptNode* node, const CFXBase* from, CFXBase* to);
  // Whether the tree holds a loop whose remaining count is endless (with children when asked).
  static bool HasEndlessLoop(const CFXScriptNode* node, bool withChildren);
  // Every step of the tree, parents first.
  static void ForEachStep(CFXScriptNode* node, const std::function<void(CFXScriptStep&)>& visit);

 private:
  static bool Run(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                  CFrameElement* element, int32_t index, double dt, bool backward);
};
