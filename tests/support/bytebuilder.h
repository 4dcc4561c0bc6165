// Builds little-endian byte fixtures: Str("TKEY").U32(8).Field("MAIN", 8)...
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace testutil {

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
  TBuilder& U16(uint16_t V) { return Raw({uint8_t(V), uint8_t(V >> 8)}); }
  TBuilder& U32(uint32_t V) { return Raw({uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)}); }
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

}  // namespace testutil
