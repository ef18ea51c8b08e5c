// File: TeskCrashReport.h
// The last words of a server whose service crashes. Installed by start-up in a
// server, it catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, writes the
// signal, the service, operation and client of the request the crashing thread
// was serving and a symbolized backtrace (function, source file and line where
// the library carries them, library) to the trace log and to standard error,
// and then lets the process die of the same signal, so that the host, a
// supervisor or a core dump see what they would have seen without it.
//
// Writing the report is guarded by a watchdog: when the crash has left the
// process unable to finish it (a lock held, memory corrupted), the process
// dies of the signal after a few seconds with what was written so far.
//
// A handler that the host had installed for these signals before start-up is
// put back by uninstall().
#ifndef TESK_FRAME_TESKCRASHREPORT_H
#define TESK_FRAME_TESKCRASHREPORT_H

class TeskCrashReport {
 public:
  // Installs the handlers (once; later calls do nothing).
  static void install();
  // Restores the handlers that were there before install().
  static void uninstall();
  // Gives the calling thread an alternate signal stack when it has none, so
  // that a service that overflows its stack is still reported. Called where a
  // request begins; cheap after the first call on a thread.
  static void prepareThread();
};

#endif
