// Putting a file's earlier bytes back after a change to it failed.
#pragma once

#include <functional>
#include <string>

// For the handler of a failed change to the file FileName: runs Undo, which
// puts the earlier bytes back, and raises the change's error again. When
// Undo fails too, raises EWriteError instead, which says that the file may
// now be damaged, names it, and gives both errors.
[[noreturn]] void RollBack(const std::string& FileName, const std::function<void()>& Undo);
