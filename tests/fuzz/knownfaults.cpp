// Reproducers of the data-loss faults found by fuzzing from outside, built
// from their descriptions. Each fails on code that has the fault; the
// fuzz_known_faults test replays them once the fixes are in.
#include "fuzzcheck.h"

namespace fuzz {

Bytes ImgDirRoomMoveFault();
Bytes ImgPastClaimedDataFault(bool V2);
Bytes GxtPoolAcrossTablesFault();
Bytes TxdTrailingPayloadFault();

std::vector<std::pair<std::string, TSeed>> KnownFaults() {
  return {
      {"img_v2", {"directory-room-move-two-entries-at-sector-0", ImgDirRoomMoveFault()}},
      {"img_v2", {"add-placed-on-sectors-claimed-past-the-end", ImgPastClaimedDataFault(true)}},
      {"img_v1", {"add-placed-on-sectors-claimed-past-the-end", ImgPastClaimedDataFault(false)}},
      {"gxt", {"unit-pool-matches-a-key-of-another-table", GxtPoolAcrossTablesFault()}},
      {"txd", {"add-with-a-trailing-extension-payload", TxdTrailingPayloadFault()}},
  };
}

}  // namespace fuzz
