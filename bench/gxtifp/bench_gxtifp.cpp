// Load and save times of text tables and animation packages of the size the
// games ship (a few MB each), and the editor's read-back of a whole table.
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
  std::printf("gxt2 %zu bytes, 80000 entries: load %.1f ms, read back all tables %.1f ms, save %.1f ms, %s\n",
              Mixed.size(), Load, Apply, Save, Out.Bytes() == Mixed ? "unchanged" : "CHANGED");

  // A package the size of the games' largest: 300 animations of 30 parts of
  // 40 KRT0 frames.
  TAnimPack P;
  P.Tag = "ANPK";
  P.Name = "man";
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
  TMemoryStream Pk;
  double PSave = Ms([&] { P.SaveToStream(Pk); });
  TAnimPack R;
  double PLoad = Ms([&] {
    TMemoryStream M(Pk.Bytes());
    R.LoadFromStream(M);
  });
  std::printf("ifp %zu bytes, 360000 frames: save %.1f ms (with sorting), load %.1f ms\n", Pk.Bytes().size(), PSave,
              PLoad);

  // Whole saves to disk: a temporary file beside the target, flushed and
  // renamed over it (twice, so the second replaces an existing file).
  std::string Dir = (std::filesystem::temp_directory_path() / "delvbench-XXXXXX").string();
  if (::mkdtemp(Dir.data()) == nullptr) return 1;
  double GFile = 0, PFile = 0;
  for (int Round = 0; Round < 2; ++Round) {
    GFile = Ms([&] { L.SaveToFile(Dir + "/bench.gxt"); });
    PFile = Ms([&] { R.SaveToFile(Dir + "/bench.ifp"); });
  }
  std::printf("save to file over an existing one: gxt2 %.1f ms, ifp %.1f ms\n", GFile, PFile);
  L.Stream.reset();
  std::filesystem::remove_all(Dir);
  return 0;
}
