// core_wire.cpp -- the one writer and the one reader that walk a wire
// record's field table.

#include "core/core_wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace core {

namespace {

// A float times a factor, truncated toward zero and held to [lo, hi]; a
// value outside the field is clamped, never wrapped, and NaN sends 0.
int32_t Quantise(float value, float factor, int32_t lo, int32_t hi) {
  // The product is clamped as a float, so a value far past the field never reaches the int32_t
  // cast.
  float v = value * factor;
  // NaN compares unequal to itself, so it is caught here; otherwise it would fail both range tests
  // below.
  if (!(v == v)) return 0;
  if (v <= float(lo)) return lo;
  if (v >= float(hi)) return hi;
  return int32_t(v);
}

// The range of a signed field of `bytes` bytes.
int32_t FieldLow(int bytes) { return bytes >= 4 ? INT32_MIN : -(int32_t(1) << (8 * bytes - 1)); }
// For fewer than 4 bytes the range is the signed one of that width, e.g. 2 bytes gives
// -32768..32767; 4 bytes is special-cased because 1 << 31 overflows int32_t.
int32_t FieldHigh(int bytes) { return bytes >= 4 ? INT32_MAX : (int32_t(1) << (8 * bytes - 1)) - 1; }

void PutInt(uint8_t* out, int bytes, int32_t v) {
  // Low byte first; bytes above `bytes` are dropped, so kInt wraps, e.g. -2 in 2 bytes is FE FF.
  for (int i = 0; i < bytes; i++) out[i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetInt(const uint8_t* in, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(in[i]) << (8 * i);
  // Trace for 2 bytes FE FF: v = 0xFFFE, sign = 0x8000, (v ^ sign) - sign = 0xFFFFFFFE, which is
  // -2.
  if (bytes < 4) {
    uint32_t sign = uint32_t(1) << (8 * bytes - 1);
    v = (v ^ sign) - sign;  // sign-extend
  }
  return int32_t(v);
}

}  // namespace

void WriteWireRecord(const WireTable& table, const void* record, uint8_t* out) {
  const uint8_t* base = static_cast<const uint8_t*>(record);
  for (int f = 0; f < table.count; f++) {
    const WireField& field = table.fields[f];
    // Each value sits 4 bytes apart in the record (at + 4 * i), whatever its wire width; `out`
    // advances by field.bytes per value.
    const uint8_t* at = base + field.offset;
    for (int i = 0; i < field.count; i++) {
      switch (field.kind) {
        case WireKind::kInt:
        case WireKind::kIntClamped: {
          int32_t v;
          std::memcpy(&v, at + 4 * i, 4);
          if (field.kind == WireKind::kIntClamped) v = std::clamp(v, FieldLow(field.bytes), FieldHigh(field.bytes));
          PutInt(out, field.bytes, v);
          break;
        }
        case WireKind::kFloat: {
          int32_t bits;
          std::memcpy(&bits, at + 4 * i, 4);
          PutInt(out, 4, bits);
          break;
        }
        case WireKind::kScaled: {
          float v;
          std::memcpy(&v, at + 4 * i, 4);
          // The limits are shifted down by the bias, so q + bias always lands in the field's
          // signed range.
          int32_t q = Quantise(v, field.scale, FieldLow(field.bytes) - field.bias, FieldHigh(field.bytes) - field.bias);
          PutInt(out, field.bytes, q + field.bias);
          break;
        }
        case WireKind::kText: {
          const char* text = reinterpret_cast<const char*>(at);
          // At most bytes - 1 characters are copied and the rest is zeroed, so the wire text
          // always ends in NUL.
          size_t n = strnlen(text, size_t(field.bytes - 1));
          std::memcpy(out, text, n);
          std::memset(out + n, 0, size_t(field.bytes) - n);
          break;
        }
        case WireKind::kZero:
          std::memset(out, 0, size_t(field.bytes));
          break;
      }
      out += field.bytes;
    }
  }
}

bool ReadWireRecord(const WireTable& table, const uint8_t* in, void* record) {
  uint8_t* base = static_cast<uint8_t*>(record);
  bool finite = true;
  for (int f = 0; f < table.count; f++) {
    const WireField& field = table.fields[f];
    uint8_t* at = base + field.offset;
    for (int i = 0; i < field.count; i++) {
      switch (field.kind) {
        case WireKind::kInt:
        case WireKind::kIntClamped: {
          int32_t v = GetInt(in, field.bytes);
          std::memcpy(at + 4 * i, &v, 4);
          break;
        }
        case WireKind::kFloat: {
          int32_t bits = GetInt(in, 4);
          float v;
          std::memcpy(&v, &bits, 4);
          if (!std::isfinite(v)) finite = false;
          std::memcpy(at + 4 * i, &v, 4);
          break;
        }
        case WireKind::kScaled: {
          float v = float(GetInt(in, field.bytes) - field.bias) / field.scale;
          std::memcpy(at + 4 * i, &v, 4);
          break;
        }
        case WireKind::kText:
          // The terminator is forced on receipt, whatever the sender put in the last byte.
          std::memcpy(at, in, size_t(field.bytes));
          at[field.bytes - 1] = 0;
          break;
        // Nothing is stored, but `in` still advances past these bytes below.
        case WireKind::kZero:
          break;
      }
      in += field.bytes;
    }
  }
  return finite;
}

}  // namespace core
