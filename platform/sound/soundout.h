// Where played sounds go. The format classes hand the output in force the
// samples of a sound and their format; the default plays nothing until the
// program installs one. No Qt and no game format here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// PCM samples, little-endian, the channels of a frame interleaved: 8-bit
// samples unsigned, 16- and 32-bit ones signed.
struct TSoundSamples {
  uint32_t SampleRate = 0;  // frames per second
  uint16_t Channels = 0;
  uint16_t BitsPerSample = 0;
  std::vector<uint8_t> Data;

  bool operator==(const TSoundSamples&) const = default;
};

class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  // Plays the samples and returns when they have ended. Returns why they
  // cannot be played ("its sample rate is 0 Hz"), or an empty text: they
  // played, there were none, or there is no audio device to play them on.
  virtual std::string Play(const TSoundSamples& Sound) = 0;
};

// The output in force. SetSoundOutput(nullptr) restores the silent default;
// the caller keeps ownership of what it installs.
TSoundOutput& SoundOutput();
void SetSoundOutput(TSoundOutput* Output);
