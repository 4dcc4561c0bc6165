// COL collision archives: open, then a program of edits (add, duplicate,
// delete, rename, replace, extract). The chunks are bytes the archive never
// interprets, so the whole file after each edit is known: the chunks it did
// not touch keep their bytes and places relative to each other, and the
// bytes after the listed chunks stay behind them. The object lists what a
// scan of the file (made here) lists; a refused edit changes nothing. A
// file whose only chunk runs past its end, and only such a file, is refused
// at open, also after edits that leave one.
//
// Input: an op program (up to 8 ops), then the archive.
#include <algorithm>
#include <cstring>
#include <memory>

#include "coll.h"
#include "fuzzcheck.h"

namespace fuzz {
namespace {

constexpr size_t kMaxOps = 8;

enum TColOp { opAdd, opDuplicate, opDelete, opRename, opReplace, opExtract, opCount };

struct TChunk {
  int64_t Offset, Length;
};

struct TScan {
  std::vector<TChunk> Chunks;
  int64_t Stop = -1;  // where a chunk would start with a 0 byte
  int64_t AppendPos(const Bytes& F) const { return Stop >= 0 ? Stop : int64_t(F.size()); }
};

// The chunks from byte 0 on, up to the first that starts with 0 or the end
// of the file; a chunk that runs past the end is listed and ends the scan.
TScan Scan(const Bytes& F) {
  TScan S;
  int64_t Pos = 0;
  const int64_t Size = int64_t(F.size());
  while (Pos < Size) {
    if (F[size_t(Pos)] == 0) {
      S.Stop = Pos;
      break;
    }
    uint8_t Head[8] = {};
    std::memcpy(Head, &F[size_t(Pos)], size_t(std::min<int64_t>(8, Size - Pos)));
    const int64_t Len = int64_t(Get32(Head + 4)) + 8;
    S.Chunks.push_back({Pos, Len});
    if (Pos + Len > Size) break;
    Pos += Len;
  }
  return S;
}

// A file whose only chunk runs past its end holds no chunk at all: it is
// refused at open.
bool Unreadable(const Bytes& F) {
  const TScan S = Scan(F);
  return S.Chunks.size() == 1 && S.Chunks[0].Offset + S.Chunks[0].Length > int64_t(F.size());
}

Bytes Splice(const Bytes& F, int64_t From, int64_t To, const Bytes& Insert) {
  Bytes R(F.begin(), F.begin() + From);
  R.insert(R.end(), Insert.begin(), Insert.end());
  R.insert(R.end(), F.begin() + To, F.end());
  return R;
}

// A chunk for adding and replacing; some of them damaged.
Bytes MakeChunk(uint8_t A, uint8_t B, uint8_t C) {
  static const char* const Tags[] = {"COLL", "COL2", "COL3"};
  const uint32_t Body = 24 + uint32_t(C % 64) * 4;
  Bytes K(Tags[B % 3], Tags[B % 3] + 4);
  Put32(K, (B & 0x40) ? Body + 16 : Body);
  const std::string Name = "col" + std::to_string(A);
  for (int I = 0; I < COL_NAME_LEN; ++I) K.push_back(I < int(Name.size()) ? uint8_t(Name[size_t(I)]) : 0);
  Put32(K, A);
  const Bytes Rest = Pattern(Body - 24, A * 5u + C);
  K.insert(K.end(), Rest.begin(), Rest.end());
  if (B & 0x80) K[0] = 0;
  return K;
}

class TColRun {
 public:
  explicit TColRun(const std::string& Path) : Path_(Path) {}

  bool Open() { return OpenAs("open"); }

  void Step(const TOp& O) {
    const Bytes F = ReadWholeFile(Path_);
    const TScan S = Scan(F);
    const size_t N = Col_->Entries.size();
    const TColOp Kind = TColOp(O.Code % opCount);
    if (N == 0 && Kind != opAdd) return;
    const size_t I = N ? O.A % N : 0;
    const TChunk C = N ? S.Chunks.at(I) : TChunk{0, 0};
    const bool Whole = C.Offset + C.Length <= int64_t(F.size());
    const int64_t P = S.AppendPos(F);
    switch (Kind) {
      case opAdd: {
        const Bytes Src = MakeChunk(O.A, O.B, O.C);
        Edit([&] {
          TMemoryStream M(Src);
          Col_->AddChunk(M);
        }, F, Splice(F, P, P, Src), true, "add");
        break;
      }
      case opDuplicate:
        Edit([&] { Col_->Duplicate(int(I)); }, F,
             Whole ? Splice(F, P, P, Bytes(F.begin() + C.Offset, F.begin() + C.Offset + C.Length)) : F, Whole,
             "duplicate");
        break;
      case opDelete:
        Edit([&] { Col_->Delete(int(I)); }, F, Whole ? Splice(F, C.Offset, C.Offset + C.Length, {}) : F, Whole,
             "delete");
        break;
      case opRename: {
        const std::string Name = O.B & 1 ? std::string(25, char('a' + O.C % 26)) : "r" + std::to_string(O.C);
        Bytes Want = F;
        if (C.Offset + 8 + COL_NAME_LEN <= int64_t(F.size()))
          for (int K = 0; K < COL_NAME_LEN; ++K)
            Want[size_t(C.Offset + 8 + K)] = K < int(Name.size()) ? uint8_t(Name[size_t(K)]) : 0;
        Edit([&] { Col_->Rename(int(I), Name); }, F, Want, C.Offset + 8 + COL_NAME_LEN <= int64_t(F.size()),
             "rename");
        break;
      }
      case opReplace: {
        const Bytes Src = MakeChunk(O.B, O.C, O.A);
        Edit([&] {
          TMemoryStream M(Src);
          Col_->Replace(int(I), M);
        }, F, Whole ? Splice(F, C.Offset, C.Offset + C.Length, Src) : F, Whole, "replace");
        break;
      }
      case opExtract:
        for (size_t K = 0; K < N; ++K) {
          const TChunk X = S.Chunks[K];
          const bool In = X.Offset + X.Length <= int64_t(F.size());
          TMemoryStream M;
          bool Ok = true;
          try {
            Col_->ExtractToStream(int(K), M);
          } catch (const Exception&) {
            Ok = false;
          }
          FUZZ_CHECK(Ok || !In, "extract refused a chunk the file holds", "chunk " + std::to_string(K));
          if (Ok)
            FUZZ_CHECK(In && M.Bytes() == Bytes(F.begin() + X.Offset, F.begin() + X.Offset + X.Length),
                       "extract gave other bytes than the chunk's", "chunk " + std::to_string(K));
        }
        FUZZ_CHECK(ReadWholeFile(Path_) == F, "extract changed the archive", "");
        break;
      default:
        break;
    }
  }

  // A new object on the file lists what the scan lists.
  void Reopen() {
    Col_.reset();
    OpenAs("reopen");
  }

 private:
  // Opens the file: refused exactly when it holds no chunk that lies in it,
  // and then the file stays as it was.
  bool OpenAs(const char* Op) {
    const Bytes F = ReadWholeFile(Path_);
    try {
      Col_ = std::make_unique<TCollArchive>(Path_);
    } catch (const Exception& E) {
      FUZZ_CHECK(Unreadable(F), std::string(Op) + ": an archive that holds a whole chunk was refused", E.Message());
      FUZZ_CHECK(ReadWholeFile(Path_) == F, std::string(Op) + ": a refused archive was changed", E.Message());
      return false;
    }
    FUZZ_CHECK(!Unreadable(F), std::string(Op) + ": an archive whose only chunk runs past its end was opened", "");
    CheckObject(Op);
    return true;
  }

  // Runs an edit: done, the file must be Want; refused, the file and the
  // object must be as they were. Possible false: it must be refused.
  template <class F>
  void Edit(F&& Do, const Bytes& Was, const Bytes& Want, bool Possible, const char* Op) {
    const std::vector<TCollEntry> ObjWas = Col_->Entries;
    try {
      Do();
    } catch (const Exception& E) {
      const Bytes Now = ReadWholeFile(Path_);
      FUZZ_CHECK(Now == Was, std::string("a refused ") + Op + " changed the archive",
                 E.Message() + "; " + DiffText(Was, Now));
      bool Same = ObjWas.size() == Col_->Entries.size();
      for (size_t K = 0; Same && K < ObjWas.size(); ++K)
        Same = ObjWas[K].Offset == Col_->Entries[K].Offset &&
               std::memcmp(ObjWas[K].Header, Col_->Entries[K].Header, COL_HEADER) == 0;
      FUZZ_CHECK(Same, std::string("a refused ") + Op + " changed the archive object", E.Message());
      return;
    }
    FUZZ_CHECK(Possible, std::string(Op) + " went ahead on a chunk that runs past the end of the file", "");
    const Bytes Now = ReadWholeFile(Path_);
    FUZZ_CHECK(Now == Want, std::string(Op) + " left other bytes than the chunks it moved", DiffText(Want, Now));
    CheckObject(Op);
  }

  void CheckObject(const char* Op) {
    const Bytes F = ReadWholeFile(Path_);
    const TScan S = Scan(F);
    const auto& E = Col_->Entries;
    FUZZ_CHECK(E.size() == S.Chunks.size(), std::string(Op) + ": the object lists another number of chunks",
               std::to_string(E.size()) + " listed, " + std::to_string(S.Chunks.size()) + " in the file");
    for (size_t I = 0; I < E.size(); ++I) {
      // The copy of the head, as far as it is the chunk's own: beyond a
      // short chunk it holds the next one's start as the last scan saw it.
      const int64_t Off = S.Chunks[I].Offset;
      const size_t Own = size_t(std::min({int64_t(COL_HEADER), int64_t(F.size()) - Off, S.Chunks[I].Length}));
      FUZZ_CHECK(E[I].Offset == Off && E[I].Index == int32_t(I) && std::memcmp(E[I].Header, &F[size_t(Off)], Own) == 0,
                 std::string(Op) + ": a listed chunk is not the file's", "chunk " + std::to_string(I) + " at " +
                 std::to_string(E[I].Offset) + ", the file's at " + std::to_string(Off));
    }
  }

  std::string Path_;
  std::unique_ptr<TCollArchive> Col_;
};

}  // namespace

void Run_col(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const std::vector<TOp> Ops = ReadOps(In, kMaxOps);
  const std::string Path = ScratchPath("in.col");
  WriteWholeFile(Path, In.Rest());
  TColRun Run(Path);
  if (!Run.Open()) return;
  for (const TOp& O : Ops) Run.Step(O);
  Run.Reopen();
}

std::vector<TSeed> Seeds_col() {
  Bytes Three;
  for (uint8_t I = 0; I < 3; ++I) {
    const Bytes K = MakeChunk(I, I, uint8_t(I * 9));
    Three.insert(Three.end(), K.begin(), K.end());
  }
  Bytes Padded = Three;
  Padded.resize(Padded.size() + 300, 0);
  Bytes PastEnd = Three;
  PastEnd.resize(PastEnd.size() - 20);
  const std::vector<std::pair<std::string, Bytes>> Files = {
      {"empty", {}}, {"three", Three}, {"padded", Padded}, {"past-end", PastEnd}};
  const std::vector<std::pair<std::string, std::vector<TOp>>> Programs = {
      {"none", {}},
      {"add", {{opAdd, 7, 1, 4}}},
      {"duplicate", {{opDuplicate, 1, 0, 0}}},
      {"delete", {{opDelete, 0, 0, 0}}},
      {"rename", {{opRename, 1, 1, 3}, {opRename, 2, 0, 5}}},
      {"replace", {{opReplace, 1, 2, 9}}},
      {"extract", {{opExtract, 0, 0, 0}}},
      {"mixed", {{opAdd, 3, 0x02, 1}, {opDelete, 1, 0, 0}, {opDuplicate, 0, 0, 0}, {opReplace, 2, 5, 6},
                 {opExtract, 0, 0, 0}}},
  };
  std::vector<TSeed> S;
  for (const auto& [Name, File] : Files)
    for (const auto& [Prog, Ops] : Programs) S.push_back({Name + "-" + Prog, TInputWriter().Ops(Ops).Raw(File).Done()});
  return S;
}

}  // namespace fuzz
