// The largest single operator new request since the last reset, so a test
// can see that a size read from a file was not allocated.
#pragma once

#include <cstddef>

namespace alloctrack {
void Reset();
size_t Largest();
}  // namespace alloctrack
