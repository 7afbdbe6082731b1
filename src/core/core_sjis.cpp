// core_sjis.cpp -- Shift-JIS lead bytes and the converted forms of the
// engine's Japanese literals.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/core_public.h"

namespace core {

namespace {

// Converted literals, keyed by the literal's address: an open-addressed
// table read without a lock (every frame converts its texts again), written
// under the mutex the first time a literal is seen. A slot's text is
// published before its key, so a reader that sees the key sees the text.
// Texts are never removed, so the returned pointers stay valid for the
// program's life; past the table's share, literals go to a locked map.
struct LiteralCache {
  static constexpr size_t kSlots = 4096;  // a power of two, well above the engine's literals
  struct Slot {
    std::atomic<const char*> key{nullptr};
    std::atomic<const char*> text{nullptr};
  };
  Slot slots[kSlots];
  std::mutex mutex;
  size_t used = 0;
  std::deque<std::string> texts;                     // stable storage of the slots' texts
  std::unordered_map<const char*, std::string> more;  // literals past the table's share
};

// Never destroyed: owners torn down at exit still log converted texts.
LiteralCache& Cache() {
  static LiteralCache* cache = new LiteralCache;
  return *cache;
}

size_t FirstSlot(const char* literal) {
  const uintptr_t bits = reinterpret_cast<uintptr_t>(literal);
  return size_t((bits ^ (bits >> 12)) * 0x9E3779B97F4A7C15ull >> 52) & (LiteralCache::kSlots - 1);
}

// The converted text of a literal the table holds, or null.
const char* Find(LiteralCache& cache, const char* literal) {
  for (size_t i = FirstSlot(literal), n = 0; n < LiteralCache::kSlots; i = (i + 1) & (LiteralCache::kSlots - 1), n++) {
    const char* key = cache.slots[i].key.load(std::memory_order_acquire);
    if (key == literal) return cache.slots[i].text.load(std::memory_order_relaxed);
    if (!key) return nullptr;
  }
  return nullptr;
}

}  // namespace

int IsSjisLeadByte(int byte) {
  return ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFF)) ? 1 : 0;
}

const char* PathFileName(const char* path) {
  // A lead byte takes the next byte as its second only where that byte may
  // end a character: "表" (95 5C) is one character, while a "/" always
  // separates, whatever stands before it (the last byte of a UTF-8
  // character of this disk's names may look like a lead byte).
  auto trail = [](unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); };
  const char* name = path;
  for (const char* p = path; *p; p++) {
    if (IsSjisLeadByte(static_cast<unsigned char>(*p)) && trail(static_cast<unsigned char>(p[1]))) p++;
    else if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

const char* Sjis(const char* utf8Literal) {
  if (!utf8Literal) return "";
  LiteralCache& cache = Cache();
  if (const char* text = Find(cache, utf8Literal)) return text;
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (const char* text = Find(cache, utf8Literal)) return text;  // converted meanwhile
  if (cache.used >= LiteralCache::kSlots / 2) {
    auto it = cache.more.find(utf8Literal);
    if (it == cache.more.end()) it = cache.more.emplace(utf8Literal, platform::Utf8ToCp932(utf8Literal)).first;
    return it->second.c_str();
  }
  const char* text = cache.texts.emplace_back(platform::Utf8ToCp932(utf8Literal)).c_str();
  size_t i = FirstSlot(utf8Literal);
  while (cache.slots[i].key.load(std::memory_order_relaxed)) i = (i + 1) & (LiteralCache::kSlots - 1);
  cache.slots[i].text.store(text, std::memory_order_relaxed);
  cache.slots[i].key.store(utf8Literal, std::memory_order_release);
  cache.used++;
  return text;
}

}  // namespace core
