// The process-wide pools behind the compact members of an outage.
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>

#include "core/models.h"

namespace linkwacht::detail {

PoolSlots<std::string> text_slots;
PoolSlots<std::filesystem::path> path_slots;

namespace {

// Appends under its mutex; readers go through the slots without it. The
// tables live as long as the process (records may outlive any owner), so
// neither is ever destroyed.
template <typename T, typename Key>
class Pool {
 public:
  // `reserved` leading entries are kept as they are (index 0: none).
  Pool(PoolSlots<T>& slots, std::uint32_t reserved) : slots_(slots), size_(reserved) {}

  template <typename Make>
  std::uint32_t intern(Key key, Make make) {
    std::lock_guard lock(mutex_);
    if (const auto found = index_.find(key); found != index_.end()) return found->second;
    if (size_ == UINT32_MAX) throw std::bad_alloc();
    const auto [chunk, offset] = PoolSlots<T>::locate(size_);
    T* entries = slots_.chunks_[chunk].load(std::memory_order_relaxed);
    if (entries == nullptr) {
      entries = new T[std::size_t{PoolSlots<T>::kFirst} << chunk];
      slots_.chunks_[chunk].store(entries, std::memory_order_release);
    }
    entries[offset] = make();
    const std::uint32_t index = size_++;
    index_.emplace(view_of(entries[offset]), index);
    return index;
  }

 private:
  static Key view_of(const std::string& text) { return text; }
  static Key view_of(const std::filesystem::path& path) { return path.native(); }

  PoolSlots<T>& slots_;
  std::mutex mutex_;
  std::unordered_map<Key, std::uint32_t> index_;
  std::uint32_t size_;
};

using PathKey = std::basic_string_view<std::filesystem::path::value_type>;

Pool<std::string, std::string_view>& text_pool() {
  static auto* pool = new Pool<std::string, std::string_view>(text_slots, 1);
  return *pool;
}

Pool<std::filesystem::path, PathKey>& path_pool() {
  static auto* pool = new Pool<std::filesystem::path, PathKey>(path_slots, 1);
  return *pool;
}

}  // namespace

std::uint32_t intern_text(std::string_view text) {
  // A parser thread meets the same few texts (its router's address) over and
  // over: the last ones it interned spare it the shared mutex. Indices never
  // change, and this thread's own interning made each entry visible to it,
  // so a remembered index reads its text without the mutex. Plain numbers
  // only: a thread-local object with a destructor is not safe at thread exit
  // on every platform (MinGW's emulated TLS).
  thread_local std::uint32_t recent[4] = {};
  thread_local std::uint32_t next = 0;
  for (const std::uint32_t index : recent)
    if (index != 0 && text_slots[index] == text) return index;
  const std::uint32_t index =
      text_pool().intern(text, [&] { return std::string(text); });
  recent[next] = index;
  next = (next + 1) % 4;
  return index;
}

std::uint32_t intern_path(const std::filesystem::path& path) {
  return path_pool().intern(path.native(), [&] { return path; });
}

}  // namespace linkwacht::detail
