// DFF models: load a byte range of a stream, loaded whole or refused part
// way. Either way the records keep the promises the reader makes (counts
// equal to array lengths, every vertex index inside its geometry, normals
// per vertex, triangle or index), a second load of the same range gives the
// same records, and the records stay proportional to the bytes they came
// from.
//
// Input: a mode byte (where the range starts and ends), then the stream.
#include <cstring>

#include "dff.h"
#include "fuzzcheck.h"

namespace fuzz {
namespace {

// Runs on the records after a refused load as well as a completed one, so records left part way
// must keep the same promises. Each vertex reference, whether a triangle corner or a split index,
// is checked against the geometry's own vertex array.
void CheckRecords(const TDffLoader& L, const char* When) {
  const std::string W = When;
  for (size_t C = 0; C < L.Clumps.size(); ++C) {
    const TDFFClump& K = L.Clumps[C];
    const std::string In = "clump " + std::to_string(C);
    // Every clump's counts for atomics, geometries and frames must equal the lengths of the arrays
    // read for them.
    FUZZ_CHECK(K.Atomics.size() == K.AtomicsRead && K.GeometryList.Geometries.size() == K.GeometryList.GeometriesRead &&
                   K.FrameList.Data.Frames.size() == K.FrameList.Data.FrameCount,
               W + ": a clump's counts are not its array lengths", In);
    for (size_t G = 0; G < K.GeometryList.Geometries.size(); ++G) {
      const TDFFGeometry& Geo = K.GeometryList.Geometries[G];
      const TDFFDataGeometry& D = Geo.Data;
      const std::string At = In + " geometry " + std::to_string(G);
      const size_t V = D.Vertices.size();
      FUZZ_CHECK(Geo.MaterialList.Materials.size() == Geo.MaterialList.MaterialsRead,
                 W + ": a material count is not its array length", At);
      FUZZ_CHECK(V == D.VertexCount, W + ": a geometry holds another number of vertices than it counts", At);
      FUZZ_CHECK((D.UVs.empty() || D.UVs.size() == V) && (D.Prelit.empty() || D.Prelit.size() == V),
                 W + ": texture coordinates or colours are not one per vertex", At);
      // Normals are accepted either one per vertex or one per triangle; any other non-empty count
      // fails.
      FUZZ_CHECK(D.Normals.empty() || D.Normals.size() == V || D.Normals.size() == D.Triangles.size(),
                 W + ": normals are neither one per vertex nor one per triangle", At);
      for (const TDFFTriangle& T : D.Triangles)
        FUZZ_CHECK(T.Vertex1 < V && T.Vertex2 < V && T.Vertex3 < V, W + ": a triangle names a vertex that is not there",
                   At);
      const TDFFMaterialSplit& M = Geo.MaterialSplit;
      // A split count that differs from the array length passes only when no split was kept at
      // all.
      FUZZ_CHECK(M.Splits.size() == M.SplitCount || M.Splits.empty(), W + ": a mesh's split count is not its array length",
                 At);
      for (const TDFFSplit& S : M.Splits) {
        FUZZ_CHECK(S.Indices.size() == S.IndexCount, W + ": a split holds another number of indices than it counts", At);
        for (uint32_t I : S.Indices) FUZZ_CHECK(I < V, W + ": a split names a vertex that is not there", At);
        // With mesh flags 0 each split has one normal per three indices, otherwise one per index:
        // the seed list mesh (flags 0, six indices) needs two, the strip (flags 1, four indices)
        // four. MaterialFor is then called on each split only to run it; its result is dropped.
        FUZZ_CHECK(S.Normals.size() == (M.Flags == 0 ? S.IndexCount / 3 : S.IndexCount),
                   W + ": a split has a wrong number of normals", At);
        (void)Geo.MaterialFor(S);
      }
    }
  }
}

// What the records take in memory, roughly.
size_t RecordBytes(const TDffLoader& L) {
  // Counts fixed sizes for the structs and per-element widths for the arrays (4 per colour, 8 per
  // UV or triangle), plus string lengths. Run_dff bounds this total against the input size.
  size_t N = sizeof(TDffLoader);
  for (const TDFFClump& K : L.Clumps) {
    N += sizeof(TDFFClump) + K.Atomics.size() * sizeof(TDFFAtomic) + K.FrameList.Data.Frames.size() * sizeof(TDFFFrame);
    for (const TDFFFrame& F : K.FrameList.Data.Frames) N += F.Name.size();
    for (const TDFFGeometry& G : K.GeometryList.Geometries) {
      const TDFFDataGeometry& D = G.Data;
      N += sizeof(TDFFGeometry) + D.Prelit.size() * 4 + D.UVs.size() * 8 + D.Triangles.size() * 8 +
           (D.Vertices.size() + D.Normals.size()) * sizeof(TVec3);
      for (const TDFFMaterial& M : G.MaterialList.Materials)
        N += sizeof(TDFFMaterial) + M.Texture.Name.size() + M.Texture.Mask.size();
      for (const TDFFSplit& S : G.MaterialSplit.Splits)
        N += sizeof(TDFFSplit) + S.Indices.size() * 4 + S.Normals.size() * sizeof(TVec3);
    }
  }
  return N;
}

// Every field of the records, for comparing two loads.
Bytes Dump(const TDffLoader& L) {
  // Strings and vector lists are written behind their u32 length, so a byte moving from one such
  // field to the next changes the dump. Structs go in as their raw bytes.
  Bytes B;
  auto Raw = [&](const void* P, size_t N) {
    const uint8_t* Q = static_cast<const uint8_t*>(P);
    B.insert(B.end(), Q, Q + N);
  };
  auto Str = [&](const std::string& S) {
    Put32(B, uint32_t(S.size()));
    Raw(S.data(), S.size());
  };
  auto Vecs = [&](const std::vector<TVec3>& V) {
    Put32(B, uint32_t(V.size()));
    for (const TVec3& X : V) Raw(&X, sizeof X);
  };
  for (const TDFFClump& K : L.Clumps) {
    Put32(B, K.AtomicCount);
    for (const TDFFAtomic& A : K.Atomics) Raw(&A, sizeof A);
    for (const TDFFFrame& F : K.FrameList.Data.Frames) {
      Str(F.Name);
      Raw(F.Rotation, sizeof F.Rotation);
      Raw(&F.Position, sizeof F.Position);
      Put32(B, uint32_t(F.Parent));
      Put16(B, F.Flags1);
      Put16(B, F.Flags2);
    }
    Put32(B, K.GeometryList.GeometryCount);
    for (const TDFFGeometry& G : K.GeometryList.Geometries) {
      const TDFFDataGeometry& D = G.Data;
      Put16(B, D.Flags);
      Put32(B, D.TriangleCount);
      Put32(B, D.MorphTargetCount);
      Raw(&D.Ambient, 12);
      Raw(&D.BoundingSphere, sizeof D.BoundingSphere);
      for (uint32_t C : D.Prelit) Put32(B, C);
      for (const TDFFUV& U : D.UVs) Raw(&U, sizeof U);
      for (const TDFFTriangle& T : D.Triangles) Raw(&T, sizeof T);
      Vecs(D.Vertices);
      Vecs(D.Normals);
      Put32(B, G.MaterialList.MaterialCount);
      Put32(B, uint32_t(G.MaterialList.FirstIndex));
      for (const TDFFMaterial& M : G.MaterialList.Materials) {
        Raw(M.Raw, sizeof M.Raw);
        Str(M.Texture.Name);
        Str(M.Texture.Mask);
      }
      Put32(B, G.MaterialSplit.Flags);
      for (const TDFFSplit& S : G.MaterialSplit.Splits) {
        Put32(B, S.MaterialIndex);
        for (uint32_t I : S.Indices) Put32(B, I);
        Vecs(S.Normals);
      }
    }
  }
  return B;
}

// Turns a thrown Exception into false and leaves whatever L already holds, so the caller can check
// the partial records.
bool Load(TDffLoader& L, TStream& S, int64_t Offset, int64_t Size) {
  try {
    L.LoadFromStream(S, Offset, Size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

// Example: 101 input bytes give Len 100. Mode 0x28 makes Offset 0 and Range 100 - 0 - 5 = 95,
// ending five bytes early. Mode 0x80 asks for 2^40 bytes from Offset, far past the end.
void Run_dff(const uint8_t* Data, size_t Size) {
  // Without a mode byte there is nothing to run.
  if (Size == 0) return;
  const uint8_t Mode = Data[0];
  // The stream holds only the bytes after the mode byte, so Offset and Range count from there.
  TMemoryStream S(Bytes(Data + 1, Data + Size));
  const int64_t Len = int64_t(Size) - 1;
  const int64_t Offset = std::min<int64_t>(Mode & 7, Len);
  const int64_t Range = Mode & 0x80 ? int64_t(1) << 40 : std::max<int64_t>(0, Len - Offset - ((Mode >> 3) & 15));
  TDffLoader A, B;
  // The same stream S is reused by all three loads, each given the same Offset and Range.
  const bool OkA = Load(A, S, Offset, Range);
  CheckRecords(A, OkA ? "load" : "a refused load");
  // The slack is 25 bytes of records per input byte plus 64 KiB.
  FUZZ_CHECK(RecordBytes(A) <= 25 * size_t(Len) + 65536, "a model takes far more memory than its bytes",
             std::to_string(RecordBytes(A)) + " bytes of records for " + std::to_string(Len) + " bytes");
  // A second, fresh loader reads the same range; its result and records must match the first
  // exactly.
  const bool OkB = Load(B, S, Offset, Range);
  FUZZ_CHECK(OkA == OkB && Dump(A) == Dump(B), "two loads of the same bytes give other records", "");
  // A load replaces what an earlier one left.
  const bool OkC = Load(A, S, Offset, Range);
  // A was loaded before, so anything the first load left behind in A would make its dump differ
  // from B's.
  FUZZ_CHECK(OkC == OkA && Dump(A) == Dump(B), "a second load into the same loader gives other records", "");
}

namespace {

// A chunk tree for building seeds: a leaf carries its bytes in Payload, an inner node carries its
// bytes in Kids.
struct TNode {
  uint32_t Type;
  Bytes Payload;  // for leaves
  std::vector<TNode> Kids;
};

// Writes a 12-byte header (type, body size, stamp) and then the body: the payload followed by each
// kid built in turn. Every size therefore includes its children's headers. A leaf with 4 payload
// bytes becomes 16 bytes; a parent of just that leaf becomes 28 with size 16.
Bytes Build(const TNode& N, uint32_t Stamp) {
  Bytes Body = N.Payload;
  for (const TNode& K : N.Kids) {
    const Bytes C = Build(K, Stamp);
    Body.insert(Body.end(), C.begin(), C.end());
  }
  Bytes B;
  Put32(B, N.Type);
  Put32(B, uint32_t(Body.size()));
  Put32(B, Stamp);
  B.insert(B.end(), Body.begin(), Body.end());
  return B;
}

Bytes F32s(std::initializer_list<float> L) {
  TBuilder B;
  for (float F : L) B.F32(F);
  return B.B;
}

TNode Leaf(uint32_t Type, Bytes P) { return TNode{Type, std::move(P), {}}; }
Bytes Text(const std::string& S) {
  Bytes B(S.begin(), S.end());
  // Rounds up past the string, so at least one zero byte always ends it. "root" (4) becomes 8
  // bytes and "bodya" (5) also 8.
  B.resize((B.size() + 4) & ~size_t(3), 0);
  return B;
}
Bytes Cat(std::initializer_list<Bytes> L) {
  Bytes B;
  for (const Bytes& X : L) B.insert(B.end(), X.begin(), X.end());
  return B;
}
Bytes U32s(std::initializer_list<uint32_t> L) {
  Bytes B;
  for (uint32_t V : L) Put32(B, V);
  return B;
}

// A clump of two frames (named in their extensions), one geometry of a quad
// with texture coordinates, colours and a textured material, a mesh split
// (a list, or a strip) and one atomic.
Bytes Model(uint32_t Stamp, bool Surface, bool Strip, bool Normals, bool FirstNameless = false) {
  // Each frame is twelve floats (an identity matrix, then a position) and two words. Frame 0 has
  // parent 0xFFFFFFFF, and frame 1 has parent 0 with position (1, 2, 3).
  const Bytes Frame0 = Cat({F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), U32s({0xFFFFFFFF, 0})});
  const Bytes Frame1 = Cat({F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3}), U32s({0, 3})});
  // A skinned character's frame 0 has an empty Extension.
  TNode Frames{DFF_FRAME_LIST, {}, {Leaf(DFF_STRUCT, Cat({U32s({2}), Frame0, Frame1})),
                                   FirstNameless ? Leaf(DFF_EXTENSION, {})
                                                 : TNode{DFF_EXTENSION, {}, {Leaf(DFF_FRAME_NAME, Text("root"))}},
                                   TNode{DFF_EXTENSION, {}, {Leaf(DFF_FRAME_NAME, Text("wheel_lf"))}}}};
  // Normals are flagged only when Normals is set, and only then are their twelve floats written
  // further down.
  const uint16_t Flags = DFF_GEOM_TEXTURED | DFF_GEOM_PRELIT | (Normals ? DFF_GEOM_NORMALS : 0);
  Bytes G;
  Put16(G, Flags);
  G.push_back(1);
  G.push_back(0);
  Put32(G, 2);  // triangles
  Put32(G, 4);  // vertices
  Put32(G, 1);
  // Three more floats follow the counts only for the Surface seeds, those stamped 0x0C02FFFF and
  // 0x00000310.
  if (Surface) G = Cat({G, F32s({1, 1, 1})});
  // Four colours and four UV pairs, one of each per vertex of the quad.
  G = Cat({G, U32s({0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}), F32s({0, 0, 1, 0, 1, 1, 0, 1})});
  for (uint16_t V : {1, 0, 0, 2, 2, 0, 0, 3}) Put16(G, V);  // two triangles: vertex 2, 1, material, vertex 3
  // Four floats and two words (the second 1 only with normals), then the quad's four vertices as
  // twelve floats.
  G = Cat({G, F32s({0.5f, 0.5f, 0, 1}), U32s({1, Normals ? 1u : 0u}),
           F32s({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0})});
  if (Normals) G = Cat({G, F32s({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1})});
  // The material struct, then a texture named "body" with mask "bodya", then empty Extensions.
  TNode Material{DFF_MATERIAL, {}, {Leaf(DFF_STRUCT, Cat({U32s({0, 0xFFFFFFFF, 0, 1}), F32s({1, 1, 1})})),
                                   TNode{DFF_TEXTURE, {}, {Leaf(DFF_STRUCT, U32s({0x1106})), Leaf(DFF_STRING, Text("body")),
                                                           Leaf(DFF_STRING, Text("bodya")),
                                                           Leaf(DFF_EXTENSION, {})}},
                                   Leaf(DFF_EXTENSION, {})}};
  // List: flags 0, one split, six indices in all, and a split of six indices on material 0 (0 1 2
  // 0 2 3). Strip: flags 1 and four indices (0 1 3 2).
  const Bytes Mesh = Strip ? U32s({1, 1, 4, 4, 0, 0, 1, 3, 2}) : U32s({0, 1, 6, 6, 0, 0, 1, 2, 0, 2, 3});
  TNode Geometry{DFF_GEOMETRY, {}, {Leaf(DFF_STRUCT, G),
                                   TNode{DFF_MATERIAL_LIST, {}, {Leaf(DFF_STRUCT, U32s({1, 0xFFFFFFFF})), Material}},
                                   TNode{DFF_EXTENSION, {}, {Leaf(DFF_BIN_MESH, Mesh)}}}};
  // The clump struct and the atomic struct are fixed words. Every chunk in the tree carries the
  // same Stamp.
  TNode Clump{DFF_CLUMP, {}, {Leaf(DFF_STRUCT, U32s({1, 0, 0})), Frames,
                             TNode{DFF_GEOMETRY_LIST, {}, {Leaf(DFF_STRUCT, U32s({1})), Geometry}},
                             TNode{DFF_ATOMIC, {}, {Leaf(DFF_STRUCT, U32s({1, 0, 5, 0})), Leaf(DFF_EXTENSION, {})}},
                             Leaf(DFF_EXTENSION, {})}};
  return Build(Clump, Stamp);
}

// Prepends the mode byte Run_dff reads first.
Bytes In(uint8_t Mode, const Bytes& Model) { return TInputWriter().U8(Mode).Raw(Model).Done(); }

}  // namespace

std::vector<TSeed> Seeds_dff() {
  // Zero padding up to 2048 bytes is loaded with mode 0x80, whose range reaches far past the
  // stream's end.
  Bytes Padded = Model(0x1003FFFF, false, false, false);
  Padded.resize(2048, 0);
  return {
      {"vc-list", In(0, Model(0x1003FFFF, false, false, false))},
      {"vc-strip-normals", In(0, Model(0x1003FFFF, false, true, true))},
      {"iii-surface", In(0, Model(0x0C02FFFF, true, false, true))},
      {"old-stamp", In(0, Model(0x00000310, true, true, false))},
      {"sector-padding", In(0x80, Padded)},
      {"two-clumps", In(0, Cat({Model(0x1003FFFF, false, false, false), Model(0x0C02FFFF, true, true, false)}))},
      {"cut-short", In(0x28, Model(0x1003FFFF, false, false, false))},
      {"sa-stamp", In(0, Model(0x1803FFFF, false, false, true))},
      {"skinned-frames", In(0, Model(0x1803FFFF, false, true, false, true))},
      {"stale-bytes-after", In(0, Cat({Model(0x1003FFFF, false, false, false), Pattern(300, 5)}))},
  };
}

}  // namespace fuzz
