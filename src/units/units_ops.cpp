// units_ops.cpp -- unit operations: branch roots and hit points, motion,
// texts and label paths, the event queues, wing deflection and view axes.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "sound/sound_public.h"
#include "units_local.h"

namespace units {

namespace {

// A BRANCH chain longer than this is a parent loop made by mistake; the walk
// stops rather than spin.
constexpr int kMaxChainLength = 4096;

// Each Record* call below sets the matching mark (damageByMark, hitMark, killMark) to this many
// steps, and ReadUnitCockpit hands the three marks out as notices.
constexpr int16_t kEventMarkSteps = 60;
// The capacity a queue gets on its first append; after that each full queue doubles, so 16, 32, 64
// and on.
constexpr int32_t kQueueFirstEntries = 16;

// A unit with this attribute counts as a part of its parent, so GetUnitRoot climbs past it and
// RecordDamageBy credits its parent chain instead.
bool HasBranch(const UnitRecord* unit) { return unit->type && (unit->type->attributes & kAttrBranch); }

// Entries waiting in a queue: contiguous from the start up to the first free
// one (amount 0 in the damage-by queue, unit id 0 in the others).
int CountQueued(const UnitEventQueue& queue, bool freeByAmount) {
  int n = 0;
  // The queue has no stored length: the count is found by scanning, and a queue with no entries
  // yet (capacity 0) counts as empty.
  while (n < queue.capacity) {
    const UnitEvent& e = queue.entries[n];
    if (freeByAmount ? e.amount == 0 : e.unitId == 0) break;
    n++;
  }
  return n;
}

void AppendEvent(UnitEventQueue& queue, bool freeByAmount, UnitEvent event) {
  // The new event goes into the first free entry, so in the damage-by queue an event with amount 0
  // would itself read as free and end the queue; RecordDamageBy drops such events before they get
  // here.
  int n = CountQueued(queue, freeByAmount);
  if (n == queue.capacity) {
    // Growth happens only when every entry is in use; the old entries are copied over in order,
    // and the rest of the new array stays free.
    int32_t grown = queue.capacity ? queue.capacity * 2 : kQueueFirstEntries;
    auto entries = std::make_unique<UnitEvent[]>(grown);  // zeroed: every entry free
    if (queue.capacity) std::memcpy(entries.get(), queue.entries.get(), sizeof(UnitEvent) * queue.capacity);
    queue.entries = std::move(entries);
    queue.capacity = grown;
  }
  queue.entries[n] = event;
}

// Returns how many entries were waiting before any pop, and copies the oldest into out. Example:
// three queued with pop set gives 3, entries 1 and 2 move down to 0 and 1, and entry 2 is cleared
// to free. With nothing queued, out gets a zeroed event and the result is 0.
int PopEvent(UnitEventQueue& queue, bool freeByAmount, UnitEvent* out, int pop) {
  int n = CountQueued(queue, freeByAmount);
  if (n == 0) {
    if (out) *out = {0, 0};
    return 0;
  }
  if (out) *out = queue.entries[0];
  if (pop) {
    std::memmove(&queue.entries[0], &queue.entries[1], sizeof(UnitEvent) * (n - 1));
    queue.entries[n - 1] = {0, 0};
  }
  return n;
}

// Turns v about a unit axis by an angle.
Vec3 TurnAbout(const Vec3& v, const Vec3& axis, float angle) {
  // Uses the matrix for a direction, with no translation, so v is only rotated; the angle is in
  // the units MatrixRotationAxis takes.
  return platform::Vec3TransformNormal(v, platform::MatrixRotationAxis(axis, angle));
}

}  // namespace

// [SECTION] Links and the branch root

Unit* GetUnitRoot(Unit* unitShared) {
  UnitRecord* unit = Record(unitShared);
  // Climbs only while the current unit is a branch and has a parent, so the first non-branch unit
  // or a parentless branch is the root. A null unit gives null, and the cap ends the walk after
  // 4096 steps.
  for (int i = 0; unit && i < kMaxChainLength && HasBranch(unit) && unit->parent; i++) unit = unit->parent;
  return unit;
}

render::DisplayObject* GetUnitAttachment(const Unit& unitShared, int n) {
  const UnitRecord& unit = Record(unitShared);
  if (n > 15) return nullptr;
  if (n >= 0) return unit.attachments[n];
  for (render::DisplayObject* object : unit.attachments)
    if (object) return object;
  return nullptr;
}

// [SECTION] Hit points

int32_t GetUnitHp(Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* root = Record(GetUnitRoot(&unit));
  // Hit points belong to the branch root, so every part of one body reads the same value; 0 when
  // the unit or the root has no type, or when the root's capacity is not positive.
  if (!unit.type || !root->type || root->maxHp <= 0) return 0;
  return root->hp;
}

float GetUnitHpRatio(Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* root = Record(GetUnitRoot(&unit));
  if (!unit.type || !root->type || root->maxHp <= 0) return 0;
  // Clamped only from below, so hit points above the capacity give a ratio over 1. Example: hp 50
  // of 200 gives 0.25.
  return std::max(0.0f, float(root->hp) / float(root->maxHp));
}

int32_t GetUnitDamageTaken(Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* root = Record(GetUnitRoot(&unit));
  // Unlike GetUnitHp, this reads the root without checking its type or capacity.
  return root->maxHp - root->hp;
}

int32_t SetUnitHp(Unit& unitShared, int32_t hp, int32_t max) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* root = Record(GetUnitRoot(&unit));
  if (!root->type) return root->hp;
  // The capacity is replaced before hp is set, so a negative hp fills to the new capacity: hp -1
  // with max 500 gives 500 of 500. A non-negative hp is stored as given, even above the capacity.
  if (max > 0) root->maxHp = max;
  root->hp = hp < 0 ? root->maxHp : hp;
  return root->hp;
}

int32_t SupplyHp(Unit& unitShared, int32_t percent) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* root = Record(GetUnitRoot(&unit));
  // In 64 bits: a large percentage of a large capacity must not wrap.
  int64_t hp = int64_t(root->hp) + int64_t(percent) * root->maxHp / 100;
  // The max with 0 keeps the clamp's upper bound from falling below its lower bound when the
  // capacity is negative.
  root->hp = int32_t(std::clamp<int64_t>(hp, 0, std::max(0, root->maxHp)));
  return root->hp;
}

// [SECTION] Motion and controls

namespace {
// Either pointer may be null; the value is written to each one given.
void CopyOut(const Vec3& v, Vec3* out, Vec3* copy) {
  if (out) *out = v;
  if (copy) *copy = v;
}
}  // namespace

void GetUnitVelocity(const Unit& unitShared, Vec3* out, Vec3* copy) {
  const UnitRecord& unit = Record(unitShared);
  CopyOut(unit.velocity, out, copy);
}
void GetUnitMoment(const Unit& unitShared, Vec3* out, Vec3* copy) {
  const UnitRecord& unit = Record(unitShared);
  CopyOut(unit.moment, out, copy);
}
void GetUnitControl(const Unit& unitShared, Vec3* out, Vec3* copy) {
  const UnitRecord& unit = Record(unitShared);
  CopyOut(unit.control, out, copy);
}

float GetUnitEngineRpm(const Unit& unitShared) {
  const UnitRecord& unit = Record(unitShared);
  // Rpm is kept as a fixed-point integer scaled by 10000, so 0.12345 is stored as 1234 and reads
  // back as 0.1234.
  return float(unit.engineRpm) / 10000.0f;
}

float SetUnitEngineRpm(Unit& unitShared, float value) {
  UnitRecord& unit = Record(unitShared);
  // Returns the value before the change, read back through the same fixed-point scale.
  float old = GetUnitEngineRpm(unit);
  unit.engineRpm = int32_t(value * 10000.0f);
  return old;
}

float GetUnitLandingRate(const Unit& unitShared) {
  const UnitRecord& unit = Record(unitShared);
  return unit.landingRate;
}

float SetUnitLandingRate(Unit& unitShared, float rate) {
  UnitRecord& unit = Record(unitShared);
  unit.landingRate = std::clamp(rate, 0.0f, 1.0f);
  return unit.landingRate;
}

void SetUnitSpeed(Unit& unitShared, float speed, float rate) {
  UnitRecord& unit = Record(unitShared);
  // A negative speed target is stored as 0.
  unit.speedTarget = speed > 0 ? speed : 0;
  // With a positive rate the unit only gets a new target and ramp rate, and its velocity is left
  // alone. Otherwise the speed is applied at once and the ramp rate is cleared.
  if (rate > 0) {
    unit.speedRate = rate;
    return;
  }
  Vec3 direction = unit.velocity;
  // A unit at rest has no velocity direction, so the speed is applied along its world front
  // instead.
  if (platform::Vec3Length(direction) == 0) direction = unit.GetObjectWorldFront();
  unit.velocity = platform::Vec3Scale(platform::Vec3Normalize(direction), speed);
  unit.speedRate = 0;
}

void SetUnitImpulse(Unit& unitShared, const Vec3& velocity, const Vec3& rotation, int32_t steps) {
  UnitRecord& unit = Record(unitShared);
  unit.impulseVelocity = velocity;
  unit.impulseRotation = rotation;
  unit.impulseSteps = steps;
}

void SetUnitTerritory(Unit& unitShared, float a, float b, float c) {
  UnitRecord& unit = Record(unitShared);
  unit.territory = {a, b, c};
}

void SetUnitPath(Unit& unitShared, PathPoint* point, int32_t index) {
  UnitRecord& unit = Record(unitShared);
  unit.path = point;
  unit.pathIndex = index;
}

Vec3 GetUnitHeadPos(Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  if (!unit.type) return unit.GetObjectWorldPosition();
  // headPos is a point in the unit's local frame taken from its type; a unit with no type uses its
  // own world position.
  return unit.TransformPointToWorld(unit.type->headPos);
}

Vec3 GetWingDeflection(const Unit& unitShared, float side) {
  const UnitRecord& unit = Record(unitShared);
  float c0 = unit.control.x, c1 = unit.control.y, c2 = unit.control.z;
  float a, b;
  if (side > 0) {
    // The side's sign picks how the x and y controls mix into the first angle; the second angle is
    // a third of the z control in either side case and 0 when side is 0.
    a = -c1 - c0;
    b = c2 / 3;
  } else if (side < 0) {
    a = c0 - c1;
    b = c2 / 3;
  } else {
    a = -c1;
    b = 0;
  }
  // Only the first angle is clamped to [-1, 1]; the second is not.
  a = std::clamp(a, -1.0f, 1.0f);
  // The rate as the master wrote it (percent), in degrees; a unit flying on
  // its own has no master and so no deflection.
  float m = 0;
  // Example: a master's vectorRate of 0.2 gives 20 degrees, and 0.5 would be capped at 30. With
  // side 0 and control y of -0.5, a is 0.5, so the x angle is 10 degrees, returned in radians.
  if (unit.master && unit.master->type) m = std::min(unit.master->type->vectorRate * 100.0f, 30.0f);
  return {m * a * kDegreesToRadians, m * b * kDegreesToRadians, 0};
}

void GetUnitViewAxes(Unit& unitShared, Vec3* direction, Vec3* up, const Vec3* fromDirection, const Vec3* fromUp) {
  UnitRecord& unit = Record(unitShared);
  Vec3 forward = fromDirection ? *fromDirection : unit.GetObjectWorldFront();
  Vec3 upAxis = fromUp ? *fromUp : unit.GetObjectWorldUp();
  // Yaw turns forward about the up axis. The side axis is then taken from the yawed forward (a
  // quarter turn about up), so pitch tilts about the axis across the turned view and not the
  // body's own.
  forward = TurnAbout(forward, upAxis, unit.viewYaw);
  Vec3 side = TurnAbout(forward, upAxis, 1.5707960f);
  forward = TurnAbout(forward, side, unit.viewPitch);
  // Up is pitched with forward about the same side axis, so the two stay perpendicular.
  upAxis = TurnAbout(upAxis, side, unit.viewPitch);
  if (direction) *direction = forward;
  if (up) *up = upAxis;
}

// [SECTION] Texts and label paths

const char* SetUnitLabel(Unit& unitShared, const char* text) {
  UnitRecord& unit = Record(unitShared);
  return unit.label.Set(text);
}
const char* SetUnitGroup(Unit& unitShared, const char* text) {
  UnitRecord& unit = Record(unitShared);
  return unit.group.Set(text);
}
const char* SetUnitPathLabel(Unit& unitShared, const char* text) {
  UnitRecord& unit = Record(unitShared);
  return unit.pathLabel.Set(text);
}

int32_t InternTeamName(const char* text) {
  if (!text || !text[0]) return 0;
  // A handful of names in a game; found once per change of a unit's team.
  static std::mutex guard;
  static std::unordered_map<std::string, int32_t> numbers;
  std::lock_guard<std::mutex> hold(guard);
  // The argument is evaluated before the insert, so each new name gets the count so far plus 1.
  // Example: the first name gets 1, a second distinct name 2, and repeating the first gives 1
  // again. Null or empty text gives 0 and is never stored.
  auto [at, added] = numbers.try_emplace(text, int32_t(numbers.size()) + 1);
  return at->second;
}

const char* SetUnitTeam(Unit& unitShared, const char* text) {
  UnitRecord& unit = Record(unitShared);
  const char* stored = unit.team.Set(text);
  // The new team goes down through every weapon child, recursively, using the unit's stored copy
  // of the text. A child equal to the unit itself is skipped so the walk does not recurse into the
  // same unit.
  for (auto& slot : unit.weaponChildren)
    for (UnitRecord* child : slot)
      if (child && child != &unit) SetUnitTeam(*child, stored);
  return stored;
}

const char* SetUnitPrintedTeam(Unit& unitShared, const char* text) {
  UnitRecord& unit = Record(unitShared);
  const char* stored = unit.printedTeam.Set(text);
  for (auto& slot : unit.weaponChildren)
    for (UnitRecord* child : slot)
      if (child && child != &unit) SetUnitPrintedTeam(*child, stored);
  return stored;
}

const char* MatchLabelPath(Unit& unitShared, const char* text, int inner) {
  UnitRecord& unit = Record(unitShared);
  // A unit never given a label takes no part in any path, not even through
  // its labelled parents.
  if (!text || !unit.label.HasBuffer()) return nullptr;
  UnitRecord* at = &unit;
  // Unlabelled units take no part: the path names their labelled ancestors.
  // A labelled unit's ancestors consume the leading part of the path first.
  for (int i = 0; at->parent && i < kMaxChainLength; i++) {
    if (at->label.Get()[0] == 0) {
      at = at->parent;
      continue;
    }
    // The parent is matched with inner set, so it must consume a leading dotted part and hand back
    // the rest.
    text = MatchLabelPath(*at->parent, text, 1);
    if (!text) return nullptr;
    break;
  }
  const char* label = at->label.Get();
  const char* dot = std::strchr(text, '.');
  // The last part must equal the label exactly. On success the result points at the text's
  // terminating character, not null, which callers can tell apart from a failure.
  if (!dot) return std::strcmp(text, label) == 0 ? text + std::strlen(text) : nullptr;
  // A part matches every label that begins with it.
  if (std::strncmp(text, label, size_t(dot - text)) == 0 && inner) return dot + 1;
  return nullptr;
}

// [SECTION] Jamming, sound, weapon stops

void SetUnitJamming(Unit& unitShared, uint32_t flags, uint32_t level) {
  UnitRecord& unit = Record(unitShared);
  // flightWords 3 and 4 hold the jamming level and flags. Nonzero flags add to the flags and keep
  // the higher level; zero flags clear both, whatever level is passed.
  uint32_t& unitLevel = unit.flightWords[3];
  uint32_t& unitFlags = unit.flightWords[4];
  if (flags) {
    unitFlags |= flags;
    unitLevel = std::max(unitLevel, level);
  } else {
    unitFlags = unitLevel = 0;
  }
}

void SetUnitSoundChannel(Unit& unitShared, int32_t slot) {
  UnitRecord& unit = Record(unitShared);
  unit.soundChannel = slot;
}

int StopUnitEngineSound(sound::SoundSystem* sound, Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  // A negative copy means no engine sound is held, and it is returned unchanged. Otherwise the
  // status is returned and the copy is reset to -1, so a second call returns -1.
  if (unit.soundCopy < 0) return unit.soundCopy;
  int status = sound ? sound->GetSoundStatus({unit.soundChannel}, {unit.soundCopy}) : 0;
  // Only a copy that is playing is stopped. The held copy is still dropped when no sound system is
  // given, in which case the status is 0.
  if (sound && (status & sound::kStatusPlaying)) sound->StopSoundSlot({unit.soundChannel}, {unit.soundCopy});
  unit.soundCopy = -1;
  return status;
}

int StopGun(Unit& unitShared, int value) {
  UnitRecord& unit = Record(unitShared);
  // The value is cut to 8 bits, so 256 stores 0.
  unit.gunStop = uint8_t(value);
  return 0;
}

int StopWeapon(Unit& unitShared, int slot, int value) {
  UnitRecord& unit = Record(unitShared);
  // A slot outside [0, kUnitWeaponSlots) changes nothing and returns -1.
  if (slot < 0 || slot >= kUnitWeaponSlots) return -1;
  unit.weaponStops[slot] = uint8_t(value);
  return 0;
}

// [SECTION] Event queues

void RecordDamageBy(Unit& unitShared, Unit* attackerShared, int32_t amount) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* attacker = Record(attackerShared);
  // Damage from a branch part is credited to its root, so the queue names the whole attacker.
  if (attacker && HasBranch(attacker)) attacker = Record(GetUnitRoot(attacker));
  // Inert units keep no damage record. An amount of 0 is dropped because that entry would read as
  // free and hide everything queued after it.
  if ((unit.flags & kUnitInert) || amount == 0) return;
  AppendEvent(unit.damageByQueue, true, {attacker ? attacker->unitId : 0, amount});
  unit.damageByMark = kEventMarkSteps;
}

void RecordHit(world::GameWorld& world, Unit& unitShared, Unit* victimShared, int32_t amount) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* victim = Record(victimShared);
  // Hits are booked against the victim's root so every part of one body yields the same id.
  victim = Record(GetUnitRoot(victim));
  if (!victim) return;
  // The trigger names this unit: its weapon hit.
  world::RunPathTriggers(world, kTriggerHit, &unit, &unit);
  // An inert victim is still recorded but with amount 0. The hit queue treats only id 0 as free,
  // so that entry stays visible.
  AppendEvent(unit.hitQueue, false, {victim->unitId, (victim->flags & kUnitInert) ? 0 : amount});
  unit.hitMark = kEventMarkSteps;
}

void RecordKill(world::GameWorld& world, Unit& unitShared, Unit* victimShared) {
  UnitRecord& unit = Record(unitShared);
  UnitRecord* victim = Record(victimShared);
  victim = Record(GetUnitRoot(victim));
  if (!victim) return;
  // Kill events carry no amount; only the victim's root id matters.
  world::RunPathTriggers(world, kTriggerDestroy, &unit, &unit);
  AppendEvent(unit.killQueue, false, {victim->unitId, 0});
  unit.killMark = kEventMarkSteps;
}

int PopDamageEvent(Unit& unitShared, UnitEvent* out, int pop) {
  UnitRecord& unit = Record(unitShared);
  return PopEvent(unit.damageByQueue, true, out, pop);
}
int PopHitEvent(Unit& unitShared, UnitEvent* out, int pop) {
  UnitRecord& unit = Record(unitShared);
  return PopEvent(unit.hitQueue, false, out, pop);
}
int PopDestroyEvent(Unit& unitShared, UnitEvent* out, int pop) {
  UnitRecord& unit = Record(unitShared);
  return PopEvent(unit.killQueue, false, out, pop);
}

// [SECTION] Operations for the other floors
//
// The world, the API, the editor and the HUD see the shared block alone; what
// they read or set of the rest of the record goes through these.

const char* GetUnitLabel(const Unit& unit) { return Record(unit).label.Get(); }
bool HasUnitLabel(const Unit& unit) { return !Record(unit).label.Empty(); }
const char* GetUnitGroup(const Unit& unit) { return Record(unit).group.Get(); }
const char* GetUnitPrintedTeam(const Unit& unit) { return Record(unit).printedTeam.Get(); }
const char* GetUnitPathLabel(const Unit& unit) { return Record(unit).pathLabel.Get(); }
Unit* GetUnitMaster(const Unit& unit) { return Record(unit).master; }
Unit* GetUnitParent(const Unit& unit) { return Record(unit).parent; }
PathPoint* GetUnitPath(const Unit& unit) { return Record(unit).path; }
float GetUnitControlExtra(const Unit& unit) { return Record(unit).throttle; }
void SetUnitControlExtra(Unit& unit, float throttle) { Record(unit).throttle = throttle; }
Vec3 UnitVelocity(const Unit& unit) { return Record(unit).velocity; }
void SetUnitVelocity(Unit& unit, const Vec3& v) { Record(unit).velocity = v; }
void SetUnitMoment(Unit& unit, const Vec3& v) { Record(unit).moment = v; }
void SetUnitControl(Unit& unit, const Vec3& v) { Record(unit).control = v; }
bool IsUnitBlinded(const Unit& unit) { return IsUnitBlinded(Record(unit)); }

// Reads the record's own hp without resolving the branch root, unlike GetUnitHp.
int32_t UnitHitPoints(const Unit& unit) { return Record(unit).hp; }
int32_t GetUnitLevel(const Unit& unit) { return Record(unit).level; }
void SetUnitLevel(Unit& unit, int32_t level) { Record(unit).level = level; }
void SetUnitHome(Unit& unit, const Vec3& home) { Record(unit).home = home; }
void SetUnitSteeringPoint(Unit& unit, const Vec3& point) { Record(unit).steeringPoint = point; }
Vec3 GetUnitSteeringPoint(const Unit& unit) { return Record(unit).steeringPoint; }

void InitUnitHp(Unit& unit, int32_t hp) {
  UnitRecord& record = Record(unit);
  // Sets hp and capacity on this record itself, not on its branch root.
  record.hp = record.maxHp = hp;
}

void ApplyUnitPlacement(Unit& unit, const UnitPlacement& placement) {
  UnitRecord& record = Record(unit);
  record.level = placement.level;
  record.duckFlag = placement.duckFlag;
  record.defensiveFlag = placement.defensiveFlag;
  record.score = placement.score;
  record.worldValue = placement.worldValue;
}

Unit* GetUnitTarget(const Unit& unit) { return Record(unit).target; }
void SetUnitTarget(Unit& unit, Unit* target) { Record(unit).target = Record(target); }

UnitType* GetCurrentWeaponType(const Unit& unit) {
  const UnitRecord& record = Record(unit);
  int slot = record.currentWeaponSlot;
  return slot >= 0 && slot < kUnitWeaponSlots ? record.weaponTypes[slot] : nullptr;
}

void SetUnitLifeTimer(Unit& unit, int32_t steps) { Record(unit).lifeTimer = steps; }
bool IsUnitMarkedForRemoval(const Unit& unit) { return Record(unit).removalMark != 0; }
void SetUnitViewWord(Unit& unit, int32_t word) { Record(unit).viewWord = word; }

void SetUnitBehaviourWord(Unit& unit, int n, uint32_t value) {
  if (n >= 0 && n < 16) Record(unit).behaviourWords[n] = value;
}

void MarkUnitForRemoval(Unit& unit) { Record(unit).removalMark = 1; }
int32_t GetUnitScore(const Unit& unit) { return Record(unit).score; }
void SetUnitScore(Unit& unit, int32_t score) { Record(unit).score = score; }
int32_t GetUnitWeaponSlot(const Unit& unit) { return Record(unit).currentWeaponSlot; }
void SetUnitWeaponSlot(Unit& unit, int32_t slot) { Record(unit).currentWeaponSlot = slot; }

int32_t GetLoadedAmmo(const Unit& unit, int slot) {
  const UnitRecord& record = Record(unit);
  // Returns -1 for a slot out of range, a slot with no weapon type, or a slot with no child unit.
  // Otherwise it returns the slot's first ammo count.
  if (slot < 0 || slot >= kUnitWeaponSlots || !record.weaponTypes[slot]) return -1;
  for (const UnitRecord* child : record.weaponChildren[slot])
    if (child) return record.ammo[slot][0];
  return -1;
}

void LockUnitOnto(Unit& unit, Unit* target) {
  UnitRecord& record = Record(unit);
  // lockWord is 1 exactly when a target is given, and the target is stored either way.
  record.lockWord = target ? 1 : 0;
  record.target = Record(target);
}

void SetUnitEngineLimits(Unit& unit, float low, float high) {
  UnitRecord& record = Record(unit);
  record.engineLimitLow = low;
  record.engineLimitHigh = high;
}

void SetUnitDuck(Unit& unit, bool on) { Record(unit).duckFlag = on ? 1 : 0; }

void SetUnitDefensive(Unit& unit, bool on) {
  UnitRecord& record = Record(unit);
  record.defensiveFlag = on ? 1 : 0;
  // Turning defensive off resets territory x and y to 0 and 300 and leaves z as it was.
  if (!on) {
    record.territory.x = 0.0f;
    record.territory.y = 300.0f;
  }
}

void SetUnitImportant(Unit& unit, bool on) { Record(unit).importantFlag = on ? 1 : 0; }
bool IsUnitImportant(const Unit& unit) { return Record(unit).importantFlag != 0; }

void SetUnitClassRule(Unit& unit, UnitClassRule rule, int targetClass, int32_t value) {
  // Only classes 1 to 3 are written; other values change nothing, and entry 0 of either table is
  // never set here.
  if (targetClass < 1 || targetClass > 3) return;
  UnitRecord& record = Record(unit);
  (rule == UnitClassRule::kPriority ? record.classPriority : record.classIgnore)[targetClass] = value;
}

void SetUnitTargetingLabel(Unit& unit, UnitTargetingLabel which, const char* text) {
  UnitRecord& record = Record(unit);
  // Any value other than kPriority or kIgnore selects the exclusive label.
  UnitText& field = which == UnitTargetingLabel::kPriority ? record.priorityLabel
                    : which == UnitTargetingLabel::kIgnore ? record.ignoreLabel
                                                           : record.exclusiveLabel;
  field.Set(text);
}

bool TakeUnitEventWord(Unit& unit, UnitEventWord word, int least, int32_t* other) {
  UnitRecord& record = Record(unit);
  // Any word other than the three named ones selects missileWords 1.
  int16_t& value = word == UnitEventWord::kFox        ? record.launchTarget
                   : word == UnitEventWord::kGunRange ? record.aimingWords[0]
                   : word == UnitEventWord::kLock     ? record.aimingWords[1]
                                                      : record.missileWords[1];
  // Example with least 0: a stored 5 is handed out through other and returns true. The word then
  // reads -1, so the next call returns false until it is set again.
  if (value < least) return false;
  *other = value;
  value = -1;
  return true;
}

uint32_t GetUnitBehaviourWord(const Unit& unit, int n) { return n >= 0 && n < 16 ? Record(unit).behaviourWords[n] : 0; }
int32_t GetUnitDamageLevel(const Unit& unit) { return Record(unit).damageLevel; }
void SetUnitDamageLevel(Unit& unit, int32_t level) { Record(unit).damageLevel = level; }

UnitType* GetUnitWeaponType(const Unit& unit, int slot) {
  return slot >= 0 && slot < kUnitWeaponSlots ? Record(unit).weaponTypes[slot] : nullptr;
}

UnitCockpit ReadUnitCockpit(const Unit& unit) {
  const UnitRecord& record = Record(unit);
  UnitCockpit c;
  std::memcpy(c.flightWords, record.flightWords, sizeof c.flightWords);
  c.velocity = record.velocity;
  c.gunHeat = record.gunHeat;
  c.target = record.target;
  c.lockWord = record.lockWord;
  c.aimPoint = record.aimPoint;
  c.weaponSlot = record.currentWeaponSlot;
  for (int s = 0; s < kUnitWeaponSlots; s++) {
    c.weaponTypes[s] = record.weaponTypes[s];
    for (int k = 0; k < kUnitChildrenPerSlot; k++) c.weaponChildren[s][k] = record.weaponChildren[s][k];
    // The cockpit sees only the first ammo count of each slot.
    c.ammo[s] = record.ammo[s][0];
  }
  // The notices are ordered damage-by mark, kill mark, hit mark, then missile word 0.
  c.notices[0] = record.damageByMark;
  c.notices[1] = record.killMark;
  c.notices[2] = record.hitMark;
  c.notices[3] = record.missileWords[0];
  c.gearContactRate = record.gearContactRate;
  c.viewWord = record.viewWord;
  return c;
}

PeerUnitState GetPeerUnitState(const Unit& unit) {
  const UnitRecord& record = Record(unit);
  PeerUnitState state;
  state.flags = record.flags;
  state.state = record.state;
  state.target = record.target;
  state.velocity = record.velocity;
  state.moment = record.moment;
  state.throttle = record.throttle;
  state.score = record.score;
  state.lifeSteps = record.lifeTimer;
  return state;
}

void ApplyRemoteUnitHead(Unit& copy, const PeerUnitState& state) {
  UnitRecord& record = Record(copy);
  // A copy always carries the remote flag on top of the peer's flags, and a peer's player is
  // marked important.
  record.flags = state.flags | kUnitRemote;
  if (state.flags & kUnitPlayer) record.importantFlag = 1;
  // The state is set only when it differs, so an unchanged state leaves the copy's own state
  // progress as it is.
  if (record.state != state.state) SetUnitState(record, state.state, -1);
  record.target = Record(state.target);
}

void ApplyRemoteUnitMotion(Unit& copy, const PeerUnitState& state) {
  UnitRecord& record = Record(copy);
  // Motion, throttle, score and the life timer are copied as given, with no smoothing or checks.
  record.velocity = state.velocity;
  record.moment = state.moment;
  record.throttle = state.throttle;
  record.score = state.score;
  record.lifeTimer = state.lifeSteps;
}

}  // namespace units
