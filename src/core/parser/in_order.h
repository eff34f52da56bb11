// Work on several threads whose results are taken strictly in order.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace linkwacht::detail {

// How many threads a parse uses: one per core, at most eight.
inline unsigned parse_threads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, 8u);
}

// Runs `produce(i)` for i = 0 .. count-1 on `threads` worker threads and
// hands each value to `consume(i, value)` on the calling thread, strictly in
// order of i, as soon as it and all before it are done. Workers stay at most
// `ahead` items per thread ahead, so finished but unconsumed values cannot
// pile up. The threads live only for this call.
template <typename T, typename Produce, typename Consume>
void run_in_order(std::size_t count, unsigned threads, Produce produce, Consume consume,
                  std::size_t ahead = 4) {
  if (threads <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }
  const std::size_t window = std::size_t{threads} * ahead;
  std::vector<std::optional<T>> slots(count);
  std::mutex mutex;
  std::condition_variable ready, room;
  std::size_t next = 0, consumed = 0;
  bool stop = false;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex);
        room.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      try {
        T value = produce(i);
        std::lock_guard lock(mutex);
        slots[i].emplace(std::move(value));
      } catch (...) {
        std::lock_guard lock(mutex);
        if (!failure) failure = std::current_exception();
        stop = true;
      }
      ready.notify_all();
      room.notify_all();
    }
  };
  std::vector<std::thread> pool;
  const unsigned wanted = static_cast<unsigned>(std::min<std::size_t>(threads, count));
  pool.reserve(wanted);
  // A thread the system refuses (no memory left, too many threads) leaves the
  // work to those already running; the exception must not pass by them, as
  // a running thread that is never joined ends the program.
  for (unsigned t = 0; t < wanted; ++t) {
    try {
      pool.emplace_back(work);
    } catch (...) {
      break;
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i) consume(i, produce(i));
    return;
  }
  try {
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<T> value;
      {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return slots[i].has_value() || failure; });
        if (failure) break;
        value = std::move(slots[i]);
        slots[i].reset();
        consumed = i + 1;
      }
      room.notify_all();
      consume(i, std::move(*value));
    }
  } catch (...) {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::current_exception();
    stop = true;
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  room.notify_all();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace linkwacht::detail
