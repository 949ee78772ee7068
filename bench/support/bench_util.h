// Shared helpers of the benchmark programs: clocks, scratch directories,
// child processes that report figures back, and the process-wide state
// every benchmark starts from.
#pragma once
#include <functional>
#include <string>
#include <vector>

// Seconds on the monotonic clock.
double now_seconds();

// A fresh directory under $TMPDIR (or /tmp), with a trailing '/'.  Kept
// short: a net's log directory holds at most 63 bytes.
std::string make_scratch_dir(const char* tag);
// Removes a directory made by make_scratch_dir and everything in it.
void remove_scratch_dir(const std::string& dir);

// Peak resident set of this process so far, in KB (VmHWM).
long peak_rss_kb();

// Runs work() in a forked child.  work fills `figures`, which travel
// back through a pipe; `child_peak_kb` is the child's peak resident set
// as the kernel counted it (getrusage of the reaped child).  false when
// the child failed or sent nothing.
bool run_in_child(const std::function<void(std::vector<double>& figures)>& work,
                  std::vector<double>& figures, long& child_peak_kb);

// Runs a shell command line; returns its wall time in seconds, or a
// negative value when it did not end with status 0.
double time_shell(const std::string& command);

// A process timed from the outside: wall time from the fork to the
// reaped exit, and its peak resident set as the kernel counted it.
struct ProcessRun {
  double seconds;
  long peak_kb;
};
// Starts args (args[0] a path) as a process, its standard output (and
// with quiet_stderr its standard error: no progress line on the
// benchmark's terminal) going to /dev/null, and waits for it.  Ends the
// benchmark when the process cannot be started or does not end with
// status 0.
ProcessRun timed_process(const std::vector<std::string>& args, bool quiet_stderr = false);

// The path of this program (/proc/self/exe), to start it again as a
// contender; empty when it cannot be read.
std::string self_program();

// The median of a set of timings (the upper one of an even count); 0
// for none.
double median_of(std::vector<double> timings);

// Timings of one contender over the rounds.
struct Timings {
  std::vector<double> s;
  double median() const { return median_of(s); }
  double minimum() const;
};

// Runs a shell command line; ends the benchmark when it fails.
void shell_or_exit(const std::string& command);
// A fresh, empty output directory root + tag + round + "/"; the one
// before it (previous) is removed first and everything is synced, so
// that no contender meets another's dirty pages.
std::string fresh_output_dir(const std::string& root, std::string& previous, const char* tag,
                             int round);

// Copies a file byte for byte; false on any failure.
bool copy_file(const std::string& from, const std::string& to);

// Byte size of a file, -1 when it does not exist.
long file_size(const std::string& path);

// Start state for in-process runs: configuration defaults, a blank
// screen grid, no scripted keys left over, the clock fixed.
void reset_bench_state(int lines = 25);

// The fastest of `runs` timings of fn, in seconds.
double best_of(int runs, const std::function<void()>& fn);

// A figure as printed beside its verdict: to `decimals` places, or to
// as many more as it takes for the printed figure to get the verdicts
// the figure itself gets (`verdicts` gives a number for the targets it
// meets).  So a figure that missed never prints as its target (0.2997
// as "0.300" beside MISSED), nor one that was met as a miss.
std::string for_verdict(double figure, int decimals, const std::function<int(double)>& verdicts);

// Prints one line of figures (printf-style) and flushes it at once.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));
