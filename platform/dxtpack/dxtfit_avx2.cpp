// The block fit for processors with AVX2 (compiled with -mavx2; chosen at
// run time). Without FMA contraction the results equal the base build's.
#define DXTFIT_NS fit_avx2
#define DXTFIT_LANES 8
#include "dxtfit.inc"
