// Entry names from archives used as file names.
#pragma once

#include <set>
#include <string>

// True when Name can be used as a plain file name inside a folder: not empty,
// not "." or "..", and free of "/", "\" and NUL.
bool IsPlainFileName(const std::string& Name);

// An entry name as messages give it: in quotes, "(no name)" when empty.
std::string QuotedEntryName(const std::string& Name);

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
