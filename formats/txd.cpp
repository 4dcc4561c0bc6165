#include "txd.h"

#include <algorithm>
#include <cstring>

#include "bytes.h"
#include "rollback.h"
#include "savefile.h"
#include "txdprocess.h"

namespace {

std::string FieldText(const char* F, size_t N) { return std::string(F, strnlen(F, N)); }

[[noreturn]] void Corrupt(const std::string& What) {
  throw EReadError("Invalid texture dictionary: " + What);
}

const std::string kFormat32(1, '\x15');

uint64_t DataSize64(uint8_t Depth, uint8_t Compression, uint64_t W, uint64_t H,
                    const std::string& Text, bool& Has) {
  Has = true;
  switch (Compression) {
    case 0:
      if (Depth == 8) return W * H + 1028;
      if (Depth == 32) return W * H * 4;
      break;
    case 1:
      if (Depth == 32 && Text == kFormat32) return W * H * 4;
      if (Depth == 16) return W * H / 2;
      break;
    case 3:
      if (Depth == 16) return W * H;
      break;
    case 8:
    case 9:
      if (Text == "DXT1") return W * H / 2;
      if (Text == "DXT3") return W * H;
      break;
  }
  Has = false;
  return 0;
}

// How a texture's pixels are stored, as far as the decoders know it.
enum TKind { kNone, kPal8, kPal4, kSwap, kDXT1, kDXT3 };

TKind KindOf(const TTexture& T) {
  const std::string Text = T.FormatText();
  // Compressed data under a 4-bit palette flag are what their fields say, as
  // under an 8-bit one: earlier conversions to DXT1 left the flag there.
  if (T.IsPal4() && T.Compression == 0) return T.Depth == 4 || T.Depth == 8 ? kPal4 : kNone;
  switch (T.Compression) {
    case 0:
      return T.Depth == 8 ? kPal8 : T.Depth == 32 ? kSwap : kNone;
    case 1:
      if (T.Depth == 32) return Text == kFormat32 ? kSwap : kNone;
      return T.Depth == 16 ? kDXT1 : kNone;
    case 3:
      return T.Depth == 16 ? kDXT3 : kNone;
    case 8:
    case 9:
      return Text == "DXT1" ? kDXT1 : Text == "DXT3" ? kDXT3 : kNone;
  }
  return kNone;
}

const char* const kUnknownLayout = "its pixel format cannot be decoded";
const char* const kPastStruct = "its pixel data runs past its chunk";
const char* const kCutShort = "the file is cut short inside this texture";

// Block data of a DXT level as files store it: whole blocks, at least one
// in each direction.
uint64_t StoredBlocks(uint64_t W, uint64_t H, uint64_t BlockBytes) {
  return std::max<uint64_t>(1, (W + 3) / 4) * std::max<uint64_t>(1, (H + 3) / 4) * BlockBytes;
}

void PutField(char* F, const std::string& S, size_t Max) {
  std::memset(F, 0, 32);
  std::memcpy(F, S.data(), std::min(S.size(), Max));
}

// Why an encoder gave nothing: the palette builder stops at the 257th colour.
std::string EncoderFailure(bool Paletted) {
  return Paletted ? "the picture has more than 256 colours (alpha counted), and an 8-bit texture holds at most 256"
                  : "the DXT compression failed";
}

// Pixel formats of the raster format that added textures carry besides
// those of txd.h.
constexpr uint32_t TXD_RASTER_4444 = 0x0300;
constexpr uint32_t TXD_RASTER_8888 = 0x0500;

// Writes Count bytes of New at Pos of the stream of the file FileName; when
// that fails, Old (the bytes there before) goes back.
void WriteInPlace(TStream& S, const std::string& FileName, int64_t Pos, const uint8_t* New, const uint8_t* Old,
                  int64_t Count) {
  try {
    S.SetPosition(Pos);
    S.WriteBuffer(New, Count);
  } catch (...) {
    RollBack(FileName, [&] {
      S.SetPosition(Pos);
      S.WriteBuffer(Old, Count);
    });
  }
}

// The raster format of DXT1 data written over a texture of format Old: no
// palette, 1555 with 1-bit alpha or else 565.
uint32_t DXT1Pixels(uint32_t Old, bool WithAlpha) {
  return (Old & ~(TXD_RASTER_PAL8 | TXD_RASTER_PAL4 | TXD_RASTER_PIXELS)) |
         (WithAlpha ? TXD_RASTER_1555 : TXD_RASTER_565);
}

// The same for a DXT1 texture of one level made from it: the mipmap flag
// stays only where the engine makes the levels from the one stored.
uint32_t DXT1Raster(uint32_t Old, bool WithAlpha) {
  const uint32_t R = DXT1Pixels(Old, WithAlpha);
  return Old & TXD_RASTER_AUTOMIPMAP ? R : R & ~TXD_RASTER_MIPMAP;
}

void PutExt(uint8_t* P, uint32_t Version) {
  PutU32(P, TXD_CHUNK_EXTENSION);
  PutU32(P + 4, 0);
  PutU32(P + 8, Version);
}

}  // namespace

std::string PixelSizeText(int64_t W, int64_t H) {
  return std::to_string(W) + " x " + std::to_string(H) + " pixels";
}

std::string TextureSizeLimit(int64_t W, int64_t H) {
  if (W < 0 || H < 0) return "a texture has no negative side";
  if (W > TXD_MAX_SIDE || H > TXD_MAX_SIDE)
    return "a texture dictionary stores sides of at most " + std::to_string(TXD_MAX_SIDE) + " pixels";
  if (W * H > TXD_MAX_PIXELS) return "Delvane holds textures of at most 268,435,456 pixels (16384 x 16384)";
  return {};
}

std::string TTexture::NameStr() const { return FieldText(Name, 32); }
std::string TTexture::MaskStr() const { return FieldText(Mask, 32); }
std::string TTexture::FormatText() const { return FieldText(FormatWord, 4); }

void TTexture::Pack(uint8_t* O) const {
  PutU32(O + 0, ChunkType);
  PutU32(O + 4, ChunkSize);
  PutU32(O + 8, ChunkVersion);
  PutU32(O + 12, StructType);
  PutU32(O + 16, StructSize);
  PutU32(O + 20, StructVersion);
  PutU32(O + 24, Platform);
  PutU32(O + 28, Flags);
  std::memcpy(O + 32, Name, 32);
  std::memcpy(O + 64, Mask, 32);
  PutU32(O + 96, RasterFormat);
  std::memcpy(O + 100, FormatWord, 4);
  PutU16(O + 104, Width);
  PutU16(O + 106, Height);
  O[108] = Depth;
  O[109] = MipCount;
  O[110] = RasterType;
  O[111] = Compression;
  PutU32(O + 112, DataSize);
}

void TTexture::Unpack(const uint8_t* Bytes) {
  const TByteView I(Bytes, TXD_TEXHEADER_SIZE);
  ChunkType = I.U32(0);
  ChunkSize = I.U32(4);
  ChunkVersion = I.U32(8);
  StructType = I.U32(12);
  StructSize = I.U32(16);
  StructVersion = I.U32(20);
  Platform = I.U32(24);
  Flags = I.U32(28);
  std::memcpy(Name, I.Bytes(32, 32), 32);
  std::memcpy(Mask, I.Bytes(64, 32), 32);
  RasterFormat = I.U32(96);
  std::memcpy(FormatWord, I.Bytes(100, 4), 4);
  Width = I.U16(104);
  Height = I.U16(106);
  Depth = I.U8(108);
  MipCount = I.U8(109);
  RasterType = I.U8(110);
  Compression = I.U8(111);
  DataSize = I.U32(112);
}

TPixelCodec PixelCodec(const TTexture& T) {
  switch (KindOf(T)) {
    case kPal8: return pcPal8;
    case kPal4: return pcPal4;
    case kSwap: return pc32Bit;
    case kDXT1: return pcDXT1;
    case kDXT3: return pcDXT3;
    case kNone: break;
  }
  return pcNone;
}

TTXDArchive::TTXDArchive(std::unique_ptr<TStream> S, bool CreateNew, uint32_t V) : Stream(std::move(S)) {
  if (CreateNew) {
    uint8_t B[40];
    PutU32(B + 0, TXD_CHUNK_DICTIONARY);
    PutU32(B + 4, 28);
    PutU32(B + 8, V);
    PutU32(B + 12, TXD_CHUNK_STRUCT);
    PutU32(B + 16, 4);
    PutU32(B + 20, V);
    PutU16(B + 24, 0);
    PutU16(B + 26, 0);
    PutExt(B + 28, V);
    Stream->SetPosition(0);
    Stream->WriteBuffer(B, 40);
  }
  ReadDirectory();
}

TTXDArchive::~TTXDArchive() = default;

uint32_t TTXDArchive::CalcDataSize(uint8_t Depth, uint8_t Compression, int Width, int Height,
                                   const std::string& FormatText) {
  bool Has;
  const uint64_t W = Width > 0 ? uint64_t(Width) : 0, H = Height > 0 ? uint64_t(Height) : 0;
  const uint64_t D = DataSize64(Depth, Compression, W, H, FormatText, Has);
  return D > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(D);
}

bool TTXDArchive::HasDataSize(uint8_t Depth, uint8_t Compression, const std::string& FormatText) {
  bool Has;
  DataSize64(Depth, Compression, 1, 1, FormatText, Has);
  return Has;
}

void TTXDArchive::ReadDirectory() {
  const int64_t Size = Stream->GetSize();
  if (Size < TXD_HEADER_SIZE) Corrupt("the stream is shorter than the 28-byte header");
  uint8_t H[TXD_HEADER_SIZE];
  Stream->SetPosition(0);
  Stream->ReadBuffer(H, TXD_HEADER_SIZE);
  const TByteView Head(H, TXD_HEADER_SIZE);
  const uint16_t NewCount = Head.U16(24);
  std::vector<TTexture> List;
  List.reserve(std::min<int64_t>(NewCount, Size / 36));
  // The walk follows the sizes: each texture's struct, then its extension
  // header and the extension's own size. A walk past the stream ends the
  // list there; a texture it cannot show is listed without a picture.
  int64_t Pos = TXD_HEADER_SIZE;
  std::string Cut;
  for (unsigned i = 0; i < NewCount; ++i) {
    const auto Which = [&] { return "texture " + std::to_string(i + 1) + " of " + std::to_string(NewCount); };
    // A file cut short keeps the textures before the cut; the one the cut
    // falls in is listed when its chunk header is there.
    if (Pos + 24 > Size) {
      Cut = "it ends before " + Which();
      break;
    }
    uint8_t B[TXD_TEXHEADER_SIZE] = {};
    Stream->SetPosition(Pos);
    Stream->ReadBuffer(B, std::min<int64_t>(TXD_TEXHEADER_SIZE, Size - Pos));
    TTexture T;
    T.Unpack(B);
    T.Start = Pos;
    const int64_t StructEnd = Pos + 24 + int64_t(T.StructSize);
    if (StructEnd + 12 <= Size) {
      uint8_t E[12];
      Stream->SetPosition(StructEnd);
      Stream->ReadBuffer(E, 12);
      const TByteView Ext(E, 12);
      T.ExtType = Ext.U32(0);
      T.ExtSize = Ext.U32(4);
      T.ExtVersion = Ext.U32(8);
    }
    T.Next = StructEnd + 12 + int64_t(T.ExtSize);

    const TKind Kind = KindOf(T);
    const bool Paletted = Kind == kPal8 || Kind == kPal4 || T.Depth == 8;
    const int64_t Data = Pos + (Paletted ? 112 : 116);
    if (Data > int64_t(0xFFFFFFFF)) Corrupt("texture " + std::to_string(i) + ": lies beyond 4 GB");
    T.DataOffset = uint32_t(Data);
    bool Has;
    const uint64_t Table = DataSize64(T.Depth, T.Compression, T.Width, T.Height, T.FormatText(), Has);
    const uint32_t Stored = T.DataSize;  // the level size the file gives
    T.DataSize = Table > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(Table);
    if (T.Next > Size) {
      Cut = "it ends inside " + Which() + " (\"" + T.NameStr() + "\")";
      T.Next = Size;
      T.Undecodable = kCutShort;
      List.push_back(std::move(T));
      break;
    }
    // The size a decoder needs, or -1 when the stored sizes say the data is
    // not what the format fields make of it.
    const uint64_t Pixels = uint64_t(T.Width) * T.Height;
    int64_t Need = -1;
    auto U32At = [&](int64_t At) -> int64_t {
      if (At + 4 > StructEnd) return -1;
      Stream->SetPosition(At);
      return Stream->ReadU32();
    };
    switch (Kind) {
      case kPal8: {
        // The palette, then the index count: past the struct means past it.
        const int64_t Indices = U32At(Data + 1024);
        if (Indices < 0 || Indices == int64_t(Pixels)) Need = int64_t(Table);
        break;
      }
      case kPal4: {
        // One index per byte, or two.
        const int64_t Indices = U32At(Data + 128);
        if (Indices < 0) Need = 132;
        else if (Indices == int64_t(Pixels) || Indices == int64_t((Pixels + 1) / 2)) Need = 132 + Indices;
        T.DataSize = Need < 0 ? 0 : uint32_t(std::min<int64_t>(Need, 0xFFFFFFFF));
        break;
      }
      case kSwap:
        if (Stored == Table) Need = int64_t(Table);
        break;
      case kDXT1:
      case kDXT3:
        if (Stored == Table || Stored == StoredBlocks(T.Width, T.Height, Kind == kDXT1 ? 8 : 16)) Need = int64_t(Table);
        break;
      case kNone:
        break;
    }
    if (Need < 0)
      T.Undecodable = kUnknownLayout;
    else if (Data + Need > StructEnd)
      T.Undecodable = kPastStruct;
    else if (const std::string Limit = TextureSizeLimit(T.Width, T.Height); !Limit.empty())
      T.Undecodable = "it is " + PixelSizeText(T.Width, T.Height) + ", and " + Limit;
    List.push_back(std::move(T));
    Pos = List.back().Next;
  }
  uint8_t Tail[12] = {};
  int64_t End = Size;
  if (Cut.empty() && Pos + 12 > Size)
    Cut = Pos < Size ? "it ends inside the dictionary's closing extension" : "it ends before the dictionary's closing extension";
  if (Cut.empty()) {
    Stream->SetPosition(Pos);
    Stream->ReadBuffer(Tail, 12);
    End = Pos + 12 + int64_t(TByteView(Tail, 12).U32(4));
    if (End > Size) Cut = "it ends inside the dictionary's closing extension";
  }
  // Bytes that only walk past their end are taken for a dictionary cut short
  // when they begin as one.
  if (!Cut.empty() && Head.U32(0) != TXD_CHUNK_DICTIONARY)
    Corrupt("the stream does not begin with a dictionary chunk, and " + Cut);

  DictType = Head.U32(0);
  DictSize = Head.U32(4);
  Version = Head.U32(8);
  StructType = Head.U32(12);
  StructSize = Head.U32(16);
  StructVersion = Head.U32(20);
  Count = NewCount;
  DeviceId = Head.U16(26);
  std::memcpy(TailExt, Tail, 12);
  Textures = std::move(List);
  TailPos_ = Pos;
  TailEnd_ = std::min(End, Size);
  CutShort = Cut;
}

std::string ReplaceProblem(const TTexture& T) {
  // Only data the walk found inside the texture is overwritten; a texture
  // without a picture (4-bit paletted ones among them) has no encoder here.
  if (!T.IsDecodable()) return T.Undecodable;
  const TKind Kind = KindOf(T);
  if (Kind == kNone || Kind == kPal4 || !TTXDArchive::HasDataSize(T.Depth, T.Compression, T.FormatText()))
    return "Delvane writes no pixels in its format (depth " + std::to_string(T.Depth) + ", compression " +
           std::to_string(T.Compression) + (T.IsPal4() ? ", 4-bit palette)" : ")");
  return {};
}

void TTXDArchive::GetTexture(int Index, TTexture& Texture) const { Texture = this->Texture(Index); }

const TTexture& TTXDArchive::Texture(int Index) const {
  CheckListIndex(Index, GetCount());
  return Textures[size_t(Index)];
}

bool TTXDArchive::DecodeTexture(int Index, uint8_t* Dst) {
  const TTexture T = Texture(Index);
  if (!T.IsDecodable()) return false;
  const TKind Kind = KindOf(T);
  // The walk checked that the data lie inside the texture's struct.
  std::vector<uint8_t> Work(T.DataSize);
  Stream->SetPosition(T.DataOffset);
  Stream->ReadBuffer(Work.data(), int64_t(Work.size()));
  switch (Kind) {
    case kPal8: TXDProcess::DecodePal8(Work.data(), Dst, T.Width, T.Height); break;
    case kPal4:
      TXDProcess::DecodePal4(Work.data(), Dst, T.Width, T.Height,
                             TByteView(Work).U32(128) != uint32_t(T.Width) * T.Height);
      break;
    case kSwap: TXDProcess::SwapRB(Work.data(), Dst, T.Width, T.Height); break;
    case kDXT1: TXDProcess::DecodeDXT1(Work.data(), Dst, T.Width, T.Height); break;
    case kDXT3: TXDProcess::DecodeDXT3(Work.data(), Dst, T.Width, T.Height); break;
    case kNone: return false;
  }
  return true;
}

bool TTXDArchive::DecodeTexture(int Index, std::vector<uint8_t>& Rgba) {
  const TTexture& T = Texture(Index);
  if (!T.IsDecodable()) return false;
  std::vector<uint8_t> Buf(size_t(T.Width) * T.Height * 4, 0);
  if (!DecodeTexture(Index, Buf.data())) return false;
  Rgba = std::move(Buf);
  return true;
}

void TTXDArchive::RenameTexture(int Index, const std::string& NewName, const std::string& NewMask) {
  const TTexture& T = Texture(Index);
  CheckNotCutShort();
  // Only the two name fields are written, and only inside the struct.
  if (T.StructSize < 72)
    throw EWriteError("Invalid texture dictionary: texture " + std::to_string(Index) +
                      " has no room for its names in its chunk");
  const int64_t At = T.Start + 32;
  uint8_t Old[64], New[64];
  Stream->SetPosition(At);
  Stream->ReadBuffer(Old, 64);
  PutField(reinterpret_cast<char*>(New), NewName, 31);
  PutField(reinterpret_cast<char*>(New + 32), NewMask, 31);
  NoteEdit();
  WriteInPlace(*Stream, FileName, At, New, Old, 64);
  ReadDirectory();
}

void TTXDArchive::CheckNotCutShort() const {
  if (!CutShort.empty())
    throw EReadError("The texture dictionary is cut short (" + CutShort +
                     "): its textures can be viewed and exported, but it cannot be changed");
}

void TTXDArchive::CheckEditable() const {
  CheckNotCutShort();
  // A size field that ends inside the textures is damage an edit must not
  // build on.
  if (int64_t(DictSize) < TailPos_)
    throw EReadError("Invalid texture dictionary: the dictionary size ends inside its textures");
}

std::vector<uint8_t> TTXDArchive::ReadTail(int64_t E) {
  CheckEditable();
  Stream->SetPosition(E);
  Stream->Require(TailEnd_ - E);
  std::vector<uint8_t> Tail(size_t(TailEnd_ - E));
  Stream->ReadBuffer(Tail.data(), int64_t(Tail.size()));
  return Tail;
}

void TTXDArchive::Rewrite(int64_t From, const std::vector<uint8_t>& Bytes, uint16_t NewCount) {
  Rewrite(From, std::vector<TPiece>{{Bytes.data(), Bytes.size()}}, NewCount);
}

void TTXDArchive::Rewrite(int64_t From, const std::vector<TPiece>& Pieces, uint16_t NewCount) {
  int64_t NewEnd = From;
  for (const TPiece& P : Pieces) NewEnd += int64_t(P.second);
  if (NewEnd - 12 > int64_t(0xFFFFFFFF)) throw EWriteError("Texture dictionary too large");
  uint8_t H[TXD_HEADER_SIZE];
  PutU32(H, DictType);
  PutU32(H + 4, uint32_t(NewEnd - 12));
  PutU32(H + 8, Version);
  PutU32(H + 12, StructType);
  PutU32(H + 16, StructSize);
  PutU32(H + 20, StructVersion);
  PutU16(H + 24, NewCount);
  PutU16(H + 26, DeviceId);
  // What the edit replaces, kept to put back: the header and everything
  // from From on (padding after the dictionary included).
  const int64_t OldSize = Stream->GetSize();
  uint8_t OldHead[TXD_HEADER_SIZE];
  Stream->SetPosition(0);
  Stream->ReadBuffer(OldHead, TXD_HEADER_SIZE);
  std::vector<uint8_t> Old(size_t(OldSize - From));
  Stream->SetPosition(From);
  Stream->ReadBuffer(Old.data(), int64_t(Old.size()));
  auto Put = [&](const std::vector<TPiece>& Body, int64_t Size, const uint8_t* Head) {
    Stream->SetPosition(From);
    for (const TPiece& P : Body) Stream->WriteBuffer(P.first, int64_t(P.second));
    Stream->SetSize(Size);
    Stream->SetPosition(0);
    Stream->WriteBuffer(Head, TXD_HEADER_SIZE);
    ReadDirectory();
  };
  NoteEdit();
  try {
    Put(Pieces, NewEnd, H);
  } catch (...) {
    RollBack(FileName, [&] { Put({{Old.data(), Old.size()}}, OldSize, OldHead); });
  }
}

void TTXDArchive::DeleteTexture(int Index) {
  const TTexture T = Texture(Index);
  Rewrite(T.Start, ReadTail(T.Next), uint16_t(Count - 1));
}

bool TTXDArchive::CompressTexture(int Index, std::string* Why) {
  const TTexture T = Texture(Index);
  const auto Refuse = [&](const std::string& Reason) {
    if (Why) *Why = Reason;
    return false;
  };
  if (!T.IsDecodable()) return Refuse(T.Undecodable);
  // DXT1 holds whole 4 x 4 blocks: other sides would lose their last texels.
  if (T.Width == 0 || T.Height == 0 || T.Width % 4 || T.Height % 4)
    return Refuse("DXT1 stores blocks of 4 x 4 pixels, and its size " + std::to_string(T.Width) + " x " +
                  std::to_string(T.Height) + " is not a multiple of 4");
  std::vector<uint8_t> Rgba;
  if (!DecodeTexture(Index, Rgba)) return Refuse(kUnknownLayout);
  const uint64_t N64 = uint64_t(T.Width) * T.Height / 2;
  // The texture's own extension goes along, payload and all.
  const int64_t ExtAt = T.Start + 24 + int64_t(T.StructSize);
  const uint64_t Ext = uint64_t(T.Next - ExtAt);
  if (N64 + 104 + Ext > 0xFFFFFFFFu) return Refuse("its DXT1 chunk would pass the 4 GB a chunk size can hold");
  const uint32_t N = uint32_t(N64);
  std::vector<uint8_t> Data(N, 0);
  // Paletted and DXT1 textures keep their transparent texels, mask name or not.
  const TKind Kind = KindOf(T);
  bool WithAlpha = !T.MaskStr().empty();
  if (!WithAlpha && (Kind == kDXT1 || Kind == kPal8 || Kind == kPal4))
    for (size_t i = 3; i < Rgba.size() && !WithAlpha; i += 4) WithAlpha = Rgba[i] < 128;
  const bool Ok = WithAlpha ? TXDProcess::CompressDXT1Alpha(Rgba.data(), Data.data(), T.Width, T.Height)
                            : TXDProcess::CompressDXT1(Rgba.data(), Data.data(), T.Width, T.Height);
  if (!Ok) return Refuse("the DXT1 compression failed");
  TTexture H = T;
  H.ChunkType = TXD_CHUNK_TEXTURE;
  H.ChunkSize = uint32_t(N + 104 + Ext);
  H.ChunkVersion = Version;
  H.StructType = TXD_CHUNK_STRUCT;
  H.StructSize = N + 92;
  H.StructVersion = Version;
  H.Platform = 8;
  H.RasterFormat = DXT1Raster(T.RasterFormat, WithAlpha);
  H.Depth = 16;
  H.MipCount = 1;
  H.RasterType = 4;
  H.Compression = 1;
  H.DataSize = N;
  std::vector<uint8_t> Rest = ReadTail(ExtAt);
  std::vector<uint8_t> Out(TXD_TEXHEADER_SIZE + Data.size() + Rest.size());
  H.Pack(Out.data());
  std::memcpy(Out.data() + TXD_TEXHEADER_SIZE, Data.data(), Data.size());
  std::memcpy(Out.data() + TXD_TEXHEADER_SIZE + Data.size(), Rest.data(), Rest.size());
  Rewrite(T.Start, Out, Count);
  return true;
}

bool TTXDArchive::IsOwnFile(const std::string& Name) const {
  const auto* F = dynamic_cast<const TFileStream*>(Stream.get());
  return F && F->Identity() == FileIdentityOf(Name);
}

void TTXDArchive::CheckNotOwnFile(const std::string& Name) const {
  if (IsOwnFile(Name))
    throw EFCreateError(Name, "The process cannot access the file because it is being used by another process");
}

void TTXDArchive::SaveToFile(const std::string& Name) {
  CheckNotOwnFile(Name);
  const int64_t Keep = Stream->GetPosition();
  try {
    SaveFileWhole(Name, [this](TFileStream& Out) { Out.CopyFrom(*Stream, 0); });
  } catch (...) {
    Stream->SetPosition(Keep);
    throw;
  }
  Stream->SetPosition(Keep);
  Modified = false;
}

void TTXDArchive::NoteEdit() {
  if (!dynamic_cast<const TFileStream*>(Stream.get())) Modified = true;
}

bool TTXDArchive::AddTextureRGBA(const std::string& Name, const std::string& MaskName, const uint8_t* Rgba,
                                 bool HasAlpha, int Format, int W, int H, std::string* Why) {
  const auto Refuse = [&](const std::string& Reason) {
    if (Why) *Why = Reason;
    return false;
  };
  if (Format < 0 || Format > 3) return Refuse("no texture format was chosen");
  if (const std::string Limit = TextureSizeLimit(W, H); !Limit.empty())
    return Refuse("a texture of " + PixelSizeText(W, H) + " cannot be held: " + Limit);
  if (Count == 0xFFFF) return Refuse("the dictionary holds 65535 textures, the most it can count");
  CheckEditable();
  const bool SA = Version == TXD_VERSION_SA;
  TTexture T;
  T.ChunkType = TXD_CHUNK_TEXTURE;
  T.ChunkVersion = Version;
  T.StructType = TXD_CHUNK_STRUCT;
  T.StructVersion = Version;
  T.Platform = 8;
  T.Flags = 0x00001101;
  PutField(T.Name, Name, 32);
  PutField(T.Mask, MaskName, 32);
  T.Width = uint16_t(W);
  T.Height = uint16_t(H);
  T.MipCount = 1;
  T.RasterType = 4;
  const uint64_t P = uint64_t(W) * uint64_t(H);
  uint64_t D = 0;
  switch (Format) {
    case tfPal8:
      T.Depth = 8;
      T.Compression = 0;
      T.RasterFormat = TXD_RASTER_PAL8 | TXD_RASTER_8888;
      D = P + 1028;
      break;
    case tf32Bit:
      T.Depth = 32;
      T.RasterFormat = TXD_RASTER_8888;
      T.Compression = SA ? 1 : 0;
      if (SA) T.FormatWord[0] = 0x15;
      D = P * 4;
      break;
    case tfDXT1:
      T.Depth = 16;
      T.Compression = SA ? 8 : 1;
      T.RasterFormat = DXT1Raster(0, HasAlpha);
      if (SA) {
        T.Platform = 9;
        std::memcpy(T.FormatWord, "DXT1", 4);
      }
      D = P / 2;
      break;
    case tfDXT3:
      T.Depth = 16;
      T.Compression = SA ? 9 : 3;
      T.RasterFormat = TXD_RASTER_4444;
      if (SA) {
        T.Platform = 9;
        std::memcpy(T.FormatWord, "DXT3", 4);
      }
      D = P;
      break;
  }
  const uint64_t Chunk = D + (T.Depth == 8 ? 112 : 116);
  const uint64_t Trailing = uint64_t(TailEnd_ - TailPos_);
  if (uint64_t(TailPos_) + Chunk + 12 + Trailing - 12 > 0xFFFFFFFFu)
    return Refuse("the dictionary would pass the 4 GB its size field can hold");
  std::vector<uint8_t> Data(size_t(D), 0);
  bool Ok = false;
  switch (Format) {
    case tfPal8: Ok = TXDProcess::EncodePal8(Rgba, Data.data(), W, H); break;
    case tf32Bit: Ok = TXDProcess::Encode32(Rgba, Data.data(), W, H); break;
    case tfDXT1:
      Ok = HasAlpha ? TXDProcess::CompressDXT1Alpha(Rgba, Data.data(), W, H)
                    : TXDProcess::CompressDXT1(Rgba, Data.data(), W, H);
      break;
    case tfDXT3: Ok = TXDProcess::CompressDXT3(Rgba, Data.data(), W, H); break;
  }
  if (!Ok) return Refuse(EncoderFailure(Format == tfPal8));
  T.ChunkSize = uint32_t(Chunk);
  T.StructSize = T.ChunkSize - 24;
  T.DataSize = uint32_t(D);
  // The new texture goes where the walk found the trailing extension, which
  // follows it as it was; anything after the dictionary is cut off. The
  // pixel data are written from where they were encoded, not copied.
  const std::vector<uint8_t> Tail = ReadTail(TailPos_);
  const size_t HeadLen = T.Depth == 8 ? 112 : 116;
  uint8_t Head[TXD_TEXHEADER_SIZE], Ext[12];
  T.Pack(Head);
  PutExt(Ext, Version);
  Rewrite(TailPos_, {{Head, HeadLen}, {Data.data(), Data.size()}, {Ext, 12}, {Tail.data(), Tail.size()}},
          uint16_t(Count + 1));
  return true;
}

bool TTXDArchive::ReplaceTextureRGBA(int Index, const uint8_t* Rgba, bool HasAlpha, std::string* Why) {
  const TTexture T = Texture(Index);
  CheckNotCutShort();
  const auto Refuse = [&](const std::string& Reason) {
    if (Why) *Why = Reason;
    return false;
  };
  const std::string Problem = ReplaceProblem(T);
  if (!Problem.empty()) return Refuse(Problem);
  const TKind Kind = KindOf(T);
  // DXT1 data say in the raster format whether they hold 1-bit alpha, as a
  // conversion's do; the mipmap flags stay with the further levels kept.
  const uint32_t Raster = Kind == kDXT1 ? DXT1Pixels(T.RasterFormat, HasAlpha) : T.RasterFormat;
  // The header bytes from the raster format on go along when it changes,
  // so that one write puts both in place.
  const int64_t At = Raster != T.RasterFormat ? T.Start + 96 : int64_t(T.DataOffset);
  const size_t Head = size_t(int64_t(T.DataOffset) - At);
  std::vector<uint8_t> Out(Head + T.DataSize, 0);
  uint8_t* Data = Out.data() + Head;
  bool Ok = false;
  switch (Kind) {
    case kPal8: Ok = TXDProcess::EncodePal8(Rgba, Data, T.Width, T.Height); break;
    case kSwap: Ok = TXDProcess::Encode32(Rgba, Data, T.Width, T.Height); break;
    case kDXT1:
      Ok = HasAlpha ? TXDProcess::CompressDXT1Alpha(Rgba, Data, T.Width, T.Height)
                    : TXDProcess::CompressDXT1(Rgba, Data, T.Width, T.Height);
      break;
    case kDXT3: Ok = TXDProcess::CompressDXT3(Rgba, Data, T.Width, T.Height); break;
    case kPal4:
    case kNone: break;
  }
  if (!Ok) return Refuse(EncoderFailure(Kind == kPal8));
  std::vector<uint8_t> Old(Out.size());
  Stream->SetPosition(At);
  Stream->ReadBuffer(Old.data(), int64_t(Old.size()));
  std::memcpy(Out.data(), Old.data(), Head);
  if (Head) PutU32(Out.data(), Raster);
  NoteEdit();
  WriteInPlace(*Stream, FileName, At, Out.data(), Old.data(), int64_t(Out.size()));
  if (Head) ReadDirectory();
  return true;
}

