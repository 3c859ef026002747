#include "framework/Clock.h"

#include "platform/Clock.h"

namespace Vexagen {

// First form: the performance counter. Processor identification refines it.
double GetTime() {
  return double(platform::QueryPerformanceCounter()) / double(platform::QueryPerformanceFrequency());
}

}  // namespace Vexagen
