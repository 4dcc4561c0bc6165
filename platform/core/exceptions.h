// Exception classes of the runtime library, with its messages.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
  std::string Message() const { return what(); }
};

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// The system's reason for error number Err in plain words, followed by its
// own text in brackets: "the disk is full (No space left on device)".
std::string SystemReason(int Err);

// Raised when a stream delivers fewer bytes than an exact read asked for.
// With a file: Err is the system's error number, 0 when the file ended early.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("A read went past the end of the data") {}
  EReadError(const std::string& FileName, int Err)
      : EStreamError("\"" + FileName + "\" could not be read: " +
                     (Err == 0 ? std::string("the file ends before the data it should hold (it is cut short or damaged)")
                               : SystemReason(Err))) {}
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("The data could not be written") {}
  EWriteError(const std::string& FileName, int Err)
      : EStreamError("\"" + FileName + "\" could not be written: " + SystemReason(Err)) {}
  using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& FileName, const std::string& Reason)
      : EStreamError("Cannot open file \"" + FileName + "\". " + Reason) {}
};

class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& FileName, const std::string& Reason)
      : EStreamError("Cannot create file \"" + FileName + "\". " + Reason) {}
};

// The list classes' index error.
class EListError : public Exception {
 public:
  explicit EListError(int64_t Index)
      : Exception("List index out of bounds (" + std::to_string(Index) + ")") {}
  using Exception::Exception;
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Raises EListError unless 0 <= Index < Count.
inline void CheckListIndex(int64_t Index, int64_t Count) {
  if (Index < 0 || Index >= Count) throw EListError(Index);
}
