// The audio output: without an audio device, or with an image it cannot
// play, it returns rather than waiting.
#include "qtsoundoutput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "sfx.h"
#include "testutil.h"

namespace {

TEST(QtSoundOutput, ReturnsForEveryImage) {
  int Argc = 1;
  char Name[] = "sound_tests";
  char* Argv[] = {Name, nullptr};
  QCoreApplication App(Argc, Argv);

  std::vector<uint8_t> Wav = MakeWaveHeader(22050, 4410);
  Wav.resize(Wav.size() + 4410);  // 0.1 s of silence
  std::vector<std::vector<uint8_t>> Images = {Wav, MakeWaveHeader(22050, 0), {}, {'R', 'I', 'F', 'F'},
                                              testutil::RandomBytes(100, 1)};
  for (const auto& Image : Images) QtSoundOutput().PlayWave(Image);

  // Through a sound bank with the real output installed.
  testutil::TempDir Dir;
  {
    TSoundArchive Bank(Dir.File("a.raw"), true);
    TMemoryStream M(Wav);
    Bank.AddWave(M);
    SetSoundOutput(&QtSoundOutput());
    Bank.Play(0);
    SetSoundOutput(nullptr);
  }
  SUCCEED();
}

}  // namespace
