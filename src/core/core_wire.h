// core_wire.h -- fixed wire records as field tables. A record is a plain
// struct of decoded values beside one table of rows {what, bytes, how,
// scale, bias}; WriteWireRecord and ReadWireRecord both walk the table, so
// a record's sender and its receiver cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// How a row's values travel. Integers are little-endian two's complement and
// read back sign-extended.
enum class WireKind : uint8_t {
  kInt,         // an int32_t, its low `bytes` bytes (wraps)
  kIntClamped,  // an int32_t held to the field's range first
  kFloat,       // a float32 as its bits (4 bytes); a non-finite one spoils the read
  kScaled,      // a float times `scale`, truncated toward zero and held to the
                // field's range after `bias` is added; read as (wire - bias) / scale
  kText,        // a char[bytes], cut at bytes - 1 and NUL-padded
  kZero,        // `bytes` bytes of zero; skipped on reading
};

// One row: `count` values of one kind, laid out one after another in the
// record (a Vec3 is 3 floats) and on the wire.
struct WireField {
  const char* what;
  size_t offset;  // into the record struct
  WireKind kind;
  int bytes;  // per value on the wire
  int count;
  float scale;   // kScaled only
  int32_t bias;  // kScaled only: added to the scaled value on the wire
};

struct WireTable {
  const WireField* fields;
  int count;
  int bytes;  // the record's size on the wire
};

// Writes `record` (the struct the table describes) as table.bytes bytes.
void WriteWireRecord(const WireTable& table, const void* record, uint8_t* out);
// Reads table.bytes bytes into `record`; false when a float read is not
// finite (the record is filled all the same).
bool ReadWireRecord(const WireTable& table, const uint8_t* in, void* record);

// The wire size of a table's rows.
constexpr int WireTableBytes(const WireField* fields, int count) {
  int total = 0;
  for (int i = 0; i < count; i++) total += fields[i].bytes * fields[i].count;
  return total;
}

template <size_t N>
constexpr WireTable MakeWireTable(const WireField (&fields)[N]) {
  return WireTable{fields, int(N), WireTableBytes(fields, int(N))};
}

}  // namespace core

// Row makers: the member's offset and the value count come from the member.
// Int and float members are 4 bytes in the record whatever they take on the
// wire; a text member is a char array of the field's size.
#define WIRE_INT(Record, member, bytes) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kInt, bytes, 1, 1.0f, 0 }
#define WIRE_INT_CLAMPED(Record, member, bytes) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kIntClamped, bytes, 1, 1.0f, 0 }
#define WIRE_INTS(Record, member, bytes, count) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kInt, bytes, count, 1.0f, 0 }
#define WIRE_FLOATS(Record, member, count) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kFloat, 4, count, 1.0f, 0 }
#define WIRE_SCALED(Record, member, bytes, count, scale, bias) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kScaled, bytes, count, scale, bias }
#define WIRE_TEXT(Record, member) \
  core::WireField { #member, offsetof(Record, member), core::WireKind::kText, int(sizeof(Record::member)), 1, 1.0f, 0 }
#define WIRE_ZERO(bytes) \
  core::WireField { "", 0, core::WireKind::kZero, bytes, 1, 1.0f, 0 }
