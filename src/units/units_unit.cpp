// units_unit.cpp -- the unit record: construction, reset, the TYPE word table.

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "platform/platform_system.h"
#include "units_local.h"

namespace units {

// The TYPE words of the unit master with the value each stores.
const UnitTypeName kUnitTypeNameTable[] = {
    {0, ""},
    {1, "PLAYER"},
    {2, "CAMERA_AIR"},
    {3, "CAMERA_GND"},
    {4, "DUST"},
    {5, "OBJECT"},
    {6, "PLANE"},
    {7, "VTOL"},
    {8, "SHIP"},
    {9, "VEHICLE"},
    {10, "AAGUN_FIXED"},
    {11, "AAGUN_YAW"},
    {12, "AAGUN_PITCH"},
    {13, "AAGUN_ROLL"},
    {14, "AAGUN_FREE"},
    {15, "AAMSL_FIXED"},
    {16, "AAMSL_YAW"},
    {17, "AAMSL_PITCH"},
    {18, "AAMSL_ROLL"},
    {19, "AAMSL_FREE"},
    {20, "AALASER_FIXED"},
    {21, "AALASER_YAW"},
    {22, "AALASER_PITCH"},
    {23, "AALASER_ROLL"},
    {24, "AALASER_FREE"},
    {25, "FACILITY"},
    {26, "EFFECT"},
    {27, "TOYBOX"},
    {28, "RUNWAY"},
    {29, "GUN"},
    {30, "BEAM"},
    {31, "GRENADE"},
    {32, "LASER"},
    {33, "MISSILE"},
    {34, "BOMB"},
    {35, "MISSILE_PREDICTION"},
    {36, "MISSILE_TORNADO"},
    {37, "MISSILE_HEAD"},
    {38, "MISSILE_FOOT"},
    {39, "BOMB_NAPALM"},
    {40, "BOMB_ECM"},
    {41, "BOMB_ECM_E"},
    {42, "BOMB_ECM_F"},
    {43, "MOUNTED_CANNON"},
    {44, "MOUNTED_CHAINGUN"},
    {45, "MOUNTED_SHOTGUN"},
    {46, "MOUNTED_LASER"},
    {47, "MOUNTED_MISSILEPOD"},
    {48, "MOUNTED_ITEM"},
    {49, "MOUNTED_NONE"},
    {50, "SWORDER"},
    {51, "BALL"},
    {52, "BALL_SPEED"},
    {53, "BALL_ELECTRIC"},
    {54, "BALL_SILVER"},
    {55, "BALL_EVIL"},
    {56, "BALL_BEAM"},
    {57, "BALL_LASER"},
    {58, "BALL_TARGET"},
    {-1, ""},
};

const char* UnitText::Set(const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (!buffer || capacity < length + 1) {
    // Grow to fit; the old buffer may hold the text being copied.
    auto grown = std::make_unique<char[]>(length + 1);
    std::memcpy(grown.get(), text, length + 1);
    buffer = std::move(grown);
    capacity = uint32_t(length + 1);
  } else {
    std::memmove(buffer.get(), text, length + 1);
  }
  empty = length == 0;
  return buffer.get();
}

UnitRecord::UnitRecord() { ResetUnit(*this); }

namespace {

// A store's block: one large page.
constexpr size_t kStoreBlock = size_t(2) << 20;
// Each record from a cache line's start.
constexpr size_t kStoredRecord = (sizeof(UnitRecord) + 63) / 64 * 64;
static_assert(alignof(UnitRecord) <= 64);

}  // namespace

struct UnitRecordStore {
  std::vector<void*> blocks;
  char* next = nullptr;  // in the last block
  size_t left = 0;
};

UnitRecordStore* NewUnitRecordStore() { return new UnitRecordStore(); }

void DeleteUnitRecordStore(UnitRecordStore* store) {
  if (!store) return;
  for (void* block : store->blocks) platform::FreeLargePages(block);
  delete store;
}

size_t UnitRecordStoreBytes(const UnitRecordStore* store) { return store ? store->blocks.size() * kStoreBlock : 0; }

// The record's two seldom-read runs, as byte offsets: the display object's
// tail (up to the shared head) and the life's attachment slots. The record
// is no standard-layout type, but its members' offsets are fixed all the
// same (no virtual bases), which GCC's offsetof gives.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kColdDisplayFrom = offsetof(UnitRecord, inverseSource);
constexpr size_t kColdDisplayTo = offsetof(UnitRecord, unitId);
constexpr size_t kColdLifeFrom = offsetof(UnitRecord, attachments);
constexpr size_t kColdLifeTo = offsetof(UnitRecord, attachmentVectors) + sizeof(Vec3) * kUnitAttachments;
#pragma GCC diagnostic pop
static_assert(kColdDisplayFrom < kColdDisplayTo && kColdDisplayTo < kColdLifeFrom &&
              kColdLifeFrom < kColdLifeTo && kColdLifeTo <= sizeof(UnitRecord));

void PrefetchUnitRecord(const Unit* unit) {
  if (!unit) return;
  const char* bytes = reinterpret_cast<const char*>(static_cast<const UnitRecord*>(unit));
  // Every line but those wholly inside the two seldom-read runs: with
  // thousands of records stepped, every line asked for is read from memory
  // whether the step reads it or not. Unrolled (the bounds are constants):
  // a loop of forty hints cost more instructions than the hints.
  constexpr size_t kLine = 64;
#pragma GCC unroll 64
  for (size_t at = 0; at < kColdDisplayFrom; at += kLine) __builtin_prefetch(bytes + at);
#pragma GCC unroll 64
  for (size_t at = kColdDisplayTo / kLine * kLine; at < kColdLifeFrom; at += kLine) __builtin_prefetch(bytes + at);
#pragma GCC unroll 64
  for (size_t at = kColdLifeTo / kLine * kLine; at < sizeof(UnitRecord); at += kLine) __builtin_prefetch(bytes + at);
}

void PrefetchUnitTarget(const Unit* unit) {
  if (!unit) return;
  const UnitRecord* target = Record(unit)->target;
  if (!target) return;
  // What a step reads of its target: its graphics, world matrix and
  // place, flags, id, team and type, shown team and hit points.
  __builtin_prefetch(&target->model);
  __builtin_prefetch(&target->localMatrix);
  __builtin_prefetch(&target->matricesValid);
  __builtin_prefetch(&target->position);
  __builtin_prefetch(&target->flags);
  __builtin_prefetch(&target->unitId);
  __builtin_prefetch(&target->type);
  __builtin_prefetch(&target->printedTeam);
  __builtin_prefetch(&target->hp);
}

void PrefetchUnitRemovalMark(const Unit* unit) {
  if (!unit) return;
  const UnitRecord* record = Record(unit);
  __builtin_prefetch(&record->unitId);
  __builtin_prefetch(&record->model);
  __builtin_prefetch(&record->surface);
  __builtin_prefetch(&record->removalMark);
}

Unit* NewUnit(UnitRecordStore* store) {
  if (store && store->left < kStoredRecord) {
    void* block = platform::AllocateLargePages(kStoreBlock);
    if (block) {
      store->blocks.push_back(block);
      store->next = static_cast<char*>(block);
      store->left = kStoreBlock;
    }
  }
  if (!store || store->left < kStoredRecord) return new UnitRecord();
  UnitRecord* record = new (store->next) UnitRecord();
  record->stored = true;
  store->next += kStoredRecord;
  store->left -= kStoredRecord;
  return record;
}

void DeleteUnit(Unit* unit) {
  if (!unit) return;
  UnitRecord* record = Record(unit);
  if (record->stored) record->~UnitRecord();
  else delete record;
}

Unit::~Unit() {
  // Leave no dangling links in the display tree of the objects around it:
  // records are destroyed in any order, parents before their children too.
  while (render::DisplayObject* child = GetObjectFirstChild()) child->SetObjectParent(nullptr);
  render::DisplayObject::SetObjectParent(nullptr);
}

void ResetUnit(Unit& unitShared) {
  UnitRecord& unit = Record(unitShared);
  // Links go through their operations first (the display tree follows the
  // parent, the move log hears of it while the unit still has its id).
  SetUnitParent(unit, nullptr);
  SetUnitMaster(unit, nullptr);

  // One life's fields, shared and private, back to their initial values; the
  // event queues and the targeting labels are freed with them.
  static_cast<UnitHead&>(unit) = UnitHead{};
  static_cast<UnitLife&>(unit) = UnitLife{};
  unit.team.Clear();
  static_cast<UnitTexts&>(unit).Clear();
  // What the record keeps (move log, path index, scene number, home) stays;
  // the serial marks a new life.
  unit.spawnSerial++;
  unit.InitObject();
}

}  // namespace units
