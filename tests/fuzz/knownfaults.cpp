// Reproducers of the data-loss faults found by fuzzing from outside, built
// from their descriptions. Each fails on code that has the fault; the
// fuzz_known_faults test replays them.
#include "fuzzcheck.h"

namespace fuzz {

Bytes ImgDirRoomMoveFault(bool Rebuild);
Bytes ImgPastClaimedDataFault(bool V2, bool Duplicate);
Bytes GxtPoolAcrossTablesFault();
Bytes GxtPoolUsedTwiceFault();
Bytes TxdTrailingPayloadFault();
Bytes TxdSizePastTrailerFault();

// Each fault as described, then the same fault reached by another edit.
std::vector<std::pair<std::string, TSeed>> KnownFaults() {
  return {
      {"img_v2", {"directory-room-move-two-entries-at-sector-0", ImgDirRoomMoveFault(false)}},
      {"img_v2", {"rebuild-directory-room-move-two-entries-at-sector-0", ImgDirRoomMoveFault(true)}},
      {"img_v2", {"add-placed-on-sectors-claimed-past-the-end", ImgPastClaimedDataFault(true, false)}},
      {"img_v2", {"duplicate-placed-on-sectors-claimed-past-the-end", ImgPastClaimedDataFault(true, true)}},
      {"img_v1", {"add-placed-on-sectors-claimed-past-the-end", ImgPastClaimedDataFault(false, false)}},
      {"gxt", {"unit-pool-matches-a-key-of-another-table", GxtPoolAcrossTablesFault()}},
      {"gxt", {"unit-pool-hands-an-item-out-twice", GxtPoolUsedTwiceFault()}},
      {"txd", {"add-with-a-trailing-extension-payload", TxdTrailingPayloadFault()}},
      {"txd", {"add-with-the-dictionary-size-past-the-trailing-header", TxdSizePastTrailerFault()}},
  };
}

}  // namespace fuzz
