// Entry names from archives used as file names.
#pragma once

#include <string>

// True when Name can be used as a plain file name inside a folder: not empty,
// not "." or "..", and free of "/", "\" and NUL.
bool IsPlainFileName(const std::string& Name);

// Folder + "/" + Name, or "" when Name is not a plain file name.
std::string PathInFolder(const std::string& Folder, const std::string& Name);
