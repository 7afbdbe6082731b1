// platform_socket_test.cpp -- TCP streams and UDP datagrams on the loopback
// address: echo with partial sends, closed peers, would-block, failing and
// timed-out connects, datagram sizes, and the wait with its wake-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform_public.h"

namespace {

using platform::IoStatus;
using platform::Socket;
using platform::SocketAddress;
using platform::SocketWait;

const SocketAddress kLoopbackAnyPort{platform::kLoopbackHost, 0};

// Closes its socket at the end of the test, whatever path the test takes.
struct Owned {
  Socket socket;
  Owned() = default;
  explicit Owned(Socket s) : socket(s) {}
  ~Owned() { platform::CloseSocket(socket); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};

int64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// Waits up to `timeoutMs` for one socket to become ready.
bool WaitFor(Socket socket, int timeoutMs) {
  SocketWait wait{socket};
  platform::WaitResult result = platform::WaitReadable(&wait, 1, timeoutMs, nullptr);
  return result.error.empty() && wait.ready;
}

// A listener on 127.0.0.1 at a free port, and a connection to it from both
// ends, as the endpoint's accept thread takes it: wait, then accept.
struct ConnectedPair {
  Owned listener, client, server;
  SocketAddress serverAddress;  // where the listener is
  SocketAddress acceptedPeer;   // the caller's address as accept saw it
  SocketAddress connectedPeer;  // the server's address as connect saw it

  void Open() {
    platform::SocketResult listen = platform::ListenTcp(kLoopbackAnyPort, 40);
    ASSERT_TRUE(listen.Ok()) << listen.error;
    listener.socket = listen.socket;
    serverAddress = platform::LocalAddressOf(listener.socket);
    ASSERT_EQ(serverAddress.host, platform::kLoopbackHost);
    ASSERT_NE(serverAddress.port, 0);

    platform::SocketResult connect = platform::ConnectTcp(serverAddress, 2000);
    ASSERT_TRUE(connect.Ok()) << connect.error;
    client.socket = connect.socket;
    connectedPeer = connect.peer;

    ASSERT_TRUE(WaitFor(listener.socket, 2000));
    platform::SocketResult accept = platform::AcceptTcp(listener.socket);
    ASSERT_TRUE(accept.Ok()) << accept.error;
    server.socket = accept.socket;
    acceptedPeer = accept.peer;
  }
};

uint8_t PatternByte(size_t i) { return uint8_t((i * 2654435761u) >> 13); }

// ----------------------------------------------------------------------------
// TCP
// ----------------------------------------------------------------------------

TEST(SocketTcp, EchoesAStreamWhosePartialSendsTheCallerCompletes) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.Open());
  // Both ends know each other's address.
  EXPECT_EQ(pair.connectedPeer, pair.serverAddress);
  EXPECT_EQ(pair.acceptedPeer, platform::LocalAddressOf(pair.client.socket));
  EXPECT_EQ(pair.acceptedPeer.host, platform::kLoopbackHost);

  constexpr size_t kTotal = 32u << 20;
  std::vector<uint8_t> data(kTotal);
  for (size_t i = 0; i < kTotal; ++i) data[i] = PatternByte(i);

  // 1. Nobody reads: the system's buffers fill until a send takes nothing.
  size_t sent = 0;
  int partialSends = 0;
  bool blocked = false;
  while (sent < kTotal && !blocked) {
    size_t ask = std::min<size_t>(kTotal - sent, 64 << 10);
    platform::IoResult r = platform::Send(pair.client.socket, data.data() + sent, ask);
    if (r.status == IoStatus::WouldBlock) {
      blocked = true;
    } else {
      ASSERT_EQ(r.status, IoStatus::Done) << r.error;
      ASSERT_GT(r.bytes, 0u);
      partialSends += r.bytes < ask;
      sent += r.bytes;
    }
  }
  ASSERT_TRUE(blocked) << "the buffers took all " << sent << " bytes";
  // A full stream stays unwritable while nobody reads.
  EXPECT_EQ(platform::WaitWritable(pair.client.socket, 50).status, IoStatus::WouldBlock);

  // 2. The server echoes whatever it gets; each side sends the rest of what
  // it has whenever the stream takes more, until every byte is back.
  std::vector<uint8_t> echoed;
  echoed.reserve(kTotal);
  std::vector<uint8_t> pending;  // received by the server, not yet echoed
  size_t pendingSent = 0;
  std::vector<uint8_t> chunk(64 << 10);
  auto start = std::chrono::steady_clock::now();
  while (echoed.size() < kTotal) {
    ASSERT_LT(ElapsedMs(start), 30000) << "stalled at " << echoed.size() << " bytes";
    bool progress = false;
    if (sent < kTotal) {
      size_t ask = std::min<size_t>(kTotal - sent, 256 << 10);
      platform::IoResult r = platform::Send(pair.client.socket, data.data() + sent, ask);
      ASSERT_TRUE(r.status == IoStatus::Done || r.status == IoStatus::WouldBlock) << r.error;
      partialSends += r.Ok() && r.bytes < ask;
      sent += r.bytes;
      progress |= r.bytes > 0;
    }
    platform::IoResult in = platform::Receive(pair.server.socket, chunk.data(), chunk.size());
    ASSERT_TRUE(in.status == IoStatus::Done || in.status == IoStatus::WouldBlock) << in.error;
    pending.insert(pending.end(), chunk.begin(), chunk.begin() + in.bytes);
    progress |= in.bytes > 0;
    if (pendingSent < pending.size()) {
      platform::IoResult out = platform::Send(pair.server.socket, pending.data() + pendingSent,
                                              pending.size() - pendingSent);
      ASSERT_TRUE(out.status == IoStatus::Done || out.status == IoStatus::WouldBlock) << out.error;
      pendingSent += out.bytes;
      progress |= out.bytes > 0;
      if (pendingSent == pending.size()) pending.clear(), pendingSent = 0;
    }
    platform::IoResult back = platform::Receive(pair.client.socket, chunk.data(), chunk.size());
    ASSERT_TRUE(back.status == IoStatus::Done || back.status == IoStatus::WouldBlock) << back.error;
    echoed.insert(echoed.end(), chunk.begin(), chunk.begin() + back.bytes);
    progress |= back.bytes > 0;
    if (!progress) {
      SocketWait waits[2] = {{pair.client.socket}, {pair.server.socket}};
      platform::WaitResult w = platform::WaitReadable(waits, 2, 10, nullptr);
      ASSERT_TRUE(w.error.empty()) << w.error;
    }
  }
  ASSERT_EQ(echoed.size(), kTotal);
  EXPECT_TRUE(echoed == data) << "the echoed stream differs from what was sent";
  // The streams were pushed hard enough that some send could not take all.
  EXPECT_GT(partialSends, 0);
}

TEST(SocketTcp, NothingWaitingIsWouldBlockNeverClosed) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.Open());
  char buffer[16];
  platform::IoResult r = platform::Receive(pair.server.socket, buffer, sizeof buffer);
  EXPECT_EQ(r.status, IoStatus::WouldBlock);
  EXPECT_EQ(r.bytes, 0u);
  // A read of no bytes must not look like the peer closing.
  EXPECT_EQ(platform::Receive(pair.server.socket, buffer, 0).status, IoStatus::Done);
  EXPECT_EQ(platform::Send(pair.server.socket, buffer, 0).status, IoStatus::Done);
  // No second caller waits at the listener.
  platform::SocketResult accept = platform::AcceptTcp(pair.listener.socket);
  EXPECT_EQ(accept.status, IoStatus::WouldBlock);
  EXPECT_FALSE(accept.socket.Valid());
  // Nor does a datagram at a fresh UDP socket.
  platform::SocketResult udp = platform::OpenUdp(kLoopbackAnyPort);
  ASSERT_TRUE(udp.Ok()) << udp.error;
  Owned owned(udp.socket);
  EXPECT_EQ(platform::ReceiveFrom(owned.socket, buffer, sizeof buffer, nullptr).status,
            IoStatus::WouldBlock);
  EXPECT_EQ(platform::WaitWritable(pair.server.socket, 0).status, IoStatus::Done);
}

TEST(SocketTcp, PeerThatClosesOrShutsDownIsSeenAsClosedAfterItsLastBytes) {
  // A send into a connection the peer has left must come back as Closed,
  // not as a SIGPIPE that ends the process: run with the default action.
  auto oldHandler = std::signal(SIGPIPE, SIG_DFL);
  for (bool byShutdown : {false, true}) {
    SCOPED_TRACE(byShutdown ? "shutdown" : "close");
    ConnectedPair pair;
    ASSERT_NO_FATAL_FAILURE(pair.Open());
    ASSERT_EQ(platform::Send(pair.client.socket, "last", 4).bytes, 4u);
    if (byShutdown) {
      std::string error;
      ASSERT_TRUE(platform::ShutdownSocket(pair.client.socket, &error)) << error;
    } else {
      platform::CloseSocket(pair.client.socket);
      EXPECT_FALSE(pair.client.socket.Valid());
    }
    // The bytes sent before the end still arrive, then the end shows.
    ASSERT_TRUE(WaitFor(pair.server.socket, 2000));
    char buffer[16] = {};
    platform::IoResult r = platform::Receive(pair.server.socket, buffer, sizeof buffer);
    ASSERT_EQ(r.status, IoStatus::Done);
    EXPECT_EQ(std::string(buffer, r.bytes), "last");
    ASSERT_TRUE(WaitFor(pair.server.socket, 2000));
    EXPECT_EQ(platform::Receive(pair.server.socket, buffer, sizeof buffer).status,
              IoStatus::Closed);

    if (!byShutdown) {
      // The first send may still go out (the peer answers it with a reset);
      // a following one finds the connection gone.
      IoStatus last = IoStatus::Done;
      for (int i = 0; i < 100 && last == IoStatus::Done; ++i) {
        last = platform::Send(pair.server.socket, "x", 1).status;
        if (last == IoStatus::Done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      EXPECT_EQ(last, IoStatus::Closed);
    }
  }
  std::signal(SIGPIPE, oldHandler);
}

TEST(SocketTcp, ConnectToAClosedPortFailsAtOnceWithTheReason) {
  platform::SocketResult listen = platform::ListenTcp(kLoopbackAnyPort, 1);
  ASSERT_TRUE(listen.Ok()) << listen.error;
  SocketAddress address = platform::LocalAddressOf(listen.socket);
  platform::CloseSocket(listen.socket);

  auto start = std::chrono::steady_clock::now();
  platform::SocketResult connect = platform::ConnectTcp(address, 5000);
  EXPECT_LT(ElapsedMs(start), 2000);
  EXPECT_EQ(connect.status, IoStatus::Error);
  EXPECT_FALSE(connect.socket.Valid());
  // The reason names the address and is the system's, not the time-out's.
  EXPECT_NE(connect.error.find(platform::AddressText(address)), std::string::npos) << connect.error;
  EXPECT_NE(connect.error.find("refused"), std::string::npos) << connect.error;
}

TEST(SocketTcp, ConnectThatIsNeverAnsweredEndsAtTheTimeOut) {
  constexpr int kTimeoutMs = 300;
  // Two places that leave a connect unanswered. A listener whose queue of
  // waiting callers is full drops further requests, so those go unanswered
  // on any machine. An address of a private range that nothing here answers
  // is the real case; sandboxes that refuse it or answer for it leave
  // nothing to time there.
  platform::SocketResult full = platform::ListenTcp(kLoopbackAnyPort, 0);
  ASSERT_TRUE(full.Ok()) << full.error;
  Owned fullOwned(full.socket);
  struct Case {
    const char* what;
    SocketAddress address;
    bool mayBeSkipped;
  };
  const Case cases[] = {
      {"full listener", platform::LocalAddressOf(full.socket), false},
      {"silent address", SocketAddress{0x0AFFFF01, 9}, true},  // 10.255.255.1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Callers the full listener still queues are answered; keep them open.
    std::vector<Owned> answered(8);
    platform::SocketResult connect;
    int64_t spent = 0;
    for (Owned& keep : answered) {
      auto start = std::chrono::steady_clock::now();
      connect = platform::ConnectTcp(c.address, kTimeoutMs);
      spent = ElapsedMs(start);
      if (!connect.Ok()) break;
      keep.socket = connect.socket;
      if (c.mayBeSkipped) break;  // one answer says enough
    }
    if (c.mayBeSkipped && (connect.Ok() || spent < kTimeoutMs - 50)) {
      std::printf("[ NOTE ] %s: not timed here (%s)\n", c.what,
                  connect.Ok() ? "answered" : connect.error.c_str());
      continue;
    }
    ASSERT_EQ(connect.status, IoStatus::Error) << "every connect was answered";
    EXPECT_FALSE(connect.socket.Valid());
    EXPECT_GE(spent, kTimeoutMs - 50);
    EXPECT_LT(spent, kTimeoutMs + 1500);
    EXPECT_NE(connect.error.find("no answer within 300 ms"), std::string::npos) << connect.error;
  }
}

TEST(SocketTcp, APortInUseFailsAndAClosedServersPortReopensAtOnce) {
  ConnectedPair pair;
  ASSERT_NO_FATAL_FAILURE(pair.Open());
  SocketAddress address = pair.serverAddress;

  // A second listener, and a datagram socket twice on one port, are refused
  // with the place and the reason.
  platform::SocketResult twice = platform::ListenTcp(address, 1);
  EXPECT_EQ(twice.status, IoStatus::Error);
  EXPECT_NE(twice.error.find("bind " + platform::AddressText(address)), std::string::npos)
      << twice.error;
  platform::SocketResult udp = platform::OpenUdp(kLoopbackAnyPort);
  ASSERT_TRUE(udp.Ok()) << udp.error;
  Owned udpOwned(udp.socket);
  platform::SocketResult udpTwice = platform::OpenUdp(platform::LocalAddressOf(udp.socket));
  EXPECT_EQ(udpTwice.status, IoStatus::Error);
  EXPECT_FALSE(udpTwice.error.empty());

  // The server closes first, so its side of the connection lingers on the
  // port; a server opening again must still get the port.
  platform::CloseSocket(pair.server.socket);
  platform::CloseSocket(pair.listener.socket);
  ASSERT_TRUE(WaitFor(pair.client.socket, 2000));
  char buffer[4];
  EXPECT_EQ(platform::Receive(pair.client.socket, buffer, sizeof buffer).status, IoStatus::Closed);
  platform::SocketResult again = platform::ListenTcp(address, 40);
  ASSERT_TRUE(again.Ok()) << again.error;
  Owned againOwned(again.socket);
  EXPECT_EQ(platform::LocalAddressOf(again.socket), address);

  // Shutting down a socket that was never connected is refused with a reason.
  std::string error;
  EXPECT_FALSE(platform::ShutdownSocket(udp.socket, &error));
  EXPECT_FALSE(error.empty());
}

// ----------------------------------------------------------------------------
// UDP
// ----------------------------------------------------------------------------

TEST(SocketUdp, RoundTripCarriesTheSendersAddress) {
  // The sender bound to every address still shows up as 127.0.0.1 with its port.
  for (uint32_t senderHost : {platform::kLoopbackHost, platform::kAnyHost}) {
    SCOPED_TRACE(senderHost);
    platform::SocketResult a = platform::OpenUdp(SocketAddress{senderHost, 0});
    platform::SocketResult b = platform::OpenUdp(kLoopbackAnyPort);
    ASSERT_TRUE(a.Ok()) << a.error;
    ASSERT_TRUE(b.Ok()) << b.error;
    Owned ownA(a.socket), ownB(b.socket);
    SocketAddress addressA{platform::kLoopbackHost, platform::LocalAddressOf(a.socket).port};
    SocketAddress addressB = platform::LocalAddressOf(b.socket);

    platform::IoResult out = platform::SendTo(a.socket, "ping", 5, addressB);
    ASSERT_TRUE(out.Ok()) << out.error;
    EXPECT_EQ(out.bytes, 5u);
    ASSERT_TRUE(WaitFor(b.socket, 2000));
    char buffer[16] = {};
    SocketAddress from;
    platform::IoResult in = platform::ReceiveFrom(b.socket, buffer, sizeof buffer, &from);
    ASSERT_TRUE(in.Ok()) << in.error;
    EXPECT_EQ(in.bytes, 5u);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(from, addressA);

    // The answer goes back to the address the datagram came from.
    ASSERT_TRUE(platform::SendTo(b.socket, "pong", 5, from).Ok());
    ASSERT_TRUE(WaitFor(a.socket, 2000));
    in = platform::ReceiveFrom(a.socket, buffer, sizeof buffer, &from);
    ASSERT_TRUE(in.Ok()) << in.error;
    EXPECT_STREQ(buffer, "pong");
    EXPECT_EQ(from, addressB);
  }
}

TEST(SocketUdp, AWholeFrameArrivesWholeAndALargerDatagramIsReportedCut) {
  constexpr size_t kFrame = 4124;  // the largest frame the endpoint sends
  platform::SocketResult a = platform::OpenUdp(kLoopbackAnyPort);
  platform::SocketResult b = platform::OpenUdp(kLoopbackAnyPort);
  ASSERT_TRUE(a.Ok() && b.Ok()) << a.error << b.error;
  Owned ownA(a.socket), ownB(b.socket);
  SocketAddress to = platform::LocalAddressOf(b.socket);
  std::vector<uint8_t> frame(kFrame);
  for (size_t i = 0; i < kFrame; ++i) frame[i] = PatternByte(i);

  ASSERT_EQ(platform::SendTo(a.socket, frame.data(), kFrame, to).bytes, kFrame);
  ASSERT_EQ(platform::SendTo(a.socket, frame.data(), kFrame, to).bytes, kFrame);
  ASSERT_EQ(platform::SendTo(a.socket, "tail", 4, to).bytes, 4u);

  // Whole into a buffer of its size.
  std::vector<uint8_t> buffer(kFrame, 0);
  ASSERT_TRUE(WaitFor(b.socket, 2000));
  platform::IoResult in = platform::ReceiveFrom(b.socket, buffer.data(), buffer.size(), nullptr);
  ASSERT_EQ(in.status, IoStatus::Done) << in.error;
  EXPECT_EQ(in.bytes, kFrame);
  EXPECT_TRUE(buffer == frame);

  // Into a smaller buffer: its head, marked as cut, and the datagram used up.
  std::fill(buffer.begin(), buffer.end(), 0);
  ASSERT_TRUE(WaitFor(b.socket, 2000));
  in = platform::ReceiveFrom(b.socket, buffer.data(), 4096, nullptr);
  EXPECT_EQ(in.status, IoStatus::Truncated);
  EXPECT_EQ(in.bytes, 4096u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4096, frame.begin()));
  ASSERT_TRUE(WaitFor(b.socket, 2000));
  in = platform::ReceiveFrom(b.socket, buffer.data(), buffer.size(), nullptr);
  ASSERT_TRUE(in.Ok()) << in.error;
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + in.bytes), "tail");
}

TEST(SocketUdp, ManyDatagramsGoOutAndComeInOneCallEachInOrder) {
  // Two receivers, datagrams of every size up to a whole frame, one of them
  // too large for the system (skipped, the others still go); taken back in
  // bursts, each datagram whole, from its sender, in the order sent; one
  // larger than its buffer marked cut.
  platform::SocketResult a = platform::OpenUdp(kLoopbackAnyPort);
  platform::SocketResult b = platform::OpenUdp(kLoopbackAnyPort);
  platform::SocketResult c = platform::OpenUdp(kLoopbackAnyPort);
  ASSERT_TRUE(a.Ok() && b.Ok() && c.Ok()) << a.error << b.error << c.error;
  Owned ownA(a.socket), ownB(b.socket), ownC(c.socket);
  SocketAddress toB = platform::LocalAddressOf(b.socket);
  SocketAddress toC = platform::LocalAddressOf(c.socket);
  SocketAddress fromA{platform::kLoopbackHost, platform::LocalAddressOf(a.socket).port};

  const size_t sizes[] = {1, 27, 4124, 300, 70000, 4124, 2};  // 70000: beyond any datagram
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<platform::DatagramOut> out;
  for (size_t k = 0; k < std::size(sizes); k++) {
    payloads.emplace_back(sizes[k]);
    for (size_t i = 0; i < sizes[k]; i++) payloads[k][i] = PatternByte(i + 7 * k);
  }
  for (size_t k = 0; k < payloads.size(); k++)
    out.push_back({payloads[k].data(), payloads[k].size(), k % 2 ? toC : toB});
  EXPECT_EQ(platform::SendManyTo(a.socket, out.data(), out.size()), out.size() - 1);

  // What each receiver should get: its share, in order, without the refused one.
  for (int receiver = 0; receiver < 2; receiver++) {
    SCOPED_TRACE(receiver);
    Socket socket = receiver == 0 ? b.socket : c.socket;
    std::vector<size_t> expected;
    for (size_t k = receiver; k < payloads.size(); k += 2)
      if (sizes[k] < 65536) expected.push_back(k);
    // The second buffer is short: what comes there is cut.
    std::vector<std::vector<uint8_t>> buffers(8, std::vector<uint8_t>(4124));
    buffers[1].resize(100);
    platform::DatagramIn in[8];
    for (size_t i = 0; i < 8; i++) {
      in[i].data = buffers[i].data();
      in[i].capacity = buffers[i].size();
    }
    size_t got = 0;
    auto start = std::chrono::steady_clock::now();
    while (got < expected.size() && ElapsedMs(start) < 2000) {
      ASSERT_TRUE(WaitFor(socket, 2000));
      platform::IoResult r = platform::ReceiveManyFrom(socket, in + got, 8 - got);
      ASSERT_TRUE(r.Ok()) << r.error;
      got += r.bytes;
    }
    ASSERT_EQ(got, expected.size());
    for (size_t i = 0; i < got; i++) {
      const std::vector<uint8_t>& sent = payloads[expected[i]];
      EXPECT_EQ(in[i].from, fromA);
      size_t kept = std::min(sent.size(), buffers[i].size());
      EXPECT_EQ(in[i].status, kept < sent.size() ? IoStatus::Truncated : IoStatus::Done) << i;
      EXPECT_EQ(in[i].bytes, kept) << i;
      EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + kept, buffers[i].begin())) << i;
    }
    // Nothing more waits: Done with none.
    platform::IoResult none = platform::ReceiveManyFrom(socket, in, 8);
    EXPECT_TRUE(none.Ok());
    EXPECT_EQ(none.bytes, 0u);
  }
}

// ----------------------------------------------------------------------------
// Waiting
// ----------------------------------------------------------------------------

TEST(SocketWait, WakesOnDataAndOnTheWakerAndOtherwiseTimesOut) {
  platform::SocketWaker waker;
  ASSERT_TRUE(waker.Ok()) << waker.Error();
  platform::SocketResult a = platform::OpenUdp(kLoopbackAnyPort);
  platform::SocketResult b = platform::OpenUdp(kLoopbackAnyPort);
  ASSERT_TRUE(a.Ok() && b.Ok());
  Owned ownA(a.socket), ownB(b.socket);
  SocketAddress toB = platform::LocalAddressOf(b.socket);
  auto later = [](auto action) {
    return std::thread([action] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      action();
    });
  };

  // A table with free slots between the sockets, as the endpoint's is.
  SocketWait waits[4] = {{Socket{}}, {a.socket}, {Socket{}}, {b.socket}};

  // Nothing comes: the time-out ends the wait.
  auto start = std::chrono::steady_clock::now();
  platform::WaitResult r = platform::WaitReadable(waits, 4, 60, &waker);
  EXPECT_GE(ElapsedMs(start), 50);
  EXPECT_EQ(r.ready, 0);
  EXPECT_FALSE(r.woken);
  EXPECT_TRUE(r.error.empty()) << r.error;

  // A datagram from another thread ends it, marking only its socket.
  start = std::chrono::steady_clock::now();
  std::thread sender = later([&] { (void)platform::SendTo(a.socket, "x", 1, toB); });
  r = platform::WaitReadable(waits, 4, 5000, &waker);
  sender.join();
  EXPECT_LT(ElapsedMs(start), 4000);
  EXPECT_EQ(r.ready, 1);
  EXPECT_FALSE(r.woken);
  EXPECT_FALSE(waits[0].ready || waits[1].ready || waits[2].ready);
  EXPECT_TRUE(waits[3].ready);
  char byte;
  ASSERT_TRUE(platform::ReceiveFrom(b.socket, &byte, 1, nullptr).Ok());

  // A wake from another thread ends a wait without a limit.
  start = std::chrono::steady_clock::now();
  std::thread waking = later([&] { waker.Wake(); });
  r = platform::WaitReadable(waits, 4, -1, &waker);
  waking.join();
  EXPECT_LT(ElapsedMs(start), 4000);
  EXPECT_TRUE(r.woken);
  EXPECT_EQ(r.ready, 0);
  EXPECT_FALSE(waits[3].ready);  // the mark of the previous wait is cleared

  // Wakes before a wait are kept for it and collapse into one.
  waker.Wake();
  waker.Wake();
  waker.Wake();
  r = platform::WaitReadable(waits, 4, 5000, &waker);
  EXPECT_TRUE(r.woken);
  r = platform::WaitReadable(waits, 4, 30, &waker);
  EXPECT_FALSE(r.woken);

  // Data and a wake together are both reported.
  ASSERT_TRUE(platform::SendTo(b.socket, "y", 1, platform::LocalAddressOf(a.socket)).Ok());
  waker.Wake();
  ASSERT_TRUE(WaitFor(a.socket, 2000));
  r = platform::WaitReadable(waits, 4, 5000, &waker);
  EXPECT_TRUE(r.woken);
  EXPECT_EQ(r.ready, 1);
  EXPECT_TRUE(waits[1].ready);
  ASSERT_TRUE(platform::ReceiveFrom(a.socket, &byte, 1, nullptr).Ok());

  // A set larger than the wait keeps on its stack, the ready one last.
  std::vector<SocketWait> many(100);
  many[99].socket = b.socket;
  ASSERT_TRUE(platform::SendTo(a.socket, "z", 1, toB).Ok());
  r = platform::WaitReadable(many.data(), many.size(), 5000, nullptr);
  EXPECT_EQ(r.ready, 1);
  EXPECT_TRUE(many[99].ready);
}

// ----------------------------------------------------------------------------
// Addresses
// ----------------------------------------------------------------------------

TEST(SocketAddresses, NamesResolveAndPrintAsDottedHostAndPort) {
  SocketAddress address;
  std::string error;
  ASSERT_TRUE(platform::ResolveHost("127.0.0.1", 17328, &address, &error)) << error;
  EXPECT_EQ(address, (SocketAddress{platform::kLoopbackHost, 17328}));
  EXPECT_EQ(platform::AddressText(address), "127.0.0.1:17328");
  EXPECT_EQ(platform::HostText(SocketAddress{0xC0A80005, 1}), "192.168.0.5");

  ASSERT_TRUE(platform::ResolveHost("localhost", 80, &address, &error)) << error;
  EXPECT_EQ(address.host >> 24, 127u);
  EXPECT_EQ(address.port, 80);

  const char* unresolvable[] = {"", nullptr, "no-such-host.invalid"};
  for (const char* name : unresolvable) {
    SCOPED_TRACE(name ? name : "(null)");
    error.clear();
    address = SocketAddress{1, 2};
    EXPECT_FALSE(platform::ResolveHost(name, 80, &address, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(address, (SocketAddress{1, 2}));  // untouched on failure
  }
  EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

}  // namespace
