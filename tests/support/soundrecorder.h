// Sounds handed to the sound output, kept instead of played. The recorder is
// the output in force while it lives.
#pragma once

#include <string>
#include <vector>

#include "soundout.h"

namespace testutil {

class TSoundRecorder : public TSoundOutput {
 public:
  std::vector<TSoundSamples> Played;
  std::string Answer;  // what Play returns: why the output could not play a sound

  TSoundRecorder() { SetSoundOutput(this); }
  ~TSoundRecorder() override { SetSoundOutput(nullptr); }
  std::string Play(const TSoundSamples& Sound) override {
    Played.push_back(Sound);
    return Answer;
  }
};

// Samples as a sound bank hands them to the output: 16-bit mono.
inline TSoundSamples Mono16(uint32_t Rate, std::vector<uint8_t> Data) { return {Rate, 1, 16, std::move(Data)}; }

}  // namespace testutil
