/*
 * Checks the sound's format, opens a Qt audio sink on the default output device over an in-memory
 * copy of the samples, and blocks in a local event loop until the sound has ended. The loop ends
 * when both the sink's processed time and the wall-clock time reach the sound's duration, when an
 * error other than an underrun occurs, when the sink stops, or when a safety timer fires. The
 * result is empty when there is no application, no samples, no device, or a sink that fails to
 * start; a format the code or the device cannot take gets a reason.
 */
#include "qtsoundoutput.h"

#include <algorithm>
#include <limits>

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

namespace {

std::string ChannelText(uint16_t N) { return std::to_string(N) + (N == 1 ? " channel" : " channels"); }

}  // namespace

std::string TQtSoundOutput::Play(const TSoundSamples& S) {
  // Without an application instance no event loop can run to wait on the sink.
  if (QCoreApplication::instance() == nullptr || S.Data.empty()) return {};
  if (S.SampleRate == 0) return "its sample rate is 0 Hz";
  // QAudioFormat takes the rate as an int, so a larger rate could not be passed on.
  if (S.SampleRate > uint32_t(std::numeric_limits<int>::max()))
    return "its sample rate of " + std::to_string(S.SampleRate) + " Hz is beyond any audio device";
  if (S.Channels == 0) return "it has no channels";
  QAudioFormat::SampleFormat Sf;
  switch (S.BitsPerSample) {
    case 8: Sf = QAudioFormat::UInt8; break;
    case 16: Sf = QAudioFormat::Int16; break;
    case 32: Sf = QAudioFormat::Int32; break;
    default:
      return "it has " + std::to_string(S.BitsPerSample) + " bits per sample, and only sounds of 8, 16 or 32 bits can be played";
  }
  QAudioFormat Format;
  Format.setSampleRate(static_cast<int>(S.SampleRate));
  Format.setChannelCount(S.Channels);
  Format.setSampleFormat(Sf);

  const QAudioDevice Device = QMediaDevices::defaultAudioOutput();
  if (Device.isNull()) return {};
  if (!Device.isFormatSupported(Format))
    return "the audio device does not play " + std::to_string(S.BitsPerSample) + "-bit samples in " +
           ChannelText(S.Channels) + " at " + std::to_string(S.SampleRate) + " Hz";

  // Pcm and Buffer are declared before Sink, so they are destroyed after it and the sink never
  // reads freed data.
  QByteArray Pcm(reinterpret_cast<const char*>(S.Data.data()), static_cast<qsizetype>(S.Data.size()));
  QBuffer Buffer(&Pcm);
  Buffer.open(QIODevice::ReadOnly);
  QAudioSink Sink(Device, Format);
  Sink.start(&Buffer);
  if (Sink.error() != QAudio::NoError || Sink.state() == QAudio::StoppedState) return {};

  // FrameBytes is never zero here: Channels is at least 1 and the width is 8, 16 or 32. For
  // example, 176400 bytes in 2 channels of 16 bits are 44100 frames, which at 44100 Hz give
  // 1000000 microseconds.
  const int64_t FrameBytes = int64_t(S.Channels) * (S.BitsPerSample / 8);
  const qint64 DurationUs = static_cast<qint64>((int64_t(S.Data.size()) / FrameBytes) * 1000000 / S.SampleRate);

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
  // Polling is needed because the sound can end without any state change, and only Check compares
  // the clock with the duration.
  Poll.start(20);
  QTimer Safety;
  Safety.setSingleShot(true);
  QObject::connect(&Safety, &QTimer::timeout, &Loop, &QEventLoop::quit);
  // The sound's length plus two seconds, capped at one hour so the value fits an int: a 1 s sound
  // gives 3000 ms.
  Safety.start(static_cast<int>(std::min<qint64>(DurationUs / 1000 + 2000, 3600 * 1000)));
  // Like the synchronous system call, the window takes no input meanwhile.
  Loop.exec(QEventLoop::ExcludeUserInputEvents);
  Sink.stop();
  return {};
}

TQtSoundOutput& QtSoundOutput() {
  static TQtSoundOutput Output;
  return Output;
}
