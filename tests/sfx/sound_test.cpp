// The audio output: samples it cannot play are refused with the reason;
// without an audio device, or with no samples, it returns at once.
#include "qtsoundoutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "sfx.h"
#include "testutil.h"

namespace {

TEST(QtSoundOutput, SaysWhySamplesCannotBePlayedAndReturnsForTheRest) {
  int Argc = 1;
  char Name[] = "sound_tests";
  char* Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);

  const std::vector<uint8_t> Silence(4410, 0);  // 0.1 s at 22050 Hz, 16-bit mono
  const struct {
    TSoundSamples Sound;
    const char* Why;
  } Cases[] = {
      {{22050, 1, 16, Silence}, ""},
      {{22050, 1, 16, {}}, ""},  // nothing to play
      {{8000, 2, 8, Silence}, ""},
      {{0, 1, 16, Silence}, "its sample rate is 0 Hz"},
      {{0x80000000u, 1, 16, Silence}, "its sample rate of 2147483648 Hz is beyond any audio device"},
      {{22050, 0, 16, Silence}, "it has no channels"},
      {{22050, 1, 12, Silence}, "it has 12 bits per sample, and only sounds of 8, 16 or 32 bits can be played"},
      {{22050, 1, 0, Silence}, "it has 0 bits per sample, and only sounds of 8, 16 or 32 bits can be played"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Sound.SampleRate) + " Hz, " + std::to_string(C.Sound.Channels) + " channels, " +
                 std::to_string(C.Sound.BitsPerSample) + " bits");
    const std::string Why = QtSoundOutput().Play(C.Sound);
    // Samples fit to play: an audio device, where there is one, may still refuse their format.
    if (*C.Why == 0 && !C.Sound.Data.empty() && Why.rfind("the audio device does not play ", 0) == 0) continue;
    EXPECT_EQ(Why, C.Why);
  }

  // Through a sound bank with the real output installed; the second sound's
  // record says 0 Hz.
  testutil::TempDir Dir;
  {
    const std::string Raw = Dir.File("a.raw");
    TSoundArchive Bank(Raw, true);
    for (uint32_t Rate : {22050u, 0u}) {
      std::vector<uint8_t> Wav = MakeWaveHeader(Rate, uint32_t(Silence.size()));
      Wav.insert(Wav.end(), Silence.begin(), Silence.end());
      TMemoryStream M(Wav);
      Bank.AddWave(M);
    }
    SetSoundOutput(&QtSoundOutput());
    const std::string Played = Bank.Play(0);
    EXPECT_TRUE(Played.empty() || Played.find("the audio device does not play ") != std::string::npos) << Played;
    EXPECT_EQ(Bank.Play(1), "Sound1.wav of \"" + Raw + "\": its sample rate is 0 Hz");
    SetSoundOutput(nullptr);
  }
}

}  // namespace
