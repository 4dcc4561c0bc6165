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

// Raised when a stream delivers fewer bytes than an exact read asked for.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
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
