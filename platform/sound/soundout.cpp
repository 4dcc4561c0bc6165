/*
 * Holds the installed output and, while none is installed, hands out a silent one that plays
 * nothing and gives no reason.
 */
#include "soundout.h"

namespace {

class TSilentOutput : public TSoundOutput {
 public:
  std::string Play(const TSoundSamples&) override { return {}; }
};

TSilentOutput SilentOutput;
TSoundOutput* Current = nullptr;

}  // namespace

TSoundOutput& SoundOutput() { return Current ? *Current : SilentOutput; }

void SetSoundOutput(TSoundOutput* Output) { Current = Output; }
