/*
 * Draws a loaded DFF model with immediate-mode GL. DrawFrame walks one clump's frame tree from a
 * start frame and multiplies each child's own matrix onto its parent's world matrix. ChildDrawOf
 * decides from each child's name whether that child is skipped, drawn at its parent's place or
 * drawn moved. For each frame it visits, DrawGeometry takes the geometry of the last atomic bound
 * to that frame and emits every split, with the texture that the set at TxdIndex finds for the
 * split's material. Child lists are cached per clump in Children_, which Build empties before each
 * load.
 */
#include "dffDraw.h"

#include <array>

#include <GL/gl.h>

namespace {

using TMatrix = std::array<float, 16>;  // column-major, as glMultMatrixf takes it

// The frame's own matrix: its rotation rows as the first three columns, its
// position as the fourth.
TMatrix OwnMatrix(const TDFFFrame& F) {
  return {F.Rotation[0].X, F.Rotation[0].Y, F.Rotation[0].Z, 0,
          F.Rotation[1].X, F.Rotation[1].Y, F.Rotation[1].Z, 0,
          F.Rotation[2].X, F.Rotation[2].Y, F.Rotation[2].Z, 0,
          F.Position.X,    F.Position.Y,    F.Position.Z,    1};
}

// Column-major product A·B: C(row,col) = Σ A(row,k)·B(k,col). A point is moved by B first, then by
// A, so World·Own places a child inside its parent's space.
TMatrix Multiply(const TMatrix& A, const TMatrix& B) {
  TMatrix C{};
  for (int Col = 0; Col < 4; ++Col)
    for (int Row = 0; Row < 4; ++Row) {
      float S = 0;
      for (int K = 0; K < 4; ++K) S += A[size_t(K * 4 + Row)] * B[size_t(Col * 4 + K)];
      C[size_t(Col * 4 + Row)] = S;
    }
  return C;
}

bool EndsWith(const std::string& S, const char* Tail) {
  const std::string T(Tail);
  return S.size() >= T.size() && S.compare(S.size() - T.size(), T.size(), T) == 0;
}

}  // namespace

// Tests the name's end first, then its start. For example, "wheel_L0" is drawn unmoved, "door_l2"
// and "Colmesh" are skipped, and "ab" is drawn. Only the L of "_L" is matched in either case.
TChildDraw ChildDrawOf(const std::string& Name) {
  const size_t N = Name.size();
  if (N < 3) return cdDraw;
  if (EndsWith(Name, "dam") || EndsWith(Name, "ama") || EndsWith(Name, "vlo")) return cdSkip;
  if (Name[N - 3] == '_' && (Name[N - 2] == 'L' || Name[N - 2] == 'l'))
    return Name[N - 1] >= '1' && Name[N - 1] <= '9' ? cdSkip : cdDrawUnmoved;
  if (Name.compare(0, 3, "Col") == 0) return cdSkip;
  return cdDraw;
}

TVaskDff::TVaskDff(TStream* S, int64_t Off, int64_t Sz) : Stream(S), Offset(Off), Size(Sz) {}

TVaskDff::~TVaskDff() {
  Clear();
  Textures.clear();  // deletes their GL textures in the current context
}

void TVaskDff::Build() {
  // Set before loading, so a load that throws still leaves it set; Children_ is emptied because
  // its lists describe the previous load's frames.
  Built = true;
  Children_.clear();
  if (!Stream) throw EReadError("The model has no stream to be read from");
  LoadFromStream(*Stream, Offset, Size);
}

const std::vector<std::vector<uint32_t>>& TVaskDff::ChildrenOf(int ClumpIndex) {
  // A clump's lists are rebuilt whenever their count differs from its frame count. A frame naming
  // itself, or a parent outside the list, gets no parent entry and acts as a root. Callers keep
  // ClumpIndex in range.
  if (Children_.size() != Clumps.size()) Children_.assign(Clumps.size(), {});
  auto& Kids = Children_[size_t(ClumpIndex)];
  const auto& Frames = Clumps[size_t(ClumpIndex)].FrameList.Data.Frames;
  if (Kids.size() != Frames.size()) {
    Kids.assign(Frames.size(), {});
    for (size_t I = 0; I < Frames.size(); ++I) {
      const int32_t P = Frames[I].Parent;
      if (P >= 0 && size_t(P) < Frames.size() && size_t(P) != I) Kids[size_t(P)].push_back(uint32_t(I));
    }
  }
  return Kids;
}

void TVaskDff::DrawFrame(int ClumpIndex, int FrameIndex, int TxdIndex) {
  if (ClumpIndex < 0 || size_t(ClumpIndex) >= Clumps.size()) return;
  const TDFFClump& C = Clumps[size_t(ClumpIndex)];
  const auto& Frames = C.FrameList.Data.Frames;
  if (FrameIndex < 0 || size_t(FrameIndex) >= Frames.size()) return;
  const auto& Kids = ChildrenOf(ClumpIndex);

  // Depth first in frame order, with the matrices multiplied here: a deep
  // hierarchy would overflow GL's own matrix stack.
  struct TItem {
    uint32_t Frame;
    TMatrix World;
  };
  std::vector<TItem> Stack{{uint32_t(FrameIndex), OwnMatrix(Frames[size_t(FrameIndex)])}};
  // A frame reached a second time, as through a cycle of parents, is drawn only once, so the walk
  // always ends.
  std::vector<bool> Drawn(Frames.size(), false);
  while (!Stack.empty()) {
    TItem It = Stack.back();
    Stack.pop_back();
    if (Drawn[It.Frame]) continue;
    Drawn[It.Frame] = true;
    glPushMatrix();
    glMultMatrixf(It.World.data());
    DrawGeometry(C, It.Frame, TxdIndex);
    glPopMatrix();
    if (!DrawChildren) continue;
    const auto& Mine = Kids[It.Frame];
    // Pushed in reverse so that they pop in frame order.
    for (auto K = Mine.rbegin(); K != Mine.rend(); ++K) {
      if (Drawn[*K]) continue;
      const TDFFFrame& Child = Frames[*K];
      switch (ChildDrawOf(Child.Name)) {
        case cdSkip: break;
        // Keeps the parent's world matrix and ignores the child's own.
        case cdDrawUnmoved: Stack.push_back({*K, It.World}); break;
        case cdDraw: Stack.push_back({*K, Multiply(It.World, OwnMatrix(Child))}); break;
      }
    }
  }
}

void TVaskDff::DrawGeometry(const TDFFClump& C, uint32_t Frame, int TxdIndex) {
  // The last atomic bound to the frame names its geometry.
  int64_t G = -1;
  // Bounded by both the vector size and AtomicsRead; G stays -1 when no atomic names this frame.
  for (size_t I = 0; I < C.Atomics.size() && I < C.AtomicsRead; ++I)
    if (C.Atomics[I].FrameIndex == Frame) G = C.Atomics[I].GeometryIndex;
  const auto& Geoms = C.GeometryList.Geometries;
  if (G < 0 || G >= int64_t(C.GeometryList.GeometriesRead) || size_t(G) >= Geoms.size()) return;
  const TDFFGeometry& Geo = Geoms[size_t(G)];
  const TDFFDataGeometry& D = Geo.Data;
  const bool Strips = Geo.MaterialSplit.Flags != 0;
  for (const TDFFSplit& S : Geo.MaterialSplit.Splits) {
    const TDFFMaterial* M = Geo.MaterialFor(S);
    if (!M) continue;  // a split naming a material that is not there is left out
    bool Inside = true;
    // A split with any index outside the vertices is left out whole.
    for (uint32_t V : S.Indices) Inside = Inside && V < D.Vertices.size();
    if (!Inside) continue;
    BindTexture(M->Texture.Name, TxdIndex);
    glBegin(Strips ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
    for (size_t J = 0; J < S.Indices.size(); ++J) {
      const uint32_t V = S.Indices[J];
      // GL state is taken when glVertex runs: a vertex without UVs keeps the last coordinate set.
      // Strips give one normal per index; lists give one per triangle, set at its first corner and
      // held for the other two.
      if (V < D.UVs.size()) glTexCoord2f(D.UVs[V].U, D.UVs[V].V);
      if (Strips) {
        if (J < S.Normals.size()) glNormal3fv(&S.Normals[J].X);
      } else if (J % 3 == 0 && J / 3 < S.Normals.size()) {
        glNormal3fv(&S.Normals[J / 3].X);
      }
      glVertex3fv(&D.Vertices[V].X);
    }
    glEnd();
  }
}

bool TVaskDff::BindTexture(const std::string& Name, int TxdIndex) {
  uint32_t GLName = 0;
  if (!Name.empty() && TxdIndex >= 0 && size_t(TxdIndex) < Textures.size() && Textures[size_t(TxdIndex)] &&
      Textures[size_t(TxdIndex)]->Find(Name, GLName)) {
    glBindTexture(GL_TEXTURE_2D, GLName);
    return true;
  }
  // Unbinding here keeps a previous split's texture off an untextured one.
  glBindTexture(GL_TEXTURE_2D, 0);
  return false;
}

void CompileModelList(uint32_t ListId, TVaskDff* Model, const std::vector<int>& Frames, int TxdIndex) {
  // The opaque white is recorded in the list, so it is set on every call. Only clump 0 is drawn,
  // and each listed frame is drawn with its subtree.
  glNewList(ListId, GL_COMPILE);
  glColor4f(1, 1, 1, 1);
  if (Model)
    for (int F : Frames) Model->DrawFrame(0, F, TxdIndex);
  glEndList();
}
