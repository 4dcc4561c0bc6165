// The preview's flat texture walk over dictionary bytes, run without a GL
// context. It reads nothing outside the bytes (they lie in a buffer of their
// own size), and it lists what the texture classes list: the same textures
// in the same order, each with the fields of its header (none where the
// classes refuse the bytes, where the chunk at 28 is no texture or where the
// first texture is of the PS2). A texture the classes cannot decode, and a
// 4-bit paletted one, has no levels; every other texture's levels lie inside
// its own struct, one behind the other from its header on, each right behind
// its size field (and its palette), and every level it claims that lies
// whole there is listed, up to the first that does not.
//
// Input: a mode byte. Even: the rest is the dictionary. Odd: a recipe (a
// texture count, four bytes per texture, a byte of dictionary flags and a
// u16 cut) from which a dictionary is built, with bytes behind the levels
// inside a struct and payloads in the Extensions, and cut short; whole, the
// walk must list every texture with every level written, and cut, a part of
// what was written.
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

// The texture's fields are those of the header at H, read as the texture
// classes read it: zeros where the bytes end.
bool FieldsAt(const uint8_t* B, size_t N, size_t H, const dffTxd::TTexture& T) {
  if (H < kFirst || H > N) return false;
  uint8_t P[kHeader] = {};
  std::memcpy(P, B + H, std::min(kHeader, N - H));
  return T.Name == FieldText(P + 32) && T.Mask == FieldText(P + 64) && T.RasterFormat == Get32(P + 96) &&
         T.HasAlpha == Get16(P + 100) && T.Width == Get16(P + 104) && T.Height == Get16(P + 106) &&
         T.Depth == P[108] && T.Mips == P[109] && T.RasterType == P[110] && T.Compression == P[111];
}

// Whether a level starting at Pos (its palette first when paletted) lies
// whole below End.
bool LevelFits(const uint8_t* B, size_t End, size_t Pos, bool Paletted) {
  if (Pos > End) return false;
  if (Paletted) {
    if (End - Pos < kPalette) return false;
    Pos += kPalette;
  }
  return End - Pos >= 4 && End - Pos - 4 >= Get32(B + Pos);
}

// What the texture classes list for the bytes; none where they refuse them.
std::vector<::TTexture> ClassList(const uint8_t* B, size_t N) {
  try {
    TTXDArchive Txd(std::make_unique<TMemoryStream>(Bytes(B, B + N)), false, 0);
    return Txd.Textures;
  } catch (const EReadError&) {
    return {};
  }
}

// What the walk lists must be what the classes list, in the bytes; see the
// top of the file.
void CheckWalk(const uint8_t* B, size_t N, const std::vector<dffTxd::TTexture>& Found) {
  const bool Textures = N >= kFirst + kExt && Get32(B + kFirst) == 21 && Get16(B + 24) > 0;
  const bool Listed = Textures && N >= kFirst + 28 && Get32(B + kFirst + 24) != dffTxd::PlatformPS2;
  const std::vector<::TTexture> Want = Listed ? ClassList(B, N) : std::vector<::TTexture>{};
  FUZZ_CHECK(Found.size() == Want.size(), "the walk listed another number of textures than the texture classes",
             std::to_string(Found.size()) + " listed, " + std::to_string(Want.size()) + " by the classes");
  for (size_t K = 0; K < Found.size(); ++K) {
    const dffTxd::TTexture& T = Found[K];
    const ::TTexture& R = Want[K];
    const size_t H = size_t(R.Start);
    FUZZ_CHECK(FieldsAt(B, N, H, T), "a listed texture's fields are not its header's bytes",
               Which(K) + " at " + std::to_string(H));
    const TPixelCodec Layout = R.IsDecodable() ? PixelCodec(R) : pcNone;
    FUZZ_CHECK(T.Layout == Layout, "a texture's layout is not the one the texture classes read",
               Which(K) + ": " + std::to_string(T.Layout) + " for " + std::to_string(Layout));
    if (Layout == pcNone || Layout == pcPal4) {
      FUZZ_CHECK(T.Levels.empty(), "a texture the preview cannot show lists levels", Which(K));
      continue;
    }
    FUZZ_CHECK(T.Levels.size() <= T.Mips, "a texture lists more levels than it claims", Which(K));
    const bool Paletted = Layout == pcPal8;
    const size_t End = std::min<uint64_t>(N, uint64_t(H) + 24 + R.StructSize);
    size_t Pos = H + kHeader;
    for (size_t L = 0; L < T.Levels.size(); ++L) {
      const dffTxd::TLevel& Lv = T.Levels[L];
      const std::string At = Which(K) + ", level " + std::to_string(L);
      FUZZ_CHECK(LevelFits(B, End, Pos, Paletted), "a listed level runs past its texture's struct", At);
      if (Paletted) {
        FUZZ_CHECK(Lv.Palette == B + Pos, "a palette is not in place before its level", At);
        Pos += kPalette;
      } else {
        FUZZ_CHECK(Lv.Palette == nullptr, "a level of a texture without palettes has one", At);
      }
      FUZZ_CHECK(Lv.Data == B + Pos + 4 && Lv.DataSize == Get32(B + Pos), "a level is not right behind its size field",
                 At);
      FUZZ_CHECK(Lv.Width == LevelSide(T.Width, L) && Lv.Height == LevelSide(T.Height, L),
                 "a level's size is not the texture's halved per level", At);
      Pos += 4 + Lv.DataSize;
    }
    FUZZ_CHECK(T.Levels.size() == T.Mips || !LevelFits(B, End, Pos, Paletted),
               "a level that lies whole in its struct was not listed",
               Which(K) + ", level " + std::to_string(T.Levels.size()));
    const dffTxd::TLevel* Last = T.Levels.empty() ? nullptr : &T.Levels.back();
    FUZZ_CHECK(T.Data == (Last ? Last->Data : nullptr) && T.DataSize == (Last ? Last->DataSize : 0) &&
                   T.Palette == (Last ? Last->Palette : nullptr),
               "a texture's data are not those of its last level", Which(K));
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
  uint16_t W = 1, H = 1;
  uint32_t Alpha = 0;  // the word at 100
  uint8_t Depth = 16, Raster = 4, Comp = 1;
  bool Shown = true;  // a layout the preview uploads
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
    Put32(B_, 4, uint32_t(B_.size() - 12));
    return B_;
  }
  static constexpr uint32_t kStamp = 0x1003FFFF;

 private:
  Bytes B_;
};

// The kinds of the recipe: DXT1, 8-bit, 32-bit, DXT3, SA DXT1 (format text
// under compression 8) and DXT5 (which the texture classes cannot decode).
constexpr uint8_t kKinds = 6;

uint32_t LevelBytes(uint8_t Kind, uint16_t W, uint16_t H) {
  const uint32_t Bw = std::max(1, W / 4), Bh = std::max(1, H / 4);
  switch (Kind) {
    case 1: return uint32_t(W) * H;
    case 2: return uint32_t(W) * H * 4;
    case 3:
    case 5: return Bw * Bh * 16;
    default: return Bw * Bh * 8;
  }
}

// Per texture: kind, sides (powers of two up to 32), levels (0 to 4) with
// bytes behind them inside the struct (0, 2 or 6) and the Extension's
// payload (0, 1, 12 or 29 bytes, the longer ones starting like a texture
// chunk), names and the alpha word. Then the count (as many, one more, one
// fewer) and the first texture's platform.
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
    const uint8_t Kind = Recipe[I][0] % kKinds, Sides = Recipe[I][1], Lv = Recipe[I][2], F = Recipe[I][3];
    TTexAt T;
    T.W = uint16_t(1u << (Sides % 6));
    T.H = uint16_t(1u << ((Sides / 8) % 6));
    T.Depth = Kind == 1 ? 8 : Kind == 2 ? 32 : 16;
    T.Comp = Kind == 0 ? 1 : Kind == 3 ? 3 : Kind == 4 ? 8 : Kind == 5 ? 5 : 0;
    T.Alpha = Kind == 4 ? Get32(reinterpret_cast<const uint8_t*>("DXT1")) : F >> 4;
    T.Shown = Kind != 5;
    const size_t Levels = Lv % 5;
    const size_t Behind = (Lv / 8) % 3 == 1 ? 2 : (Lv / 8) % 3 == 2 ? 6 : 0;
    const size_t Payload[] = {0, 1, 12, 29};
    const size_t Ext = Payload[(Lv / 32) % 4];
    const std::string Base = "t" + std::to_string(I);
    const std::string Stored = F % 4 == 0 ? Base : F % 4 == 1 ? "  " + Base + " " : F % 4 == 2 ? std::string(32, 'n') : "";
    T.Name = F % 4 == 1 ? Base : Stored;
    T.Mask = F & 4 ? "m" + std::to_string(I) : "";
    T.Header = D.Size();
    const size_t BodyAt = D.Size() + 24;
    D.U32(21).U32(0).U32(TDictWriter::kStamp).U32(1).U32(0).U32(TDictWriter::kStamp);
    D.U32(R.PS2 && I == 0 ? dffTxd::PlatformPS2 : Kind == 4 ? 9 : 8).U32(0x1106);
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
    D.Raw(Bytes(Behind, 0));
    Put32(D.Out(), BodyAt - 8, uint32_t(D.Size() - BodyAt));
    Put32(D.Out(), T.Header + 4, uint32_t(D.Size() - T.Header - 12 + kExt + Ext));
    D.U32(kExtType).U32(uint32_t(Ext)).U32(TDictWriter::kStamp);
    Bytes P = Pattern(Ext, uint32_t(I + 200));
    if (Ext >= 12) {
      P[0] = 21, P[1] = P[2] = P[3] = 0;  // a texture chunk's type
    }
    D.Raw(P);
    R.Texs.push_back(T);
  }
  R.File = D.Done();
  return R;
}

// Whole, the walk lists every texture the count names (none for the PS2),
// each with every level written when it is one the preview shows. Cut, what
// it lists is a part of that: the first textures, each with its first levels.
void CheckBuilt(const TBuilt& D, const uint8_t* B, size_t Cut, const std::vector<dffTxd::TTexture>& Found) {
  const bool Whole = Cut == D.File.size() && D.Count <= D.Texs.size();
  const size_t Listed = D.PS2 || D.Texs.empty() ? 0 : std::min<size_t>(D.Count, D.Texs.size());
  FUZZ_CHECK(Whole ? Found.size() == Listed : Found.size() <= Listed,
             "the walk listed another number of textures than were written",
             std::to_string(Found.size()) + " listed, " + std::to_string(Listed) + " written, " +
                 std::to_string(Cut) + " of " + std::to_string(D.File.size()) + " bytes");
  for (size_t K = 0; K < Found.size(); ++K) {
    const TTexAt& W = D.Texs[K];
    const dffTxd::TTexture& T = Found[K];
    // The texture the cut falls in is listed with what its header holds: no picture.
    if (Cut < W.Header + TXD_TEXHEADER_SIZE) {
      FUZZ_CHECK(T.Layout == pcNone && T.Levels.empty(), "a texture cut inside its header has a picture", Which(K));
      continue;
    }
    FUZZ_CHECK(T.Name == W.Name && T.Mask == W.Mask && T.Width == W.W && T.Height == W.H &&
                   T.HasAlpha == uint16_t(W.Alpha) && T.Depth == W.Depth && T.Mips == W.Levels.size() &&
                   T.Compression == W.Comp && T.RasterType == W.Raster,
               "a listed texture has other fields than were written", Which(K) + " \"" + T.Name + "\"");
    const size_t Want = W.Shown ? W.Levels.size() : 0;
    FUZZ_CHECK(Whole ? T.Levels.size() == Want : T.Levels.size() <= Want,
               "a texture lists another number of levels than were written",
               Which(K) + ": " + std::to_string(T.Levels.size()) + " listed, " + std::to_string(Want));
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
  // Kind (K % 6), sides (W = 1 << (S % 6), H = 1 << (S / 8 % 6)), levels
  // (L % 5), bytes behind them (L / 8 % 3: none, 2, 6) and the Extension's
  // payload (L / 32 % 4: 0, 1, 12, 29 bytes), names and alpha.
  const std::vector<TRecipe> Recipes = {
      {"none", {}, 0, 0xFFFF},
      {"dxt1", {{0, 0x12, 1, 0x10}}, 0, 0xFFFF},
      {"dxt3-mipmaps", {{3, 0x1B, 4, 0x05}}, 0, 0xFFFF},
      {"pal8-two-levels", {{1, 0x09, 2, 0x01}}, 0, 0xFFFF},
      {"rgba32", {{2, 0x12, 1, 0x12}}, 0, 0xFFFF},
      {"sa-dxt1", {{4, 0x12, 2, 0}, {0, 0x12, 1, 0}}, 0, 0xFFFF},
      {"dxt5-not-shown", {{5, 0x12, 1, 0}, {0, 0x12, 1, 0}}, 0, 0xFFFF},
      {"three-kinds", {{0, 0x12, 1, 0}, {1, 0x09, 1, 4}, {2, 0x00, 3, 2}}, 8, 0xFFFF},
      {"bytes-behind-levels", {{0, 0x12, 1 + 8, 0}, {0, 0x12, 1 + 16, 0}, {2, 0x09, 1, 0}}, 0, 0xFFFF},
      {"extension-payloads", {{0, 0x12, 1 + 32, 0}, {1, 0x09, 1 + 64, 0}, {3, 0x12, 2 + 96, 0}, {0, 0x12, 1, 0}}, 0,
       0xFFFF},
      {"no-levels", {{0, 0x12, 0, 0}, {2, 0x09, 1, 1}}, 0, 0xFFFF},
      {"count-one-more", {{0, 0x12, 1, 0}, {0, 0x12, 1, 0}}, 1, 0xFFFF},
      {"count-one-fewer", {{0, 0x12, 1, 0}, {0, 0x12, 1, 0}}, 2, 0xFFFF},
      {"ps2", {{0, 0x12, 1, 0}}, 4, 0xFFFF},
      {"cut-in-a-level", {{0, 0x12, 1, 0}, {2, 0x1B, 3, 0}}, 0, 400},
      {"cut-in-a-header", {{0, 0x12, 1, 0}, {2, 0x1B, 3, 0}}, 0, 250},
      {"cut-in-a-palette", {{1, 0x09, 2, 0}}, 0, 700},
      {"cut-in-a-payload", {{0, 0x12, 1 + 96, 0}, {0, 0x12, 1, 0}}, 0, 200},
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
