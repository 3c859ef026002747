// The program runner on hand-built programs: element starts, parallel entries on 32-bit times,
// the backward run and the reset.
#include <gtest/gtest.h>

#include <memory>

#include "fx/FXScript.h"

namespace {

class FakeTarget : public IFXStartTarget {
 public:
  bool IsRunning() const override { return running; }
  bool IsEnded() const override { return ended; }
  void Start() override {
    running = true;
    ++starts;
  }
  void ClearEnded() override { ended = false; }
  bool running = false;
  bool ended = false;
  int starts = 0;
};

CFXScriptStep Step(int32_t kind, int64_t start = 0) {
  CFXScriptStep step;
  step.kind = kind;
  step.start = start;
  return step;
}

// root { parallelEffects { Frame at: { x_a; } } }
std::unique_ptr<CFXScriptNode> ParallelStart(int64_t at, FakeTarget* target) {
  auto root = std::make_unique<CFXScriptNode>(Step(CFXScriptStep::kSequence));
  CFXScriptNode* parallel = root->Add(Step(CFXScriptStep::kParallel, CFXScriptStep::kUnsetStart));
  CFXScriptNode* entry = parallel->Add(Step(CFXScriptStep::kSequence, at));
  CFXScriptStep start = Step(CFXScriptStep::kElementStart, at);
  start.name = "x_a";
  start.target = target;
  entry->Add(start);
  return root;
}

bool RunAt(CFXScriptNode* root, uint32_t now) {
  return CFXProgram::RunStep(root, 1, now, 0, nullptr, 0, 0.0);
}

TEST(ProgramTest, AnElementStartStartsItsTargetAndIsDoneAFrameLater) {
  FakeTarget target;
  auto root = ParallelStart(0, &target);
  EXPECT_FALSE(RunAt(root.get(), 0));
  EXPECT_EQ(target.starts, 1);
  EXPECT_TRUE(RunAt(root.get(), 0));
  EXPECT_EQ(target.starts, 1);
  // An ended target is not started again until a reset clears its end.
  target.running = false;
  target.ended = true;
  CFXProgram::ResetStep(root.get());
  EXPECT_FALSE(target.ended);
  EXPECT_EQ(root->m_Children[0]->m_Step.start, CFXScriptStep::kUnsetStart);
  EXPECT_FALSE(RunAt(root.get(), 5));
  EXPECT_EQ(target.starts, 2);
}

TEST(ProgramTest, ParallelEntriesBeginPastSixteenBitTimes) {
  const struct { uint32_t parallelStart; } cases[] = {{0}, {65530}, {70000}, {4000000000u}};
  for (const auto& c : cases) {
    FakeTarget target;
    auto root = ParallelStart(10, &target);
    EXPECT_FALSE(RunAt(root.get(), c.parallelStart));
    EXPECT_EQ(root->m_Children[0]->m_Step.start, int64_t(c.parallelStart));
    EXPECT_FALSE(RunAt(root.get(), c.parallelStart + 9));
    EXPECT_EQ(target.starts, 0) << c.parallelStart;
    EXPECT_FALSE(RunAt(root.get(), c.parallelStart + 10));
    EXPECT_EQ(target.starts, 1) << c.parallelStart;
  }
}

TEST(ProgramTest, RunningBackwardReversesTheBeginTest) {
  FakeTarget target;
  auto root = ParallelStart(10, &target);
  // The parallel starts at 100: its entry "begins" backward while now is at or before 110.
  EXPECT_FALSE(CFXProgram::RunStepBack(root.get(), 1, 100, 0, nullptr, 0, 0.0));
  EXPECT_EQ(target.starts, 1);
  target.running = false;
  target.ended = false;
  EXPECT_FALSE(CFXProgram::RunStepBack(root.get(), 1, 120, 0, nullptr, 0, 0.0));
  EXPECT_EQ(target.starts, 1);  // 110 is before 120: not begun
}

TEST(ProgramTest, LoopsCountRoundsAndEndlessLoopsAreFound) {
  FakeTarget target;
  auto root = std::make_unique<CFXScriptNode>(Step(CFXScriptStep::kSequence));
  CFXScriptStep loop = Step(CFXScriptStep::kLoop);
  loop.remaining = loop.count = 2;
  CFXScriptNode* body = root->Add(loop)->Add(Step(CFXScriptStep::kSequence));
  CFXScriptStep start = Step(CFXScriptStep::kElementStart);
  start.target = &target;
  body->Add(start);
  EXPECT_FALSE(RunAt(root.get(), 0));  // round 1 starts the target
  target.running = false;
  target.ended = true;
  EXPECT_FALSE(RunAt(root.get(), 0));  // round 1 done; round 2 clears the end and starts again
  EXPECT_EQ(target.starts, 2);
  target.running = false;
  target.ended = true;
  EXPECT_TRUE(RunAt(root.get(), 0));
  EXPECT_FALSE(CFXProgram::HasEndlessLoop(root.get(), true));
  auto copy = root->DeepCopy();
  copy->m_Children[0]->m_Step.remaining = CFXScriptStep::kEndless;
  EXPECT_TRUE(CFXProgram::HasEndlessLoop(copy.get(), true));
  EXPECT_EQ(root->m_Children[0]->m_Step.remaining, 0);  // the copy is its own
}

}  // namespace
