// units_services.h -- what the world and the floors above see of the units:
// the unit's shared block (the whole record is the units' own,
// units_record.h), the unit-type and path-point records and the unit
// operations.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "render/render_public.h"
#include "units/units_paths.h"

namespace world {
class GameWorld;
}

namespace sound {
class SoundSystem;
}

namespace script {
struct CScriptArray;
}

namespace units {

using platform::Vec3;

struct UnitType;
struct PathPoint;
struct PlacementRecord;
struct PathPointRecord;

// [SECTION] The unit record
//
// A `Unit` is the shared block of a unit record: a display object and the
// few fields every floor reads each step. The rest of the record is the
// units' own (UnitRecord, units_record.h) and reached through the unit
// operations below. The world pools unit records (made by NewUnit, reset when
// freed and reused); a script names a
// unit by its pool index, the unit id. The display object's free `counter`
// is the unit's age: the number of steps spent in the current state.
//
// Invariants:
//  - unitId is 0 exactly while the record is free in the pool.
//  - A state of kUnitStateDestroyedFrom (900) or more is destroyed: such a
//    unit takes no damage.
//  - Text fields never lose their buffer once it is made (reset empties
//    them); a field without a buffer reads as "".

// The unit flags word.
enum : uint32_t {
  kUnitTarget = 0x1,                // counted among the TARGET units; marked on the HUD
  kUnitPlayer = 0x2,                // a player unit (LEVEL -1)
  kUnitCounted = 0x10,              // counted in the population statistics
  kUnitRemote = 0x40,               // simulated by another peer
  kUnitIgnored = 0x100,             // left out of AI targeting
  kUnitBarrier = 0x200,             // tested by shots, lasers and explosions
  kUnitInert = 0x400,               // takes no damage, selects no target, not counted
  kUnitBlended = 0x800,             // drawn in the blended unit pass
  kUnitSimple = 0x1000,             // flight model without gravity, stall and bank terms
  kUnitPlayerHitsOnly = 0x2000,     // only the player's shots (or ownerless ones) hurt it
  kUnitPriorityTarget = 0x10000,    // AI targeting favours TARGET units
  kUnitPriorityNonTarget = 0x20000, // AI targeting favours units that are not TARGET
  kUnitFrozen = 0x40000,            // the step stops after the world-matrix cache
};

// The state word. Behaviours of later kinds (sword actors, balls) use states
// of their own beside these.
enum : int32_t {
  kUnitStateIdle = 0,        // idle or flying; a weapon loading on its pylon
  kUnitStateReady = 1,       // a weapon ready on its pylon
  kUnitStateLaunched = 2,    // a weapon launched
  kUnitStateFreeFlight = 99,
  kUnitStateFollowPath = 800,
  kUnitStateNoStep = 990,
  kUnitStateFinal = 998,
  kUnitStateDestroyed = 999,
};
constexpr int32_t kUnitStateDestroyedFrom = 900;

// Unit type values (the TYPE words of the unit master, UnitTypeNameTable).
enum : int32_t {
  kTypeNone = 0,
  kTypePlayer = 1,
  kTypeCameraAir = 2,
  kTypeCameraGround = 3,
  kTypeDust = 4,
  kTypeObject = 5,
  kTypePlane = 6,
  kTypeVtol = 7,
  kTypeShip = 8,
  kTypeVehicle = 9,
  kTypeAaGunFixed = 10,      // 10..14 anti-aircraft guns
  kTypeAaGunFree = 14,
  kTypeAaMissileFixed = 15,  // 15..19 missile launchers
  kTypeAaMissileFree = 19,
  kTypeAaLaserFixed = 20,    // 20..24 laser turrets
  kTypeAaLaserFree = 24,
  kTypeFacility = 25,
  kTypeEffect = 26,
  kTypeToybox = 27,
  kTypeRunway = 28,
  kTypeGun = 29,             // 29..31 gun shots
  kTypeBeam = 30,
  kTypeGrenade = 31,
  kTypeLaser = 32,
  kTypeMissile = 33,
  kTypeBomb = 34,
  kTypeMissilePrediction = 35,  // 35..38 missiles
  kTypeMissileFoot = 38,
  kTypeBombNapalm = 39,         // 39..42 bombs
  kTypeBombEcmF = 42,
  kTypeMountedCannon = 43,      // 43..48 mounted weapons
  kTypeMountedItem = 48,
  kTypeMountedNone = 49,
  kTypeSworder = 50,
  kTypeBall = 51,               // 51..55 ball enemies
  kTypeBallEvil = 55,
  kTypeBallBeam = 56,
  kTypeBallLaser = 57,
  kTypeBallTarget = 58,
};

// One row of the TYPE word table; the table ends with {-1, ""}.
struct UnitTypeName {
  int32_t value;
  const char* name;
};
extern const UnitTypeName kUnitTypeNameTable[];

// A text field of a unit: a heap buffer that grows to fit and never shrinks.
// No buffer reads as "". Whether it is empty is kept beside the pointer, so
// the world step's test of every unit reads no buffer.
struct UnitText {
  std::unique_ptr<char[]> buffer;
  uint32_t capacity = 0;
  bool empty = true;  // Get() is ""; written with every change of the text

  const char* Get() const { return buffer ? buffer.get() : ""; }
  bool Empty() const { return empty; }
  bool HasBuffer() const { return buffer != nullptr; }
  // Copies the text (null as ""), growing the buffer when needed; returns
  // the stored text.
  const char* Set(const char* text);
  // Empties the text, keeping the buffer.
  void Clear() {
    if (buffer) buffer[0] = 0;
    empty = true;
  }
  // Frees the buffer (the field reads as "" again, as unset).
  void Free() {
    buffer.reset();
    capacity = 0;
    empty = true;
  }
};

// The number of a team name: 0 for "" (no team), the same number for the
// same bytes for the life of the process, a different one for any other
// name. Safe from any thread.
int32_t InternTeamName(const char* text);

// A team name with its number (InternTeamName), kept together whatever sets
// it: the fights compare the numbers, scripts read the text back.
struct TeamText {
  UnitText text;
  int32_t id = 0;

  const char* Get() const { return text.Get(); }
  bool HasBuffer() const { return text.HasBuffer(); }
  // The same name again (every received unit state sets its copy's team)
  // keeps its number without asking the shared table.
  const char* Set(const char* name) {
    if (id != 0 && name && std::strcmp(text.Get(), name) == 0) return text.Get();
    const char* stored = text.Set(name);
    id = InternTeamName(stored);
    return stored;
  }
  void Clear() {
    text.Clear();
    id = 0;
  }
  void Free() {
    text.Free();
    id = 0;
  }
};

// One entry of an event queue: a unit id and an amount.
struct UnitEvent {
  int32_t unitId;
  int32_t amount;
};
static_assert(sizeof(UnitEvent) == 8, "event queue entries are 8 bytes");

// A growable block of events: 16 entries when first made, doubled when full.
// Entries are contiguous from the start; the first free entry ends the list
// (the damage-by queue marks it by amount 0, the others by unit id 0).
struct UnitEventQueue {
  std::unique_ptr<UnitEvent[]> entries;
  int32_t capacity = 0;
};

constexpr int kUnitAttachments = 16;
constexpr int kUnitWeaponSlots = 4;
constexpr int kUnitChildrenPerSlot = 4;

// While the world steps its units it keeps a grid of where they stand, so
// the shots' and probes' searches read only the units near them. A unit
// moved, re-parented or re-shaped in that time by anything but its own step
// (another unit's step, a trigger's script, a kill) is noted here: the grid
// then hands it to every search until the next step renews the grid.
struct UnitMoveLog {
  bool live = false;              // the grid is in use (the world's unit loop)
  uint32_t stamp = 1;             // a unit notes itself once until the grid reads the note
  const struct Unit* current = nullptr;  // the unit in its step: re-filed after it
  std::vector<uint32_t> moved;    // slots noted since the grid last read them
  uint32_t notes = 0;             // every note and placement counts
};

// The shared block's fields of one life, reset together by assignment.
struct UnitHead {
  int32_t unitId = 0;          // pool index from 1; 0 while free
  UnitType* type = nullptr;
  uint32_t flags = 0;          // kUnit* flags
  int32_t state = 0;           // the state word (kUnitState*)
  int32_t networkId = -1;      // (machine id << 24) | 24-bit counter
};

// The shared block of a unit record: the display object (position, matrices,
// model) and the head. Only the units make and destroy records (NewUnit,
// DeleteUnit): the whole record is theirs.
struct Unit : render::DisplayObject, UnitHead {
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

 protected:
  Unit() = default;
  ~Unit();

 private:
  // The unit's parent link is the units' own (GetUnitParent); the display
  // object's is read as GetObjectParent.
  using render::DisplayObject::parent;

 public:
  // The unit's flags, not the display object's.
  using UnitHead::flags;

  // The changes of place, parent and shape a unit grid must hear of (the
  // display object's own, then the note).
  void SetObjectPosition(float x, float y, float z) {
    render::DisplayObject::SetObjectPosition(x, y, z);
    NoteMoved();
  }
  void SetObjectScale(float x, float y, float z) {
    render::DisplayObject::SetObjectScale(x, y, z);
    NoteMoved();
  }
  void SetObjectPivot(float x, float y, float z) {
    render::DisplayObject::SetObjectPivot(x, y, z);
    NoteMoved();
  }
  void SetObjectParent(render::DisplayObject* newParent) {
    render::DisplayObject::SetObjectParent(newParent);
    NoteMoved();
  }
  void SetObjectModel(render::CMesh* m) {
    render::DisplayObject::SetObjectModel(m);
    NoteMoved();
  }
  int SetObjectAnimation(const char* frameName, const char* set0, float time0, const char* set1, float time1,
                         float weight) {
    int result = render::DisplayObject::SetObjectAnimation(frameName, set0, time0, set1, time1, weight);
    NoteMoved();
    return result;
  }
  int SetObjectSurface(render::GraphicsSystem& gs, render::TextureHolder* holder, uint32_t shape, int count) {
    int result = render::DisplayObject::SetObjectSurface(gs, holder, shape, count);
    NoteMoved();
    return result;
  }
  int SetObjectTexture(render::GraphicsSystem& gs, render::TextureHolder* holder) {
    int result = render::DisplayObject::SetObjectTexture(gs, holder);
    NoteMoved();
    return result;
  }
  void ReleaseObject() {
    render::DisplayObject::ReleaseObject();
    NoteMoved();
  }
  void NoteMoved() {
    if (moveLog && moveLog->live && moveLog->current != this && unitId > 0) {
      moveLog->notes++;
      if (moveStamp != moveLog->stamp) {
        moveStamp = moveLog->stamp;
        moveLog->moved.push_back(uint32_t(unitId));
      }
    }
  }

  // --- The shared block ----------------------------------------------------
  // What every floor may read of any unit at any step. The rest of the record
  // is the units' own (units_record.h), reached through the unit operations.
  // Set for the record's whole life in the pool: the world's log of moves and
  // the stamp of the last note; neither is reset with the unit.
  UnitMoveLog* moveLog = nullptr;
  uint32_t moveStamp = 0;
  // The team text and its number: the world's searches and the HUD compare
  // teams every step. Emptied by a reset, its buffer kept.
  TeamText team;
  // The world's scene number when placed (0: the main scene). Kept by a
  // reset; the world's step, its searches and draws and the HUD skip the
  // units of the other scene every step.
  int32_t sceneNumber = 0;
};

// A new unit record, reset (free: unit id 0), and its end. Made in a store,
// the record lies next to the others made there, on large pages where the
// system gives them: a step reads every record of the pool, and records
// each on pages of their own miss the address cache at nearly every one.
// Without a store (or when the store gets no memory) it is made on the heap.
struct UnitRecordStore;
Unit* NewUnit(UnitRecordStore* store = nullptr);
void DeleteUnit(Unit* unit);
// A store is deleted after every record made in it (DeleteUnit).
UnitRecordStore* NewUnitRecordStore();
void DeleteUnitRecordStore(UnitRecordStore* store);
// The bytes a store holds (its blocks, whole).
size_t UnitRecordStoreBytes(const UnitRecordStore* store);
// Asks for the record's lines a step reads (all but its seldom-read runs),
// so that the record the step reads next arrives while the current one
// steps: a step touches lines all over its record, and with thousands of
// units in play they have left the cache since the last step. Only a hint.
void PrefetchUnitRecord(const Unit* unit);
// Asks for the lines of the unit's target that its step reads (the target's
// record lies anywhere in the pool). Reads the unit's target link: call it
// once the unit's own record was asked for. Only a hint.
void PrefetchUnitTarget(const Unit* unit);
// Asks for the lines the world's sweep for units marked deleted reads of a
// record (its id, graphics and removal mark). Only a hint.
void PrefetchUnitRemovalMark(const Unit* unit);

// Age (frames in the current state): the display object's counter.
inline int32_t& UnitAge(Unit& unit) { return unit.counter; }
inline bool IsUnitDestroyed(const Unit& unit) { return unit.state >= kUnitStateDestroyedFrom; }

// A new life for the record: parent and master unlinked, the shared head and
// the units' per-life fields back to their initial values (event queues and
// targeting labels freed), texts emptied with their buffers kept, the display
// object re-initialised. The move log, scene number, path index and home are
// kept; spawnSerial advances.
void ResetUnit(Unit& unit);

// [SECTION] Unit types and the unit database
//
// Unit types are read from unit masters (compiled script objects); each
// member of a master is one type, named by its member key. Records live as
// long as the database and keep their slot; reading a master again refills
// records by key. Models and textures load on first use.

// ATTRIBUTE bits of a unit type.
enum : uint32_t {
  kAttrUnlisted = 0x1,
  kAttrWeapon = 0x2,
  kAttrLarge = 0x4,
  kAttrAutolock = 0x8,
  kAttrNearfuse = 0x10,
  kAttrMounted = 0x20,
  kAttrObject = 0x40,
  kAttrAlpha = 0x80,
  kAttrMirrorMap = 0x100,
  kAttrAnimation = 0x200,
  kAttrBranch = 0x400,
  kAttrBomb = 0x10000,
  kAttrGun = 0x20000,
  kAttrLaser = 0x40000,
  kAttrGhost = 0x80000,
  kAttrTunnel = 0x100000,
  kAttrLanding = 0x200000,
  kAttrInvisible = 0x400000,
  kAttrHud = 0x800000,
  kAttrCockpit = 0x1000000,
  kAttrNoNetwork = 0x2000000,
  kAttrMemory = 0x4000000,
};

// A point the type does not define has this x (the largest float).
constexpr float kUndefinedPoint = 3.4028235e38f;
inline bool IsDefinedPoint(const Vec3& p) { return p.x != kUndefinedPoint; }
constexpr float kDegreesToRadians = 0.017453292f;

struct ScatterEntry {
  std::string key;             // type key
  UnitType* type = nullptr;    // resolved after the master is read
  Vec3 position{};
  Vec3 direction{};            // radians
  int32_t time = 0;
};

struct ChildEntry {
  std::string key;
  UnitType* type = nullptr;
  Vec3 position{};
  Vec3 rotation{};             // radians
  std::string label;
};

// Left, right, top and bottom bounds of a weapon slot's aim, radians.
struct WeaponScope {
  float left, right, top, bottom;
};

// A model or texture of a type: the holder, made at the first load, and
// whether that load was tried (a missing file is not read again until the
// type's resources are released).
// get() is the loaded resource or null; reset() drops the holder itself
// (ReleaseUnitTypeResources is the way that keeps it valid for the display
// objects that show it).
template <class Resource>
struct TypeResource {
  std::unique_ptr<Resource> holder;
  bool tried = false;
  bool loaded = false;

  Resource* get() const { return loaded ? holder.get() : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    holder.reset();
    tried = loaded = false;
  }
};
using TypeModel = TypeResource<render::CMesh>;
using TypeTexture = TypeResource<render::TextureHolder>;

struct UnitType {
  UnitType();
  ~UnitType();
  UnitType(const UnitType&) = delete;
  UnitType& operator=(const UnitType&) = delete;

  // --- Identity -------------------------------------------------------------
  int32_t slotIndex = -1;      // slot in the database, for life
  std::string key;             // member key of the master
  std::string alias;           // ALIAS
  std::string name;            // NAME
  std::string typeName;        // TYPE as written
  // Copy of the member's definition object (the master's own object text);
  // replaced when the member is read again.
  std::string definition;

  int32_t typeValue = 0;       // kType* (TYPE mapped, or its number)
  int32_t mode = 0;            // target class 0..3
  uint32_t attributes = 0;     // kAttr*
  uint32_t textureStyle[2] = {};  // first: 0x2, 0x20, 0x40; second: 0x8000, 0x40000, 0x80000, 0x100000
  bool bumpFromBumpedKey = false; // the bump file came from TEXTURE_BUMPED_FILE

  // --- File names ---------------------------------------------------------
  std::string modelFile, textureLargeFile, textureBumpFile, textureSpecularFile, textureLightFile, textureHeatFile;
  std::string fireModelFile[4], fireTextureFile[4];
  std::string hudImageFile, hudNameFile, hudRadarFile, engineSoundFile;

  // --- Geometry -------------------------------------------------------------
  float glareRate = 0;
  Vec3 enginePos[4];           // kUndefinedPoint when not given
  Vec3 engineRot[4] = {};      // radians
  Vec3 wingPos[4];
  std::string wingName[4];     // frames of the model moved as control surfaces
  Vec3 gunPos[4];
  Vec3 gunRot[4] = {};
  Vec3 weaponPos[4][4];        // hard points per slot
  Vec3 weaponRot[4][4] = {};
  Vec3 headPos{};
  Vec3 scale{1, 1, 1};
  Vec3 tirePos;

  // --- Performance ---------------------------------------------------------
  float stability = 0;
  Vec3 mobility{};             // pitch, yaw, roll rates, radians per second
  int32_t defense = 0;         // the hit points a placed unit of this type gets
  float power = 0;
  float weight = 1;            // never <= 0
  float speed = 0;
  float vectorRate = 0;        // the written percentage / 100
  int32_t payload[4] = {};
  float lockOn[4] = {};
  float lockedOn[4] = {1, 1, 1, 1};
  int32_t range[4] = {};       // per target class
  int32_t gunDamage[4] = {};
  int32_t gunHeat = 0;
  int32_t gunCycle = 0;
  float gunPrecision = 0;
  std::string gunId;           // GUN_ID[0]
  std::string weaponId[4];
  int32_t weaponCycle[4] = {300, 300, 300, 300};
  WeaponScope weaponScope[4];
  int32_t damage[4] = {};
  float precision[4] = {};
  int32_t hudSize = 0;
  int32_t reloadTime = 1;      // never 0
  float blast = 0;
  int32_t weaponDelay[4] = {};
  std::vector<ScatterEntry> scatter;
  std::vector<ChildEntry> children;

  // --- References, resolved by key after a whole master is read -----------
  UnitType* gunType = nullptr;
  UnitType* weaponTypes[4] = {};

  // --- Resources, loaded on first use (owned) ------------------------------
  // A release empties a model or texture but keeps its holder, so display
  // objects and other types' models that point at it never dangle.
  TypeModel model;
  TypeTexture largeTexture, bumpTexture, specularTexture, lightTexture, heatTexture;
  TypeModel subModels[4];     // FIRE_MODEL_FILE[n] with FIRE_TEXTURE_FILE[n]
  TypeModel fireModels[4];    // FIRE_MODEL_FILE[n] with the default textures
  TypeTexture fireTextures[4];
  TypeTexture hudImage, hudNameImage, hudRadarImage;
};
using UnitTypeRecord = UnitType;

// The world's store of unit kinds and scene data.
struct UnitDatabase {
  UnitDatabase();
  ~UnitDatabase();
  UnitDatabase(const UnitDatabase&) = delete;
  UnitDatabase& operator=(const UnitDatabase&) = delete;

  // Type slots: 256 at start, doubled when full; empty slots are null.
  std::vector<std::unique_ptr<UnitType>> types;
  // Records of the last placement file read (owned; freed by
  // FreePlacementRecords / FreePathPointRecords).
  std::vector<PlacementRecord*> placements;
  std::vector<PathPointRecord*> pathPoints;
  // Where the search for a table's first empty slot starts: every slot
  // below it holds a record. Slots are emptied only all at once (the Free
  // calls, which set it back to 0), so a file's records are taken in one
  // pass, not by a search from slot 0 for each.
  size_t placementSearchStart = 0;
  size_t pathPointSearchStart = 0;
  // Texture-layer and quality bits for the type resources (see
  // SetTextureLoadFlags); replaced when placements are read.
  uint32_t loadFlags = 0x207800;
  // The renderer that type models and textures load through, set by the
  // world before the first load; null loads nothing (tables only).
  render::GraphicsSystem* graphics = nullptr;
};

// Reads every member of a compiled unit master as one type: the member's
// name is the type's key; a key read before refills its record. References
// between types (GUN_ID, WEAPON_ID, CHILD, SCATTER) are resolved once the
// whole master is read. 1; a null object reads nothing and returns 0.
int ReadUnitMaster(UnitDatabase& db, const script::CScriptArray* master);

// Lookups: exact compares; null when nothing matches.
UnitType* FindUnitTypeByKey(const UnitDatabase& db, const char* key);
UnitType* FindUnitTypeByAlias(const UnitDatabase& db, const char* alias);
// By ALIAS first, then by NAME; an empty or null text finds nothing.
UnitType* FindUnitTypeByName(const UnitDatabase& db, const char* name);
// The record in a slot; null for a negative index, one past the end or an
// empty slot.
UnitType* GetUnitTypeByIndex(const UnitDatabase& db, int index);
PlacementRecord* GetPlacementRecord(const UnitDatabase& db, int index);
PathPointRecord* GetPathPointRecord(const UnitDatabase& db, int index);
// Type slots, filled or not.
int GetUnitTypeCount(const UnitDatabase& db);
// Writes the ALIAS of every listed type (not UNLISTED, alias not empty),
// each ended by a NUL, then one more NUL; returns the byte count with the
// last NUL. A null buffer only counts.
int ListUnitTypeNames(const UnitDatabase& db, char* buffer);
// The type made from one image or model file (sprites and effects): found
// by file name and style key, else made in the first empty slot.
UnitType* FindOrCreateUnitTypeByFile(UnitDatabase& db, const char* fileName, uint32_t key);

// Resources, loaded through the renderer's file layer on first use.
// The main model with the texture layers the load flags select; null when
// MODEL_FILE is empty (or it cannot load).
render::CMesh* PrepareUnitTypeModel(UnitDatabase& db, UnitType& type);
// Textures are shared by file name: the first type naming the file holds it.
render::TextureHolder* FindUnitTypeTexture(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeBumpTexture(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeSpecularTexture(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeLightTexture(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeHeatTexture(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeHudImage(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeHudNameImage(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeHudRadarImage(UnitDatabase& db, UnitType& type);
render::TextureHolder* GetUnitTypeFireTexture(UnitDatabase& db, UnitType& type, int n);
// Model n (0..3) from FIRE_MODEL_FILE[n]: with FIRE_TEXTURE_FILE[n], or
// (the fire model) with the renderer's default textures. Null for an empty
// name or n outside 0..3.
render::CMesh* GetUnitTypeSubModel(UnitDatabase& db, UnitType& type, int n);
render::CMesh* GetUnitTypeFireModel(UnitDatabase& db, UnitType& type, int n);
// Sets or clears the load-flag bits 0x8002 and texture flag 0x8000 on every
// HUD image and name texture. 1.
int SetHudTextureFlag(UnitDatabase& db, int on);
// Replaces the bits 0x207800 of the load flags. 1.
int SetTextureLoadFlags(UnitDatabase& db, uint32_t flags);
// Releases a type's models and textures; null: those of every type without
// ATTRIBUTE MEMORY. They load again on their next use. 1.
int ReleaseUnitTypeResources(UnitDatabase& db, UnitType* type);

// [SECTION] The unit step and unit operations

// One step of a live unit; the world calls it for every unit it holds.
// Returns 1 to keep the unit, 0 when the world is to release it (no model
// and no surface, or the life timer ran out: the unit is then reset).
int UpdateUnit(world::GameWorld& world, Unit& unit);

// Stores `state` as pending; it lands at the end of the unit's next update.
// Returns the current state.
int32_t RequestUnitState(Unit& unit, int32_t state);
// State and pending state at once; steps >= 0 also sets the age. Returns
// the old state.
int32_t SetUnitState(Unit& unit, int32_t state, int32_t steps);
// The attached unit into the first free of the 16 attachment slots (its
// vector becomes (0, 0.01, 0)); the slot index, or -1 when all are taken.
int AttachToUnit(Unit& unit, Unit* attached);

// --- Weapon slots (the world arms a unit it places) ---------------------------
// Arms one slot (0..3), or all four for -1, with a weapon type (null: none).
void SetWeapon(world::GameWorld& world, Unit& unit, int slot, UnitType* weapon);
// Puts missing children on the slot's hard points; 0, or -1 when nothing
// could be done.
int SpawnWeaponSlot(world::GameWorld& world, Unit& unit, int slot, int force);
// Releases the children of one slot, or of all four for -1.
void ReleaseWeaponChildren(world::GameWorld& world, Unit& unit, int slot);

// --- Links -------------------------------------------------------------------
// The display object follows the parent link. Each returns the old link.
Unit* SetUnitParent(Unit& unit, Unit* parent);
Unit* SetUnitMaster(Unit& unit, Unit* master);
// The root of a BRANCH chain: the parent while the current unit's type has
// BRANCH and it has a parent. HP, damage and the event queues act on it.
Unit* GetUnitRoot(Unit* unit);
// Attachment n for 0..15; for n < 0 the first occupied slot; null for n > 15
// or an empty slot.
render::DisplayObject* GetUnitAttachment(const Unit& unit, int n);

// --- Hit points (on the chain root) --------------------------------------
// HP of the root; 0 when the unit or root has no type or max HP <= 0.
int32_t GetUnitHp(Unit& unit);
// Root HP / max HP, at least 0; 0 without type or with max HP <= 0.
float GetUnitHpRatio(Unit& unit);
// Root max HP - root HP.
int32_t GetUnitDamageTaken(Unit& unit);
// The lock-on range for `other` (0 when it cannot be locked), and where a
// bomb would land (FLT_MAX on every axis when it would not). Combat code's,
// declared here for the HUD too.
float GetLockOnRange(world::GameWorld& world, Unit& unit, Unit& other);
Vec3 PredictBombImpact(world::GameWorld& world, Unit& bomb);
// Where a bomb of the carrier's current slot would land if released now:
// the one the next launch would drop, from its hard point, at the velocity
// the launch gives it (from the carrier itself when the slot holds none).
Vec3 PredictBombRelease(world::GameWorld& world, Unit& carrier);
// Nothing without type. max > 0 becomes max HP; a negative hp means max HP.
// Returns the root's HP.
int32_t SetUnitHp(Unit& unit, int32_t hp, int32_t max);
// HP += percent x max HP / 100, kept within 0..max HP; returns the root's HP.
int32_t SupplyHp(Unit& unit, int32_t percent);

// --- Plain accessors -------------------------------------------------------
inline int32_t GetUnitState(const Unit& unit) { return unit.state; }
inline const char* GetUnitTeam(const Unit& unit) { return unit.team.Get(); }
const char* GetUnitLabel(const Unit& unit);
bool HasUnitLabel(const Unit& unit);  // GetUnitLabel is not ""
const char* GetUnitGroup(const Unit& unit);
const char* GetUnitPrintedTeam(const Unit& unit);
const char* GetUnitPathLabel(const Unit& unit);
Unit* GetUnitMaster(const Unit& unit);
Unit* GetUnitParent(const Unit& unit);
PathPoint* GetUnitPath(const Unit& unit);
float GetUnitControlExtra(const Unit& unit);
void SetUnitControlExtra(Unit& unit, float throttle);
// Copy the three floats out to one or two destinations (either may be null).
void GetUnitVelocity(const Unit& unit, Vec3* out, Vec3* copy);
void GetUnitMoment(const Unit& unit, Vec3* out, Vec3* copy);
void GetUnitControl(const Unit& unit, Vec3* out, Vec3* copy);
// The velocity alone (world units per step).
Vec3 UnitVelocity(const Unit& unit);
void SetUnitVelocity(Unit& unit, const Vec3& v);
void SetUnitMoment(Unit& unit, const Vec3& v);
void SetUnitControl(Unit& unit, const Vec3& v);

// --- What the other floors read and set of a unit's own fields -----------
// The unit's own hit points (not its chain root's) and its level.
int32_t UnitHitPoints(const Unit& unit);
int32_t GetUnitLevel(const Unit& unit);
void SetUnitLevel(Unit& unit, int32_t level);
// The point it was placed at (kept across resets until placed again).
void SetUnitHome(Unit& unit, const Vec3& home);
// The point the unit's behaviour steers toward until it chooses one of its
// own (a placement puts it where the unit would be a second later).
void SetUnitSteeringPoint(Unit& unit, const Vec3& point);
Vec3 GetUnitSteeringPoint(const Unit& unit);
// Hit points and max hit points both `hp`, on the unit itself.
void InitUnitHp(Unit& unit, int32_t hp);
// The values a placement gives a unit besides its type, pose and texts.
struct UnitPlacement {
  int32_t level = 0;        // -1 for a player unit
  int32_t duckFlag = 0;
  int32_t defensiveFlag = 0;
  int32_t score = 0;
  int32_t worldValue = 0;   // a value of the world stored with the unit
};
void ApplyUnitPlacement(Unit& unit, const UnitPlacement& placement);
// The target (null: none), as the unit's behaviours keep it.
Unit* GetUnitTarget(const Unit& unit);
void SetUnitTarget(Unit& unit, Unit* target);
// The weapon type of the current slot, or null.
UnitType* GetCurrentWeaponType(const Unit& unit);
// Steps before the world releases the unit (<= 0: none).
void SetUnitLifeTimer(Unit& unit, int32_t steps);
// The removal mark: the world releases the unit after its step.
bool IsUnitMarkedForRemoval(const Unit& unit);
// The cockpit view word the camera sets (1 in the two cockpit views).
void SetUnitViewWord(Unit& unit, int32_t word);
// Behaviour word n (0..15) of the behaviour a unit of its type runs.
void SetUnitBehaviourWord(Unit& unit, int n, uint32_t value);

// The removal mark: the world releases the unit after its step (set when a
// script deletes it).
void MarkUnitForRemoval(Unit& unit);
// The score word.
int32_t GetUnitScore(const Unit& unit);
void SetUnitScore(Unit& unit, int32_t score);
// The current weapon slot (0..3).
int32_t GetUnitWeaponSlot(const Unit& unit);
void SetUnitWeaponSlot(Unit& unit, int32_t slot);
// The current ammunition of a slot; -1 for a slot outside 0..3, one without
// a weapon type or with no child on its hard points.
int32_t GetLoadedAmmo(const Unit& unit, int slot);
// The target, locked (a target) or unlocked (null).
void LockUnitOnto(Unit& unit, Unit* target);
// Bounds of the player's throttle request.
void SetUnitEngineLimits(Unit& unit, float low, float high);

// The AI's targeting rules a script sets.
void SetUnitDuck(Unit& unit, bool on);
// Leaving the defence also sets the first two territory values to 0 and 300.
void SetUnitDefensive(Unit& unit, bool on);
void SetUnitImportant(Unit& unit, bool on);
bool IsUnitImportant(const Unit& unit);
// Per target class 1..3 (other indexes change nothing).
enum class UnitClassRule { kPriority, kIgnore };
void SetUnitClassRule(Unit& unit, UnitClassRule rule, int targetClass, int32_t value);
enum class UnitTargetingLabel { kPriority, kIgnore, kExclusive };
void SetUnitTargetingLabel(Unit& unit, UnitTargetingLabel which, const char* text);

// The one-event words a unit keeps, each the low 16 bits of another unit's
// handle: the target handed to the last launched weapon, the target that
// came within gun range, the one locked, the one a missile missed.
enum class UnitEventWord { kFox, kGunRange, kLock, kMiss };
// When the word is `least` or above: its value into *other, the word back
// to -1, and true; otherwise false and the word stays.
bool TakeUnitEventWord(Unit& unit, UnitEventWord word, int least, int32_t* other);

// Behaviour word n (0..15); 0 outside.
uint32_t GetUnitBehaviourWord(const Unit& unit, int n);
// The alarm count the HUD beeps down (0, 1, 2 or 4 after damage).
int32_t GetUnitDamageLevel(const Unit& unit);
void SetUnitDamageLevel(Unit& unit, int32_t level);
// The weapon type armed on a slot 0..3 (null: none, or another slot).
UnitType* GetUnitWeaponType(const Unit& unit, int slot);

// What the flight HUD shows of the player's own unit, read once a step.
struct UnitCockpit {
  // The flight words: [0..2] notice, caution and alert, [3] jamming level,
  // [4] jamming flags, [5] and [6] the stall and gear words (units_flight.h).
  uint32_t flightWords[7] = {};
  Vec3 velocity{};
  int32_t gunHeat = 0;
  Unit* target = nullptr;
  int32_t lockWord = 0;
  Vec3 aimPoint{};              // in the unit's own frame
  int32_t weaponSlot = 0;       // the current one
  UnitType* weaponTypes[kUnitWeaponSlots] = {};
  Unit* weaponChildren[kUnitWeaponSlots][kUnitChildrenPerSlot] = {};
  int32_t ammo[kUnitWeaponSlots] = {};  // current, per slot
  // The damage-by, kill and hit marks and the first missile word: the
  // notices shown while they count down.
  int16_t notices[4] = {};
  float gearContactRate = 0;
  int32_t viewWord = 0;
};
UnitCockpit ReadUnitCockpit(const Unit& unit);

// The state a peer sends of a unit it simulates and its copy on the other
// peers takes. GetPeerUnitState reads it from the unit (lifeSteps its life
// timer); the copy takes the head (flags marked REMOTE, a player's copy made
// important, the state when it changed, the target) before it is linked and
// moved, then the motion (velocity, moment, throttle, score, life timer).
struct PeerUnitState {
  uint32_t flags = 0;
  int32_t state = 0;
  Unit* target = nullptr;
  Vec3 velocity{};
  Vec3 moment{};
  float throttle = 0;
  int32_t score = 0;
  int32_t lifeSteps = 0;
};
PeerUnitState GetPeerUnitState(const Unit& unit);
void ApplyRemoteUnitHead(Unit& copy, const PeerUnitState& state);
void ApplyRemoteUnitMotion(Unit& copy, const PeerUnitState& state);

// --- Motion and controls ------------------------------------------------
float GetUnitEngineRpm(const Unit& unit);
// rpm word = value x 10000 truncated, no clamp; returns the old value.
float SetUnitEngineRpm(Unit& unit, float value);
float GetUnitLandingRate(const Unit& unit);
// Kept within 0..1; returns the stored rate.
float SetUnitLandingRate(Unit& unit, float rate);
// The speed target (speed > 0, else 0). With rate > 0 only the speed rate
// changes (behaviours approach the target); otherwise the velocity keeps its
// direction (the unit's world front when it is zero) at the new speed and
// the rate becomes 0.
void SetUnitSpeed(Unit& unit, float speed, float rate);
void SetUnitImpulse(Unit& unit, const Vec3& velocity, const Vec3& rotation, int32_t steps);
void SetUnitTerritory(Unit& unit, float a, float b, float c);
void SetUnitPath(Unit& unit, PathPoint* point, int32_t index);
// The world position of the type's HEAD_POS; the unit's own without type.
Vec3 GetUnitHeadPos(Unit& unit);
// Control-surface angles (radians) for the WING_NAME frames of one side
// (> 0 right, < 0 left, 0 tail), scaled by the master's VECTOR_RATE (as
// written, at most 30 degrees; 0 without a master).
Vec3 GetWingDeflection(const Unit& unit, float side);
// The view direction and up turned by the cockpit view yaw and pitch; from
// the given vectors, or the unit's world front and up when null.
void GetUnitViewAxes(Unit& unit, Vec3* direction, Vec3* up, const Vec3* fromDirection, const Vec3* fromUp);

// --- Texts ----------------------------------------------------------------
// Each copies the text and returns the stored one. Team and printed team are
// handed down to every weapon child (and theirs).
const char* SetUnitLabel(Unit& unit, const char* text);
const char* SetUnitGroup(Unit& unit, const char* text);
const char* SetUnitPathLabel(Unit& unit, const char* text);
const char* SetUnitTeam(Unit& unit, const char* text);
const char* SetUnitPrintedTeam(Unit& unit, const char* text);
// Whether the two units' teams are the same name.
inline bool SameTeamName(const Unit& a, const Unit& b) { return a.team.id == b.team.id; }
// Matches a dotted label path (outermost first) against the unit and its
// labelled ancestors. The rest of the text (its end on a full match), or
// null. A unit without a label matches as the empty label.
const char* MatchLabelPath(Unit& unit, const char* text, int inner);

// --- Jamming, sound, weapon stops ---------------------------------------
// The jamming flag that blinds seekers and blocks lock-on.
constexpr uint32_t kJamBlind = 0x2;
// True while the jamming level is up and its flags hold kJamBlind.
bool IsUnitBlinded(const Unit& unit);
// A unit simulated on this peer: copies of other peers' units carry REMOTE.
inline bool IsUnitLocal(const Unit& unit) { return (unit.flags & kUnitRemote) == 0; }
// flags != 0: jamming flags |= flags, level = max(level, given); flags 0:
// both become 0.
void SetUnitJamming(Unit& unit, uint32_t flags, uint32_t level);
void SetUnitSoundChannel(Unit& unit, int32_t slot);
// Stops the playing copy of the engine sound (when the sound system reports
// it playing) and forgets it. The status, or the negative index when none.
int StopUnitEngineSound(sound::SoundSystem* sound, Unit& unit);
// Starts, updates or stops a unit's looping engine sound (its sound channel
// and copy): the listener's position and velocity (per step) give the
// Doppler pitch, `rank` (the world's fade value) lowers the volume by 3000
// per whole unit; a volume below -29999 stops it (units_player_plane.cpp).
void UpdateEngineSound(world::GameWorld& world, Unit& unit, const Vec3& listener, const Vec3& listenerVelocity,
                       float rank);
// The gun stop byte = value's low byte; returns 0.
int StopGun(Unit& unit, int value);
// The stop byte of slot 0..3; 0, or -1 for another slot.
int StopWeapon(Unit& unit, int slot, int value);

// --- Event queues ---------------------------------------------------------
// Books damage taken (attacker id or 0, amount); nothing when this unit is
// INERT or the amount 0. A BRANCH attacker is booked as its root.
void RecordDamageBy(Unit& unit, Unit* attacker, int32_t amount);
// Books a hit on the victim's root (amount 0 for an INERT victim) and
// raises the HIT trigger of this unit.
void RecordHit(world::GameWorld& world, Unit& unit, Unit* victim, int32_t amount);
// Books a kill of the victim's root and raises the DESTROY trigger.
void RecordKill(world::GameWorld& world, Unit& unit, Unit* victim);
// Copies the first entry out ((0, 0) when none) and with `pop` removes it.
// Returns the number of entries that were waiting, the one read included.
int PopDamageEvent(Unit& unit, UnitEvent* out, int pop);
int PopHitEvent(Unit& unit, UnitEvent* out, int pop);
int PopDestroyEvent(Unit& unit, UnitEvent* out, int pop);

// --- Damage, the hit message and positioned sounds (the world applies the
// hits and plays the effects its peers send) ---------------------------------
// The amount that destroys whatever it hits (GHOST units take only this).
constexpr int32_t kKillDamage = 999999;

// Damages the victim (or the root of its BRANCH chain): `attacker` is the
// unit credited, `source` the shot or weapon that hit (one hit per source).
// A negative kind makes no explosion and no debris. Returns the HP of the
// unit that finally took it.
int32_t ApplyDamage(world::GameWorld& world, Unit* victim, int32_t amount, int32_t kind, Unit* attacker,
                    Unit* source);
// The hit a peer sends for a unit another peer simulates (game message 40,
// 12 bytes little-endian: victim id, attacker id or -1, amount and kind as
// 16 bits each). The amount goes unspread. On the wire a kill keeps its
// meaning as kHitAmountKill; other amounts are kept within 0..32766.
struct HitRecord {
  int32_t victimId = 0;    // network ids
  int32_t attackerId = -1;
  int32_t amount = 0;
  int32_t kind = 0;        // sent as 16 bits
};
constexpr int kHitRecordBytes = 12;
constexpr int16_t kHitAmountKill = 32767;
int16_t EncodeHitAmount(int32_t amount);
int32_t DecodeHitAmount(int16_t wire);
void WriteHitRecord(const HitRecord& record, uint8_t out[kHitRecordBytes]);
HitRecord ReadHitRecord(const uint8_t in[kHitRecordBytes]);

// Plays a sound slot at a world point, its volume and pan from the camera
// (volume 0, pan 0 without a renderer). `volumeOffset` is added to the
// camera's distance volume. The copy index, or -1.
int PlaySoundAt(world::GameWorld& world, int slot, const Vec3& position, int frequency, int volumeOffset = 0);

}  // namespace units
