// world_wire.cpp -- the game messages' field tables and the one writer and
// one reader that walk them.

#include "world_wire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace world {

namespace {

// A float times a factor, truncated toward zero and held to [lo, hi]; a
// value outside the field is clamped, never wrapped, and NaN sends 0.
int32_t Quantise(float value, float factor, int32_t lo, int32_t hi) {
  float v = value * factor;
  if (!(v == v)) return 0;
  if (v <= float(lo)) return lo;
  if (v >= float(hi)) return hi;
  return int32_t(v);
}

// The range of a signed field of `bytes` bytes.
int32_t FieldLow(int bytes) { return bytes >= 4 ? INT32_MIN : -(int32_t(1) << (8 * bytes - 1)); }
int32_t FieldHigh(int bytes) { return bytes >= 4 ? INT32_MAX : (int32_t(1) << (8 * bytes - 1)) - 1; }

void PutInt(uint8_t* out, int bytes, int32_t v) {
  for (int i = 0; i < bytes; i++) out[i] = uint8_t(uint32_t(v) >> (8 * i));
}

int32_t GetInt(const uint8_t* in, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; i++) v |= uint32_t(in[i]) << (8 * i);
  if (bytes < 4) {
    uint32_t sign = uint32_t(1) << (8 * bytes - 1);
    v = (v ^ sign) - sign;  // sign-extend
  }
  return int32_t(v);
}

constexpr int TableBytes(const WireField* fields, int count) {
  int total = 0;
  for (int i = 0; i < count; i++) total += fields[i].bytes * fields[i].count;
  return total;
}

// Row makers: the member's offset and the value count come from the member.
#define WIRE_INT(Record, member, bytes) \
  WireField { #member, offsetof(Record, member), WireKind::kInt, bytes, 1, 1.0f, 0 }
#define WIRE_INT_CLAMPED(Record, member, bytes) \
  WireField { #member, offsetof(Record, member), WireKind::kIntClamped, bytes, 1, 1.0f, 0 }
#define WIRE_INTS(Record, member, bytes, count) \
  WireField { #member, offsetof(Record, member), WireKind::kInt, bytes, count, 1.0f, 0 }
#define WIRE_FLOATS(Record, member, count) \
  WireField { #member, offsetof(Record, member), WireKind::kFloat, 4, count, 1.0f, 0 }
#define WIRE_SCALED(Record, member, bytes, count, scale, bias) \
  WireField { #member, offsetof(Record, member), WireKind::kScaled, bytes, count, scale, bias }
#define WIRE_TEXT(Record, member) \
  WireField { #member, offsetof(Record, member), WireKind::kText, kWireTextBytes, 1, 1.0f, 0 }
#define WIRE_ZERO(bytes) \
  WireField { "", 0, WireKind::kZero, bytes, 1, 1.0f, 0 }

constexpr WireField kUnitStateFields[] = {
    WIRE_INT(UnitStateWire, networkId, 4),
    WIRE_INT(UnitStateWire, targetId, 4),
    WIRE_INT(UnitStateWire, parentId, 4),
    WIRE_INT(UnitStateWire, step, 2),
    WIRE_INT(UnitStateWire, state, 2),
    WIRE_INT(UnitStateWire, flags, 4),
    WIRE_INT(UnitStateWire, typeIndex, 4),
    WIRE_FLOATS(UnitStateWire, position, 3),
    WIRE_SCALED(UnitStateWire, angles, 2, 3, 10000.0f, 0),
    // The scale goes as its difference from 1, so 1 is 0 on the wire.
    WIRE_SCALED(UnitStateWire, scale, 2, 3, 100.0f, -100),
    WIRE_TEXT(UnitStateWire, team),
    WIRE_TEXT(UnitStateWire, label),
    WIRE_SCALED(UnitStateWire, velocity, 2, 3, 1000.0f, 0),
    WIRE_SCALED(UnitStateWire, moment, 1, 3, 100.0f, 0),
    WIRE_SCALED(UnitStateWire, throttle, 1, 1, 100.0f, 0),
    WIRE_INT_CLAMPED(UnitStateWire, score, 2),
};

constexpr WireField kShotFields[] = {
    WIRE_INT(ShotWire, networkId, 4),    WIRE_INT(ShotWire, shooterId, 4), WIRE_FLOATS(ShotWire, position, 3),
    WIRE_FLOATS(ShotWire, direction, 3), WIRE_INT(ShotWire, typeIndex, 2), WIRE_ZERO(2),
};

constexpr WireField kSpriteFields[] = {
    WIRE_INT(SpriteWire, networkId, 4),
    WIRE_INT(SpriteWire, parentId, 4),
    WIRE_INT(SpriteWire, flags, 4),
    WIRE_INT(SpriteWire, typeIndex, 4),
    WIRE_FLOATS(SpriteWire, position, 3),
    WIRE_SCALED(SpriteWire, angles, 2, 3, 10000.0f, 0),
    WIRE_SCALED(SpriteWire, scale, 2, 3, 100.0f, 0),
    WIRE_TEXT(SpriteWire, team),
    WIRE_SCALED(SpriteWire, rect, 2, 4, 1.0f, 0),
    WIRE_SCALED(SpriteWire, colour, 2, 4, 255.0f, 0),
};

constexpr WireField kLossFields[] = {
    WIRE_INT(LossWire, victimId, 4),
    WIRE_INT(LossWire, killerId, 4),
    WIRE_INT(LossWire, cause, 4),
};

constexpr WireField kPlayerDataFields[] = {
    WIRE_INT(PlayerDataWire, sender, 4),
    WIRE_INTS(PlayerDataWire, entries, 4, NetworkDataTable::kColumns),
};

constexpr WireField kDeletionFields[] = {
    WIRE_INT(DeletionWire, networkId, 4),
};

#undef WIRE_INT
#undef WIRE_INT_CLAMPED
#undef WIRE_INTS
#undef WIRE_FLOATS
#undef WIRE_SCALED
#undef WIRE_TEXT
#undef WIRE_ZERO

template <size_t N>
constexpr WireTable MakeTable(const WireField (&fields)[N]) {
  return WireTable{fields, int(N), TableBytes(fields, int(N))};
}

static_assert(TableBytes(kUnitStateFields, std::size(kUnitStateFields)) == kUnitStateBytes);
static_assert(TableBytes(kShotFields, std::size(kShotFields)) == kShotBytes);
static_assert(TableBytes(kSpriteFields, std::size(kSpriteFields)) == kSpriteBytes);
static_assert(TableBytes(kLossFields, std::size(kLossFields)) == kLossBytes);
static_assert(TableBytes(kPlayerDataFields, std::size(kPlayerDataFields)) == kPlayerDataBytes);
static_assert(TableBytes(kDeletionFields, std::size(kDeletionFields)) == kDeletionBytes);

}  // namespace

const WireTable kUnitStateWire = MakeTable(kUnitStateFields);
const WireTable kShotWire = MakeTable(kShotFields);
const WireTable kSpriteWire = MakeTable(kSpriteFields);
const WireTable kLossWire = MakeTable(kLossFields);
const WireTable kPlayerDataWire = MakeTable(kPlayerDataFields);
const WireTable kDeletionWire = MakeTable(kDeletionFields);

void WriteWireRecord(const WireTable& table, const void* record, uint8_t* out) {
  const uint8_t* base = static_cast<const uint8_t*>(record);
  for (int f = 0; f < table.count; f++) {
    const WireField& field = table.fields[f];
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
          int32_t q = Quantise(v, field.scale, FieldLow(field.bytes) - field.bias, FieldHigh(field.bytes) - field.bias);
          PutInt(out, field.bytes, q + field.bias);
          break;
        }
        case WireKind::kText: {
          const char* text = reinterpret_cast<const char*>(at);
          size_t n = strnlen(text, size_t(kWireTextBytes - 1));
          std::memcpy(out, text, n);
          std::memset(out + n, 0, size_t(kWireTextBytes) - n);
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
          std::memcpy(at, in, size_t(kWireTextBytes));
          at[kWireTextBytes - 1] = 0;
          break;
        case WireKind::kZero:
          break;
      }
      in += field.bytes;
    }
  }
  return finite;
}

}  // namespace world
