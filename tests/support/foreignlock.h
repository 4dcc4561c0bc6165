// A lock another process holds on a file until the object goes.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testutil {

// Forks a child that opens Path read-only, takes a flock on it and reports through the Ready pipe
// whether it succeeded, then blocks reading the Done pipe. The destructor closes the parent's end
// of Done, so the child's read returns and it exits, and then the parent reaps it.
class TForeignLock {
 public:
  explicit TForeignLock(const std::string& Path, bool Exclusive = true) {
    int Ready[2], Done[2];
    if (::pipe(Ready) != 0 || ::pipe(Done) != 0) return;
    Pid_ = ::fork();
    if (Pid_ == 0) {
      ::close(Done[1]);
      ::close(Ready[0]);
      int Fd = ::open(Path.c_str(), O_RDONLY);
      // flock blocks until the lock can be taken, so the constructor also waits until the lock is
      // held or has failed.
      char C = (Fd >= 0 && ::flock(Fd, Exclusive ? LOCK_EX : LOCK_SH) == 0) ? 'y' : 'n';
      (void)!::write(Ready[1], &C, 1);
      (void)!::read(Done[0], &C, 1);
      ::_exit(0);
    }
    char C = 'n';
    (void)!::read(Ready[0], &C, 1);
    Held_ = C == 'y';
    Done_ = Done[1];
    ::close(Ready[0]);
    ::close(Ready[1]);
    ::close(Done[0]);
  }
  ~TForeignLock() {
    if (Pid_ <= 0) return;
    ::close(Done_);
    ::waitpid(Pid_, nullptr, 0);
  }
  bool Held() const { return Held_; }

 private:
  pid_t Pid_ = -1;
  int Done_ = -1;
  bool Held_ = false;
};

}  // namespace testutil
