// File: ChildRun.h
// Runs one trial in a child process, so that a crash, a sanitizer report or a
// hang of the trial is seen by the test instead of ending it. The child
// reports through its exit code and one line of text; what it writes to
// standard error (sanitizer reports, the engine's crash report) is kept for
// the failure message.
#ifndef TESK_TESTS_FAULTS_CHILDRUN_H
#define TESK_TESTS_FAULTS_CHILDRUN_H

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace faults {

// The leak check of LeakSanitizer when the program is built with it: true
// when blocks that nothing points at were found (and reported on standard
// error). Always false in other builds.
inline bool leaksFound() { return __lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0; }

// What a trial answers from inside the child.
enum Verdict {
  kClean = 0,       // the failure ended cleanly
  kNotReached = 3,  // the work finished before the failure's turn came
  kUnclean = 4,     // a wrong answer: the line says what
  kLeaked = 5,      // the leak check found blocks nobody holds
};

struct ChildResult {
  int iExit = -1;     // the exit code, or -1 when a signal ended the child
  int iSignal = 0;    // the signal that ended it
  std::string sLine;  // the child's one line
  std::string sErr;   // the tail of its standard error

  bool clean() const { return iExit == kClean; }
  bool notReached() const { return iExit == kNotReached; }
  std::string describe() const {
    std::string s = iSignal != 0 ? "killed by signal " + std::to_string(iSignal) + " (" + strsignal(iSignal) + ")"
                                 : "exit " + std::to_string(iExit);
    if (!sLine.empty()) s += ": " + sLine;
    if (!sErr.empty()) s += "\n--- standard error (tail) ---\n" + sErr;
    return s;
  }
};

inline std::string readAll(int fd) {
  std::string s;
  char ac[4096];
  ssize_t n;
  while ((n = read(fd, ac, sizeof ac)) > 0) s.append(ac, static_cast<size_t>(n));
  return s;
}

// Forks; the child runs trial(line) and ends with _exit of its verdict, never
// returning into the test framework. The parent waits at most iSeconds.
template <class Trial>
ChildResult runInChild(Trial trial, int iSeconds = 60) {
  ChildResult r;
  int aiLine[2];
  char acErr[] = "/tmp/tesk-fault-XXXXXX";
  const int iErr = mkstemp(acErr);
  if (iErr < 0 || pipe(aiLine) != 0) {
    r.sLine = "no pipe or temporary file for the child";
    return r;
  }
  unlink(acErr);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(aiLine[0]);
    dup2(iErr, STDERR_FILENO);
    alarm(static_cast<unsigned>(iSeconds));
    std::string sLine;
    const int iVerdict = trial(sLine);
    if (!sLine.empty()) {
      ssize_t w = write(aiLine[1], sLine.data(), sLine.size());
      (void)w;
    }
    fflush(nullptr);
    _exit(iVerdict);
  }
  close(aiLine[1]);
  if (pid < 0) {
    close(aiLine[0]);
    close(iErr);
    r.sLine = "fork failed";
    return r;
  }
  r.sLine = readAll(aiLine[0]);
  close(aiLine[0]);
  int iStatus = 0;
  while (waitpid(pid, &iStatus, 0) < 0) {
  }
  if (WIFEXITED(iStatus)) {
    r.iExit = WEXITSTATUS(iStatus);
  } else if (WIFSIGNALED(iStatus)) {
    r.iSignal = WTERMSIG(iStatus);
  }
  lseek(iErr, 0, SEEK_SET);
  r.sErr = readAll(iErr);
  close(iErr);
  if (r.sErr.size() > 6000) r.sErr = "..." + r.sErr.substr(r.sErr.size() - 6000);
  return r;
}

}  // namespace faults

#endif
