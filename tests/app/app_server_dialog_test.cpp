// app_server_dialog_test.cpp -- the server window (dialog 112) driven as a
// user would, without a display: its log list, the text message to every
// client, the disconnect of a chosen player with its question, the close
// box; where it stands over the game; and the Demo run as the server with
// an input file typing into it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app_local.h"
#include "app_games_folder.h"
#include "net/net_test_wait.h"
#include "test_support.h"

namespace {

using platform::Dialog;

enum : int { kEdit = 1400, kSend = 1401, kPlayers = 1402, kLog = 1403, kDisconnect = 1404 };

// The text of a log line after its time stamp ("2026-01-02T03:04:05  ").
std::string Text(const std::string& line) { return line.size() > 21 ? line.substr(21) : std::string(); }

std::string LastLogRow(Dialog* d) { return Text(platform::GetItemText(d, kLog, platform::GetItemCount(d, kLog) - 1)); }

// An engine whose network is a server on a free loopback port, with its
// window open.
struct Server {
  test::ScopedWorkFolder work;
  std::unique_ptr<app::Engine> engine = std::make_unique<app::Engine>();
  Dialog* dialog = nullptr;
  int port = 0;

  Server() {
    EXPECT_EQ(engine->network.OpenNetworkSession(nullptr, 0, net::kModeServer, "Ace", ""), net::kOpenOk);
    port = engine->network.endpoint().LocalPort();
    EXPECT_EQ(app::OpenServerDialog(*engine), 1);
    dialog = platform::FindOpenDialog(112);
  }
};

TEST(ServerDialog, OpensWithItsLineAndTheLogListKeepsTheLastThousandSelectedOnTheNewest) {
  Server server;
  Dialog* d = server.dialog;
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(platform::GetItemCount(d, kLog), 1);
  EXPECT_EQ(LastLogRow(d), test::Sjis("ここにメッセージが出力されます。"));
  EXPECT_EQ(platform::GetItemCount(d, kPlayers), 0);

  // The network's lines come from its own threads; the frame takes them.
  std::thread poster([&] {
    for (int i = 0; i < 1200; i++)
      app::LogNetworkMessage(server.engine->serverConsole, ("line " + std::to_string(i)).c_str());
  });
  poster.join();
  app::ServerStep(*server.engine);
  ASSERT_EQ(platform::GetItemCount(d, kLog), 1000);
  EXPECT_EQ(Text(platform::GetItemText(d, kLog, 0)), "line 200");
  EXPECT_EQ(LastLogRow(d), "line 1199");
  EXPECT_EQ(platform::GetSelectedItem(d, kLog), 999);
  // The first frame fills the 40 player rows: the server's own and free ones.
  ASSERT_EQ(platform::GetItemCount(d, kPlayers), 40);
  EXPECT_EQ(platform::GetItemText(d, kPlayers, 0).rfind("00:Ace   (", 0), 0u) << platform::GetItemText(d, kPlayers, 0);
  EXPECT_EQ(platform::GetItemText(d, kPlayers, 39), "39:---");
  EXPECT_NE(test::ReadFile("system.log").find("line 1199"), std::string::npos);
}

// A client of that server on loopback, logged in.
std::unique_ptr<net::NetworkSession> Join(Server& server, const char* login) {
  auto client = std::make_unique<net::NetworkSession>(nettest::FastTimings(2000, 10));
  std::string address = "127.0.0.1:" + std::to_string(server.port);
  EXPECT_EQ(client->OpenNetworkSession(address.c_str(), 1, net::kModeClient, login, ""), net::kOpenOk);
  EXPECT_TRUE(nettest::WaitFor([&] { return std::string(server.engine->network.GetPlayerName(1)) == "Bee"; }));
  return client;
}

TEST(ServerDialog, SendGivesEveryClientTheEditsTextBoundToItsPayloadAndEmptiesTheEdit) {
  Server server;
  Dialog* d = server.dialog;
  ASSERT_NE(d, nullptr);
  std::unique_ptr<net::NetworkSession> client = Join(server, "Bee@RED");

  const std::string longText(300, 'x');
  struct Case {
    std::string typed;
    const char* sent;  // null: nothing is sent
  } cases[] = {
      {"", nullptr},
      {"hello", "hello"},
      {longText, nullptr},  // 255 characters of it, checked below
  };
  for (const Case& c : cases) {
    if (!c.typed.empty()) {
      ASSERT_TRUE(platform::UserTypeText(d, kEdit, c.typed.c_str()));
    }
    ASSERT_TRUE(platform::UserPress(d, kSend));
    EXPECT_EQ(platform::GetControlText(d, kEdit), "") << c.typed;
  }
  EXPECT_EQ(LastLogRow(d), test::Sjis("クライアントにメッセージを送信しました。「") + std::string(255, 'x') +
                               test::Sjis("」"));

  // The client gets the two texts in order (the empty edit sent nothing
  // before them), each in a 256-byte payload.
  std::vector<std::string> got;
  ASSERT_TRUE(nettest::WaitFor([&] {
    int type = 0, length = 0;
    while (client->PeekMessage(&type, &length) > 0) {
      uint8_t payload[1024] = {};
      client->PopMessage(payload, sizeof payload);
      if (type != 99) continue;
      EXPECT_EQ(length, 256);
      got.push_back(reinterpret_cast<const char*>(payload));
    }
    return got.size() >= 2;
  }));
  EXPECT_EQ(got[0], "hello");
  EXPECT_EQ(got[1], std::string(255, 'x'));
}

TEST(ServerDialog, DisconnectAsksAboutAChosenClientOnlyAndDropsItOnYes) {
  Server server;
  Dialog* d = server.dialog;
  ASSERT_NE(d, nullptr);
  std::unique_ptr<net::NetworkSession> client = Join(server, "Bee@RED");
  app::ServerStep(*server.engine);  // the rows
  int bee = server.engine->network.FindPlayerIndex(1);
  ASSERT_GT(bee, 0);
  char head[8];
  std::snprintf(head, sizeof head, "%02d:", bee);
  std::string row = platform::GetItemText(d, kPlayers, bee);
  ASSERT_EQ(row.rfind(std::string(head) + "Bee@RED   (127.0.0.1:", 0), 0u) << row;

  struct Case {
    int row;     // -1: none chosen
    int answer;  // the box's answer, 0 when no box may come
    bool dropped;
  } cases[] = {
      {-1, 0, false},  // nothing chosen
      {0, 0, false},   // the server itself
      {39, 0, false},  // a free row: never "every peer"
      {bee, platform::kIdNo, false},
      {bee, platform::kIdYes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " answer " + std::to_string(c.answer));
    if (c.row >= 0) {
      ASSERT_TRUE(platform::UserSelectRows(d, kPlayers, {c.row}));
    }
    test::MessageBoxRecorder boxes(c.answer ? c.answer : platform::kIdYes);
    ASSERT_TRUE(platform::UserPress(d, kDisconnect));
    if (!c.answer) {
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      const test::RecordedBox& box = boxes.Boxes()[0];
      EXPECT_EQ(box.caption, test::Sjis("誤爆には気をつけよう"));
      EXPECT_EQ(box.flags & platform::kMbButtonMask, unsigned(platform::kMbYesNo));
      EXPECT_EQ(box.text.rfind("Bee", 0), 0u) << box.text;
      EXPECT_NE(box.text.find("[127.0.0.1:"), std::string::npos) << box.text;
      EXPECT_NE(box.text.find(test::Sjis("]をサーバーから切断しますか？")), std::string::npos) << box.text;
    }
    EXPECT_EQ(server.engine->network.PeerCount(), c.dropped ? 1 : 2);
    EXPECT_EQ(std::string(server.engine->network.GetPlayerName(1)), c.dropped ? "" : "Bee");
  }
  std::string last = LastLogRow(d);
  EXPECT_EQ(last.rfind("Bee", 0), 0u) << last;
  EXPECT_NE(last.find(test::Sjis("]をサーバーから切断しました。")), std::string::npos) << last;
}

TEST(ServerDialog, TheCloseBoxEndsTheWindowAndTheLogGoesOn) {
  Server server;
  Dialog* d = server.dialog;
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(platform::UserClose(d));
  EXPECT_TRUE(platform::IsDialogEnded(d));
  app::LogNetworkMessage(server.engine->serverConsole, "after");
  app::ServerStep(*server.engine);
  EXPECT_EQ(platform::FindOpenDialog(112), nullptr);
  EXPECT_EQ(server.engine->serverConsole.dialog, nullptr);
  EXPECT_FALSE(server.engine->app.serverDialogOpen);
  EXPECT_EQ(Text(server.engine->serverConsole.lines.back()), "after");
  EXPECT_NE(test::ReadFile("system.log").find("after"), std::string::npos);
}

// The Demo as the server, headless: the input file types into the window
// and presses Send, from frame 0 (before the window exists, while the
// start-up dialog reads the file) and from a later frame.
TEST(ServerDialog, TheDemoAsServerTakesTheInputFilesMessages) {
  test::ScopedWorkFolder work;
  using apptest::GamesFolder;
  std::filesystem::create_directory_symlink(GamesFolder() / "Demo", "Demo");
  apptest::LinkSystemScripts();
  int port = 20000 + int((getpid() + 7) % 12000);
  test::WriteFile("tkw4.dat", "{VER:20130331,SCREEN:{MODE:\"WINDOW\",WIDTH:160,HEIGHT:120},FPS:0,NETWORK:{FLAG:2,PORT:[" +
                                  std::to_string(port) + "],NAME:[\"Ace\"],URL:[\"\"],TEAM:[\"\"]}}");
  testing::internal::CaptureStdout();
  int code;
  {
    app::Engine engine;
    code = apptest::RunEngine(engine, "demo.rsp",
                              "keyboard\n"
                              "at 0 dialog 112 1400 text \"early\"\n"
                              "at 0 dialog 112 1401 press\n"
                              "at 5 dialog 112 1400 text \"ハロー\"\n"
                              "at 6 dialog 112 1401 press\n"
                              "at 20 close\n");
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0) << out;
  std::string log = test::ReadFile("system.log");
  EXPECT_NE(log.find(test::Sjis("ここにメッセージが出力されます。")), std::string::npos) << out;
  size_t early = log.find(test::Sjis("クライアントにメッセージを送信しました。「early」"));
  size_t hello = log.find(test::Sjis("クライアントにメッセージを送信しました。「ハロー」"));
  EXPECT_NE(early, std::string::npos) << out;
  EXPECT_NE(hello, std::string::npos) << out;
  EXPECT_LT(early, hello);
  EXPECT_EQ(log.find("refused the action"), std::string::npos);
}

// The window over a 1024 x 768 picture is small and keeps to the bottom
// right corner: clear of the frame counter (top left) and of every place
// the sample games open their message windows (the Demo's tower question
// and its menu, the result board and its menu of both games, the Arena's
// plate), given in the pixels of the 2D layer at this size.
TEST(ServerDialog, IsSmallAndStandsClearOfTheGamesWindowsAndTheFrameCounter) {
  test::ScopedWorkFolder work;
  auto engine = std::make_unique<app::Engine>();
  ASSERT_EQ(engine->graphics.CreateDirect3D(), 1);
  ASSERT_NE(engine->graphics.CreateMainWindow("test", false, 0, 0, 1024, 768), nullptr);
  ASSERT_EQ(engine->graphics.InitDevice(1), 1);
  ASSERT_EQ(app::OpenServerDialog(*engine), 1);
  Dialog* d = platform::FindOpenDialog(112);
  ASSERT_NE(d, nullptr);
  for (int frame = 0; frame < 4; frame++) engine->graphics.PresentFrame();
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_TRUE(platform::GetDialogShownRect(d, &x, &y, &w, &h));
  EXPECT_LE(w * h, 1024 * 768 / 8) << w << "x" << h;
  EXPECT_NEAR(x + w, 1024 - 8, 1);
  EXPECT_NEAR(y + h, 768 - 8, 1);
  struct Rect {
    const char* what;
    int left, top, right, bottom;
  };
  const Rect kept[] = {
      {"frame counter", 0, 0, 160, 24},       {"tower's question", 212, 44, 812, 114},
      {"tower's menu", 362, 134, 662, 254},   {"result board", 132, 234, 892, 344},
      {"result menu", 402, 374, 622, 494},    {"Arena's plate", 12, 14, 452, 70},
  };
  for (const Rect& r : kept) {
    bool apart = x >= r.right || x + w <= r.left || y >= r.bottom || y + h <= r.top;
    EXPECT_TRUE(apart) << r.what << ": window at " << x << "," << y << " " << w << "x" << h;
  }
}

}  // namespace
