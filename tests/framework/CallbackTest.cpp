/*
 * Checks who owns the callable behind a handle by counting its live copies. A handle made from a
 * callable, or from another filled handle, holds a clone of its own, so the static count rises
 * with each one and must be back at zero when the scope closes. The inner braces in the tests are
 * needed for that: the destructors have to run before the last count is read.
 */
#include <gtest/gtest.h>

#include "framework/Callback.h"

namespace {

using Vexagen::CCallback;
using Vexagen::CCallbackBase;
using Vexagen::CFunctionCallback;

// Counts its live copies and adds its step to the argument.
class CountingCallable : public CCallbackBase<int&> {
 public:
  explicit CountingCallable(int step) : m_step(step) { ++live; }
  CountingCallable(const CountingCallable& other) : CCallbackBase(other), m_step(other.m_step) {
    ++live;
  }
  ~CountingCallable() override { --live; }
  CountingCallable* Clone() const override { return new CountingCallable(*this); }
  void Call(int& value) override { value += m_step; }
  static inline int live = 0;

 private:
  int m_step;
};

int doubled = 0;
void Double(int value) { doubled = value * 2; }

TEST(CallbackTest, EachHandleOwnsItsOwnClone) {
  ASSERT_EQ(CountingCallable::live, 0);
  {
    CountingCallable prototype(1);
    CCallback<int&> a(prototype);
    EXPECT_EQ(CountingCallable::live, 2);
    CCallback<int&> b(a);
    EXPECT_EQ(CountingCallable::live, 3);
    EXPECT_NE(a.Callable(), b.Callable());
    int value = 0;
    a(value);
    b(value);
    EXPECT_EQ(value, 2);
  }
  EXPECT_EQ(CountingCallable::live, 0);
}

TEST(CallbackTest, AssignmentFreesTheOldCallableAndSelfAssignmentKeepsIt) {
  {
    // The temporary dies at the end of the statement and only the handle's clone stays counted, so
    // two handles give two live objects.
    CCallback<int&> one{CountingCallable(1)};
    CCallback<int&> ten{CountingCallable(10)};
    EXPECT_EQ(CountingCallable::live, 2);

    const CCallbackBase<int&>* before = one.Callable();
    one = *&one;
    EXPECT_EQ(one.Callable(), before);
    EXPECT_EQ(CountingCallable::live, 2);

    // The clone that adds 1 is freed and one of the 10 takes its place: the count stays at 2 and
    // the call turns 0 into 10.
    one = ten;
    EXPECT_EQ(CountingCallable::live, 2);
    int value = 0;
    one(value);
    EXPECT_EQ(value, 10);

    one = CCallback<int&>();  // an empty handle empties the slot
    EXPECT_TRUE(one.IsEmpty());
    EXPECT_EQ(CountingCallable::live, 1);
  }
  EXPECT_EQ(CountingCallable::live, 0);
}

TEST(CallbackTest, AnEmptyHandleDoesNothing) {
  CCallback<int&> empty;
  EXPECT_FALSE(empty);
  int value = 7;
  empty(value);
  EXPECT_EQ(value, 7);
  CCallback<int&> copy(empty);
  EXPECT_TRUE(copy.IsEmpty());
}

TEST(CallbackTest, FunctionCallbacksCallPlainFunctionsAndLambdas) {
  CCallback<int> plain{CFunctionCallback<int>(Double)};
  plain(21);
  EXPECT_EQ(doubled, 42);

  int total = 0;
  // Both handles' copies refer to the same total, so the calls with 1 and 2 add up to 3.
  CCallback<int> lambda = [&total](int value) { total += value; };
  CCallback<int> copy = lambda;
  lambda(1);
  copy(2);
  EXPECT_EQ(total, 3);
}

}  // namespace
