// net_endpoint.cpp -- sockets, peer slots, routing and the worker threads of
// the network endpoint.
//
// Index
//  [SECTION] Gathered datagrams
//  [SECTION] Construction and threads
//  [SECTION] Opening and closing
//  [SECTION] Sending and routing
//  [SECTION] Receiving
//  [SECTION] Local delivery
//  [SECTION] Handlers and the queue
//  [SECTION] Peer table

#include "net/net_endpoint.h"

#include "core/core_public.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace net {

namespace {

using platform::IoStatus;
using platform::Socket;
using platform::SocketAddress;

void PutLe16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}

// Copies at most size - 1 characters and always ends the text.
void CopyBounded(char* out, size_t size, const char* in) {
  size_t n = in ? strnlen(in, size - 1) : 0;
  if (n) std::memcpy(out, in, n);
  out[n] = '\0';
}

// The login payload: name, NUL, team.
void LoginPayload(uint8_t out[kLoginPayloadBytes], const char* name, const char* team) {
  std::memset(out, 0, kLoginPayloadBytes);
  size_t n = strnlen(name, kPeerNameBytes - 1);
  std::memcpy(out, name, n);
  size_t t = strnlen(team, kPeerNameBytes - 1);
  if (n + 1 + t > kLoginPayloadBytes - 1) t = kLoginPayloadBytes - 2 - n;
  std::memcpy(out + n + 1, team, t);
}

// Reads name and team back from a login payload of `length` bytes.
void ParseLogin(const uint8_t* payload, int length, char name[kPeerNameBytes], char team[kPeerNameBytes]) {
  name[0] = team[0] = '\0';
  if (length <= 0) return;
  size_t n = strnlen(reinterpret_cast<const char*>(payload), std::min<size_t>(length, kPeerNameBytes - 1));
  std::memcpy(name, payload, n);
  name[n] = '\0';
  if (static_cast<int>(n) + 1 >= length) return;
  const char* t = reinterpret_cast<const char*>(payload + n + 1);
  size_t tn = strnlen(t, std::min<size_t>(length - n - 1, kPeerNameBytes - 1));
  std::memcpy(team, t, tn);
  team[tn] = '\0';
}

bool IsSystemType(int type) { return type >= 0 && type < kFirstGameType; }

// A relay run this long is sent by the receive thread and its crew together
// (a few bursts of a full house); shorter ones are not worth the hand-over.
constexpr size_t kCrewRunLength = 256;
// A send that gathers this many datagrams hands them to the endpoint's
// sending thread instead of making the calls itself (a server's broadcast
// with a dozen clients or more).
constexpr size_t kHandOverLength = 12;

}  // namespace

namespace {

// The peer-slot record as it travels: the three numbers in 2 bytes each,
// then the three texts, each ended within its field.
struct PeerSlotWire {
  int32_t index = 0;
  int32_t id = -1;
  int32_t teamNumber = 0;
  char name[kPeerNameBytes] = {};
  char team[kPeerNameBytes] = {};
  char address[kPeerAddressBytes] = {};
};

constexpr core::WireField kPeerSlotFields[] = {
    WIRE_INT(PeerSlotWire, index, 2), WIRE_INT(PeerSlotWire, id, 2),   WIRE_INT(PeerSlotWire, teamNumber, 2),
    WIRE_TEXT(PeerSlotWire, name),    WIRE_TEXT(PeerSlotWire, team), WIRE_TEXT(PeerSlotWire, address),
};
static_assert(core::WireTableBytes(kPeerSlotFields, 6) == kPeerSlotWireLength);
constexpr core::WireTable kPeerSlotWire = core::MakeWireTable(kPeerSlotFields);

}  // namespace

void EncodePeerSlot(uint8_t* out, const PeerSlot& slot) {
  PeerSlotWire wire;
  wire.index = slot.index;
  wire.id = slot.id;
  wire.teamNumber = slot.teamNumber;
  std::memcpy(wire.name, slot.name, kPeerNameBytes);
  std::memcpy(wire.team, slot.team, kPeerNameBytes);
  std::memcpy(wire.address, slot.address, kPeerAddressBytes);
  core::WriteWireRecord(kPeerSlotWire, &wire, out);
}

PeerSlot DecodePeerSlot(const uint8_t* in) {
  PeerSlotWire wire;
  (void)core::ReadWireRecord(kPeerSlotWire, in, &wire);  // no float fields: always whole
  PeerSlot slot;
  slot.index = static_cast<int16_t>(wire.index);
  slot.id = static_cast<int16_t>(wire.id);
  slot.teamNumber = static_cast<int16_t>(wire.teamNumber);
  // The reader has ended each text within its field, whatever the peer sent.
  std::memcpy(slot.name, wire.name, kPeerNameBytes);
  std::memcpy(slot.team, wire.team, kPeerNameBytes);
  std::memcpy(slot.address, wire.address, kPeerAddressBytes);
  return slot;
}

// [SECTION] Gathered datagrams

// Datagrams routed under the lock, sent after it. A frame sent to many peers
// is kept once; each item names its destination slot, so that the items can
// be sent one run per destination.
struct NetworkEndpoint::Outbox {
  struct Item {
    size_t offset;
    int length;
    int slot;
    SocketAddress to;
    Socket socket;
    uint64_t generation;  // of the socket when gathered (UDP: udpGeneration_, a stream: its slot's)
    bool stream;          // by the slot's TCP stream, else by UDP
  };
  std::vector<uint8_t> bytes;
  std::vector<Item> items;
  std::vector<platform::DatagramOut> out;  // scratch of FlushOutbox
  uint64_t lastSerial = 0;                 // the frame last kept, and where
  size_t lastOffset = 0;

  void Clear() {
    bytes.clear();
    items.clear();
    lastSerial = 0;
  }
};

// Makes `box` the endpoint's gathering place while the caller holds the
// lock, unless an outer caller already gathers (then its box takes the
// datagrams and it sends them).
class NetworkEndpoint::Gather {
 public:
  Gather(NetworkEndpoint& endpoint, Outbox& box) : endpoint_(endpoint) {
    if (endpoint_.gathering_) return;
    endpoint_.gathering_ = &box;
    owner_ = true;
  }
  ~Gather() {
    if (owner_) endpoint_.gathering_ = nullptr;
  }
  Gather(const Gather&) = delete;
  Gather& operator=(const Gather&) = delete;

 private:
  NetworkEndpoint& endpoint_;
  bool owner_ = false;
};

// Helpers for one large run of datagrams: the caller splits it at
// destination boundaries, the helpers send their shares while the caller
// sends the first, and Send returns when every share is sent. The kernel's
// cost per datagram (copy, route, hand-over to the receiving socket, its
// wake-up) is what bounds one thread's relaying; shares on several cores
// multiply it.
class NetworkEndpoint::SendCrew {
 public:
  static constexpr int kHelpers = 2;

  SendCrew() {
    for (int i = 0; i < kHelpers; i++) threads_[i] = std::thread([this, i] { Work(i); });
  }
  ~SendCrew() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  SendCrew(const SendCrew&) = delete;
  SendCrew& operator=(const SendCrew&) = delete;

  // The caller holds udpUse_ shared for the whole call.
  void Send(Socket socket, const platform::DatagramOut* out, size_t count) {
    // Shares of about equal size, each ending where a destination's run
    // ends, so that each receiver's datagrams stay in order in one share.
    size_t cuts[kHelpers + 2] = {0};
    int shares = 1;
    for (int k = 1; k <= kHelpers; k++) {
      size_t at = std::max(cuts[shares - 1], count * k / (kHelpers + 1));
      while (at > 0 && at < count && out[at].to == out[at - 1].to) at++;
      if (at > cuts[shares - 1] && at < count) cuts[shares++] = at;
    }
    cuts[shares] = count;
    {
      std::lock_guard<std::mutex> g(lock_);
      socket_ = socket;
      for (int k = 1; k < shares; k++) jobs_[k - 1] = {out + cuts[k], cuts[k + 1] - cuts[k]};
      for (int k = shares - 1; k < kHelpers; k++) jobs_[k] = {nullptr, 0};
      pending_ = kHelpers;
      round_++;
    }
    start_.notify_all();
    (void)platform::SendManyTo(socket, out, cuts[1]);
    std::unique_lock<std::mutex> g(lock_);
    done_.wait(g, [this] { return pending_ == 0; });
  }

 private:
  struct Job {
    const platform::DatagramOut* out;
    size_t count;
  };

  void Work(int index) {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      start_.wait(g, [&] { return stop_ || round_ != seen; });
      if (stop_) return;
      seen = round_;
      Job job = jobs_[index];
      Socket socket = socket_;
      g.unlock();
      if (job.count) (void)platform::SendManyTo(socket, job.out, job.count);
      g.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::mutex lock_;
  std::condition_variable start_;
  std::condition_variable done_;
  Job jobs_[kHelpers] = {};
  Socket socket_;
  int pending_ = 0;
  uint64_t round_ = 0;
  bool stop_ = false;
  std::thread threads_[kHelpers];
};

// The sending thread for the datagrams the other threads gather: a send
// hands them over and returns; this thread sends them in order of hand-over.
// Once it has work, every further send of datagrams goes through it too, so
// that a peer's datagrams from one thread keep their order.
class NetworkEndpoint::SendQueue {
 public:
  explicit SendQueue(NetworkEndpoint& endpoint)
      : endpoint_(endpoint), thread_([this] { Work(); }) {}
  ~SendQueue() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // Takes the box's datagrams (the box is emptied) when it holds at least
  // `least` of them or this thread still has some to send; false otherwise,
  // and the caller sends them itself.
  bool Take(Outbox& box, size_t least) {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (box.items.size() < least && pending_.items.empty() && !busy_) return false;
      size_t base = pending_.bytes.size();
      pending_.bytes.insert(pending_.bytes.end(), box.bytes.begin(), box.bytes.end());
      for (Outbox::Item item : box.items) {
        item.offset += base;
        pending_.items.push_back(item);
      }
    }
    wake_.notify_one();
    box.Clear();
    return true;
  }

 private:
  void Work() {
    Outbox sending;
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
      wake_.wait(g, [this] { return stop_ || !pending_.items.empty(); });
      if (pending_.items.empty()) return;  // stopped, nothing left
      std::swap(sending.bytes, pending_.bytes);
      std::swap(sending.items, pending_.items);
      busy_ = true;
      g.unlock();
      endpoint_.FlushOutbox(sending);
      g.lock();
      busy_ = false;
    }
  }

  NetworkEndpoint& endpoint_;
  std::mutex lock_;
  std::condition_variable wake_;
  Outbox pending_;
  bool busy_ = false;  // a taken run is being sent
  bool stop_ = false;
  std::thread thread_;
};

// A burst of datagrams taken in one call, with their decoded frames.
struct NetworkEndpoint::InboundBatch {
  static constexpr int kCount = 32;
  // One byte beyond the largest frame, so an oversized datagram shows up as
  // truncated rather than as a frame.
  uint8_t buffers[kCount][kMaxFrameLength + 1];
  platform::DatagramIn datagrams[kCount];
  FrameRead reads[kCount];
  ReceivedFrame frames[kCount];
};

// An outbox of the calling thread for one send it starts: each thread keeps
// one per level of sends nested in one another through different endpoints
// (a handler of one endpoint may send through another), made once, reused.
class NetworkEndpoint::OutboxLease {
 public:
  OutboxLease() {
    Pool& pool = Mine();
    if (pool.used == pool.boxes.size()) pool.boxes.push_back(std::make_unique<Outbox>());
    box_ = pool.boxes[pool.used++].get();
  }
  ~OutboxLease() {
    box_->Clear();
    Mine().used--;
  }
  OutboxLease(const OutboxLease&) = delete;
  OutboxLease& operator=(const OutboxLease&) = delete;
  Outbox& operator*() { return *box_; }

 private:
  struct Pool {
    std::vector<std::unique_ptr<Outbox>> boxes;
    size_t used = 0;
  };
  static Pool& Mine() {
    thread_local Pool pool;
    return pool;
  }
  Outbox* box_;
};

// [SECTION] Construction and threads

NetworkEndpoint::NetworkEndpoint(EndpointTimings timings)
    : timings_(timings), relayBox_(std::make_unique<Outbox>()) {
  for (int i = 0; i < kMaxPeers; i++) slots_[i].index = static_cast<int16_t>(i);
  connectThread_ = std::thread([this] { ConnectThread(); });
  receiveThread_ = std::thread([this] { ReceiveThread(); });
  acceptThread_ = std::thread([this] { AcceptThread(); });
}

NetworkEndpoint::~NetworkEndpoint() {
  {
    std::lock_guard<std::mutex> g(wakeLock_);
    stop_ = true;
  }
  wake_.notify_all();
  receiveWaker_.Wake();
  acceptWaker_.Wake();
  connectThread_.join();
  receiveThread_.join();
  acceptThread_.join();
  sendCrew_.reset();
  sendQueue_.reset();
  std::lock_guard<EndpointLock> g(lock_);
  CloseAllLocked();
}

uint64_t NetworkEndpoint::NowMs() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) + 1;
}

void NetworkEndpoint::Log(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard<EndpointLock> g(lock_);
  if (log_) log_(text);
}

void NetworkEndpoint::ConnectThread() {
  while (!stop_) {
    {
      std::unique_lock<std::mutex> g(wakeLock_);
      wake_.wait_for(g, std::chrono::milliseconds(200), [this] { return stop_ || start_; });
    }
    if (stop_) break;
    if (!start_.exchange(false)) continue;

    int status = 1;
    if (mode_ == kModeClient) {
      std::string host;
      uint16_t port;
      {
        std::lock_guard<EndpointLock> g(lock_);
        host = host_;
        port = address_.port;
      }
      SocketAddress server;
      platform::SocketResult connected;
      if (!platform::ResolveHost(host.c_str(), port, &server)) {
        Log("%s", core::Sjis("ホスト名のアドレス変換に失敗しました"));
        status = kOpenHostNotResolved;
      } else if (!(connected = platform::ConnectTcp(server, timings_.connectTimeoutMs)).Ok()) {
        Log("%s", core::Sjis("TCP-Socketの接続に失敗しました"));
        status = kOpenTcpConnectFailed;
      } else {
        std::unique_lock<EndpointLock> g(lock_);
        if (mode_ != kModeClient) {
          // Closed while we were connecting.
          platform::CloseSocket(connected.socket);
          status = kOpenTcpConnectFailed;
        } else {
          io_[0].tcp = connected.socket;
          io_[0].tcpPeer = connected.peer;
          io_[0].udp = connected.peer;  // the server's UDP port is its TCP port
          uint8_t login[kLoginPayloadBytes];
          LoginPayload(login, ownName_, ownTeam_);
          (void)SendFrom(0, kNoTeamFilter, kIdNotKnown, kMsgLogin, login, kLoginPayloadBytes, 0);
        }
        g.unlock();
        receiveWaker_.Wake();
        bool haveId = status != 1;
        for (int step = 0; step < timings_.idWaitSteps && !stop_ && !haveId; step++) {
          for (int ms = 0; ms < timings_.idWaitStepMs && !stop_; ms += 10) {
            if (GetOwnId() >= 0) {
              haveId = true;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }
        if (status == 1 && !haveId) {
          Log("%s", core::Sjis("サーバから応答がありません。アプリケーションのバージョンが異なる可能性があります。"));
          status = kOpenNoAnswer;
        } else if (status == 1) {
          static const uint8_t hello[6] = {'H', 'e', 'l', 'l', 'o', 0};
          (void)SendFrom(0, kNoTeamFilter, kIdEverybody, kMsgHello, hello, 6, kFrameFlagUdp);
        }
      }
    }
    std::lock_guard<EndpointLock> g(lock_);
    if (status != 1) CloseAllLocked();
    if (status_) status_->store(status);
    status_ = nullptr;
  }
}

void NetworkEndpoint::AcceptThread() {
  while (!stop_) {
    Socket listener;
    {
      std::lock_guard<EndpointLock> g(lock_);
      listener = listener_;
    }
    if (!listener.Valid()) {
      std::unique_lock<std::mutex> g(wakeLock_);
      wake_.wait_for(g, std::chrono::milliseconds(100), [this] { return stop_.load(); });
      continue;
    }
    platform::SocketWait wait{listener, false};
    platform::WaitResult waited = platform::WaitReadable(&wait, 1, 100, &acceptWaker_);
    if (waited.ready == 0) continue;
    std::lock_guard<EndpointLock> g(lock_);
    if (!(listener_ == listener)) continue;  // closed meanwhile
    platform::SocketResult accepted = platform::AcceptTcp(listener_);
    if (!accepted.Ok()) continue;
    int slot = -1;
    for (int i = 1; i < kMaxPeers && slot < 0; i++)
      if (!io_[i].tcp.Valid()) slot = i;
    if (slot < 0) {
      // Every slot is taken: the caller is turned away at once. A failing
      // shutdown only ends this connection.
      (void)platform::ShutdownSocket(accepted.socket);
      platform::CloseSocket(accepted.socket);
      continue;
    }
    SlotIo& io = io_[slot];
    io.tcp = accepted.socket;
    io.tcpPeer = accepted.peer;
    io.udp = {};
    io.loginTimerMs = NowMs();
    io.reader.reset();
    {
      std::lock_guard<std::mutex> q(io.sendLock);
      io.sendQueue.clear();
      io.overflowed = false;
    }
    PeerSlot& s = slots_[slot];
    s = PeerSlot{};
    s.index = static_cast<int16_t>(slot);
    s.id = static_cast<int16_t>(LowestFreeId());
    std::snprintf(s.address, sizeof s.address, "%s", platform::AddressText(accepted.peer).c_str());
    RecomputeTeamNumbers();
    Log(core::Sjis("接続要求：[%s]"), s.address);
    receiveWaker_.Wake();
  }
}

int NetworkEndpoint::LowestFreeId() {
  for (int id = 1; id < kMaxPeers; id++) {
    bool used = false;
    for (int i = 0; i < kMaxPeers && !used; i++) used = slots_[i].id == id;
    if (!used) return id;
  }
  return -1;  // cannot happen: at most 39 clients
}

void NetworkEndpoint::ReceiveThread() {
  while (!stop_) ReceivePass();
}

void NetworkEndpoint::ReceivePass() {
  platform::SocketWait waits[kMaxPeers + 1];
  bool pendingSends = false;
  uint64_t udpGeneration = 0;
  uint32_t checkCode = 0;
  {
    std::lock_guard<EndpointLock> g(lock_);
    Gather gather(*this, *relayBox_);
    // 1. Accepted peers that never logged in are cut.
    uint64_t now = NowMs();
    for (int i = 1; i < kMaxPeers; i++) {
      if (io_[i].tcp.Valid() && io_[i].loginTimerMs != 0 &&
          now - io_[i].loginTimerMs > static_cast<uint64_t>(timings_.loginTimeoutMs)) {
        Log(core::Sjis("[%s]からの応答がありません。通信を切断します。"), slots_[i].address);
        (void)Close(slots_[i].id);
      }
    }
    // Streams whose peer let too much pile up are cut.
    for (int i = 0; i < kMaxPeers; i++) {
      bool overflowed;
      {
        std::lock_guard<std::mutex> q(io_[i].sendLock);
        overflowed = io_[i].tcp.Valid() && io_[i].overflowed;
      }
      if (!overflowed) continue;
      Log("[%s] does not take its data; the connection is cut", slots_[i].address);
      if (mode_ == kModeServer && i > 0) {
        (void)Close(slots_[i].id);
      } else {
        CloseAllLocked();
      }
    }
    // 2. Server: one slot's record to everybody per interval.
    if (mode_ == kModeServer && now - lastRosterMs_ >= static_cast<uint64_t>(timings_.rosterIntervalMs)) {
      lastRosterMs_ = now;
      for (int k = 0; k < kMaxPeers; k++) {
        rosterPosition_ = (rosterPosition_ + 1) % kMaxPeers;
        if (slots_[rosterPosition_].id >= 0) {
          (void)SendPeerRecord(-1, rosterPosition_);
          break;
        }
      }
    }
    FlushSendQueues();
    for (int i = 0; i < kMaxPeers; i++) {
      waits[i].socket = io_[i].tcp;
      std::lock_guard<std::mutex> q(io_[i].sendLock);
      pendingSends = pendingSends || !io_[i].sendQueue.empty();
    }
    waits[kMaxPeers].socket = udp_;
    udpGeneration = udpGeneration_.load();
    checkCode = checkCode_;
  }
  FlushOutbox(*relayBox_);
  platform::WaitResult waited =
      platform::WaitReadable(waits, kMaxPeers + 1, pendingSends ? 10 : 100, &receiveWaker_);
  if (waited.ready == 0) return;
  // The lock is taken afresh for each datagram and each stream read, and
  // the threads waiting for it go first in between.
  if (waits[kMaxPeers].ready) HandleDatagrams(waits[kMaxPeers].socket, udpGeneration, checkCode);
  for (int i = 0; i < kMaxPeers; i++) {
    if (!waits[i].ready) continue;
    LetWaitersIn();
    {
      std::lock_guard<EndpointLock> g(lock_);
      Gather gather(*this, *relayBox_);
      // A socket closed and replaced while we waited is skipped this pass.
      if (io_[i].tcp.Valid() && waits[i].socket == io_[i].tcp) HandleStreamData(i);
    }
    // What the stream's frames relay is written with no lock held.
    FlushOutbox(*relayBox_);
  }
}

void NetworkEndpoint::LetWaitersIn() {
  // Called without the lock: a thread blocked on it has been woken by our
  // last unlock and takes it before we do again. Bounded, in case a waiter
  // is slow to be scheduled.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (lock_.Waiting() > 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

// [SECTION] Opening and closing

int NetworkEndpoint::Open(const char* address, int port, int mode, const char* name,
                          const char* team, uint32_t checkCode, std::atomic<int>* status) {
  std::lock_guard<EndpointLock> g(lock_);
  if (mode_ != 0) {
    if (status) status->store(kOpenAlreadyConnected);
    return kOpenAlreadyConnected;
  }
  if (mode != kModeServer && mode != kModeClient) return kOpenTcpSocketFailed;
  CopyBounded(ownName_, sizeof ownName_, name);
  CopyBounded(ownTeam_, sizeof ownTeam_, team);
  checkCode_ = checkCode;
  stats_ = {};
  blockedBytes_ = 0;
  {
    std::lock_guard<std::mutex> q(queueLock_);
    queue_.clear();
    for (int& n : queuedBySender_) n = 0;
  }
  std::string text = address ? address : "";
  size_t colon = text.find(':');
  host_ = text.substr(0, colon);
  if (colon != std::string::npos) {
    long p = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    if (p > 0 && p <= 65535) port = static_cast<int>(p);
  }
  address_ = {mode == kModeServer ? platform::kAnyHost : 0, static_cast<uint16_t>(port)};
  CopyBounded(slots_[0].address, sizeof slots_[0].address, host_.c_str());

  if (mode == kModeServer) {
    // Port 0 asks for any free port; the UDP socket takes the same one. The
    // system picks the TCP port alone, and another program may hold that
    // number for UDP: then another pair is tried.
    constexpr int kFreePortTries = 16;
    platform::SocketResult listener, udp;
    SocketAddress bound{};
    for (int attempt = 0;; attempt++) {
      listener = platform::ListenTcp(address_, kMaxPeers);
      if (!listener.Ok()) {
        Log("%s %s", core::Sjis("TCP-Socketの初期化に失敗しました"), listener.error.c_str());
        return kOpenTcpSocketFailed;
      }
      bound = platform::LocalAddressOf(listener.socket);
      udp = platform::OpenUdp({platform::kAnyHost, bound.port});
      if (udp.Ok()) break;
      Socket s = listener.socket;
      platform::CloseSocket(s);
      if (port != 0 || attempt + 1 == kFreePortTries) {
        Log("%s %s", core::Sjis("UDP-Socketの初期化に失敗しました"), udp.error.c_str());
        return kOpenUdpSocketFailed;
      }
    }
    listener_ = listener.socket;
    udp_ = udp.socket;
    address_.port = bound.port;
    mode_ = kModeServer;
    PeerSlot& s0 = slots_[0];
    s0.id = 0;
    CopyBounded(s0.name, sizeof s0.name, ownName_);
    CopyBounded(s0.team, sizeof s0.team, ownTeam_);
    std::string hostName = platform::LocalHostName();
    CopyBounded(s0.address, sizeof s0.address, hostName.c_str());
    ownId_ = 0;
    RecomputeTeamNumbers();
    uint8_t login[kLoginPayloadBytes];
    LoginPayload(login, ownName_[0] ? ownName_ : "Server", ownTeam_);
    (void)SendFrom(0, kNoTeamFilter, 0, kMsgLogin, login, kLoginPayloadBytes, 0);
  } else {
    platform::SocketResult udp = platform::OpenUdp({platform::kAnyHost, 0});
    if (!udp.Ok()) {
      Log("%s %s", core::Sjis("UDP-Socketの初期化に失敗しました"), udp.error.c_str());
      return kOpenUdpSocketFailed;
    }
    udp_ = udp.socket;
    mode_ = kModeClient;
  }
  status_ = status;
  {
    std::lock_guard<std::mutex> w(wakeLock_);
    start_ = true;
  }
  wake_.notify_all();
  acceptWaker_.Wake();
  receiveWaker_.Wake();
  return 1;
}

int NetworkEndpoint::OpenAndWait(const char* address, int port, int mode, const char* name,
                                 const char* team, uint32_t checkCode) {
  std::atomic<int> status{0};
  int result = Open(address, port, mode, name, team, checkCode, &status);
  if (result != 1) return result;
  while (status.load() == 0) {
    if (stop_) {
      // The connect thread is gone; nobody writes the status any more.
      std::lock_guard<EndpointLock> g(lock_);
      if (status_ == &status) status_ = nullptr;
      return kOpenNoAnswer;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status.load();
}

void NetworkEndpoint::FreeSlotLocked(int slot, bool shutdown, bool* shutdownFailed) {
  SlotIo& io = io_[slot];
  // A write running outside the lock finishes before the handle goes; what
  // was gathered for this socket is dropped.
  std::lock_guard<std::mutex> g(io.sendLock);
  io.generation++;
  io.overflowed = false;
  if (io.tcp.Valid()) {
    if (shutdown && !platform::ShutdownSocket(io.tcp) && shutdownFailed) *shutdownFailed = true;
    platform::CloseSocket(io.tcp);
  }
  io.tcpPeer = {};
  io.udp = {};
  io.loginTimerMs = 0;
  io.reader.reset();
  io.sendQueue.clear();
  slots_[slot] = PeerSlot{};
  slots_[slot].index = static_cast<int16_t>(slot);
}

void NetworkEndpoint::CloseAllLocked() {
  for (int i = 0; i < kMaxPeers; i++) FreeSlotLocked(i, true, nullptr);
  platform::CloseSocket(listener_);
  {
    // Datagrams gathered before this close are dropped; a send or receive
    // running outside the lock finishes before the handle goes.
    udpGeneration_++;
    std::unique_lock<std::shared_mutex> use(udpUse_);
    platform::CloseSocket(udp_);
  }
  mode_ = 0;
  ownId_ = -1;
  RecomputeTeamNumbers();
  acceptWaker_.Wake();
  receiveWaker_.Wake();
}

int NetworkEndpoint::Close(int id) {
  std::lock_guard<EndpointLock> g(lock_);
  if (id == -1) {
    CloseAllLocked();
    return 1;
  }
  if (mode_ != kModeServer) return kNetNoSuchPeer;
  int slot = FindPeerSlot(id);
  // The server's own slot is never closed this way.
  if (slot <= 0 || !io_[slot].tcp.Valid()) return kNetNoSuchPeer;
  if (io_[slot].loginTimerMs == 0) {
    uint8_t leave[kLoginPayloadBytes];
    LoginPayload(leave, slots_[slot].name, slots_[slot].team);
    // Delivered here first, which frees the slot; then sent to the others.
    (void)SendFrom(kIdEverybody, kNoTeamFilter, slots_[slot].id, kMsgLeave, leave, kLoginPayloadBytes, 0);
  }
  bool failed = false;
  if (io_[slot].tcp.Valid() || slots_[slot].id >= 0) FreeSlotLocked(slot, true, &failed);
  RecomputeTeamNumbers();
  receiveWaker_.Wake();
  return failed ? 0 : 1;
}

// [SECTION] Sending and routing

int NetworkEndpoint::Send(int to, int teamFilter, int type, const uint8_t* payload, int length,
                          int flags) {
  return SendGathered(to, teamFilter, nullptr, type, payload, length, flags);
}

int NetworkEndpoint::SendFrom(int to, int teamFilter, int from, int type, const uint8_t* payload,
                              int length, int flags) {
  return SendGathered(to, teamFilter, &from, type, payload, length, flags);
}

int NetworkEndpoint::SendGathered(int to, int teamFilter, const int* from, int type, const uint8_t* payload,
                                  int length, int flags) {
  OutboxLease box;
  int result;
  SendQueue* queue;
  {
    std::lock_guard<EndpointLock> g(lock_);
    Gather gather(*this, *box);
    // Our own id is read under the lock: a login or a close may change it.
    result = SendFromLocked(to, teamFilter, from ? *from : ownId_, type, payload, length, flags);
    if (!sendQueue_ && (*box).items.size() >= kHandOverLength) sendQueue_ = std::make_unique<SendQueue>(*this);
    queue = sendQueue_.get();
  }
  HandOver(*box, queue);
  return result;
}

int NetworkEndpoint::SendFromLocked(int to, int teamFilter, int from, int type,
                                    const uint8_t* payload, int length, int flags) {
  if (type < 0 || type > 0xFFFF) return kFrameBadHeader;
  uint8_t frame[kMaxFrameLength];
  FrameRequest request;
  request.ownId = ownId_;
  request.to = static_cast<uint16_t>(to);
  request.teamFilter = static_cast<uint16_t>(teamFilter);
  request.from = static_cast<uint16_t>(from);
  request.type = static_cast<uint16_t>(type);
  // Callers pass plain payloads; the coding is the frame's business.
  request.flags = static_cast<uint16_t>(flags & ~(kFrameFlagZeroRuns | kFrameFlagHeaderRoom));
  request.payload = payload;
  request.payloadLength = length;
  int total = BuildFrame(frame, request, checkCode_);
  if (total < 0) return total;
  NetMessageHeader h = ReadFrameHeader(frame);
  // The frame's serial while it is routed (a handler's nested send routes
  // its own and then gives this one back).
  uint64_t outer = routingFrame_;
  routingFrame_ = ++lastFrameSerial_;
  int result = Route(frame, total, h, payload, length);
  routingFrame_ = outer;
  return result;
}

bool NetworkEndpoint::TeamMatched(int slot, int teamFilter) {
  if (teamFilter & kIdBit15) return true;
  int filterSlot = FindPeerSlot(teamFilter);
  return filterSlot >= 0 && slots_[filterSlot].teamNumber == slots_[slot].teamNumber;
}

int NetworkEndpoint::Route(const uint8_t* frame, int total, const NetMessageHeader& h,
                           const uint8_t* payload, int length) {
  bool toAll = (h.to & kIdBit15) != 0;
  bool udp = (h.flags & kFrameFlagUdp) != 0;
  int result = 0;
  if (mode_ == kModeServer) {
    if ((toAll || h.to == ownId_) && TeamMatched(0, h.teamFilter))
      (void)Deliver(h.to, h.teamFilter, h.from, h.type, payload, length, h.flags & ~kFrameFlagZeroRuns);
    if (toAll) {
      for (int i = 1; i < kMaxPeers; i++) {
        if (!io_[i].tcp.Valid() || !TeamMatched(i, h.teamFilter)) continue;
        if (slots_[i].id == h.from && !(h.flags & kFrameFlagEcho)) continue;
        result = SendRaw(i, frame, total, udp);
      }
    } else if (h.to != ownId_) {
      int slot = FindPeerSlot(h.to);
      if (slot > 0 && io_[slot].tcp.Valid() && TeamMatched(slot, h.teamFilter))
        result = SendRaw(slot, frame, total, udp);
    }
  } else if (mode_ == kModeClient && io_[0].tcp.Valid()) {
    if (h.flags & kFrameFlagEcho) return SendRaw(0, frame, total, udp);
    if (h.to != ownId_ || ownId_ < 0) result = SendRaw(0, frame, total, udp);
    if (ownId_ >= 0 && (h.to == ownId_ || toAll))
      (void)Deliver(h.to, h.teamFilter, h.from, h.type, payload, length, h.flags & ~kFrameFlagZeroRuns);
  }
  return result;
}

int NetworkEndpoint::SendRaw(int slot, const uint8_t* frame, int length, bool udp) {
  std::lock_guard<EndpointLock> g(lock_);
  if (slot < 0 || slot >= kMaxPeers || !io_[slot].tcp.Valid()) return kNetNoSuchPeer;
  SlotIo& io = io_[slot];
  stats_.sent += static_cast<uint32_t>(length);
  if (udp) {
    if (io.udp.port == 0 || !udp_.Valid()) return 0;
    if (Outbox* box = gathering_) {
      // Kept for the holder of the lock to send once it lets go. The
      // system's answer is not known yet; a datagram is sent whole or not
      // at all, and a lost one is not retried either way.
      if (routingFrame_ == 0 || box->lastSerial != routingFrame_) {
        box->lastOffset = box->bytes.size();
        box->lastSerial = routingFrame_;
        box->bytes.insert(box->bytes.end(), frame, frame + length);
      }
      box->items.push_back({box->lastOffset, length, slot, io.udp, udp_, udpGeneration_.load(), false});
      return length;
    }
    platform::IoResult r = platform::SendTo(udp_, frame, length, io.udp);
    return r.Ok() ? static_cast<int>(r.bytes) : 0;
  }
  if (Outbox* box = gathering_) {
    // Written by the holder of the lock once it lets go (see SendStream).
    if (routingFrame_ == 0 || box->lastSerial != routingFrame_) {
      box->lastOffset = box->bytes.size();
      box->lastSerial = routingFrame_;
      box->bytes.insert(box->bytes.end(), frame, frame + length);
    }
    box->items.push_back({box->lastOffset, length, slot, io.udp, io.tcp, io.generation.load(), true});
    return length;
  }
  SendStream(slot, io.tcp, io.generation.load(), frame, length);
  return length;
}

void NetworkEndpoint::SendStream(int slot, Socket socket, uint64_t generation, const uint8_t* bytes,
                                 int length) {
  SlotIo& io = io_[slot];
  std::lock_guard<std::mutex> g(io.sendLock);
  // Closed since it was gathered, or already cut: nothing more goes out.
  if (io.generation.load() != generation || io.overflowed) return;
  size_t taken = 0;
  if (io.sendQueue.empty()) {
    platform::IoResult r = platform::Send(socket, bytes, length);
    if (r.status == IoStatus::Done) {
      taken = r.bytes;
    } else if (r.status != IoStatus::WouldBlock) {
      // The receive side notices the loss and ends this connection.
      return;
    }
  }
  if (taken < static_cast<size_t>(length)) {
    if (io.sendQueue.size() + length - taken > kMaxSendQueueBytes) {
      // Cut by the receive thread, which holds the endpoint lock that
      // closing needs; nothing more is queued meanwhile.
      io.overflowed = true;
      receiveWaker_.Wake();
      return;
    }
    blockedBytes_ += static_cast<uint32_t>(length - taken);
    io.sendQueue.insert(io.sendQueue.end(), bytes + taken, bytes + length);
    receiveWaker_.Wake();
  }
}

void NetworkEndpoint::HandOver(Outbox& box, SendQueue* queue) {
  if (box.items.empty()) return;
  if (queue && queue->Take(box, kHandOverLength)) return;
  FlushOutbox(box);
}

void NetworkEndpoint::FlushOutbox(Outbox& box) {
  if (box.items.empty()) return;
  // One run per destination, in the order gathered: its receiver is woken
  // once for the run instead of once for each datagram.
  std::stable_sort(box.items.begin(), box.items.end(),
                   [](const Outbox::Item& a, const Outbox::Item& b) { return a.slot < b.slot; });
  bool datagrams = false;
  for (const Outbox::Item& item : box.items) {
    datagrams = datagrams || !item.stream;
    if (item.stream)
      SendStream(item.slot, item.socket, item.generation, box.bytes.data() + item.offset, item.length);
  }
  if (datagrams) {
    std::shared_lock<std::shared_mutex> use(udpUse_);
    uint64_t generation = udpGeneration_.load();
    box.out.clear();
    Socket socket;
    for (const Outbox::Item& item : box.items) {
      if (item.stream || item.generation != generation) continue;  // the socket was closed since
      socket = item.socket;
      box.out.push_back({box.bytes.data() + item.offset, static_cast<size_t>(item.length), item.to});
    }
    if (&box == relayBox_.get() && box.out.size() >= kCrewRunLength) {
      // Only the receive thread flushes the relay box: the crew is its own.
      if (!sendCrew_) sendCrew_ = std::make_unique<SendCrew>();
      sendCrew_->Send(socket, box.out.data(), box.out.size());
    } else if (!box.out.empty()) {
      (void)platform::SendManyTo(socket, box.out.data(), box.out.size());
    }
  }
  box.Clear();
}

void NetworkEndpoint::FlushSendQueues() {
  for (int i = 0; i < kMaxPeers; i++) {
    SlotIo& io = io_[i];
    std::lock_guard<std::mutex> g(io.sendLock);
    if (io.sendQueue.empty() || !io.tcp.Valid()) continue;
    platform::IoResult r = platform::Send(io.tcp, io.sendQueue.data(), io.sendQueue.size());
    if (r.status == IoStatus::Done) {
      io.sendQueue.erase(io.sendQueue.begin(), io.sendQueue.begin() + static_cast<long>(r.bytes));
    } else if (r.status != IoStatus::WouldBlock) {
      io.sendQueue.clear();
    }
  }
}

// [SECTION] Receiving

void NetworkEndpoint::HandleDatagrams(platform::Socket socket, uint64_t generation,
                                      uint32_t checkCode) {
  if (!inbound_) inbound_ = std::make_unique<InboundBatch>();
  InboundBatch& in = *inbound_;
  for (int i = 0; i < InboundBatch::kCount; i++) {
    in.datagrams[i].data = in.buffers[i];
    in.datagrams[i].capacity = sizeof in.buffers[i];
  }
  // At most four bursts a pass, so the streams get their turn.
  for (int burst = 0; burst < 4; burst++) {
    size_t count = 0;
    {
      std::shared_lock<std::shared_mutex> use(udpUse_);
      if (udpGeneration_.load() != generation) return;  // closed meanwhile
      platform::IoResult r = platform::ReceiveManyFrom(socket, in.datagrams, InboundBatch::kCount);
      if (!r.Ok()) return;
      count = r.bytes;
    }
    // Checked and decoded without the lock: nothing here reads the tables.
    for (size_t i = 0; i < count; i++) {
      platform::DatagramIn& d = in.datagrams[i];
      if (d.status == IoStatus::Done)
        in.reads[i] = ReadDatagramFrame(in.buffers[i], d.bytes, checkCode, &in.frames[i]);
    }
    for (size_t i = 0; i < count; i++) {
      LetWaitersIn();
      std::lock_guard<EndpointLock> g(lock_);
      Gather gather(*this, *relayBox_);
      // Closed, or closed and opened again, while we stepped aside.
      if (!udp_.Valid() || !(udp_ == socket)) break;
      platform::DatagramIn& d = in.datagrams[i];
      if (d.status == IoStatus::Truncated) {
        stats_.received += static_cast<uint32_t>(d.bytes);
        stats_.bad += static_cast<uint32_t>(d.bytes);
        continue;
      }
      const FrameRead& read = in.reads[i];
      ReceivedFrame& frame = in.frames[i];
      if (read.kind != FrameReadKind::kFrame) {
        stats_.received += static_cast<uint32_t>(d.bytes);
        stats_.bad += static_cast<uint32_t>(read.badBytes);
        continue;
      }
      // The sender must be a connected peer, speaking from its TCP host; the
      // first datagram fixes its UDP address for good.
      const SocketAddress& from = d.from;
      int slot = -1;
      if (mode_ == kModeServer) {
        slot = FindPeerSlot(frame.header.from);
        if (slot <= 0 || !io_[slot].tcp.Valid() || io_[slot].loginTimerMs != 0 ||
            from.host != io_[slot].tcpPeer.host)
          continue;
        if (io_[slot].udp.port == 0) io_[slot].udp = from;
        if (!(io_[slot].udp == from)) continue;
      } else {
        if (!io_[0].tcp.Valid() || !(from == io_[0].udp)) continue;
        slot = 0;
      }
      stats_.received += static_cast<uint32_t>(d.bytes);
      stats_.good += static_cast<uint32_t>(read.code);
      RouteReceived(slot, frame, true);
    }
    // What the burst relays goes out in one call, with no lock held.
    FlushOutbox(*relayBox_);
    if (count < static_cast<size_t>(InboundBatch::kCount)) return;
  }
}

void NetworkEndpoint::HandleStreamData(int slot) {
  SlotIo& io = io_[slot];
  if (!io.reader) io.reader = std::make_unique<FrameStreamReader>(checkCode_);
  uint8_t buffer[kMaxFrameLength];
  platform::IoResult r = platform::Receive(io.tcp, buffer, sizeof buffer);
  if (r.status == IoStatus::WouldBlock) return;
  if (!r.Ok() || r.bytes == 0) {
    // A lost or failed connection ends only that connection.
    if (mode_ == kModeServer && slot > 0) {
      Log(core::Sjis("[%s]が回線を切断しました。"), slots_[slot].name[0] ? slots_[slot].name : slots_[slot].address);
      (void)Close(slots_[slot].id);
    } else {
      Log("The connection to the server was lost");
      CloseAllLocked();
    }
    return;
  }
  stats_.received += static_cast<uint32_t>(r.bytes);
  auto frame = std::make_unique_for_overwrite<ReceivedFrame>();  // 4 KB: not zeroed on every pass
  size_t offset = 0;
  Socket socket = io.tcp;
  while (offset < r.bytes) {
    offset += io.reader->Append(buffer + offset, r.bytes - offset);
    for (;;) {
      // Routing may close this very slot (a leave, a full send queue).
      if (!(io.tcp == socket) || !io.reader) return;
      FrameRead read = io.reader->Next(frame.get());
      if (read.kind == FrameReadKind::kWaitForMore) break;
      if (read.kind == FrameReadKind::kSkip) {
        stats_.bad += static_cast<uint32_t>(read.badBytes);
        continue;
      }
      stats_.good += static_cast<uint32_t>(read.code);
      RouteReceived(slot, *frame, false);
    }
  }
}

void NetworkEndpoint::RouteReceived(int slot, ReceivedFrame& frame, bool viaUdp) {
  NetMessageHeader& h = frame.header;
  // No client speaks for another: the server names the sender by its slot.
  if (mode_ == kModeServer && slot > 0) h.from = static_cast<uint16_t>(slots_[slot].id);
  if (!viaUdp) h.flags = static_cast<uint16_t>(h.flags & ~kFrameFlagUdp);
  // Slot records come from the server alone; a client's would rewrite the
  // other peers' tables.
  if (mode_ == kModeServer && slot > 0 && (h.type == kMsgOwnSlot || h.type == kMsgPeerSlot)) return;
  // A client's leave ends that client for everybody, however it was
  // addressed: sent to the server alone it would leave a ghost of the
  // client in every other peer's table, and sent to one peer it would drop
  // a client that is still connected from that peer's view.
  if (mode_ == kModeServer && slot > 0 && h.type == kMsgLeave) {
    (void)Close(slots_[slot].id);
    return;
  }
  bool toAll = (h.to & kIdBit15) != 0;
  if (ownId_ >= 0 && !toAll && h.to != ownId_) {
    // A frame for one other peer: the server passes it on (built afresh from
    // the checked, decoded payload); a client has no business with it.
    if (mode_ == kModeServer)
      (void)SendFrom(h.to, h.teamFilter, h.from, h.type, frame.payload, h.payloadLength, h.flags);
    return;
  }
  if (mode_ == kModeServer && toAll) {
    (void)SendFrom(kIdEverybody, h.teamFilter, h.from, h.type, frame.payload, h.payloadLength, h.flags);
    return;
  }
  (void)Deliver(h.to, h.teamFilter, h.from, h.type, frame.payload, h.payloadLength,
                h.flags | (viaUdp ? kFrameFlagUdp : 0));
}

// [SECTION] Local delivery

void NetworkEndpoint::Enqueue(const NetMessageHeader& h, const uint8_t* payload, int length) {
  // Called under the endpoint lock: the sender's slot is looked up here.
  int slot = FindPeerSlot(static_cast<int16_t>(h.from));
  int sender = slot >= 0 ? slot : kMaxPeers;
  std::lock_guard<std::mutex> q(queueLock_);
  int count = static_cast<int>(queue_.size());
  bool system = IsSystemType(h.type);
  // Game messages wait for room; system messages are kept beyond it.
  if (!system && queuedBySender_[sender] >= kQueueCapacity - 1) return;
  if (count >= kMaxQueuedSystem) return;
  QueuedMessage m;
  m.header = h;
  m.payload.assign(payload, payload + length);
  if (!system) {
    m.sender = sender;
    queuedBySender_[sender]++;
  }
  queue_.push_back(std::move(m));
}

int NetworkEndpoint::Deliver(int to, int teamFilter, int from, int type, const uint8_t* payload,
                             int length, int flags) {
  std::lock_guard<EndpointLock> g(lock_);
  if (to & kIdBit15) to = ownId_;
  if (from & kIdBit15) from = ownId_;
  if (length > kMaxPayloadLength || length < 0) return kFramePayloadTooLong;
  int handlerType = type;  // the handler called, when set
  uint8_t scratch[kMaxPayloadLength];
  const uint8_t* out = payload;
  int outLength = length;
  int outFrom = from;
  int senderSlot = FindPeerSlot(from);

  switch (type) {
    case kMsgHello:
      (void)SendFrom(from, kNoTeamFilter, ownId_, kMsgAnswer, payload, length, flags & kFrameFlagUdp);
      return length;
    case kMsgAnswer:
      return length;
    case kMsgLogin:
      if (mode_ == kModeServer && senderSlot > 0 && io_[senderSlot].tcp.Valid()) {
        PeerSlot& s = slots_[senderSlot];
        io_[senderSlot].loginTimerMs = 0;
        ParseLogin(payload, length, s.name, s.team);
        if (!s.name[0]) std::snprintf(s.name, sizeof s.name, "Client%02d", senderSlot);
        RecomputeTeamNumbers();
        Log(core::Sjis("ログイン要求：[%s][%s]"), s.name, s.address);
        uint8_t record[kPeerSlotWireLength];
        EncodePeerSlot(record, s);
        (void)SendFrom(s.id, kNoTeamFilter, 0, kMsgOwnSlot, record, kPeerSlotWireLength, 0);
        for (int i = 0; i < kMaxPeers; i++)
          if (i != senderSlot && slots_[i].id >= 0) (void)SendPeerRecord(s.id, i);
        (void)SendPeerRecord(-1, senderSlot);
        uint8_t login[kLoginPayloadBytes];
        LoginPayload(login, s.name, s.team);
        for (int i = 1; i < kMaxPeers; i++)
          if (slots_[i].id > 0 && io_[i].tcp.Valid())
            (void)SendFrom(slots_[i].id, kNoTeamFilter, s.id, kMsgLogin, login, kLoginPayloadBytes, 0);
      }
      break;
    case kMsgLeave:
      // Only the sender's own slot goes, and never the server's.
      if (senderSlot > 0) {
        if (mode_ == kModeServer) {
          FreeSlotLocked(senderSlot, true, nullptr);
        } else {
          slots_[senderSlot] = PeerSlot{};
          slots_[senderSlot].index = static_cast<int16_t>(senderSlot);
        }
        RecomputeTeamNumbers();
        receiveWaker_.Wake();
      }
      break;
    case kMsgOwnSlot:
      if (mode_ == kModeClient && from == 0 && length >= kPeerSlotWireLength) {
        PeerSlot record = DecodePeerSlot(payload);
        if (StorePeerRecord(record) == 1 && record.id > 0) ownId_ = record.id;
      }
      PutLe16(scratch, ownId_);
      out = scratch;
      outLength = 2;
      break;
    case kMsgPeerSlot: {
      if (length < kPeerSlotWireLength) return length;
      PeerSlot record = DecodePeerSlot(payload);
      // On a client every frame comes through the server, which names the
      // slot's own id as the sender.
      if (mode_ == kModeClient) (void)StorePeerRecord(record);
      int slot = FindPeerSlot(from);
      if (slot < 0) return length;
      LoginPayload(scratch, slots_[slot].name, slots_[slot].team);
      out = scratch;
      outLength = kLoginPayloadBytes;
      handlerType = kMsgLogin;
      break;
    }
    case kMsgNameChange:
    case kMsgTeamChange: {
      if (length < kPeerSlotWireLength) return length;
      if (mode_ == kModeClient && from != 0) return length;
      PeerSlot record = DecodePeerSlot(payload);
      // On the server a client may rename only itself.
      if (mode_ == kModeServer && senderSlot > 0 && record.id != slots_[senderSlot].id) return length;
      int slot = FindPeerSlot(record.id);
      if (slot < 0) return length;
      if (type == kMsgNameChange) {
        CopyBounded(slots_[slot].name, kPeerNameBytes, record.name);
      } else {
        CopyBounded(slots_[slot].team, kPeerNameBytes, record.team);
        RecomputeTeamNumbers();
      }
      if (mode_ == kModeServer) {
        uint8_t wire[kPeerSlotWireLength];
        EncodePeerSlot(wire, slots_[slot]);
        for (int i = 1; i < kMaxPeers; i++)
          if (slots_[i].id > 0 && io_[i].tcp.Valid())
            (void)SendFrom(slots_[i].id, kNoTeamFilter, 0, type, wire, kPeerSlotWireLength, 0);
      }
      outFrom = record.id;
      std::memcpy(scratch, type == kMsgNameChange ? slots_[slot].name : slots_[slot].team, kPeerNameBytes);
      out = scratch;
      outLength = kPeerNameBytes;
      break;
    }
    default:
      break;
  }

  NetMessageHeader h;
  h.to = static_cast<uint16_t>(to);
  h.teamFilter = static_cast<uint16_t>(teamFilter);
  h.from = static_cast<uint16_t>(outFrom);
  h.type = static_cast<uint16_t>(type);
  h.flags = static_cast<uint16_t>(flags & ~(kFrameFlagZeroRuns | kFrameFlagHeaderRoom));
  h.payloadLength = outLength;
  h.totalLength = outLength + kFrameOverhead;
  // Type 255 and anything above never reach a handler: they are queued.
  if (handlerType >= 1 && handlerType < 255 && handlers_[handlerType]) {
    handlers_[handlerType](*this, to, teamFilter, outFrom, type, out, outLength);
  } else {
    Enqueue(h, out, outLength);
  }
  return length;
}

// [SECTION] Handlers and the queue

int NetworkEndpoint::SetHandler(int type, NetHandler handler) {
  if (type < 1 || type > 254) return 0;
  std::lock_guard<EndpointLock> g(lock_);
  handlers_[type] = std::move(handler);
  return 1;
}

void NetworkEndpoint::SetLogCallback(NetLogCallback callback) {
  std::lock_guard<EndpointLock> g(lock_);
  log_ = std::move(callback);
}

int NetworkEndpoint::PeekMessage(int* to, int* teamFilter, int* from, int* type, int* length) {
  std::lock_guard<std::mutex> q(queueLock_);
  if (queue_.empty()) return 0;
  const NetMessageHeader& h = queue_.front().header;
  if (to) *to = static_cast<int16_t>(h.to);
  if (teamFilter) *teamFilter = static_cast<int16_t>(h.teamFilter);
  if (from) *from = static_cast<int16_t>(h.from);
  if (type) *type = h.type;
  if (length) *length = h.payloadLength;
  return static_cast<int>(queue_.size());
}

int NetworkEndpoint::PopMessage(uint8_t* buffer, int size) {
  std::lock_guard<std::mutex> q(queueLock_);
  if (queue_.empty()) return kNetQueueEmpty;
  const std::vector<uint8_t>& p = queue_.front().payload;
  if (buffer && size > 0) std::memcpy(buffer, p.data(), std::min<size_t>(p.size(), size));
  if (queue_.front().sender >= 0) queuedBySender_[queue_.front().sender]--;
  queue_.pop_front();
  return static_cast<int>(queue_.size());
}

int NetworkEndpoint::QueuedCount() {
  std::lock_guard<std::mutex> q(queueLock_);
  return static_cast<int>(queue_.size());
}

// [SECTION] Peer table

int NetworkEndpoint::GetMode() { return mode_; }

int NetworkEndpoint::GetOwnId() {
  std::lock_guard<EndpointLock> g(lock_);
  return ownId_;
}

int NetworkEndpoint::FindPeerSlot(int id) {
  std::lock_guard<EndpointLock> g(lock_);
  int16_t want = static_cast<int16_t>(id);
  if (want < 0) return -1;
  for (int i = 0; i < kMaxPeers; i++)
    if (slots_[i].id == want) return i;
  return -1;
}

int NetworkEndpoint::CopyText(char* out, int id, int which) {
  std::lock_guard<EndpointLock> g(lock_);
  if (which == 0 && id < 0) id = ownId_;
  int slot = FindPeerSlot(id);
  if (slot < 0) {
    out[0] = '\0';
    return kNetNoSuchPeer;
  }
  const PeerSlot& s = slots_[slot];
  if (which == 0) CopyBounded(out, kPeerNameBytes, s.name);
  if (which == 1) CopyBounded(out, kPeerNameBytes, s.team);
  if (which == 2) CopyBounded(out, kPeerAddressBytes, s.address);
  return 1;
}

int NetworkEndpoint::GetPeerName(char* out, int id) { return CopyText(out, id, 0); }
int NetworkEndpoint::GetPeerTeam(char* out, int id) { return CopyText(out, id, 1); }
int NetworkEndpoint::GetPeerAddress(char* out, int id) { return CopyText(out, id, 2); }

int NetworkEndpoint::ListPeerIds(int* out) {
  std::lock_guard<EndpointLock> g(lock_);
  int n = 0;
  for (int i = 0; i < kMaxPeers; i++)
    if (slots_[i].id >= 0) {
      if (out) out[n] = slots_[i].id;
      n++;
    }
  if (out) out[n] = -1;
  return n;
}

int NetworkEndpoint::PeerCount() { return ListPeerIds(nullptr); }

NetStatistics NetworkEndpoint::GetStatistics() {
  std::lock_guard<EndpointLock> g(lock_);
  NetStatistics s = stats_;
  s.blocked = blockedBytes_.load();
  return s;
}

PeerSlot NetworkEndpoint::GetPeerSlot(int index) {
  std::lock_guard<EndpointLock> g(lock_);
  if (index < 0 || index >= kMaxPeers) return {};
  return slots_[index];
}

uint16_t NetworkEndpoint::LocalPort() {
  std::lock_guard<EndpointLock> g(lock_);
  return platform::LocalAddressOf(udp_).port;
}

int NetworkEndpoint::SendPeerRecord(int to, int slotIndex) {
  std::lock_guard<EndpointLock> g(lock_);
  if (mode_ != kModeServer || slotIndex < 0 || slotIndex >= kMaxPeers) return 0;
  uint8_t wire[kPeerSlotWireLength];
  EncodePeerSlot(wire, slots_[slotIndex]);
  int from = slots_[slotIndex].id >= 0 ? slots_[slotIndex].id : 0;
  if (to & kIdBit15) {
    for (int i = 1; i < kMaxPeers; i++)
      if (slots_[i].id > 0 && io_[i].tcp.Valid() && io_[i].loginTimerMs == 0)
        (void)SendFrom(slots_[i].id, kNoTeamFilter, from, kMsgPeerSlot, wire, kPeerSlotWireLength, 0);
  } else {
    (void)SendFrom(to, kNoTeamFilter, from, kMsgPeerSlot, wire, kPeerSlotWireLength, 0);
  }
  return 1;
}

int NetworkEndpoint::StorePeerRecord(const PeerSlot& slot) {
  std::lock_guard<EndpointLock> g(lock_);
  if (mode_ != kModeClient || slot.index < 0 || slot.index >= kMaxPeers) return 0;
  // The connection to the server lives in slot 0: a record never frees it.
  if (slot.index == 0 && slot.id != 0) return 0;
  slots_[slot.index] = slot;
  return 1;
}

void NetworkEndpoint::RecomputeTeamNumbers() {
  std::lock_guard<EndpointLock> g(lock_);
  for (int i = 0; i < kMaxPeers; i++) {
    int n = i;
    for (int j = 0; j < i; j++)
      if (std::memcmp(slots_[j].team, slots_[i].team, sizeof slots_[i].team) == 0) {
        n = j;
        break;
      }
    slots_[i].teamNumber = static_cast<int16_t>(n);
  }
}

}  // namespace net
