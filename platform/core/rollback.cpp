/*
 * Runs an undo inside the handler of a failed change: the change's error goes on unchanged, unless
 * the undo fails too, when both messages are joined into one EWriteError that names the file.
 */
#include "rollback.h"

#include <exception>

#include "exceptions.h"

namespace {

std::string MessageOf(const std::exception_ptr& E) {
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& X) {
    return X.what();
  } catch (...) {
    return "an unknown error";
  }
}

}  // namespace

void RollBack(const std::string& FileName, const std::function<void()>& Undo) {
  // Must be called from inside a handler, where this is the error being handled; it is taken
  // before Undo's own catch could replace it.
  const std::exception_ptr Change = std::current_exception();
  std::exception_ptr Back;
  try {
    Undo();
  } catch (...) {
    Back = std::current_exception();
  }
  if (!Back) std::rethrow_exception(Change);
  std::string First = MessageOf(Change);
  if (!First.empty() && First.back() != '.') First += '.';
  const std::string Name = FileName.empty() ? std::string("The file") : "\"" + FileName + "\"";
  throw EWriteError(Name + " may now be damaged. " + First + " Putting its earlier bytes back failed too: " + MessageOf(Back));
}
