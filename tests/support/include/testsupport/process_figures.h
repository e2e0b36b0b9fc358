#pragma once
// Figures of a running process read from /proc, for benchmarks.

namespace testsupport {

// Context switches so far of every thread of the process (each one a wake-up of that thread),
// leaving out the thread `skipThread` when it is not 0.
double ContextSwitches(int pid, int skipThread = 0);

}  // namespace testsupport
