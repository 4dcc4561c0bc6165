#include "filemove.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "stream.h"

namespace {

constexpr int64_t kBufferedStep = 1 << 20;
constexpr int64_t kKernelStep = int64_t(1) << 30;

}  // namespace

TFileMove::TFileMove(TFileStream& F, int64_t Src, int64_t Dst, int64_t Len, std::vector<uint8_t>& Scratch)
    : F_(F), Src_(Src), Dst_(Dst), Len_(Len), Buf_(Scratch) {}

// Copies Count bytes at At of the range in the kernel; false when the
// system cannot (the buffered steps take over). A step cut short wrote only
// where no byte still to be moved lies.
bool TFileMove::KernelStep(int64_t At, int64_t Count) {
  int64_t Done = 0;
  while (Done < Count) {
    loff_t In = Src_ + At + Done, Out = Dst_ + At + Done;
    const ssize_t N = ::copy_file_range(F_.Handle(), &In, F_.Handle(), &Out, size_t(Count - Done), 0);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) return false;  // unsupported here, or the end of the file: the buffered steps say which
    Done += N;
  }
  return true;
}

void TFileMove::Run() {
  if (Len_ <= 0 || Src_ == Dst_) return;
  const int64_t Gap = Dst_ < Src_ ? Src_ - Dst_ : Dst_ - Src_;
  const bool Down = Dst_ < Src_;
  while (Moved_ < Len_) {
    const int64_t Left = Len_ - Moved_;
    // In the kernel where a step's source and target cannot overlap.
    if (!NoKernel_ && (Gap >= kBufferedStep || Gap >= Len_)) {
      const int64_t N = std::min({Left, Gap, kKernelStep});
      const int64_t At = Down ? Moved_ : Left - N;
      if (KernelStep(At, N)) {
        Moved_ += N;
        continue;
      }
      NoKernel_ = true;
    }
    const int64_t N = std::min(Left, kBufferedStep);
    const int64_t At = Down ? Moved_ : Left - N;
    if (int64_t(Buf_.size()) < N) Buf_.resize(size_t(N));
    F_.ReadExactAt(Src_ + At, Buf_.data(), N);
    Pending_ = At;
    PendingLen_ = N;
    F_.WriteExactAt(Dst_ + At, Buf_.data(), N);
    Pending_ = -1;
    Moved_ += N;
  }
}

void TFileMove::Undo() {
  // A buffered step cut short may have written over its own source.
  if (Pending_ >= 0) F_.WriteExactAt(Src_ + Pending_, Buf_.data(), PendingLen_);
  Pending_ = -1;
  const int64_t At = Dst_ < Src_ ? 0 : Len_ - Moved_;
  std::vector<uint8_t> Scratch;
  TFileMove Back(F_, Dst_ + At, Src_ + At, Moved_, Scratch);
  Back.Run();
  Moved_ = 0;
}
