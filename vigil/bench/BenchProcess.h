// CBenchProcess: a program the benchmarks start beside themselves (a test
// server, ffmpeg as the baseline), with its processor time once it ended.
//
// Threads: one owner thread per object.
#pragma once

#include <string>
#include <vector>

class CBenchProcess {
 public:
  CBenchProcess() = default;
  ~CBenchProcess();
  CBenchProcess(const CBenchProcess&) = delete;
  CBenchProcess& operator=(const CBenchProcess&) = delete;

  // Starts argv[0] (a path) with argv. With keepStdin a pipe stays open on
  // its standard input (closing it is how some tools are told to end);
  // otherwise it reads /dev/null. Standard output comes back through a pipe
  // (ReadLineStartingWith) unless stdoutFile names a file for it; standard
  // error goes to stderrFile ("" keeps ours).
  bool Start(const std::vector<std::string>& argv, bool keepStdin, const std::string& stdoutFile = "",
             const std::string& stderrFile = "");
  // Waits up to timeoutMs for a line of its standard output that starts
  // with prefix; *line (may be null) gets the whole line.
  bool ReadLineStartingWith(const std::string& prefix, int timeoutMs, std::string* line = nullptr);
  // Writes to its standard input (started with keepStdin); CloseInput
  // closes it, which is how some programs are told to end.
  bool WriteInput(const std::string& text);
  void CloseInput();
  // Sends a signal (the process keeps running until Wait).
  void Signal(int sig);
  // Waits up to timeoutMs for the end; true when it ended. Then Cpu holds
  // its user + system seconds.
  bool Wait(int timeoutMs);
  bool Running() const { return m_pid > 0; }
  int Pid() const { return m_pid; }
  double Cpu() const { return m_cpu; }

 private:
  int m_pid = -1;
  int m_stdin = -1;
  int m_stdout = -1;
  std::string m_out;
  double m_cpu = 0;
};

// User and system processor seconds.
struct CpuTimes {
  double user = 0;
  double sys = 0;
  double Total() const { return user + sys; }
  CpuTimes operator-(const CpuTimes& o) const { return CpuTimes{user - o.user, sys - o.sys}; }
  CpuTimes operator+(const CpuTimes& o) const { return CpuTimes{user + o.user, sys + o.sys}; }
};
// Of this whole process so far (every thread).
CpuTimes SelfCpuTimes();
// Of another process (all its threads) or of one thread of this process, as
// the kernel counts them (clock ticks); zero once gone.
CpuTimes ProcessCpuTimes(int pid);
CpuTimes OwnThreadCpuTimes(int tid);
// A "Kb" line of /proc/<pid>/status ("VmRSS", "VmHWM"); 0 when gone.
long long ProcessStatusKb(int pid, const std::string& key);
// Times the threads blocked (voluntary context switches, so the wake-ups
// that followed): of every thread of another process, or of the given
// threads of this one.
long long ProcessWaits(int pid);
long long OwnThreadWaits(const std::vector<int>& tids);
// Datagrams the kernel dropped so far because the receive buffers of a
// process's UDP sockets were full (0 for "self" = this process: pid 0).
long long UdpDropsOf(int pid);
// The calling thread's id and the ids of every thread of this process.
int CurrentThreadId();
std::vector<int> OwnThreadIds();

// Counts the system calls of a set of threads or processes over a time span
// with `perf stat` (the kernel's syscall trace point; needs the right to
// trace them, as root has).
class CSyscallCounter {
 public:
  // Starts counting for seconds; threads: true when ids are thread ids of
  // this process, false for process ids (all their threads).
  bool Start(const std::vector<int>& ids, bool threads, int seconds, const std::string& outFile);
  // Waits for the span to end; the count, or -1 when unknown.
  long long Finish();

 private:
  CBenchProcess m_perf;
  std::string m_out;
};

// Seconds of processor time of this process so far.
double ProcessCpuSeconds();
// Seconds of processor time of the calling thread so far.
double ThreadCpuSeconds();
// A TCP port of 127.0.0.1 free at the moment of the call.
int FreeLoopbackPort();
// Nanoseconds of the wall clock (the clock of kernel packet timestamps).
long long WallNs();
