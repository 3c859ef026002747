#pragma once
// Owning handles of callables. The application callbacks, the timers and the input hooks keep
// their callables in a CCallback, which clones on copy, so every holder owns its own copy.
#include <functional>
#include <type_traits>
#include <utility>

namespace Vexagen {

// A callable taking one argument (a reference for objects: CCallbackBase<CTimer&>).
template <class Arg>
class CCallbackBase {
 public:
  // Virtual, unlike a plain memory release: the callables hold objects that need destroying.
  virtual ~CCallbackBase() = default;
  virtual CCallbackBase* Clone() const = 0;
  virtual void Call(Arg arg) = 0;
};

// Calls one function with its argument: a plain function pointer or any other callable.
template <class Arg>
class CFunctionCallback : public CCallbackBase<Arg> {
 public:
  template <class F>
  requires std::is_invocable_v<F&, Arg>
  explicit CFunctionCallback(F&& function) : m_function(std::forward<F>(function)) {}
  CFunctionCallback* Clone() const override { return new CFunctionCallback(*this); }
  void Call(Arg arg) override {
    if (m_function) m_function(std::forward<Arg>(arg));
  }

 private:
  std::function<void(Arg)> m_function;
};

// Owns one callable or nothing. Calling an empty handle does nothing.
template <class Arg>
class CCallback {
 public:
  CCallback() = default;
  // Keeps a clone of the callable.
  CCallback(const CCallbackBase<Arg>& callable) : m_callable(callable.Clone()) {}  // NOLINT
  // Wraps a function or a lambda in a CFunctionCallback.
  template <class F>
  requires(std::is_invocable_v<F&, Arg> &&
           !std::is_base_of_v<CCallbackBase<Arg>, std::remove_cvref_t<F>> &&
           !std::is_same_v<std::remove_cvref_t<F>, CCallback>) CCallback(F&& function)  // NOLINT
      : m_callable(new CFunctionCallback<Arg>(std::forward<F>(function))) {}
  CCallback(const CCallback& other)
      : m_callable(other.m_callable ? other.m_callable->Clone() : nullptr) {}
  CCallback& operator=(const CCallback& other) {
    if (this == &other) return *this;
    CCallbackBase<Arg>* clone = other.m_callable ? other.m_callable->Clone() : nullptr;
    delete m_callable;
    m_callable = clone;
    return *this;
  }
  ~CCallback() { delete m_callable; }

  bool IsEmpty() const { return m_callable == nullptr; }
  explicit operator bool() const { return m_callable != nullptr; }
  // The held callable (null when empty), for holders that inspect it.
  const CCallbackBase<Arg>* Callable() const { return m_callable; }

  void operator()(Arg arg) const {
    if (m_callable) m_callable->Call(std::forward<Arg>(arg));
  }

 private:
  CCallbackBase<Arg>* m_callable = nullptr;
};

}  // namespace Vexagen
