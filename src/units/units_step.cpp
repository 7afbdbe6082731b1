// units_step.cpp -- the per-step update of a unit and the behaviour dispatch.

#include "units/units_flight.h"
#include "units/units_sword.h"
#include "units_local.h"

namespace units {

namespace {

// Adapts a behaviour that returns int to the UnitBehaviour call shape; the behaviour's return
// value is dropped here.
template <auto Step>
void Run(world::GameWorld& world, UnitRecord& unit) {
  Step(world, unit);
}

}  // namespace

// Ranges are tested before the switch, so a type inside a range never reaches the single cases;
// for example kTypeMissilePrediction + 1 matches no range and reaches the missile case. Any value
// not listed falls to the static step.
UnitBehaviour SelectUnitBehaviour(int32_t typeValue) {
  if (typeValue >= kTypeAaGunFixed && typeValue <= kTypeAaGunFree) return Run<UpdateAaGunUnit>;
  if (typeValue >= kTypeAaMissileFixed && typeValue <= kTypeAaMissileFree) return Run<UpdateAaMissileUnit>;
  if (typeValue >= kTypeAaLaserFixed && typeValue <= kTypeAaLaserFree) return Run<UpdateAaLaserUnit>;
  if (typeValue >= kTypeMountedCannon && typeValue <= kTypeMountedItem) return Run<UpdateMountedUnit>;
  if (typeValue >= kTypeBall && typeValue <= kTypeBallEvil) return Run<UpdateBallUnit>;
  switch (typeValue) {
    case kTypeBallBeam:
      return Run<UpdateBallBeamUnit>;
    case kTypeBallLaser:
      return Run<UpdateBallLaserUnit>;
    case kTypeBallTarget:
      return Run<UpdateBallTargetUnit>;
    case kTypeDust:
      return Run<UpdateDustUnit>;
    case kTypePlane:
      return Run<UpdatePlaneUnit>;
    case kTypeVtol:
      return Run<UpdateVtolUnit>;
    case kTypeShip:
      return Run<UpdateShipUnit>;
    case kTypeVehicle:
      return Run<UpdateVehicleUnit>;
    case kTypeEffect:
      return Run<UpdateEffectUnit>;
    case kTypeToybox:
      return Run<UpdateToyboxUnit>;
    case kTypeRunway:
      return Run<UpdateRunwayUnit>;
    // A null behaviour makes UpdateUnit skip the behaviour call but still age the unit, apply a
    // pending state and run its life timer.
    case kTypeMountedNone:
    case kTypeSworder:  // a sword actor steps only as the local player
      return nullptr;
    case kTypeGun:
    case kTypeBeam:
    case kTypeGrenade:
      return Run<UpdateGunShotUnit>;
    case kTypeLaser:
      return Run<UpdateLaserUnit>;
    case kTypeMissile:
    case kTypeMissilePrediction:
    case kTypeMissilePrediction + 1:  // MISSILE_TORNADO
    case kTypeMissilePrediction + 2:  // MISSILE_HEAD
    case kTypeMissileFoot:
      return Run<UpdateMissileUnit>;
    case kTypeBomb:
    case kTypeBombNapalm:
    case kTypeBombNapalm + 1:  // BOMB_ECM
    case kTypeBombNapalm + 2:  // BOMB_ECM_E
    case kTypeBombEcmF:
      return Run<UpdateBombUnit>;
    default:
      // Types 0 to 3, OBJECT, FACILITY and values without a behaviour.
      return Run<UpdateStaticUnit>;
  }
}

// Only PLANE and SWORDER have a player step; a player unit of any other type gets no behaviour at
// all.
UnitBehaviour SelectPlayerBehaviour(int32_t typeValue) {
  if (typeValue == kTypePlane) return Run<UpdatePlayerPlane>;
  if (typeValue == kTypeSworder) return Run<UpdateSworder>;
  return nullptr;
}

// Returns 0 once the unit has ended, otherwise 1. The invulnerability countdown and the cached
// object world run even for a frozen unit, which then skips its behaviour, ageing, pending state
// and life timer.
int UpdateUnit(world::GameWorld& world, Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  // A unit with nothing to show has ended.
  if (!unit.model && !unit.surface) return 0;
  if (unit.invulnerableSteps != 0) unit.invulnerableSteps--;
  unit.CacheObjectWorld();
  if (unit.flags & kUnitFrozen) return 1;

  int32_t typeValue = unit.type ? unit.type->typeValue : 0;
  // A REMOTE unit is stepped as an ordinary unit even with PLAYER set: the
  // player step belongs to the peer that owns it.
  if ((unit.flags & (kUnitPlayer | kUnitRemote)) == kUnitPlayer) {
    if (UnitBehaviour behaviour = SelectPlayerBehaviour(typeValue)) behaviour(world, unit);
  } else {
    AutoSelectTarget(world, unit);
    if (UnitBehaviour behaviour = SelectUnitBehaviour(typeValue)) behaviour(world, unit);
  }

  // The age rises before a pending state is applied, so a unit whose request lands this step
  // starts the next step at age 0.
  UnitAge(unit)++;
  if (unit.pendingFlag) {
    unit.pendingFlag = 0;
    unit.state = unit.pendingState;
    UnitAge(unit) = 0;
  }
  // A timer at 0 or below never expires; a timer of 3 counts 2, 1, 0 and ends the unit on its
  // third step.
  if (unit.lifeTimer > 0 && --unit.lifeTimer == 0) {
    unit.ReleaseObject();
    ResetUnit(unit);
    return 0;
  }
  return 1;
}

// The change waits until the end of the next UpdateUnit step, and the old state is returned. A
// second request before then replaces the first.
int32_t RequestUnitState(Unit& unitShared, int32_t state) {
  UnitRecord& unit = Record(unitShared);
  unit.pendingState = state;
  unit.pendingFlag = 1;
  return unit.state;
}

// Takes effect at once. Writing pendingState as well makes any request still flagged apply this
// same state. A negative steps leaves the age as it is.
int32_t SetUnitState(Unit& unitShared, int32_t state, int32_t steps) {
  UnitRecord& unit = Record(unitShared);
  int32_t old = unit.state;
  unit.state = unit.pendingState = state;
  if (steps >= 0) UnitAge(unit) = steps;
  return old;
}

// Fills the first empty slot and returns its index, or -1 when all kUnitAttachments slots are
// taken.
int AttachToUnit(Unit& unitShared, Unit* attachedShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* attached = Record(attachedShared);
  for (int i = 0; i < kUnitAttachments; i++) {
    if (unit.attachments[i]) continue;
    unit.attachments[i] = attached;
    unit.attachmentVectors[i] = {0, 0.01f, 0};
    return i;
  }
  return -1;
}

// Returns the previous parent; the object is re-parented along with the record.
Unit* SetUnitParent(Unit& unitShared, Unit* parentShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* parent = Record(parentShared);
  UnitRecord* old = unit.parent;
  unit.parent = parent;
  unit.SetObjectParent(parent);
  return old;
}

Unit* SetUnitMaster(Unit& unitShared, Unit* masterShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* master = Record(masterShared);
  UnitRecord* old = unit.master;
  unit.master = master;
  // Which life of the master's pooled record this is: once that record is
  // released (reset, perhaps handed to another unit) its serial moves on.
  unit.masterSerial = master ? master->spawnSerial : 0;
  return old;
}

// False when there is no master; otherwise true once the master's record has moved to a later
// life.
bool IsMasterGone(const UnitRecord& unit) {
  const UnitRecord* master = unit.master;
  return master && master->spawnSerial != unit.masterSerial;
}

}  // namespace units
