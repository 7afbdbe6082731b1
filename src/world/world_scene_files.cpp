// world_scene_files.cpp -- reading and writing a scene: terrain and placement
// files compiled through a small wrapper text, the bodies of the data-loading
// system calls, units and live paths made from the placement records, and the
// scene written back as a placement file.
//
// Index
//  [SECTION] Data files by a wrapper compile
//  [SECTION] Compiled data handed to the readers
//  [SECTION] Groups: loading and placing
//  [SECTION] Live paths from the records
//  [SECTION] Writing the scene back

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "world/world_local.h"
#include "world/world_scene_files.h"

namespace world {

using core::Sjis;

namespace {

// The include line holds at most this many bytes of the file name.
constexpr int kIncludeNameBytes = 260;

constexpr const char* kSystemYou = "__SYSTEM__YOU";
constexpr const char* kSystemDustFormat = "__SYSTEM__DUST_%02d";
constexpr const char* kSystemDustFallback = "__SYSTEM__DUST";
constexpr const char* kSystemNoWeapon = "__SYSTEM__NO_WEAPON";
// The group of placed units whose record named none, so that a later
// `put_group` or the editor can name them.
constexpr const char* kPlacedGroup = "__SYSTEM_UNIT_PLACED__";

// The two data files read through a wrapper: the global their text becomes
// the initial value of, and their log and warning texts (UTF-8 here).
struct DataFileKind {
  const char* global;
  const char* interpretLog;
  const char* importLog;
  const char* missingText;
};

constexpr DataFileKind kTerrainFile = {"__system_mapdata", "地形ファイル解釈処理開始\n", "地形ファイル取込処理開始\n",
                                       "マップ配置データ[__system_mapdata]が存在しません。"};
constexpr DataFileKind kPlacementFile = {"__system_unitdata", "ユニット配置ファイル解釈処理開始\n",
                                         "ユニット配置ファイル取込処理開始\n",
                                         "ユニット配置データ[__system_unitdata]が存在しません。"};

// The global of a data file when it holds an object or array, else null.
script::CScriptValue* DataGlobal(GameWorld& world, const char* name) {
  script::CScriptValue* value = world.FindScriptGlobal(name);
  const script::CScriptValue* data = value ? script::FollowRefer(value) : nullptr;
  return data && data->type == script::kValueCompound ? value : nullptr;
}

// The compound of a data global (null for an empty literal).
const script::CScriptArray* CompoundOf(const script::CScriptValue* value) {
  return script::FollowRefer(value)->data.array;
}

// The editor's selections, grab and drag anchors point at units, path
// points and map objects; a new scene's come into the same slots, so they
// are cleared before any file of either kind is read.
void ClearEditorSelections(GameWorld& world) {
  if (world.host.clearEditorSelections) world.host.clearEditorSelections(world.host.editor);
}

// The name the include line carries. The script engine reads a name that
// begins with "/" as one under the working folder (game scripts write
// "/system/x.inc" so), but a file the user chose outside that folder comes
// with its absolute path: when that path names a file on the disk and the
// working folder holds nothing there, it is given as a path relative to
// the folder the include is resolved against, one that climbs to the root
// and leads to the very file. Any other name stays as it is.
std::string IncludeName(const script::ScriptEngine& se, const char* fileName) {
  std::string name = fileName;
  if (name.empty() || (name[0] != '/' && name[0] != '\\')) return name;
  std::string disk = platform::ResolvePath(name);
  std::string work = platform::WorkingFolder();
  if (!platform::PathExists(disk.c_str())) return name;
  if (disk.compare(0, work.size(), work) == 0 && (disk.size() == work.size() || disk[work.size()] == '/'))
    return name;  // inside the working folder: already a name the engine reads as itself
  if (platform::PathExists(platform::ResolvePath(work + name).c_str())) return name;
  std::string base = se.currentFolder.empty() ? work : se.currentFolder;
  std::string climb;
  for (char c : base)
    if (c == '/') climb += "../";
  climb += "../";  // one more than the folder's depth: the root is never left
  size_t first = name.find_first_not_of("/\\");
  return first == std::string::npos ? name : climb + name.substr(first);
}

// The file on the disk that a data file's compile reads: the include line's
// name taken from the working folder (the wrapper text's own folder), then
// matched on the disk as the file layer matches it.
std::string DataFileOnDisk(const script::ScriptEngine& se, const char* fileName) {
  return platform::ResolvePath(script::ResolveScriptPath(IncludeName(se, fileName), ""));
}

// Compiles the wrapper of a data file and hands its object to the reader.
// 1 read, 0 compile error, -1 no data object.
//
// A failed read leaves the engine as it found it: its compile is taken back
// (its errors, once listed and written, the names the file defined, a text
// left half read), or the next read of any data file would trip on them:
// errors left in the list make the next reset empty the engine under that
// read, a name left defined makes the next file's "二重定義". The world is
// reset only once the data is in hand, and the data is read from a copy of
// its own, so nothing after the reset can fail: a reset is always followed
// by the scene the file holds.
int LoadDataFile(GameWorld& world, const DataFileKind& kind, const char* fileName, int reset,
                 platform::Window* window,
                 int (*read)(GameWorld&, const script::CScriptArray*, uint32_t, const char*)) {
  script::ScriptEngine& se = world.scriptEngine;
  if (!fileName) fileName = "";
  ClearEditorSelections(world);
  // A file refused for its size or kind: the file itself, or (found by
  // the compile) a file it includes.
  auto refuse = [&](const std::string& refusal) {
    core::Logf(world.log, core::kLogError, "%s\n", refusal.c_str());
    if (window)
      platform::ShowMessageBox(refusal.c_str(), core::kEngineCaption, platform::kMbOk | platform::kMbIconWarning,
                               window);
    return 0;
  };
  if (std::string refusal = SceneFileRefusal(world, fileName); !refusal.empty()) return refuse(refusal);

  // 1. The file's text becomes the initial value of one extern object; the
  // include line holds the name as a string literal, escaped.
  //
  // The wrapper text is named as the file itself (the path it is read by,
  // from the working folder), so that every position in its compile, the
  // wrapper's own lines (an unclosed "[" is found at its ";") and the
  // file's, names the file where it lies. The include line then holds only
  // the file's last component, which the wrapper's folder leads to.
  std::string savedFolder = se.currentFolder;
  se.currentFolder.clear();  // names are the working folder's, as on the disk
  const std::string name = IncludeName(se, fileName);
  const std::string full = script::ResolveScriptPath(name, "");
  char escaped[kIncludeNameBytes];
  script::EscapeStringBounded(escaped, core::PathFileName(full.c_str()), kIncludeNameBytes);
  std::string text = std::string("extern object ") + kind.global + "=\r\n#include\"" + escaped + "\"\r\n;\r\n";

  // 2-3. Compiled under the file's own name, so errors name the file. The
  // file fails by the errors it adds: errors an earlier compile left in
  // the engine's list do not make a good file fail.
  core::Log(world.log, core::kLogInfo, Sjis(kind.interpretLog));
  script::ScriptEngine::CompileMark mark = se.MarkCompile();
  se.fileRefusal.clear();
  se.LoadScriptMemory(text.c_str(), name.c_str());
  se.currentFolder = savedFolder;
  if (std::string refusal = std::move(se.fileRefusal); !refusal.empty()) {
    // An included file past the limit: refused as the file itself would
    // be, with the same box; the compile's other errors follow from it.
    se.fileRefusal.clear();
    se.TakeBackCompile(mark);
    return refuse(refusal);
  }
  if (se.errors.count > mark.errors) {
    // 4. Every error in one box (with a window), the error files either way.
    if (window) platform::ShowMessageBox(se.GetErrorListText().c_str(), "CompileError", platform::kMbOk, window);
    se.WriteCompileResults();
    se.TakeBackCompile(mark);
    return 0;
  }

  // 5-6. The data object. A global that holds no object (the file went on
  // to redefine the name) is no data object either.
  core::Log(world.log, core::kLogInfo, Sjis(kind.importLog));
  script::CScriptValue* value = DataGlobal(world, kind.global);
  if (!value) {
    se.TakeBackCompile(mark);
    if (window)
      platform::ShowMessageBox(Sjis(kind.missingText), core::kEngineCaption, platform::kMbOk | platform::kMbIconWarning,
                               window);
    return -1;
  }

  // 7. A reset may empty the engine (its start file failing to compile, or
  // errors of another compile still listed): the data goes into pools of
  // its own first, and the compile is taken back before the reset.
  if (reset) {
    script::ScriptPools own;
    const script::CScriptArray* data = CompoundOf(value);
    script::CScriptArray* copy = data ? script::CopyCompound(own, data) : nullptr;
    se.TakeBackCompile(mark);
    world.ResetWorld();
    read(world, copy, kSceneTextureFlags, fileName);
    if (copy) own.ReleaseScriptArray(copy);
    return 1;
  }

  // 8. Read, then the compile is taken back: the data lives on in the
  // records, and every name is free for the next file of this kind.
  read(world, CompoundOf(value), kSceneTextureFlags, fileName);
  se.TakeBackCompile(mark);
  return 1;
}

// The quality bits the TEXTURE_MODE setting adds to a load's flags.
uint32_t TextureQualityFlags(const GameWorld& world) {
  int mode = world.settings ? world.settings->textureMode : 0;
  if (mode == 1) return 0x82;
  if (mode == 2) return 0x102;
  return 0x2;
}

// A group argument: null or "" means every record.
bool InGroup(const units::PlacementRecord& record, const char* group) {
  return !group || !group[0] || record.group == group;
}

// The unit and every unit under it (children, weapon children, attached
// units): counted, and frozen when asked.
int CountUnitFamily(GameWorld& world, units::Unit* unit, bool freeze) {
  std::vector<uint32_t> family;
  CollectUnitsUnder(world, unit, &family);
  if (freeze)
    for (uint32_t slot : family) world.unitPool[slot]->flags |= units::kUnitFrozen;
  return int(family.size());
}

}  // namespace

std::string SceneFileName(const char* name, const char* extension) {
  std::string path = name ? name : "";
  if (!std::strchr(core::PathFileName(path.c_str()), '.')) path += extension;
  return path;
}

// [SECTION] Data files by a wrapper compile

std::string SceneFileRefusal(const GameWorld& world, const char* fileName) {
  std::string disk = DataFileOnDisk(world.scriptEngine, fileName ? fileName : "");
  std::string why;
  bool tooLarge = false;
  if (!platform::PathExists(disk.c_str()) ||
      platform::CheckRegularFile(disk.c_str(), kMostSceneFileBytes, &why, &tooLarge))
    return {};
  if (tooLarge) return script::FileTooLargeText(disk, kMostSceneFileBytes);
  const char* other = Sjis("ファイル\"%s\"は読み込めません（%s）。");
  std::string shown = core::DiskNameToEngine(disk);
  std::string text(shown.size() + why.size() + 256, '\0');
  int n = std::snprintf(text.data(), text.size(), other, shown.c_str(), why.c_str());
  text.resize(n > 0 ? std::min(size_t(n), text.size() - 1) : 0);
  return text;
}

int LoadTerrainFile(GameWorld& world, const char* fileName, int unused, platform::Window* window) {
  (void)unused;
  return LoadDataFile(world, kTerrainFile, fileName, 0, window, load_map_data);
}

int LoadUnitPlacementFile(GameWorld& world, const char* fileName, int reset, platform::Window* window) {
  return LoadDataFile(world, kPlacementFile, fileName, reset, window, load_unit_data);
}

// [SECTION] Compiled data handed to the readers

int load_map_data(GameWorld& world, const script::CScriptArray* terrain, uint32_t flags, const char* fileName) {
  (void)fileName;
  ClearEditorSelections(world);
  return ReadMapPlacements(world, terrain, int(flags | TextureQualityFlags(world)));
}

int load_unit_data(GameWorld& world, const script::CScriptArray* placements, uint32_t flags, const char* fileName) {
  ClearEditorSelections(world);
  int leftOut = 0;
  int result = units::ReadUnitPlacements(*world.unitDatabase, placements, flags | TextureQualityFlags(world),
                                         fileName ? fileName : "", world.log, &leftOut);
  world.recordsLeftOut += leftOut;
  return result;
}

int load_map_master(GameWorld& world, const script::CScriptArray* master) { return LoadMapMaster(world, master); }

int load_unit_master(GameWorld& world, const script::CScriptArray* master) {
  int result = units::ReadUnitMaster(*world.unitDatabase, master);
  // The system types the world places by itself; a missing one stays null.
  world.systemYouType = FindTypeByKey(world, kSystemYou);
  for (int i = 0; i < GameWorld::kDustTypes; i++) {
    char key[32];
    std::snprintf(key, sizeof key, kSystemDustFormat, i);
    world.dustTypes[i] = FindTypeByKey(world, key);
  }
  if (!world.dustTypes[0]) world.dustTypes[0] = FindTypeByKey(world, kSystemDustFallback);
  world.noWeaponType = FindTypeByKey(world, kSystemNoWeapon);
  return result;
}

// [SECTION] Groups: loading and placing

int load_group(GameWorld& world, const char* group) {
  units::UnitDatabase& db = *world.unitDatabase;
  units::SetTextureLoadFlags(db, kSceneTextureFlags);
  for (const units::PlacementRecord* record : db.placements)
    if (record && InGroup(*record, group)) LoadMasterModels(world, nullptr, record->type);
  return 0;
}

int put_group(GameWorld& world, const char* group, uint32_t textureFlags, int normal) {
  units::UnitDatabase& db = *world.unitDatabase;
  units::SetTextureLoadFlags(db, textureFlags);
  int placed = 0;
  int leftOut = 0;  // records whose unit the pool refused
  // A full pool is reported once for the whole group, with the count it
  // refused, not once per unit.
  int refusedBefore = world.unitsRefused;
  bool loggedBefore = world.unitRefusalLogged;
  world.unitRefusalLogged = true;
  // By index: a unit's APPEAR or REACH trigger may start scripts, never
  // change the records, but the table is read fresh each time anyway.
  for (size_t i = 0; i < db.placements.size(); i++) {
    units::PlacementRecord* record = db.placements[i];
    if (!record || !InGroup(*record, group)) continue;
    // 1. The unit, frozen unless normal.
    uint32_t flags = record->options | (normal ? 0u : uint32_t(units::kUnitFrozen));
    units::Unit* unit = PutUnit(world, record->team.c_str(), record->type, record->level, record->label.c_str(),
                                flags, record->position, record->rotation, nullptr);
    if (!unit) {
      world.recordsLeftOut++;
      leftOut++;
      continue;
    }
    unit->flags |= record->options & (units::kPlaceIgnored | units::kPlaceBarrier);
    // The editor's scene keeps each placement's own level, which a save
    // writes back: not the level the game level raised it to.
    if (IsEditingWorld(world)) units::SetUnitLevel(*unit, record->level);
    // 2. Group and path label.
    units::SetUnitGroup(*unit, record->group.empty() ? kPlacedGroup : record->group.c_str());
    units::SetUnitPathLabel(*unit, record->path.c_str());
    // 3. On its path from the labelled point.
    if (!record->path.empty()) {
      if (units::PathPoint* start = units::FindPathPointByLabel(*world.pathPoints, record->path.c_str())) {
        units::SetUnitPath(*unit, start, 0);
        units::SetUnitState(*unit, units::kUnitStateFollowPath, 0);
        RunPathTriggers(world, units::kTriggerReach, unit, unit);
      }
    }
    // 4. The unit and the units that came with it.
    placed += CountUnitFamily(world, unit, normal == 0);
  }
  world.unitRefusalLogged = loggedBefore;
  // Counted as the records left out, as the editor tells them: a save
  // writes the scene without those. A unit the pool refused under a placed
  // one (a turret, a weapon) is told apart: its placement stands and is
  // written back whole.
  if (int refused = world.unitsRefused - refusedBefore; refused > 0) {
    const char* name = group ? group : "";
    if (leftOut > 0)
      core::Logf(world.log, core::kLogError,
                 "put_group [%s]: %d placements left out: the unit pool holds at most %d units\n", name, leftOut,
                 CountUnitSlots(world) - 1);
    if (refused > leftOut)
      core::Logf(world.log, core::kLogError,
                 "put_group [%s]: %d units under placed units not made: the unit pool holds at most %d units\n",
                 name, refused - leftOut, CountUnitSlots(world) - 1);
    world.unitRefusalLogged = true;
  }
  return placed;
}

// [SECTION] Live paths from the records

int CreatePathsFromPoints(GameWorld& world, int compile, int list) {
  script::ScriptEngine& se = world.scriptEngine;
  int errorsBefore = se.errors.count;
  int made = units::CreatePathsFromRecords(world, *world.pathPoints, &world.pathIdCounter, se, compile, list);
  // Errors in the points' scripts are shown at once; those of a reset's
  // start file by the reset, after it has hidden every window.
  if (compile && se.errors.count > errorsBefore && !world.readingStartFile)
    ShowCompileErrors(world, se.GetErrorListText());
  return made;
}

void ShowCompileErrors(GameWorld& world, const std::string& errors) {
  core::Log(world.log, core::kLogError, errors.c_str());
  bool editing = InEditMode(world) != 0;
  const char* hint = Sjis(editing ? core::kEdition.backToEditorHint : core::kEdition.compileErrorHint);
  std::string text = errors + hint;
  if (world.host.showErrorWindow) world.host.showErrorWindow(world.host.user, text.c_str());
}

// [SECTION] Writing the scene back

int SaveMapFile(GameWorld& world, const char* fileName) {
  std::string path = SceneFileName(fileName, ".map");
  return WriteMapFile(world, path.c_str());
}

int SaveScene(GameWorld& world, const char* fileName) {
  units::UnitDatabase& db = *world.unitDatabase;
  // The player's own placement stands in the scene only once a player type
  // is chosen; until then it is kept as it was read, or the save would
  // drop the player from the scene.
  std::vector<units::PlacementRecord> players;
  if (!world.playerType)
    for (const units::PlacementRecord* r : db.placements)
      if (r && r->type && r->type->key == kSystemYou) players.push_back(*r);
  // 1. The records are made again from what the scene holds now.
  units::FreePlacementRecords(db);
  for (const units::PlacementRecord& r : players)
    units::SetPlacementRecord(db, -1, r.type, r.group.c_str(), r.position, r.rotation, r.label.c_str(),
                              r.team.c_str(), r.path.c_str(), r.level, r.options);
  units::FreePathPointRecords(db);

  // 2. Every top-level unit of a type that stands in the scene.
  constexpr uint32_t kSavedOptions =
      units::kPlaceTarget | units::kPlacePlayer | units::kPlaceIgnored | units::kPlaceBarrier;
  for (int slot = 1; slot < CountUnitSlots(world); slot++) {
    units::Unit* unit = GetUnitAt(world, slot);
    if (!unit || !unit->type || !UnitHasGraphics(unit) || units::GetUnitParent(*unit)) continue;
    // A unit read without a GROUP is in the placed units' group: written
    // without one again, or every save would add it to the file.
    const char* group = units::GetUnitGroup(*unit);
    if (std::strcmp(group, kPlacedGroup) == 0) group = "";
    units::SetPlacementRecord(db, -1, unit->type, group, unit->GetObjectPosition(),
                              unit->GetObjectAngles(), units::GetUnitLabel(*unit), units::GetUnitTeam(*unit),
                              units::GetUnitPathLabel(*unit), units::GetUnitLevel(*unit), unit->flags & kSavedOptions);
  }

  // 3. Every live path point, linked as its point is. A point made while
  // the game runs has no model (only the editor gives points one), so
  // liveness decides; its ACTIVE option goes with it, or the saved scene
  // would come back with its triggers disarmed.
  units::PathPointPool& pool = *world.pathPoints;
  for (int slot = 0; slot < units::CountPathPoints(pool); slot++) {
    units::PathPoint* point = units::GetPathPointAt(pool, slot);
    if (!point) continue;
    uint32_t options = (point->onCurve ? units::kPathOnCurve : 0u) | (point->active ? units::kPathActive : 0u);
    units::SetPathPointRecord(db, -1, point->GetObjectPosition(), "", point->label.c_str(),
                              point->eventScript.c_str(), options, point, int32_t(point->triggerCommand),
                              point->operand1.c_str(), point->operand2.c_str());
  }

  // 4. The placement file.
  std::string path = SceneFileName(fileName, ".plc");
  return units::WriteUnitPlacementFile(db, path.c_str(), world.log);
}

}  // namespace world
