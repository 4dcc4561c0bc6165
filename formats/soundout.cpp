/*
 * Keeps a pointer to the installed sound output and falls back to a silent one that discards every
 * image.
 */
#include "soundout.h"

namespace {

class TSilentOutput : public TSoundOutput {
 public:
  void PlayWave(const std::vector<uint8_t>&) override {}
};

TSilentOutput SilentOutput;
TSoundOutput* Current = nullptr;

}  // namespace

// A null pointer, at start or after SetSoundOutput(nullptr), selects the silent default.
TSoundOutput& SoundOutput() { return Current ? *Current : SilentOutput; }

void SetSoundOutput(TSoundOutput* Output) { Current = Output; }
