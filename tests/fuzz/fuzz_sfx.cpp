// Sound banks with WAV import: open the .raw/.sdt pair, then a program of
// edits (add a WAV file, replace a sound by one, export every sound). The
// sounds are read here from the two files after every edit: a sound the edit
// did not replace keeps its record values and its samples (bytes it claims
// past the end of the .raw file may only become zero); an added sound holds
// the WAV file's samples on bytes of its own; an export is a WAV header and
// the sound's samples; a refused edit changes nothing.
//
// Input: an op program (up to 6 ops), a u16-counted .sdt file, a u16-counted
// WAV file, then the .raw file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "fuzzcheck.h"
#include "sfx.h"

namespace fuzz {
namespace {

constexpr size_t kMaxOps = 6;
constexpr int16_t kGone = -1;  // past the end of the .raw file
constexpr int16_t kAny = -2;   // shared with the replaced sound

enum TSfxOp { opAddGiven, opAddMade, opReplaceGiven, opReplaceMade, opExport, opCount };

struct TRecord {
  uint32_t Offset = 0, Size = 0, Rate = 0, LoopStart = 0;
  int32_t LoopEnd = 0;
};

struct TBank {
  Bytes Raw, Sdt;
  std::vector<TRecord> Records;  // whole records only

  Bytes Samples(size_t I) const {
    const int64_t S = Records[I].Offset, N = std::clamp<int64_t>(int64_t(Raw.size()) - S, 0, Records[I].Size);
    return N > 0 ? Bytes(Raw.begin() + S, Raw.begin() + S + N) : Bytes();
  }
};

TBank ReadBank(const std::string& Raw, const std::string& Sdt) {
  TBank B;
  B.Raw = ReadWholeFile(Raw);
  B.Sdt = ReadWholeFile(Sdt);
  for (size_t P = 0; P + SDT_RECORD <= B.Sdt.size(); P += SDT_RECORD) {
    const uint8_t* R = &B.Sdt[P];
    B.Records.push_back({Get32(R), Get32(R + 4), Get32(R + 8), Get32(R + 12), int32_t(Get32(R + 16))});
  }
  return B;
}

struct TExpect {
  TRecord Rec;
  bool SameOffset = true;
  std::vector<int16_t> B;
  // Moved down with the tail of a replace: what the sound claims past the
  // end of the file may now hold the tail's old bytes, which the file keeps.
  bool PastEndStale = false;
};

std::vector<TExpect> ExpectFrom(const TBank& Bank) {
  std::vector<TExpect> E(Bank.Records.size());
  for (size_t I = 0; I < E.size(); ++I) {
    E[I].Rec = Bank.Records[I];
    const Bytes S = Bank.Samples(I);
    E[I].B.assign(S.begin(), S.end());
  }
  return E;
}

// Want[I] against record I of Now, and the last of Want against the last
// record when Last is set. A short record the index ended with may have
// been made whole (Extra: at most one more record than Want).
void Compare(const std::vector<TExpect>& Want, const TBank& Now, const char* Op, bool Last, size_t Extra) {
  FUZZ_CHECK(Now.Records.size() >= Want.size() && Now.Records.size() <= Want.size() + Extra,
             std::string(Op) + " left another number of sounds",
             std::to_string(Want.size()) + " wanted, " + std::to_string(Now.Records.size()) + " in the index");
  for (size_t I = 0; I < Want.size(); ++I) {
    const size_t At = Last && I + 1 == Want.size() ? Now.Records.size() - 1 : I;
    const TRecord &W = Want[I].Rec, &R = Now.Records[At];
    const std::string Which = std::string(Op) + ": sound " + std::to_string(I);
    FUZZ_CHECK(W.Size == R.Size && W.Rate == R.Rate && W.LoopStart == R.LoopStart && W.LoopEnd == R.LoopEnd &&
                   (!Want[I].SameOffset || W.Offset == R.Offset),
               std::string(Op) + " changed the record of a sound", Which);
    const Bytes S = Now.Samples(At);
    const size_t N = std::max(S.size(), Want[I].B.size());
    for (size_t K = 0; K < N; ++K) {
      const int16_t E = K < Want[I].B.size() ? Want[I].B[K] : kGone;
      if (K < S.size()) {
        FUZZ_CHECK(E < 0 || S[K] == E, std::string(Op) + " changed the samples of a sound it did not write",
                   Which + ", byte " + std::to_string(K));
        FUZZ_CHECK(E != kGone || S[K] == 0 || Want[I].PastEndStale,
                   std::string(Op) + " put samples into bytes another sound claims past the end of the file",
                   Which + ", byte " + std::to_string(K));
      } else {
        FUZZ_CHECK(E == kGone || E == kAny, std::string(Op) + " lost samples of a sound", Which + ", byte " +
                   std::to_string(K));
      }
    }
  }
}

// A 16-bit mono PCM WAV file; Extra puts a chunk between "fmt " and "data".
Bytes MakeWave(uint32_t Rate, const Bytes& Samples, bool Extra) {
  Bytes W = {'R', 'I', 'F', 'F'};
  Put32(W, 0);
  W.insert(W.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(W, 16);
  Put16(W, 1);
  Put16(W, 1);
  Put32(W, Rate);
  Put32(W, Rate * 2);
  Put16(W, 2);
  Put16(W, 16);
  if (Extra) {
    W.insert(W.end(), {'L', 'I', 'S', 'T'});
    Put32(W, 3);
    W.insert(W.end(), {'a', 'b', 'c', 0});
  }
  W.insert(W.end(), {'d', 'a', 't', 'a'});
  Put32(W, uint32_t(Samples.size()));
  W.insert(W.end(), Samples.begin(), Samples.end());
  Put32(W, 4, uint32_t(W.size() - 8));
  return W;
}

class TSfxRun {
 public:
  TSfxRun(const std::string& Raw, const std::string& Sdt, const Bytes& Wave) : Raw_(Raw), Sdt_(Sdt), Wave_(Wave) {}

  bool Open() {
    try {
      Bank_ = std::make_unique<TSoundArchive>(Raw_, false);
    } catch (const Exception&) {
      return false;
    }
    CheckObject(ReadBank(Raw_, Sdt_), "open");
    return true;
  }

  void Step(const TOp& O) {
    const TBank Before = ReadBank(Raw_, Sdt_);
    // Edits pick whole records; a short last record is the object's reading.
    const size_t N = Before.Records.size();
    const size_t Short = Before.Sdt.size() % SDT_RECORD ? 1 : 0;
    const TSfxOp Kind = TSfxOp(O.Code % opCount);
    const Bytes Made = MakeWave(8000u + O.A * 100u, Pattern(O.Arg16() % 3000, O.A), O.C & 1);
    if (N == 0 && Kind != opAddGiven && Kind != opAddMade) return;
    const size_t I = N ? O.A % N : 0;
    switch (Kind) {
      case opAddGiven:
      case opAddMade: {
        const Bytes& W = Kind == opAddMade ? Made : Wave_;
        TWaveInfo Info;
        try {
          TMemoryStream M(W);
          Info = ReadWaveInfo(M);
        } catch (const Exception&) {
          Info.DataSize = -1;
        }
        if (!Edit([&] {
              TMemoryStream M(W);
              Bank_->AddWave(M);
            }, Before, "add"))
          return;
        FUZZ_CHECK(Info.DataSize >= 0, "add took a WAV file whose chunks do not read", "");
        const TBank After = ReadBank(Raw_, Sdt_);
        std::vector<TExpect> Want = ExpectFrom(Before);
        TExpect New;
        New.Rec = {0, uint32_t(Info.DataSize), Info.SampleRate, 0, -1};
        New.SameOffset = false;
        New.B.assign(W.begin() + Info.DataPos, W.begin() + Info.DataPos + Info.DataSize);
        Want.push_back(New);
        Compare(Want, After, "add", true, Short);
        const size_t Last = After.Records.size() - 1;
        for (size_t J = 0; J < Last; ++J) {
          const TRecord &A = After.Records[J], &B = After.Records[Last];
          FUZZ_CHECK(A.Size == 0 || B.Size == 0 || A.Offset >= uint64_t(B.Offset) + B.Size ||
                         B.Offset >= uint64_t(A.Offset) + A.Size,
                     "add placed the new sound on bytes another sound claims", "sound " + std::to_string(J));
        }
        CheckObject(After, "add");
        break;
      }
      case opReplaceGiven:
      case opReplaceMade: {
        const Bytes& W = Kind == opReplaceMade ? Made : Wave_;
        if (!Edit([&] {
              TMemoryStream M(W);
              Bank_->Replace(int(I), M);
            }, Before, "replace"))
          return;
        FUZZ_CHECK(W.size() >= WAV_HEADER, "replace took a file shorter than a WAV header", "");
        const TBank After = ReadBank(Raw_, Sdt_);
        std::vector<TExpect> Want = ExpectFrom(Before);
        const TRecord Old = Before.Records[I];
        for (size_t J = 0; J < Want.size(); ++J) {
          Want[J].SameOffset = false;  // the sounds behind it move with their samples
          Want[J].PastEndStale = int64_t(W.size()) - WAV_HEADER < int64_t(Old.Size);
          // A sound that shared bytes with it, or held its place inside,
          // takes whatever the new samples leave there.
          const TRecord& R = Before.Records[J];
          const uint64_t REnd = uint64_t(R.Offset) + R.Size, OEnd = uint64_t(Old.Offset) + Old.Size;
          const bool Shared = J != I && R.Size > 0 &&
                              (Old.Size > 0 ? R.Offset < OEnd && Old.Offset < REnd
                                            : R.Offset < Old.Offset && Old.Offset < REnd);
          if (Shared) Want[J].B.assign(size_t(std::min<uint64_t>(R.Size, Before.Raw.size() + W.size())), kAny);
        }
        TExpect& E = Want[I];
        E.Rec = {Old.Offset, uint32_t(W.size() - WAV_HEADER), Get32(&W[24]), 0, -1};
        E.SameOffset = true;
        E.B.assign(W.begin() + WAV_HEADER, W.end());
        Compare(Want, After, "replace", false, Short);
        CheckObject(After, "replace");
        break;
      }
      case opExport:
        for (size_t K = 0; K < N; ++K) {
          const TRecord R = Before.Records[K];
          // A sound of no samples reads nothing, wherever its offset lies.
          const bool In = R.Size == 0 || uint64_t(R.Offset) + R.Size <= Before.Raw.size();
          TMemoryStream M;
          bool Ok = true;
          try {
            Bank_->ExportWave(int(K), M);
          } catch (const Exception&) {
            Ok = false;
          }
          FUZZ_CHECK(Ok || !In, "export refused a sound the file holds", "sound " + std::to_string(K));
          if (!Ok) continue;
          const Bytes& X = M.Bytes();
          if (R.Size == 0 && X.empty()) continue;
          FUZZ_CHECK(In, "export gave a sound that runs past the end of the file", "sound " + std::to_string(K));
          FUZZ_CHECK(X.size() == WAV_HEADER + size_t(R.Size) && std::memcmp(X.data(), "RIFF", 4) == 0 &&
                         Get32(&X[4]) == R.Size + 36 && std::memcmp(&X[8], "WAVEfmt ", 8) == 0 && Get32(&X[16]) == 16 &&
                         Get16(&X[20]) == 1 && Get16(&X[22]) == 1 && Get32(&X[24]) == R.Rate &&
                         Get32(&X[28]) == 2 * R.Rate && Get16(&X[32]) == 2 && Get16(&X[34]) == 16 &&
                         std::memcmp(&X[36], "data", 4) == 0 && Get32(&X[40]) == R.Size,
                     "an exported sound has a wrong WAV header", "sound " + std::to_string(K));
          FUZZ_CHECK(Bytes(X.begin() + WAV_HEADER, X.end()) == Before.Samples(K),
                     "an exported sound holds other samples", "sound " + std::to_string(K));
        }
        {
          const TBank After = ReadBank(Raw_, Sdt_);
          FUZZ_CHECK(After.Raw == Before.Raw && After.Sdt == Before.Sdt, "export changed the bank", "");
        }
        break;
      default:
        break;
    }
  }

  void Reopen() {
    Bank_.reset();
    try {
      Bank_ = std::make_unique<TSoundArchive>(Raw_, false);
    } catch (const Exception& E) {
      Fail("a bank the edits left no longer opens", E.Message());
    }
    CheckObject(ReadBank(Raw_, Sdt_), "reopen");
  }

 private:
  template <class F>
  bool Edit(F&& Do, const TBank& Before, const char* Op) {
    const std::vector<TSoundEntry> ObjWas = Bank_->Entries;
    try {
      Do();
      return true;
    } catch (const Exception& E) {
      const TBank Now = ReadBank(Raw_, Sdt_);
      FUZZ_CHECK(Now.Raw == Before.Raw && Now.Sdt == Before.Sdt, std::string("a refused ") + Op + " changed the bank",
                 E.Message() + "; .raw " + DiffText(Before.Raw, Now.Raw) + "; .sdt " + DiffText(Before.Sdt, Now.Sdt));
      bool Same = ObjWas.size() == Bank_->Entries.size();
      for (size_t K = 0; Same && K < ObjWas.size(); ++K) {
        const TSoundEntry &A = ObjWas[K], &B = Bank_->Entries[K];
        Same = A.Offset == B.Offset && A.Size == B.Size && A.SampleRate == B.SampleRate &&
               A.LoopStart == B.LoopStart && A.LoopEnd == B.LoopEnd;
      }
      FUZZ_CHECK(Same, std::string("a refused ") + Op + " changed the bank object", E.Message());
      return false;
    }
  }

  // The object's whole records are the index file's; a trailing short
  // record, where the file has one, is the object's own reading.
  void CheckObject(const TBank& B, const char* Op) {
    const auto& E = Bank_->Entries;
    const size_t Short = B.Sdt.size() % SDT_RECORD ? 1 : 0;
    FUZZ_CHECK(E.size() == B.Records.size() || E.size() == B.Records.size() + Short,
               std::string(Op) + ": the object lists another number of sounds than the index holds",
               std::to_string(E.size()) + " listed, " + std::to_string(B.Records.size()) + " whole records");
    for (size_t I = 0; I < B.Records.size(); ++I) {
      const TRecord& R = B.Records[I];
      FUZZ_CHECK(E[I].Offset == R.Offset && E[I].Size == R.Size && E[I].SampleRate == R.Rate &&
                     E[I].LoopStart == R.LoopStart && E[I].LoopEnd == R.LoopEnd && E[I].Index == int32_t(I) &&
                     E[I].Name == "Sound" + std::to_string(I) + ".wav",
                 std::string(Op) + ": a sound in memory differs from its record", "sound " + std::to_string(I));
    }
  }

  std::string Raw_, Sdt_;
  Bytes Wave_;
  std::unique_ptr<TSoundArchive> Bank_;
};

}  // namespace

void Run_sfx(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const std::vector<TOp> Ops = ReadOps(In, kMaxOps);
  const Bytes Sdt = In.Take(In.U16());
  const Bytes Wave = In.Take(In.U16());
  const std::string RawPath = ScratchPath("bank.raw"), SdtPath = ScratchPath("bank.sdt");
  WriteWholeFile(SdtPath, Sdt);
  WriteWholeFile(RawPath, In.Rest());
  TSfxRun Run(RawPath, SdtPath, Wave);
  if (!Run.Open()) return;
  for (const TOp& O : Ops) Run.Step(O);
  Run.Reopen();
}

std::vector<TSeed> Seeds_sfx() {
  // Three sounds back to back, as the bank's own add lays them down.
  Bytes Raw, Sdt;
  for (uint32_t I = 0; I < 3; ++I) {
    const Bytes S = Pattern(100 * (I + 1), I);
    Put32(Sdt, uint32_t(Raw.size()));
    Put32(Sdt, uint32_t(S.size()));
    Put32(Sdt, 22050);
    Put32(Sdt, I * 3);
    Put32(Sdt, I == 2 ? 50u : 0xFFFFFFFFu);
    Raw.insert(Raw.end(), S.begin(), S.end());
  }
  const Bytes Wave = MakeWave(11025, Pattern(150, 9), true);
  Bytes ShortSdt = Sdt;
  ShortSdt.resize(ShortSdt.size() - 7);
  const std::vector<std::pair<std::string, std::vector<TOp>>> Programs = {
      {"none", {}},
      {"add-given", {{opAddGiven, 0, 0, 0}}},
      {"add-made", {{opAddMade, 3, 0x01, 0x10}}},
      {"add-header-only", {{opAddMade, 1, 0, 0}}},
      {"replace-shorter", {{opReplaceGiven, 1, 0, 0}}},
      {"replace-longer", {{opReplaceMade, 0, 0x02, 0x00}}},
      {"export", {{opExport, 0, 0, 0}}},
      {"mixed", {{opAddMade, 2, 0, 0x40}, {opReplaceGiven, 2, 0, 0}, {opExport, 0, 0, 0}, {opReplaceMade, 0, 0, 8}}},
  };
  std::vector<TSeed> S;
  for (const auto& [Prog, Ops] : Programs) {
    S.push_back({"three-" + Prog, TInputWriter().Ops(Ops).Blob16(Sdt).Blob16(Wave).Raw(Raw).Done()});
    S.push_back({"empty-" + Prog, TInputWriter().Ops(Ops).Blob16({}).Blob16(Wave).Raw({}).Done()});
  }
  S.push_back({"short-record", TInputWriter().Ops({{opExport, 0, 0, 0}}).Blob16(ShortSdt).Blob16(Wave).Raw(Raw).Done()});
  S.push_back({"not-a-wav", TInputWriter().Ops({{opAddGiven, 0, 0, 0}}).Blob16(Sdt).Blob16(Pattern(60, 1)).Raw(Raw).Done()});
  return S;
}

}  // namespace fuzz
