// units_record.h -- the whole unit record, private to the units: the shared
// block other floors see (units::Unit, units_services.h) followed by the
// units' own fields, grouped by lifetime. Included by src/units and tests only;
// other floors reach these fields through the unit operations.
#pragma once

#include <cstdint>

#include "units/units_services.h"

namespace units {

struct UnitRecord;

// The fields of one life of a pooled record: everything ResetUnit puts back
// by assigning a fresh UnitLife, so a field added here is reset with the
// rest. Event queues and targeting labels are freed with it.
struct UnitLife {
  // --- Motion and control ------------------------------------------------
  Vec3 control{};         // control inputs of behaviour and flight model
  float throttle = 0;     // fourth control input
  Vec3 velocity{};        // world units per step
  Vec3 moment{};          // angular velocity, radians per step
  float speedTarget = 0;  // set_speed_target
  float speedRate = 0;

  // --- State and hit points -----------------------------------------------
  int32_t pendingState = 0;  // taken at the end of this step when pendingFlag
  int32_t pendingFlag = 0;
  int32_t hp = 0;
  int32_t maxHp = 0;
  int32_t invulnerableSteps = 0;  // counts down once per step; no damage while > 0
  int32_t planeWord = 0;          // aircraft behaviour word
  int32_t engineRpm = 0;          // rpm x 10000
  int32_t controlWord = 0;        // flight-model word, 5..45

  // Extra velocity and rotation applied by the attitude step for `impulseSteps`.
  Vec3 impulseVelocity{};
  Vec3 impulseRotation{};
  int32_t impulseSteps = 0;

  // --- Links ----------------------------------------------------------------
  UnitRecord* parent = nullptr;  // branch parts, weapon children, carried units
  float landingRate = 0;         // 0..1, lowers the stall speed

  // --- Path --------------------------------------------------------------
  PathPoint* path = nullptr;  // path point being followed

  // --- Event queues (freed by reset) ---------------------------------------
  UnitEventQueue damageByQueue;  // (attacker id, amount); free entry: amount 0
  UnitEventQueue hitQueue;       // (victim id, amount); free entry: id 0
  UnitEventQueue killQueue;      // (victim id, 0); free entry: id 0

  // --- Type, level, owner ---------------------------------------------------
  int32_t worldValue = 0;  // a value of the world stored at placement
  UnitType* weaponTypes[kUnitWeaponSlots] = {};
  int32_t level = 0;             // LEVEL 1..10; -1 for a PLAYER unit
  int32_t lifeTimer = -1;        // steps before release; <= 0 none
  UnitRecord* master = nullptr;  // owner: the unit that fired or carries it
  uint32_t masterSerial = 0;     // the master's spawnSerial when it was set (SetUnitMaster)
  int32_t score = 0;             // 10 at placement, 0 at death

  // --- Trails -------------------------------------------------------------
  int32_t trailWord = 0;
  Vec3 trailPoints[4] = {};
  int32_t trailStates[4][4] = {};
  int32_t trailWords[4] = {};

  int32_t duckFlag = 0;  // both 1 at placement
  int32_t defensiveFlag = 0;
  int32_t importantFlag = 0;
  int32_t classPriority[4] = {};  // per target class: halve the distance score
  int32_t classIgnore[4] = {};    // per target class: never choose
  UnitText exclusiveLabel;        // AI targeting labels; freed by reset (unset)
  UnitText priorityLabel;
  UnitText ignoreLabel;

  // --- Weapons -------------------------------------------------------------
  int32_t currentWeaponSlot = 0;
  uint8_t weaponStops[kUnitWeaponSlots] = {};
  uint8_t gunStop = 0;
  float engineLimitLow = -1.0f;  // bounds of the player's throttle request
  float engineLimitHigh = 1.0f;
  UnitRecord* target = nullptr;
  UnitRecord* lastDamageSource = nullptr;  // the shot that last hurt it
  Vec3 aimPoint{};
  int32_t lockWord = 0;
  int32_t gunHeat = 0;
  int32_t gunBarrel = 0;  // 0..3
  int32_t gunCoolWord = 0;
  UnitRecord* weaponChildren[kUnitWeaponSlots][kUnitChildrenPerSlot] = {};
  int32_t ammo[kUnitWeaponSlots][3] = {};  // current, stock, max per slot
  uint32_t lastDamageSourceSerial = 0;     // the spawn serial of lastDamageSource

  // --- View and behaviour words ------------------------------------------
  float viewYaw = 0;
  float viewPitch = 0;
  float viewTurnWord = 0;
  int32_t targetCyclingWord = 0;
  Vec3 territory{};       // SetUnitTerritory's three values
  int32_t actorWord = 0;  // sword actor: jump hold count
  float actorTime = 0;    // sword actor: animation time
  // The goal the air, sea and ground behaviours steer toward. A field of its
  // own: kept in the first flight word it would overwrite the caution
  // counter there.
  Vec3 steeringPoint{};
  uint32_t flightWords[7] = {};  // see units_flight.h; [3] jamming level, [4] jamming flags
  float gearContactRate = 0;     // 0..1
  int32_t flightWord = 0;
  int32_t viewWord = 1;      // read by camera, HUD alarms, flight model, aiming
  int32_t damageLevel = 0;   // 0, 1 (< 60 %), 2 (< 40 %), 4 (< 20 %)
  int16_t damageByMark = 0;  // set to 60 at every append to the queue
  int16_t killMark = 0;
  int16_t hitMark = 0;
  int16_t missileWords[2] = {};
  int16_t launchTarget = -1;  // low 16 bits of the last launched weapon's target id
  int16_t aimingWords[2] = {-1, -1};
  uint32_t behaviourWords[16] = {};  // free words of the behaviours
  int32_t aimWord = 0;
  int32_t removalMark = 0;   // 1: the world releases the unit after the step
  int32_t soundChannel = 0;  // engine sound slot
  int32_t soundCopy = -1;    // playing copy of the engine sound

  // --- Seldom read: after the fields above --------------------------------
  // The world step reads the fields above of every unit, and each line it
  // touches is a miss; the attachment slots (five lines) are read only by
  // the units that have attachments, so they lie apart from those lines.
  UnitRecord* attachments[kUnitAttachments] = {};  // attached units: tires, parts (not owned)
  Vec3 attachmentVectors[kUnitAttachments] = {};   // (0, 0.01, 0) when a slot is filled
};

// The texts of a life: emptied by ResetUnit with their buffers kept, so a
// record reused from the pool does not allocate them again.
struct UnitTexts {
  UnitText label;
  UnitText group;        // placement group
  TeamText printedTeam;  // team shown to others
  UnitText pathLabel;    // the placement's PATH label

  void Clear() {
    label.Clear();
    group.Clear();
    printedTeam.Clear();
    pathLabel.Clear();
  }
};

// The whole record: the shared block, the fields of one life, its texts and
// what the record keeps for its whole life in the pool.
struct UnitRecord : Unit, UnitLife, UnitTexts {
  UnitRecord();
  ~UnitRecord() = default;
  // The unit's parent link, not the display object's own.
  using UnitLife::parent;

  // --- Kept for the record's life in the pool (ResetUnit leaves them) -------
  // Advanced by every reset: with the record's address it tells this life of
  // a pooled record from a later one in the same slot.
  uint32_t spawnSerial = 0;
  int32_t pathIndex = 0;  // index into the followed path
  Vec3 home{};            // placement point
  bool stored = false;    // made in a UnitRecordStore (DeleteUnit only destroys it)
};

// The record of a unit: every unit is made as one (NewUnit), so the one cast
// from the shared block is always sound.
inline UnitRecord& Record(Unit& unit) { return static_cast<UnitRecord&>(unit); }
inline const UnitRecord& Record(const Unit& unit) { return static_cast<const UnitRecord&>(unit); }
inline UnitRecord* Record(Unit* unit) { return static_cast<UnitRecord*>(unit); }
inline const UnitRecord* Record(const Unit* unit) { return static_cast<const UnitRecord*>(unit); }

// Behaviour word n (0..15) read and written as a signed integer.
inline int32_t& BehaviourInt(UnitRecord& unit, int n) { return reinterpret_cast<int32_t&>(unit.behaviourWords[n]); }

// The plain accessors of units_services.h, inline for the units' own records.
inline const char* GetUnitLabel(const UnitRecord& unit) { return unit.label.Get(); }
inline const char* GetUnitGroup(const UnitRecord& unit) { return unit.group.Get(); }
inline const char* GetUnitPrintedTeam(const UnitRecord& unit) { return unit.printedTeam.Get(); }
inline const char* GetUnitPathLabel(const UnitRecord& unit) { return unit.pathLabel.Get(); }
inline UnitRecord* GetUnitMaster(const UnitRecord& unit) { return unit.master; }
inline UnitRecord* GetUnitParent(const UnitRecord& unit) { return unit.parent; }
inline PathPoint* GetUnitPath(const UnitRecord& unit) { return unit.path; }
inline float GetUnitControlExtra(const UnitRecord& unit) { return unit.throttle; }
inline void SetUnitControlExtra(UnitRecord& unit, float throttle) { unit.throttle = throttle; }
inline void SetUnitVelocity(UnitRecord& unit, const Vec3& v) { unit.velocity = v; }
inline void SetUnitMoment(UnitRecord& unit, const Vec3& v) { unit.moment = v; }
inline void SetUnitControl(UnitRecord& unit, const Vec3& v) { unit.control = v; }
inline bool IsUnitBlinded(const UnitRecord& unit) {
  return unit.flightWords[3] != 0 && (unit.flightWords[4] & kJamBlind) != 0;
}

}  // namespace units
