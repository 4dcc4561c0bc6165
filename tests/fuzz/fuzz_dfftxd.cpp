// The preview's flat texture walk over dictionary bytes, run without a GL
// context. It reads nothing outside the bytes (they lie in a buffer of
// their own size), and what it lists is in them: every level lies inside
// the input right behind its size field (and its palette), the levels of a
// texture follow each other from its header on, a texture's fields are the
// bytes of that header, and the walk stops early only where the bytes do:
// a texture with fewer levels than it claims is the last one listed, and
// while another texture header fits it goes on up to the dictionary's count.
//
// Input: a mode byte. Even: the rest is the dictionary. Odd: a recipe (a
// texture count, four bytes per texture, a byte of dictionary flags and a
// u16 cut) from which a dictionary is built and cut short; the walk must
// then list exactly the textures and levels left whole in it.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "dffTxd.h"
#include "fuzzcheck.h"

namespace fuzz {
namespace {

constexpr size_t kFirst = 28;     // the first texture chunk
constexpr size_t kHeader = 112;   // texture header up to its first level
constexpr size_t kPalette = 1024;
constexpr size_t kExt = 12;       // an Extension header
constexpr uint32_t kExtType = 3;
constexpr size_t kMaxTextures = 4;

// A name field: up to its first NUL, blanks and control bytes off both ends.
std::string FieldText(const uint8_t* P) {
  size_t N = 0;
  while (N < 32 && P[N] != 0) ++N;
  size_t B = 0;
  while (B < N && P[B] <= 32) ++B;
  while (N > B && P[N - 1] <= 32) --N;
  return std::string(reinterpret_cast<const char*>(P) + B, N - B);
}

uint16_t LevelSide(uint16_t Side, size_t Level) { return uint16_t(std::max(Level < 16 ? Side >> Level : 0, 1)); }

std::string Which(size_t K) { return "texture " + std::to_string(K); }

// The texture's fields are those of the header at H.
bool FieldsAt(const uint8_t* B, size_t N, size_t H, const dffTxd::TTexture& T) {
  if (H < kFirst || H > N || N - H < kHeader) return false;
  const uint8_t* P = B + H;
  return T.Name == FieldText(P + 32) && T.Mask == FieldText(P + 64) && T.HasAlpha == Get16(P + 100) &&
         T.Width == Get16(P + 104) && T.Height == Get16(P + 106) && T.Depth == P[108] && T.Mips == P[109] &&
         T.RasterType == P[110] && T.Compression == P[111];
}

// Whether a level starting at Pos (its palette first at depth 8) lies whole
// in the N bytes.
bool LevelFits(const uint8_t* B, size_t N, size_t Pos, uint8_t Depth) {
  if (Depth == 8) {
    if (N - Pos < kPalette) return false;
    Pos += kPalette;
  }
  return N - Pos >= 4 && N - Pos - 4 >= Get32(B + Pos);
}

// What the walk lists must be in the bytes; see the top of the file.
void CheckWalk(const uint8_t* B, size_t N, const std::vector<dffTxd::TTexture>& Found) {
  const bool Textures = N >= kFirst + kExt && Get32(B + kFirst) == 21;
  const uint32_t Count = Textures ? Get16(B + 24) : 0;
  const bool Listed = Count > 0 && N >= kFirst + 28 && Get32(B + kFirst + 24) != dffTxd::PlatformPS2;
  FUZZ_CHECK(Listed || Found.empty(), "the walk listed textures of bytes that hold none it may read",
             std::to_string(Found.size()) + " listed");
  FUZZ_CHECK(Found.size() <= Count, "the walk listed more textures than the dictionary counts",
             std::to_string(Found.size()) + " listed, " + std::to_string(Count) + " counted");
  FUZZ_CHECK(!Listed || !Found.empty() || N - kFirst < kHeader,
             "the walk listed nothing although the first texture header lies in the bytes", "");
  // Where texture K's header may be: the first is at 28; each next one
  // behind the previous one's Extension header, found in place or 2 bytes
  // to either side where it is there. Headers of equal fields (zeros) on
  // more than one of those places keep them all.
  std::vector<size_t> Places = {kFirst};
  for (size_t K = 0; K < Found.size(); ++K) {
    const dffTxd::TTexture& T = Found[K];
    std::vector<size_t> Heads;
    if (!T.Levels.empty()) {
      const dffTxd::TLevel& L0 = T.Levels[0];
      const uint8_t* Start = L0.Palette ? L0.Palette : L0.Data - 4;
      FUZZ_CHECK(Start >= B + kHeader && Start <= B + N, "a texture's first level lies outside the bytes", Which(K));
      const size_t H = size_t(Start - B) - kHeader;
      if (std::find(Places.begin(), Places.end(), H) != Places.end()) Heads = {H};
      FUZZ_CHECK(!Heads.empty(), "a listed texture is not where the previous one ends", Which(K));
      FUZZ_CHECK(FieldsAt(B, N, H, T), "a listed texture's fields are not its header's bytes",
                 Which(K) + " at " + std::to_string(H));
    } else {
      for (size_t P : Places)
        if (FieldsAt(B, N, P, T)) Heads.push_back(P);
      FUZZ_CHECK(!Heads.empty(), "a listed texture is not where the previous one ends, or has other fields", Which(K));
    }
    FUZZ_CHECK(T.Levels.size() <= T.Mips, "a texture lists more levels than it claims", Which(K));
    size_t Pos = Heads[0] + kHeader;
    for (size_t L = 0; L < T.Levels.size(); ++L) {
      const dffTxd::TLevel& Lv = T.Levels[L];
      const std::string At = Which(K) + ", level " + std::to_string(L);
      if (T.Depth == 8) {
        FUZZ_CHECK(Lv.Palette == B + Pos && N - Pos >= kPalette, "a palette is not in place before its level", At);
        Pos += kPalette;
      } else {
        FUZZ_CHECK(Lv.Palette == nullptr, "a level of a texture without palettes has one", At);
      }
      FUZZ_CHECK(N - Pos >= 4 && Lv.Data == B + Pos + 4 && Lv.DataSize == Get32(B + Pos),
                 "a level is not right behind its size field", At);
      FUZZ_CHECK(Lv.DataSize <= N - Pos - 4, "a level's data run past the end of the bytes", At);
      FUZZ_CHECK(Lv.Width == LevelSide(T.Width, L) && Lv.Height == LevelSide(T.Height, L),
                 "a level's size is not the texture's halved per level", At);
      Pos += 4 + Lv.DataSize;
    }
    const dffTxd::TLevel* Last = T.Levels.empty() ? nullptr : &T.Levels.back();
    FUZZ_CHECK(T.Data == (Last ? Last->Data : nullptr) && T.DataSize == (Last ? Last->DataSize : 0) &&
                   T.Palette == (Last ? Last->Palette : nullptr),
               "a texture's data are not those of its last level", Which(K));
    // Where its levels end, for each place its header may be.
    std::vector<size_t> Ends;
    for (size_t H : Heads) Ends.push_back(T.Levels.empty() ? H + kHeader : Pos);
    if (T.Levels.size() < T.Mips) {
      FUZZ_CHECK(K + 1 == Found.size(), "the walk went on past a texture it could not read whole", Which(K));
      bool Short = false;
      for (size_t E : Ends) Short = Short || !LevelFits(B, N, E, T.Depth);
      FUZZ_CHECK(Short, "a level that lies whole in the bytes was not listed",
                 Which(K) + ", level " + std::to_string(T.Levels.size()));
      break;
    }
    Places.clear();
    for (size_t E : Ends) {
      Places.push_back(E + kExt);
      if (N - E >= 4 && Get32(B + E) != kExtType) {
        if (N - E >= 6 && Get32(B + E + 2) == kExtType) Places.push_back(E + 2 + kExt);
        if (Get32(B + E - 2) == kExtType) Places.push_back(E - 2 + kExt);
      }
    }
    // A whole texture header behind every place it may be: the walk goes on.
    const size_t Far = *std::max_element(Places.begin(), Places.end());
    FUZZ_CHECK(K + 1 < Found.size() || Found.size() == Count || Far > N || N - Far < kHeader,
               "the walk stopped before a texture header that lies in the bytes", Which(K + 1));
  }
}

// ---- dictionaries built from a recipe, and where their parts lie

struct TLevelAt {
  size_t Palette = 0;  // 0: none
  size_t Data = 0;     // after the u32 size
  uint32_t Size = 0;
};

struct TTexAt {
  std::string Name, Mask;  // as the fields read
  uint16_t W = 1, H = 1, Alpha = 0;
  uint8_t Depth = 16, Raster = 4, Comp = 1;
  size_t Header = 0;
  std::vector<TLevelAt> Levels;
};

struct TBuilt {
  Bytes File;
  std::vector<TTexAt> Texs;
  uint16_t Count = 0;  // the dictionary's own count
  bool PS2 = false;
};

class TDictWriter {
 public:
  explicit TDictWriter(uint16_t Count, uint16_t Device) {
    U32(22).U32(0).U32(kStamp).U32(1).U32(4).U32(kStamp);
    Put16(B_, Count);
    Put16(B_, Device);
  }
  TDictWriter& U32(uint32_t V) {
    Put32(B_, V);
    return *this;
  }
  size_t Size() const { return B_.size(); }
  Bytes& Out() { return B_; }
  void Field(const std::string& S) {
    for (size_t I = 0; I < 32; ++I) B_.push_back(I < S.size() ? uint8_t(S[I]) : 0);
  }
  void Raw(const Bytes& D) { B_.insert(B_.end(), D.begin(), D.end()); }
  Bytes Done() {
    U32(kExtType).U32(0).U32(kStamp);
    Set32(B_, 4, uint32_t(B_.size() - 12));
    return B_;
  }
  static constexpr uint32_t kStamp = 0x1003FFFF;

 private:
  Bytes B_;
};

uint32_t LevelBytes(uint8_t Kind, uint16_t W, uint16_t H) {
  const uint32_t Bw = std::max(1, W / 4), Bh = std::max(1, H / 4);
  switch (Kind) {
    case 0: return Bw * Bh * 8;
    case 1: return uint32_t(W) * H;
    case 2: return uint32_t(W) * H * 4;
    default: return Bw * Bh * 16;
  }
}

// Per texture: kind (DXT1, 8-bit, 32-bit, DXT3), sides (powers of two up
// to 32), levels (0 to 4) and the Extension header's shift (0, 2 bytes
// late, 2 bytes early: level sizes written 2 bytes off), names and the
// alpha word. Then the count (as many, one more, one fewer) and the first
// texture's platform.
TBuilt Build(TFuzzInput& In) {
  TBuilt R;
  const size_t N = In.U8() % (kMaxTextures + 1);
  uint8_t Recipe[kMaxTextures][4] = {};
  for (size_t I = 0; I < N; ++I)
    for (uint8_t& V : Recipe[I]) V = In.U8();
  const uint8_t Flags = In.U8();
  R.Count = uint16_t(Flags % 3 == 0 ? N : Flags % 3 == 1 ? N + 1 : N ? N - 1 : 0);
  R.PS2 = Flags & 4;
  TDictWriter D(R.Count, Flags & 8 ? 2 : 0);
  for (size_t I = 0; I < N; ++I) {
    const uint8_t Kind = Recipe[I][0] % 4, Sides = Recipe[I][1], Lv = Recipe[I][2], F = Recipe[I][3];
    TTexAt T;
    T.W = uint16_t(1u << (Sides % 6));
    T.H = uint16_t(1u << ((Sides / 8) % 6));
    T.Depth = Kind == 1 ? 8 : Kind == 2 ? 32 : 16;
    T.Comp = Kind == 0 ? 1 : Kind == 3 ? 3 : 0;
    T.Alpha = F >> 4;
    const size_t Levels = Lv % 5;
    // Early only into the last level's data, never into its size field.
    const bool Early = Levels > 0 && LevelBytes(Kind, LevelSide(T.W, Levels - 1), LevelSide(T.H, Levels - 1)) >= 2;
    const int Shift = (Lv / 8) % 3 == 1 ? 2 : (Lv / 8) % 3 == 2 && Early ? -2 : 0;
    const std::string Base = "t" + std::to_string(I);
    const std::string Stored = F % 4 == 0 ? Base : F % 4 == 1 ? "  " + Base + " " : F % 4 == 2 ? std::string(32, 'n') : "";
    T.Name = F % 4 == 1 ? Base : Stored;
    T.Mask = F & 4 ? "m" + std::to_string(I) : "";
    T.Header = D.Size();
    const size_t BodyAt = D.Size() + 24;
    D.U32(21).U32(0).U32(TDictWriter::kStamp).U32(1).U32(0).U32(TDictWriter::kStamp);
    D.U32(R.PS2 && I == 0 ? dffTxd::PlatformPS2 : 8).U32(0x1106);
    D.Field(Stored);
    D.Field(T.Mask);
    D.U32(0x200).U32(T.Alpha);
    Bytes Tail;
    Put16(Tail, T.W);
    Put16(Tail, T.H);
    Tail.insert(Tail.end(), {T.Depth, uint8_t(Levels), T.Raster, T.Comp});
    D.Raw(Tail);
    for (size_t L = 0; L < Levels; ++L) {
      TLevelAt A;
      if (T.Depth == 8) {
        A.Palette = D.Size();
        D.Raw(Pattern(kPalette, uint32_t(I * 8 + L)));
      }
      A.Size = LevelBytes(Kind, LevelSide(T.W, L), LevelSide(T.H, L));
      D.U32(A.Size);
      A.Data = D.Size();
      D.Raw(Pattern(A.Size, uint32_t(I * 8 + L + 100)));
      T.Levels.push_back(A);
    }
    if (Shift > 0) D.Raw(Bytes(size_t(Shift), 0));
    if (Shift < 0) D.Out().resize(D.Size() - size_t(-Shift));
    Set32(D.Out(), BodyAt - 8, uint32_t(D.Size() - BodyAt));
    Set32(D.Out(), T.Header + 4, uint32_t(D.Size() - T.Header - 12 + kExt));
    D.U32(kExtType).U32(0).U32(TDictWriter::kStamp);
    R.Texs.push_back(T);
  }
  R.File = D.Done();
  return R;
}

// The walk over the first Cut bytes of a built dictionary lists the
// textures whose headers are in them, each with the levels that are whole
// there, up to the first texture not whole and the dictionary's count.
void CheckBuilt(const TBuilt& D, const uint8_t* B, size_t Cut, const std::vector<dffTxd::TTexture>& Found) {
  std::vector<const TTexAt*> Want;
  std::vector<size_t> WantLevels;
  const bool Any = !D.Texs.empty() && !D.PS2 && Cut >= kFirst + 28;
  for (size_t I = 0; Any && I < D.Texs.size() && I < D.Count; ++I) {
    const TTexAt& T = D.Texs[I];
    if (Cut < T.Header + kHeader) break;
    size_t Whole = 0;
    while (Whole < T.Levels.size() && T.Levels[Whole].Data + T.Levels[Whole].Size <= Cut) ++Whole;
    Want.push_back(&T);
    WantLevels.push_back(Whole);
    if (Whole < T.Levels.size()) break;
  }
  FUZZ_CHECK(Found.size() == Want.size(), "the walk listed another number of textures than the bytes hold",
             std::to_string(Found.size()) + " listed, " + std::to_string(Want.size()) + " in the first " +
                 std::to_string(Cut) + " bytes");
  for (size_t K = 0; K < Want.size(); ++K) {
    const TTexAt& W = *Want[K];
    const dffTxd::TTexture& T = Found[K];
    FUZZ_CHECK(T.Name == W.Name && T.Mask == W.Mask && T.Width == W.W && T.Height == W.H && T.HasAlpha == W.Alpha &&
                   T.Depth == W.Depth && T.Mips == W.Levels.size() && T.Compression == W.Comp &&
                   T.RasterType == W.Raster,
               "a listed texture has other fields than were written", Which(K) + " \"" + T.Name + "\"");
    FUZZ_CHECK(T.Levels.size() == WantLevels[K], "a texture lists another number of levels than the bytes hold",
               Which(K) + ": " + std::to_string(T.Levels.size()) + " listed, " + std::to_string(WantLevels[K]));
    for (size_t L = 0; L < T.Levels.size(); ++L) {
      const TLevelAt& A = W.Levels[L];
      FUZZ_CHECK(T.Levels[L].Data == B + A.Data && T.Levels[L].DataSize == A.Size &&
                     T.Levels[L].Palette == (A.Palette ? B + A.Palette : nullptr),
                 "a level is not where it was written", Which(K) + ", level " + std::to_string(L));
    }
  }
}

// The walk over a buffer of exactly the bytes, so that a read past them is
// one past the allocation.
std::vector<dffTxd::TTexture> Walk(const Bytes& File, size_t N, std::unique_ptr<uint8_t[]>& Own) {
  Own.reset(new uint8_t[N ? N : 1]);
  if (N) std::memcpy(Own.get(), File.data(), N);
  return dffTxd::WalkTextures(Own.get(), N);
}

}  // namespace

void Run_dfftxd(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const uint8_t Mode = In.U8();
  std::unique_ptr<uint8_t[]> Buf;
  if (Mode % 2 == 0) {
    const Bytes File = In.Rest();
    const auto Found = Walk(File, File.size(), Buf);
    CheckWalk(Buf.get(), File.size(), Found);
    return;
  }
  const TBuilt D = Build(In);
  const uint16_t Cut16 = In.U16();
  const size_t Cut = Cut16 == 0xFFFF ? D.File.size() : Cut16 % (D.File.size() + 1);
  const auto Found = Walk(D.File, Cut, Buf);
  CheckWalk(Buf.get(), Cut, Found);
  CheckBuilt(D, Buf.get(), Cut, Found);
}

std::vector<TSeed> Seeds_dfftxd() {
  struct TRecipe {
    const char* Name;
    std::vector<std::array<uint8_t, 4>> Texs;
    uint8_t Flags;
    uint16_t Cut;
  };
  // Kind, sides (W = 1 << (S % 6), H = 1 << (S / 8 % 6)), levels and shift
  // (L % 5 levels, L / 8 % 3: in place, 2 late, 2 early), names and alpha.
  const std::vector<TRecipe> Recipes = {
      {"none", {}, 0, 0xFFFF},
      {"dxt1", {{0, 0x12, 1, 0x10}}, 0, 0xFFFF},
      {"dxt3-mipmaps", {{3, 0x1B, 4, 0x05}}, 0, 0xFFFF},
      {"pal8-two-levels", {{1, 0x09, 2, 0x01}}, 0, 0xFFFF},
      {"rgba32", {{2, 0x12, 1, 0x12}}, 0, 0xFFFF},
      {"three-kinds", {{0, 0x12, 1, 0}, {1, 0x09, 1, 4}, {2, 0x00, 3, 2}}, 8, 0xFFFF},
      {"ext-late", {{0, 0x12, 11, 0}, {0, 0x12, 1, 0}}, 0, 0xFFFF},
      {"ext-early", {{0, 0x12, 2 + 16, 0}, {3, 0x12, 1, 0}}, 0, 0xFFFF},
      {"no-levels", {{0, 0x12, 0, 0}, {2, 0x09, 1, 1}}, 0, 0xFFFF},
      {"count-one-more", {{0, 0x12, 1, 0}, {0, 0x12, 1, 0}}, 1, 0xFFFF},
      {"count-one-fewer", {{0, 0x12, 1, 0}, {0, 0x12, 1, 0}}, 2, 0xFFFF},
      {"ps2", {{0, 0x12, 1, 0}}, 4, 0xFFFF},
      {"cut-in-a-level", {{0, 0x12, 1, 0}, {2, 0x1B, 3, 0}}, 0, 400},
      {"cut-in-a-header", {{0, 0x12, 1, 0}, {2, 0x1B, 3, 0}}, 0, 250},
      {"cut-in-a-palette", {{1, 0x09, 2, 0}}, 0, 700},
      {"cut-a-byte-short", {{0, 0x12, 1, 0}, {2, 0x1B, 3, 0}}, 0, 623},
      {"header-at-the-end", {{2, 0x09, 1, 1}, {0, 0x12, 0, 0}}, 0, 332},
  };
  std::vector<TSeed> S;
  for (const TRecipe& R : Recipes) {
    TInputWriter W;
    W.U8(1).U8(uint8_t(R.Texs.size()));
    for (const auto& T : R.Texs)
      for (uint8_t V : T) W.U8(V);
    W.U8(R.Flags).U16(R.Cut);
    const Bytes Recipe = W.Done();
    S.push_back({std::string("built-") + R.Name, Recipe});
    // The same dictionary as plain bytes, for the fuzzer to change.
    TFuzzInput In(Recipe.data() + 1, Recipe.size() - 1);
    const TBuilt D = Build(In);
    const size_t Cut = R.Cut == 0xFFFF ? D.File.size() : R.Cut % (D.File.size() + 1);
    S.push_back({std::string("bytes-") + R.Name, TInputWriter().U8(0).Raw(Bytes(D.File.begin(), D.File.begin() + Cut)).Done()});
  }
  return S;
}

}  // namespace fuzz
