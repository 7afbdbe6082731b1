// net_session.cpp -- the network session: the endpoint with the lobby's
// player table on top.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/core_log.h"
#include "core/core_public.h"
#include "net/net_endpoint.h"
#include "net/net_public.h"

namespace net {

namespace {

// Upper bound on the lines LogLine queues while no callback is set; once the queue is full,
// further lines are dropped until TakeLogLines empties it.
constexpr size_t kMaxPendingLogLines = 256;

// Copies at most size-1 bytes, stopping early at inLength or at a NUL, and always writes a
// terminator, so out needs room for at least one byte. Example: size 16 with a 20-byte source
// keeps 15 bytes plus the NUL.
void CopyCut(char* out, int size, const char* in, int inLength) {
  int n = 0;
  while (n < size - 1 && n < inLength && in[n] != '\0') {
    out[n] = in[n];
    n++;
  }
  out[n] = '\0';
}

// Reads four bytes as a little-endian value and reinterprets it as signed. Example: bytes 01 00 00
// 80 give 0x80000001, which is a negative int32.
int32_t GetLe32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

}  // namespace

// [SECTION] Wire table and login names

void EncodePlayerTable(uint8_t* out, const PlayerRecord* table) {
  // Zeroing the whole buffer first makes every byte the loop leaves alone zero on the wire, such
  // as bytes 34-35 and the tails after short names.
  std::memset(out, 0, kPlayerTableLength);
  for (int i = 0; i < kMaxPlayers; i++) {
    // Each record puts the name at byte 0, the team at 16, the number as 16-bit little-endian at
    // 32-33 and the id as 32-bit little-endian at 36-39.
    uint8_t* r = out + i * kPlayerRecordLength;
    const PlayerRecord& p = table[i];
    CopyCut(reinterpret_cast<char*>(r), kPlayerTextLength, p.name, kPlayerTextLength);
    CopyCut(reinterpret_cast<char*>(r + 16), kPlayerTextLength, p.team, kPlayerTextLength);
    // Only the low 16 bits of the number go out; DecodePlayerTable clamps whatever comes back.
    uint16_t number = static_cast<uint16_t>(p.number);
    r[32] = uint8_t(number);
    r[33] = uint8_t(number >> 8);
    uint32_t id = static_cast<uint32_t>(p.id);
    for (int k = 0; k < 4; k++) r[36 + k] = uint8_t(id >> (8 * k));
  }
}

// Decodes the table into caller storage, one slot per player. Every slot is overwritten, so a slot
// the server sends empty clears the local copy.
void DecodePlayerTable(const uint8_t* in, PlayerRecord* table) {
  for (int i = 0; i < kMaxPlayers; i++) {
    const uint8_t* r = in + i * kPlayerRecordLength;
    PlayerRecord p;
    p.id = GetLe32(r + 36);
    // An id outside -1..kMaxPeers-1 counts as an empty slot. Example: the bytes FE FF FF FF decode
    // to -2, which becomes -1.
    if (p.id < -1 || p.id >= kMaxPeers) p.id = -1;
    // Empty slots skip the text and the number and keep a default-constructed PlayerRecord apart
    // from the id.
    if (p.id >= 0) {
      CopyCut(p.name, kPlayerTextLength, reinterpret_cast<const char*>(r), kPlayerTextLength);
      CopyCut(p.team, kPlayerTextLength, reinterpret_cast<const char*>(r + 16), kPlayerTextLength);
      p.number = static_cast<int16_t>(uint16_t(r[32]) | uint16_t(r[33]) << 8);
      // A number outside 0..kPlayerKeyCount is read as 0, which matches no key slot.
      if (p.number < 0 || p.number > kPlayerKeyCount) p.number = 0;
    }
    table[i] = p;
  }
}

// Splits a login of the form "name@team#key". Each '@' sends the following characters to team and
// each '#' sends them to key, in any order. Example: "Ann@Red#k1" gives name "Ann", team "Red",
// key "k1". At most kLoginNameLimit characters are scanned, and each part is cut to fit its
// buffer.
void ParseLoginName(const char* login, char* name, int nameSize, char* team, int teamSize,
                    char* key, int keySize) {
  char* outs[3] = {name, team, key};
  int sizes[3] = {nameSize, teamSize, keySize};
  int used[3] = {0, 0, 0};
  for (int k = 0; k < 3; k++)
    if (outs[k] && sizes[k] > 0) outs[k][0] = '\0';
  if (!login) return;
  int target = 0;
  for (int i = 0; i < kLoginNameLimit && login[i] != '\0'; i++) {
    char c = login[i];
    if (c == '@') {
      target = 1;
      continue;
    }
    if (c == '#') {
      target = 2;
      continue;
    }
    char* out = outs[target];
    // A null output or a full buffer drops the character, but scanning goes on, so a marker later
    // in the string still switches the target.
    if (out && used[target] < sizes[target] - 1) {
      out[used[target]++] = c;
      out[used[target]] = '\0';
    }
  }
}

// [SECTION] Life

NetworkSession::NetworkSession() : NetworkSession(EndpointTimings{}) {}

// tableWaitMs_ is the longest time AwaitOwnRecord waits for the table, e.g. 50 steps of 20 ms give
// 1000 ms.
NetworkSession::NetworkSession(const EndpointTimings& timings)
    : endpoint_(std::make_unique<NetworkEndpoint>(timings)),
      tableWaitMs_(timings.idWaitSteps * timings.idWaitStepMs) {
  Init();
}

NetworkSession::~NetworkSession() {
  // The endpoint's threads and its closing call into this object: the
  // handlers go first (a handler runs only with the endpoint lock held, which
  // SetHandler takes), then the endpoint.
  for (int type : {int(kMsgLogin), int(kMsgLeave), int(kMsgPlayerTable), int(kMsgTableRequest),
                   int(kMsgTeamText), int(kMsgConsoleText)})
    (void)endpoint_->SetHandler(type, nullptr);
  endpoint_->SetLogCallback(nullptr);
  endpoint_.reset();
}

// keys_ has kPlayerKeyCount+1 entries so that player numbers 1..kPlayerKeyCount index it directly;
// entry 0 is never read by HandleLogin.
void NetworkSession::Init() {
  keys_.assign(kPlayerKeyCount + 1, std::string());
  NetworkEndpoint* own = endpoint_.get();
  // One handler serves every session message type. It drops calls that come from any endpoint
  // other than the one this session owns, and otherwise returns HandleSessionMessage's result.
  NetHandler handler = [this, own](NetworkEndpoint& e, int, int, int from, int type,
                                   const uint8_t* payload, int length) {
    if (&e != own) return 0;
    return HandleSessionMessage(from, type, payload, length);
  };
  for (int type : {int(kMsgLogin), int(kMsgLeave), int(kMsgPlayerTable), int(kMsgTableRequest),
                   int(kMsgTeamText), int(kMsgConsoleText)})
    (void)endpoint_->SetHandler(type, handler);
  // Lines the endpoint logs go through LogLine, so they are forwarded or queued exactly as the
  // session's own lines are.
  endpoint_->SetLogCallback([this](const char* line) { LogLine(line); });
}

// A null player name or extra string is sent as "". Only a client whose open succeeded goes on to
// wait for its own record; a server or a failed open returns the endpoint's result unchanged.
int NetworkSession::OpenNetworkSession(const char* host, int port, int mode,
                                       const char* playerName, const char* extra) {
  int result = endpoint_->OpenAndWait(host, port, mode, playerName ? playerName : "",
                                      extra ? extra : "", kApplicationCheckCode);
  if (result != kOpenOk || mode != kModeClient) return result;
  return AwaitOwnRecord();
}

// A client has its id once the server's reply to its login is in, but its
// own record (name and team as the server parsed them) comes only with a
// player table, and the server's rounds hand one to each player in turn
// every few frames: a game that asked for its team right after the join
// would read "" or the team depending on where the round stood. So the
// join asks for the table at once and returns only when the own record is
// in it. The server answers the request after the login on the same stream,
// so the table it sends holds the new record.
int NetworkSession::AwaitOwnRecord() {
  // While the own id is negative, FindIndexLocked never succeeds, so the loop ends only on a mode
  // change or at the deadline.
  int own = endpoint_->GetOwnId();
  (void)endpoint_->Send(0, kNoTeamFilter, kMsgTableRequest, nullptr, 0, 0);
  // The deadline is taken before the lock, so time spent waiting for tableLock_ counts against
  // tableWaitMs_.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tableWaitMs_);
  std::unique_lock<std::mutex> g(tableLock_);
  while (FindIndexLocked(own, own) < 0) {
    // The connection may drop meanwhile (the endpoint closes itself); that
    // sends no table, so the wait looks at the mode between short waits.
    if (endpoint_->GetMode() != kModeClient) {
      g.unlock();
      LogLine("The connection to the server was lost while joining");
      return kOpenNoAnswer;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      g.unlock();
      // Connected all the same: the table comes with the server's rounds.
      LogLine("No player table came from the server: the own team is not known yet");
      return kOpenOk;
    }
    // Short timed waits let the mode and the deadline be rechecked even when no table arrives;
    // StorePlayerTable's notify_all wakes the wait as soon as a table is stored.
    tableStored_.wait_for(g, std::chrono::milliseconds(10));
  }
  return kOpenOk;
}

bool NetworkSession::IsOpen() const { return endpoint_->GetMode() != 0; }

void NetworkSession::UpdateNetworkSession(uint32_t nowMs) {
  (void)nowMs;
  // Lines reach the queue only while no log callback is set; here they are written out once per
  // frame when a log is attached.
  if (log) {
    for (const std::string& line : TakeLogLines()) (void)log->WriteLog(line.c_str(), core::kLogInfo);
  }
  if (endpoint_->GetMode() == 0) return;
  (void)PrunePlayers();
  if (endpoint_->GetMode() != kModeServer) return;
  // Every kTableRoundFrames-th call on a server sends the table to a single peer chosen by
  // NextRoundId.
  if (++frameCount_ < kTableRoundFrames) return;
  frameCount_ = 0;
  int id = NextRoundId();
  if (id >= 0) (void)SendPlayerTable(id);
}

// The next id in use after the last one served, wrapping: with k players
// each one gets the table every k rounds, whatever ids they hold.
int NetworkSession::NextRoundId() {
  // ids is sized kMaxPeers+1 for whatever ListPeerIds may write into it.
  int ids[kMaxPeers + 1];
  int n = endpoint_->ListPeerIds(ids);
  int own = endpoint_->GetOwnId();
  int first = -1, next = -1;
  for (int i = 0; i < n; i++) {
    int id = ids[i];
    // Ids with bit 0x8000 set and the own id are never served. Example: ids {0 (own), 2, 5, 7}
    // with cursor 5 give 7; on the next call nothing is above 7, so the choice wraps to the
    // smallest, 2.
    if ((id & 0x8000) != 0 || id == own) continue;
    if (first < 0 || id < first) first = id;
    if (id > roundCursor_ && (next < 0 || id < next)) next = id;
  }
  if (next < 0) next = first;
  // With no eligible peer, the cursor keeps its value and -1 is returned, so UpdateNetworkSession
  // sends nothing.
  if (next >= 0) roundCursor_ = next;
  return next;
}

// [SECTION] The table

int NetworkSession::DisconnectPeer(int id) {
  // The endpoint is closed before the lock is taken, and then the matching record is cleared; id
  // -1 clears every record. The result is the endpoint's.
  int result = endpoint_->Close(id);
  std::lock_guard<std::mutex> g(tableLock_);
  for (PlayerRecord& p : table_)
    if (id == -1 || p.id == id) p = PlayerRecord{};
  return result;
}

// Clears each record whose id the endpoint no longer lists. The peer list is read before
// tableLock_ is taken, and the function always returns 1.
int NetworkSession::PrunePlayers() {
  int ids[kMaxPeers + 1];
  int n = endpoint_->ListPeerIds(ids);
  std::lock_guard<std::mutex> g(tableLock_);
  for (PlayerRecord& p : table_) {
    if (p.id < 0) continue;
    if (std::find(ids, ids + n, p.id) == ids + n) p = PlayerRecord{};
  }
  return 1;
}

// Takes one snapshot under the lock. It fills out when one is given and returns the same
// kMaxPlayers records as a vector.
std::vector<PlayerRecord> NetworkSession::CopyPlayerTable(PlayerRecord* out) const {
  std::lock_guard<std::mutex> g(tableLock_);
  if (out) std::copy(table_, table_ + kMaxPlayers, out);
  return std::vector<PlayerRecord>(table_, table_ + kMaxPlayers);
}

// The caller must hold tableLock_. A negative id stands for ownId, and the result is -1 when there
// is no own id or no matching record.
int NetworkSession::FindIndexLocked(int id, int ownId) const {
  if (id < 0) id = ownId;
  if (id < 0) return -1;
  for (int i = 0; i < kMaxPlayers; i++)
    if (table_[i].id == id) return i;
  return -1;
}

// The own id is read before the lock is taken, as in the other callers of FindIndexLocked.
int NetworkSession::FindPlayerIndex(int id) const {
  int own = endpoint_->GetOwnId();
  std::lock_guard<std::mutex> g(tableLock_);
  return FindIndexLocked(id, own);
}

// Returns a pointer into a thread-local ring of 8 buffers, so a result stays valid until the same
// thread has made 8 more calls. which 0 gives the name, 1 the team, and 2 the team or, if the team
// is empty, the name. A negative id means the own player.
const char* NetworkSession::TextOf(int32_t id, int which) const {
  thread_local std::array<std::array<char, kPlayerTextLength>, 8> ring;
  thread_local int next = 0;
  char* out = ring[next].data();
  next = (next + 1) % 8;
  out[0] = '\0';
  int own = endpoint_->GetOwnId();
  // While the endpoint has no own id, every lookup returns "", even one for an explicit id.
  if (own < 0) return out;
  std::lock_guard<std::mutex> g(tableLock_);
  int i = FindIndexLocked(id, own);
  if (i < 0) return out;
  const PlayerRecord& p = table_[i];
  const char* text = which == 0 ? p.name : p.team;
  if (which == 2) text = p.team[0] ? p.team : p.name;
  CopyCut(out, kPlayerTextLength, text, kPlayerTextLength);
  return out;
}

const char* NetworkSession::GetPlayerName(int32_t playerId) const { return TextOf(playerId, 0); }
const char* NetworkSession::GetPlayerTeam(int32_t playerId) const { return TextOf(playerId, 1); }
const char* NetworkSession::GetPlayerTeamOrName(int32_t playerId) const {
  return TextOf(playerId, 2);
}

// Only a client stores a table, and only a whole one; a null or short payload leaves the table as
// it was. Decoding happens outside the lock, and the endpoint mode is returned in every case.
int NetworkSession::StorePlayerTable(const uint8_t* wire, int length) {
  int mode = endpoint_->GetMode();
  if (mode != kModeClient || !wire || length < kPlayerTableLength) return mode;
  PlayerRecord fresh[kMaxPlayers];
  DecodePlayerTable(wire, fresh);
  {
    std::lock_guard<std::mutex> g(tableLock_);
    std::copy(fresh, fresh + kMaxPlayers, table_);
  }
  // Wakes AwaitOwnRecord, which is waiting for its own id to appear in the table.
  tableStored_.notify_all();
  return mode;
}

// An id with bit 0x8000 set sends to every record except the own one; any other id sends only if
// that id has a record. The table is encoded and the targets are gathered under the lock, but the
// sends happen after it is released.
int NetworkSession::SendPlayerTable(int id) {
  if (endpoint_->GetMode() != kModeServer) return 0;
  int own = endpoint_->GetOwnId();
  uint8_t wire[kPlayerTableLength];
  std::vector<int> to;
  {
    std::lock_guard<std::mutex> g(tableLock_);
    EncodePlayerTable(wire, table_);
    for (const PlayerRecord& p : table_) {
      if (p.id < 0 || p.id == own) continue;
      if ((id & 0x8000) != 0 || p.id == id) to.push_back(p.id);
    }
  }
  for (int target : to)
    (void)endpoint_->Send(target, kNoTeamFilter, kMsgPlayerTable, wire, kPlayerTableLength, 0);
  return 0;
}

int NetworkSession::SetPlayerKey(int number, const char* key) {
  // Valid numbers are 1..kPlayerKeyCount, and the key is cut to kPlayerKeyLength-1 bytes before it
  // is stored.
  if (number < 1 || number > kPlayerKeyCount || !key) return 0;
  char cut[kPlayerKeyLength];
  CopyCut(cut, kPlayerKeyLength, key, kPlayerKeyLength);
  std::lock_guard<std::mutex> g(tableLock_);
  keys_[number] = cut;
  return 1;
}

int NetworkSession::SendTeamText(const char* team) {
  // The payload is always kPlayerTextLength bytes, zero-padded, and goes to id 0.
  uint8_t payload[kPlayerTextLength] = {};
  CopyCut(reinterpret_cast<char*>(payload), kPlayerTextLength, team ? team : "", kPlayerTextLength);
  return endpoint_->Send(0, kNoTeamFilter, kMsgTeamText, payload, kPlayerTextLength, 0);
}

// [SECTION] Messages

void NetworkSession::HandleLogin(int from) {
  // The login string and the address come from the endpoint before tableLock_ is taken.
  char login[kPeerNameBytes] = {};
  (void)endpoint_->GetPeerName(login, from);
  char address[kPeerAddressBytes] = {};
  (void)endpoint_->GetPeerAddress(address, from);
  char key[kPlayerKeyLength] = {};
  char name[kPlayerTextLength] = {};
  {
    std::lock_guard<std::mutex> g(tableLock_);
    // A repeated login from the same id reuses its record; otherwise the first empty slot is
    // taken.
    int index = FindIndexLocked(from, from);
    for (int i = 0; index < 0 && i < kMaxPlayers; i++)
      if (table_[i].id < 0) index = i;
    if (index < 0) return;  // cannot happen after a prune: as many records as slots
    PlayerRecord& p = table_[index];
    // The record is reset, so a repeated login also loses its old team and number.
    p = PlayerRecord{};
    ParseLoginName(login, p.name, kPlayerTextLength, p.team, kPlayerTextLength, key,
                   kPlayerKeyLength);
    p.id = from;
    // Numbers are tried from 1 upward, skipping those another record holds and stopping at the
    // first unset key. Example: keys "a", "b", "" and login key "b" with number 1 free: 1 does not
    // match, 2 matches and is assigned. With key "c", the search stops at 3 and no number is
    // assigned.
    for (int j = 1; j <= kPlayerKeyCount; j++) {
      bool held = false;
      for (int i = 0; i < kMaxPlayers && !held; i++)
        held = i != index && table_[i].id >= 0 && table_[i].number == j;
      if (held) continue;
      if (keys_[j].empty()) break;
      if (keys_[j] == key) {
        p.number = static_cast<int16_t>(j);
        break;
      }
    }
    // The name is copied while the lock is held so that the log line can be built after it is
    // released.
    std::memcpy(name, p.name, sizeof name);
  }
  char line[512];
  // The format goes through core::Sjis, and the line logs the player's name and address.
  std::snprintf(line, sizeof line, core::Sjis("%s [%s]がログインしました。"), name, address);
  LogLine(line);
}

int NetworkSession::HandleSessionMessage(int from, int type, const uint8_t* payload, int length) {
  // A null payload is treated as an empty one, so the cases below never read through it.
  if (!payload) length = 0;
  int mode = endpoint_->GetMode();
  switch (type) {
    case kMsgLogin:
      // Only a server records logins, and only from ids within 0..kMaxPeers-1.
      if (mode != kModeServer || from < 0 || from >= kMaxPeers) break;
      (void)PrunePlayers();
      HandleLogin(from);
      break;
    case kMsgLeave: {
      (void)PrunePlayers();
      std::lock_guard<std::mutex> g(tableLock_);
      for (PlayerRecord& p : table_)
        if (p.id == from) p = PlayerRecord{};
      break;
    }
    case kMsgPlayerTable:
      // Only the server's table counts, and only a whole one.
      if (from == 0) (void)StorePlayerTable(payload, length);
      break;
    case kMsgTableRequest:
      // On a client, SendPlayerTable returns at once, so only a server answers the request.
      if (from >= 0 && from < kMaxPeers) (void)SendPlayerTable(from);
      break;
    case kMsgTeamText: {
      (void)PrunePlayers();
      int own = endpoint_->GetOwnId();
      {
        std::lock_guard<std::mutex> g(tableLock_);
        // If the sender has no record, the break leaves the switch, so nothing is changed and
        // nothing is broadcast.
        int index = from >= 0 ? FindIndexLocked(from, own) : -1;
        if (index < 0) break;
        // The team is cut to the shorter of the payload length and the buffer size.
        CopyCut(table_[index].team, kPlayerTextLength, reinterpret_cast<const char*>(payload),
                length);
      }
      (void)SendPlayerTable(0x8000);
      break;
    }
    case kMsgConsoleText: {
      // At most kConsoleTextLimit bytes are kept, plus the terminator.
      char text[kConsoleTextLimit + 1];
      CopyCut(text, sizeof text, reinterpret_cast<const char*>(payload),
              std::min(length, kConsoleTextLimit));
      LogLine(text);
      break;
    }
    default:
      break;  // type 5 (slot records) and anything else: nothing
  }
  // Every message type returns 1 to the endpoint, whether it was handled or ignored.
  return 1;
}

// [SECTION] Log and counters

void NetworkSession::LogLine(const std::string& line) {
  // The callback runs with logLock_ held, so it must not call LogLine, SetLogCallback or
  // TakeLogLines.
  std::lock_guard<std::mutex> g(logLock_);
  if (logCallback_) logCallback_(line.c_str());
  else if (logLines_.size() < kMaxPendingLogLines) logLines_.push_back(line);
}

void NetworkSession::SetLogCallback(std::function<void(const char*)> callback) {
  std::lock_guard<std::mutex> g(logLock_);
  logCallback_ = std::move(callback);
}

// Swapping hands over the queued lines and leaves an empty queue in a single locked step.
std::vector<std::string> NetworkSession::TakeLogLines() {
  std::lock_guard<std::mutex> g(logLock_);
  std::vector<std::string> out;
  out.swap(logLines_);
  return out;
}

// The counters come out as received, good, bad, sent and blocked, each cut to 32 bits.
void NetworkSession::GetTrafficCounters(int32_t out[5]) const {
  NetStatistics s = endpoint_->GetStatistics();
  out[0] = static_cast<int32_t>(s.received);
  out[1] = static_cast<int32_t>(s.good);
  out[2] = static_cast<int32_t>(s.bad);
  out[3] = static_cast<int32_t>(s.sent);
  out[4] = static_cast<int32_t>(s.blocked);
}

// [SECTION] The endpoint for the game

int NetworkSession::GetOwnId() { return endpoint_->GetOwnId(); }
int NetworkSession::PeerCount() { return endpoint_->PeerCount(); }
int NetworkSession::GetPeerName(char* out, int id) { return endpoint_->GetPeerName(out, id); }
int NetworkSession::GetPeerAddress(char* out, int id) { return endpoint_->GetPeerAddress(out, id); }

int NetworkSession::Send(int to, int teamFilter, int type, const uint8_t* payload, int length, int flags) {
  static_assert(kSendByUdp == kFrameFlagUdp, "the game's UDP flag is the frame's");
  // Of the caller's flags, only the UDP bit is passed to the endpoint.
  return endpoint_->Send(to, teamFilter, type, payload, length, flags & kSendByUdp);
}

int NetworkSession::PeekMessage(int* type, int* length) {
  // Only type and length are requested; the endpoint's other outputs are passed as null.
  return endpoint_->PeekMessage(nullptr, nullptr, nullptr, type, length);
}
int NetworkSession::PopMessage(uint8_t* buffer, int size) { return endpoint_->PopMessage(buffer, size); }
int NetworkSession::QueuedCount() { return endpoint_->QueuedCount(); }

}  // namespace net
