// Allocation counters for the tests: the largest single operator new
// request since the last reset, so a test can see that a size read from a
// file was not allocated; and the peak of the bytes held at once, so a test
// can see that memory stays proportional to a file.
#pragma once

#include <cstddef>

namespace alloctrack {
void Reset();
size_t Largest();
// The most bytes held at once since the last reset, over what was held then.
size_t PeakAbove();
}  // namespace alloctrack
