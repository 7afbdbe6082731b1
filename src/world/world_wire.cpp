// world_wire.cpp -- the game messages' field tables (core's writer and
// reader walk them).

#include "world_wire.h"

#include <iterator>

namespace world {

namespace {

using core::WireField;

// Rows go on the wire in this order, and their widths add to 92 bytes: seven integers take 24, the
// position 12, angles and scale 6 each, the two texts 16 each, velocity 6, moment 3, throttle 1
// and score 2. A scaled value goes as value times scale plus bias. So an angle of 1.5708 radians
// goes as 15708, and a scale of 1.25 goes as 125 - 100 = 25.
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

// The type index takes 2 bytes, and two more bytes with no field follow it, bringing the record to
// 36.
constexpr WireField kShotFields[] = {
    WIRE_INT(ShotWire, networkId, 4),    WIRE_INT(ShotWire, shooterId, 4), WIRE_FLOATS(ShotWire, position, 3),
    WIRE_FLOATS(ShotWire, direction, 3), WIRE_INT(ShotWire, typeIndex, 2), WIRE_ZERO(2),
};

// A sprite's scale has no bias, unlike a unit's, so 1 goes as 100. Colour channels of 0..1 go as
// 0..255.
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

// Each table's summed row widths must equal the byte count the header gives its record. A row
// added or resized without changing that constant stops the build.
static_assert(core::WireTableBytes(kUnitStateFields, std::size(kUnitStateFields)) == kUnitStateBytes);
static_assert(core::WireTableBytes(kShotFields, std::size(kShotFields)) == kShotBytes);
static_assert(core::WireTableBytes(kSpriteFields, std::size(kSpriteFields)) == kSpriteBytes);
static_assert(core::WireTableBytes(kLossFields, std::size(kLossFields)) == kLossBytes);
static_assert(core::WireTableBytes(kPlayerDataFields, std::size(kPlayerDataFields)) == kPlayerDataBytes);
static_assert(core::WireTableBytes(kDeletionFields, std::size(kDeletionFields)) == kDeletionBytes);

}  // namespace

const WireTable kUnitStateWire = core::MakeWireTable(kUnitStateFields);
const WireTable kShotWire = core::MakeWireTable(kShotFields);
const WireTable kSpriteWire = core::MakeWireTable(kSpriteFields);
const WireTable kLossWire = core::MakeWireTable(kLossFields);
const WireTable kPlayerDataWire = core::MakeWireTable(kPlayerDataFields);
const WireTable kDeletionWire = core::MakeWireTable(kDeletionFields);

}  // namespace world
