/*
 * Finds a companion file: the exact name with the new extension first, then a scan of its folder
 * for the same base name with that extension in any ASCII case.
 */
#include "companion.h"

#include <filesystem>

#include "inifile.h"
#include "stream.h"

std::string ChangeFileExt(const std::string& Path, const std::string& Ext) {
  size_t Slash = Path.find_last_of('/');
  size_t Dot = Path.find_last_of('.');
  // Only a dot in the last path part counts: a.b/c with .dir gives a.b/c.dir, not a.dir.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Path + Ext;
  return Path.substr(0, Dot) + Ext;
}

std::string FindCompanionFile(const std::string& Path, const std::string& Ext) {
  const std::string Want = ChangeFileExt(Path, Ext);
  if (FileExists(Want)) return Want;
  namespace fs = std::filesystem;
  const fs::path WantPath(Want);
  const std::string Stem = WantPath.stem().string();
  const std::string WantExt = ini::LowerAscii(Ext);
  fs::path Folder = WantPath.parent_path();
  if (Folder.empty()) Folder = ".";
  std::error_code Ec;
  // A folder that cannot be read ends the scan quietly, and the wanted path is returned.
  for (fs::directory_iterator It(Folder, Ec), End; !Ec && It != End; It.increment(Ec)) {
    const fs::path& P = It->path();
    if (P.stem().string() == Stem && ini::LowerAscii(P.extension().string()) == WantExt) {
      // The found name is joined to the original parent, so a path without a folder stays
      // relative.
      std::string Found = (WantPath.parent_path() / P.filename()).string();
      if (FileExists(Found)) return Found;
    }
  }
  return Want;
}
