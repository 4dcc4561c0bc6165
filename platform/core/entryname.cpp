#include "entryname.h"

bool IsPlainFileName(const std::string& Name) {
  if (Name.empty() || Name == "." || Name == "..") return false;
  return Name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string PathInFolder(const std::string& Folder, const std::string& Name) {
  if (!IsPlainFileName(Name)) return std::string();
  if (!Folder.empty() && Folder.back() == '/') return Folder + Name;
  return Folder + "/" + Name;
}
