// Plays samples on the default audio device and returns when the sound has
// ended. With no audio device, or no samples, it returns at once and says
// nothing; samples it cannot play it returns at once for, saying why.
#pragma once

#include "soundout.h"

class TQtSoundOutput : public TSoundOutput {
 public:
  std::string Play(const TSoundSamples& Sound) override;
};

// One output for the program; install it with SetSoundOutput(&QtSoundOutput()).
TQtSoundOutput& QtSoundOutput();
