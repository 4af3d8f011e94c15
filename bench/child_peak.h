// The peak resident memory of a child process that reports its own, for the benchmarks.
#ifndef KESTRUM_BENCH_CHILD_PEAK_H
#define KESTRUM_BENCH_CHILD_PEAK_H

#include <string>

// Runs the shell command, which prints a peak in kB on its standard output; that peak, or -1
// when the command fails.
long reportedPeakKilobytes(const std::string &command);

#endif
