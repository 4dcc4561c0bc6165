// Byte builders and fixtures shared by the IFP tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bytebuilder.h"
#include "ifptypes.h"

namespace ifptest {

using Bytes = std::vector<uint8_t>;

using testutil::TBuilder;

// "ANPK" with its size, the INFO chunk and the animation blocks.
inline TBuilder Pack(const std::string& Name, uint32_t AnimCount, const TBuilder& Anims) {
  TBuilder Body;
  Body.Str("INFO").U32(static_cast<uint32_t>(Name.size() + 5)).U32(AnimCount).Str(Name).Zeros(1).Pad4().Add(Anims);
  TBuilder P;
  P.Str("ANPK").U32(static_cast<uint32_t>(Body.Size())).Add(Body);
  return P;
}

inline TBuilder Anim(const std::string& Name, uint32_t PartCount, uint32_t InfoWord, const TBuilder& Parts) {
  TBuilder A;
  A.Str("NAME").U32(static_cast<uint32_t>(Name.size() + 1)).Str(Name).Zeros(1).Pad4();
  A.Str("DGAN").U32(static_cast<uint32_t>(16 + Parts.Size())).Str("INFO").U32(8).U32(PartCount).U32(InfoWord).Add(Parts);
  return A;
}

// A part header of 0x30 (Long) or 0x2C bytes.
inline TBuilder PartHeader(const std::string& Name, int32_t Frames, uint32_t W32, uint32_t W36, uint32_t W40,
                           uint32_t W44, bool Long) {
  TBuilder H;
  H.Str(Name).Zeros(28 - Name.size()).U32(static_cast<uint32_t>(Frames)).U32(W32).U32(W36).U32(W40);
  if (Long) H.U32(W44);
  return H;
}

inline TBuilder Part(const TBuilder& Header, const std::string& KeyType, const TBuilder& Frames, bool WithKey = true) {
  TBuilder Body;
  Body.Str("ANIM").U32(static_cast<uint32_t>(Header.Size())).Add(Header);
  if (WithKey) Body.Str(KeyType).Zeros(4 - KeyType.size()).U32(static_cast<uint32_t>(Frames.Size())).Add(Frames);
  TBuilder P;
  P.Str("CPAN").U32(static_cast<uint32_t>(Body.Size())).Add(Body);
  return P;
}

// A KR00 frame.
inline TBuilder FrameR(float X, float Y, float Z, float W, float T) {
  TBuilder F;
  F.F32(X).F32(Y).F32(Z).F32(W).F32(T);
  return F;
}

// One animation "walk" with one part "Bip01" of three KR00 frames whose
// times are out of order (0.5, 0, 0.25), in the package "man".
inline Bytes UnsortedFixture() {
  TBuilder Frames;
  Frames.Add(FrameR(0, 0, 0, 1, 0.5f)).Add(FrameR(0.70710677f, 0, 0, 0.70710677f, 0.0f)).Add(FrameR(0, 0, 0.6f, 0.8f, 0.25f));
  const TBuilder P = Part(PartHeader("Bip01", 3, 7, 2, 0x11, 0x22, true), "KR00", Frames);
  return Pack("man", 1, Anim("walk", 1, 0x99, P)).B;
}

// Two animations, parts of every key layout, a short header and a part
// without frames: the package the damage tests start from.
inline Bytes RichFixture() {
  TBuilder Rt;
  Rt.F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).F32(0);
  Rt.F32(0).F32(1).F32(0).F32(0).F32(4).F32(5).F32(6).F32(1.5f);
  TBuilder Rts;
  Rts.F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(3).F32(2).F32(2).F32(2).F32(0.1f);
  TBuilder Parts1;
  Parts1.Add(Part(PartHeader("Root", 2, 1, 1, 5, 6, true), "KRT0", Rt));
  Parts1.Add(Part(PartHeader("Pelvis", 1, 0, 0, 9, 0, false), "KRTS", Rts));
  Parts1.Add(Part(PartHeader("Empty", 0, 0, 0, 0, 0, true), "", TBuilder(), false));
  TBuilder R1;
  R1.Add(FrameR(0, 0, 0, 1, 0.25f));
  TBuilder Parts2;
  Parts2.Add(Part(PartHeader("Spine", 1, 3, 0, 1, 2, true), "KR00", R1));
  TBuilder Anims;
  Anims.Add(Anim("run_fast", 3, 1, Parts1)).Add(Anim("idle", 1, 0, Parts2));
  return Pack("test", 2, Anims).B;
}

inline Bytes Save(TAnimPack& P) {
  TMemoryStream M;
  P.SaveToStream(M);
  return M.Bytes();
}

inline void Load(TAnimPack& P, const Bytes& B) {
  TMemoryStream M(B);
  P.LoadFromStream(M);
}

}  // namespace ifptest
