// The model preview's companion dictionary as the view uploads it.
#pragma once

#include <memory>

#include "stream.h"

// The dictionary bytes of Copy with every paletted texture (8-bit and 4-bit)
// converted to DXT1 by the conversion of Texture > to DXT1; the view has no
// paletted textures. Only the copy changes. Raises what the texture classes
// raise for bytes they refuse.
std::unique_ptr<TMemoryStream> PreviewDictionary(std::unique_ptr<TMemoryStream> Copy);
