// File: TeskCrashReport.cpp
// The crash handler. What it writes first (the line naming the signal and the
// request) is put together in a stack buffer and written with write(2), so it
// comes out even when the heap is broken. The backtrace comes from glibc's
// backtrace() (loaded at install time) and is symbolized with libdw, which
// reads the symbol tables and the line tables of every loaded library; that
// part allocates, so it runs under the watchdog.
#include "frame/TeskCrashReport.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "frame/TeskRequestContext.h"
#include "frame/TeskTrace.h"

namespace {

struct CrashSignal {
  int iSignal;
  const char* pcName;
  const char* pcMeaning;
};
const CrashSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV", "invalid memory reference"},
    {SIGBUS, "SIGBUS", "bus error"},
    {SIGFPE, "SIGFPE", "arithmetic error"},
    {SIGILL, "SIGILL", "illegal instruction"},
    {SIGABRT, "SIGABRT", "aborted"},
};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct sigaction g_aPrevious[kSignalCount];
std::atomic<bool> g_bInstalled{false};

std::atomic<int> g_iCrashing{0};  // the signal being reported, 0 while none
constexpr unsigned kWatchdogSeconds = 10;
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackBytes = 256 * 1024;

// A line put together without the heap.
class Line {
 public:
  void add(const char* pc) {
    while (pc != nullptr && *pc != '\0' && m_n + 1 < sizeof m_ac) m_ac[m_n++] = *pc++;
  }
  // Control characters and (in a field) blanks escaped, as the trace log does.
  void addEscaped(const char* pc, bool bField) {
    static const char kHex[] = "0123456789abcdef";
    for (; pc != nullptr && *pc != '\0'; ++pc) {
      const unsigned char c = static_cast<unsigned char>(*pc);
      if (c < 0x20 || c == 0x7f || (bField && c == ' ')) {
        const char acEsc[] = {'\\', 'x', kHex[c >> 4], kHex[c & 15], '\0'};
        add(acEsc);
      } else {
        const char ac[] = {static_cast<char>(c), '\0'};
        add(ac);
      }
    }
  }
  void addNumber(unsigned long v, unsigned iBase) {
    char ac[24];
    int i = sizeof ac - 1;
    ac[i] = '\0';
    do {
      ac[--i] = "0123456789abcdef"[v % iBase];
      v /= iBase;
    } while (v != 0 && i > 0);
    add(ac + i);
  }
  void addHex(uintptr_t v) {
    add("0x");
    addNumber(v, 16);
  }
  void addField(const char* pcName, const char* pcValue) {
    if (pcValue == nullptr || *pcValue == '\0') return;
    add(pcName);
    add("=");
    addEscaped(pcValue, true);
    add(" ");
  }
  // The head of a trace entry: time, level, source, request.
  void addHead(int iLine) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    struct tm tmNow;
    char acTime[48] = "";
    if (localtime_r(&now.tv_sec, &tmNow) != nullptr) {
      size_t n = std::strftime(acTime, sizeof acTime, "%Y-%m-%dT%H:%M:%S.", &tmNow);
      const unsigned iMillis = static_cast<unsigned>(now.tv_usec / 1000);
      acTime[n++] = static_cast<char>('0' + iMillis / 100);
      acTime[n++] = static_cast<char>('0' + iMillis / 10 % 10);
      acTime[n++] = static_cast<char>('0' + iMillis % 10);
      std::strftime(acTime + n, sizeof acTime - n, "%z", &tmNow);
    }
    add(acTime);
    add(" CRITICAL [TeskCrashReport.cpp:");
    addNumber(static_cast<unsigned long>(iLine), 10);
    add("] ");
    if (const TeskRequestContext* pRequest = TeskRequestScope::current()) {
      addField("service", pRequest->pcService);
      addField("operation", pRequest->pcOperation);
      addField("client", pRequest->pcClient);
    }
  }
  // To the trace log and to standard error.
  void write() {
    m_ac[m_n++] = '\n';
    const int iLog = g_pAT != nullptr ? g_pAT->fileDescriptor() : -1;
    if (iLog >= 0) writeAll(iLog);
    writeAll(STDERR_FILENO);
    m_n = 0;
  }

 private:
  void writeAll(int fd) {
    size_t iDone = 0;
    while (iDone < m_n) {
      const ssize_t n = ::write(fd, m_ac + iDone, m_n - iDone);
      if (n <= 0) return;
      iDone += static_cast<size_t>(n);
    }
  }
  char m_ac[2048];
  size_t m_n = 0;
};

const CrashSignal* find(int iSignal) {
  for (const CrashSignal& s : kSignals) {
    if (s.iSignal == iSignal) return &s;
  }
  return nullptr;
}

[[noreturn]] void dieOf(int iSignal) {
  // The default action, whatever was installed: the process ends of this
  // signal (with a core dump where the system keeps one).
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(iSignal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, iSignal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(iSignal);
  _exit(128 + iSignal);  // a blocked or ignored signal must still end us
}

void onWatchdog(int) {
  const int iSignal = g_iCrashing.load();
  dieOf(iSignal != 0 ? iSignal : SIGABRT);
}

uintptr_t faultingPc(void* pContext) {
  const ucontext_t* pUc = static_cast<const ucontext_t*>(pContext);
  if (pUc == nullptr) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(pUc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(pUc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(pUc->uc_mcontext.pc);
#else
  return 0;
#endif
}

const char* baseName(const char* pc) {
  const char* pcSlash = pc != nullptr ? std::strrchr(pc, '/') : nullptr;
  return pcSlash != nullptr ? pcSlash + 1 : pc;
}

// Debug information is what the loaded files carry themselves: a search for
// separate debug files (which may go to the network) has no place in a
// process that is dying.
int onlyTheLibrarysOwnDebugInfo(Dwfl_Module*, void**, const char*, Dwarf_Addr, const char*, const char*, GElf_Word,
                                char**) {
  return -1;
}

// One frame, symbolized as far as the library allows.
void writeFrame(Dwfl* pDwfl, int iIndex, uintptr_t pc, bool bReturnAddress) {
  // A return address points after the call; the call itself is one byte before.
  const uintptr_t lookup = bReturnAddress && pc > 0 ? pc - 1 : pc;
  const char* pcFunction = nullptr;
  const char* pcSource = nullptr;
  int iSourceLine = 0;
  const char* pcLibrary = nullptr;
  Dwfl_Module* pModule = pDwfl != nullptr ? dwfl_addrmodule(pDwfl, lookup) : nullptr;
  if (pModule != nullptr) {
    GElf_Off offset = 0;
    GElf_Sym sym;
    pcFunction = dwfl_module_addrinfo(pModule, lookup, &offset, &sym, nullptr, nullptr, nullptr);
    if (Dwfl_Line* pLine = dwfl_module_getsrc(pModule, lookup)) {
      Dwarf_Addr addr = 0;
      pcSource = dwfl_lineinfo(pLine, &addr, &iSourceLine, nullptr, nullptr, nullptr);
    }
    pcLibrary = dwfl_module_info(pModule, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  Dl_info info;
  if ((pcFunction == nullptr || pcLibrary == nullptr) && dladdr(reinterpret_cast<void*>(lookup), &info) != 0) {
    if (pcFunction == nullptr) pcFunction = info.dli_sname;
    if (pcLibrary == nullptr) pcLibrary = info.dli_fname;
  }
  char* pcReadable = nullptr;
  if (pcFunction != nullptr) {
    int iStatus = 0;
    pcReadable = abi::__cxa_demangle(pcFunction, nullptr, nullptr, &iStatus);
    if (iStatus != 0) pcReadable = nullptr;
  }

  Line line;
  line.addHead(__LINE__);
  line.add("Backtrace: #");
  line.addNumber(static_cast<unsigned long>(iIndex), 10);
  line.add(" ");
  line.addHex(pc);
  line.add(" in ");
  line.addEscaped(pcReadable != nullptr ? pcReadable : pcFunction != nullptr ? pcFunction : "??", false);
  if (pcSource != nullptr) {
    line.add(" at ");
    line.addEscaped(baseName(pcSource), false);
    line.add(":");
    line.addNumber(static_cast<unsigned long>(iSourceLine), 10);
  }
  if (pcLibrary != nullptr) {
    line.add(" from ");
    line.addEscaped(pcLibrary, false);
  }
  line.write();
  std::free(pcReadable);
}

void onCrash(int iSignal, siginfo_t* pInfo, void* pContext) {
  int iExpected = 0;
  if (!g_iCrashing.compare_exchange_strong(iExpected, iSignal)) {
    // A second crash while reporting (this thread or another): end it now.
    dieOf(g_iCrashing.load());
  }
  struct sigaction watchdog;
  std::memset(&watchdog, 0, sizeof watchdog);
  watchdog.sa_handler = onWatchdog;
  sigemptyset(&watchdog.sa_mask);
  sigaction(SIGALRM, &watchdog, nullptr);
  alarm(kWatchdogSeconds);

  const CrashSignal* pSignal = find(iSignal);
  const TeskRequestContext* pRequest = TeskRequestScope::current();
  {
    Line line;
    line.addHead(__LINE__);
    line.add(pRequest != nullptr ? "Service crashed: " : "Crashed outside a request: ");
    line.add(pSignal != nullptr ? pSignal->pcName : "signal");
    line.add(" (");
    line.add(pSignal != nullptr ? pSignal->pcMeaning : "unknown");
    line.add(")");
    if (pInfo != nullptr && iSignal != SIGABRT) {
      line.add(", address ");
      line.addHex(reinterpret_cast<uintptr_t>(pInfo->si_addr));
    }
    line.write();
  }

  void* apFrames[kMaxFrames];
  const int iFrames = backtrace(apFrames, kMaxFrames);
  // The report's own frames and the signal trampoline come first; the
  // backtrace proper starts at the instruction that failed.
  const uintptr_t pcFault = faultingPc(pContext);
  int iFirst = 0;
  for (int i = 0; i < iFrames; ++i) {
    if (reinterpret_cast<uintptr_t>(apFrames[i]) == pcFault) {
      iFirst = i;
      break;
    }
  }
  static const Dwfl_Callbacks kCallbacks = {dwfl_linux_proc_find_elf, onlyTheLibrarysOwnDebugInfo, nullptr, nullptr};
  Dwfl* pDwfl = dwfl_begin(&kCallbacks);
  if (pDwfl != nullptr &&
      (dwfl_linux_proc_report(pDwfl, getpid()) != 0 || dwfl_report_end(pDwfl, nullptr, nullptr) != 0)) {
    dwfl_end(pDwfl);
    pDwfl = nullptr;
  }
  for (int i = iFirst; i < iFrames; ++i) {
    const uintptr_t pc = reinterpret_cast<uintptr_t>(apFrames[i]);
    writeFrame(pDwfl, i - iFirst, pc, !(i == iFirst && pc == pcFault));
  }
  if (pDwfl != nullptr) dwfl_end(pDwfl);
  dieOf(iSignal);
}

// The thread's alternate signal stack while it is ours; the one it had
// before (a sanitizer's, say) comes back when the thread ends. Kept in plain
// thread-local storage (nothing to destroy, so nothing registered with the
// C++ runtime, whose registration allocates and aborts when it cannot) and
// released by the destructor of a thread-specific key, whose value is stored
// in the thread's own descriptor.
struct AltStack {
  void* pStack;
  stack_t previous;
};
thread_local AltStack t_Stack;

pthread_key_t g_AltStackKey;
pthread_once_t g_AltStackKeyOnce = PTHREAD_ONCE_INIT;
bool g_bAltStackKey = false;

void releaseAltStack(void* pValue) {
  AltStack* pMine = static_cast<AltStack*>(pValue);
  if (pMine == nullptr || pMine->pStack == nullptr) return;
  stack_t current;
  if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == pMine->pStack) {
    stack_t restore = pMine->previous;
    if ((restore.ss_flags & SS_DISABLE) != 0) {
      std::memset(&restore, 0, sizeof restore);
      restore.ss_flags = SS_DISABLE;
    }
    sigaltstack(&restore, nullptr);
  }
  munmap(pMine->pStack, kAltStackBytes);
  pMine->pStack = nullptr;
}

// The key lives as long as the process: the library is not unloaded while
// threads that used it may still end.
void makeAltStackKey() { g_bAltStackKey = pthread_key_create(&g_AltStackKey, releaseAltStack) == 0; }

}  // namespace

void TeskCrashReport::install() {
  if (g_bInstalled) return;
  // backtrace() loads the unwinder on its first call: done here, not in the
  // handler.
  void* apWarm[4];
  backtrace(apWarm, 4);
  tzset();
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kSignals[i].iSignal, &action, &g_aPrevious[i]);
  }
  g_bInstalled = true;
}

void TeskCrashReport::uninstall() {
  if (!g_bInstalled) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i].iSignal, &g_aPrevious[i], nullptr);
  g_bInstalled = false;
}

void TeskCrashReport::prepareThread() {
  if (!g_bInstalled) return;
  thread_local bool t_bChecked = false;
  if (t_bChecked) return;
  t_bChecked = true;
  pthread_once(&g_AltStackKeyOnce, makeAltStackKey);
  if (!g_bAltStackKey) return;  // no way to give a stack back: none is installed
  // Symbolizing a backtrace needs more room than the small stacks others
  // install (sanitizers do), so a smaller one is replaced for this thread.
  stack_t current;
  if (sigaltstack(nullptr, &current) != 0) return;
  if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= kAltStackBytes) return;
  void* pStack = mmap(nullptr, kAltStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pStack == MAP_FAILED) return;
  // Registered before it is installed: a key value that cannot be stored
  // (out of memory) leaves the thread with the stack it had.
  t_Stack.pStack = nullptr;
  t_Stack.previous = current;
  if (pthread_setspecific(g_AltStackKey, &t_Stack) != 0) {
    munmap(pStack, kAltStackBytes);
    return;
  }
  stack_t mine;
  std::memset(&mine, 0, sizeof mine);
  mine.ss_sp = pStack;
  mine.ss_size = kAltStackBytes;
  if (sigaltstack(&mine, nullptr) != 0) {
    munmap(pStack, kAltStackBytes);
    return;
  }
  t_Stack.pStack = pStack;
}
