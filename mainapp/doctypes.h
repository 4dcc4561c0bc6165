// The document classes held in the main window's slot tables. A class whose
// format module is not in the build yet has an empty stand-in here, so the
// tables and their clean-up already exist; no stand-in is ever created. The
// format's own header replaces its stand-in when the format is added.
#pragma once

#include "coll.h"
#include "img.h"
#include "sfx.h"

class TTXDArchive {};    // TXD texture dictionary
class TGXT {};           // GXT text table, layout 1
class TGXT2 {};          // GXT text table, layout 2
class TGXT3 {};          // GXT text table, layout 3
class TAnimPack {};      // IFP animation package
