// Where played sounds go. The format classes hand a whole WAV image to the
// output in force; the default plays nothing until the program installs one.
#pragma once

#include <cstdint>
#include <vector>

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  // Plays the WAV image and returns when the sound has ended. An image that
  // cannot be played plays nothing, silently.
  virtual void PlayWave(const std::vector<uint8_t>& Wav) = 0;
};

// The output in force. SetSoundOutput(nullptr) restores the silent default;
// the caller keeps ownership of what it installs.
TSoundOutput& SoundOutput();
void SetSoundOutput(TSoundOutput* Output);
