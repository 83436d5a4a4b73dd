// Runs a check in a child process without root's right to write anywhere (tests run as root in CI),
// so that a read-only file or folder really refuses writes. Returns the check's exit code; 98 when the
// child did not exit normally, 99 when it could not drop its rights.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

inline int RunUnprivileged(const std::function<int()> &check) {
  if (geteuid() != 0) return check();
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}
