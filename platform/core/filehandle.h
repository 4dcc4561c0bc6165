// An open file descriptor with one owner, closed when the owner goes.
#pragma once

#include <unistd.h>

#include <utility>

class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int Fd) : Fd_(Fd) {}
  ~TFileHandle() { Reset(); }
  TFileHandle(TFileHandle&& O) noexcept : Fd_(std::exchange(O.Fd_, -1)) {}
  TFileHandle& operator=(TFileHandle&& O) noexcept {
    if (this != &O) Reset(std::exchange(O.Fd_, -1));
    return *this;
  }
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;

  int Get() const { return Fd_; }
  bool Valid() const { return Fd_ >= 0; }
  // Hands the descriptor to a new owner.
  int Release() { return std::exchange(Fd_, -1); }
  void Reset(int Fd = -1) {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = Fd;
  }

 private:
  int Fd_ = -1;
};
