#include "qtsoundoutput.h"

#include <algorithm>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMediaDevices>
#include <QTimer>

#include "sfx.h"
#include "stream.h"

void TQtSoundOutput::PlayWave(const std::vector<uint8_t>& Wav) {
  if (QCoreApplication::instance() == nullptr) return;

  TWaveInfo W;
  try {
    TMemoryStream M(Wav);
    W = ReadWaveInfo(M);
  } catch (const Exception&) {
    return;
  }
  if (W.FormatTag != 1 || W.Channels == 0 || W.SampleRate == 0 || W.DataSize == 0) return;
  QAudioFormat::SampleFormat Sf;
  switch (W.BitsPerSample) {
    case 8: Sf = QAudioFormat::UInt8; break;
    case 16: Sf = QAudioFormat::Int16; break;
    case 32: Sf = QAudioFormat::Int32; break;
    default: return;
  }
  QAudioFormat Format;
  Format.setSampleRate(static_cast<int>(W.SampleRate));
  Format.setChannelCount(W.Channels);
  Format.setSampleFormat(Sf);

  const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
  if (Device.isNull()) return;

  QByteArray Pcm(reinterpret_cast<const char*>(Wav.data() + W.DataPos), static_cast<qsizetype>(W.DataSize));
  QBuffer Buffer(&Pcm);
  Buffer.open(QIODevice::ReadOnly);
  QAudioSink Sink(Device, Format);
  Sink.start(&Buffer);
  if (Sink.error() != QAudio::NoError || Sink.state() == QAudio::StoppedState) return;

  const int64_t FrameBytes = int64_t(W.Channels) * (W.BitsPerSample / 8);
  const qint64 DurationUs = static_cast<qint64>((W.DataSize / FrameBytes) * 1000000 / W.SampleRate);

  // The sink reports data as processed once it has taken it, which is ahead
  // of what is heard: wait for the sound's own duration as well. Running out
  // of data at the end (an underrun) is no reason to stop early.
  QElapsedTimer Clock;
  Clock.start();
  QEventLoop Loop;
  auto Check = [&] {
    const QAudio::Error Err = Sink.error();
    if ((Err != QAudio::NoError && Err != QAudio::UnderrunError) || Sink.state() == QAudio::StoppedState ||
        (Sink.processedUSecs() >= DurationUs && Clock.nsecsElapsed() / 1000 >= DurationUs))
      Loop.quit();
  };
  QObject::connect(&Sink, &QAudioSink::stateChanged, &Loop, Check);
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, Check);
  Poll.start(20);
  QTimer Safety;
  Safety.setSingleShot(true);
  QObject::connect(&Safety, &QTimer::timeout, &Loop, &QEventLoop::quit);
  Safety.start(static_cast<int>(std::min<qint64>(DurationUs / 1000 + 2000, 3600 * 1000)));
  // Like the synchronous system call, the window takes no input meanwhile.
  Loop.exec(QEventLoop::ExcludeUserInputEvents);
  Sink.stop();
}

TQtSoundOutput& QtSoundOutput() {
  static TQtSoundOutput Output;
  return Output;
}
