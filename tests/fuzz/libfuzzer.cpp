// The libFuzzer entry of one target (DELV_FUZZ_TARGET_NAME). A finding or an
// exception that escapes the target aborts, so libFuzzer keeps the input.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fuzzcheck.h"

#define DELV_FUZZ_STR2(X) #X
#define DELV_FUZZ_STR(X) DELV_FUZZ_STR2(X)
#define DELV_FUZZ_CAT2(A, B) A##B
#define DELV_FUZZ_CAT(A, B) DELV_FUZZ_CAT2(A, B)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const char* Name = DELV_FUZZ_STR(DELV_FUZZ_TARGET_NAME);
  try {
    fuzz::DELV_FUZZ_CAT(Run_, DELV_FUZZ_TARGET_NAME)(Data, Size);
  } catch (const fuzz::TFuzzFinding& F) {
    std::fprintf(stderr, "\nFINDING: %s: %s\n    %s\n", Name, F.Kind.c_str(), F.Detail.c_str());
    std::abort();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "\nFINDING: %s: uncaught exception: %s\n", Name, E.what());
    std::abort();
  }
  return 0;
}
