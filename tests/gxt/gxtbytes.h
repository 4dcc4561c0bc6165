// Byte builders and fixtures shared by the GXT tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytebuilder.h"
#include "gxt.h"

namespace gxttest {

using Bytes = std::vector<uint8_t>;

using testutil::TBuilder;

template <class TDoc>
Bytes Save(TDoc& Doc) {
  TMemoryStream M;
  Doc.SaveToStream(M);
  return M.Bytes();
}

template <class TDoc>
void Load(TDoc& Doc, const Bytes& B) {
  TMemoryStream M(B);
  Doc.LoadFromStream(M);
}

// A layout-1 document with a few entries, including an 8-character key, an
// empty text and a text whose units have both bytes set.
inline Bytes Layout1Fixture() {
  TGXT G;
  G.AddEntry(0, "SIMPLE", 0, "Simple text");
  G.AddEntry(0, "EIGHTCHR", 0, "");
  G.AddEntry(0, "K3", 0, "Third");
  Bytes B = Save(G);
  // Turn the first unit of "Third" (54 00) into 54 01.
  const size_t Base = 16 + 36;
  const size_t Off = (2 * 11 + 2) + 2;
  B[Base + Off + 1] = 0x01;
  return B;
}

inline Bytes Layout2Fixture() {
  TGXT2 G;
  G.AddTable("MAIN");
  G.AddEntry(0, "A1", 0, "Alpha");
  G.AddEntry(0, "B2", 0, "");
  G.AddTable("EXTRA8CH");
  G.AddEntry(1, "C3", 0, "Gamma ray");
  return Save(G);
}

inline Bytes Layout3Fixture() {
  TGXT3 G;
  G.AddTable("MAIN");
  G.AddEntry(0, "AABBCCDD", 0, "First");
  G.AddEntry(0, "00000001", 0, "");
  G.AddTable("MISSION");
  G.AddEntry(1, "12345678", 0, "Second table");
  return Save(G);
}

}  // namespace gxttest
