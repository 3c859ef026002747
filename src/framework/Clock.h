#pragma once
// The clock of the whole program: seconds since an arbitrary origin.
namespace Vexagen {
double GetTime();
}
