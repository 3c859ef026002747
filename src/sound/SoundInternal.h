#pragma once
// What the library's source files share: the per-thread last error.
#include <cstdint>

namespace sound_detail {

struct LastError {
  int code = 0;
  uint32_t detail = 0;
};
LastError& ThreadError();

inline void ClearError() { ThreadError() = LastError{}; }
// Records a failure; returns 0 so failures read "return Fail(code, detail);".
inline int Fail(int code, uint32_t detail) {
  ThreadError() = LastError{code, detail};
  return 0;
}

}  // namespace sound_detail
