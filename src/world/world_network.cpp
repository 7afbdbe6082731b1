// world_network.cpp -- the game messages of a network game: every peer
// simulates its own units and shows copies of the others'. Unit states go
// out by UDP at the end of each world step; shots, hits, losses, deletions
// and texts by TCP as they happen; everything received is applied at the
// start of the next world step, on the main thread.
//
// Payloads are little-endian records, written and read through one field
// table each (world_wire.h), so that no struct layout reaches the wire and
// the two sides cannot disagree. Nothing read is trusted: record
// counts come from whole records, every index is range-checked, and a
// record with a non-finite number is dropped.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core_public.h"
#include "net/net_public.h"
#include "render/render_public.h"
#include "units/units_services.h"
#include "world_local.h"
#include "world_wire.h"

namespace world {

namespace {

// [SECTION] Wire records (their field tables: world_wire.h)

constexpr int kTextBytes = 256;
constexpr int kBatchBytes = 4096;

// Unit ids of creators 41 and above name no peer.
constexpr int32_t kFirstForeignId = 0x29000000;
constexpr int kCopyLifeSteps = 120;
constexpr float kJumpDistance = 50.0f;
constexpr int kGlideSteps = 60;
// The weapon word a laser shot's copy starts from.
constexpr int32_t kLaserCopyWord = 10;

constexpr int kSoundLaserShot = 30;
constexpr int kSoundHit = 8;
constexpr int kSoundExplosion = 9;
constexpr int kSoundGunImpact = 10;  // 10..12
constexpr int kSoundGrenadeImpact = 13;

// A text into a wire record's field, cut to fit with its NUL.
void CopyWireText(char (&out)[kWireTextBytes], const char* text) {
  std::strncpy(out, text, kWireTextBytes - 1);
  out[kWireTextBytes - 1] = 0;
}

bool Session(GameWorld& world) { return world.network && world.network->IsOpen(); }

int OwnId(GameWorld& world) { return world.network ? world.network->GetOwnId() : -1; }

int Send(GameWorld& world, int to, int type, const uint8_t* payload, int length, bool udp) {
  if (!Session(world)) return -1;
  int r = world.network->Send(to, -1, type, payload, length, udp ? net::kSendByUdp : 0);
  return r < 0 ? -1 : 0;
}

units::UnitType* TypeAt(GameWorld& world, int32_t index) {
  return units::GetUnitTypeByIndex(GetUnitDatabase(world), index);
}

int32_t TypeIndexOf(GameWorld& world, const units::UnitType* type) {
  if (!type) return -1;
  units::UnitDatabase& db = GetUnitDatabase(world);
  if (type->slotIndex >= 0 && size_t(type->slotIndex) < db.types.size() &&
      db.types[size_t(type->slotIndex)].get() == type)
    return type->slotIndex;
  for (size_t i = 0; i < db.types.size(); i++)
    if (db.types[i].get() == type) return int32_t(i);
  return -1;
}

bool IsPlayerUnit(const units::Unit* unit) { return unit && (unit->flags & units::kUnitPlayer) != 0; }

// A copy takes the received texts as they are, bounded by their fields.
void SetCopyTexts(units::Unit& unit, const char* team, const char* label) {
  units::SetUnitTeam(unit, team);
  units::SetUnitPrintedTeam(unit, team);
  if (label) units::SetUnitLabel(unit, label);
}

// [SECTION] Loss texts

// The on-screen line for a loss, as the owner's peer and every receiver
// build it; "" when there is none to show.
std::string LossText(GameWorld& world, units::Unit* victim, units::Unit* killer, int32_t victimId,
                     int32_t killerId) {
  char line[256];
  line[0] = 0;
  if (!world.network) return "";
  std::string victimName = world.network->GetPlayerName(int32_t(uint32_t(victimId) >> 24));
  std::string killerName = killer ? world.network->GetPlayerName(int32_t(uint32_t(killerId) >> 24)) : "";
  if (IsPlayerUnit(victim)) {
    if (killerId == -1)
      std::snprintf(line, sizeof line, core::Sjis("[%s]がコースアウトしました。"), victimName.c_str());
    else if (killerId == victimId)
      std::snprintf(line, sizeof line, core::Sjis("[%s]が自滅しました。"), victimName.c_str());
    else if (IsPlayerUnit(killer))
      std::snprintf(line, sizeof line, core::Sjis("[%s]が[%s]に撃墜されました。"), victimName.c_str(),
                    killerName.c_str());
    else
      std::snprintf(line, sizeof line, core::Sjis("[%s]が敵に撃墜されました。"), victimName.c_str());
  } else if (victim && IsPlayerUnit(killer)) {
    const char* typeName = victim->type ? victim->type->name.c_str() : "";
    std::snprintf(line, sizeof line, core::Sjis("[%s]が[%s]を撃破しました。"), killerName.c_str(), typeName);
  }
  return line;
}

// [SECTION] Applying received messages

// The team text a copy shows: the own team (or name) when the sender's
// matches it or either side is spectating, else the sender's.
std::string CopyTeam(GameWorld& world, const char* received) {
  const char* watching = core::Sjis("観戦中");
  std::string own = world.network->GetPlayerTeamOrName(world.networkOwnId);
  if (own == received || std::strcmp(received, watching) == 0 || own == watching) return own;
  return received;
}

// Parent link of a copy: cleared, then the unit with the given id. False
// when the id names no unit: the copy is then taken out and released.
bool LinkCopyParent(GameWorld& world, units::Unit& copy, int32_t parentId) {
  units::SetUnitParent(copy, nullptr);
  if (parentId == 0) return true;
  units::Unit* parent = FindUnitByNetworkId(world, parentId);
  if (parent && parent != &copy && !render::DisplayObject::IsObjectDescendant(parent, &copy)) {
    units::SetUnitParent(copy, parent);
    return true;
  }
  CountUnitOut(world, &copy);
  ReleaseMatchingUnits(world, &copy);
  return false;
}

void ApplyUnitState(GameWorld& world, const uint8_t* in) {
  UnitStateWire r;
  bool finite = ReadWireRecord(kUnitStateWire, in, &r);
  int32_t id = r.networkId;
  const Vec3& position = r.position;
  const Vec3& angles = r.angles;
  uint32_t bits = uint32_t(r.flags);

  if (!finite || id >= kFirstForeignId || id < 0 || IsNetworkIdLocal(world, id)) return;
  units::UnitType* type = TypeAt(world, r.typeIndex);
  if (!type) return;
  std::string copyTeam = CopyTeam(world, r.team);

  units::Unit* copy = FindUnitByNetworkId(world, id);
  if (!copy) {
    if (type->attributes & units::kAttrWeapon) {
      copy = SpawnOwnedUnit(world, position, Vec3{0, 0, 1}, nullptr, type);
    } else {
      uint32_t placed = (bits & ~uint32_t(units::kUnitPlayer)) | kPutNoChildren | units::kUnitRemote;
      copy = PutUnit(world, copyTeam.c_str(), type, 0, "", placed, position, angles, nullptr);
    }
    if (!copy) return;
    copy->SetObjectScale(r.scale.x, r.scale.y, r.scale.z);
    SetUnitNetworkId(world, copy, id);
  }
  SetCopyTexts(*copy, copyTeam.c_str(), nullptr);

  units::PeerUnitState peer;
  peer.flags = bits;
  peer.state = r.state;
  peer.target = r.targetId != 0 ? FindUnitByNetworkId(world, r.targetId) : nullptr;
  peer.velocity = r.velocity;
  peer.moment = r.moment;
  peer.throttle = r.throttle;
  peer.score = r.score;
  peer.lifeSteps = kCopyLifeSteps;
  units::ApplyRemoteUnitHead(*copy, peer);
  if (!LinkCopyParent(world, *copy, r.parentId)) return;

  Vec3 current = copy->GetObjectPosition();
  Vec3 d{position.x - current.x, position.y - current.y, position.z - current.z};
  copy->SetObjectAngles(angles.x, angles.y, angles.z);
  if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) > kJumpDistance) {
    copy->SetObjectPosition(position.x, position.y, position.z);
    units::SetUnitImpulse(*copy, Vec3{}, Vec3{}, 0);
  } else {
    float n = float(kGlideSteps);
    units::SetUnitImpulse(*copy, Vec3{d.x / n, d.y / n, d.z / n}, Vec3{}, kGlideSteps);
  }
  units::ApplyRemoteUnitMotion(*copy, peer);
  units::SetUnitLabel(*copy, r.label);
}

void ApplyShot(GameWorld& world, int type, const uint8_t* in) {
  ShotWire r;
  bool finite = ReadWireRecord(kShotWire, in, &r);
  int32_t id = r.networkId;
  if (!finite || IsNetworkIdLocal(world, id)) return;
  units::UnitType* shotType = TypeAt(world, r.typeIndex);
  units::Unit* shooter = FindUnitByNetworkId(world, r.shooterId);
  if (!shotType || !shooter) return;
  units::Unit* shot = SpawnOwnedUnit(world, r.position, r.direction, shooter, shotType);
  if (!shot) return;
  shot->flags |= units::kUnitRemote;
  if (type == kMsgLaserShot) {
    units::SetUnitParent(*shot, shooter);
    Vec3 s = shot->GetObjectScale();
    shot->SetObjectScale(s.x * 0.25f, s.y * 0.25f, s.z * 0.25f);
    units::SetUnitBehaviourWord(*shot, 8, uint32_t(kLaserCopyWord));
    units::PlaySoundAt(world, kSoundLaserShot, shooter->GetObjectWorldPosition(), 0);
  }
  SetUnitNetworkId(world, shot, id);
  units::SetUnitLifeTimer(*shot, kCopyLifeSteps);
}

void ApplySprite(GameWorld& world, const uint8_t* in) {
  SpriteWire r;
  bool finite = ReadWireRecord(kSpriteWire, in, &r);
  int32_t id = r.networkId;
  const Vec3& position = r.position;
  const Vec3& angles = r.angles;
  const Vec3& scale = r.scale;
  const char* team = r.team;
  const float* rect = r.rect;
  const float* colour = r.colour;

  if (!finite || id >= kFirstForeignId || id < 0 || IsNetworkIdLocal(world, id)) return;
  if ((id & 0xFFFFFF) > CountUnitSlots(world)) return;
  units::UnitType* type = TypeAt(world, r.typeIndex);
  if (!type) return;
  units::Unit* copy = FindUnitByNetworkId(world, id);
  if (!copy) {
    uint32_t placed = uint32_t(r.flags) | kPutNoChildren | units::kUnitRemote;
    copy = PutUnit(world, team, type, 0, "", placed, position, angles, nullptr);
    if (!copy) return;
  } else {
    SetCopyTexts(*copy, team, nullptr);
  }
  SetUnitNetworkId(world, copy, id);
  if (world.graphics && copy->surface) copy->BuildSurfaceGeometry(*world.graphics, rect[0], rect[1], rect[2], rect[3]);
  copy->SetObjectColor(colour[0], colour[1], colour[2], colour[3]);
  units::SetUnitLifeTimer(*copy, kCopyLifeSteps);
  if (!LinkCopyParent(world, *copy, r.parentId)) return;
  copy->SetObjectScale(scale.x, scale.y, scale.z);
  copy->SetObjectAngles(angles.x, angles.y, angles.z);
  copy->SetObjectPosition(position.x, position.y, position.z);
}

void ApplyHit(GameWorld& world, const uint8_t* payload) {
  units::HitRecord hit = units::ReadHitRecord(payload);
  units::Unit* victim = FindUnitByNetworkId(world, hit.victimId);
  if (!victim || !IsNetworkIdLocal(world, hit.victimId) || hit.attackerId == -1) return;
  units::Unit* attacker = FindUnitByNetworkId(world, hit.attackerId);
  if (!attacker) return;
  units::ApplyDamage(world, victim, hit.amount, hit.kind, attacker, nullptr);
  Vec3 at = victim->GetObjectWorldPosition();
  switch (hit.kind) {
    case units::kTypeGun: {
      int sound = kSoundGunImpact + Rand(world) % 3;
      units::PlaySoundAt(world, sound, at, 16500 + 220 * (Rand(world) % 50));
      CreateBomb(world, at, units::UnitVelocity(*victim), 0, 0.0f);
      break;
    }
    case units::kTypeGrenade:
      units::PlaySoundAt(world, kSoundGrenadeImpact, at, 0);
      units::PlaySoundAt(world, kSoundGunImpact + Rand(world) % 3, at, 0);
      CreateBomb(world, at, units::UnitVelocity(*victim), 0, 0.0f);
      break;
    case units::kTypeMissile:
    case units::kTypeBomb:
      CreateBomb(world, at, units::UnitVelocity(*victim), 3, 0.0f);
      units::PlaySoundAt(world, kSoundHit, at, 0);
      units::PlaySoundAt(world, kSoundExplosion, at, 0);
      break;
    default:
      break;
  }
}

void ApplyLoss(GameWorld& world, const uint8_t* in) {
  LossWire r;
  ReadWireRecord(kLossWire, in, &r);
  int32_t victimId = r.victimId, killerId = r.killerId, cause = r.cause;
  units::Unit* victim = FindUnitByNetworkId(world, victimId);
  units::Unit* killer = killerId == -1 ? nullptr : FindUnitByNetworkId(world, killerId);
  if (!victim || IsNetworkIdLocal(world, victimId)) return;
  CountUnitDestroyed(world, victim);
  units::SetUnitHp(*victim, 0, 100);
  if (killer) units::RecordKill(world, *killer, victim);
  if (cause < 0) return;
  std::string text = LossText(world, victim, killer, victimId, killerId);
  if (!text.empty()) PushScreenMessage(world, text.c_str());
}

void ApplyDeletion(GameWorld& world, int32_t id) {
  if (IsNetworkIdLocal(world, id)) return;
  // Released one at a time: releasing may free others of the same id.
  for (int guard = 0; guard < CountUnitSlots(world); guard++) {
    units::Unit* unit = FindUnitByNetworkId(world, id);
    if (!unit) break;
    ReleaseMatchingUnits(world, unit);
  }
}

void ApplyPlayerData(GameWorld& world, const uint8_t* in) {
  PlayerDataWire r;
  ReadWireRecord(kPlayerDataWire, in, &r);
  if (r.sender == world.networkOwnId || r.sender < 0 || r.sender >= NetworkDataTable::kRows) return;
  for (int c = 0; c < NetworkDataTable::kColumns; c++) world.networkData.entries[r.sender][c] = r.entries[c];
}

void ApplyText(GameWorld& world, const uint8_t* payload, int length) {
  char text[kTextBytes];
  int n = std::min(length, kTextBytes - 1);
  std::memcpy(text, payload, size_t(n));
  text[n] = 0;
  PushScreenMessage(world, text);
  world.network->AddLogLine(text);
}

}  // namespace

// [SECTION] Ownership

bool IsNetworkIdLocal(GameWorld& world, int32_t networkId) {
  if (!world.networkGame) return true;
  // The own id as the last network step saw it: asking the endpoint takes
  // its lock, which the receive thread holds while it relays.
  return (uint32_t(networkId) >> 24) == uint32_t(world.networkOwnId & 0xFF);
}

namespace {

bool SlotHolds(GameWorld& world, uint32_t slot, int32_t networkId) {
  units::Unit* unit = GetUnitSlot(world, int(slot));
  return unit && unit->networkId == networkId;
}

// Ids differ in their low bits (the counter) and their top byte (the peer):
// both are mixed into the bits the mask keeps.
size_t IdHome(int32_t id, size_t mask) {
  uint32_t h = uint32_t(id);
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return size_t(h) & mask;
}

// The entry of the id, or the never-used entry where it would go.
GameWorld::NetworkIdEntry& IdEntry(GameWorld& world, int32_t id) {
  const size_t mask = world.networkIdSlots.size() - 1;
  for (size_t at = IdHome(id, mask);; at = (at + 1) & mask) {
    GameWorld::NetworkIdEntry& e = world.networkIdSlots[at];
    if (e.id == id || e.id == -1) return e;
  }
}

void ListHolder(GameWorld& world, int32_t id, uint32_t slot);

// The table made again, at least twice as long as the ids it is to hold,
// from the records themselves: ids of units long gone are left behind.
void RebuildNetworkIdSlots(GameWorld& world, size_t ids) {
  size_t size = 64;
  while (size < 2 * ids + 2) size *= 2;
  world.networkIdSlots.assign(size, {});
  world.networkIdsUsed = 0;
  world.networkIdMore.clear();
  int slots = CountUnitSlots(world);
  for (int slot = 1; slot < slots; slot++) {
    units::Unit* unit = GetUnitSlot(world, slot);
    if (unit && unit->networkId != -1) ListHolder(world, unit->networkId, uint32_t(slot));
  }
}

void ListHolder(GameWorld& world, int32_t id, uint32_t slot) {
  GameWorld::NetworkIdEntry& e = IdEntry(world, id);
  if (e.id == -1) {
    e.id = id;
    e.slot = slot;
    world.networkIdsUsed++;
    return;
  }
  if (e.slot == slot || e.slot == 0) {
    e.slot = slot;
    return;
  }
  if (!SlotHolds(world, e.slot, id)) {
    e.slot = slot;
    return;
  }
  if (e.more == 0) {
    world.networkIdMore.emplace_back();
    e.more = uint32_t(world.networkIdMore.size());
  }
  std::vector<uint32_t>& more = world.networkIdMore[e.more - 1];
  if (std::find(more.begin(), more.end(), slot) == more.end()) more.push_back(slot);
}

}  // namespace

// The only writer of a live record's network id, so every record holding
// an id is listed under it.
void SetUnitNetworkId(GameWorld& world, units::Unit* unit, int32_t networkId) {
  unit->networkId = networkId;
  auto found = world.unitSlotOf.find(unit);
  if (found == world.unitSlotOf.end() || networkId == -1) return;
  // Entries of ids no record holds any more pile up as units come and go:
  // when the table is half full it is made again from the records, with
  // room for twice the pool's records beside what they hold.
  if (world.networkIdSlots.empty() || 2 * (world.networkIdsUsed + 1) > world.networkIdSlots.size())
    RebuildNetworkIdSlots(world, 2 * size_t(CountUnitSlots(world)) + 32);
  ListHolder(world, unit->networkId, found->second);
}

// The lowest live slot among the id's holders is the one the walk of every
// slot would meet first: no other record holds the id.
units::Unit* FindUnitByNetworkId(GameWorld& world, int32_t networkId) {
  if (networkId == -1 || world.networkIdSlots.empty()) return nullptr;
  GameWorld::NetworkIdEntry& e = IdEntry(world, networkId);
  if (e.id == -1 || e.slot == 0) return nullptr;
  if (e.more == 0 || world.networkIdMore[e.more - 1].empty()) {
    if (!SlotHolds(world, e.slot, networkId)) {
      e.slot = 0;
      return nullptr;
    }
    return GetUnitAt(world, int(e.slot));
  }
  // Several: drop those that no longer hold the id, then the lowest live.
  std::vector<uint32_t>& more = world.networkIdMore[e.more - 1];
  more.push_back(e.slot);
  std::erase_if(more, [&](uint32_t slot) { return !SlotHolds(world, slot, networkId); });
  if (more.empty()) {
    e.slot = 0;
    return nullptr;
  }
  std::sort(more.begin(), more.end());
  e.slot = more.front();
  more.erase(more.begin());
  units::Unit* unit = GetUnitAt(world, int(e.slot));
  for (size_t k = 0; !unit && k < more.size(); k++) unit = GetUnitAt(world, int(more[k]));
  return unit;
}

// [SECTION] Receiving

void ApplyNetworkMessages(GameWorld& world) {
  if (!Session(world)) return;
  net::NetworkSession& session = *world.network;
  world.networkOwnId = OwnId(world);
  std::vector<uint8_t> payload;
  int type = 0, length = 0;
  while (session.PeekMessage(&type, &length) > 0) {
    payload.assign(size_t(std::max(length, 0)), 0);
    session.PopMessage(payload.data(), length);
    const uint8_t* p = payload.data();
    switch (type) {
      case kMsgUnitStates:
        for (int at = 0; at + kUnitStateBytes <= length; at += kUnitStateBytes) ApplyUnitState(world, p + at);
        break;
      case kMsgGunShot:
      case kMsgLaserShot:
        if (length >= kShotBytes) ApplyShot(world, type, p);
        break;
      case kMsgSprites:
        for (int at = 0; at + kSpriteBytes <= length; at += kSpriteBytes) ApplySprite(world, p + at);
        break;
      case kMsgHit:
        if (length >= units::kHitRecordBytes) ApplyHit(world, p);
        break;
      case kMsgLoss:
        if (length >= kLossBytes) ApplyLoss(world, p);
        break;
      case kMsgUnitDeleted:
        if (length >= kDeletionBytes) {
          DeletionWire r;
          ReadWireRecord(kDeletionWire, p, &r);
          ApplyDeletion(world, r.networkId);
        }
        break;
      case kMsgPlayerData:
        if (length >= kPlayerDataBytes) ApplyPlayerData(world, p);
        break;
      case kMsgText:
        ApplyText(world, p, length);
        break;
      default:
        break;  // not a game message: removed unread
    }
  }
}

void DropNetworkMessages(GameWorld& world) {
  if (!Session(world)) return;
  while (world.network->QueuedCount() > 0) world.network->PopMessage(nullptr, 0);
}

// [SECTION] Sending

int SendUnitStates(GameWorld& world, int step) {
  if (!Session(world) || (step & 1)) return 0;
  int own = OwnId(world);
  if (own < 0) return 0;
  world.networkOwnId = own;
  int n = world.network->PeerCount() + 7;
  int group = (step / 2) % n;
  uint8_t batch[kBatchBytes];
  int used = 0, sent = 0;
  bool failed = false;
  auto flush = [&]() {
    if (used == 0) return;
    if (Send(world, -1, kMsgUnitStates, batch, used, true) < 0) failed = true;
    used = 0;
  };
  int slots = CountUnitSlots(world);
  units::Unit* player = GetPlayerUnit(world);
  for (int slot = 1; slot < slots; slot++) {
    if (slot % n != group) continue;
    units::Unit* unit = GetUnitAt(world, slot);
    if (!UnitHasGraphics(unit) || !unit->type) continue;  // live: it has something to show
    if (unit->networkId < 0 || (uint32_t(unit->networkId) >> 24) != uint32_t(own)) continue;
    if ((unit->type->textureStyle[0] & 0x40) || (unit->type->attributes & units::kAttrNoNetwork)) continue;
    if (unit->state == units::kUnitStateNoStep) continue;
    if (world.reducedEffects && player &&
        (unit == player || render::DisplayObject::IsObjectDescendant(unit, player)))
      continue;
    if (used + kUnitStateBytes > kBatchBytes) flush();

    UnitStateWire w;
    w.networkId = unit->networkId;
    units::PeerUnitState peer = units::GetPeerUnitState(*unit);
    units::Unit* parent = units::GetUnitParent(*unit);
    w.targetId = peer.target ? peer.target->networkId : 0;
    w.parentId = parent ? parent->networkId : 0;
    w.step = step;
    w.state = unit->state;
    w.flags = int32_t(unit->flags);
    w.typeIndex = TypeIndexOf(world, unit->type);
    w.position = unit->GetObjectPosition();
    w.angles = unit->GetObjectAngles();
    w.scale = unit->GetObjectScale();
    CopyWireText(w.team, unit->team.Get());
    CopyWireText(w.label, units::GetUnitLabel(*unit));
    w.velocity = peer.velocity;
    w.moment = peer.moment;
    w.throttle = peer.throttle;
    w.score = peer.score;
    WriteWireRecord(kUnitStateWire, &w, batch + used);
    used += kUnitStateBytes;
    sent++;
  }
  flush();
  return failed ? -1 : sent;
}

int SendPlayerData(GameWorld& world) {
  if (!Session(world)) return 0;
  int own = OwnId(world);
  if (own < 0 || own >= NetworkDataTable::kRows) return 0;
  PlayerDataWire w;
  w.sender = own;
  for (int c = 0; c < NetworkDataTable::kColumns; c++) w.entries[c] = world.networkData.entries[own][c];
  uint8_t payload[kPlayerDataBytes];
  WriteWireRecord(kPlayerDataWire, &w, payload);
  return Send(world, -1, kMsgPlayerData, payload, kPlayerDataBytes, true) < 0 ? -1 : 0;
}

int SendNetworkMessage(GameWorld& world, int to, int type, const uint8_t* payload, int length) {
  if (!world.networkGame) return 0;
  return Send(world, to, type, payload, length, false);
}

int SendNetworkText(GameWorld& world, int to, const char* text) {
  if (!Session(world) || !text) return -1;
  size_t n = std::min(std::strlen(text), size_t(kTextBytes - 1));
  std::vector<uint8_t> payload(n + 1, 0);
  std::memcpy(payload.data(), text, n);
  return Send(world, to, kMsgText, payload.data(), int(payload.size()), false);
}

void AnnounceShot(GameWorld& world, units::Unit& shot, units::Unit* shooter) {
  if (!world.networkGame || !shooter || !shot.type) return;
  if (!IsNetworkIdLocal(world, shooter->networkId) || !units::IsUnitLocal(*shooter)) return;
  int type = (shot.type->attributes & units::kAttrGun)     ? kMsgGunShot
             : (shot.type->attributes & units::kAttrLaser) ? kMsgLaserShot
                                                           : 0;
  if (!type) return;
  ShotWire w;
  w.networkId = shot.networkId;
  w.shooterId = shooter->networkId;
  w.position = shot.GetObjectPosition();
  w.direction = units::UnitVelocity(shot);
  w.typeIndex = TypeIndexOf(world, shot.type);
  uint8_t payload[kShotBytes];
  WriteWireRecord(kShotWire, &w, payload);
  Send(world, -1, type, payload, kShotBytes, false);
}

void AnnounceUnitLoss(GameWorld& world, units::Unit* victim, units::Unit* killer, int32_t cause) {
  if (!world.networkGame || !victim || !IsNetworkIdLocal(world, victim->networkId)) return;
  int32_t victimId = victim->networkId;
  int32_t killerId = killer ? killer->networkId : -1;
  LossWire w{victimId, killerId, cause};
  uint8_t payload[kLossBytes];
  WriteWireRecord(kLossWire, &w, payload);
  Send(world, -1, kMsgLoss, payload, kLossBytes, false);
  if (cause < 0) return;
  std::string text = LossText(world, victim, killer, victimId, killerId);
  if (text.empty()) return;
  uint8_t line[net::kConsoleTextLimit] = {};
  std::memcpy(line, text.data(), std::min(text.size(), sizeof line - 1));
  Send(world, 0, net::kMsgConsoleText, line, int(sizeof line), false);
}

int NotifyUnitDeleted(GameWorld& world, int32_t networkId) {
  if (!world.networkGame || networkId < 0 || !IsNetworkIdLocal(world, networkId)) return 0;
  DeletionWire w{networkId};
  uint8_t payload[kDeletionBytes];
  WriteWireRecord(kDeletionWire, &w, payload);
  return Send(world, -1, kMsgUnitDeleted, payload, kDeletionBytes, false);
}

}  // namespace world
