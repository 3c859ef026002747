#pragma once
// The clock of the whole program: seconds since an arbitrary origin.
namespace Vexagen {

// Chooses the counter: the time-stamp counter when the processor has one and its speed could be
// measured, else the performance counter. Throws CException when neither can be used. Runs once
// during static initialisation; a test may run it again after installing a scripted processor.
void InitClock();

// Each call reads the counter anew. While the platform's clock is virtual (headless runs) the
// performance counter, which is the virtual clock, is read whatever InitClock chose, so that
// such runs are repeatable.
double GetTime();

}  // namespace Vexagen
