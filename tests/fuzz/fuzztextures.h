// Texture checks shared by the dictionary and the import/export targets.
#pragma once

#include <string>

#include "fuzzcheck.h"
#include "txd.h"

namespace fuzz {

// "name" WxH depth D compression C, for details.
std::string Describe(const TTexture& T);
// Exports texture I as TGA, BMP and JPEG files and checks them against its
// decoded pixels Rgba (empty when it does not decode).
void CheckExports(TTXDArchive& Txd, int I, bool AlphaOnly, const Bytes& Rgba);

}  // namespace fuzz
