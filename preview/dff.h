// DFF model reader: turns a byte range of a stream holding a DFF model into
// plain records (clumps with their frames, geometries, materials, mesh splits
// and atomics). It reads only what the preview draws and skips every other
// chunk by its size. No GUI and no GL header here.
//
// What the records promise after a load (also after a load that failed part
// way: a record is stored only once it has been checked whole):
//  - Geometries.size() == GeometriesRead, Materials.size() == MaterialsRead,
//    Atomics.size() == AtomicsRead, Frames.size() == FrameCount.
//  - Data.Vertices.size() == Data.VertexCount; UVs and Prelit are empty or
//    hold one entry per vertex; file normals hold one entry per vertex.
//  - Every vertex index in Data.Triangles and in every split's Indices is
//    below Data.Vertices.size().
//  - A list split has IndexCount / 3 normals, a strip split IndexCount.
// Not checked, because the file may legally name things that are missing:
// a split's MaterialIndex (use TDFFGeometry::MaterialFor), an atomic's
// FrameIndex and GeometryIndex, a frame's Parent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exceptions.h"
#include "stream.h"

// A model that claims more than its range holds, or whose counts and indices
// do not fit the data that holds them. Derives from the stream's read error,
// so a caller that catches read errors catches these too.
class EInvalidDFFFormat : public EReadError {
 public:
  using EReadError::EReadError;
};

// Chunk types the reader acts on.
enum : uint32_t {
  DFF_STRUCT = 1,
  DFF_STRING = 2,
  DFF_EXTENSION = 3,
  DFF_TEXTURE = 6,
  DFF_MATERIAL = 7,
  DFF_MATERIAL_LIST = 8,
  DFF_FRAME_LIST = 14,
  DFF_GEOMETRY = 15,
  DFF_CLUMP = 16,
  DFF_ATOMIC = 20,
  DFF_GEOMETRY_LIST = 26,
  DFF_BIN_MESH = 0x50E,
  DFF_FRAME_NAME = 0x253F2FE,
};

// Geometry flags.
enum : uint16_t {
  DFF_GEOM_TEXTURED = 0x0004,
  DFF_GEOM_PRELIT = 0x0008,
  DFF_GEOM_NORMALS = 0x0010,
  DFF_GEOM_TEXTURED2 = 0x0080,  // two texture coordinate sets
};

constexpr int DFF_CHUNK_HEADER_SIZE = 12;

struct TVec3 {
  float X = 0, Y = 0, Z = 0;
};

struct TChunkHeader {
  int64_t Start = 0;      // stream position of the header
  int64_t DataStart = 0;  // position just after the header
  uint32_t Type = 0;
  uint32_t Size = 0;      // payload bytes after the header
  uint16_t VersionLo = 0;
  uint16_t VersionHi = 0;
};

struct TDFFFrame {
  std::string Name;      // empty until a frame name chunk assigns it
  TVec3 Rotation[3];     // rows
  TVec3 Position;
  int32_t Parent = 0;    // -1 for a root frame
  uint16_t Flags1 = 0;   // low half of the frame flags
  uint16_t Flags2 = 0;   // high half
};

struct TDFFDataFrameList {
  uint32_t FrameCount = 0;
  std::vector<TDFFFrame> Frames;
};

struct TDFFFrameList {
  TDFFDataFrameList Data;
};

struct TDFFUV {
  float U = 0, V = 0;
};

// File order of the four fields.
struct TDFFTriangle {
  uint16_t Vertex2 = 0, Vertex1 = 0, MaterialId = 0, Vertex3 = 0;
};

struct TDFFSphere {
  float X = 0, Y = 0, Z = 0, Radius = 0;
};

struct TDFFDataGeometry {
  uint16_t Flags = 0;
  uint8_t UVSetCount = 0;
  uint8_t NativeFlags = 0;
  uint32_t TriangleCount = 0;
  uint32_t VertexCount = 0;
  uint32_t MorphTargetCount = 0;
  float Ambient = 0, Specular = 0, Diffuse = 0;
  std::vector<uint32_t> Prelit;
  std::vector<TDFFUV> UVs;
  std::vector<TDFFTriangle> Triangles;
  TDFFSphere BoundingSphere;
  uint32_t HasVertices = 0;
  uint32_t HasNormals = 0;
  std::vector<TVec3> Vertices;
  // One per vertex when read from the file, one per triangle when computed.
  std::vector<TVec3> Normals;
};

struct TDFFTexture {
  std::string Name;
  std::string Mask;
  uint8_t NameRead = 0;  // 0 until the texture's first String was read
};

struct TDFFMaterial {
  uint8_t Raw[32] = {};  // the material struct as read, not interpreted
  TDFFTexture Texture;
};

struct TDFFMaterialList {
  uint32_t MaterialCount = 0;  // as stored; Materials follows the chunks met
  int32_t FirstIndex = 0;
  std::vector<TDFFMaterial> Materials;
  uint32_t MaterialsRead = 0;
};

struct TDFFSplit {
  uint32_t IndexCount = 0;
  uint32_t MaterialIndex = 0;
  std::vector<uint32_t> Indices;
  // One per triangle for lists, one per index for strips.
  std::vector<TVec3> Normals;
};

struct TDFFMaterialSplit {
  uint32_t Flags = 0;  // 0: triangle lists, otherwise triangle strips
  uint32_t SplitCount = 0;
  uint32_t IndexCount = 0;  // total as stored
  std::vector<TDFFSplit> Splits;
};

struct TDFFGeometry {
  TDFFDataGeometry Data;
  TDFFMaterialList MaterialList;
  TDFFMaterialSplit MaterialSplit;

  // The material a split names, or nullptr when the list has no such entry.
  const TDFFMaterial* MaterialFor(const TDFFSplit& Split) const {
    return Split.MaterialIndex < MaterialList.Materials.size()
               ? &MaterialList.Materials[Split.MaterialIndex]
               : nullptr;
  }
};

struct TDFFGeometryList {
  uint32_t GeometryCount = 0;  // as stored; Geometries follows the chunks met
  std::vector<TDFFGeometry> Geometries;
  uint32_t GeometriesRead = 0;
};

struct TDFFAtomic {
  uint32_t FrameIndex = 0;
  uint32_t GeometryIndex = 0;
  uint32_t Flags = 0;
  uint32_t Reserved = 0;
};

struct TDFFClump {
  uint32_t AtomicCount = 0;  // as stored; Atomics follows the chunks met
  TDFFFrameList FrameList;
  TDFFGeometryList GeometryList;
  std::vector<TDFFAtomic> Atomics;
  uint32_t AtomicsRead = 0;
};

class TDffLoader {
 public:
  TDffLoader() = default;
  virtual ~TDffLoader() = default;
  TDffLoader(const TDffLoader&) = delete;
  TDffLoader& operator=(const TDffLoader&) = delete;

  // Clears, then reads the chunks of Stream in [Offset, Offset + Size) (the
  // part of it the stream holds). The stream stays the caller's; it is left
  // after the last top-level chunk handled. Raises EInvalidDFFFormat for a
  // model that claims more than it holds, EReadError when the stream fails.
  void LoadFromStream(TStream& Stream, int64_t Offset, int64_t Size);
  void Clear();

  static TVec3 FaceNormal(const TVec3& P1, const TVec3& P2, const TVec3& P3);
  static TVec3 NormalizeVector(const TVec3& V);

  std::vector<TDFFClump> Clumps;
  // Extensions met so far in the current frame list: the index of the
  // frame whose extension comes next (a frame's name is in its own one).
  uint32_t FrameNameCounter = 0;

 protected:
  TChunkHeader ReadChunkHeader(TStream& Stream);
};
