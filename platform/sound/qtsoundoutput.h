// Plays WAV images on the default audio device and returns when the sound
// has ended. With no audio device, or an image it cannot play, it returns
// at once and says nothing.
#pragma once

#include "soundout.h"

class TQtSoundOutput : public TSoundOutput {
 public:
  void PlayWave(const std::vector<uint8_t>& Wav) override;
};

// One output for the program; install it with SetSoundOutput(&QtSoundOutput()).
TQtSoundOutput& QtSoundOutput();
