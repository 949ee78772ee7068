// The helper thread of the file layer: it reads the next block of a
// file ahead, or writes a full block behind, while the caller goes on
// with the block before.  One request per file at a time, on the file's
// spare block; the caller waits for a request before it touches that
// block again.  Only the process that started the helper hands requests
// to it: a forked child has no such thread, so it reads and writes for
// itself and never waits for a request it inherited.
#include <condition_variable>
#include <csignal>
#include <cerrno>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>

#include "platform/dosfile_internal.h"

namespace {

constexpr unsigned QUEUE_SIZE = 16;

struct Helper {
  std::mutex lock;
  std::condition_variable work;  // a request was queued
  std::condition_variable done;  // a request was done
  DosFile* queue[QUEUE_SIZE];
  unsigned head = 0, tail = 0;   // queued: queue[head % QUEUE_SIZE] .. tail
  unsigned in_flight = 0;        // queued or running
  bool sleeping = false;         // the helper waits on `work`
  unsigned waiters = 0;          // callers waiting on `done`
  pid_t pid = 0;                 // the process whose thread it is
  bool running = false;
};

// Never freed: the thread may still wait on it while the process ends.
Helper* helper = nullptr;
bool helper_tried = false;

/* Does one request: the read ahead (with the block's marks, which the
 * caller would otherwise make) or the write behind. */
void run_request(DosFile* f) {
  DosBlock* b = f->spare;
  if (f->io_kind == IO_READ) {
    read_block(f->fd, b);
    if (b->failed) f->io_errno = errno;
    if (b->length > 0) make_marks(b, b->length);
  } else if (write_all(f->fd, b->bytes, f->io_length) < 0) {
    f->io_errno = errno;
    f->late_error.store(true, std::memory_order_relaxed);
  }
}

/* The helper thread: takes requests in order and marks each one done. */
void serve(Helper* h) {
  std::unique_lock<std::mutex> hold(h->lock);
  for (;;) {
    if (h->head == h->tail) {
      h->sleeping = true;
      h->work.wait(hold, [h] { return h->head != h->tail; });
      h->sleeping = false;
    }
    DosFile* f = h->queue[h->head++ % QUEUE_SIZE];
    hold.unlock();
    run_request(f);
    hold.lock();
    f->io_state.store(IO_DONE, std::memory_order_release);
    h->in_flight--;
    if (h->waiters) h->done.notify_all();
  }
}

/* Starts the helper thread once.  It takes no signals: they stay with
 * the main thread, as in a program without a helper.  When no thread
 * can be started, files are read and written without one. */
void start_helper() {
  helper_tried = true;
  auto* h = new (std::nothrow) Helper;
  if (!h) return;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread(serve, h).detach();
    h->running = true;
  } catch (...) {
    h->running = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  h->pid = getpid();
  helper = h;
}

/* true when this process runs the helper (not a forked child of it). */
bool helper_is_ours() { return helper && helper->running && helper->pid == getpid(); }

}  // namespace

bool overlap_usable(DosFile* f) {
  if (!f->spare) return false;
  if (!helper_tried) start_helper();
  return helper_is_ours();
}

void overlap_submit(DosFile* f, int kind) {
  f->io_kind = kind;
  f->io_errno = 0;
  f->io_state.store(IO_BUSY, std::memory_order_relaxed);
  Helper* h = helper;
  {
    std::lock_guard<std::mutex> hold(h->lock);
    if (h->tail - h->head < QUEUE_SIZE) {
      h->queue[h->tail++ % QUEUE_SIZE] = f;
      h->in_flight++;
      if (h->sleeping) h->work.notify_one();
      return;
    }
  }
  // The queue is full (more files than it holds): done here and now.
  run_request(f);
  f->io_state.store(IO_DONE, std::memory_order_release);
}

void overlap_wait(DosFile* f) {
  if (f->io_state.load(std::memory_order_acquire) == IO_DONE) return;
  Helper* h = helper;
  std::unique_lock<std::mutex> hold(h->lock);
  h->waiters++;
  h->done.wait(hold, [f] { return f->io_state.load(std::memory_order_acquire) == IO_DONE; });
  h->waiters--;
}

bool overlap_settle(DosFile* f) {
  if (f->io_state.load(std::memory_order_acquire) == IO_IDLE) return true;
  if (helper_is_ours()) {
    overlap_wait(f);
  } else if (f->io_state.load(std::memory_order_acquire) != IO_DONE) {
    // Inherited from the parent, whose helper does it: not ours to wait
    // for, nor to do again.
    f->io_state.store(IO_IDLE, std::memory_order_relaxed);
    return true;
  }
  f->io_state.store(IO_IDLE, std::memory_order_relaxed);
  bool failed = f->io_kind == IO_WRITE && f->late_error.load(std::memory_order_relaxed);
  if (failed) errno = f->io_errno;
  return !failed;
}

void overlap_drain_all() {
  if (!helper_is_ours()) return;
  std::unique_lock<std::mutex> hold(helper->lock);
  helper->waiters++;
  helper->done.wait(hold, [] { return helper->in_flight == 0; });
  helper->waiters--;
}
