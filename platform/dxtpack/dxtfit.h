// Inside dxtpack: the tables the block fit shares, and the fit itself,
// built once for every processor and once more for processors with AVX2
// (the same source, so both give the same blocks).
#pragma once

#include <cstddef>
#include <cstdint>

namespace dxtpack {

constexpr int kCodeMax[3] = {31, 63, 31};

// Endpoint expansions: by bit replication as the game and GPUs do, and by
// the integer division of the viewer's decoder (only to recognise blocks
// that were decoded for showing or exporting).
struct TTables {
  int Rep[3][64];
  int Div[3][64];
  float RepF[3][64];
  uint8_t Floor[3][256];  // highest code whose replicated value is not above
  int8_t InvRep[3][256];  // code that replicates to exactly this value, or -1
  int8_t InvDiv[3][256];
  // One colour: the pair of codes (a, b) whose 2/3 point (four colours) or
  // midpoint (three colours) comes nearest, and its error.
  uint8_t One4[3][256][2], One3[3][256][2];
  uint8_t Err4[3][256], Err3[3][256];
  // The closest pair whose 2/3 point or midpoint the viewer's division
  // decodes to exactly this value; Has4/Has3 false when there is none.
  uint8_t Div4[3][256][2], Div3[3][256][2];
  bool Has4[3][256], Has3[3][256];
  TTables();
};

const TTables& Tables();

// How a colour block may be written: four colours only (DXT3's colour
// half), four or three (opaque DXT1), three with transparent pixels.
enum TModes { kFourOnly, kFourOrThree, kThreeOnly };

struct TFitter {
  // One block of 16 RGBA pixels; Masked: pixels of alpha below 128 do not
  // count and get the transparent index (three-colour mode).
  void (*ColourBlock)(const uint8_t* Pixels, bool Masked, TModes Modes, uint8_t* Dst);
};

namespace fit_base {
extern const TFitter Fitter;
}
namespace fit_avx2 {
extern const TFitter Fitter;
}

}  // namespace dxtpack
