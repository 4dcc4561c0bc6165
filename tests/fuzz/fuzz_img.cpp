// IMG archives of both versions: open, then a program of edits (add,
// duplicate, delete, rename, replace, rebuild, extract), each followed by a
// look at the files as they are on disk, read here without the archive
// classes. After every edit the entries hold exactly what the edit leaves
// them: an untouched entry keeps every byte it had; bytes an entry claims
// past the end of the file may only become zero; an added entry shares no
// sector with another record; a refused edit leaves files and object as
// they were; the object's records are the files' records.
//
// Input: an op program (up to 8 ops), then for version 2 the archive file;
// for version 1 a u16-counted .dir file and then the .img file.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <type_traits>

#include "fuzzcheck.h"
#include "img.h"

namespace fuzz {
namespace {

constexpr int64_t kSector = IMG_SECTOR;
constexpr size_t kMaxOps = 8;
constexpr int16_t kGone = -1;  // past the end of the file: zero once the file reaches it
constexpr int16_t kAny = -2;   // rewritten by the directory the entry lies in

enum TImgOp { opAdd, opDuplicate, opDelete, opRename, opReplace, opRebuild, opExtract, opCount };

struct TRec {
  uint32_t Offset = 0, Size = 0;
  uint8_t Name[IMG_NAME_LEN] = {};
};

// The archive as its files hold it.
struct TView {
  Bytes Data;  // the data file; for version 2 the whole archive
  Bytes Dir;   // version 1: the .dir file
  uint32_t StoredCount = 0;
  std::vector<TRec> Recs;

  int64_t Start(size_t I) const { return int64_t(Recs[I].Offset) * kSector; }
  int64_t Claimed(size_t I) const { return int64_t(Recs[I].Size) * kSector; }
  // The bytes of the entry's sectors that the file holds.
  Bytes Readable(size_t I) const {
    const int64_t S = Start(I), N = std::clamp<int64_t>(int64_t(Data.size()) - S, 0, Claimed(I));
    return N > 0 ? Bytes(Data.begin() + S, Data.begin() + S + N) : Bytes();
  }
};

// What an entry must hold: its name, its size and, per byte of its sectors,
// a value, kGone or kAny (positions past B count as kGone).
struct TExpect {
  uint8_t Name[IMG_NAME_LEN] = {};
  uint32_t Size = 0;
  std::vector<int16_t> B;
};

int64_t RecordPos(int64_t Slot) { return 8 + int64_t(IMG_RECORD) * Slot; }
int64_t SectorsFor(int64_t Bytes) { return (Bytes + kSector - 1) / kSector; }

std::string Field(const uint8_t* Name) {
  size_t N = 0;
  while (N < IMG_NAME_LEN && Name[N]) ++N;
  return std::string(reinterpret_cast<const char*>(Name), N);
}

void SetName(uint8_t* Field, const std::string& Name) {
  std::memset(Field, 0, IMG_NAME_LEN);
  std::memcpy(Field, Name.data(), std::min<size_t>(Name.size(), IMG_NAME_LEN));
}

TView ReadView(bool V2, const std::string& ImgPath, const std::string& DirPath) {
  TView V;
  V.Data = ReadWholeFile(ImgPath);
  const uint8_t* Recs = nullptr;
  size_t N = 0;
  if (V2) {
    if (V.Data.size() >= 8) {
      V.StoredCount = Get32(V.Data.data() + 4);
      N = std::min<size_t>(V.StoredCount, (V.Data.size() - 8) / IMG_RECORD);
      Recs = V.Data.data() + 8;
    }
  } else {
    V.Dir = ReadWholeFile(DirPath);
    N = V.Dir.size() / IMG_RECORD;
    Recs = V.Dir.data();
    V.StoredCount = static_cast<uint32_t>(N);
  }
  for (size_t I = 0; I < N; ++I) {
    TRec R;
    R.Offset = Get32(Recs + I * IMG_RECORD);
    R.Size = Get32(Recs + I * IMG_RECORD + 4);
    std::memcpy(R.Name, Recs + I * IMG_RECORD + 8, IMG_NAME_LEN);
    V.Recs.push_back(R);
  }
  return V;
}

std::vector<TExpect> ExpectFromView(const TView& V) {
  std::vector<TExpect> E(V.Recs.size());
  for (size_t I = 0; I < V.Recs.size(); ++I) {
    std::memcpy(E[I].Name, V.Recs[I].Name, IMG_NAME_LEN);
    E[I].Size = V.Recs[I].Size;
    const Bytes R = V.Readable(I);
    E[I].B.assign(R.begin(), R.end());
  }
  return E;
}

bool FullyKnown(const TExpect& E) {
  if (int64_t(E.B.size()) < int64_t(E.Size) * kSector) return false;
  return std::none_of(E.B.begin(), E.B.end(), [](int16_t V) { return V < 0; });
}

// Checks that the bytes Now of entry I (the readable part of its sectors)
// are what E says.
void CompareData(const TExpect& E, const Bytes& Now, size_t I, const char* Op) {
  const size_t N = std::max(E.B.size(), Now.size());
  for (size_t K = 0; K < N; ++K) {
    const int16_t Want = K < E.B.size() ? E.B[K] : kGone;
    if (K < Now.size() ? (Want < 0 || Now[K] == Want) && (Want != kGone || Now[K] == 0)
                       : (Want == kGone || Want == kAny))
      continue;
    const std::string Where = std::string(Op) + ": entry " + std::to_string(I) + " \"" + Field(E.Name) +
                              "\", byte " + std::to_string(K);
    if (K < Now.size()) {
      FUZZ_CHECK(Want < 0 || Now[K] == Want, std::string(Op) + " changed the data of an entry it did not write",
                 Where + " was " + std::to_string(Want) + ", is " + std::to_string(Now[K]));
      FUZZ_CHECK(Want != kGone || Now[K] == 0,
                 std::string(Op) + " put data into sectors another entry claims past the end of the file",
                 Where + " is " + std::to_string(Now[K]));
    } else {
      FUZZ_CHECK(Want == kGone || Want == kAny, std::string(Op) + " lost bytes of an entry (the file was cut)",
                 Where + " is gone; the entry has " + std::to_string(Now.size()) + " bytes now");
    }
  }
}

void CompareAll(const std::vector<TExpect>& Want, const TView& V, const char* Op) {
  FUZZ_CHECK(Want.size() == V.Recs.size(), std::string(Op) + " left a wrong number of entries",
             "want " + std::to_string(Want.size()) + ", the file holds " + std::to_string(V.Recs.size()));
  for (size_t I = 0; I < Want.size(); ++I) {
    FUZZ_CHECK(std::memcmp(Want[I].Name, V.Recs[I].Name, IMG_NAME_LEN) == 0,
               std::string(Op) + " left an entry with a wrong name",
               "entry " + std::to_string(I) + ": want \"" + Field(Want[I].Name) + "\", file \"" +
                   Field(V.Recs[I].Name) + "\"");
    FUZZ_CHECK(Want[I].Size == V.Recs[I].Size, std::string(Op) + " left an entry with a wrong size",
               "entry " + std::to_string(I) + ": want " + std::to_string(Want[I].Size) + " sectors, file " +
                   std::to_string(V.Recs[I].Size));
    CompareData(Want[I], V.Readable(I), I, Op);
  }
}

// Positions of the entries' bytes (at their places in V) inside [From, To)
// of the data file become kAny.
void AllowChange(std::vector<TExpect>& E, const TView& V, int64_t From, int64_t To) {
  for (size_t I = 0; I < E.size() && I < V.Recs.size(); ++I) {
    const int64_t S = V.Start(I), End = S + int64_t(E[I].Size) * kSector;
    const int64_t A = std::max(S, From), B = std::min(End, To);
    for (int64_t P = A; P < B; ++P) {
      const size_t K = size_t(P - S);
      if (E[I].B.size() <= K) E[I].B.resize(K + 1, kGone);
      E[I].B[K] = kAny;
    }
  }
}

// Src written at byte Pos of the data file lands in every entry (at its
// place in V) whose sectors hold that range.
void Overlay(std::vector<TExpect>& E, const TView& V, int64_t Pos, const Bytes& Src, size_t Skip) {
  for (size_t I = 0; I < E.size(); ++I) {
    if (I == Skip || E[I].Size == 0) continue;
    const int64_t S = V.Start(I), End = S + int64_t(E[I].Size) * kSector;
    const int64_t A = std::max(S, Pos), B = std::min(End, Pos + int64_t(Src.size()));
    for (int64_t P = A; P < B; ++P) {
      const size_t K = size_t(P - S);
      if (E[I].B.size() <= K) E[I].B.resize(K + 1, kGone);
      E[I].B[K] = Src[size_t(P - Pos)];
    }
  }
}

bool Intersect(const TView& V, size_t I, size_t J) {
  if (V.Recs[I].Size == 0 || V.Recs[J].Size == 0) return false;
  return V.Start(I) < V.Start(J) + V.Claimed(J) && V.Start(J) < V.Start(I) + V.Claimed(I);
}

std::set<std::pair<size_t, size_t>> SharedSectors(const TView& V) {
  std::set<std::pair<size_t, size_t>> S;
  for (size_t I = 0; I < V.Recs.size(); ++I)
    for (size_t J = I + 1; J < V.Recs.size(); ++J)
      if (Intersect(V, I, J)) S.insert({I, J});
  return S;
}

std::string NameFor(uint8_t A, uint8_t B) {
  switch (B % 4) {
    case 0: return "abcdefghijklmnopqrstuvwxyz0123";  // longer than the field
    case 1: return "model" + std::to_string(A) + ".dff";
    case 2: return std::string(IMG_NAME_LEN, char('a' + A % 26));  // fills the field, no NUL
    default: return "t" + std::to_string(A) + ".txd";
  }
}

template <bool V2>
class TImgRun {
 public:
  using TArc = std::conditional_t<V2, TIMGV2Archive, TIMGArchive>;

  TImgRun(const std::string& Img, const std::string& Dir) : Img_(Img), Dir_(Dir) {}

  bool Open() {
    try {
      Arc_ = std::make_unique<TArc>(Img_, false);
    } catch (const Exception&) {
      return false;
    }
    CheckObject(View(), "open");
    return true;
  }

  void Step(const TOp& O) {
    const size_t N = Arc_->Entries.size();
    const TImgOp Kind = TImgOp(O.Code % opCount);
    if (N == 0 && Kind != opAdd && Kind != opRebuild && Kind != opDelete) return;
    const TView Before = View();
    const std::vector<TIMGEntry> ObjBefore = Arc_->Entries;
    const size_t I = N ? O.A % N : 0;
    switch (Kind) {
      case opAdd: {
        const Bytes Src = Pattern(O.Arg16() % (3 * kSector + 5), O.A * 7u + O.B);
        const std::string Name = NameFor(O.A, O.C);
        if (!Try([&] {
              TMemoryStream M(Src);
              Arc_->AddFile(Name, M);
            }, Before, ObjBefore, "add"))
          return;
        TExpect New;
        SetName(New.Name, Name);
        New.Size = static_cast<uint32_t>(SectorsFor(int64_t(Src.size())));
        New.B.assign(Src.begin(), Src.end());
        New.B.resize(size_t(New.Size) * kSector, 0);
        CheckAdded(Before, New, "add");
        break;
      }
      case opDuplicate: {
        const std::vector<TExpect> Was = ExpectFromView(Before);
        if (!Try([&] { Arc_->Duplicate(int(I)); }, Before, ObjBefore, "duplicate")) return;
        TExpect New = Was[I];
        SetName(New.Name, Field(Was[I].Name));
        CheckAdded(Before, New, "add");  // a duplicate is an add of the entry's copy
        break;
      }
      case opDelete: {
        const unsigned Mask = unsigned(O.A) << 8 | O.B;
        std::vector<bool> Marked(N, false);
        for (size_t K = 0; K < N && K < 16; ++K) Marked[K] = (Mask >> K) & 1;
        if (!Try([&] {
              for (size_t K = 0; K < N; ++K)
                if (Marked[K]) Arc_->MarkDeleted(int(K));
              Arc_->CommitDeletions();
            }, Before, ObjBefore, "delete"))
          return;
        const std::vector<TExpect> Was = ExpectFromView(Before);
        std::vector<TExpect> Want;
        for (size_t K = 0; K < N; ++K)
          if (!Marked[K]) Want.push_back(Was[K]);
        const TView After = View();
        if (V2) AllowChange(Want, After, 4, RecordPos(int64_t(Want.size())));
        CompareAll(Want, After, "delete");
        break;
      }
      case opRename: {
        const std::string Name = NameFor(O.B, O.C);
        if (!Try([&] { Arc_->Rename(int(I), Name); }, Before, ObjBefore, "rename")) return;
        std::vector<TExpect> Want = ExpectFromView(Before);
        SetName(Want[I].Name, Name);
        const TView After = View();
        if (V2) AllowChange(Want, After, RecordPos(int64_t(I)), RecordPos(int64_t(I) + 1));
        CompareAll(Want, After, "rename");
        break;
      }
      case opReplace: {
        const int64_t Claimed = Before.Claimed(I);
        const Bytes Src = Pattern(O.Arg16() % size_t(std::min<int64_t>(Claimed + kSector + 1, 1 << 16)), O.C);
        bool Replaced = false;
        if (!Try([&] {
              TMemoryStream M(Src);
              if constexpr (V2) {
                Replaced = Arc_->ReplaceInPlace(int(I), M);
              } else {
                Arc_->ReplaceInPlace(int(I), M);  // version 1 tells nothing
                Replaced = int64_t(Src.size()) < Claimed;
              }
            }, Before, ObjBefore, "replace"))
          return;
        const TView After = View();
        FUZZ_CHECK(Replaced == (int64_t(Src.size()) < Claimed),
                   "replace reported a result that does not fit the source size",
                   "source " + std::to_string(Src.size()) + " bytes, entry " + std::to_string(Claimed));
        if (!Replaced) {
          FUZZ_CHECK(After.Data == Before.Data && After.Dir == Before.Dir, "a replace that did nothing changed the files",
                     DiffText(Before.Data, After.Data));
          CheckObject(After, "replace");
          break;
        }
        std::vector<TExpect> Want = ExpectFromView(Before);
        TExpect& E = Want[I];
        E.Size = static_cast<uint32_t>(SectorsFor(int64_t(Src.size())));
        E.B.resize(std::max(E.B.size(), Src.size()), kGone);
        for (size_t K = 0; K < Src.size(); ++K) E.B[K] = Src[K];
        E.B.resize(std::min<size_t>(E.B.size(), size_t(E.Size) * kSector));
        // Entries that shared the written sectors before take the new bytes.
        Overlay(Want, Before, Before.Start(I), Src, I);
        if (V2) AllowChange(Want, After, RecordPos(int64_t(I)), RecordPos(int64_t(I) + 1));
        CompareAll(Want, After, "replace");
        break;
      }
      case opRebuild: {
        if (!Try([&] { Arc_->Rebuild(); }, Before, ObjBefore, "rebuild")) return;
        const TView After = View();
        CompareAll(ExpectFromView(Before), After, "rebuild");
        const auto Was = SharedSectors(Before), Now = SharedSectors(After);
        for (const auto& P : Now)
          FUZZ_CHECK(Was.count(P), "rebuild put two entries on the same sectors",
                     "entries " + std::to_string(P.first) + " and " + std::to_string(P.second));
        CheckCompact(After);
        break;
      }
      case opExtract: {
        const std::vector<TExpect> Want = ExpectFromView(Before);
        for (size_t K = 0; K < N; ++K) {
          TMemoryStream M;
          bool Ok = true;
          try {
            Arc_->ExtractToStream(int(K), M);
          } catch (const Exception&) {
            Ok = false;
          }
          FUZZ_CHECK(Ok || !FullyKnown(Want[K]), "extract refused an entry whose sectors the file holds",
                     "entry " + std::to_string(K));
          if (Ok) {
            FUZZ_CHECK(M.GetSize() <= int64_t(Want[K].Size) * kSector, "extract gave more than the entry's sectors",
                       std::to_string(M.GetSize()) + " bytes");
            FUZZ_CHECK(!FullyKnown(Want[K]) || M.GetSize() == int64_t(Want[K].Size) * kSector,
                       "extract gave less than the entry's sectors", std::to_string(M.GetSize()) + " bytes");
            CompareData(Want[K], M.Bytes(), K, "extract");
          }
        }
        const TView After = View();
        FUZZ_CHECK(After.Data == Before.Data && After.Dir == Before.Dir, "extract changed the archive",
                   DiffText(Before.Data, After.Data));
        CheckObject(After, "extract");
        break;
      }
      default:
        break;
    }
  }

  // The files reopened by a new object hold what the last view says.
  void Reopen() {
    Arc_.reset();
    const TView V = View();
    try {
      Arc_ = std::make_unique<TArc>(Img_, false);
    } catch (const Exception& E) {
      Fail("an archive the edits left no longer opens", E.Message());
    }
    CheckObject(V, "reopen");
  }

 private:
  TView View() const { return ReadView(V2, Img_, Dir_); }

  // Runs an edit; a refusal must leave files and object as they were.
  template <class F>
  bool Try(F&& Edit, const TView& Before, const std::vector<TIMGEntry>& ObjBefore, const char* Op) {
    const int32_t CountBefore = CountOf();
    try {
      Edit();
      return true;
    } catch (const Exception& E) {
      const TView After = View();
      FUZZ_CHECK(After.Data == Before.Data, std::string("a refused ") + Op + " changed the archive's data file",
                 E.Message() + "; " + DiffText(Before.Data, After.Data));
      FUZZ_CHECK(After.Dir == Before.Dir, std::string("a refused ") + Op + " changed the .dir file",
                 E.Message() + "; " + DiffText(Before.Dir, After.Dir));
      bool Same = ObjBefore.size() == Arc_->Entries.size() && CountBefore == CountOf();
      for (size_t K = 0; Same && K < ObjBefore.size(); ++K) {
        const TIMGEntry &A = ObjBefore[K], &B = Arc_->Entries[K];
        Same = A.Offset == B.Offset && A.Size == B.Size && A.Index == B.Index && A.Deleted == B.Deleted &&
               std::memcmp(A.Name, B.Name, IMG_NAME_LEN) == 0;
      }
      // Marks set by a refused commit of deletions may stay; nothing else may.
      if (!Same && std::string(Op) == "delete") {
        Same = ObjBefore.size() == Arc_->Entries.size();
        for (size_t K = 0; Same && K < ObjBefore.size(); ++K)
          Same = ObjBefore[K].Offset == Arc_->Entries[K].Offset && ObjBefore[K].Size == Arc_->Entries[K].Size;
      }
      FUZZ_CHECK(Same, std::string("a refused ") + Op + " changed the archive object", E.Message());
      return false;
    }
  }

  int32_t CountOf() const {
    if constexpr (V2) return Arc_->Count;
    else return static_cast<int32_t>(Arc_->Entries.size());
  }

  void CheckObject(const TView& V, const char* Op) {
    const auto& E = Arc_->Entries;
    FUZZ_CHECK(E.size() == V.Recs.size(), std::string(Op) + ": the object and the files list different entries",
               std::to_string(E.size()) + " in memory, " + std::to_string(V.Recs.size()) + " in the files");
    if (V2) {
      FUZZ_CHECK(V.StoredCount == V.Recs.size() && CountOf() == int32_t(E.size()),
                 std::string(Op) + ": the stored entry count does not match the records",
                 "stored " + std::to_string(V.StoredCount) + ", records " + std::to_string(V.Recs.size()) +
                     ", object " + std::to_string(CountOf()));
    }
    for (size_t I = 0; I < E.size(); ++I) {
      const TRec& R = V.Recs[I];
      FUZZ_CHECK(E[I].Offset == R.Offset && E[I].Size == R.Size && std::memcmp(E[I].Name, R.Name, IMG_NAME_LEN) == 0,
                 std::string(Op) + ": a record in memory differs from the one in the files",
                 "entry " + std::to_string(I) + ": memory " + std::to_string(E[I].Offset) + "+" +
                     std::to_string(E[I].Size) + " \"" + E[I].NameStr() + "\", files " + std::to_string(R.Offset) +
                     "+" + std::to_string(R.Size) + " \"" + Field(R.Name) + "\"");
      FUZZ_CHECK(E[I].Index == int32_t(I) && E[I].Deleted == 0,
                 std::string(Op) + ": an entry's slot is not its position, or it is still marked",
                 "entry " + std::to_string(I) + " has slot " + std::to_string(E[I].Index));
    }
  }

  // After an add of New (as the last entry): every other entry as it was,
  // and the new one on sectors of its own.
  void CheckAdded(const TView& Before, const TExpect& New, const char* Op) {
    const TView After = View();
    std::vector<TExpect> Want = ExpectFromView(Before);
    Want.push_back(New);
    CompareAll(Want, After, Op);
    const size_t Last = After.Recs.size() - 1;
    for (size_t J = 0; J < Last; ++J)
      FUZZ_CHECK(!Intersect(After, J, Last), std::string(Op) + " placed the new entry on sectors another record claims",
                 "new entry at sector " + std::to_string(After.Recs[Last].Offset) + "+" +
                     std::to_string(After.Recs[Last].Size) + ", entry " + std::to_string(J) + " at " +
                     std::to_string(After.Recs[J].Offset) + "+" + std::to_string(After.Recs[J].Size));
    if (V2 && New.Size > 0)
      FUZZ_CHECK(After.Start(Last) >= RecordPos(int64_t(After.Recs.size())),
                 std::string(Op) + " placed the new entry inside the directory",
                 "sector " + std::to_string(After.Recs[Last].Offset));
    CheckObject(After, Op);
  }

  // Every sector after the directory up to the end of the file holds data
  // of some entry.
  void CheckCompact(const TView& V) {
    const int64_t First = V2 ? std::max<int64_t>(1, SectorsFor(RecordPos(int64_t(V.Recs.size())))) : 0;
    const int64_t End = SectorsFor(int64_t(V.Data.size()));
    std::vector<std::pair<int64_t, int64_t>> R;
    for (const TRec& E : V.Recs)
      if (E.Size > 0) R.push_back({E.Offset, int64_t(E.Offset) + E.Size});
    std::sort(R.begin(), R.end());
    int64_t At = First;
    for (const auto& [S, E] : R) {
      FUZZ_CHECK(S >= First, "rebuild left an entry inside the directory", "sector " + std::to_string(S));
      FUZZ_CHECK(S <= At, "rebuild left a gap between entries", "sectors " + std::to_string(At) + " to " +
                 std::to_string(S));
      At = std::max(At, E);
    }
    FUZZ_CHECK(At == End, "rebuild left the file longer or shorter than its data",
               "data end at sector " + std::to_string(At) + ", file has " + std::to_string(End));
    CheckObject(V, "rebuild");
  }

  std::string Img_, Dir_;
  std::unique_ptr<TArc> Arc_;
};

template <bool V2>
void RunImg(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const std::vector<TOp> Ops = ReadOps(In, kMaxOps);
  const std::string Img = ScratchPath(V2 ? "v2.img" : "v1.img");
  const std::string Dir = ScratchPath("v1.dir");
  if (V2) {
    WriteWholeFile(Img, In.Rest());
  } else {
    const size_t DirLen = In.U16();
    WriteWholeFile(Dir, In.Take(DirLen));
    WriteWholeFile(Img, In.Rest());
  }
  TImgRun<V2> Run(Img, Dir);
  if (!Run.Open()) return;
  for (const TOp& O : Ops) Run.Step(O);
  Run.Reopen();
}

// ---- seeds

struct TSeedEntry {
  std::string Name;
  uint32_t Sectors;
};

Bytes RecordBytes(uint32_t Offset, uint32_t Size, const std::string& Name) {
  Bytes R;
  Put32(R, Offset);
  Put32(R, Size);
  uint8_t F[IMG_NAME_LEN] = {};
  std::memcpy(F, Name.data(), std::min<size_t>(Name.size(), IMG_NAME_LEN));
  R.insert(R.end(), F, F + IMG_NAME_LEN);
  return R;
}

// A version-2 archive with the entries back to back after the directory.
Bytes MakeV2(const std::vector<TSeedEntry>& List) {
  const int64_t DirEnd = RecordPos(int64_t(List.size()));
  uint32_t Next = static_cast<uint32_t>(std::max<int64_t>(1, SectorsFor(DirEnd)));
  Bytes B = {'V', 'E', 'R', '2'};
  Put32(B, static_cast<uint32_t>(List.size()));
  Bytes Data;
  for (size_t I = 0; I < List.size(); ++I) {
    const Bytes R = RecordBytes(Next, List[I].Sectors, List[I].Name);
    B.insert(B.end(), R.begin(), R.end());
    const Bytes D = Pattern(size_t(List[I].Sectors) * kSector, uint32_t(I) + 1);
    Data.insert(Data.end(), D.begin(), D.end());
    Next += List[I].Sectors;
  }
  B.resize(size_t(std::max<int64_t>(1, SectorsFor(DirEnd))) * kSector, 0);
  B.insert(B.end(), Data.begin(), Data.end());
  return B;
}

std::pair<Bytes, Bytes> MakeV1(const std::vector<TSeedEntry>& List) {
  Bytes Dir, Img;
  uint32_t Next = 0;
  for (size_t I = 0; I < List.size(); ++I) {
    const Bytes R = RecordBytes(Next, List[I].Sectors, List[I].Name);
    Dir.insert(Dir.end(), R.begin(), R.end());
    const Bytes D = Pattern(size_t(List[I].Sectors) * kSector, uint32_t(I) + 1);
    Img.insert(Img.end(), D.begin(), D.end());
    Next += List[I].Sectors;
  }
  return {Dir, Img};
}

const std::vector<TSeedEntry> kThree = {{"radar00.txd", 1}, {"empty.dat", 0}, {"car.dff", 2}};

// Programs that touch every edit, one each and some together.
std::vector<std::pair<std::string, std::vector<TOp>>> Programs() {
  return {
      {"none", {}},
      {"add", {{opAdd, 1, 0x13, 0x88}}},
      {"add-empty", {{opAdd, 2, 0, 3}}},
      {"duplicate", {{opDuplicate, 0, 0, 0}}},
      {"delete-middle", {{opDelete, 0, 0x02, 0}}},
      {"rename", {{opRename, 2, 5, 1}}},
      {"replace-shorter", {{opReplace, 2, 0x08, 0x01}}},
      {"replace-exact", {{opReplace, 0, 0x08, 0x00}}},
      {"rebuild", {{opRebuild, 0, 0, 0}}},
      {"extract", {{opExtract, 0, 0, 0}}},
      {"mixed", {{opAdd, 3, 0x10, 0x00}, {opDelete, 0, 0x01, 0}, {opRebuild, 0, 0, 0}, {opExtract, 0, 0, 0},
                 {opDuplicate, 1, 0, 0}, {opRename, 0, 9, 2}}},
  };
}

std::vector<TSeed> ImgSeeds(bool V2) {
  std::vector<TSeed> S;
  std::vector<std::pair<std::string, std::vector<TSeedEntry>>> Layouts = {
      {"new", {}}, {"three", kThree}, {"one", {{"a.col", 1}}}};
  // A directory that runs past sector 0.
  std::vector<TSeedEntry> Many;
  for (int I = 0; I < 70; ++I) Many.push_back({"e" + std::to_string(I), I % 35 == 0 ? 1u : 0u});
  Layouts.push_back({"beyond-sector-0", Many});
  for (const auto& [Layout, Entries] : Layouts)
    for (const auto& [Prog, Ops] : Programs()) {
      if (Layout == "beyond-sector-0" && Prog != "add" && Prog != "rebuild" && Prog != "delete-middle") continue;
      TInputWriter W;
      W.Ops(Ops);
      if (V2) {
        W.Raw(MakeV2(Entries));
      } else {
        auto [Dir, Img] = MakeV1(Entries);
        W.Blob16(Dir).Raw(Img);
      }
      S.push_back({Layout + "-" + Prog, W.Done()});
    }
  // Files made by other tools: names padded with 0xFF after the NUL, an
  // archive whose size is not whole sectors, a record past the end of the
  // file (with edits that stay clear of adding), a trailing partial record.
  {
    Bytes B = MakeV2(kThree);
    std::memset(B.data() + 8 + 8 + 12, 0xFF, 12);
    B.resize(B.size() - 100);
    if (V2) S.push_back({"other-tool", TInputWriter().Ops({{opRename, 0, 1, 3}, {opExtract, 0, 0, 0}}).Raw(B).Done()});
    auto [Dir, Img] = MakeV1(kThree);
    std::memset(Dir.data() + 8 + 12, 0xFF, 12);
    Dir.resize(Dir.size() + 7, 0x41);
    Img.resize(Img.size() - 100);
    if (!V2)
      S.push_back({"other-tool", TInputWriter().Ops({{opRename, 0, 1, 3}, {opExtract, 0, 0, 0}}).Blob16(Dir).Raw(Img).Done()});
  }
  {
    std::vector<TSeedEntry> Past = {{"here.dat", 1}, {"past.dat", 4}};
    Bytes B = MakeV2(Past);
    B.resize(B.size() - 3 * kSector);
    auto [Dir, Img] = MakeV1(Past);
    Img.resize(Img.size() - 3 * kSector);
    const std::vector<TOp> Ops = {{opExtract, 0, 0, 0}, {opRename, 1, 2, 1}, {opReplace, 0, 0x02, 0x00}};
    S.push_back({"record-past-end", V2 ? TInputWriter().Ops(Ops).Raw(B).Done()
                                      : TInputWriter().Ops(Ops).Blob16(Dir).Raw(Img).Done()});
  }
  if (V2) {
    // One entry whose data are the directory sector itself.
    Bytes B = MakeV2({{"self.dat", 1}});
    Put32(B, 8, 0);
    S.push_back({"entry-in-directory", TInputWriter().Ops({{opAdd, 4, 0x04, 0x01}, {opExtract, 0, 0, 0}}).Raw(B).Done()});
  }
  return S;
}

}  // namespace

void Run_img_v2(const uint8_t* Data, size_t Size) { RunImg<true>(Data, Size); }
void Run_img_v1(const uint8_t* Data, size_t Size) { RunImg<false>(Data, Size); }
std::vector<TSeed> Seeds_img_v2() { return ImgSeeds(true); }
std::vector<TSeed> Seeds_img_v1() { return ImgSeeds(false); }

// The known faults, built from their descriptions.
// Two entries whose data start at sector 0 (inside the directory), then an
// add, or a rebuild, both of which first move them out of the directory.
Bytes ImgDirRoomMoveFault(bool Rebuild) {
  Bytes B = MakeV2({{"first.dat", 1}, {"second.dat", 1}});
  Put32(B, 8, 0);
  Put32(B, 8 + 32, 0);
  B.resize(kSector);
  return TInputWriter().Ops({Rebuild ? TOp{opRebuild, 0, 0, 0} : TOp{opAdd, 5, 0x01, 0x01}}).Raw(B).Done();
}

// A record claims sectors past the end of the file; an add (or a duplicate,
// which adds a copy) placed at the file's end lands on them, and a replace
// of one then overwrites the other.
Bytes ImgPastClaimedDataFault(bool V2, bool Duplicate) {
  const TOp First = Duplicate ? TOp{opDuplicate, 1, 0, 0} : TOp{opAdd, 6, 0x08, 0x01};
  const std::vector<TOp> Ops = {First, {opReplace, 1, 0x04, 0x00}};
  const std::vector<TSeedEntry> L = Duplicate ? std::vector<TSeedEntry>{{"claims.dat", 4}, {"copied.dat", 1}}
                                               : std::vector<TSeedEntry>{{"claims.dat", 4}};
  if (V2) {
    Bytes B = MakeV2(L);
    if (Duplicate) {  // the copied entry lies before the one that claims too much
      Put32(B, 8, 2);
      Put32(B, 8 + 32, 1);
    }
    B.resize(3 * kSector);
    return TInputWriter().Ops(Ops).Raw(B).Done();
  }
  auto [Dir, Img] = MakeV1(L);
  Img.resize(kSector);
  return TInputWriter().Ops(Ops).Blob16(Dir).Raw(Img).Done();
}

}  // namespace fuzz
