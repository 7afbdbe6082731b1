// core_hash.h -- a fingerprint of state by its bits (64-bit FNV-1a), for
// runs and builds that must step alike to compare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

struct StateHash {
  uint64_t value = 1469598103934665603ull;

  void Mix(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; i++) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Mix(const T& v) {
    Mix(&v, sizeof v);
  }
};

}  // namespace core
