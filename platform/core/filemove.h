// Moving bytes inside one file, as memmove does, so that a move cut short by
// an error can be undone: no step reads bytes that an earlier step wrote
// over, and the bytes of the step under way are kept until it is done.
#pragma once

#include <cstdint>
#include <vector>

class TFileStream;

class TFileMove {
 public:
  // Len bytes at Src of F to Dst. Scratch holds the bytes of buffered
  // steps; several moves may share one.
  TFileMove(TFileStream& F, int64_t Src, int64_t Dst, int64_t Len, std::vector<uint8_t>& Scratch);

  // Raises the error of a read or write that fails; Undo then puts back
  // what was moved.
  void Run();
  void Undo();

 private:
  bool KernelStep(int64_t At, int64_t Count);

  TFileStream& F_;
  int64_t Src_, Dst_, Len_;
  std::vector<uint8_t>& Buf_;
  int64_t Moved_ = 0;     // bytes that reached Dst: from the start when Dst is lower, else from the end
  int64_t Pending_ = -1;  // where in the range a buffered step under way starts
  int64_t PendingLen_ = 0;
  bool NoKernel_ = false;
};
