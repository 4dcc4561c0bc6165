// Saving a whole file: the one way every file the programs write whole is
// written (saves, exports, extracted entries, reports, settings, pictures).
//
// - The bytes go to a temporary file in the target's folder, one without a
//   name while it is written (or, where the file system cannot make such a
//   file, one of an exclusive name ".~<name>.<pid>.<n>"); the target's name
//   gets it only when it is whole. On any failure a file that was there
//   stays as it was and no partial or temporary file is left.
// - A symbolic link at the target is refused: nothing is written through it
//   and the link stays as it is. A folder is refused too. A device or pipe
//   is no file to replace: the bytes are written into it.
// - A file it replaces keeps its permission bits (and its owner and group
//   where the system allows); another hard link to it keeps the old bytes.
//   A file the user may not write is refused, as opening it for writing
//   would be. A new file gets the mode a plain create gives under the umask.
// - The bytes reach the disk (fdatasync) before a rename puts them in place
//   of a file, so that a crash leaves the old file or the new one whole. A
//   new name is linked to the whole file without that flush: nothing is
//   replaced, and a crash can cost only the new file, as with a plain create.
// - Errors name the target: EFCreateError when it cannot be made or
//   replaced, EWriteError with the system's reason in words when the bytes
//   cannot be written ("... could not be written: the disk is full (...)").
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TFileStream;

// Writes Size bytes of Data as the file FileName.
void SaveFileWhole(const std::string& FileName, const void* Data, int64_t Size);

// Writes the file FileName with what Fill writes into the stream it is
// given (from position 0). An error that Fill raises leaves as above and
// goes on to the caller.
void SaveFileWhole(const std::string& FileName, const std::function<void(TFileStream&)>& Fill);
