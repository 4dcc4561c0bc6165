// DFF models and TXD dictionaries built in code for the preview tests and
// the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytebuilder.h"

namespace modelfix {

using Bytes = std::vector<uint8_t>;
using testutil::TBuilder;

constexpr uint16_t kStamp = 0x1003;  // III and VC: geometry without surface floats

struct TVec {
  float X = 0, Y = 0, Z = 0;
};
struct TUV {
  float U = 0, V = 0;
};

struct TFrame {
  std::string Name;
  int32_t Parent = -1;
  TVec Pos;
  TVec Rot[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // rows
};

struct TSplit {
  uint32_t Material = 0;
  std::vector<uint32_t> Indices;
};

struct TGeometry {
  std::vector<TVec> Verts;
  std::vector<TUV> UVs;                // empty: no texture coordinates
  std::vector<std::string> Materials;  // one material per texture name ("" for none)
  std::vector<TSplit> Splits;
  bool Strips = false;
};

struct TAtomic {
  uint32_t Frame = 0, Geometry = 0;
};

struct TModel {
  std::vector<TFrame> Frames;
  std::vector<TGeometry> Geometries;
  std::vector<TAtomic> Atomics;
};

inline Bytes Chunk(uint32_t Type, const Bytes& Payload) {
  TBuilder H;
  H.U32(Type).U32(uint32_t(Payload.size())).U16(0xFFFF).U16(kStamp);
  H.B.insert(H.B.end(), Payload.begin(), Payload.end());
  return H.B;
}

inline Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

inline Bytes Struct(const Bytes& P) { return Chunk(1, P); }
inline Bytes Ext(const Bytes& P = {}) { return Chunk(3, P); }
inline Bytes Str(const std::string& S) { return Chunk(2, TBuilder().Str(S).U32(0).B); }

inline Bytes FrameList(const std::vector<TFrame>& Frames) {
  TBuilder S;
  S.U32(uint32_t(Frames.size()));
  for (const TFrame& F : Frames) {
    for (const TVec& R : F.Rot) S.F32(R.X).F32(R.Y).F32(R.Z);
    S.F32(F.Pos.X).F32(F.Pos.Y).F32(F.Pos.Z).U32(uint32_t(F.Parent)).U32(0);
  }
  Bytes Body = Struct(S.B);
  for (const TFrame& F : Frames) {
    Bytes Name = Chunk(0x253F2FE, TBuilder().Str(F.Name).B);
    Bytes E = Ext(Name);
    Body.insert(Body.end(), E.begin(), E.end());
  }
  return Chunk(14, Body);
}

inline Bytes Material(const std::string& Texture) {
  Bytes S = Struct(TBuilder().U32(0).U32(0xFFFFFFFF).U32(0).U32(Texture.empty() ? 0 : 1).F32(1).F32(1).F32(1).B);
  if (Texture.empty()) return Chunk(7, Cat({S, Ext()}));
  Bytes Tex = Chunk(6, Cat({Struct(TBuilder().U32(0x1106).B), Str(Texture), Str(""), Ext()}));
  return Chunk(7, Cat({S, Tex, Ext()}));
}

inline Bytes Geometry(const TGeometry& G) {
  const uint32_t V = uint32_t(G.Verts.size());
  TBuilder S;
  S.U16(uint16_t(0x0002 | (G.UVs.empty() ? 0 : 0x0004))).Raw({uint8_t(G.UVs.empty() ? 0 : 1), 0});
  S.U32(0).U32(V).U32(1);  // no triangle records: the mesh splits carry the faces
  for (const TUV& T : G.UVs) S.F32(T.U).F32(T.V);
  S.F32(0).F32(0).F32(0).F32(10).U32(1).U32(0);
  for (const TVec& P : G.Verts) S.F32(P.X).F32(P.Y).F32(P.Z);

  TBuilder ML;
  ML.U32(uint32_t(G.Materials.size()));
  for (size_t I = 0; I < G.Materials.size(); ++I) ML.U32(0xFFFFFFFF);
  Bytes Mats = Struct(ML.B);
  for (const std::string& T : G.Materials) {
    Bytes M = Material(T);
    Mats.insert(Mats.end(), M.begin(), M.end());
  }

  TBuilder Mesh;
  uint32_t Total = 0;
  for (const TSplit& Sp : G.Splits) Total += uint32_t(Sp.Indices.size());
  Mesh.U32(G.Strips ? 1 : 0).U32(uint32_t(G.Splits.size())).U32(Total);
  for (const TSplit& Sp : G.Splits) {
    Mesh.U32(uint32_t(Sp.Indices.size())).U32(Sp.Material);
    for (uint32_t I : Sp.Indices) Mesh.U32(I);
  }
  return Chunk(15, Cat({Struct(S.B), Chunk(8, Mats), Ext(Chunk(0x50E, Mesh.B))}));
}

inline Bytes Model(const TModel& M) {
  Bytes Geoms = Struct(TBuilder().U32(uint32_t(M.Geometries.size())).B);
  for (const TGeometry& G : M.Geometries) {
    Bytes B = Geometry(G);
    Geoms.insert(Geoms.end(), B.begin(), B.end());
  }
  Bytes Body = Cat({Struct(TBuilder().U32(uint32_t(M.Atomics.size())).U32(0).U32(0).B), FrameList(M.Frames),
                    Chunk(26, Geoms)});
  for (const TAtomic& A : M.Atomics) {
    Bytes B = Chunk(20, Cat({Struct(TBuilder().U32(A.Frame).U32(A.Geometry).U32(5).U32(0).B), Ext()}));
    Body.insert(Body.end(), B.begin(), B.end());
  }
  Bytes E = Ext();
  Body.insert(Body.end(), E.begin(), E.end());
  return Chunk(16, Body);
}

// A right triangle covering the square [-1, 1] x [-1, 1] at depth Z, its
// texture coordinates (x + 1) / 2 and (y + 1) / 2; counter-clockwise seen
// from the viewer unless Back.
inline TGeometry CoverTriangle(const std::string& Texture, float Z = 0, bool Back = false) {
  TGeometry G;
  G.Verts = {{-1, -1, Z}, {3, -1, Z}, {-1, 3, Z}};
  G.UVs = {{0, 0}, {2, 0}, {0, 2}};
  G.Materials = {Texture};
  G.Splits = {{0, Back ? std::vector<uint32_t>{0, 2, 1} : std::vector<uint32_t>{0, 1, 2}}};
  return G;
}

// A square of side 2 S centred on (X, Y) at depth Z.
inline TGeometry Square(float X, float Y, float S, const std::string& Texture, float Z = 0) {
  TGeometry G;
  G.Verts = {{X - S, Y - S, Z}, {X + S, Y - S, Z}, {X + S, Y + S, Z}, {X - S, Y + S, Z}};
  G.UVs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  G.Materials = {Texture};
  G.Splits = {{0, {0, 1, 2, 0, 2, 3}}};
  return G;
}

// One root frame carrying one geometry.
inline TModel OneFrame(const TGeometry& G, const std::string& Name = "root") {
  TModel M;
  M.Frames = {{Name}};
  M.Geometries = {G};
  M.Atomics = {{0, 0}};
  return M;
}

// ---- texture dictionaries

struct TTex {
  std::string Name = "tex", Mask;
  uint32_t Platform = 8;
  uint32_t Raster = 0x200;
  uint32_t AlphaWord = 0;  // offset 100: alpha flag or format code
  uint16_t W = 4, H = 4;
  uint8_t Depth = 16, RasterType = 4, Comp = 1;
  std::vector<Bytes> Levels;  // level data (for depth 8 the palette goes first)
  std::vector<Bytes> Palettes;
  int ExtShift = 0;           // bytes inserted (> 0) or dropped (< 0) before the Extension header
  Bytes ExtPayload;           // what the texture's Extension holds
};

inline Bytes Texture(const TTex& T, uint32_t Stamp = 0x1003FFFF) {
  TBuilder B;
  B.U32(T.Platform).U32(0x1106);
  B.Field(T.Name, 32).Field(T.Mask, 32);
  B.U32(T.Raster).U32(T.AlphaWord).U16(T.W).U16(T.H);
  B.Raw({T.Depth, uint8_t(T.Levels.size()), T.RasterType, T.Comp});
  for (size_t L = 0; L < T.Levels.size(); ++L) {
    if (T.Depth == 8) B.B.insert(B.B.end(), T.Palettes[L].begin(), T.Palettes[L].end());
    B.U32(uint32_t(T.Levels[L].size()));
    B.B.insert(B.B.end(), T.Levels[L].begin(), T.Levels[L].end());
  }
  if (T.ExtShift > 0) B.Zeros(size_t(T.ExtShift));
  if (T.ExtShift < 0) B.B.resize(B.B.size() - size_t(-T.ExtShift));
  TBuilder C;
  C.U32(21).U32(uint32_t(B.Size() + 24 + T.ExtPayload.size())).U32(Stamp);
  C.U32(1).U32(uint32_t(B.Size())).U32(Stamp);
  C.Add(B);
  C.U32(3).U32(uint32_t(T.ExtPayload.size())).U32(Stamp);
  C.B.insert(C.B.end(), T.ExtPayload.begin(), T.ExtPayload.end());
  return C.B;
}

inline Bytes Dictionary(const std::vector<TTex>& Texs, uint16_t DeviceId = 0, uint32_t Stamp = 0x1003FFFF) {
  Bytes Chunks;
  for (const TTex& T : Texs) {
    Bytes C = Texture(T, Stamp);
    Chunks.insert(Chunks.end(), C.begin(), C.end());
  }
  TBuilder D;
  D.U32(22).U32(uint32_t(28 + Chunks.size())).U32(Stamp);
  D.U32(1).U32(4).U32(Stamp).U16(uint16_t(Texs.size())).U16(DeviceId);
  D.B.insert(D.B.end(), Chunks.begin(), Chunks.end());
  D.U32(3).U32(0).U32(Stamp);
  return D.B;
}

inline uint16_t Rgb565(int R, int G, int B) { return uint16_t(((R >> 3) << 11) | ((G >> 2) << 5) | (B >> 3)); }

// One DXT1 block: two colours and 16 two-bit indices, row by row.
inline Bytes Dxt1Block(uint16_t C0, uint16_t C1, const int (&Index)[16]) {
  TBuilder B;
  B.U16(C0).U16(C1);
  for (int Row = 0; Row < 4; ++Row) {
    uint8_t Bits = 0;
    for (int X = 0; X < 4; ++X) Bits |= uint8_t((Index[Row * 4 + X] & 3) << (2 * X));
    B.Raw({Bits});
  }
  return B.B;
}

// A texture of one colour, DXT1, W x H (multiples of 4).
inline TTex SolidDxt1(const std::string& Name, int R, int G, int B, uint16_t W = 4, uint16_t H = 4) {
  TTex T;
  T.Name = Name;
  T.W = W;
  T.H = H;
  const uint16_t C = Rgb565(R, G, B);
  const int Zero[16] = {};
  Bytes Level;
  for (int I = 0; I < (W / 4) * (H / 4); ++I) {
    Bytes Blk = Dxt1Block(C, 0, Zero);
    Level.insert(Level.end(), Blk.begin(), Blk.end());
  }
  T.Levels = {Level};
  return T;
}

// An SA texture (platform 9): DXT1 or DXT3 blocks under compression 8 or 9
// and that format text, or 32-bit texels under compression 1 and format 21.
inline TTex SaTexture(TTex T, const std::string& Format, uint8_t Comp) {
  T.Platform = 9;
  T.AlphaWord = 0;
  for (size_t I = Format.size(); I-- > 0;) T.AlphaWord = (T.AlphaWord << 8) | uint8_t(Format[I]);
  T.Comp = Comp;
  return T;
}

// A 32-bit texture; Texels in stored order B, G, R, A.
inline TTex Texture32(const std::string& Name, uint16_t W, uint16_t H, const Bytes& Texels) {
  TTex T;
  T.Name = Name;
  T.W = W;
  T.H = H;
  T.Depth = 32;
  T.Comp = 0;
  T.AlphaWord = 1;
  T.Levels = {Texels};
  return T;
}

// An 8-bit texture of one palette colour (R, G, B, A).
inline TTex Texture8(const std::string& Name, uint16_t W, uint16_t H, uint8_t R, uint8_t G, uint8_t B) {
  TTex T;
  T.Name = Name;
  T.W = W;
  T.H = H;
  T.Depth = 8;
  T.Comp = 0;
  Bytes Pal(1024, 0);
  Pal[0] = R, Pal[1] = G, Pal[2] = B, Pal[3] = 255;
  T.Palettes = {Pal};
  T.Levels = {Bytes(size_t(W) * H, 0)};
  return T;
}

}  // namespace modelfix
