// world_wire_test.cpp -- the game messages' field tables: the bytes of known
// records, every record read back within its fields' steps, values outside
// a field clamped rather than wrapped, and texts cut to their field.

#include "world/world_wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using world::Vec3;

// The buffer starts filled with 0xEE and is sized by the table's byte count, so any byte the
// writer fails to set stays 0xEE and breaks the byte-for-byte comparisons below.
std::vector<uint8_t> Write(const world::WireTable& table, const void* record) {
  std::vector<uint8_t> out(size_t(table.bytes), 0xEE);
  world::WriteWireRecord(table, record, out.data());
  return out;
}

// The field is zeroed first, then at most its full size is copied, so a text as long as the field
// leaves no terminator; the writer must cut it itself.
void SetText(char (&field)[world::kWireTextBytes], const char* text) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, text, std::min(std::strlen(text), sizeof field));
}

// A unit state with every kind of field, some past their ranges.
world::UnitStateWire KnownUnitState() {
  world::UnitStateWire s;
  s.networkId = 0x02000007;
  s.targetId = 0x01000003;
  s.parentId = 0;
  // 70001 - 65536 = 4465 = 0x1171, which appears as the bytes 0x71 0x11 in the expected record.
  s.step = 70001;  // wraps in 16 bits
  s.state = 801;
  s.flags = int32_t(0x80000041u);
  s.typeIndex = 5;
  s.position = Vec3{1.5f, -2000.25f, 3e5f};
  // Angles go as ten-thousandths in 16 bits, truncated: 0.7854f gives 7853 (0x1EAD), and 4.0 gives
  // 40000, which is clamped to 32767 (0x7FFF).
  s.angles = Vec3{0.7854f, -3.1416f, 4.0f};  // the last beyond 16 bits: clamped
  // Scale goes as hundredths of its distance from 1: 1.0 gives 0, 0.25 gives -75 (0xFFB5), and 400
  // gives 39900, which is clamped to 0x7FFF.
  s.scale = Vec3{1.0f, 0.25f, 400.0f};
  SetText(s.team, "BLUE");
  SetText(s.label, "a label longer t");  // all 16 bytes: cut to 15
  // Velocity goes as thousandths in 16 bits: 1.2345 gives 1234 (0x04D2), -40 is clamped to -32768,
  // and 0.0004 truncates to 0.
  s.velocity = Vec3{1.2345f, -40.0f, 0.0004f};
  // Moment takes one signed byte a component: 0.05 gives 5, -2.0 is clamped to -128 (0x80), and
  // 0.999 truncates to 99 (0x63).
  s.moment = Vec3{0.05f, -2.0f, 0.999f};
  s.throttle = -0.5f;
  s.score = 40000;  // clamped to 32767
  return s;
}

TEST(WireTables, KnownRecordsKeepTheirBytes) {
  world::UnitStateWire state = KnownUnitState();
  // The record is 92 bytes. It holds the three ids, the 16-bit step and state, the flags and the
  // type index, then the raw position floats and the scaled fields. The team and label take 16
  // bytes each, and the label is cut to 15 bytes plus a zero. The one-byte throttle (-50 = 0xCE)
  // and the clamped score end it.
  const std::vector<uint8_t> stateBytes = {
      0x07, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  //
      0x71, 0x11, 0x21, 0x03, 0x41, 0x00, 0x00, 0x80, 0x05, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0xc0, 0x3f, 0x00, 0x08, 0xfa, 0xc4, 0x00, 0x7c, 0x92, 0x48,  //
      0xad, 0x1e, 0x49, 0x85, 0xff, 0x7f, 0x00, 0x00, 0xb5, 0xff, 0xff, 0x7f,  //
      0x42, 0x4c, 0x55, 0x45, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
      0x00, 0x00, 0x00, 0x00, 0x61, 0x20, 0x6c, 0x61, 0x62, 0x65, 0x6c, 0x20,  //
      0x6c, 0x6f, 0x6e, 0x67, 0x65, 0x72, 0x20, 0x00, 0xd2, 0x04, 0x00, 0x80,  //
      0x00, 0x00, 0x05, 0x80, 0x63, 0xce, 0xff, 0x7f,
  };
  EXPECT_EQ(Write(world::kUnitStateWire, &state), stateBytes);

  world::ShotWire shot;
  shot.networkId = 0x02000009;
  shot.shooterId = 0x02000007;
  shot.position = Vec3{1, 2, -3.5f};
  shot.direction = Vec3{0.25f, 0, -9};
  shot.typeIndex = 12;
  // Every field of a shot is a raw 32-bit little-endian value, so 1.0f appears as 00 00 80 3F.
  const std::vector<uint8_t> shotBytes = {
      0x09, 0x00, 0x00, 0x02, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80, 0x3f,  //
      0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x60, 0xc0, 0x00, 0x00, 0x80, 0x3e,  //
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xc1, 0x0c, 0x00, 0x00, 0x00,
  };
  EXPECT_EQ(Write(world::kShotWire, &shot), shotBytes);

  world::LossWire loss{0x01000002, -1, 7};
  const std::vector<uint8_t> lossBytes = {0x02, 0x00, 0x00, 0x01, 0xff, 0xff, 0xff, 0xff, 0x07, 0x00, 0x00, 0x00};
  EXPECT_EQ(Write(world::kLossWire, &loss), lossBytes);
}

// Every scaled value comes back within one step of its scale (values inside
// the field's range); whole numbers, floats and texts come back as they went.
TEST(WireTables, RecordsReadBackWithinTheirSteps) {
  world::UnitStateWire sent = KnownUnitState();
  sent.step = -7;
  sent.angles = Vec3{0.7854f, -3.1416f, 1.0f};
  sent.scale = Vec3{1.0f, 0.25f, 300.0f};
  sent.velocity.y = -30.0f;
  sent.moment.y = -1.2f;
  sent.score = -1234;
  SetText(sent.label, "short");
  std::vector<uint8_t> bytes = Write(world::kUnitStateWire, &sent);
  world::UnitStateWire got;
  ASSERT_TRUE(world::ReadWireRecord(world::kUnitStateWire, bytes.data(), &got));
  EXPECT_EQ(got.networkId, sent.networkId);
  EXPECT_EQ(got.targetId, sent.targetId);
  EXPECT_EQ(got.parentId, sent.parentId);
  EXPECT_EQ(got.step, -7);
  EXPECT_EQ(got.state, sent.state);
  EXPECT_EQ(got.flags, sent.flags);
  EXPECT_EQ(got.typeIndex, sent.typeIndex);
  EXPECT_EQ(got.score, -1234);
  EXPECT_STREQ(got.team, "BLUE");
  EXPECT_STREQ(got.label, "short");
  struct Scaled {
    const char* what;
    Vec3 sent, got;
    float step;
  };
  // A step of 0 means the field travels as a raw float and must come back exact.
  const Scaled rows[] = {
      {"position", sent.position, got.position, 0.0f},
      {"angles", sent.angles, got.angles, 1 / 10000.0f},
      {"scale", sent.scale, got.scale, 1 / 100.0f},
      {"velocity", sent.velocity, got.velocity, 1 / 1000.0f},
      {"moment", sent.moment, got.moment, 1 / 100.0f},
      {"throttle", Vec3{sent.throttle, 0, 0}, Vec3{got.throttle, 0, 0}, 1 / 100.0f},
  };
  for (const Scaled& row : rows) {
    SCOPED_TRACE(row.what);
    // Truncation toward zero: never further than one step, never past zero.
    EXPECT_LE(std::fabs(row.got.x - row.sent.x), row.step * 1.001f);
    EXPECT_LE(std::fabs(row.got.y - row.sent.y), row.step * 1.001f);
    EXPECT_LE(std::fabs(row.got.z - row.sent.z), row.step * 1.001f);
    // Only x is checked for never growing past the sent value in size, which is the mark of
    // truncation toward zero.
    EXPECT_LE(std::fabs(row.got.x), std::fabs(row.sent.x) + 1e-6f);
  }
  // A field past its range arrives at the range's end, with its sign.
  sent.velocity.y = -40.0f;
  sent.moment.y = -2.0f;
  sent.scale.z = 400.0f;
  bytes = Write(world::kUnitStateWire, &sent);
  ASSERT_TRUE(world::ReadWireRecord(world::kUnitStateWire, bytes.data(), &got));
  // -40 was clamped to -32768 thousandths, which reads back as -32.768.
  EXPECT_FLOAT_EQ(got.velocity.y, -32.768f);
  EXPECT_FLOAT_EQ(got.moment.y, -1.28f);
  // The 16-bit maximum 32767 hundredths is added to the scale's base of 1, giving 1 + 327.67.
  EXPECT_FLOAT_EQ(got.scale.z, 328.67f);

  world::SpriteWire sprite;
  sprite.networkId = 0x01000004;
  sprite.parentId = 0x01000001;
  sprite.flags = 0x41;
  sprite.typeIndex = 3;
  sprite.position = Vec3{-1, 2, 3};
  sprite.angles = Vec3{0.5f, -0.5f, 0};
  sprite.scale = Vec3{2, 0.5f, 1};
  SetText(sprite.team, "RED");
  const float rect[4] = {-10, 20, 640, 480}, colour[4] = {1, 0.5f, 0, 0.25f};
  std::memcpy(sprite.rect, rect, sizeof rect);
  std::memcpy(sprite.colour, colour, sizeof colour);
  bytes = Write(world::kSpriteWire, &sprite);
  world::SpriteWire back;
  ASSERT_TRUE(world::ReadWireRecord(world::kSpriteWire, bytes.data(), &back));
  EXPECT_EQ(back.networkId, sprite.networkId);
  EXPECT_EQ(back.parentId, sprite.parentId);
  EXPECT_EQ(back.flags, sprite.flags);
  EXPECT_EQ(back.typeIndex, sprite.typeIndex);
  EXPECT_STREQ(back.team, "RED");
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR((&back.angles.x)[i], (&sprite.angles.x)[i], 1 / 10000.0f);
    EXPECT_NEAR((&back.scale.x)[i], (&sprite.scale.x)[i], 1 / 100.0f);
  }
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(back.rect[i], rect[i]);
    // The rectangle travels exact, while each colour channel may come back off by up to 1/255.
    EXPECT_NEAR(back.colour[i], colour[i], 1 / 255.0f);
  }

  world::PlayerDataWire data;
  data.sender = 3;
  for (int c = 0; c < world::NetworkDataTable::kColumns; c++) data.entries[c] = c * 1000 - 2;
  bytes = Write(world::kPlayerDataWire, &data);
  ASSERT_EQ(int(bytes.size()), world::kPlayerDataBytes);
  world::PlayerDataWire dataBack;
  ASSERT_TRUE(world::ReadWireRecord(world::kPlayerDataWire, bytes.data(), &dataBack));
  EXPECT_EQ(dataBack.sender, 3);
  for (int c = 0; c < world::NetworkDataTable::kColumns; c++) EXPECT_EQ(dataBack.entries[c], c * 1000 - 2);
}

TEST(WireTables, ANonFiniteFloatSpoilsTheRead) {
  world::ShotWire shot;
  // A NaN in a raw float field is written through unchanged, and the read then rejects the whole
  // record.
  shot.direction = Vec3{0, NAN, 0};
  std::vector<uint8_t> bytes = Write(world::kShotWire, &shot);
  world::ShotWire back;
  EXPECT_FALSE(world::ReadWireRecord(world::kShotWire, bytes.data(), &back));
  // A NaN in a scaled field goes as 0 and reads back whole.
  world::UnitStateWire state = KnownUnitState();
  // A scaled field cannot carry a NaN, so it is sent as 0 and the record still reads back.
  state.velocity.x = NAN;
  bytes = Write(world::kUnitStateWire, &state);
  world::UnitStateWire stateBack;
  EXPECT_TRUE(world::ReadWireRecord(world::kUnitStateWire, bytes.data(), &stateBack));
  EXPECT_EQ(stateBack.velocity.x, 0.0f);
}

}  // namespace
