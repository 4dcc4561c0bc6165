// Little-endian byte fixtures: built in order (Str("TKEY").U32(8).Field("MAIN",
// 8)...), words appended, set at an offset or read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testutil {

// Put16/Put32(B, V) append V; Put16/Put32(B, At, V) write it at At, growing B
// with zero bytes where it is shorter.
inline void Put16(std::vector<uint8_t>& B, uint16_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
inline void Put32(std::vector<uint8_t>& B, uint32_t V) {
  for (int I = 0; I < 4; ++I) B.push_back(uint8_t(V >> (8 * I)));
}
inline void Put16(std::vector<uint8_t>& B, size_t At, uint16_t V) {
  if (B.size() < At + 2) B.resize(At + 2);
  B[At] = uint8_t(V);
  B[At + 1] = uint8_t(V >> 8);
}
inline void Put32(std::vector<uint8_t>& B, size_t At, uint32_t V) {
  if (B.size() < At + 4) B.resize(At + 4);
  for (int I = 0; I < 4; ++I) B[At + I] = uint8_t(V >> (8 * I));
}

struct TBuilder {
  std::vector<uint8_t> B;
  TBuilder& Str(const std::string& S) {
    B.insert(B.end(), S.begin(), S.end());
    return *this;
  }
  TBuilder& Raw(std::initializer_list<uint8_t> L) {
    B.insert(B.end(), L);
    return *this;
  }
  TBuilder& Raw(const std::vector<uint8_t>& Data) {
    B.insert(B.end(), Data.begin(), Data.end());
    return *this;
  }
  TBuilder& U8(uint8_t V) { return Raw({V}); }
  TBuilder& U16(uint16_t V) {
    Put16(B, V);
    return *this;
  }
  TBuilder& U32(uint32_t V) {
    Put32(B, V);
    return *this;
  }
  TBuilder& I32(int32_t V) { return U32(static_cast<uint32_t>(V)); }
  TBuilder& F32(float F) {
    uint32_t U;
    std::memcpy(&U, &F, 4);
    return U32(U);
  }
  TBuilder& Zeros(size_t N) {
    B.insert(B.end(), N, 0);
    return *this;
  }
  TBuilder& Pad4() { return Zeros((4 - B.size() % 4) % 4); }
  // A fixed field: S then zero bytes up to Width.
  TBuilder& Field(const std::string& S, size_t Width) {
    Str(S);
    return Zeros(Width - S.size());
  }
  // S as 16-bit units, then the terminating unit.
  TBuilder& Text16(const std::string& S) {
    for (char C : S) U16(static_cast<uint8_t>(C));
    return U16(0);
  }
  TBuilder& Add(const TBuilder& O) {
    B.insert(B.end(), O.B.begin(), O.B.end());
    return *this;
  }
  size_t Size() const { return B.size(); }
};

// The word at P, or at At in B (which must hold it).
inline uint16_t Get16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | (P[1] << 8)); }
inline uint32_t Get32(const uint8_t* P) {
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline uint16_t Get16(const std::vector<uint8_t>& B, size_t At) { return Get16(B.data() + At); }
inline uint32_t Get32(const std::vector<uint8_t>& B, size_t At) { return Get32(B.data() + At); }

}  // namespace testutil
