/*
 * Streams a file from input to output in chunks and XORs every byte with a fixed key on the way;
 * because XOR undoes itself, the same call both encodes and decodes. ConvertAdfFile checks the
 * file names, then passes XorCopy to SaveFileWhole, which supplies the output stream.
 */
#include "adfconvert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "savefile.h"

namespace {

std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

std::string Reason(int Err, const std::string& Fallback) {
  return Err != 0 ? SystemReason(Err) : Fallback;
}

}  // namespace

// The main loop XORs 32 bytes at a time as four 64-bit words whose bytes are all 0x22. It copies
// through memcpy so alignment does not matter. The last bytes, fewer than 32, use kAdfKey one at a
// time.
void XorAdfBytes(uint8_t* Data, size_t N) {
  constexpr uint64_t Key = 0x2222222222222222ull;
  size_t I = 0;
  for (; I + 32 <= N; I += 32) {
    uint64_t W[4];
    std::memcpy(W, Data + I, 32);
    W[0] ^= Key;
    W[1] ^= Key;
    W[2] ^= Key;
    W[3] ^= Key;
    std::memcpy(Data + I, W, 32);
  }
  for (; I < N; ++I) Data[I] ^= kAdfKey;
}

// Reads and writes repeat until each chunk is complete, because a stream may move fewer bytes than
// asked. errno is cleared first, so a failed read with no error code reports how many bytes came
// before the end.
int64_t XorCopy(TStream& In, TStream& Out, int64_t Count, const std::string& InName,
                const std::string& OutName) {
  if (Count <= 0) return 0;
  const int64_t BufSize = std::min(Count, kAdfChunk);
  std::unique_ptr<uint8_t[]> Buf(new uint8_t[static_cast<size_t>(BufSize)]);
  int64_t Done = 0;
  while (Done < Count) {
    const int64_t Want = std::min(BufSize, Count - Done);
    int64_t Got = 0;
    while (Got < Want) {
      errno = 0;
      int64_t N = In.Read(Buf.get() + Got, Want - Got);
      if (N <= 0)
        throw EReadError("Cannot read file " + Quoted(InName) + ": " +
                         Reason(errno, "it ended after " + std::to_string(Done + Got) + " of " +
                                           std::to_string(Count) + " bytes"));
      Got += N;
    }
    XorAdfBytes(Buf.get(), static_cast<size_t>(Want));
    int64_t Put = 0;
    while (Put < Want) {
      errno = 0;
      int64_t N = Out.Write(Buf.get() + Put, Want - Put);
      if (N <= 0) throw EWriteError(OutName, errno);
      Put += N;
    }
    Done += Want;
  }
  return Done;
}

int64_t ConvertAdfFile(const std::string& Input, const std::string& Output) {
  // A missing input returns 0 and creates no output.
  if (!FileExists(Input)) return 0;
  TFileStream In(Input, fmOpenRead);
  if (Output.empty()) throw EFCreateError(Output, "No output file name was given.");
  // Refuses to write onto the same file that is being read.
  if (FileIdentityOf(Output) == In.Identity())
    throw EFCreateError(Output, "It is the input file itself; choose another output file.");
  const int64_t Size = In.GetSize();
  SaveFileWhole(Output, [&](TFileStream& Out) { XorCopy(In, Out, Size, Input, Output); });
  return Size;
}

std::string ExtractFileExt(const std::string& FileName) {
  // Only a dot after the last slash starts an extension. For example, "a.dir/name" has none, so
  // ChangeFileExt appends Ext to it.
  size_t P = FileName.find_last_of("./");
  if (P == std::string::npos || FileName[P] != '.') return std::string();
  return FileName.substr(P);
}

std::string ChangeFileExt(const std::string& FileName, const std::string& Ext) {
  size_t P = FileName.find_last_of("./");
  if (P == std::string::npos || FileName[P] != '.') return FileName + Ext;
  return FileName.substr(0, P) + Ext;
}
