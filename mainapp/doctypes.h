// The document classes held in the main window's slot tables.
#pragma once

#include "coll.h"
#include "gxt.h"
#include "ifptypes.h"
#include "img.h"
#include "sfx.h"
#include "txd.h"
