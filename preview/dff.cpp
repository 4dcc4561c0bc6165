#include "dff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "bytes.h"
#include "inifile.h"

namespace {

constexpr int64_t kFrameRecordSize = 56;
// Geometries of library versions from 3.4 on store no surface values.
constexpr uint32_t kVersionWithoutSurface = 0x34000;
// A chunk that may stand beside a clump at the top level of a model.
constexpr uint32_t kUVAnimDictionary = 0x2B;
// Records made may take this many bytes per byte of the model walked so far
// (plus a fixed allowance): every record stands for a chunk, but an empty
// chunk of 12 bytes would otherwise make a record twenty times its size.
constexpr uint64_t kRecordBytesPerByte = 2;
constexpr uint64_t kRecordAllowance = uint64_t(1) << 20;

[[noreturn]] void Fail(const std::string& What) {
  throw EInvalidDFFFormat("Invalid DFF model: " + What);
}

std::string ChunkText(const TChunkHeader& H) {
  return "the chunk of type " + std::to_string(H.Type) + " at offset " + std::to_string(H.Start);
}

TVec3 ReadVec3(TByteCursor& C) {
  TVec3 V;
  V.X = C.F32();
  V.Y = C.F32();
  V.Z = C.F32();
  return V;
}

// Bytes read from a payload, taken in turn as words.
struct TFieldBytes {
  std::vector<uint8_t> Held;
};
class TFields : private TFieldBytes, public TByteCursor {
 public:
  explicit TFields(std::vector<uint8_t> B) : TFieldBytes{std::move(B)}, TByteCursor(TByteView(Held)) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;
};

// Reads inside one chunk's payload: every read is checked against what the
// payload holds before anything is allocated from it.
class TPayload {
 public:
  TPayload(TStream& Stream, const TChunkHeader& H)
      : Stream_(Stream), H_(H), Pos_(H.DataStart), End_(H.DataStart + H.Size) {}

  int64_t Left() const { return End_ - Pos_; }

  // Raises unless Count bytes are left; Count may come straight from a file.
  void Need(uint64_t Count, const char* What) {
    if (Count > static_cast<uint64_t>(Left()))
      Fail(ChunkText(H_) + " holds " + std::to_string(Left()) + " more bytes, too few for " + What +
           " (" + std::to_string(Count) + " bytes)");
  }

  std::vector<uint8_t> Block(uint64_t Count, const char* What) {
    Need(Count, What);
    std::vector<uint8_t> B(static_cast<size_t>(Count));
    if (Count > 0) {
      Stream_.Seek(Pos_, soBeginning);
      Stream_.ReadBuffer(B.data(), static_cast<int64_t>(Count));
    }
    Pos_ += static_cast<int64_t>(Count);
    return B;
  }

  void Skip(uint64_t Count, const char* What) {
    Need(Count, What);
    Pos_ += static_cast<int64_t>(Count);
  }

  uint32_t U32(const char* What) { return TByteView(Block(4, What)).U32(0); }
  // Count bytes read at once, then taken in turn.
  TFields Fields(uint64_t Count, const char* What) { return TFields(Block(Count, What)); }

 private:
  TStream& Stream_;
  const TChunkHeader& H_;
  int64_t Pos_;
  int64_t End_;
};

// The text up to its first NUL, bytes up to 0x20 trimmed at both ends.
std::string TrimmedName(const std::vector<uint8_t>& Payload) {
  return ini::Trim(std::string(Payload.begin(), std::find(Payload.begin(), Payload.end(), uint8_t(0))));
}

// Whether a geometry struct of this stamp holds the three surface values:
// only libraries before 3.4 write them. A stamp with a build field decodes
// to the version (0x36003 for 3.6.0.3, stamp 0x1803FFFF); the old-style
// stamps without one (0x310 and the like) come from libraries older still.
bool HasSurfaceValues(const TChunkHeader& H) {
  const uint32_t Stamp = (uint32_t(H.VersionHi) << 16) | H.VersionLo;
  if ((Stamp & 0xFFFF0000u) == 0) return true;
  const uint32_t Version = (((Stamp >> 14) & 0x3FF00u) + 0x30000u) | ((Stamp >> 16) & 0x3Fu);
  return Version < kVersionWithoutSurface;
}

void CheckVertex(uint32_t Index, size_t VertexCount, const char* Where) {
  if (Index >= VertexCount)
    Fail(std::string(Where) + " names vertex " + std::to_string(Index) + " of a geometry with " +
         std::to_string(VertexCount) + " vertices");
}

// The walk over the chunk tree and the record readers.
class TDffReader {
 public:
  TDffReader(TDffLoader& Loader, TStream& Stream, int64_t RangeStart, int64_t RangeEnd)
      : L_(Loader), S_(Stream), RangeStart_(RangeStart), RangeEnd_(RangeEnd) {}

  // Walks [RangeStart, RangeEnd) as the children of a clump; returns the
  // position after the last top-level chunk handled.
  int64_t Walk(const std::function<TChunkHeader(TStream&)>& ReadHeader);

 private:
  TDFFClump* Clump() { return L_.Clumps.empty() ? nullptr : &L_.Clumps.back(); }
  TDFFGeometry* Geometry() {
    TDFFClump* C = Clump();
    return C && !C->GeometryList.Geometries.empty() ? &C->GeometryList.Geometries.back() : nullptr;
  }
  TDFFMaterial* Material() {
    TDFFGeometry* G = Geometry();
    return G && !G->MaterialList.Materials.empty() ? &G->MaterialList.Materials.back() : nullptr;
  }
  TDFFAtomic* Atomic() {
    TDFFClump* C = Clump();
    return C && !C->Atomics.empty() ? &C->Atomics.back() : nullptr;
  }

  // Appends the record a chunk stands for; false when its owner is missing.
  bool Allocate(const TChunkHeader& H);
  void Spend(const TChunkHeader& H, size_t Bytes);
  void ReadStruct(const TChunkHeader& H, uint32_t ParentType);
  void ReadGeometry(const TChunkHeader& H, TDFFGeometry& G);
  // Frame: the frame whose extension holds the chunk, or -1.
  void ReadName(const TChunkHeader& H, uint32_t ParentType, int64_t Frame);
  void ReadBinMesh(const TChunkHeader& H);
  // Up to Count bytes at Pos as far as the range reaches; the rest is zero.
  void ReadBeyond(int64_t Pos, uint8_t* Dest, int64_t Count);

  TDffLoader& L_;
  TStream& S_;
  int64_t RangeStart_;
  int64_t RangeEnd_;
  uint64_t RecordBytes_ = 0;
};

int64_t TDffReader::Walk(const std::function<TChunkHeader(TStream&)>& ReadHeader) {
  struct TLevel {
    int64_t End;
    uint32_t Type;        // the container's own chunk type
    uint32_t ParentType;  // what its children belong to
    // Inside a frame's extension: that frame's index, else -1.
    int64_t Frame = -1;
  };
  // An explicit stack: nesting depth is up to the file, the call stack is not.
  std::vector<TLevel> Levels{{RangeEnd_, 0, DFF_CLUMP}};
  int64_t Pos = RangeStart_;
  // Once a clump has been read whole, what follows it at the top level may
  // be the stale tail of an older entry in the same sectors.
  bool ClumpRead = false;
  while (!Levels.empty()) {
    const TLevel Level = Levels.back();
    const int64_t Left = Level.End - Pos;
    if (Left <= 0) {
      Levels.pop_back();
      if (Levels.size() == 1 && Level.Type == DFF_CLUMP) ClumpRead = true;
      continue;
    }
    if (Left < DFF_CHUNK_HEADER_SIZE) {
      // The zero padding of an archive sector may leave a few bytes after
      // the last chunk; inside a chunk such a remainder is damage.
      if (Levels.size() == 1) break;
      Fail("the " + std::to_string(Left) + " bytes at offset " + std::to_string(Pos) +
           " are too few for a chunk header");
    }
    S_.Seek(Pos, soBeginning);
    const TChunkHeader H = ReadHeader(S_);
    const int64_t ChunkEnd = H.DataStart + static_cast<int64_t>(H.Size);
    const bool TopLevel = Levels.size() == 1;
    if (ChunkEnd > Level.End) {
      if (TopLevel && ClumpRead) break;
      Fail(ChunkText(H) + " claims " + std::to_string(H.Size) + " bytes, but only " +
           std::to_string(Level.End - H.DataStart) + " follow it in " +
           (TopLevel ? std::string("the model") : std::string("its parent chunk")));
    }
    if (TopLevel && ClumpRead && H.Type != 0 && H.Type != DFF_CLUMP && H.Type != kUVAnimDictionary) break;
    Pos = ChunkEnd;

    // A frame list holds one extension per frame, in frame order, even an
    // empty one: the name found in it is that frame's.
    int64_t Frame = Level.Frame;
    if (H.Type == DFF_EXTENSION && Level.Type == DFF_FRAME_LIST)
      Frame = L_.FrameNameCounter++;

    if (!Allocate(H)) continue;  // no owner record: skipped by its size
    bool Entered = false;
    switch (H.Type) {
      case DFF_STRUCT:
        ReadStruct(H, Level.ParentType);
        break;
      case DFF_STRING:
      case DFF_FRAME_NAME:
        ReadName(H, Level.ParentType, Level.Frame);
        break;
      case DFF_EXTENSION:
      case DFF_TEXTURE:
      case DFF_MATERIAL:
      case DFF_MATERIAL_LIST:
      case DFF_FRAME_LIST:
      case DFF_GEOMETRY:
      case DFF_CLUMP:
      case DFF_ATOMIC:
      case DFF_GEOMETRY_LIST:
        if (H.Size > 0) {  // an empty container is not entered
          if (H.Type == DFF_EXTENSION)
            Levels.push_back({ChunkEnd, H.Type, Level.ParentType, Frame});
          else
            Levels.push_back({ChunkEnd, H.Type, H.Type});
          Pos = H.DataStart;
          Entered = true;
        }
        break;
      case DFF_BIN_MESH:
        ReadBinMesh(H);
        break;
      default:
        break;
    }
    if (!Entered && H.Type == 0) {
      // A chunk of type 0 (padding) ends the walk of its parent.
      Levels.pop_back();
      if (Levels.empty()) break;
      if (Levels.size() == 1 && Level.Type == DFF_CLUMP) ClumpRead = true;
      Pos = Level.End;
    }
  }
  return Pos;
}

void TDffReader::Spend(const TChunkHeader& H, size_t Bytes) {
  RecordBytes_ += Bytes;
  const uint64_t Walked = uint64_t(H.DataStart + int64_t(H.Size) - RangeStart_);
  if (RecordBytes_ > kRecordBytesPerByte * Walked + kRecordAllowance)
    Fail(ChunkText(H) + " makes more records than a model of its size can hold");
}

bool TDffReader::Allocate(const TChunkHeader& H) {
  switch (H.Type) {
    case DFF_CLUMP:
      Spend(H, sizeof(TDFFClump));
      L_.Clumps.emplace_back();
      return true;
    case DFF_GEOMETRY: {
      TDFFClump* C = Clump();
      if (!C) return false;
      Spend(H, sizeof(TDFFGeometry));
      C->GeometryList.Geometries.emplace_back();
      C->GeometryList.GeometriesRead = static_cast<uint32_t>(C->GeometryList.Geometries.size());
      return true;
    }
    case DFF_MATERIAL: {
      TDFFGeometry* G = Geometry();
      if (!G) return false;
      Spend(H, sizeof(TDFFMaterial));
      G->MaterialList.Materials.emplace_back();
      G->MaterialList.MaterialsRead = static_cast<uint32_t>(G->MaterialList.Materials.size());
      return true;
    }
    case DFF_ATOMIC: {
      TDFFClump* C = Clump();
      if (!C) return false;
      Spend(H, sizeof(TDFFAtomic));
      C->Atomics.emplace_back();
      C->AtomicsRead = static_cast<uint32_t>(C->Atomics.size());
      return true;
    }
    default:
      return true;
  }
}

void TDffReader::ReadBeyond(int64_t Pos, uint8_t* Dest, int64_t Count) {
  std::memset(Dest, 0, static_cast<size_t>(Count));
  int64_t N = std::min(Count, RangeEnd_ - Pos);
  if (N > 0) {
    S_.Seek(Pos, soBeginning);
    S_.ReadBuffer(Dest, N);
  }
}

void TDffReader::ReadStruct(const TChunkHeader& H, uint32_t ParentType) {
  TPayload P(S_, H);
  switch (ParentType) {
    case DFF_MATERIAL: {
      // The material struct is 28 bytes in most files; 32 are kept, so the
      // last four come from what follows it.
      TDFFMaterial* M = Material();
      if (!M) return;
      M->Texture.NameRead = 0;
      ReadBeyond(H.DataStart, M->Raw, sizeof(M->Raw));
      return;
    }
    case DFF_MATERIAL_LIST: {
      TDFFGeometry* G = Geometry();
      if (!G) return;
      uint32_t Count = P.U32("a material count");
      uint8_t First[4];
      ReadBeyond(H.DataStart + 4, First, 4);  // absent when the list is empty
      G->MaterialList.MaterialCount = Count;
      G->MaterialList.FirstIndex = TByteView(First, 4).I32(0);
      return;
    }
    case DFF_FRAME_LIST: {
      TDFFClump* C = Clump();
      if (!C) return;
      uint32_t Count = P.U32("a frame count");
      TFields R = P.Fields(uint64_t(Count) * kFrameRecordSize, "its frames");
      std::vector<TDFFFrame> Frames(Count);
      for (TDFFFrame& F : Frames) {
        for (int Row = 0; Row < 3; ++Row) F.Rotation[Row] = ReadVec3(R);
        F.Position = ReadVec3(R);
        F.Parent = R.I32();
        F.Flags1 = R.U16();
        F.Flags2 = R.U16();
      }
      C->FrameList.Data.FrameCount = Count;
      C->FrameList.Data.Frames = std::move(Frames);
      L_.FrameNameCounter = 0;
      return;
    }
    case DFF_GEOMETRY: {
      TDFFGeometry* G = Geometry();
      if (G) ReadGeometry(H, *G);
      return;
    }
    case DFF_CLUMP: {
      TDFFClump* C = Clump();
      if (C) C->AtomicCount = P.U32("an atomic count");
      return;
    }
    case DFF_ATOMIC: {
      TDFFAtomic* A = Atomic();
      if (!A) return;
      TFields R = P.Fields(16, "an atomic");
      A->FrameIndex = R.U32();
      A->GeometryIndex = R.U32();
      A->Flags = R.U32();
      A->Reserved = R.U32();
      return;
    }
    case DFF_GEOMETRY_LIST: {
      TDFFClump* C = Clump();
      if (C) C->GeometryList.GeometryCount = P.U32("a geometry count");
      return;
    }
    default:
      return;
  }
}

void TDffReader::ReadGeometry(const TChunkHeader& H, TDFFGeometry& G) {
  TPayload P(S_, H);
  TDFFDataGeometry D;
  {
    TFields R = P.Fields(16, "a geometry header");
    D.Flags = R.U16();
    D.UVSetCount = R.U8();
    D.NativeFlags = R.U8();
    D.TriangleCount = R.U32();
    D.VertexCount = R.U32();
    D.MorphTargetCount = R.U32();
  }
  if (HasSurfaceValues(H)) {
    TFields R = P.Fields(12, "the surface values");
    D.Ambient = R.F32();
    D.Specular = R.F32();
    D.Diffuse = R.F32();
  }
  const uint64_t V = D.VertexCount;
  if (D.Flags & DFF_GEOM_PRELIT) {
    TFields R = P.Fields(V * 4, "its prelit colours");
    D.Prelit.resize(V);
    for (uint32_t& C : D.Prelit) C = R.U32();
  }
  // Texture coordinate sets: the first one is kept, further ones skipped.
  // Without a count the flags tell: two sets, one set or none.
  const uint32_t Sets = D.UVSetCount ? D.UVSetCount
                                     : (D.Flags & DFF_GEOM_TEXTURED2) ? 2 : (D.Flags & DFF_GEOM_TEXTURED) ? 1 : 0;
  if (Sets > 0) {
    P.Need(V * 8 * Sets, "its texture coordinates");
    TFields R = P.Fields(V * 8, "its texture coordinates");
    D.UVs.resize(V);
    for (TDFFUV& UV : D.UVs) {
      UV.U = R.F32();
      UV.V = R.F32();
    }
    P.Skip(V * 8 * (Sets - 1), "its texture coordinates");
  }
  {
    const uint64_t T = D.TriangleCount;
    TFields R = P.Fields(T * 8, "its triangles");
    D.Triangles.resize(T);
    for (TDFFTriangle& Tri : D.Triangles) {
      Tri.Vertex2 = R.U16();
      Tri.Vertex1 = R.U16();
      Tri.MaterialId = R.U16();
      Tri.Vertex3 = R.U16();
    }
  }
  {
    TFields R = P.Fields(24, "a bounding sphere");
    D.BoundingSphere.X = R.F32();
    D.BoundingSphere.Y = R.F32();
    D.BoundingSphere.Z = R.F32();
    D.BoundingSphere.Radius = R.F32();
    D.HasVertices = R.U32();
    D.HasNormals = R.U32();
  }
  {
    TFields R = P.Fields(V * 12, "its vertices");
    D.Vertices.resize(V);
    for (TVec3& X : D.Vertices) X = ReadVec3(R);
  }
  for (const TDFFTriangle& T : D.Triangles) {
    CheckVertex(T.Vertex1, D.Vertices.size(), "a triangle");
    CheckVertex(T.Vertex2, D.Vertices.size(), "a triangle");
    CheckVertex(T.Vertex3, D.Vertices.size(), "a triangle");
  }
  if (D.Flags & DFF_GEOM_NORMALS) {
    TFields R = P.Fields(V * 12, "its normals");
    D.Normals.resize(V);
    for (TVec3& N : D.Normals) N = ReadVec3(R);
  } else if (V > 0 && D.TriangleCount % 3 == 0) {
    D.Normals.reserve(D.Triangles.size());
    for (const TDFFTriangle& T : D.Triangles)
      D.Normals.push_back(
          TDffLoader::FaceNormal(D.Vertices[T.Vertex1], D.Vertices[T.Vertex2], D.Vertices[T.Vertex3]));
  }
  // Splits read before this struct must still name existing vertices.
  for (const TDFFSplit& Split : G.MaterialSplit.Splits)
    for (uint32_t I : Split.Indices) CheckVertex(I, D.Vertices.size(), "a mesh split");
  G.Data = std::move(D);
}

void TDffReader::ReadName(const TChunkHeader& H, uint32_t ParentType, int64_t Frame) {
  if (ParentType == DFF_TEXTURE) {
    TDFFMaterial* M = Material();
    if (!M) return;
    std::string Text = TrimmedName(TPayload(S_, H).Block(H.Size, "its text"));
    if (M->Texture.NameRead == 0)
      M->Texture.Name = std::move(Text);
    else
      M->Texture.Mask = std::move(Text);
    M->Texture.NameRead = 1;
  } else if (ParentType == DFF_FRAME_LIST) {
    // Outside a frame's extension, or more extensions than frames: no frame.
    TDFFClump* C = Clump();
    if (!C || Frame < 0 || uint64_t(Frame) >= C->FrameList.Data.Frames.size()) return;
    C->FrameList.Data.Frames[size_t(Frame)].Name = TrimmedName(TPayload(S_, H).Block(H.Size, "its text"));
  }
}

void TDffReader::ReadBinMesh(const TChunkHeader& H) {
  TDFFGeometry* G = Geometry();
  if (!G) return;
  const std::vector<TVec3>& V = G->Data.Vertices;
  TPayload P(S_, H);
  TDFFMaterialSplit M;
  {
    TFields R = P.Fields(12, "a mesh header");
    M.Flags = R.U32();
    M.SplitCount = R.U32();
    M.IndexCount = R.U32();
  }
  P.Need(uint64_t(M.SplitCount) * 8, "its splits");
  M.Splits.resize(M.SplitCount);
  for (TDFFSplit& Split : M.Splits) {
    {
      TFields R = P.Fields(8, "a split header");
      Split.IndexCount = R.U32();
      Split.MaterialIndex = R.U32();
    }
    const uint64_t N = Split.IndexCount;
    TFields R = P.Fields(N * 4, "a split's indices");
    Split.Indices.resize(N);
    for (uint64_t I = 0; I < N; ++I) {
      Split.Indices[I] = R.U32();
      CheckVertex(Split.Indices[I], V.size(), "a mesh split");
    }
    const std::vector<uint32_t>& Ix = Split.Indices;
    if (M.Flags == 0) {
      Split.Normals.resize(N / 3);
      for (uint64_t T = 0; T < N / 3; ++T)
        Split.Normals[T] = TDffLoader::FaceNormal(V[Ix[3 * T]], V[Ix[3 * T + 1]], V[Ix[3 * T + 2]]);
    } else {
      Split.Normals.resize(N);
      for (uint64_t J = 0; J + 2 < N; ++J) {
        const uint64_t Odd = J & 1;  // odd triangles swap their last corners
        Split.Normals[J + 2] = TDffLoader::FaceNormal(V[Ix[J]], V[Ix[J + 1 + Odd]], V[Ix[J + 2 - Odd]]);
      }
      if (N >= 3) Split.Normals[0] = Split.Normals[1] = Split.Normals[2];
    }
  }
  G->MaterialSplit = std::move(M);
}

}  // namespace

TChunkHeader TDffLoader::ReadChunkHeader(TStream& Stream) {
  TChunkHeader H;
  H.Start = Stream.GetPosition();
  H.Type = Stream.ReadU32();
  H.Size = Stream.ReadU32();
  H.VersionLo = Stream.ReadU16();
  H.VersionHi = Stream.ReadU16();
  H.DataStart = Stream.GetPosition();
  return H;
}

void TDffLoader::Clear() {
  Clumps.clear();
  Clumps.shrink_to_fit();
  FrameNameCounter = 0;
}

void TDffLoader::LoadFromStream(TStream& Stream, int64_t Offset, int64_t Size) {
  Clear();
  if (Offset < 0 || Size < 0 || Size > std::numeric_limits<int64_t>::max() - Offset)
    Fail("the range at offset " + std::to_string(Offset) + " of " + std::to_string(Size) +
         " bytes is not a range of the stream");
  const int64_t End = std::min(Offset + Size, Stream.GetSize());
  TDffReader Reader(*this, Stream, Offset, End);
  int64_t Pos = Reader.Walk([this](TStream& S) { return ReadChunkHeader(S); });
  Stream.Seek(Pos, soBeginning);
}

TVec3 TDffLoader::NormalizeVector(const TVec3& V) {
  double Sum = double(V.X) * V.X + double(V.Y) * V.Y + double(V.Z) * V.Z;
  // A length beyond the float range rounds to infinity (a plain cast of it
  // would be undefined).
  const double D = std::sqrt(Sum);
  float L = D > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity() : static_cast<float>(D);
  if (L == 0.0f || std::isnan(L)) L = 1.0f;
  return TVec3{V.X / L, V.Y / L, V.Z / L};
}

TVec3 TDffLoader::FaceNormal(const TVec3& P1, const TVec3& P2, const TVec3& P3) {
  const TVec3 U{P2.X - P1.X, P2.Y - P1.Y, P2.Z - P1.Z};
  const TVec3 V{P3.X - P1.X, P3.Y - P1.Y, P3.Z - P1.Z};
  return NormalizeVector(TVec3{U.Y * V.Z - U.Z * V.Y, U.Z * V.X - U.X * V.Z, U.X * V.Y - U.Y * V.X});
}
