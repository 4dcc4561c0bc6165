// TXD texture dictionaries: open from memory, decode every texture, then a
// program of edits (add in each format, delete, convert to DXT1, rename,
// replace the pixels, save and export). After every edit the dictionary
// bytes must open again and list what the object lists; untouched textures
// keep their chunks byte for byte; an edit that fails or refuses leaves the
// bytes and the object as they were.
//
// Input: an op program (up to 6 ops), then the dictionary.
#include <algorithm>
#include <cstring>
#include <memory>

#include "../txd/txdfixture.h"
#include "fuzzcheck.h"
#include "fuzztextures.h"
#include "texio.h"
#include "txd.h"
#include "txdprocess.h"

namespace fuzz {
namespace {

// Step reduces each op's code with % opCount, so at most this many edits run on one dictionary
// before the input ends.
constexpr size_t kMaxOps = 6;

// Step maps any op code onto these values with % opCount, so opCount must stay last: code 9 gives
// 9 % 7 = 2, opCompress.
enum TTxdOp { opAdd, opDelete, opCompress, opRename, opReplace, opExport, opDecode, opCount };

// Taken before every edit; Try compares the object and buffer against it after a refusal, and
// CheckKept reads the old chunks out of Data.
struct TSnap {
  Bytes Data;
  std::vector<TTexture> Textures;
  uint16_t Count = 0;
  uint32_t DictSize = 0;
  uint8_t TailExt[12] = {};
};

// Returns a reference to the live buffer of the dictionary's stream, so a caller that needs the
// bytes from before an edit must copy them, as Snap does; the cast throws std::bad_cast unless the
// stream is a TMemoryStream, which every dictionary built here uses.
Bytes& StreamBytes(TTXDArchive& T) { return dynamic_cast<TMemoryStream&>(*T.Stream).Bytes(); }

// Everything is copied by value, so later edits to the object or its buffer leave the snapshot as
// it was.
TSnap Snap(TTXDArchive& T) {
  TSnap S;
  S.Data = StreamBytes(T);
  S.Textures = T.Textures;
  S.Count = T.Count;
  S.DictSize = T.DictSize;
  std::memcpy(S.TailExt, T.TailExt, 12);
  return S;
}

// Packing into a buffer of TXD_TEXHEADER_SIZE bytes lets two records be compared by every field
// Pack writes with a single equality test.
Bytes Header(const TTexture& T) {
  Bytes B(TXD_TEXHEADER_SIZE);
  T.Pack(B.data());
  return B;
}

// Two records match when their packed headers match and their data offset and extension type, size
// and version are equal, as compared here field by field.
bool SameRecord(const TTexture& A, const TTexture& B) {
  return Header(A) == Header(B) && A.DataOffset == B.DataOffset && A.ExtType == B.ExtType &&
         A.ExtSize == B.ExtSize && A.ExtVersion == B.ExtVersion;
}

// The bytes of a texture's chunk, its extension header included.
Bytes ChunkOf(const Bytes& Data, const TTexture& T) {
  // The chunk must run forward and end inside Data; the message gives both ends so a record that
  // points past the buffer can be located.
  const int64_t S = T.ChunkStart(), E = T.ChunkEnd();
  FUZZ_CHECK(S >= 0 && S <= E && E <= int64_t(Data.size()), "a listed texture lies outside the dictionary",
             Describe(T) + " at " + std::to_string(S) + " to " + std::to_string(E));
  return Bytes(Data.begin() + S, Data.begin() + E);
}

// The DataSize bytes from DataOffset, used to compare what an edit wrote with the output of the
// encoder for the same picture.
Bytes DataOf(const Bytes& Data, const TTexture& T) {
  const int64_t S = T.DataOffset, E = S + T.DataSize;
  FUZZ_CHECK(E <= int64_t(Data.size()), "a texture's data lie outside the dictionary", Describe(T));
  return Bytes(Data.begin() + S, Data.begin() + E);
}

// Zero-fills the whole 32-byte field and copies at most Max characters: with Max 31 a 40-character
// name keeps 31 and ends in a zero byte; with Max 32 it fills all 32 bytes with no terminator.
void PutName(char* F, const std::string& S, size_t Max) {
  std::memset(F, 0, 32);
  std::memcpy(F, S.data(), std::min(S.size(), Max));
}

// RGBA pixels of a test picture; Few keeps it to a handful of colours.
Bytes Picture(int W, int H, uint32_t Seed, bool Few) {
  // With Few each byte becomes (R & 3) * 85, one of 0, 85, 170 or 255, so byte 0x07 maps to 255;
  // otherwise the pattern bytes are used as they are.
  Bytes P(size_t(W) * H * 4);
  const Bytes R = Pattern(P.size(), Seed);
  for (size_t I = 0; I < P.size(); ++I) P[I] = Few ? uint8_t((R[I] & 3) * 85) : R[I];
  return P;
}

// DXT1 by the fields: compression 1 at depth 16, or the format word.
bool IsDXT1(const TTexture& T) {
  // A 4-bit paletted texture with compression 0 is ruled out first; compression 8 or 9 counts only
  // when the format word reads "DXT1", as in the dxt1-sa seed.
  if (T.IsPal4() && T.Compression == 0) return false;
  return (T.Compression == 1 && T.Depth == 16) ||
         ((T.Compression == 8 || T.Compression == 9) && T.FormatText() == "DXT1");
}

// A texel that 1-bit alpha makes transparent (alpha below 128).
bool AnyTransparentTexel(const Bytes& Rgba) {
  // Starting at 3 and stepping by 4 visits only the alpha byte of each RGBA texel; an empty buffer
  // has none, so the result is false.
  for (size_t I = 3; I < Rgba.size(); I += 4)
    if (Rgba[I] < 128) return true;
  return false;
}

// The raster format of DXT1 data written over a texture: no palette, 1555
// or 565.
uint32_t ConvertedPixels(uint32_t Was, bool WithAlpha) { return (Was & ~0x6F00u) | (WithAlpha ? 0x0100u : 0x0200u); }

// The raster format a conversion gives: as above, the mipmap flag only
// beside the engine's own (0x1000).
uint32_t ConvertedRaster(uint32_t Was, bool WithAlpha) {
  // Clearing 0x8000 unless the old value had 0x1000 keeps the mipmap flag only beside that bit.
  const uint32_t R = ConvertedPixels(Was, WithAlpha);
  // Example: 0x9500 drops its 0x0500 bits and takes 0x0200, giving 0x9200 with 0x8000 kept; 0x8500
  // gives 0x8200, and since 0x1000 is clear the result is 0x0200.
  return Was & 0x1000u ? R : R & ~0x8000u;
}

bool Decodes(TTXDArchive& T, int I, Bytes& Rgba) {
  // Decodes reads its texture through Texture(I) and answers false for any texture it cannot turn
  // into pixels, so callers skip the pixel checks for it.
  const TTexture& X = T.Texture(I);
  // A texture without stored data decodes to nothing: no picture to compare.
  if (!X.IsPal4() && !TTXDArchive::HasDataSize(X.Depth, X.Compression, X.FormatText())) return false;
  // A decoder exception is caught and counted as "does not decode", so a texture the decoder
  // refuses never stops a run.
  try {
    return T.DecodeTexture(I, Rgba);
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// Used in failure messages to name the texture, its size, depth and compression.
std::string Describe(const TTexture& T) {
  return "\"" + T.NameStr() + "\" " + std::to_string(T.Width) + "x" + std::to_string(T.Height) + " depth " +
         std::to_string(T.Depth) + " compression " + std::to_string(T.Compression);
}

// Exports texture I as TGA, BMP and JPEG files and checks them against its
// decoded pixels Rgba (empty: it does not decode, so nothing may be written).
void CheckExports(TTXDArchive& Txd, int I, bool AlphaOnly, const Bytes& Rgba) {
  // The same three scratch paths are used for every call.
  const std::string Tga = ScratchPath("out.tga"), Bmp = ScratchPath("out.bmp"), Jpg = ScratchPath("out.jpg");
  // The old files are removed first, so a file left by an earlier call is never read as this
  // call's output.
  for (const std::string& F : {Tga, Bmp, Jpg}) RemoveFile(F);
  // A copy is kept so the size checks below still hold the texture's own record after the exports
  // run.
  const TTexture T = Txd.Texture(I);
  // If any of the three exports throws, the function returns without checking anything, even for
  // the exports that finished first.
  try {
    ExportTGA(Txd, I, Tga, false);
    ExportBMP(Txd, I, AlphaOnly, Bmp);
    ExportJPEG(Txd, I, AlphaOnly, Jpg);
  } catch (const Exception&) {
    return;
  }
  // Without decoded pixels there is no reference, so only the calls themselves are exercised.
  if (Rgba.empty()) return;
  const size_t Px = size_t(T.Width) * T.Height;
  const Bytes TgaBytes = ReadWholeFile(Tga);
  // Expected TGA: an 18-byte header, image type 2 (uncompressed true colour), sides at 12 and 14,
  // 32 bits per pixel, and descriptor 0x28 (8 alpha bits, top-left origin), followed by 4 bytes
  // per pixel.
  FUZZ_CHECK(TgaBytes.size() == 18 + 4 * Px && TgaBytes[2] == 2 && Get16(&TgaBytes[12]) == T.Width &&
                 Get16(&TgaBytes[14]) == T.Height && TgaBytes[16] == 32 && TgaBytes[17] == 0x28,
             "an exported TGA file has a wrong header or size", Describe(T));
  // With a top-left origin the file rows follow the order of Rgba, and TGA stores blue, green,
  // red, alpha, so Out[0] must equal In[2].
  for (size_t P = 0; P < Px; ++P) {
    const uint8_t* In = &Rgba[P * 4];
    const uint8_t* Out = &TgaBytes[18 + P * 4];
    FUZZ_CHECK(Out[0] == In[2] && Out[1] == In[1] && Out[2] == In[0] && Out[3] == In[3],
               "an exported TGA file holds other pixels than the texture", Describe(T) + ", pixel " +
               std::to_string(P));
  }
  const Bytes B = ReadWholeFile(Bmp);
  // 24-bit BMP rows are padded to a multiple of 4 bytes; a width of 5 gives 15 bytes, rounded up
  // to 16.
  const size_t Row = (size_t(T.Width) * 3 + 3) & ~size_t(3);
  // 54 header bytes with no colour table, a positive height and 24 bits per pixel; a size mismatch
  // also catches padding that is missing or extra.
  FUZZ_CHECK(B.size() == 54 + Row * T.Height && B[0] == 'B' && B[1] == 'M' && Get32(&B[18]) == T.Width &&
                 Get32(&B[22]) == T.Height && Get16(&B[28]) == 24,
             "an exported BMP file has a wrong header or size", Describe(T));
  for (int Y = 0; Y < T.Height; ++Y)
    for (int X = 0; X < T.Width; ++X) {
      const uint8_t* In = &Rgba[(size_t(Y) * T.Width + X) * 4];
      // A positive height stores rows bottom-up, so texture row Y is file row Height-1-Y; with
      // Height 4, row 0 is the last row of the file.
      const uint8_t* Out = &B[54 + size_t(T.Height - 1 - Y) * Row + size_t(X) * 3];
      // In the alpha-only export the alpha byte goes into all three channels as grey; otherwise
      // the channels are stored blue-green-red.
      const bool Ok = AlphaOnly ? Out[0] == In[3] && Out[1] == In[3] && Out[2] == In[3]
                                : Out[0] == In[2] && Out[1] == In[1] && Out[2] == In[0];
      FUZZ_CHECK(Ok, "an exported BMP file holds other pixels than the texture",
                 Describe(T) + ", pixel " + std::to_string(X) + "," + std::to_string(Y));
    }
  // JPEG is lossy, so only the start marker FF D8 and the end marker FF D9 are checked, not the
  // pixels.
  const Bytes J = ReadWholeFile(Jpg);
  FUZZ_CHECK(J.size() > 4 && J[0] == 0xFF && J[1] == 0xD8 && J[J.size() - 2] == 0xFF && J[J.size() - 1] == 0xD9,
             "an exported JPEG file is not a whole JPEG stream", Describe(T));
}

namespace {

// Holds one dictionary across all ops of an input; Txd_ stays null until Open succeeds, and Step
// relies on that.
class TTxdRun {
 public:
  // A dictionary that fails to open is no finding: Open returns false and Run_txd runs no ops.
  bool Open(const Bytes& File) {
    try {
      // Opened from a memory stream holding the input bytes, with the GTA III/VC version as the
      // default passed in.
      Txd_ = std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(File), false, TXD_VERSION_III_VC);
    } catch (const Exception&) {
      return false;
    }
    // Merely opening must not rewrite the buffer.
    FUZZ_CHECK(StreamBytes(*Txd_) == File, "opening a dictionary changed its bytes", "");
    // One cut short lists the textures before the cut.
    FUZZ_CHECK(Txd_->GetCount() == Txd_->Count || (!Txd_->CutShort.empty() && Txd_->GetCount() <= Txd_->Count),
               "the dictionary lists another number of textures than it counts",
               std::to_string(Txd_->GetCount()) + " listed, " + std::to_string(Txd_->Count) + " counted");
    // Every listed chunk must be non-empty and end inside the file, whether or not the file was
    // cut short.
    for (const TTexture& T : Txd_->Textures)
      FUZZ_CHECK(T.ChunkStart() < T.ChunkEnd() && T.ChunkEnd() <= int64_t(File.size()),
                 "a listed texture lies outside the dictionary", Describe(T));
    // Decoding every texture right after opening also exercises the decoders on damaged input
    // before any edit.
    DecodeAll("open");
    return true;
  }

  void Step(const TOp& O) {
    // N counts the listed textures; with none, every op but add is skipped because it needs an
    // index.
    const int N = Txd_->GetCount();
    const TTxdOp Kind = TTxdOp(O.Code % opCount);
    if (N == 0 && Kind != opAdd) return;
    // For example N = 3 and O.A = 7 give index 1.
    const int I = N ? O.A % N : 0;
    // One snapshot serves every branch: refusals are compared with it, and kept chunks are read
    // from its bytes.
    const TSnap Before = Snap(*Txd_);
    switch (Kind) {
      case opAdd: Add(O, Before); break;
      case opDelete: {
        // The lambda always returns true, so only an exception counts as a refused delete.
        if (!Try([&] { Txd_->DeleteTexture(I); return true; }, Before, "delete")) return;
        CheckReopens("delete");
        std::vector<size_t> Keep;
        for (int K = 0; K < N; ++K)
          if (K != I) Keep.push_back(size_t(K));
        CheckKept(Before, Keep, "delete");
        break;
      }
      case opCompress: Compress(I, Before); break;
      case opRename: {
        // An odd O.B gives a 40-character name, longer than the field, made of one letter from 'n'
        // to 't'; an even O.B gives "r" and the number.
        const std::string Name = O.B & 1 ? std::string(40, char('n' + O.B % 7)) : "r" + std::to_string(O.B);
        // An odd O.C asks for an empty mask name.
        const std::string Mask = O.C & 1 ? "" : "m" + std::to_string(O.C);
        if (!Try([&] { Txd_->RenameTexture(I, Name, Mask); return true; }, Before, "rename")) return;
        CheckReopens("rename");
        // The expected buffer is the old one with only the name field at chunk start + 32 and the
        // mask field at + 64 rewritten, each cut to 31 characters and zero-filled, so the
        // dictionary size and every other byte must stay the same.
        Bytes Want = Before.Data;
        const int64_t S = Before.Textures[size_t(I)].ChunkStart();
        PutName(reinterpret_cast<char*>(Want.data() + S + 32), Name, 31);
        PutName(reinterpret_cast<char*>(Want.data() + S + 64), Mask, 31);
        FUZZ_CHECK(StreamBytes(*Txd_) == Want, "rename changed more than the two name fields",
                   DiffText(Want, StreamBytes(*Txd_)));
        break;
      }
      case opReplace: {
        // Copied because the edit may change the object's own record.
        const TTexture T = Before.Textures[size_t(I)];
        // A texture with a picture holds its data in the file; one without
        // (its sides may claim gigabytes) has nothing to replace, and gets
        // a picture of one pixel.
        const bool Stored = T.IsDecodable() && TTXDArchive::HasDataSize(T.Depth, T.Compression, T.FormatText());
        // The picture must match the texture's sides, W * H * 4 bytes; a texture without stored
        // data gets a single transparent black pixel.
        const Bytes Pic = Stored ? Picture(T.Width, T.Height, O.B, O.C & 8) : Bytes(4, 0);
        // The bool that ReplaceTextureRGBA returns goes through Try, so a false return is checked
        // like a refusal; bit 4 of O.C asks for alpha.
        if (!Try([&] { return Txd_->ReplaceTextureRGBA(I, Pic.data(), O.C & 4); }, Before, "replace")) return;
        CheckReopens("replace");
        const Bytes& Now = StreamBytes(*Txd_);
        // Replacement is in place: the new data take the old data's bytes.
        FUZZ_CHECK(Now.size() == Before.Data.size(), "replace changed the dictionary's size", "");
        // DXT1 data say in the raster format whether they hold 1-bit alpha.
        const size_t Raster = size_t(T.ChunkStart()) + 96;
        // Only DXT1 textures change this word, to 1555 or 565 depending on the alpha flag; every
        // other kind must keep it.
        const uint32_t WantRaster = IsDXT1(T) ? ConvertedPixels(T.RasterFormat, O.C & 4) : T.RasterFormat;
        FUZZ_CHECK(Get32(&Now[Raster]) == WantRaster, "a replaced texture's raster format does not say what it holds",
                   Describe(T) + ": " + std::to_string(T.RasterFormat) + " became " + std::to_string(Get32(&Now[Raster])));
        // Each byte outside the texture's data range and the raster word must equal the old
        // buffer.
        for (size_t P = 0; P < Now.size(); ++P)
          FUZZ_CHECK(Now[P] == Before.Data[P] || (P >= T.DataOffset && P < size_t(T.DataOffset) + T.DataSize) ||
                         (P >= Raster && P < Raster + 4),
                     "replace wrote outside the texture's pixel data", "byte " + std::to_string(P) + " of " +
                     Describe(T));
        Bytes Rgba;
        // Only 8- and 32-bit textures are compared pixel for pixel; the DXT formats are lossy.
        if ((T.Depth == 8 || T.Depth == 32) && Decodes(*Txd_, I, Rgba))
          FUZZ_CHECK(Rgba == Pic, "a replaced 8- or 32-bit texture does not decode to the picture", Describe(T));
        break;
      }
      case opExport: Export(I, O.B & 1, Before); break;
      case opDecode: DecodeAll("decode"); break;
      default: break;
    }
  }

 private:
  // Runs an edit; false (not done) and refusals must leave everything as it was.
  template <class F>
  bool Try(F&& Edit, const TSnap& Before, const char* Op) {
    // Why keeps the exception message so both failure messages can report the reason for the
    // refusal.
    std::string Why;
    bool Done = false;
    try {
      Done = Edit();
    } catch (const Exception& E) {
      Why = E.Message();
    }
    // An edit that neither threw nor returned false is done; the other two outcomes must leave
    // everything as it was.
    if (Done) return true;
    const TSnap Now = Snap(*Txd_);
    FUZZ_CHECK(Now.Data == Before.Data, std::string("a failed ") + Op + " changed the dictionary's bytes",
               Why + "; " + DiffText(Before.Data, Now.Data));
    // Object state compared: the count, dictionary size, trailing extension bytes, list length,
    // and then each record through SameRecord.
    bool Same = Now.Count == Before.Count && Now.DictSize == Before.DictSize &&
                Now.Textures.size() == Before.Textures.size() && std::memcmp(Now.TailExt, Before.TailExt, 12) == 0;
    for (size_t K = 0; Same && K < Now.Textures.size(); ++K) Same = SameRecord(Now.Textures[K], Before.Textures[K]);
    FUZZ_CHECK(Same, std::string("a failed ") + Op + " changed the dictionary object",
               Why + "; count " + std::to_string(Before.Count) + " became " + std::to_string(Now.Count) +
                   ", listed " + std::to_string(Now.Textures.size()));
    return false;
  }

  // The bytes after an edit open as a dictionary that lists what the object lists.
  void CheckReopens(const char* Op) {
    // The bytes after the edit are opened a second time, with the same default version Open used.
    const Bytes& Data = StreamBytes(*Txd_);
    std::unique_ptr<TTXDArchive> R;
    try {
      R = std::make_unique<TTXDArchive>(std::make_unique<TMemoryStream>(Data), false, TXD_VERSION_III_VC);
    } catch (const Exception& E) {
      Fail(std::string(Op) + " left a dictionary that no longer opens", E.Message());
    }
    // The reopened dictionary must agree with the edited object on its count, size, version,
    // trailing extension bytes and every record.
    bool Same = R->Count == Txd_->Count && R->DictSize == Txd_->DictSize && R->Version == Txd_->Version &&
                R->Textures.size() == Txd_->Textures.size() && std::memcmp(R->TailExt, Txd_->TailExt, 12) == 0;
    for (size_t K = 0; Same && K < R->Textures.size(); ++K) Same = SameRecord(R->Textures[K], Txd_->Textures[K]);
    FUZZ_CHECK(Same, std::string(Op) + ": the object lists other textures than its bytes hold",
               "object count " + std::to_string(Txd_->Count) + " (" + std::to_string(Txd_->Textures.size()) +
                   " listed), bytes " + std::to_string(R->Count) + " (" + std::to_string(R->Textures.size()) + ")");
    // Unlike Open, which allows a cut-short file to list fewer textures than it counts, after an
    // edit the two numbers must be equal.
    FUZZ_CHECK(Txd_->GetCount() == Txd_->Count, std::string(Op) + ": the object lists another number than it counts",
               "");
  }

  // The textures of Before at positions Keep are, in that order, the
  // textures now listed at Offset.. with the same chunks.
  void CheckKept(const TSnap& Before, const std::vector<size_t>& Keep, const char* Op, size_t At = 0) {
    // At gives the current position of the first kept texture: convert passes I + 1 for the
    // textures that follow the converted one.
    const Bytes& Now = StreamBytes(*Txd_);
    for (size_t K = 0; K < Keep.size(); ++K) {
      const TTexture& Was = Before.Textures[Keep[K]];
      // Checked before indexing, so a missing texture is reported instead of being read out of
      // range.
      FUZZ_CHECK(At + K < Txd_->Textures.size(), std::string(Op) + " lost a texture", Describe(Was));
      const TTexture& Is = Txd_->Textures[At + K];
      // Whole chunks, extension header included, are compared, so an edit that moves a texture
      // must move its bytes unchanged.
      FUZZ_CHECK(ChunkOf(Before.Data, Was) == ChunkOf(Now, Is),
                 std::string(Op) + " changed the chunk of a texture it did not touch",
                 Describe(Was) + ": " + DiffText(ChunkOf(Before.Data, Was), ChunkOf(Now, Is)));
    }
  }

  // Formats 0 to 3 are 8-bit paletted, 32-bit, DXT1 and DXT3, as the depth and compression tables
  // below show.
  void Add(const TOp& O, const TSnap& Before) {
    const int Format = O.A % 5;  // 4 is no format: refused
    // Both sides are multiples of 4 from 4 to 32; O.B = 0x1B gives W = 4 * (1 + 3) = 16 and H = 4
    // * (1 + 3) = 16.
    int W = 4 * (1 + (O.B & 7)), H = 4 * (1 + ((O.B >> 3) & 7));
    // Bit 0x10 of O.C takes 0 to 3 off the width to give widths that are not whole blocks: O.C =
    // 0x31 takes (0x31 >> 5) & 3 = 1 off, so 16 becomes 15.
    if (O.C & 0x10) W = std::max(1, W - ((O.C >> 5) & 3));
    const Bytes Pic = Picture(W, H, O.A * 131u + O.B, O.C & 8);
    const bool HasAlpha = O.C & 4;
    // Bit 1 of O.C gives a 40-character name, which the record can keep only in part; the check
    // below expects its first 32 characters.
    const std::string Name = O.C & 1 ? std::string(40, 'x') : "tex" + std::to_string(O.A);
    const std::string Mask = O.C & 2 ? "mask" + std::to_string(O.B) : "";
    // AddTextureRGBA reports failure as false, which Try checks like a thrown refusal.
    if (!Try([&] { return Txd_->AddTextureRGBA(Name, Mask, Pic.data(), HasAlpha, Format, W, H); }, Before, "add"))
      return;
    FUZZ_CHECK(Format <= 3, "add took a format code outside 0 to 3", std::to_string(Format));
    CheckReopens("add");
    FUZZ_CHECK(Txd_->Textures.size() == Before.Textures.size() + 1, "add did not add one texture",
               std::to_string(Before.Textures.size()) + " became " + std::to_string(Txd_->Textures.size()));
    // Every old texture must keep its position and its chunk; the new one is appended.
    std::vector<size_t> All(Before.Textures.size());
    for (size_t K = 0; K < All.size(); ++K) All[K] = K;
    CheckKept(Before, All, "add");

    // The added texture is expected last in the list.
    const TTexture& T = Txd_->Textures.back();
    const bool SA = Txd_->Version == TXD_VERSION_SA;
    char WantName[32], WantMask[32];
    PutName(WantName, Name, 32);
    PutName(WantMask, Mask, 32);
    FUZZ_CHECK(std::memcmp(T.Name, WantName, 32) == 0 && std::memcmp(T.Mask, WantMask, 32) == 0,
               "an added texture has other names", Describe(T));
    FUZZ_CHECK(T.Width == W && T.Height == H, "an added texture has another size", Describe(T));
    // Tables indexed by Format: depth, then compression for III/VC and for SA, then the raster
    // format, with DXT1 carrying alpha using 0x0100 instead.
    static const uint8_t Depth[4] = {8, 32, 16, 16};
    static const uint8_t CompIII[4] = {0, 0, 1, 3}, CompSA[4] = {0, 1, 8, 9};
    FUZZ_CHECK(T.Depth == Depth[Format] && T.Compression == (SA ? CompSA : CompIII)[Format],
               "an added texture has another depth or compression", Describe(T) + ", format " + std::to_string(Format));
    static const uint32_t Raster[4] = {0x2500, 0x0500, 0x0200, 0x0300};
    FUZZ_CHECK(T.RasterFormat == (Format == 2 && HasAlpha ? 0x0100u : Raster[Format]),
               "an added texture's raster format is not the one of its kind", Describe(T));
    // The reference data come from the same encoder the format names, run on the same picture into
    // a buffer of the record's DataSize.
    Bytes Want(T.DataSize, 0);
    bool Ok = false;
    switch (Format) {
      case 0: Ok = TXDProcess::EncodePal8(Pic.data(), Want.data(), W, H); break;
      case 1: Ok = TXDProcess::Encode32(Pic.data(), Want.data(), W, H); break;
      case 2:
        Ok = HasAlpha ? TXDProcess::CompressDXT1Alpha(Pic.data(), Want.data(), W, H)
                      : TXDProcess::CompressDXT1(Pic.data(), Want.data(), W, H);
        break;
      default: Ok = TXDProcess::CompressDXT3(Pic.data(), Want.data(), W, H); break;
    }
    FUZZ_CHECK(Ok, "add wrote a texture its encoder refuses", Describe(T));
    FUZZ_CHECK(DataOf(StreamBytes(*Txd_), T) == Want, "an added texture's data are not what its encoder made",
               Describe(T));
    Bytes Rgba;
    // Only the lossless 8- and 32-bit formats must decode back to the exact picture.
    if (Format <= 1) {
      FUZZ_CHECK(Decodes(*Txd_, Txd_->GetCount() - 1, Rgba) && Rgba == Pic,
                 "an added 8- or 32-bit texture does not decode to its picture", Describe(T));
    }
  }

  // The source is decoded before the edit, because conversion overwrites the data the reference
  // pixels come from.
  void Compress(int I, const TSnap& Before) {
    const TTexture Was = Before.Textures[size_t(I)];
    Bytes Rgba;
    const bool Decoded = Decodes(*Txd_, I, Rgba);
    std::string Why;
    bool Refused = false;
    // Refused is set only when CompressTexture returns false, so a thrown refusal leaves it false
    // and is not checked for a reason.
    if (!Try([&] {
          Refused = !Txd_->CompressTexture(I, &Why);
          return !Refused;
        }, Before, "convert")) {
      // Only damage an edit may not build on stops a texture of whole blocks that decodes.
      FUZZ_CHECK(!Refused || !Decoded || Was.Width % 4 || Was.Height % 4 || !Was.Width || !Was.Height,
                 "a texture of whole blocks that decodes was not converted", Describe(Was) + ": " + Why);
      // A refusal that returns false must give its reason in Why.
      FUZZ_CHECK(!Refused || !Why.empty(), "a refused conversion does not say why", Describe(Was));
      return;
    }
    // From here on the conversion is done.
    CheckReopens("convert");
    // A conversion needs pixels to compress, so a done conversion of a texture that did not decode
    // is reported.
    FUZZ_CHECK(Decoded, "convert changed a texture that does not decode", Describe(Was));
    std::vector<size_t> Front, Back;
    for (int K = 0; K < I; ++K) Front.push_back(size_t(K));
    for (size_t K = size_t(I) + 1; K < Before.Textures.size(); ++K) Back.push_back(K);
    CheckKept(Before, Front, "convert");
    CheckKept(Before, Back, "convert", size_t(I) + 1);
    const TTexture& T = Txd_->Textures[size_t(I)];
    // A mask name asks for 1-bit alpha, and so do transparent texels of a
    // paletted or DXT1 source: they stay transparent.
    const bool Paletted = Was.IsPal4() || Was.Depth == 8;
    // A mask name asks for 1-bit alpha; otherwise only a DXT1 or paletted source with a texel of
    // alpha below 128 does.
    const bool WithAlpha = !Was.MaskStr().empty() || ((IsDXT1(Was) || Paletted) && AnyTransparentTexel(Rgba));
    FUZZ_CHECK(T.Depth == 16 && T.Compression == 1 && std::memcmp(T.Name, Was.Name, 32) == 0 &&
                   std::memcmp(T.Mask, Was.Mask, 32) == 0 && T.Width == Was.Width && T.Height == Was.Height &&
                   T.Flags == Was.Flags && std::memcmp(T.FormatWord, Was.FormatWord, 4) == 0,
               "a converted texture is not a DXT1 texture with the fields it had", Describe(Was) + " became " +
               Describe(T));
    FUZZ_CHECK(T.RasterFormat == ConvertedRaster(Was.RasterFormat, WithAlpha),
               "a converted texture's raster format does not say what it holds",
               Describe(Was) + ": " + std::to_string(Was.RasterFormat) + " became " + std::to_string(T.RasterFormat));
    // DXT1 takes 8 bytes per 4x4 block, half a byte per pixel: an 8x8 texture gives 32 bytes.
    Bytes Want(size_t(Was.Width) * Was.Height / 2, 0);
    if (WithAlpha) TXDProcess::CompressDXT1Alpha(Rgba.data(), Want.data(), Was.Width, Was.Height);
    else TXDProcess::CompressDXT1(Rgba.data(), Want.data(), Was.Width, Was.Height);
    FUZZ_CHECK(DataOf(StreamBytes(*Txd_), T) == Want, "a converted texture's data are not its picture in DXT1",
               Describe(Was));
  }

  // The saved file must equal the buffer from before the op, and the exports must leave the buffer
  // unchanged.
  void Export(int I, bool AlphaOnly, const TSnap& Before) {
    const std::string Save = ScratchPath("save.txd");
    RemoveFile(Save);
    Txd_->SaveToFile(Save);
    FUZZ_CHECK(ReadWholeFile(Save) == Before.Data, "a saved copy differs from the dictionary", "");
    Bytes Rgba;
    // Cleared when decoding fails, so CheckExports only runs the exports and compares nothing.
    if (!Decodes(*Txd_, I, Rgba)) Rgba.clear();
    CheckExports(*Txd_, I, AlphaOnly, Rgba);
    FUZZ_CHECK(StreamBytes(*Txd_) == Before.Data, "an export changed the dictionary", "");
  }

  // Decoded pictures must hold W * H * 4 bytes, and decoding may not touch the buffer.
  void DecodeAll(const char* Op) {
    const Bytes Was = StreamBytes(*Txd_);
    for (int K = 0; K < Txd_->GetCount(); ++K) {
      const TTexture& T = Txd_->Texture(K);
      Bytes Rgba;
      if (Decodes(*Txd_, K, Rgba))
        FUZZ_CHECK(Rgba.size() == size_t(T.Width) * T.Height * 4, std::string(Op) + ": a decoded picture has a wrong size",
                   Describe(T));
    }
    FUZZ_CHECK(StreamBytes(*Txd_) == Was, std::string(Op) + ": decoding changed the dictionary", "");
  }

  // Owned here and replaced only by Open.
  std::unique_ptr<TTXDArchive> Txd_;
};

// ---- seeds

using txdfix::Dictionary;
using txdfix::TTex;

// Data: a 1024-byte palette, then a 32-bit count of W * H, then one index byte per pixel.
TTex Pal8(uint16_t W, uint16_t H, const std::string& Mask = "") {
  TTex T;
  T.Name = "pal" + std::to_string(W);
  T.Mask = Mask;
  T.W = W;
  T.H = H;
  T.Depth = 8;
  T.Comp = 0;
  T.Raster = 0x2200;
  T.Data = Pattern(1024, W);
  Put32(T.Data, uint32_t(W) * H);
  const Bytes Idx = Pattern(size_t(W) * H, H);
  T.Data.insert(T.Data.end(), Idx.begin(), Idx.end());
  return T;
}

// The data are pattern bytes of the requested size, so whether they decode depends only on the
// size and fields given.
TTex Plain(const std::string& Name, uint16_t W, uint16_t H, uint8_t Depth, uint8_t Comp, const std::string& Format,
           size_t DataSize, uint8_t Mips = 1) {
  TTex T;
  T.Name = Name;
  T.W = W;
  T.H = H;
  T.Depth = Depth;
  T.Comp = Comp;
  T.Format = Format;
  T.Mips = Mips;
  T.Data = Pattern(DataSize, W * 7u + Comp);
  return T;
}

// A 4-bit paletted texture: a 32-entry palette region, then one index per
// byte. The seed leads it with a level size of the whole data, which the
// games do not store before a palette.
TTex Pal4(uint16_t W, uint16_t H) {
  // The leading word counts the 128-byte palette, the 4-byte level size and the indices: 8x4 gives
  // 128 + 4 + 32 = 164.
  TTex T;
  T.Name = "pal4";
  T.W = W;
  T.H = H;
  T.Depth = 4;
  T.Comp = 0;
  T.Raster = 0x4200;
  Put32(T.Data, uint32_t(128 + 4 + size_t(W) * H));
  const Bytes Palette = Pattern(128, 4);
  T.Data.insert(T.Data.end(), Palette.begin(), Palette.end());
  Put32(T.Data, uint32_t(W) * H);
  for (size_t I = 0; I < size_t(W) * H; ++I) T.Data.push_back(uint8_t(I % 16));
  return T;
}

// The dictionary's own trailing Extension with a payload, its size counted
// in the dictionary's.
Bytes TrailingPayload() {
  // 8 goes into the word 8 bytes before the end, the payload of that size is appended, and the
  // dictionary's size word at offset 4 is set to the new length less 12.
  Bytes D = Dictionary({Plain("d1", 4, 4, 16, 1, "", 8)}, TXD_VERSION_III_VC);
  Put32(D, D.size() - 8, 8);
  const Bytes Payload = Pattern(8, 77);
  D.insert(D.end(), Payload.begin(), Payload.end());
  Put32(D, 4, uint32_t(D.size() - 12));
  return D;
}

// Three textures, the file cut inside the last one's pixels.
Bytes CutShort() {
  Bytes D = Dictionary({Pal8(4, 4), Plain("c32", 4, 4, 32, 0, "", 64), Plain("d1", 8, 8, 16, 1, "", 32)},
                       TXD_VERSION_III_VC);
  // Open accepts a dictionary that lists fewer textures than it counts only when it reports being
  // cut short, and this seed exercises that case.
  D.resize(D.size() - 12 - 12 - 20);
  return D;
}

}  // namespace

// The ops are read first and the rest of the input is the dictionary; when it does not open, no op
// runs.
void Run_txd(const uint8_t* Data, size_t Size) {
  TFuzzInput In(Data, Size);
  const std::vector<TOp> Ops = ReadOps(In, kMaxOps);
  TTxdRun Run;
  if (!Run.Open(In.Rest())) return;
  for (const TOp& O : Ops) Run.Step(O);
}

// Each dictionary is paired with programs to give one seed each, with the name
// "dictionary-program".
std::vector<TSeed> Seeds_txd() {
  const uint32_t III = TXD_VERSION_III_VC, SA = TXD_VERSION_SA;
  const std::vector<std::pair<std::string, Bytes>> Dicts = {
      {"empty", Dictionary({}, III)},
      {"empty-sa", Dictionary({}, SA)},
      {"pal8", Dictionary({Pal8(4, 4)}, III)},
      {"pal8-mask", Dictionary({Pal8(8, 8, "alpha")}, III)},
      {"rgba32", Dictionary({Plain("c32", 4, 4, 32, 0, "", 64)}, III)},
      {"rgba32-sa", Dictionary({Plain("c32", 4, 4, 32, 1, "\x15", 64)}, SA)},
      {"dxt1", Dictionary({Plain("d1", 8, 8, 16, 1, "", 32)}, III)},
      {"dxt3", Dictionary({Plain("d3", 8, 8, 16, 3, "", 64)}, III)},
      {"dxt1-sa", Dictionary({Plain("d1", 8, 8, 16, 8, "DXT1", 32)}, SA)},
      {"dxt3-sa", Dictionary({Plain("d3", 8, 8, 16, 9, "DXT3", 64)}, SA)},
      {"dxt1-mipmaps", Dictionary({Plain("mip", 8, 8, 16, 1, "", 32 + 4 + 8 + 4 + 8, 3)}, III)},
      {"rgb16-undecoded", Dictionary({Plain("u16", 4, 4, 16, 0, "", 32)}, III)},
      {"other-format-text", Dictionary({Plain("dxt5", 4, 4, 16, 8, "DXT5", 16)}, SA)},
      {"odd-size", Dictionary({Plain("odd", 6, 5, 16, 1, "", 15)}, III)},
      {"three", Dictionary({Pal8(4, 4), Plain("c32", 4, 4, 32, 0, "", 64), Plain("d1", 8, 4, 16, 1, "", 16)}, III)},
      {"pal4", Dictionary({Pal4(8, 4)}, III)},
      {"trailing-payload", TrailingPayload()},
      {"cut-short", CutShort()},
  };
  // Op fields are code, A, B and C as Step and Add read them: add-dxt1 uses format 2 with O.C =
  // 0x04 for 1-bit alpha.
  const std::vector<std::pair<std::string, std::vector<TOp>>> Programs = {
      {"none", {}},
      {"add-8bit", {{opAdd, 0, 0x09, 0x08}}},
      {"add-32bit", {{opAdd, 1, 0x01, 0x02}}},
      {"add-dxt1", {{opAdd, 2, 0x12, 0x04}}},
      {"add-dxt3", {{opAdd, 3, 0x1B, 0x31}}},
      {"add-no-format", {{opAdd, 4, 0, 0}}},
      {"delete", {{opDelete, 0, 0, 0}}},
      {"convert", {{opCompress, 0, 0, 0}}},
      {"rename", {{opRename, 0, 1, 2}}},
      {"replace", {{opReplace, 0, 3, 8}}},
      {"export", {{opExport, 0, 0, 0}, {opExport, 0, 1, 0}}},
      {"mixed", {{opAdd, 1, 0x00, 0x00}, {opCompress, 0, 0, 0}, {opRename, 1, 4, 5}, {opDelete, 0, 0, 0},
                 {opDecode, 0, 0, 0}}},
  };
  std::vector<TSeed> S;
  for (const auto& [D, File] : Dicts)
    for (const auto& [P, Ops] : Programs) {
      // Only empty, pal8 and three get every program; the other dictionaries get only none,
      // convert, export and replace, so "dxt1-delete" is not seeded.
      if (D != "three" && D != "pal8" && D != "empty" && P != "none" && P != "convert" && P != "export" &&
          P != "replace")
        continue;
      // An add on a trailing payload is a known fault of its own.
      if (D == "trailing-payload" && P.rfind("add", 0) == 0) continue;
      // Each seed is the op program followed by the dictionary bytes, as Run_txd reads them.
      S.push_back({D + "-" + P, TInputWriter().Ops(Ops).Raw(File).Done()});
    }
  return S;
}

// A dictionary whose trailing Extension carries a payload (its size field
// counts it), and an add on it.
Bytes TxdTrailingPayloadFault() { return TInputWriter().Ops({{opAdd, 1, 0x00, 0x00}}).Raw(TrailingPayload()).Done(); }

// The dictionary size points past the trailing header (the file has
// padding after it); an add written there leaves the header where a
// texture is read.
Bytes TxdSizePastTrailerFault() {
  // Five zero bytes follow the empty dictionary, and the size word at offset 4 is raised to count
  // them; the add that follows is a 4x4 32-bit texture named "tex1".
  Bytes D = Dictionary({}, TXD_VERSION_III_VC);
  D.resize(D.size() + 5, 0);
  Put32(D, 4, uint32_t(D.size() - 12));
  return TInputWriter().Ops({{opAdd, 1, 0x00, 0x00}}).Raw(D).Done();
}

}  // namespace fuzz
