/*
 * Copies and runs the step trees that effect scripts become. Run walks a tree afresh on each call
 * and returns true once a node is finished; progress is kept in the steps and in the effects'
 * finished flags, not in the runner. A tree therefore serves one running program, and Instantiate
 * makes a private copy for each. ResetStep clears that progress so a loop can run its body again.
 */
#include "fx/FXScript.h"

#include "world/Entity.h"

// Children are held by unique_ptr, so the returned pointer stays good when later calls make the
// vector grow.
CFXScriptNode* CFXScriptNode::Add(const CFXScriptStep& step) {
  m_Children.push_back(std::make_unique<CFXScriptNode>(step));
  return m_Children.back().get();
}

std::unique_ptr<CFXScriptNode> CFXScriptNode::DeepCopy() const {
  // The step is copied with its raw effect and target pointers, which still name the original's
  // objects; Instantiate redirects the effects.
  auto copy = std::make_unique<CFXScriptNode>(m_Step);
  for (const auto& child : m_Children) copy->m_Children.push_back(child->DeepCopy());
  return copy;
}

CFXElementScript CFXElementScript::Instantiate(CEntite* entity, int32_t ownerKind) const {
  CFXElementScript copy;
  copy.name = name;
  if (entity)
    for (auto& e : entity->m_MeshSet.elements)
      if (e->name == name) {
        copy.element = e.get();
        break;
      }
  if (root) copy.root = root->DeepCopy();
  for (const CFXEffetRef& ref : refs) {
    CFXEffetRef own{ref.name, ref.kind, nullptr};
    if (ref.effect) {
      own.effect = ref.effect->Copy(ownerKind, entity);
      if (copy.root) CFXProgram::ReplaceEffet(copy.root.get(), ref.effect.get(), own.effect.get());
    }
    copy.refs.push_back(std::move(own));
  }
  return copy;
}

CFXBase* CFXElementScript::FirstEffect(int32_t kind, bool running) const {
  for (const CFXEffetRef& ref : refs)
    if (ref.kind == kind && ref.effect &&
        (running ? ref.effect->m_bRunning : !ref.effect->m_bFinished))
      return ref.effect.get();
  return nullptr;
}

bool CFXProgram::RunStep(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                         CFrameElement* element, int32_t index, double dt) {
  return Run(node, mode, now, base, element, index, dt, false);
}

bool CFXProgram::RunStepBack(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                             CFrameElement* element, int32_t index, double dt) {
  return Run(node, mode, now, base, element, index, dt, true);
}

bool CFXProgram::Run(CFXScriptNode* node, int32_t mode, uint32_t now, uint32_t base,
                     CFrameElement* element, int32_t index, double dt, bool backward) {
  CFXScriptStep& step = node->m_Step;
  if (mode == 0) {
    // The sum is 64-bit, so it cannot wrap. An effect call with start 30 in a parallel begun at 60
    // begins at 90: at now 89 it reports unfinished, at 90 it runs. Backward, it runs up to 90 and
    // not after.
    const int64_t begins = step.start + int64_t(base);
    if (backward ? begins < int64_t(now) : begins > int64_t(now)) return false;
  }
  switch (step.kind) {
    case CFXScriptStep::kSequence:
      // No cursor is kept: finished children return true again, so each call walks past them to
      // the first unfinished one.
      for (auto& child : node->m_Children)
        if (!Run(child.get(), 1, now, 0, element, index, dt, backward)) return false;
      return true;
    case CFXScriptStep::kParallel: {
      if (step.start == CFXScriptStep::kUnsetStart) step.start = now;
      bool all = true;
      for (auto& child : node->m_Children)
        if (!Run(child.get(), 0, now, uint32_t(step.start), element, index, dt, backward))
          all = false;
      return all;
    }
    case CFXScriptStep::kLoop: {
      if (step.remaining == 0) return true;
      if (node->m_Children.empty()) return true;
      CFXScriptNode* body = node->m_Children.front().get();
      if (!Run(body, 4, now, 0, element, index, dt, backward)) return false;
      // The endless mark is tested before the decrement, so such a loop never counts down. When
      // passes remain, the body is reset and starts again within the same call.
      if (step.remaining != CFXScriptStep::kEndless && --step.remaining == 0) return true;
      ResetStep(body);
      return Run(body, 4, now, 0, element, index, dt, backward);
    }
    case CFXScriptStep::kEffectCall:
      if (!step.effect || step.effect->m_bFinished) return true;
      step.effect->Update(element, index, dt);
      return step.effect->m_bFinished;
    case CFXScriptStep::kElementStart:
      // The step is done one call after the start, not when the target ends: the next call finds
      // it running or ended and returns true.
      if (step.target && !step.target->IsRunning() && !step.target->IsEnded()) {
        step.target->Start();
        return false;
      }
      return true;
    default:
      return true;
  }
}

void CFXProgram::ResetStep(CFXScriptNode* node) {
  CFXScriptStep& step = node->m_Step;
  switch (step.kind) {
    case CFXScriptStep::kEffectCall:
      // Without this the call would report finished at once on the next pass and its effect would
      // not be updated again.
      if (step.effect) step.effect->m_bFinished = false;
      return;
    case CFXScriptStep::kElementStart:
      if (step.target) step.target->ClearEnded();
      return;
    case CFXScriptStep::kParallel:
      step.start = CFXScriptStep::kUnsetStart;
      break;
    case CFXScriptStep::kLoop:
      step.remaining = step.count;
      break;
    default:
      break;
  }
  for (auto& child : node->m_Children) ResetStep(child.get());
}

void CFXProgram::ReplaceEffet(CFXScriptNode* node, const CFXBase* from, CFXBase* to) {
  ForEachStep(node, [&](CFXScriptStep& step) {
    if (step.kind == CFXScriptStep::kEffectCall && step.effect == from) step.effect = to;
  });
}

bool CFXProgram::HasEndlessLoop(const CFXScriptNode* node, bool withChildren) {
  const CFXScriptStep& step = node->m_Step;
  // With withChildren an empty loop does not count, since Run treats it as finished.
  if (step.kind == CFXScriptStep::kLoop && step.remaining == CFXScriptStep::kEndless &&
      (!withChildren || !node->m_Children.empty()))
    return true;
  for (const auto& child : node->m_Children)
    if (HasEndlessLoop(child.get(), withChildren)) return true;
  return false;
}

void CFXProgram::ForEachStep(CFXScriptNode* node,
                             const std::function<void(CFXScriptStep&)>& visit) {
  visit(node->m_Step);
  for (auto& child : node->m_Children) ForEachStep(child.get(), visit);
}
