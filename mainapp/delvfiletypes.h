// Registering several file types at once: the desktop's caches are rebuilt
// once, at Finish, instead of after every type.
#pragma once

class TFileTypeBatch {
 public:
  TFileTypeBatch();
  ~TFileTypeBatch();  // without Finish, a pending rebuild is dropped
  TFileTypeBatch(const TFileTypeBatch&) = delete;
  TFileTypeBatch& operator=(const TFileTypeBatch&) = delete;
  // Rebuilds the caches when a type changed; raises what the tools report.
  void Finish();
};
