// Entry names from archives used as file names, and the files they become.
#pragma once

#include <functional>
#include <set>
#include <string>

class TFileStream;

// True when Name can be used as a plain file name inside a folder: not empty,
// not "." or "..", and free of "/", "\" and NUL.
bool IsPlainFileName(const std::string& Name);

// Folder + "/" + Name, or "" when Name is not a plain file name.
std::string PathInFolder(const std::string& Folder, const std::string& Name);

// Entry names are 8-bit; shown and written as Latin-1. The UTF-8 form of a
// Latin-1 name (what a file written for the entry is called).
std::string Latin1ToUtf8(const std::string& Latin1);
// The Latin-1 form of a UTF-8 name; false when the name is not UTF-8 or holds
// a character Latin-1 cannot hold, whose byte position then goes to BadAt.
bool Utf8ToLatin1(const std::string& Utf8, std::string& Latin1, size_t* BadAt = nullptr);

// Name, or when Taken (lower-cased ASCII letters) already holds it,
// "base (2).ext", "base (3).ext", ... : the first that Taken does not hold.
// The chosen name goes into Taken. Only the names of one run count, so the
// same entries give the same names each time.
std::string UniqueFileName(const std::string& Name, std::set<std::string>& Taken);

// Writes the file Path through Fill: the bytes go to a new temporary file in
// the same folder, which is renamed over Path only when Fill has returned, so
// a failure leaves a file that was there as it was and no partial file. A
// file it replaces keeps its permission bits (a hard link to it keeps the old
// bytes); errors name Path. A symbolic link at Path is refused (neither
// followed nor replaced).
void WriteWholeFile(const std::string& Path, const std::function<void(TFileStream&)>& Fill);
