// The way the game and GPUs decode a DXT colour block: the 565 endpoints
// expanded by bit replication. The reference that coded blocks are scored by.
#pragma once

#include <cstdint>

namespace testutil {

// One 8-byte colour block into 16 RGBA pixels; ForceFour decodes four
// colours whatever the endpoints' order (the colour half of a DXT3 block).
inline void DecodeReplicatedBlock(const uint8_t* Blk, bool ForceFour, uint8_t* Out /* 16 RGBA */) {
  const int A = Blk[0] | Blk[1] << 8, B = Blk[2] | Blk[3] << 8;
  int P[4][4];
  for (int E = 0; E < 2; ++E) {
    const int C = E ? B : A, R = C >> 11, G = (C >> 5) & 63, Bl = C & 31;
    P[E][0] = (R << 3) | (R >> 2), P[E][1] = (G << 2) | (G >> 4), P[E][2] = (Bl << 3) | (Bl >> 2), P[E][3] = 255;
  }
  const bool Four = ForceFour || A > B;
  for (int c = 0; c < 3; ++c) {
    P[2][c] = Four ? (2 * P[0][c] + P[1][c]) / 3 : (P[0][c] + P[1][c]) / 2;
    P[3][c] = Four ? (P[0][c] + 2 * P[1][c]) / 3 : 0;
  }
  P[2][3] = 255, P[3][3] = Four ? 255 : 0;
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 4; ++c) Out[i * 4 + c] = uint8_t(P[(Blk[4 + i / 4] >> (2 * (i % 4))) & 3][c]);
}

}  // namespace testutil
