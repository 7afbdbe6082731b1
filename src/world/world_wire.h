// world_wire.h -- the game messages' fixed records as field tables. Each
// record is a plain struct of decoded values beside one table of rows
// {what, bytes, how, scale, bias}; WriteWireRecord and ReadWireRecord both
// walk the table, so the sender and the receiver cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core_public.h"
#include "render/render_public.h"
#include "world/world_recorder.h"

namespace world {

using platform::Vec3;

// A text field on the wire: 16 bytes, cut at 15 and NUL-padded.
constexpr int kWireTextBytes = 16;

using core::WireTable;
using core::ReadWireRecord;
using core::WriteWireRecord;

// A unit's state, sent by its owner every other step (kMsgUnitStates, in
// batches).
struct UnitStateWire {
  int32_t networkId = 0;
  int32_t targetId = 0;  // 0: none
  int32_t parentId = 0;  // 0: none
  int32_t step = 0;      // the sender's step counter
  int32_t state = 0;
  int32_t flags = 0;
  int32_t typeIndex = -1;
  Vec3 position{};
  Vec3 angles{};  // radians, in steps of 1/10000
  Vec3 scale{};   // in steps of 1/100 from 1
  char team[kWireTextBytes] = {};
  char label[kWireTextBytes] = {};
  Vec3 velocity{};     // per step, in steps of 1/1000
  Vec3 moment{};       // radians per step, in steps of 1/100
  float throttle = 0;  // in steps of 1/100
  int32_t score = 0;
};
extern const WireTable kUnitStateWire;
constexpr int kUnitStateBytes = 92;

// A shot another peer fired (kMsgGunShot, kMsgLaserShot).
struct ShotWire {
  int32_t networkId = 0;
  int32_t shooterId = 0;
  Vec3 position{};
  Vec3 direction{};  // the shot's velocity
  int32_t typeIndex = -1;
};
extern const WireTable kShotWire;
constexpr int kShotBytes = 36;

// A sprite another peer shows (kMsgSprites, in batches).
struct SpriteWire {
  int32_t networkId = 0;
  int32_t parentId = 0;
  int32_t flags = 0;
  int32_t typeIndex = -1;
  Vec3 position{};
  Vec3 angles{};  // radians, in steps of 1/10000
  Vec3 scale{};   // in steps of 1/100
  char team[kWireTextBytes] = {};
  float rect[4] = {};    // whole numbers
  float colour[4] = {};  // 0..1 in steps of 1/255
};
extern const WireTable kSpriteWire;
constexpr int kSpriteBytes = 72;

// A unit lost on its owner's peer (kMsgLoss).
struct LossWire {
  int32_t victimId = 0;
  int32_t killerId = -1;  // -1: none
  int32_t cause = 0;      // < 0: no text
};
extern const WireTable kLossWire;
constexpr int kLossBytes = 12;

// One peer's row of the shared data table (kMsgPlayerData).
struct PlayerDataWire {
  int32_t sender = 0;
  int32_t entries[NetworkDataTable::kColumns] = {};
};
extern const WireTable kPlayerDataWire;
constexpr int kPlayerDataBytes = 4 + 4 * NetworkDataTable::kColumns;

// A unit its owner deleted (kMsgUnitDeleted).
struct DeletionWire {
  int32_t networkId = 0;
};
extern const WireTable kDeletionWire;
constexpr int kDeletionBytes = 4;

}  // namespace world
