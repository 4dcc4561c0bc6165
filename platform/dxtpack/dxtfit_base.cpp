// The block fit for every processor of the build's target.
#define DXTFIT_NS fit_base
#define DXTFIT_LANES 4
#include "dxtfit.inc"
