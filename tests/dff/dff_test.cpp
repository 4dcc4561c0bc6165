/*
 * Builds DFF chunk streams byte by byte, loads them through TDffLoader::LoadFromStream and checks
 * the records it fills. Each builder returns a complete chunk with its 12-byte header, so Cat of
 * their results forms a container's payload, and SmallModel and MeshModel assemble a clump from
 * them. ExpectSmallClump pins every field of SmallModel's clump, while RecordsConsistent checks
 * the cross-field rules and runs after partial and failed loads as well. Later groups cover the
 * chunk walk over unknown, empty, zero-type and ownerless chunks, models shaped like game files,
 * stale bytes after a model, memory bounds, refusal messages, and damage by truncation, bit flips
 * and overwritten size fields.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "../ifp/alloctrack.h"
#include "bytebuilder.h"
#include "dff.h"
#include "testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

// Upper halves of a chunk's version word. Chunk writes VerLo before VerHi, so kSA with VerLo
// 0xFFFF lands in the file as the little-endian word 0x1803FFFF that DffStale's Header writes in
// one piece.
constexpr uint16_t kSA = 0x1803;
constexpr uint16_t kIII = 0x1003;

using testutil::Put16;
using testutil::Put32;
using W = testutil::TBuilder;  // a short name: the chunks nest deeply

// Three floats, 12 bytes, in X, Y, Z order; the builder is returned so calls chain.
W& Vec(W& B, TVec3 V) { return B.F32(V.X).F32(V.Y).F32(V.Z); }

// Each chunk is a 12-byte header (type, payload size, then VerLo and VerHi) followed by the
// payload. The size comes from Payload, so nested chunks agree with their contents unless a test
// rewrites the field.
Bytes Chunk(uint32_t Type, const Bytes& Payload, uint16_t VerHi = kSA, uint16_t VerLo = 0xFFFF) {
  W H;
  H.U32(Type).U32(uint32_t(Payload.size())).U16(VerLo).U16(VerHi).Raw(Payload);
  return H.B;
}

// Appends the parts in order; a container is built by concatenating complete child chunks.
Bytes Cat(std::initializer_list<Bytes> Parts) {
  Bytes R;
  for (const Bytes& P : Parts) R.insert(R.end(), P.begin(), P.end());
  return R;
}

// Struct, Ext, Str and FrameName wrap a payload in a chunk of the matching type; only Struct
// passes a version through, which GeometryStruct uses to stamp the geometry struct.
Bytes Struct(const Bytes& P, uint16_t VerHi = kSA, uint16_t VerLo = 0xFFFF) { return Chunk(DFF_STRUCT, P, VerHi, VerLo); }
Bytes Ext(const Bytes& P = {}) { return Chunk(DFF_EXTENSION, P); }
Bytes Str(const std::string& S) { return Chunk(DFF_STRING, W().Str(S).B); }
Bytes FrameName(const std::string& S) { return Chunk(DFF_FRAME_NAME, W().Str(S).B); }

struct TTri {
  uint16_t V1, V2, V3;
};

// The defaults describe the unit square in the z = 0 plane as two triangles with one texture
// coordinate set, which is what ExpectSmallClump checks field by field.
struct TGeomDesc {
  uint16_t Flags = 0x0026;  // positions, texture coordinates, lit
  uint8_t UVSets = 1;
  uint16_t VerHi = kSA, VerLo = 0xFFFF;
  bool Surface = false;     // ambient, specular, diffuse: libraries before 3.4 only
  std::vector<TVec3> Verts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  std::vector<TTri> Tris = {{0, 1, 2}, {0, 2, 3}};
  std::vector<TVec3> FileNormals;  // written when the normals flag is set
};

// Coordinate of set S at vertex I: U = 10·S + 0.5·I, V = 0.25·I, so UVOf(0, 3) = (1.5, 0.75), and
// any value from the second set has U of 10 or more.
TDFFUV UVOf(uint32_t Set, uint32_t I) { return TDFFUV{Set * 10.0f + I * 0.5f, I * 0.25f}; }

// Payload order: 16-byte head, optional surface values, prelit colours, texture coordinate sets,
// triangles, bounding sphere with two presence words, positions, and normals when the flag is set.
Bytes GeometryStruct(const TGeomDesc& G) {
  W P;
  const uint32_t V = uint32_t(G.Verts.size());
  // Head: flags (u16), set count (u8), native flags (u8, 0), triangle count, vertex count and a
  // morph target count of 1.
  P.U16(G.Flags).U8(G.UVSets).U8(0).U32(uint32_t(G.Tris.size())).U32(V).U32(1);
  if (G.Surface) P.F32(1.0f).F32(0.5f).F32(0.25f);
  if (G.Flags & DFF_GEOM_PRELIT)
    for (uint32_t I = 0; I < V; ++I) P.U32(0xFF000000u | I);
  // A nonzero set count writes that many sets; with zero, the 0x80 flag means two sets and
  // DFF_GEOM_TEXTURED one, which is the fallback TwoTextureSetsByTheFlagWhenTheCountIsZero checks.
  uint32_t Sets = G.UVSets ? G.UVSets : (G.Flags & 0x80) ? 2 : (G.Flags & DFF_GEOM_TEXTURED) ? 1 : 0;
  for (uint32_t S = 0; S < Sets; ++S)
    for (uint32_t I = 0; I < V; ++I) P.F32(UVOf(S, I).U).F32(UVOf(S, I).V);
  // Each triangle is written as V2, V1, a zero material id, V3; the loader reports {0, 2, 3} as
  // Vertex1 0 and Vertex2 2, so this is the order it reads.
  for (const TTri& T : G.Tris) P.U16(T.V2).U16(T.V1).U16(0).U16(T.V3);
  // Bounding sphere (0.5, 0.5, 0) with radius 0.8, then HasVertices 1, and HasNormals 1 only when
  // file normals were given.
  P.F32(0.5f).F32(0.5f).F32(0).F32(0.8f).U32(1).U32(G.FileNormals.empty() ? 0 : 1);
  for (const TVec3& X : G.Verts) Vec(P, X);
  if (G.Flags & DFF_GEOM_NORMALS)
    for (const TVec3& X : G.FileNormals) Vec(P, X);
  return Struct(P.B, G.VerHi, G.VerLo);
}

struct TSplitDesc {
  uint32_t Material;
  std::vector<uint32_t> Indices;
};

// Mesh payload: flags (the tests use 0 for lists and 1 for strips), split count, the total of all
// index counts, then per split its index count, material and indices; one split of six indices
// makes 12 + 8 + 24 = 44 bytes.
Bytes BinMesh(uint32_t Flags, const std::vector<TSplitDesc>& Splits) {
  W P;
  uint32_t Total = 0;
  for (const auto& S : Splits) Total += uint32_t(S.Indices.size());
  P.U32(Flags).U32(uint32_t(Splits.size())).U32(Total);
  for (const auto& S : Splits) {
    P.U32(uint32_t(S.Indices.size())).U32(S.Material);
    for (uint32_t I : S.Indices) P.U32(I);
  }
  return Chunk(DFF_BIN_MESH, P.B);
}

// The second word 0xFF8040C0 and the fourth word 1 are what ExpectSmallClump finds at Raw[4] (its
// low byte 0xC0) and Raw[12].
Bytes MaterialStruct() {  // 28 bytes, as the games write it
  return Struct(W().U32(0).U32(0xFF8040C0u).U32(0).U32(1).F32(1).F32(1).F32(1).B);
}

// A material holding its struct, a texture (struct, name string, mask string, empty extension) and
// an empty extension of its own.
Bytes TexturedMaterial(const std::string& Name, const std::string& Mask) {
  return Chunk(DFF_MATERIAL,
               Cat({MaterialStruct(),
                    Chunk(DFF_TEXTURE, Cat({Struct(W().U32(0x1106).B), Str(Name), Str(Mask), Ext()})),
                    Ext()}));
}

// Geometry chunk: struct, a material list whose struct states one material and first index -1
// whatever Materials holds, and an extension holding Mesh, empty when Mesh is.
Bytes Geometry(const TGeomDesc& G, const Bytes& Materials, const Bytes& Mesh) {
  return Chunk(DFF_GEOMETRY, Cat({GeometryStruct(G),
                                  Chunk(DFF_MATERIAL_LIST, Cat({Struct(W().U32(1).I32(-1).B), Materials})),
                                  Ext(Mesh)}));
}

// 56 bytes: three rotation rows and the position as 12 floats, then the parent index and a flags
// word.
Bytes Frame(TVec3 R0, TVec3 R1, TVec3 R2, TVec3 Pos, int32_t Parent, uint32_t Flags) {
  W B;
  for (TVec3 V : {R0, R1, R2, Pos}) Vec(B, V);
  return B.I32(Parent).U32(Flags).B;
}

// Frame 0 is the root (parent -1) at (1, 2, 3), frame 1 a child of frame 0 at (0, 0, 0.5); the two
// extensions name them "root" and "body" in frame order.
Bytes TwoFrames() {
  return Chunk(DFF_FRAME_LIST,
               Cat({Struct(Cat({W().U32(2).B, Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, -1, 0x00020001),
                                Frame({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 0.5f}, 0, 3)})),
                    Ext(FrameName("root")), Ext(FrameName("body"))}));
}

// 16-byte struct: frame index, geometry index, flags 5 and a zero reserved word.
Bytes Atomic(uint32_t Frame, uint32_t Geom) {
  return Chunk(DFF_ATOMIC, Cat({Struct(W().U32(Frame).U32(Geom).U32(5).U32(0).B), Ext()}));
}

// Clump struct of 12 bytes, the atomic count and two zero words; Atomics only sets the stated
// count, the atomics themselves come from Body.
Bytes Clump(const Bytes& Body, uint32_t Atomics = 1) {
  return Chunk(DFF_CLUMP, Cat({Struct(W().U32(Atomics).U32(0).U32(0).B), Body, Ext()}));
}

// The small model: two named frames, one geometry with texture coordinates
// and a triangle-list split, a textured material, one atomic.
Bytes SmallModel(const TGeomDesc& G = TGeomDesc()) {
  return Clump(Cat({TwoFrames(),
                    Chunk(DFF_GEOMETRY_LIST,
                          Cat({Struct(W().U32(1).B),
                               Geometry(G, TexturedMaterial("wheel", "wheelm"), BinMesh(0, {{0, {0, 1, 2, 0, 2, 3}}}))})),
                    Atomic(1, 0)}));
}

// A clump with one geometry and the given mesh, for the normals cases.
Bytes MeshModel(const TGeomDesc& G, const Bytes& Mesh) {
  return Clump(Cat({TwoFrames(),
                    Chunk(DFF_GEOMETRY_LIST,
                          Cat({Struct(W().U32(1).B), Geometry(G, TexturedMaterial("a", "b"), Mesh)})),
                    Atomic(0, 0)}));
}

// The range is the whole buffer from offset 0.
void Load(TDffLoader& L, const Bytes& Data) {
  TMemoryStream M(Data);
  L.LoadFromStream(M, 0, M.GetSize());
}

// Absolute tolerance of 1e-6, enough for the unit-length normals compared here.
void ExpectVec(const TVec3& A, TVec3 B, const char* What) {
  EXPECT_NEAR(A.X, B.X, 1e-6) << What;
  EXPECT_NEAR(A.Y, B.Y, 1e-6) << What;
  EXPECT_NEAR(A.Z, B.Z, 1e-6) << What;
}

// Every promise dff.h makes about the records, checked by touching them all.
::testing::AssertionResult RecordsConsistent(const TDffLoader& L) {
  for (const TDFFClump& C : L.Clumps) {
    if (C.FrameList.Data.Frames.size() != C.FrameList.Data.FrameCount) return ::testing::AssertionFailure() << "frames";
    if (C.Atomics.size() != C.AtomicsRead) return ::testing::AssertionFailure() << "atomics";
    if (C.GeometryList.Geometries.size() != C.GeometryList.GeometriesRead)
      return ::testing::AssertionFailure() << "geometries";
    for (const TDFFFrame& F : C.FrameList.Data.Frames) (void)F.Name.size();
    for (const TDFFGeometry& G : C.GeometryList.Geometries) {
      const TDFFDataGeometry& D = G.Data;
      size_t V = D.Vertices.size();
      if (V != D.VertexCount) return ::testing::AssertionFailure() << "vertices";
      if (!D.UVs.empty() && D.UVs.size() != V) return ::testing::AssertionFailure() << "uvs";
      if (!D.Prelit.empty() && D.Prelit.size() != V) return ::testing::AssertionFailure() << "prelit";
      if (D.Triangles.size() != D.TriangleCount) return ::testing::AssertionFailure() << "triangles";
      for (const TDFFTriangle& T : D.Triangles)
        if (T.Vertex1 >= V || T.Vertex2 >= V || T.Vertex3 >= V) return ::testing::AssertionFailure() << "tri index";
      if (G.MaterialList.Materials.size() != G.MaterialList.MaterialsRead)
        return ::testing::AssertionFailure() << "materials";
      for (const TDFFSplit& S : G.MaterialSplit.Splits) {
        if (S.Indices.size() != S.IndexCount) return ::testing::AssertionFailure() << "split count";
        // A list split gets one normal per complete triangle and a strip one per index: 7 list
        // indices give 2, 4 strip indices give 4.
        size_t WantNormals = G.MaterialSplit.Flags == 0 ? S.IndexCount / 3 : S.IndexCount;
        if (S.Normals.size() != WantNormals) return ::testing::AssertionFailure() << "split normals";
        for (uint32_t I : S.Indices)
          if (I >= V) return ::testing::AssertionFailure() << "split index";
        // MaterialFor can return null, so the texture name is read only through a non-null result.
        const TDFFMaterial* M = G.MaterialFor(S);
        if (M) (void)M->Texture.Name.size();
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Every value below is what the builders wrote, so a change in the loader's layout shows up as a
// named mismatch.
void ExpectSmallClump(const TDFFClump& C) {
  EXPECT_EQ(C.AtomicCount, 1u);

  const TDFFDataFrameList& FL = C.FrameList.Data;
  ASSERT_EQ(FL.FrameCount, 2u);
  ASSERT_EQ(FL.Frames.size(), 2u);
  EXPECT_EQ(FL.Frames[0].Name, "root");
  EXPECT_EQ(FL.Frames[1].Name, "body");
  ExpectVec(FL.Frames[0].Rotation[0], {1, 0, 0}, "rot0");
  ExpectVec(FL.Frames[0].Rotation[2], {0, 0, 1}, "rot2");
  ExpectVec(FL.Frames[1].Rotation[1], {-1, 0, 0}, "frame1 rot1");
  ExpectVec(FL.Frames[0].Position, {1, 2, 3}, "pos");
  ExpectVec(FL.Frames[1].Position, {0, 0, 0.5f}, "pos1");
  EXPECT_EQ(FL.Frames[0].Parent, -1);
  EXPECT_EQ(FL.Frames[1].Parent, 0);
  // Frame 0's flags word 0x00020001 splits into its low half as Flags1 (1) and its high half as
  // Flags2 (2).
  EXPECT_EQ(FL.Frames[0].Flags1, 1);
  EXPECT_EQ(FL.Frames[0].Flags2, 2);
  EXPECT_EQ(FL.Frames[1].Flags1, 3);

  EXPECT_EQ(C.GeometryList.GeometryCount, 1u);
  ASSERT_EQ(C.GeometryList.GeometriesRead, 1u);
  ASSERT_EQ(C.GeometryList.Geometries.size(), 1u);
  const TDFFGeometry& G = C.GeometryList.Geometries[0];
  const TDFFDataGeometry& D = G.Data;
  EXPECT_EQ(D.Flags, 0x0026);
  EXPECT_EQ(D.UVSetCount, 1);
  EXPECT_EQ(D.NativeFlags, 0);
  EXPECT_EQ(D.TriangleCount, 2u);
  EXPECT_EQ(D.VertexCount, 4u);
  EXPECT_EQ(D.MorphTargetCount, 1u);
  EXPECT_EQ(D.Ambient, 0.0f);  // not stored by the library of this stamp
  EXPECT_EQ(D.Specular, 0.0f);
  EXPECT_EQ(D.Diffuse, 0.0f);
  EXPECT_TRUE(D.Prelit.empty());
  ASSERT_EQ(D.UVs.size(), 4u);
  EXPECT_EQ(D.UVs[3].U, 1.5f);
  EXPECT_EQ(D.UVs[3].V, 0.75f);
  ASSERT_EQ(D.Triangles.size(), 2u);
  EXPECT_EQ(D.Triangles[1].Vertex1, 0);
  EXPECT_EQ(D.Triangles[1].Vertex2, 2);
  EXPECT_EQ(D.Triangles[1].MaterialId, 0);
  EXPECT_EQ(D.Triangles[1].Vertex3, 3);
  // X and Radius are the first and fourth floats GeometryStruct writes for the sphere.
  EXPECT_EQ(D.BoundingSphere.X, 0.5f);
  EXPECT_EQ(D.BoundingSphere.Radius, 0.8f);
  EXPECT_EQ(D.HasVertices, 1u);
  EXPECT_EQ(D.HasNormals, 0u);
  ASSERT_EQ(D.Vertices.size(), 4u);
  ExpectVec(D.Vertices[2], {1, 1, 0}, "vertex 2");
  EXPECT_TRUE(D.Normals.empty());  // two triangles: not a multiple of three

  const TDFFMaterialList& ML = G.MaterialList;
  EXPECT_EQ(ML.MaterialCount, 1u);
  EXPECT_EQ(ML.FirstIndex, -1);
  ASSERT_EQ(ML.MaterialsRead, 1u);
  ASSERT_EQ(ML.Materials.size(), 1u);
  const TDFFMaterial& M = ML.Materials[0];
  EXPECT_EQ(M.Texture.Name, "wheel");
  EXPECT_EQ(M.Texture.Mask, "wheelm");
  EXPECT_EQ(M.Texture.NameRead, 1);
  // Raw starts with the 28-byte material struct: byte 4 is the low byte of 0xFF8040C0, byte 12 the
  // fourth word's 1.
  EXPECT_EQ(M.Raw[4], 0xC0);
  EXPECT_EQ(M.Raw[12], 1);
  // The struct holds 28 bytes; the last four of Raw are the texture's type.
  EXPECT_EQ(M.Raw[28], DFF_TEXTURE);
  EXPECT_EQ(M.Raw[29], 0);

  const TDFFMaterialSplit& MS = G.MaterialSplit;
  EXPECT_EQ(MS.Flags, 0u);
  EXPECT_EQ(MS.SplitCount, 1u);
  EXPECT_EQ(MS.IndexCount, 6u);
  ASSERT_EQ(MS.Splits.size(), 1u);
  EXPECT_EQ(MS.Splits[0].IndexCount, 6u);
  EXPECT_EQ(MS.Splits[0].MaterialIndex, 0u);
  EXPECT_EQ(MS.Splits[0].Indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  // Six list indices make two triangles; the second, (0,0,0), (1,1,0), (0,1,0), has edges (1,1,0)
  // and (0,1,0) whose cross product is (0,0,1).
  ASSERT_EQ(MS.Splits[0].Normals.size(), 2u);
  ExpectVec(MS.Splits[0].Normals[1], {0, 0, 1}, "split normal");
  // The split's material index 0 resolves to the address of the stored material itself.
  EXPECT_EQ(G.MaterialFor(MS.Splits[0]), &M);

  ASSERT_EQ(C.AtomicsRead, 1u);
  ASSERT_EQ(C.Atomics.size(), 1u);
  EXPECT_EQ(C.Atomics[0].FrameIndex, 1u);
  EXPECT_EQ(C.Atomics[0].GeometryIndex, 0u);
  EXPECT_EQ(C.Atomics[0].Flags, 5u);
  EXPECT_EQ(C.Atomics[0].Reserved, 0u);
}

void ExpectSmallModel(const TDffLoader& L) {
  ASSERT_EQ(L.Clumps.size(), 1u);
  ExpectSmallClump(L.Clumps[0]);
  // One count per frame-list extension of TwoFrames.
  EXPECT_EQ(L.FrameNameCounter, 2u);
  EXPECT_TRUE(RecordsConsistent(L));
}

// ---- the small model, read field by field

TEST(DffLoad, SmallModelWithSectorPadding) {
  const Bytes Model = SmallModel();
  // Paddings below, at and just above the 12-byte header size, and up to a 2048-byte sector; fewer
  // than 12 zero bytes cannot be read as a header.
  for (size_t Pad : {0, 1, 5, 11, 12, 13, 2047, 2048}) {
    SCOPED_TRACE("padding " + std::to_string(Pad));
    Bytes Data = Model;
    Data.resize(Model.size() + Pad, 0);
    TMemoryStream M(Data);
    TDffLoader L;
    ASSERT_NO_THROW(L.LoadFromStream(M, 0, M.GetSize()));
    ExpectSmallModel(L);
    // Left after the last chunk handled: the clump, or the padding's first header.
    EXPECT_EQ(M.GetPosition(), int64_t(Model.size() + (Pad >= 12 ? 12 : 0)));
  }
}

// 100 random bytes before and 300 after the model; the range covers only the model, so the walk
// starts at 100 and stops at its end without touching the tail.
TEST(DffLoad, RangeInsideALargerStream) {
  const Bytes Model = SmallModel();
  Bytes Data = testutil::RandomBytes(100, 1);
  Data.insert(Data.end(), Model.begin(), Model.end());
  Bytes Tail = testutil::RandomBytes(300, 2);  // not part of the range
  Data.insert(Data.end(), Tail.begin(), Tail.end());
  TMemoryStream M(Data);
  TDffLoader L;
  L.LoadFromStream(M, 100, int64_t(Model.size()));
  ExpectSmallModel(L);
  EXPECT_EQ(M.GetPosition(), int64_t(100 + Model.size()));
}

TEST(DffLoad, FromAFileStream) {
  testutil::TempDir Dir;
  Bytes Data = SmallModel();
  Data.resize(Data.size() + 7, 0);
  testutil::WriteFile(Dir.File("car.dff"), Data);
  TFileStream F(Dir.File("car.dff"), fmOpenRead);
  TDffLoader L;
  L.LoadFromStream(F, 0, F.GetSize());
  ExpectSmallModel(L);
}

// At = 2^32 + 100 puts the model past what a 32-bit offset can hold; SetSize throwing is taken as
// the file system lacking sparse files, and the test is skipped.
TEST(DffLoad, RangeBeyondFourGigabytes) {
  // Positions are 64-bit: a model past 4 GB of a (sparse) file.
  testutil::TempDir Dir;
  const Bytes Model = SmallModel();
  const int64_t At = (int64_t(1) << 32) + 100;
  {
    TFileStream F(Dir.File("big.img"), fmCreate);
    try {
      F.SetSize(At + int64_t(Model.size()) + 2048);
    } catch (const Exception&) {
      GTEST_SKIP() << "no sparse file";
    }
    F.Seek(At, soBeginning);
    F.WriteBuffer(Model.data(), int64_t(Model.size()));
  }
  TFileStream F(Dir.File("big.img"), fmOpenRead);
  TDffLoader L;
  L.LoadFromStream(F, At, int64_t(Model.size()) + 2048);
  ExpectSmallModel(L);
  // As with padding of 12 bytes or more, the position stops after the first header of the
  // zero-filled tail.
  EXPECT_EQ(F.GetPosition(), At + int64_t(Model.size()) + 12);
}

// The second load replaces the two clumps rather than adding to them; Clear also resets
// FrameNameCounter, and an empty range yields no clumps.
TEST(DffLoad, ReloadReplacesAndClearEmpties) {
  TDffLoader L;
  Load(L, Cat({SmallModel(), SmallModel()}));
  EXPECT_EQ(L.Clumps.size(), 2u);
  Load(L, SmallModel());
  ExpectSmallModel(L);
  L.Clear();
  EXPECT_TRUE(L.Clumps.empty());
  EXPECT_EQ(L.FrameNameCounter, 0u);
  Load(L, {});
  EXPECT_TRUE(L.Clumps.empty());
}

// ---- geometry struct layout

TEST(DffGeometry, SurfaceValuesOnlyBeforeLibraryVersion34) {
  // Stamps as the games write them: 3.6 (SA), 3.4 (VC), 3.3 and older (III),
  // and the old style without a build field.
  struct Case {
    uint16_t VerHi, VerLo;
    bool Surface;
  } Cases[] = {{kSA, 0xFFFF, false},   {kIII, 0xFFFF, false},  {0x1005, 0xFFFF, false}, {0x0C02, 0xFFFF, true},
               {0x0800, 0xFFFF, true}, {0x0401, 0xFFFF, true}, {0x0000, 0x0310, true},  {0x0000, 0x0350, true}};
  // GeometryStruct writes the 12 bytes of surface values exactly when Case.Surface says the loader
  // should read them, so a wrong decision shifts what follows and vertex 1 or UV 1 no longer
  // match.
  for (const Case& C : Cases) {
    SCOPED_TRACE(testing::Message() << std::hex << C.VerHi << " " << C.VerLo);
    TGeomDesc G;
    G.VerHi = C.VerHi;
    G.VerLo = C.VerLo;
    G.Surface = C.Surface;
    TDffLoader L;
    ASSERT_NO_THROW(Load(L, SmallModel(G)));
    const TDFFDataGeometry& D = L.Clumps[0].GeometryList.Geometries[0].Data;
    // The values are written as 1.0, 0.5, 0.25 for ambient, specular and diffuse; when absent the
    // fields stay 0.
    EXPECT_EQ(D.Ambient, C.Surface ? 1.0f : 0.0f);
    EXPECT_EQ(D.Diffuse, C.Surface ? 0.25f : 0.0f);
    ASSERT_EQ(D.Vertices.size(), 4u);
    ExpectVec(D.Vertices[1], {1, 0, 0}, "vertex after the surface values");
    EXPECT_EQ(D.UVs[1].U, 0.5f);
    EXPECT_TRUE(RecordsConsistent(L));
  }
}

// Prelit colours plus the 0x80 flag with two sets; the loader must step over the second set to
// find the triangles and vertices.
TEST(DffGeometry, PrelitAndSecondTextureCoordinateSet) {
  TGeomDesc G;
  G.Flags = 0x0026 | DFF_GEOM_PRELIT | 0x0080;
  G.UVSets = 2;
  TDffLoader L;
  Load(L, SmallModel(G));
  const TDFFDataGeometry& D = L.Clumps[0].GeometryList.Geometries[0].Data;
  ASSERT_EQ(D.Prelit.size(), 4u);
  EXPECT_EQ(D.Prelit[3], 0xFF000003u);
  ASSERT_EQ(D.UVs.size(), 4u);
  EXPECT_EQ(D.UVs[2].U, 1.0f);  // the first set; the second is skipped
  ASSERT_EQ(D.Triangles.size(), 2u);
  EXPECT_EQ(D.Triangles[1].Vertex3, 3);
  ExpectVec(D.Vertices[3], {0, 1, 0}, "vertex");
  EXPECT_TRUE(RecordsConsistent(L));
}

// Without DFF_GEOM_TEXTURED, the 0x80 flag or a set count, no coordinates are written and the
// triangles follow the head directly.
TEST(DffGeometry, NoTextureCoordinates) {
  TGeomDesc G;
  G.Flags = 0x0002;
  G.UVSets = 0;
  TDffLoader L;
  Load(L, SmallModel(G));
  const TDFFDataGeometry& D = L.Clumps[0].GeometryList.Geometries[0].Data;
  EXPECT_TRUE(D.UVs.empty());
  ExpectVec(D.Vertices[2], {1, 1, 0}, "vertex");
}

// ---- normals

TEST(DffNormals, GeometryNormalsFromTheFileOrPerTriangle) {
  // Four corners: the origin and one point on each axis.
  const std::vector<TVec3> Verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Faces of a tetrahedron corner, in both windings.
  const std::vector<TTri> Six = {{0, 1, 2}, {0, 2, 1}, {0, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 3}};
  {
    // Six triangles, a multiple of three, give one normal per triangle: (0,1,2) is (1,0,0) ×
    // (0,1,0) = (0,0,1), and (0,2,3) is (0,1,0) × (0,0,1) = (1,0,0).
    TGeomDesc G;
    G.Verts = Verts;
    G.Tris = Six;
    TDffLoader L;
    Load(L, SmallModel(G));
    const auto& N = L.Clumps[0].GeometryList.Geometries[0].Data.Normals;
    ASSERT_EQ(N.size(), 6u);
    ExpectVec(N[0], {0, 0, 1}, "t0");
    ExpectVec(N[1], {0, 0, -1}, "t1");
    ExpectVec(N[2], {1, 0, 0}, "t2");
    ExpectVec(N[4], {0, 1, 0}, "t4");
  }
  {
    TGeomDesc G;
    G.Verts = Verts;
    // Four triangles are not a multiple of three, so no normals are derived.
    G.Tris = {Six.begin(), Six.begin() + 4};
    TDffLoader L;
    Load(L, SmallModel(G));
    EXPECT_TRUE(L.Clumps[0].GeometryList.Geometries[0].Data.Normals.empty());
  }
  {
    TGeomDesc G;
    G.Verts = Verts;
    G.Tris = Six;
    // With DFF_GEOM_NORMALS the stored per-vertex normals are kept as stored, unnormalized,
    // instead of per-triangle ones.
    G.Flags |= DFF_GEOM_NORMALS;
    G.FileNormals = {{0.1f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.3f}, {0.4f, 0, 0}};
    TDffLoader L;
    Load(L, SmallModel(G));
    const auto& D = L.Clumps[0].GeometryList.Geometries[0].Data;
    ASSERT_EQ(D.Normals.size(), 4u);  // one per vertex, as stored
    ExpectVec(D.Normals[2], {0, 0, 0.3f}, "file normal");
    EXPECT_EQ(D.HasNormals, 1u);
  }
}

// The geometry has no triangles, so every normal here comes from the mesh splits.
TEST(DffNormals, SplitNormalsForListsAndStrips) {
  TGeomDesc G;
  G.Verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 0, 0}};
  G.Tris = {};
  const float R3 = 1.0f / std::sqrt(3.0f);
  {
    // Seven indices: two complete triangles, the seventh gets no normal.
    TDffLoader L;
    // (0,2,1) is the first face wound the other way, so its normal points the opposite way.
    Load(L, MeshModel(G, BinMesh(0, {{0, {0, 1, 2, 0, 2, 1, 3}}})));
    const TDFFSplit& S = L.Clumps[0].GeometryList.Geometries[0].MaterialSplit.Splits[0];
    ASSERT_EQ(S.Normals.size(), 2u);
    ExpectVec(S.Normals[0], {0, 0, 1}, "list t0");
    ExpectVec(S.Normals[1], {0, 0, -1}, "list t1");
  }
  {
    // A strip of four: the odd triangle uses corners 1, 3, 2.
    TDffLoader L;
    // Three strip splits: four indices, two indices, and the collinear points (0,0,0), (1,0,0),
    // (2,0,0).
    Load(L, MeshModel(G, BinMesh(1, {{0, {0, 1, 2, 3}}, {0, {4, 0}}, {0, {0, 1, 4}}})));
    const TDFFMaterialSplit& MS = L.Clumps[0].GeometryList.Geometries[0].MaterialSplit;
    EXPECT_EQ(MS.Flags, 1u);
    ASSERT_EQ(MS.Splits.size(), 3u);
    const auto& N = MS.Splits[0].Normals;
    ASSERT_EQ(N.size(), 4u);
    ExpectVec(N[2], {0, 0, 1}, "strip 2");
    // Corners (1,0,0), (1,1,1), (0,1,0) give edges (0,1,1) and (-1,1,0); their cross product
    // (-1,-1,1) normalizes to (-R3, -R3, R3).
    ExpectVec(N[3], {-R3, -R3, R3}, "strip 3 (odd)");
    // The first two indices get the first triangle's normal.
    ExpectVec(N[0], {0, 0, 1}, "strip 0");
    ExpectVec(N[1], {0, 0, 1}, "strip 1");
    // Fewer than three indices: zero normals.
    ASSERT_EQ(MS.Splits[1].Normals.size(), 2u);
    ExpectVec(MS.Splits[1].Normals[0], {0, 0, 0}, "short strip");
    // A degenerate triangle (three points on a line) gives a zero normal.
    ASSERT_EQ(MS.Splits[2].Normals.size(), 3u);
    ExpectVec(MS.Splits[2].Normals[2], {0, 0, 0}, "degenerate");
    EXPECT_TRUE(RecordsConsistent(L));
  }
}

TEST(DffNormals, FaceNormalAndNormalize) {
  // (2,0,0) × (0,3,0) = (0,0,6), normalized to (0,0,1); swapping the edges flips its sign.
  ExpectVec(TDffLoader::FaceNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}), {0, 0, 1}, "xy");
  ExpectVec(TDffLoader::FaceNormal({0, 0, 0}, {0, 3, 0}, {2, 0, 0}), {0, 0, -1}, "yx");
  // (3,0,4) has length 5, so each component is divided by 5.
  ExpectVec(TDffLoader::NormalizeVector({3, 0, 4}), {0.6f, 0, 0.8f}, "3-4-5");
  ExpectVec(TDffLoader::NormalizeVector({0, 0, 0}), {0, 0, 0}, "zero");
  TVec3 N = TDffLoader::NormalizeVector({NAN, 0, 0});
  EXPECT_EQ(N.Y, 0.0f);  // length NaN counts as 1: no division by it
  // A length past the float range: no NaN comes out.
  N = TDffLoader::NormalizeVector({3e38f, 3e38f, -3e38f});
  EXPECT_FALSE(std::isnan(N.X) || std::isnan(N.Y) || std::isnan(N.Z));
}

// ---- the walk

TEST(DffWalk, TwoClumpsAndUnknownChunksCountOnce) {
  // An unknown chunk type with an 8-byte payload, placed at the top level, inside the clump,
  // between geometries and between atomics; it must be stepped over and counted as no record.
  const Bytes Unknown = Chunk(0x1234, W().U32(7).U32(8).B);
  TGeomDesc G;
  // The second clump: two geometries, the first with an empty extension and so no splits, the
  // second with two materials and a strip mesh after an unknown plugin chunk, its split using
  // material 1; the clump struct states two atomics.
  Bytes Second = Clump(Cat({Unknown, TwoFrames(),
                            Chunk(DFF_GEOMETRY_LIST,
                                  Cat({Struct(W().U32(2).B), Geometry(G, TexturedMaterial("one", "m1"), {}),
                                       Unknown,
                                       Geometry(G, Cat({TexturedMaterial("two", "m2"), TexturedMaterial("three", "")}),
                                                Cat({Chunk(0x253F2F8, W().U32(1).B), BinMesh(1, {{1, {0, 1, 2}}})}))})),
                            Atomic(0, 1), Unknown, Atomic(1, 0)}),
                       2);
  // Unknown chunks before the first clump and inside clumps; after a clump
  // an unknown chunk ends the model (see DffStale).
  Bytes Data = Cat({Unknown, SmallModel(), Second});
  TDffLoader L;
  Load(L, Data);
  ASSERT_EQ(L.Clumps.size(), 2u);
  // The first clump reads the same as when loaded alone.
  ExpectSmallClump(L.Clumps[0]);
  const TDFFClump& A = L.Clumps[0];
  EXPECT_EQ(A.GeometryList.GeometriesRead, 1u);
  EXPECT_EQ(A.AtomicsRead, 1u);
  EXPECT_EQ(A.GeometryList.Geometries[0].MaterialList.MaterialsRead, 1u);
  const TDFFClump& B = L.Clumps[1];
  EXPECT_EQ(B.AtomicCount, 2u);
  EXPECT_EQ(B.FrameList.Data.Frames[1].Name, "body");
  ASSERT_EQ(B.GeometryList.GeometriesRead, 2u);
  ASSERT_EQ(B.GeometryList.Geometries.size(), 2u);
  EXPECT_EQ(B.GeometryList.Geometries[0].MaterialList.MaterialsRead, 1u);
  EXPECT_TRUE(B.GeometryList.Geometries[0].MaterialSplit.Splits.empty());
  const TDFFGeometry& G1 = B.GeometryList.Geometries[1];
  ASSERT_EQ(G1.MaterialList.MaterialsRead, 2u);
  EXPECT_EQ(G1.MaterialList.Materials[0].Texture.Name, "two");
  EXPECT_EQ(G1.MaterialList.Materials[1].Texture.Name, "three");
  EXPECT_EQ(G1.MaterialList.Materials[1].Texture.Mask, "");
  ASSERT_EQ(G1.MaterialSplit.Splits.size(), 1u);
  // Material index 1 resolves to the second stored material.
  EXPECT_EQ(G1.MaterialFor(G1.MaterialSplit.Splits[0]), &G1.MaterialList.Materials[1]);
  ASSERT_EQ(B.AtomicsRead, 2u);
  EXPECT_EQ(B.Atomics[0].GeometryIndex, 1u);
  EXPECT_EQ(B.Atomics[1].FrameIndex, 1u);
  EXPECT_TRUE(RecordsConsistent(L));
}

TEST(DffWalk, EmptyContainersAreNotEntered) {
  // An empty geometry list must not swallow the atomic after it; an empty
  // extension in the frame list is still its frame's (a frame without a
  // name).
  Bytes Frames = Chunk(
      DFF_FRAME_LIST,
      Cat({Struct(Cat({W().U32(3).B, Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, -1, 0),
                       Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 0, 0), Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 0, 0)})),
           Ext(FrameName("a")), Ext(), Ext(Chunk(0x1234, {})), Ext(FrameName("  c \t")), Ext(FrameName("d")),
           Ext(FrameName("extra"))}));
  // The geometry list has no payload, so Atomic(2, 0) after it belongs to the clump; the last
  // atomic has an empty payload and is still counted, with frame index 0.
  Bytes Data = Clump(Cat({Frames, Chunk(DFF_GEOMETRY_LIST, {}), Atomic(2, 0), Chunk(DFF_ATOMIC, {})}));
  TDffLoader L;
  Load(L, Data);
  ASSERT_EQ(L.Clumps.size(), 1u);
  const TDFFClump& C = L.Clumps[0];
  const auto& F = C.FrameList.Data.Frames;
  ASSERT_EQ(F.size(), 3u);
  EXPECT_EQ(F[0].Name, "a");
  EXPECT_EQ(F[1].Name, "");  // its extension is empty
  EXPECT_EQ(F[2].Name, "");  // its extension holds no name
  EXPECT_EQ(L.FrameNameCounter, 6u);  // the last three extensions had no frame
  EXPECT_EQ(C.GeometryList.GeometriesRead, 0u);
  ASSERT_EQ(C.AtomicsRead, 2u);  // the empty atomic is met, not entered
  EXPECT_EQ(C.Atomics[0].FrameIndex, 2u);
  EXPECT_EQ(C.Atomics[1].FrameIndex, 0u);
}

TEST(DffWalk, NamesFramesAndTextures) {
  // A texture with three strings: name from the first, mask from the third;
  // a string without NUL and with blanks; a frame list of no frames.
  Bytes Mat = Chunk(DFF_MATERIAL,
                    Cat({MaterialStruct(), Chunk(DFF_TEXTURE, Cat({Struct(W().U32(0).B), Str(" body\0junk"s),
                                                                   Str("first"), Ext(Str("maskC  "))}))}));
  TGeomDesc G;
  // The frame list states zero frames but carries a name extension, which must not create a frame;
  // the clump states no atomics.
  Bytes Data = Clump(Cat({Chunk(DFF_FRAME_LIST, Cat({Struct(W().U32(0).B), Ext(FrameName("lost"))})),
                          Chunk(DFF_GEOMETRY_LIST, Cat({Struct(W().U32(1).B), Geometry(G, Mat, {})}))}),
                     0);
  TDffLoader L;
  Load(L, Data);
  const TDFFClump& C = L.Clumps[0];
  EXPECT_EQ(C.FrameList.Data.FrameCount, 0u);
  EXPECT_TRUE(C.FrameList.Data.Frames.empty());
  const TDFFTexture& T = C.GeometryList.Geometries[0].MaterialList.Materials[0].Texture;
  // " body\0junk" is cut at the NUL and loses its leading blank; "maskC  " loses its trailing
  // blanks.
  EXPECT_EQ(T.Name, "body");
  EXPECT_EQ(T.Mask, "maskC");
}

// Chunks that belong inside a parent, placed at the top level before the clump; they are stepped
// over and the SmallModel after them loads unchanged.
TEST(DffWalk, ChunksWithoutTheirOwnerAreSkipped) {
  TGeomDesc G;
  Bytes Loose = Cat({Struct(W().U32(9).B), Str("x"), BinMesh(0, {{0, {0, 1, 2}}}),
                     Geometry(G, TexturedMaterial("loose", ""), BinMesh(0, {{0, {0, 1, 2}}})),
                     Chunk(DFF_MATERIAL, Cat({MaterialStruct()})), Atomic(4, 4)});
  TDffLoader L;
  Load(L, Cat({Loose, SmallModel()}));
  ExpectSmallModel(L);
  // Inside a clump without geometry: a material and a mesh have no owner.
  Load(L, Clump(Cat({Chunk(DFF_MATERIAL, MaterialStruct()), BinMesh(0, {{0, {5}}}), Atomic(0, 0)})));
  ASSERT_EQ(L.Clumps.size(), 1u);
  EXPECT_EQ(L.Clumps[0].GeometryList.GeometriesRead, 0u);
  EXPECT_EQ(L.Clumps[0].AtomicsRead, 1u);
}

TEST(DffWalk, DeepNestingAndManyChunks) {
  // Nesting depth is up to the file: 200000 extensions inside each other.
  Bytes Inner = FrameName("deep");
  const int Depth = 200000;
  Bytes Data;
  // Room for all headers is reserved first; each header is filled in once the total size is known.
  Data.reserve(size_t(Depth) * 12 + 256);
  for (int I = 0; I < Depth; ++I) Data.insert(Data.end(), 12, 0);
  Data.insert(Data.end(), Inner.begin(), Inner.end());
  for (size_t P = 0; P < size_t(Depth); ++P) {
    W H;
    // Header P sits at P·12 and covers everything after itself, size = total − (P+1)·12; for the
    // innermost, P = Depth − 1, that leaves exactly the frame name chunk.
    H.U32(DFF_EXTENSION).U32(uint32_t(Data.size() - (P + 1) * 12)).U16(0).U16(kSA);
    std::memcpy(Data.data() + P * 12, H.B.data(), 12);
  }
  Bytes Frames = Chunk(DFF_FRAME_LIST, Cat({Struct(Cat({W().U32(1).B, Frame({1, 0, 0}, {}, {}, {}, -1, 0)})), Data}));
  // And 70000 atomics in one clump.
  Bytes Atomics;
  // 70000 atomics with empty payloads, 12 bytes each; the clump struct states one atomic, yet
  // every one is read and stored.
  for (int I = 0; I < 70000; ++I) {
    Bytes A = Chunk(DFF_ATOMIC, {});
    Atomics.insert(Atomics.end(), A.begin(), A.end());
  }
  TDffLoader L;
  Load(L, Clump(Cat({Frames, Atomics})));
  ASSERT_EQ(L.Clumps.size(), 1u);
  EXPECT_EQ(L.Clumps[0].FrameList.Data.Frames[0].Name, "deep");
  EXPECT_EQ(L.Clumps[0].AtomicsRead, 70000u);
  EXPECT_EQ(L.Clumps[0].Atomics.size(), 70000u);
}

TEST(DffWalk, ZeroChunkEndsOnlyItsContainer) {
  // A chunk of type 0 inside a clump ends that clump's walk: the atomic after
  // it is not met, but the next clump at the top level is read whole. One of
  // size 0 and one with a payload, in the clump and in a frame extension.
  Bytes FirstWithEmpty = Clump(Cat({TwoFrames(), Chunk(0, {}), Atomic(0, 0)}), 7);
  // The zero chunk's payload looks like an atomic header, so walking into it would meet an atomic;
  // AtomicsRead must stay 0.
  Bytes FirstWithPayload = Clump(Cat({TwoFrames(), Chunk(0, W().U32(DFF_ATOMIC).U32(0).B), Atomic(0, 0)}), 7);
  Bytes FrameExt = Chunk(
      DFF_FRAME_LIST,
      Cat({Struct(Cat({W().U32(2).B, Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, -1, 0),
                       Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 0, 0)})),
           Ext(Cat({Chunk(0, {}), FrameName("hidden")})), Ext(FrameName("seen"))}));
  // The first frame's extension holds a zero chunk before its name, so that name stays unread
  // while the second frame's extension is still walked.
  Bytes FirstWithFrameExt = Clump(Cat({FrameExt, Atomic(1, 0)}), 7);
  for (const Bytes& First : {FirstWithEmpty, FirstWithPayload}) {
    TDffLoader L;
    Load(L, Cat({First, SmallModel()}));
    ASSERT_EQ(L.Clumps.size(), 2u);
    // The stated count of 7 is kept even though no atomic was read.
    EXPECT_EQ(L.Clumps[0].AtomicCount, 7u);
    EXPECT_EQ(L.Clumps[0].FrameList.Data.Frames[1].Name, "body");
    EXPECT_EQ(L.Clumps[0].AtomicsRead, 0u);
    ExpectSmallClump(L.Clumps[1]);
  }
  TDffLoader L;
  Load(L, Cat({FirstWithFrameExt, SmallModel()}));
  ASSERT_EQ(L.Clumps.size(), 2u);
  const auto& F = L.Clumps[0].FrameList.Data.Frames;
  ASSERT_EQ(F.size(), 2u);
  EXPECT_EQ(F[0].Name, "");  // the name behind the zero chunk was not met
  EXPECT_EQ(F[1].Name, "seen");
  EXPECT_EQ(L.Clumps[0].AtomicsRead, 1u);
  ExpectSmallClump(L.Clumps[1]);
}

TEST(DffWalk, StringsGoWhereTheirParentSays) {
  // A plain String in a frame extension names a frame like a frame name
  // chunk; Strings and frame names under other parents are dropped and use
  // up nothing.
  Bytes Frames = Chunk(
      DFF_FRAME_LIST,
      Cat({Struct(Cat({W().U32(2).B, Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, -1, 0),
                       Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {}, 0, 0)})),
           Ext(Str("plain")), Ext(FrameName("named"))}));
  Bytes Mat = Chunk(DFF_MATERIAL, Cat({MaterialStruct(), Str("not a texture"), FrameName("nor this"),
                                       Chunk(DFF_TEXTURE, Cat({Struct(W().U32(0).B), Str("tex")}))}));
  TGeomDesc G;
  // Strings and frame names at the top level, directly in the clump and in the clump's own
  // extension are all dropped.
  Bytes Data = Cat({Str("top"), Clump(Cat({Str("clump"), FrameName("clump"), Frames,
                                           Chunk(DFF_GEOMETRY_LIST, Cat({Struct(W().U32(1).B), Geometry(G, Mat, {})})),
                                           Ext(FrameName("ext"))}))});
  TDffLoader L;
  Load(L, Data);
  ASSERT_EQ(L.Clumps.size(), 1u);
  const auto& F = L.Clumps[0].FrameList.Data.Frames;
  ASSERT_EQ(F.size(), 2u);
  EXPECT_EQ(F[0].Name, "plain");
  EXPECT_EQ(F[1].Name, "named");
  // Only the two frame-list extensions count; the clump extension's frame name does not.
  EXPECT_EQ(L.FrameNameCounter, 2u);
  const TDFFTexture& T = L.Clumps[0].GeometryList.Geometries[0].MaterialList.Materials[0].Texture;
  EXPECT_EQ(T.Name, "tex");
  // The texture holds a single string, so the mask stays empty.
  EXPECT_EQ(T.Mask, "");
  EXPECT_EQ(T.NameRead, 1);
}

// ---- models as the games ship them

// The message a load refuses the model with, or "(loaded)".
std::string Refusal(const std::function<void()>& Load) {
  try {
    Load();
  } catch (const EInvalidDFFFormat& E) {
    return E.Message();
  }
  return "(loaded)";
}

// A frame list of N frames whose extensions hold the given chunks, one
// extension per frame, in frame order.
Bytes FrameList(const std::vector<Bytes>& Extensions) {
  Bytes Frames = W().U32(uint32_t(Extensions.size())).B;
  for (size_t I = 0; I < Extensions.size(); ++I)
    Frames = Cat({Frames, Frame({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {float(I), 0, 0}, int32_t(I) - 1, 0)});
  Bytes Body = Struct(Frames);
  for (const Bytes& E : Extensions) Body = Cat({Body, Ext(E)});
  return Chunk(DFF_FRAME_LIST, Body);
}

TEST(DffRealFiles, VehicleOfFifteenAtomicsAndThirtySixFrames) {
  // Every chunk stamped 0x1803FFFF, geometries without surface values, each
  // with a second plugin in its extension beside the mesh.
  std::vector<Bytes> Names;
  for (int I = 0; I < 36; ++I) Names.push_back(FrameName("part" + std::to_string(I)));
  Bytes Geometries = Struct(W().U32(15).B);
  for (int G = 0; G < 15; ++G) {
    TGeomDesc D;
    // Each geometry gets a fifth vertex (G, 2, 3), so split index 4 is in range and each
    // geometry's data is distinct.
    D.Verts.push_back({float(G), 2, 3});
    Geometries = Cat({Geometries, Geometry(D, TexturedMaterial("body" + std::to_string(G), ""),
                                           Cat({BinMesh(0, {{0, {0, 1, 4, 0, 2, 3}}}), Chunk(0x253F2F8, W().U32(0).B)}))});
  }
  Bytes Atomics;
  // Atomic A uses frame 2A + 1 and geometry A.
  for (int A = 0; A < 15; ++A) Atomics = Cat({Atomics, Atomic(uint32_t(2 * A + 1), uint32_t(A))});
  const Bytes Model = Clump(Cat({FrameList(Names), Chunk(DFF_GEOMETRY_LIST, Geometries), Atomics}), 15);
  TDffLoader L;
  ASSERT_NO_THROW(Load(L, Model));
  ASSERT_EQ(L.Clumps.size(), 1u);
  const TDFFClump& C = L.Clumps[0];
  ASSERT_EQ(C.FrameList.Data.Frames.size(), 36u);
  for (int I = 0; I < 36; ++I) EXPECT_EQ(C.FrameList.Data.Frames[size_t(I)].Name, "part" + std::to_string(I));
  ASSERT_EQ(C.GeometryList.Geometries.size(), 15u);
  ASSERT_EQ(C.Atomics.size(), 15u);
  for (int G = 0; G < 15; ++G) {
    const TDFFGeometry& Geo = C.GeometryList.Geometries[size_t(G)];
    ASSERT_EQ(Geo.Data.Vertices.size(), 5u);
    ExpectVec(Geo.Data.Vertices[4], {float(G), 2, 3}, "last vertex");
    EXPECT_EQ(Geo.MaterialList.Materials[0].Texture.Name, "body" + std::to_string(G));
    EXPECT_EQ(Geo.MaterialSplit.Splits[0].Indices[2], 4u);
    EXPECT_EQ(C.Atomics[size_t(G)].FrameIndex, uint32_t(2 * G + 1));
  }
  EXPECT_TRUE(RecordsConsistent(L));
}

TEST(DffRealFiles, SkinnedCharacterNamesEachFrameFromItsOwnExtension) {
  // The root frame's extension is empty; every bone's holds its animation
  // plugin and its name; the geometry's holds the skin beside the mesh.
  const Bytes Bone = Chunk(0x11E, W().U32(0x100).U32(7).U32(0).B);
  // Frames 0 and 3 have empty extensions; the bone chunk comes before the name in frames 1 and 4
  // and after it in frame 2, so the name is found wherever it lies.
  const Bytes Frames = FrameList({{}, Cat({Bone, FrameName("Root")}), Cat({FrameName("Pelvis"), Bone}),
                                  {}, Cat({Bone, FrameName("Spine")})});
  TGeomDesc D;
  const Bytes Skin = Chunk(0x116, W().U32(2).U32(0).B);
  const Bytes Model =
      Clump(Cat({Frames,
                 Chunk(DFF_GEOMETRY_LIST,
                       Cat({Struct(W().U32(1).B),
                            Geometry(D, TexturedMaterial("skin", ""), Cat({Skin, BinMesh(0, {{0, {0, 1, 2}}})}))})),
                 Atomic(0, 0)}));
  TDffLoader L;
  ASSERT_NO_THROW(Load(L, Model));
  const auto& F = L.Clumps[0].FrameList.Data.Frames;
  ASSERT_EQ(F.size(), 5u);
  const char* Want[] = {"", "Root", "Pelvis", "", "Spine"};
  for (size_t I = 0; I < 5; ++I) EXPECT_EQ(F[I].Name, Want[I]) << I;
  EXPECT_EQ(L.Clumps[0].GeometryList.Geometries[0].MaterialSplit.Splits.size(), 1u);
}

// Set count 0 with the 0x80 flag: GeometryStruct writes two sets, and the loader must step over
// the second to reach the triangles.
TEST(DffRealFiles, TwoTextureSetsByTheFlagWhenTheCountIsZero) {
  TGeomDesc G;
  G.Flags = 0x0002 | 0x0080;
  G.UVSets = 0;
  TDffLoader L;
  Load(L, SmallModel(G));
  const TDFFDataGeometry& D = L.Clumps[0].GeometryList.Geometries[0].Data;
  ASSERT_EQ(D.UVs.size(), 4u);
  // UVOf(0, 3).U is 1.5; the second set would give 11.5 here.
  EXPECT_EQ(D.UVs[3].U, UVOf(0, 3).U);  // the first set is kept
  ASSERT_EQ(D.Triangles.size(), 2u);    // read after both sets
  EXPECT_EQ(D.Triangles[1].Vertex3, 3);
  ExpectVec(D.Vertices[2], {1, 1, 0}, "vertex after both sets");
}

TEST(DffStale, BytesAfterAWholeClumpEndTheModelQuietly) {
  // An entry replaced in place leaves the old entry's tail in its sectors,
  // and a preview reads whole sectors.
  const Bytes Model = SmallModel();
  // A raw header with the version word written as one u32, free to claim any size.
  auto Header = [](uint32_t Type, uint32_t Size) { return W().U32(Type).U32(Size).U32(0x1803FFFF).B; };
  // Bytes placed after a complete SmallModel, and how many clumps the load should then hold.
  struct Case {
    const char* Name;
    Bytes Tail;
    size_t Clumps;
  } Cases[] = {
      {"random bytes", testutil::RandomBytes(700, 9), 1},
      {"an unknown chunk that fits", Cat({Header(0x1234, 4), Bytes(4, 1), SmallModel()}), 1},
      {"an unknown chunk too big", Cat({Header(0x1234, 0x7FFFFFF0), Bytes(20, 1)}), 1},
      {"a clump too big", Cat({Header(DFF_CLUMP, 0x10000), Bytes(100, 2)}), 1},
      {"a geometry list", Chunk(DFF_GEOMETRY_LIST, Struct(W().U32(1).B)), 1},
      {"a second clump", SmallModel(), 2},
      {"a second clump after zero padding", Cat({Bytes(12, 0), SmallModel()}), 1},
  };
  // In every case the first clump is read whole and nothing is thrown, whatever the tail claims.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream M(Cat({Model, C.Tail}));
    TDffLoader L;
    ASSERT_NO_THROW(L.LoadFromStream(M, 0, M.GetSize()));
    ASSERT_EQ(L.Clumps.size(), C.Clumps);
    ExpectSmallClump(L.Clumps[0]);
    EXPECT_TRUE(RecordsConsistent(L));
  }
  // Before any clump is whole, a chunk that claims too much is damage.
  TMemoryStream M(Cat({Header(0x1234, 0x10000), Model}));
  TDffLoader L;
  EXPECT_THROW(L.LoadFromStream(M, 0, M.GetSize()), EInvalidDFFFormat);
}

TEST(DffMemory, RecordsStayProportionalToTheFile) {
  // 200000 empty geometries: each a 12-byte chunk that would make a record
  // of twenty times its size.
  const int N = 200000;
  Bytes Body = Struct(W().U32(N).B);
  Body.reserve(Body.size() + size_t(N) * 12);
  // An empty geometry chunk is its 12-byte header alone.
  const Bytes Empty = Chunk(DFF_GEOMETRY, {});
  for (int I = 0; I < N; ++I) Body.insert(Body.end(), Empty.begin(), Empty.end());
  const Bytes Model = Clump(Chunk(DFF_GEOMETRY_LIST, Body));
  for (uint32_t Type : {uint32_t(DFF_GEOMETRY), uint32_t(DFF_MATERIAL)}) {
    SCOPED_TRACE(Type);
    Bytes Data = Model;
    // The second variant puts 200000 empty materials into the material list of the clump's one
    // geometry.
    if (Type == DFF_MATERIAL) {
      // Empty materials in the one geometry of a clump.
      TGeomDesc G;
      Bytes Mats;
      const Bytes EmptyMaterial = Chunk(DFF_MATERIAL, {});
      for (int I = 0; I < N; ++I) Mats.insert(Mats.end(), EmptyMaterial.begin(), EmptyMaterial.end());
      Data = Clump(Chunk(DFF_GEOMETRY_LIST, Cat({Struct(W().U32(1).B), Geometry(G, Mats, {})})));
    }
    TMemoryStream M(Data);
    TDffLoader L;
    alloctrack::Reset();
    // Both variants are refused with that message, and the peak allocation stays under six times
    // the file size, about 14.4 MB for 200000 chunks of 12 bytes.
    EXPECT_NE(Refusal([&] { L.LoadFromStream(M, 0, M.GetSize()); }).find("more records than a model of its size can hold"),
              std::string::npos);
    EXPECT_LT(alloctrack::PeakAbove(), 6 * Data.size()) << "file of " << Data.size() << " bytes";
    // The records left by the refusal still obey the consistency rules.
    EXPECT_TRUE(RecordsConsistent(L));
  }
}

// ---- refusals

size_t Find(const Bytes& Data, const Bytes& What) {
  // Offset of the first occurrence of What in Data; a missing pattern is reported as a failure and
  // gives Data.size().
  auto It = std::search(Data.begin(), Data.end(), What.begin(), What.end());
  EXPECT_NE(It, Data.end());
  return size_t(It - Data.begin());
}

// Each case changes one field of SmallModel or builds a small clump, and must be refused with a
// message that starts "Invalid DFF model: " and contains the listed phrase.
TEST(DffRefusal, ClaimsBeyondTheDataAreRefusedClearly) {
  const Bytes Model = SmallModel();
  TGeomDesc Plain;
  const Bytes GeomStruct = GeometryStruct(Plain);
  const size_t GeomAt = Find(Model, GeomStruct);
  const Bytes Mesh = BinMesh(0, {{0, {0, 1, 2, 0, 2, 3}}});
  const size_t MeshAt = Find(Model, Mesh);
  const size_t FramesAt = Find(Model, TwoFrames()) + 12;  // the frame list's struct

  struct Case {
    const char* Name;
    Bytes Data;
    const char* Message;
  };
  // A copy of D with one word changed.
  auto Set32 = [](Bytes D, size_t At, uint32_t V) {
    Put32(D, At, V);
    return D;
  };
  auto Set16 = [](Bytes D, size_t At, uint16_t V) {
    Put16(D, At, V);
    return D;
  };
  Bytes Nested = Model;  // five stray bytes at the end of the clump
  Nested.insert(Nested.end(), 5, 0);
  // The clump's size at offset 4 is rewritten to cover five appended bytes, which are too few for
  // a header.
  Nested = Set32(Nested, 4, uint32_t(Nested.size() - 12));

  TGeomDesc Three;
  Three.Verts.resize(3);
  Three.Tris = {{0, 1, 2}};
  // A geometry whose struct is followed by a mesh using vertex 3 and then a second struct of only
  // three vertices; the split is checked against the later vertex count.
  const Bytes RestatedGeometry = Clump(Chunk(
      DFF_GEOMETRY_LIST,
      Chunk(DFF_GEOMETRY, Cat({GeometryStruct(Plain), Ext(BinMesh(0, {{0, {0, 1, 3}}})), GeometryStruct(Three)}))));

  // GeomAt + 12 is the geometry struct's payload, with triangle count at +4 and vertex count at
  // +8; MeshAt + 12 is the mesh payload, with split count at +4, the first split's index count at
  // +12 and its third index at +20 + 8; FramesAt + 12 is the frame count.
  std::vector<Case> Cases = {
      {"truncated clump", Bytes(Model.begin(), Model.end() - 20), "claims"},
      {"clump larger than the file", Set32(Model, 4, 0x7FFFFFF0), "follow it in the model"},
      {"struct larger than its geometry", Set32(Model, GeomAt + 4, uint32_t(GeomStruct.size() + 500)),
       "its parent chunk"},
      {"huge vertex count", Set32(Model, GeomAt + 12 + 8, 0x10000000), "too few for its texture coordinates"},
      {"huge triangle count", Set32(Model, GeomAt + 12 + 4, 0xFFFFFFFF), "too few for its triangles"},
      {"huge frame count", Set32(Model, FramesAt + 12, 0xFFFFFFFF), "too few for its frames"},
      {"huge split count", Set32(Model, MeshAt + 12 + 4, 0x40000000), "too few for its splits"},
      {"huge index count", Set32(Model, MeshAt + 12 + 12, 0x40000000), "a split's indices"},
      {"split vertex out of range", Set32(Model, MeshAt + 12 + 20 + 8, 9), "a mesh split names vertex 9"},
      // Triangles follow the 16-byte head and 4 UVs (no surface values at
      // this stamp); the first triangle's third corner is its last u16.
      {"triangle vertex out of range", Set16(Model, GeomAt + 12 + 16 + 32 + 6, 7), "a triangle names vertex 7"},
      {"a later struct drops vertices a split uses", RestatedGeometry, "a mesh split names vertex 3"},
      {"stray bytes inside a chunk", Nested, "too few for a chunk header"},
      // 32-bit sums would bring the walk back to this very header.
      {"size that wraps in 32 bits", Set32(Cat({Chunk(0x1234, {}), Chunk(0x1234, Bytes(16)), Model}), 16, 0xFFFFFFF4u),
       "claims"},
      {"short clump struct", Chunk(DFF_CLUMP, Struct(W().U16(1).B)), "an atomic count"},
      {"short atomic struct", Clump(Chunk(DFF_ATOMIC, Struct(W().U32(1).U32(0).B))), "an atomic"},
  };
  // In the wrapping case the second unknown chunk starts at 12 and its size field at 16 becomes
  // 0xFFFFFFF4 = 2^32 − 12; 12 + 12 + that size is 2^32 + 12, which in 32 bits is 12 again.
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMemoryStream M(C.Data);
    TDffLoader L;
    alloctrack::Reset();
    try {
      L.LoadFromStream(M, 0, M.GetSize());
      ADD_FAILURE() << "loaded";
    } catch (const EInvalidDFFFormat& E) {
      // Nothing was allocated from the count before it was checked.
      EXPECT_LT(alloctrack::Largest(), size_t(64 * 1024));
      EXPECT_NE(E.Message().find(C.Message), std::string::npos) << E.Message();
      EXPECT_EQ(E.Message().rfind("Invalid DFF model: ", 0), 0u) << E.Message();
    }
    // Whatever was stored before the refusal still passes RecordsConsistent.
    EXPECT_TRUE(RecordsConsistent(L));
  }
}

TEST(DffRefusal, RecordsBeforeTheErrorStayWhole) {
  const Bytes Model = SmallModel();
  const Bytes Mesh = BinMesh(0, {{0, {0, 1, 2, 0, 2, 3}}});
  Bytes Bad = Model;
  const size_t MeshAt = Find(Bad, Mesh);
  // The low byte of the fifth index changes from 2 to 200, past the four vertices.
  Bad[MeshAt + 12 + 20 + 4 * 4] = 200;  // fifth index
  TDffLoader L;
  TMemoryStream M(Bad);
  EXPECT_THROW(L.LoadFromStream(M, 0, M.GetSize()), EReadError);  // a read error to callers
  ASSERT_EQ(L.Clumps.size(), 1u);
  const TDFFGeometry& G = L.Clumps[0].GeometryList.Geometries[0];
  EXPECT_EQ(G.Data.Vertices.size(), 4u);
  EXPECT_TRUE(G.MaterialSplit.Splits.empty());  // the bad mesh was not stored
  EXPECT_EQ(L.Clumps[0].FrameList.Data.Frames[1].Name, "body");
  EXPECT_TRUE(RecordsConsistent(L));
}

// A negative start or size, or a start plus size beyond INT64_MAX, is refused outright.
TEST(DffRefusal, BadRanges) {
  TMemoryStream M(SmallModel());
  TDffLoader L;
  EXPECT_THROW(L.LoadFromStream(M, -1, 10), EInvalidDFFFormat);
  EXPECT_THROW(L.LoadFromStream(M, 0, -10), EInvalidDFFFormat);
  EXPECT_THROW(L.LoadFromStream(M, 5, INT64_MAX), EInvalidDFFFormat);
  // A range beyond the stream holds nothing; a range longer than the stream
  // is read as far as the stream goes.
  L.LoadFromStream(M, M.GetSize() + 100, 50);
  EXPECT_TRUE(L.Clumps.empty());
  L.LoadFromStream(M, 0, M.GetSize() + 4096);
  ExpectSmallModel(L);
}

// ---- damaged files: no crash, hang or read outside the data

std::vector<Bytes> Fixtures() {
  // Four fixtures: the small model, the same padded to a 2048-byte boundary, a prelit model with
  // file normals and strip splits of five and two indices, and an old-stamp model followed by an
  // unknown chunk and a second model.
  TGeomDesc Rich;
  Rich.Flags = 0x0026 | DFF_GEOM_PRELIT | DFF_GEOM_NORMALS;
  Rich.Verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}, {2, 0, 0}};
  Rich.Tris = {{0, 1, 2}, {0, 2, 1}, {1, 3, 2}};
  Rich.FileNormals = Rich.Verts;
  TGeomDesc Old;
  Old.VerHi = kIII;
  Bytes Padded = SmallModel();
  // Pads to the next multiple of 2048; a size already on a boundary would get a whole extra 2048
  // bytes.
  Padded.resize(Padded.size() + 2048 - Padded.size() % 2048, 0);
  return {SmallModel(), Padded, MeshModel(Rich, BinMesh(1, {{0, {0, 1, 2, 3, 4}}, {0, {4, 3}}})),
          Cat({SmallModel(Old), Chunk(0x1234, W().U32(1).B), SmallModel()})};
}

// Only EReadError is caught, so any other exception, a crash or a broken record fails; the fatal
// assert lets callers stop at the first failure.
void LoadDamaged(const Bytes& Data, int64_t RangeSize) {
  TMemoryStream M(Data);
  TDffLoader L;
  try {
    L.LoadFromStream(M, 0, RangeSize);
  } catch (const EReadError&) {
  }
  ASSERT_TRUE(RecordsConsistent(L));
}

TEST(DffDamage, TruncationAtEveryLength) {
  for (const Bytes& F : Fixtures()) {
    for (size_t N = 0; N < F.size(); ++N) {
      SCOPED_TRACE(N);
      // Each length N is tried both as a stream cut at N and as a range of N bytes over the whole
      // data.
      LoadDamaged(Bytes(F.begin(), F.begin() + N), int64_t(N));  // a cut stream
      LoadDamaged(F, int64_t(N));                                // a cut range
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DffDamage, RandomBitFlips) {
  // A fixed seed makes each round reproducible from the traced round number.
  std::mt19937 Rng(0xDFF);
  for (const Bytes& F : Fixtures()) {
    for (int Round = 0; Round < 3000; ++Round) {
      Bytes D = F;
      // One to four flipped bits per round, 3000 rounds per fixture.
      int Flips = 1 + int(Rng() % 4);
      for (int K = 0; K < Flips; ++K) D[Rng() % D.size()] ^= uint8_t(1u << (Rng() % 8));
      SCOPED_TRACE(Round);
      LoadDamaged(D, int64_t(D.size()));
      if (HasFatalFailure()) return;
    }
  }
}

TEST(DffDamage, RandomSizeFields) {
  // Bit flips rarely hit a size with a big value: set whole u32 fields.
  std::mt19937 Rng(0x5EED);
  const uint32_t Values[] = {0, 1, 3, 11, 12, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF4u, 0x10000};
  for (const Bytes& F : Fixtures()) {
    // Each aligned word in the first 2048 bytes is set to one value drawn from the list, which
    // includes 11 and 12 around the header size, the sign boundary and 2^32 − 12.
    for (size_t At = 0; At + 4 <= F.size() && At < 2048; At += 4) {
      Bytes D = F;
      uint32_t V = Values[Rng() % (sizeof(Values) / sizeof(Values[0]))];
      Put32(D, At, V);
      SCOPED_TRACE(At);
      LoadDamaged(D, int64_t(D.size()));
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
