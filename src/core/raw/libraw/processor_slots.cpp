// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/raw/libraw/processor_slots.h"

#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define BRIVANTO_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define BRIVANTO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define BRIVANTO_POISON(p, n) ((void)(p), (void)(n))
#define BRIVANTO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace brivanto::raw::detail {

namespace {

constexpr std::align_val_t kAlign{alignof(LibRaw) > 64 ? alignof(LibRaw) : 64};
// Idle slots kept for reuse; more concurrent calls than this allocate and
// free their storage as usual.
constexpr std::size_t kMaxIdle = 8;

class Slots {
 public:
  void* take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        void* p = idle_.back();
        idle_.pop_back();
        BRIVANTO_UNPOISON(p, sizeof(LibRaw));
        return p;
      }
    }
    return ::operator new(sizeof(LibRaw), kAlign);
  }

  void give(void* p) noexcept {
    {
      std::lock_guard lock(mu_);
      if (idle_.size() < kMaxIdle) {
        // Idle storage is poisoned so that a stray use of a destroyed
        // processor still shows up under AddressSanitizer.
        BRIVANTO_POISON(p, sizeof(LibRaw));
        idle_.push_back(p);
        return;
      }
    }
    ::operator delete(p, kAlign);
  }

 private:
  std::mutex mu_;
  std::vector<void*> idle_ = reserved();  // guarded by mu_

  static std::vector<void*> reserved() {
    std::vector<void*> v;
    v.reserve(kMaxIdle);  // give() never allocates
    return v;
  }
};

// Never destroyed: a call still running on another thread while the
// process exits must find it intact. Idle slots stay reachable from it.
Slots& slots() {
  static Slots* instance = new Slots();
  return *instance;
}

}  // namespace

PooledProcessor::PooledProcessor() : storage_(slots().take()), processor_(nullptr) {
  try {
    processor_ = new (storage_) LibRaw(0);
    // LibRaw's default prints "<file>: Unexpected end of file" on standard
    // error; the failure reaches the caller as a return code anyway.
    processor_->set_dataerror_handler([](void*, const char*, const int) {}, nullptr);
  } catch (...) {
    slots().give(storage_);
    throw;
  }
}

PooledProcessor::~PooledProcessor() {
  processor_->~LibRaw();
  slots().give(storage_);
}

}  // namespace brivanto::raw::detail
