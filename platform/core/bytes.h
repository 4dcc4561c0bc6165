// Little-endian words in a block of bytes: the one place the formats decode
// and encode them. TByteView reads at an offset, TByteCursor from a position
// that moves on; a read past the end raises EReadError ("A read went past the
// end of the data"), whatever the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exceptions.h"

class TByteView {
 public:
  TByteView() = default;
  TByteView(const void* Data, size_t Size) : Data_(static_cast<const uint8_t*>(Data)), Size_(Size) {}
  TByteView(const std::vector<uint8_t>& Bytes) : TByteView(Bytes.data(), Bytes.size()) {}
  TByteView(const std::string& Bytes) : TByteView(Bytes.data(), Bytes.size()) {}

  const uint8_t* Data() const { return Data_; }
  size_t Size() const { return Size_; }
  // Whether Count bytes lie at At.
  bool Has(size_t At, size_t Count) const { return At <= Size_ && Count <= Size_ - At; }
  // Raises EReadError unless Count bytes lie at At.
  void Require(size_t At, size_t Count) const {
    if (!Has(At, Count)) throw EReadError();
  }

  uint8_t U8(size_t At) const { return *Bytes(At, 1); }
  uint16_t U16(size_t At) const {
    const uint8_t* P = Bytes(At, 2);
    return static_cast<uint16_t>(P[0] | (P[1] << 8));
  }
  uint32_t U32(size_t At) const {
    const uint8_t* P = Bytes(At, 4);
    return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
  }
  int16_t I16(size_t At) const { return static_cast<int16_t>(U16(At)); }
  int32_t I32(size_t At) const { return static_cast<int32_t>(U32(At)); }
  float F32(size_t At) const {
    const uint32_t U = U32(At);
    float F;
    std::memcpy(&F, &U, 4);
    return F;
  }
  // The Count bytes at At.
  const uint8_t* Bytes(size_t At, size_t Count) const {
    Require(At, Count);
    return Data_ + At;
  }
  TByteView Sub(size_t At, size_t Count) const { return TByteView(Bytes(At, Count), Count); }

 private:
  const uint8_t* Data_ = nullptr;
  size_t Size_ = 0;
};

class TByteCursor {
 public:
  explicit TByteCursor(TByteView View, size_t At = 0) : View_(View), At_(At) {}

  size_t Position() const { return At_; }
  void SetPosition(size_t At) { At_ = At; }
  size_t Remaining() const { return At_ < View_.Size() ? View_.Size() - At_ : 0; }
  const TByteView& View() const { return View_; }

  uint8_t U8() { return Step(View_.U8(At_), 1); }
  uint16_t U16() { return Step(View_.U16(At_), 2); }
  uint32_t U32() { return Step(View_.U32(At_), 4); }
  int16_t I16() { return Step(View_.I16(At_), 2); }
  int32_t I32() { return Step(View_.I32(At_), 4); }
  float F32() { return Step(View_.F32(At_), 4); }
  const uint8_t* Bytes(size_t Count) { return Step(View_.Bytes(At_, Count), Count); }
  void Skip(size_t Count) {
    View_.Require(At_, Count);
    At_ += Count;
  }

 private:
  template <class T>
  T Step(T V, size_t Count) {
    At_ += Count;
    return V;
  }

  TByteView View_;
  size_t At_ = 0;
};

// Words written into a buffer the caller has made large enough.
inline void PutU16(uint8_t* P, uint16_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
inline void PutU32(uint8_t* P, uint32_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
  P[2] = uint8_t(V >> 16);
  P[3] = uint8_t(V >> 24);
}
inline void PutF32(uint8_t* P, float V) {
  uint32_t U;
  std::memcpy(&U, &V, 4);
  PutU32(P, U);
}
