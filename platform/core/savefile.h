// Saving a whole file so that a failure part-way (a full disk) never leaves
// a partial file: the bytes go to a temporary file in the target's folder,
// which is then renamed over the target.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

// Writes Size bytes of Data as the file FileName, replacing an existing one.
// A symbolic link is followed (the file it names is replaced, the link kept).
// An existing file keeps its permission bits (and its owner and group where
// the system allows); a new one gets the mode a plain create would give.
// On any failure the old file is left as it was and no temporary file stays.
// Raises EFCreateError when the file cannot be created (also when an
// existing file may not be written) and EWriteError when the bytes cannot be
// written.
void SaveFileWhole(const std::string& FileName, const void* Data, int64_t Size);

// Gives the open file Fd the permission bits of the file Old describes, and
// its owner and group where the system allows: a file written in place of
// another keeps who may read it. False when the bits cannot be set.
bool TakeOverMode(int Fd, const struct stat& Old);

// Follows a chain of symbolic links (dangling ones too) to the path that a
// plain create of FileName would write.
std::string ResolveLinks(const std::string& FileName);
