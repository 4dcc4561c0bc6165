// What every fuzz target shares: the finding it raises when a check of the
// data fails, a reader over the fuzzer's bytes, a writer that builds the same
// layout for seeds, and a scratch folder for the formats that live in files.
//
// A target is a function that takes one input, drives a reader or editor
// with it and checks the result. A refusal (an Exception of the runtime
// library) is a fine outcome; a finding (TFuzzFinding) is a fault, and so is
// any other exception that escapes and any crash the sanitizers see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bytebuilder.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;
// Little-endian fields.
using testutil::Get16;
using testutil::Get32;
using testutil::Put16;
using testutil::Put32;
using testutil::TBuilder;

// A failed check. Deliberately not an Exception, so that no target's
// catch of refusals can swallow it. Kind is stable text that tells one fault
// from another; Detail carries the values of this input.
struct TFuzzFinding {
  std::string Kind;
  std::string Detail;
};

[[noreturn]] void Fail(const std::string& Kind, const std::string& Detail = {});

// Detail is evaluated only when the check fails.
#define FUZZ_CHECK(Cond, Kind, Detail)             \
  do {                                             \
    if (!(Cond)) ::fuzz::Fail((Kind), (Detail));   \
  } while (0)

// A named input: a seed, a known fault's reproducer.
struct TSeed {
  std::string Name;
  Bytes Data;
};

using TTargetFn = void (*)(const uint8_t* Data, size_t Size);
using TSeedsFn = std::vector<TSeed> (*)();

struct TTarget {
  const char* Name;
  TTargetFn Run;
  TSeedsFn Seeds;
};

// Every target of targets.def, in its order.
const std::vector<TTarget>& Targets();
const TTarget* FindTarget(const std::string& Name);

// The reproducers of the known data-loss faults, by target.
std::vector<std::pair<std::string, TSeed>> KnownFaults();

// Reads the fuzzer's bytes front to back; past the end every read gives 0
// or nothing, so any input is a valid program.
class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* Data, size_t Size) : P_(Data), N_(Size) {}

  uint8_t U8() { return Pos_ < N_ ? P_[Pos_++] : 0; }
  uint16_t U16() {
    const uint16_t Lo = U8();
    return static_cast<uint16_t>(Lo | (U8() << 8));
  }
  Bytes Take(size_t Count);
  Bytes Rest() { return Take(N_ - Pos_); }
  size_t Left() const { return N_ - Pos_; }

 private:
  const uint8_t* P_;
  size_t N_;
  size_t Pos_ = 0;
};

// One edit of an op program: a code and three argument bytes.
struct TOp {
  uint8_t Code = 0, A = 0, B = 0, C = 0;
  unsigned Arg16() const { return unsigned(B) << 8 | C; }
};

// An op program leads most inputs: a count (taken modulo Max + 1), then four
// bytes per op.
std::vector<TOp> ReadOps(TFuzzInput& In, size_t Max);

// Builds inputs in the layout TFuzzInput reads.
class TInputWriter {
 public:
  TInputWriter& Ops(const std::vector<TOp>& List);
  TInputWriter& U8(uint8_t V) {
    B_.push_back(V);
    return *this;
  }
  TInputWriter& U16(uint16_t V) {
    Put16(B_, V);
    return *this;
  }
  // Count as a u16, then the bytes.
  TInputWriter& Blob16(const Bytes& Data);
  TInputWriter& Raw(const Bytes& Data);
  Bytes Done() const { return B_; }

 private:
  Bytes B_;
};

// A byte pattern that is never 0, so that data written where it does not
// belong shows against zero-filled space.
Bytes Pattern(size_t Size, uint32_t Seed);

// A scratch folder of this process, removed when it ends; Path(Name) is a
// file in it.
std::string ScratchPath(const std::string& Name);

Bytes ReadWholeFile(const std::string& Path);  // empty when absent
void WriteWholeFile(const std::string& Path, const Bytes& Data);
void RemoveFile(const std::string& Path);

// Texts for details.
std::string Hex(const Bytes& B, size_t From = 0, size_t Max = 32);
// The first position where A and B differ, or -1.
long FirstDifference(const Bytes& A, const Bytes& B);
std::string DiffText(const Bytes& Was, const Bytes& Now);

}  // namespace fuzz

// One declaration per target, from targets.def.
#define DELV_FUZZ_TARGET(Name)                                     \
  namespace fuzz {                                                 \
  void Run_##Name(const uint8_t* Data, size_t Size);               \
  std::vector<TSeed> Seeds_##Name();                               \
  }
#include "targets.def"
#undef DELV_FUZZ_TARGET
