// Load and save times of text tables and animation packages of the size the
// games ship (a few MB each), and the editor's read-back of a whole table.
// Each beside a reference from the same run, with the ratio of the times: a
// load beside the same document built in code, a save to memory beside a
// copy of the same bytes, a save to disk beside the same bytes written to a
// new file and flushed.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "gxt.h"
#include "ifptypes.h"

namespace {

double Ms(const std::function<void()>& F) {
  const auto T0 = std::chrono::steady_clock::now();
  F();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - T0).count();
}

void Line(const char* What, double Ms, const char* RefWhat, double RefMs) {
  std::printf("%-44s %8.1f ms   reference: %-34s %8.1f ms   ratio %6.2f\n", What, Ms, RefWhat, RefMs, Ms / RefMs);
}

// Bytes written to a new file at Path and flushed to the disk, as a plain
// program would write them.
void WriteFlushed(const std::string& Path, const std::vector<uint8_t>& Bytes) {
  const int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (Fd < 0) std::exit(1);
  for (size_t Done = 0; Done < Bytes.size();) {
    const ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N <= 0) std::exit(1);
    Done += size_t(N);
  }
  if (::fsync(Fd) != 0 || ::close(Fd) != 0) std::exit(1);
}

// A copy of Bytes into a memory stream.
double CopyMs(const std::vector<uint8_t>& Bytes) {
  return Ms([&] {
    TMemoryStream M;
    M.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  });
}

}  // namespace

int main() {
  // Layout 2: 200 tables of 400 entries, every text holding 16-bit units
  // with both bytes set (the worst case for the unit pool).
  TGXT2 G;
  for (int T = 0; T < 200; ++T) {
    G.AddTable("T" + std::to_string(T));
    for (int I = 0; I < 400; ++I)
      G.AddEntry(T, "K" + std::to_string(I), 0, "Some text of a mission line number " + std::to_string(I));
  }
  for (auto& Table : G.Tables)
    for (auto& E : Table) {
      E.Units = GxtEncodeText(E.Text);
      for (size_t I = 0; I < E.Units.size(); I += 3) E.Units[I] |= 0x0400;
      E.Text = GxtDecodeUnits(E.Units);
    }
  TMemoryStream Written;
  G.SaveToStream(Written);
  const std::vector<uint8_t> Mixed = Written.Bytes();
  TGXT2 L;
  double Load = 0;
  for (int Round = 0; Round < 3; ++Round)
    Load = Ms([&] {
      TMemoryStream M(Mixed);
      L.LoadFromStream(M);
    });
  double Apply = Ms([&] {
    for (int T = 0; T < L.TableCount; ++T) {
      std::vector<TGXT2Entry> Old = L.Tables[static_cast<size_t>(T)];
      L.ClearTable(T);
      for (const auto& E : Old) L.AddEntry(T, E.KeyStr(), 0, E.Text);
    }
  });
  TMemoryStream Out;
  double Save = Ms([&] { L.SaveToStream(Out); });
  // The same tables built in code from their keys and texts.
  const double Built = Ms([&] {
    TGXT2 B;
    for (int T = 0; T < L.TableCount; ++T) {
      B.AddTable(L.GetTableHeader(T).NameStr());
      for (const auto& E : L.Tables[static_cast<size_t>(T)]) B.AddEntry(T, E.KeyStr(), 0, E.Text, E.Units);
    }
  });
  std::printf("gxt2 %zu bytes, 80000 entries, %s by a save\n", Mixed.size(),
              Out.Bytes() == Mixed ? "unchanged" : "CHANGED");
  Line("load", Load, "the same tables built in code", Built);
  Line("read back all tables", Apply, "the same tables built in code", Built);
  Line("save", Save, "a copy of the same bytes", CopyMs(Mixed));

  // A package the size of the games' largest: 300 animations of 30 parts of
  // 40 KRT0 frames.
  TAnimPack P;
  P.Tag = "ANPK";
  P.Name = "man";
  const double PBuilt = Ms([&] {
    for (int A = 0; A < 300; ++A) {
      TModelAnim* An = P.AddAnim("anim" + std::to_string(A));
      for (int I = 0; I < 30; ++I) {
        TModelPartAnim* Pt = An->AddPart("part" + std::to_string(I));
        Pt->KeyType = "KRT0";
        for (int F = 40; F-- > 0;) {
          auto Fr = std::make_unique<TModelPartAnimFrame>(Pt);
          Fr->SetEuler(0.01f * F, 0.02f * I, 0.03f * A);
          Fr->Time = F / 30.0f;
          Pt->AddFrame(std::move(Fr));
        }
      }
    }
  });
  TMemoryStream Pk;
  double PSave = Ms([&] { P.SaveToStream(Pk); });
  TAnimPack R;
  double PLoad = Ms([&] {
    TMemoryStream M(Pk.Bytes());
    R.LoadFromStream(M);
  });
  std::printf("ifp %zu bytes, 360000 frames\n", Pk.Bytes().size());
  Line("save (with sorting)", PSave, "a copy of the same bytes", CopyMs(Pk.Bytes()));
  Line("load", PLoad, "the same frames built in code", PBuilt);

  // Whole saves to disk: a temporary file beside the target, flushed and
  // renamed over it (twice, so the second replaces an existing file).
  std::string Dir = (std::filesystem::temp_directory_path() / "delvbench-XXXXXX").string();
  if (::mkdtemp(Dir.data()) == nullptr) return 1;
  double GFile = 0, PFile = 0, GPlain = 0, PPlain = 0;
  for (int Round = 0; Round < 2; ++Round) {
    GFile = Ms([&] { L.SaveToFile(Dir + "/bench.gxt"); });
    PFile = Ms([&] { R.SaveToFile(Dir + "/bench.ifp"); });
    GPlain = Ms([&] { WriteFlushed(Dir + "/plain.gxt", Out.Bytes()); });
    PPlain = Ms([&] { WriteFlushed(Dir + "/plain.ifp", Pk.Bytes()); });
  }
  Line("gxt2 saved to a file over an existing one", GFile, "the bytes written and flushed", GPlain);
  Line("ifp saved to a file over an existing one", PFile, "the bytes written and flushed", PPlain);
  L.Stream.reset();
  std::filesystem::remove_all(Dir);
  return 0;
}
