// Random sequences of add, delete, rename, replace, duplicate and rebuild on
// both versions, each step checked against a model by reopening the archive
// from disk: nothing may be lost, no two entries may share a sector, and a
// step that fails leaves the files byte for byte as they were.
// DELV_RANDOM_SEQUENCES sets the number of sequences (the long form: 10000).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "bytebuilder.h"
#include "img.h"
#include "testutil.h"

using Bytes = std::vector<uint8_t>;
using testutil::Put32;

namespace {

// Size of one sector. Record offsets and sizes count sectors of this many bytes, and so does every
// model entry's data length.
constexpr size_t kSector = 2048;

// What one entry must hold after each step, in list order: its stored name of at most 24
// characters, and its data padded to whole sectors.
struct TModelEntry {
  std::string Name;
  Bytes Data;  // the whole sectors; zeros where the file does not reach yet
};

// stStarts is the count of starts, so RunSequence can pick one with a modulo and StartNames can be
// indexed by a TStart.
enum TStart { stEmpty, stThree, stPastEnd, stFullDirectory, stStarts };
const char* const StartNames[] = {"empty", "three entries", "a record past the end", "a full first sector"};

// Writes the start state and returns its model.
std::vector<TModelEntry> WriteStart(bool V2, TStart Start, const std::string& Img, std::mt19937& Rng) {
  // Each pair is a name and a size in sectors, and stEmpty leaves the list empty. With 62 records
  // a version-2 directory ends at byte 8 + 32 * 62 = 1992, and the 64th record would end at 2056,
  // so the second add pushes the directory into sector 1.
  std::vector<std::pair<std::string, uint32_t>> List;
  if (Start == stThree) List = {{"a.dff", 1}, {"b.txd", 2}, {"c.col", 1}};
  if (Start == stPastEnd) List = {{"in.dff", 2}, {"past.txd", 4}};
  if (Start == stFullDirectory)
    for (int i = 0; i < 62; ++i) List.push_back({"f" + std::to_string(i), 1});
  // Version 2 keeps its header and records at the front of the .img, so its data begin at the
  // first whole sector past them. Version 1 keeps its records in the .dir, so its data begin at
  // sector 0.
  const size_t DirEnd = V2 ? 8 + 32 * List.size() : 0;
  size_t First = V2 ? (DirEnd + kSector - 1) / kSector : 0;
  if (V2 && First == 0) First = 1;
  Bytes Dir, Data(First * kSector, 0);
  if (V2) std::memcpy(Data.data(), "VER2", 4), Put32(Data, 4, uint32_t(List.size()));
  std::vector<TModelEntry> Model;
  // Entries lie end to end from the first data sector, so each offset is the running sum of the
  // sizes before it.
  uint32_t Next = uint32_t(First);
  for (size_t i = 0; i < List.size(); ++i) {
    Bytes R(32, 0);
    Put32(R, 0, Next);
    Put32(R, 4, List[i].second);
    std::memcpy(R.data() + 8, List[i].first.data(), List[i].first.size());
    if (V2) std::copy(R.begin(), R.end(), Data.begin() + static_cast<ptrdiff_t>(8 + 32 * i));
    else Dir.insert(Dir.end(), R.begin(), R.end());
    Bytes D = testutil::RandomBytes(List[i].second * kSector, Rng());
    Data.insert(Data.end(), D.begin(), D.end());
    Model.push_back({List[i].first, D});
    Next += List[i].second;
  }
  if (Start == stPastEnd) {
    // The file ends one and a half sectors into the last entry's four.
    const size_t Keep = Data.size() - 2 * kSector - kSector / 2;
    // For version 2 the file is 1 + 2 + 4 = 7 sectors and keeps 4.5 of them; for version 1 it is 6
    // sectors and keeps 3.5.
    Data.resize(Keep);
    Bytes& Last = Model.back().Data;
    // The model zeroes the same 2.5 sectors at the end of the last entry, because Check expects
    // whatever lies past the file's end to read as zeros.
    std::fill(Last.begin() + static_cast<ptrdiff_t>(Last.size() - 2 * kSector - kSector / 2), Last.end(), 0);
  }
  testutil::WriteFile(Img, Data);
  if (!V2) testutil::WriteFile(ImgDirPath(Img), Dir);
  return Model;
}

// One archive of either version behind one set of calls.
struct TArchive {
  // The constructor sets exactly one of the two, and every member dispatches on whether V2 is
  // non-null.
  std::unique_ptr<TIMGV2Archive> V2;
  std::unique_ptr<TIMGArchive> V1;
  TArchive(bool IsV2, const std::string& Img) {
    if (IsV2) V2 = std::make_unique<TIMGV2Archive>(Img, false);
    else V1 = std::make_unique<TIMGArchive>(Img, false);
  }
  int Count() const { return V2 ? V2->GetCount() : V1->GetCount(); }
  TIMGEntry Entry(int I) const {
    TIMGEntry E;
    if (V2) V2->GetEntry(I, E);
    else V1->GetEntry(I, E);
    return E;
  }
  Bytes Held(int I) {
    TMemoryStream M;
    // Passing true asks for what the file holds even when it ends inside the entry's claimed
    // sectors. The plain form raises there, as in the past-the-end start.
    if (V2) V2->ExtractToStream(I, M, true);
    else V1->ExtractToStream(I, M, true);
    return M.Bytes();
  }
  int64_t FileSize() const { return V2 ? V2->Stream->GetSize() : V1->ImgStream->GetSize(); }
};

// Holds the raw bytes of the .img and, for version 1, of the .dir. A copy is taken before each
// step so a failed step can be shown to have changed nothing.
struct TSnapshot {
  Bytes Img, Dir;
  bool operator==(const TSnapshot& O) const { return Img == O.Img && Dir == O.Dir; }
};

TSnapshot Snap(bool V2, const std::string& Img) {
  return {testutil::ReadFile(Img), V2 ? Bytes{} : testutil::ReadFile(ImgDirPath(Img))};
}

// A record holds 24 name bytes, so the model keeps only the first 24 characters.
std::string Name24(const std::string& N) { return N.substr(0, 24); }

// The archive on disk holds what the model says, and no two entries share a sector.
void Check(bool V2, const std::string& Img, const std::vector<TModelEntry>& Model, const std::string& Where) {
  // A fresh object reads the files as they are now on disk. While RunSequence's own object holds
  // them, this one opens read-only, which is enough for reading.
  TArchive A(V2, Img);
  ASSERT_EQ(A.Count(), int(Model.size())) << Where;
  std::vector<std::pair<int64_t, int64_t>> Ranges;
  for (int I = 0; I < A.Count(); ++I) {
    TIMGEntry E = A.Entry(I);
    ASSERT_EQ(E.NameStr(), Model[size_t(I)].Name) << Where << " entry " << I;
    ASSERT_EQ(size_t(E.Size) * kSector, Model[size_t(I)].Data.size()) << Where << " " << E.NameStr();
    Bytes Got = A.Held(I);
    const Bytes& Want = Model[size_t(I)].Data;
    // Got may be shorter than Want only when the file ends inside the entry.
    ASSERT_LE(Got.size(), Want.size());
    ASSERT_TRUE(std::equal(Got.begin(), Got.end(), Want.begin())) << Where << " " << E.NameStr();
    // What lies past the end of the file is still to come as zeros.
    for (size_t K = Got.size(); K < Want.size(); ++K) ASSERT_EQ(Want[K], 0) << Where << " " << E.NameStr();
    // Ranges are in sectors, [Offset, Offset + Size). Entries of size 0 take no space and are left
    // out.
    if (E.Size > 0) Ranges.push_back({E.Offset, int64_t(E.Offset) + E.Size});
  }
  std::sort(Ranges.begin(), Ranges.end());
  // The sectors covered by the header and records, rounded up. For example, 70 records take 8 +
  // 2240 = 2248 bytes, which is two sectors.
  const int64_t DirSectors = V2 ? int64_t((8 + 32 * Model.size() + kSector - 1) / kSector) : 0;
  for (size_t I = 0; I < Ranges.size(); ++I) {
    ASSERT_GE(Ranges[I].first, DirSectors) << Where << ": data inside the directory";
    if (I > 0) {
      // After sorting by start, a start at or past the previous end at every step proves that no
      // two ranges overlap.
      ASSERT_GE(Ranges[I].first, Ranges[I - 1].second) << Where << ": two entries share a sector";
    }
  }
}

// One sequence; a failed check ends it.
void RunSequence(uint32_t Seed, const std::string& Folder) {
  std::mt19937 Rng(Seed);
  // Even seeds test version 2 and odd seeds version 1. Seed / 2 then walks through the starts, so
  // both versions meet every start.
  const bool V2 = Seed % 2 == 0;
  const TStart Start = TStart((Seed / 2) % stStarts);
  const std::string Img = Folder + "/r" + std::to_string(Seed) + ".img";
  std::vector<TModelEntry> Model = WriteStart(V2, Start, Img, Rng);
  auto A = std::make_unique<TArchive>(V2, Img);
  const std::string Head = std::string(V2 ? "v2" : "v1") + ", " + StartNames[Start] + ", seed " + std::to_string(Seed);
  Check(V2, Img, Model, Head + " at the start");
  const int Steps = 20 + int(Rng() % 20);
  for (int Step = 0; Step < Steps; ++Step) {
    // A failed ASSERT only returns from Check, so the loop stops here instead.
    if (::testing::Test::HasFatalFailure()) return;
    const int Op = int(Rng() % 6);
    const int N = int(Model.size());
    // Pick is -1 when the model is empty. Every operation that needs an entry then leaves through
    // continue, which also skips the check and the reopen.
    const int Pick = N > 0 ? int(Rng() % uint32_t(N)) : -1;
    static const char* const OpNames[] = {"add", "delete", "rename", "replace", "duplicate", "rebuild"};
    const std::string Where = Head + ", step " + std::to_string(Step) + " (" + OpNames[Op] + ")";
    const TSnapshot Before = Snap(V2, Img);
    std::vector<TModelEntry> Next = Model;
    try {
      switch (Op) {
        case 0: {
          Bytes Src = testutil::RandomBytes(Rng() % (3 * kSector + 1), Rng());
          // One name in four takes the long form of 22 to 24 characters, which can fill all 24
          // name bytes with no terminating zero.
          std::string Name = "n" + std::to_string(Rng() % 1000) + (Rng() % 4 ? ".dff" : std::string(20, 'x'));
          TMemoryStream M(Src);
          if (A->V2) A->V2->AddFile(Name, M);
          else A->V1->AddFile(Name, M);
          Src.resize((Src.size() + kSector - 1) / kSector * kSector, 0);
          Next.push_back({Name24(Name), Src});
          break;
        }
        case 1: {
          if (N == 0) continue;
          std::vector<int> Gone;
          for (int I = 0; I < N; ++I)
            if (Rng() % 4 == 0 || I == Pick) Gone.push_back(I);
          for (int I : Gone) {
            if (A->V2) A->V2->MarkDeleted(I);
            else A->V1->MarkDeleted(I);
          }
          if (A->V2) A->V2->CommitDeletions();
          else A->V1->CommitDeletions();
          // Erasing from the highest index down keeps the lower indices pointing at the right
          // entries.
          for (auto It = Gone.rbegin(); It != Gone.rend(); ++It) Next.erase(Next.begin() + *It);
          break;
        }
        case 2: {
          if (N == 0) continue;
          std::string Name = "r" + std::to_string(Rng() % 100000) + ".txd";
          if (A->V2) A->V2->Rename(Pick, Name);
          else A->V1->Rename(Pick, Name);
          Next[size_t(Pick)].Name = Name24(Name);
          break;
        }
        case 3: {
          if (N == 0) continue;
          const size_t Room = Model[size_t(Pick)].Data.size();
          // The source is 0 to Room + 1 bytes, so it may be shorter than the room, equal to it, or
          // one byte over.
          Bytes Src = testutil::RandomBytes(Rng() % (Room + 2), Rng());
          TMemoryStream M(Src);
          bool Replaced;
          if (A->V2) {
            Replaced = A->V2->ReplaceInPlace(Pick, M);
          } else {
            A->V1->ReplaceInPlace(Pick, M);
            // The version-1 call returns nothing, so the outcome is taken from the lengths: only a
            // source strictly shorter than the room is written.
            Replaced = Src.size() < Room;
          }
          if (Replaced) {
            // The old bytes behind the new ones stay in the last sector.
            const size_t NewLen = (Src.size() + kSector - 1) / kSector * kSector;
            Bytes D = Src;
            D.insert(D.end(), Model[size_t(Pick)].Data.begin() + static_cast<ptrdiff_t>(Src.size()),
                     Model[size_t(Pick)].Data.begin() + static_cast<ptrdiff_t>(NewLen));
            Next[size_t(Pick)].Data = D;
          }
          break;
        }
        case 4: {
          if (N == 0) continue;
          if (A->V2) A->V2->Duplicate(Pick);
          else A->V1->Duplicate(Pick);
          Next.push_back(Model[size_t(Pick)]);
          break;
        }
        case 5: {
          if (A->V2) A->V2->Rebuild();
          else A->V1->Rebuild();
          break;
        }
      }
    } catch (const Exception& E) {
      // Refused or failed: not a byte changed, and the object goes on.
      ASSERT_TRUE(Snap(V2, Img) == Before) << Where << ": " << E.what();
      Next = Model;
    }
    Model = Next;
    Check(V2, Img, Model, Where);
    // One step in eight the object is dropped and reopened. The reset comes first so the old
    // object lets go of the files; otherwise the new object would open them read-only.
    if (Rng() % 8 == 0) {
      A.reset();
      A = std::make_unique<TArchive>(V2, Img);
    }
  }
}

int Sequences() {
  const char* E = std::getenv("DELV_RANDOM_SEQUENCES");
  // An unset, zero, negative or unparsable value falls back to 160.
  const int N = E ? std::atoi(E) : 0;
  return N > 0 ? N : 160;
}

TEST(ImgRandom, SequencesOfEveryEditLoseNothing) {
  testutil::TempDir T;
  const int N = Sequences();
  for (int S = 0; S < N && !HasFatalFailure(); ++S) {
    RunSequence(uint32_t(S), T.Path());
    // Both names are removed whatever the version; removing a file that does not exist only
    // returns false.
    std::filesystem::remove(T.Path() + "/r" + std::to_string(S) + ".img");
    std::filesystem::remove(T.Path() + "/r" + std::to_string(S) + ".dir");
  }
  if (N != 160) std::printf("%d sequences run\n", N);
}

}  // namespace
