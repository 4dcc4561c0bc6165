// Companion files: the file beside Path with the same base name and another
// extension (an archive's directory, a sound bank's index).
#pragma once

#include <string>

// Path with its extension (the part from the last dot of the file name)
// replaced by Ext, which includes its dot; Ext is added when there is none.
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);

// The companion's path: ChangeFileExt(Path, Ext) when that file exists, else
// a regular file beside it with the same base name whose extension differs
// only in the case of ASCII letters (the games' files come from a system with
// case-blind names: MODELS.IMG with MODELS.DIR), else ChangeFileExt(Path, Ext).
std::string FindCompanionFile(const std::string& Path, const std::string& Ext);
