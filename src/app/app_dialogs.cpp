// app_dialogs.cpp -- the start-up dialog and the server window. Without a
// display, and under an input script that says nothing to it, the start-up
// dialog is not shown: the current settings are confirmed as if Start were
// pressed, with the game named on the command line or else the first game.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/app_local.h"
#include "world/world_services.h"

namespace app {

using core::Sjis;

// [SECTION] The start-up dialog

namespace {

// Control ids of the start-up dialog (resources 101 and 102).
enum : int {
  kIdStart = 1,
  kIdExit = 2,
  kIdWindowMode = 1000,
  kIdNetwork = 1003,
  kIdModes = 1006,
  kIdGames = 1007,
  kIdAddress = 1008,
  kIdPort = 1009,
  kIdName = 1010,
  kIdTeam = 1011,
  kIdShader = 1012,
  kIdStereo = 1016,
  kIdInch = 1017,
};

// The classic desktop's dialog frame and caption, in pixels: a window-mode
// screen must leave room for them on its monitor.
constexpr int kDialogFrameX = 3, kDialogFrameY = 3, kCaptionHeight = 23;

// The start-up dialog's state: the engine, and the flag under which its
// own filling of the controls sends no commands to itself.
struct StartupDialog {
  Engine* engine = nullptr;
  bool initialising = false;
  std::vector<int> gameOfRow;  // the GameList index of each row of 1007
};

// The monitor of an adapter (the first when it is not one) and whether a
// window of w x h with the dialog's frame fits inside it.
bool FitsMonitor(int adapter, int w, int h, int* monitorW, int* monitorH) {
  if (adapter < 0 || adapter >= platform::DisplayCount()) adapter = 0;
  *monitorW = *monitorH = 0;
  if (!platform::GetDisplaySize(adapter, monitorW, monitorH)) return true;
  return w + 2 * kDialogFrameX < *monitorW && h + 2 * kDialogFrameY + kCaptionHeight < *monitorH;
}

// A mode's text: width from its start, height from its eighth character,
// the adapter from its thirteenth minus 1 when the twelfth is "(".
void ParseModeText(const std::string& text, int* w, int* h, int* adapter) {
  *w = std::atoi(text.c_str());
  *h = text.size() > 7 ? std::atoi(text.c_str() + 7) : 0;
  *adapter = text.size() > 12 && text[11] == '(' ? std::atoi(text.c_str() + 12) - 1 : 0;
}

// At most `bytes` bytes of a Shift-JIS text, a final lead byte dropped.
std::string BoundSjis(const std::string& text, size_t bytes) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < bytes;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead) {
      if (out.size() + 2 > bytes || i + 1 >= text.size()) break;
      out += text.substr(i, 2);
      i += 2;
    } else {
      out += char(c);
      i++;
    }
  }
  return out;
}

// Blanks for the given single-byte characters; second bytes are skipped.
void BlankOut(std::string* text, const char* characters) {
  for (size_t i = 0; i < text->size(); i++) {
    unsigned char c = static_cast<unsigned char>((*text)[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      i++;
    } else if (std::strchr(characters, char(c))) {
      (*text)[i] = ' ';
    }
  }
}

// Files a text at the front of a history of kNetworkEntryCount fields; an
// equal older entry leaves its place and the ones before it move back.
template <size_t N>
void FileInHistory(char (&history)[core::kNetworkEntryCount][N], const std::string& text) {
  int equal = core::kNetworkEntryCount - 1;
  for (int i = 0; i < core::kNetworkEntryCount; i++)
    if (text == history[i]) {
      equal = i;
      break;
    }
  for (int i = equal; i > 0; i--) std::memcpy(history[i], history[i - 1], N);
  std::snprintf(history[0], N, "%s", text.c_str());
}

void EnableNetworkControls(platform::Dialog* d, bool on) {
  for (int id : {kIdAddress, kIdPort, kIdName, kIdTeam}) platform::EnableControl(d, id, on);
}

void FillStartupDialog(platform::Dialog* d, StartupDialog& sd) {
  Engine& e = *sd.engine;
  core::SettingsBlock& s = e.settings;
  const core::EditionTexts& texts = core::kEdition;
  platform::SetDialogCaption(d, Sjis(texts.startupCaption));
  // 1. Window mode and shaders.
  platform::SetCheck(d, kIdWindowMode, s.screenMode == 0);
  platform::SetCheck(d, kIdShader, s.shaderFlag != 0);
  // 2. The display modes, each text once.
  for (int n = 0; n < e.graphics.CountDisplayModes(); n++) {
    render::DisplayModeEntry m = e.graphics.GetDisplayMode(n);
    char text[64];
    if (m.adapter > 0)
      std::snprintf(text, sizeof text, "%4d x %4d(%d)", int(m.width), int(m.height), int(m.adapter) + 1);
    else
      std::snprintf(text, sizeof text, "%4d x %4d    ", int(m.width), int(m.height));
    if (platform::FindItem(d, kIdModes, text) >= 0) continue;
    int row = platform::AddItem(d, kIdModes, text);
    if (m.width == s.width && m.height == s.height && m.adapter == s.adapter) platform::SelectItem(d, kIdModes, row);
  }
  // 3. Stereo type and display size.
  for (const char* type : texts.stereoTypes) platform::AddItem(d, kIdStereo, Sjis(type));
  platform::SelectItem(d, kIdStereo, s.stereoType >= core::kStereoTypeCount ? 0 : s.stereoType);
  platform::AddItem(d, kIdInch, Sjis(texts.smallestDisplay));
  for (int inch = 16; inch <= 120; inch++) {
    char text[64];
    std::snprintf(text, sizeof text, Sjis(texts.displayInches), inch);
    platform::AddItem(d, kIdInch, text);
  }
  platform::SelectItem(d, kIdInch, s.displayInch > 15 ? s.displayInch - 15 : 0);
  // 4. The network and its histories.
  platform::EnableControl(d, kIdNetwork, true);
  EnableNetworkControls(d, false);
  platform::SetControlInt(d, kIdPort, s.networkPort[0]);
  if (s.networkFlag != core::kNetworkServer) platform::SetControlText(d, kIdAddress, s.networkUrl[0]);
  platform::SetControlText(d, kIdName, s.networkName[0]);
  platform::SetControlText(d, kIdTeam, s.networkTeam[0]);
  for (int i = 0; i < core::kNetworkEntryCount; i++) {
    if (s.networkUrl[i][0]) platform::AddItem(d, kIdAddress, s.networkUrl[i]);
    if (s.networkPort[i]) platform::AddItem(d, kIdPort, std::to_string(s.networkPort[i]).c_str());
    if (s.networkName[i][0]) platform::AddItem(d, kIdName, s.networkName[i]);
    if (s.networkTeam[i][0]) platform::AddItem(d, kIdTeam, s.networkTeam[i]);
  }
  // 5. The games; Start waits for a choice.
  const std::vector<GameListEntry>& games = e.app.GameList;
  platform::EnableControl(d, kIdStart, false);
  if (!games.empty() && !s.startFile[0]) {
    std::snprintf(s.startFile, sizeof s.startFile, "%s", games.front().startFile.c_str());
    std::snprintf(s.StartPackage, sizeof s.StartPackage, "%s", games.front().package.c_str());
    std::snprintf(s.StartFolder, sizeof s.StartFolder, "%s", games.front().folder.c_str());
  }
  sd.gameOfRow.clear();
  for (size_t g = 0; g < games.size(); g++) {
    if (games[g].startFile.empty()) continue;
    int row = platform::AddItem(d, kIdGames, games[g].startFile.c_str());
    sd.gameOfRow.push_back(int(g));
    if (platform::GetSelectedItem(d, kIdGames) < 0 && games[g].startFile == s.startFile) {
      platform::SelectItem(d, kIdGames, row);
      platform::EnableControl(d, kIdStart, true);
      std::snprintf(s.StartPackage, sizeof s.StartPackage, "%s", games[g].package.c_str());
      std::snprintf(s.StartFolder, sizeof s.StartFolder, "%s", games[g].folder.c_str());
    }
  }
  // 6. The dialog opens with the network off.
  if (s.networkFlag != core::kNetworkOff) platform::PostDialogCommand(d, kIdNetwork);
}

// The box of a window mode too large for its monitor.
void TooLargeBox(platform::Dialog*, int monitorW, int monitorH) {
  char size[32];
  std::snprintf(size, sizeof size, "%d*%d", monitorW, monitorH);
  std::string text = Sjis("画面解像度以上のウィンドウモードでの起動は出来ません。\n");
  text += size;
  text += Sjis(" 未満の解像度を選択するか、フルスクリーンモードで起動してください。");
  platform::ShowMessageBox(text.c_str(), core::kEngineCaption, platform::kMbOk | platform::kMbIconInformation);
}

// A Yes/No warning of Start; true for Yes.
bool StartAnyway(const char* text) {
  return platform::ShowMessageBox(text, core::kEngineCaption, platform::kMbYesNo | platform::kMbIconWarning) ==
         platform::kIdYes;
}

void PressStart(platform::Dialog* d, StartupDialog& sd) {
  core::SettingsBlock& s = sd.engine->settings;
  // 1-2. The address (the field holds 99 bytes), and the role it gives.
  std::string address = BoundSjis(platform::GetControlText(d, kIdAddress), sizeof s.networkUrl[0] - 1);
  FileInHistory(s.networkUrl, address);
  if (s.networkFlag != core::kNetworkOff) s.networkFlag = address.empty() || address == " " ? core::kNetworkServer : core::kNetworkClient;
  // 3. Name and team.
  std::string name = BoundSjis(platform::GetControlText(d, kIdName), 15);
  BlankOut(&name, "#\\");
  FileInHistory(s.networkName, name);
  std::string team = BoundSjis(platform::GetControlText(d, kIdTeam), 15);
  BlankOut(&team, "\\");
  FileInHistory(s.networkTeam, team);
  // 4. The port: one outside 1..65535 is the default one.
  long port = std::strtol(platform::GetControlText(d, kIdPort).c_str(), nullptr, 10);
  if (port < 1 || port > 65535) port = core::kDefaultNetworkPort;
  int equal = core::kNetworkEntryCount - 1;
  for (int i = 0; i < core::kNetworkEntryCount - 1; i++)
    if (s.networkPort[i] == port) {
      equal = i;
      break;
    }
  for (int i = equal; i > 0; i--) s.networkPort[i] = s.networkPort[i - 1];
  s.networkPort[0] = int32_t(port);
  // 5. Stereo and the display size, by the size list's row (its first row
  // is "15 inches or less" in either edition).
  int stereo = platform::GetSelectedItem(d, kIdStereo);
  if (stereo < 0 || stereo > 4) stereo = 0;
  s.stereoType = uint8_t(stereo);
  int inchRow = platform::GetSelectedItem(d, kIdInch);
  s.displayInch = stereo == core::kStereoColour || stereo == core::kStereoSideBySide ? int8_t(15 + std::max(inchRow, 0)) : 0;
  // 6. The warnings; No keeps the dialog open.
  bool window = s.screenMode == 0;
  if (stereo == core::kStereoColour && s.shaderFlag == 0 &&
      !StartAnyway(Sjis("ピクセルシェーダをOFFにして、なおかつ3D-Ostraを有効にすると、一部の画面表示が正しく行われない"
                        "可能性があります。\nTarnwickを起動しますか？")))
    return;
  if (stereo == core::kStereoSideBySide && window &&
      !StartAnyway(Sjis("ウィンドウモードでは3D-Ostraの左右出力を有効にすると、すべての画面表示が正しく行われない"
                        "可能性があります。\nTarnwickを起動しますか？")))
    return;
  if (stereo == core::kStereoShutter && window) {
    if (!StartAnyway(Sjis("ウィンドウモードでは3D Visionを有効に出来ません。\n3D Visionを無効にしてTarnwickを起動しますか？")))
      return;
    s.stereoType = core::kStereoNone;
  }
  platform::EndDialog(d, 1);
}

int StartupDialogProc(platform::Dialog* d, platform::DialogMessage message, int control) {
  auto& sd = *static_cast<StartupDialog*>(platform::GetDialogUser(d));
  core::SettingsBlock& s = sd.engine->settings;
  using platform::DialogMessage;
  if (message == DialogMessage::kInit) {
    sd.initialising = true;
    FillStartupDialog(d, sd);
    sd.initialising = false;
    return 1;
  }
  if (message == DialogMessage::kClose) {
    platform::EndDialog(d, 0);
    return 1;
  }
  if (sd.initialising) return 1;
  int monitorW = 0, monitorH = 0;
  switch (control) {
    case kIdWindowMode:
      if (message != DialogMessage::kCommand) break;
      if (platform::IsChecked(d, kIdWindowMode)) {
        if (FitsMonitor(s.adapter, s.width, s.height, &monitorW, &monitorH)) {
          s.screenMode = 0;
        } else {
          TooLargeBox(d, monitorW, monitorH);
          platform::SetCheck(d, kIdWindowMode, false);
        }
      } else {
        s.screenMode = 1;
      }
      break;
    case kIdModes: {
      if (message != DialogMessage::kSelChange) break;
      int w = 0, h = 0, adapter = 0;
      ParseModeText(platform::GetControlText(d, kIdModes), &w, &h, &adapter);
      if (s.screenMode == 0 && !FitsMonitor(adapter, w, h, &monitorW, &monitorH)) {
        TooLargeBox(d, monitorW, monitorH);
        char current[32];
        std::snprintf(current, sizeof current, "%4d x %4d", int(s.width), int(s.height));
        for (int row = 0; row < platform::GetItemCount(d, kIdModes); row++)
          if (platform::GetItemText(d, kIdModes, row).compare(0, std::strlen(current), current) == 0) {
            platform::SelectItem(d, kIdModes, row);
            break;
          }
      } else {
        s.width = int16_t(w);
        s.height = int16_t(h);
        s.adapter = int16_t(adapter);
      }
      break;
    }
    case kIdGames: {
      if (message != DialogMessage::kSelChange) break;
      // The row's own game: two games whose start files share a name stay
      // apart.
      int row = platform::GetSelectedItem(d, kIdGames);
      if (row < 0 || size_t(row) >= sd.gameOfRow.size()) break;
      const GameListEntry& g = sd.engine->app.GameList[size_t(sd.gameOfRow[size_t(row)])];
      std::snprintf(s.startFile, sizeof s.startFile, "%s", g.startFile.c_str());
      std::snprintf(s.StartPackage, sizeof s.StartPackage, "%s", g.package.c_str());
      std::snprintf(s.StartFolder, sizeof s.StartFolder, "%s", g.folder.c_str());
      platform::EnableControl(d, kIdStart, true);
      break;
    }
    case kIdShader:
      if (message == DialogMessage::kCommand) s.shaderFlag = s.shaderFlag == 0 ? 1 : 0;
      break;
    case kIdNetwork:
      if (message != DialogMessage::kCommand) break;
      s.networkFlag = s.networkFlag == core::kNetworkOff ? core::kNetworkClient : core::kNetworkOff;
      platform::SetCheck(d, kIdNetwork, s.networkFlag != core::kNetworkOff);
      EnableNetworkControls(d, s.networkFlag != core::kNetworkOff);
      break;
    case kIdExit:
      if (message == DialogMessage::kCommand) platform::EndDialog(d, 0);
      break;
    case kIdStart:
      if (message == DialogMessage::kCommand) PressStart(d, sd);
      break;
    default: break;
  }
  return 1;
}

}  // namespace

int RunStartupDialog(Engine& engine) {
  StartupDialog sd;
  sd.engine = &engine;
  int shown = platform::RunModalDialog(core::kEdition.startupDialog, StartupDialogProc, &sd, nullptr);
  if (shown != platform::kDialogNotShown) return shown;

  // Not shown: the settings as they are, with a game.
  core::SettingsBlock& s = engine.settings;
  const std::vector<GameListEntry>& games = engine.app.GameList;
  if (!games.empty() && !s.startFile[0])
    std::snprintf(s.startFile, sizeof s.startFile, "%s", games.front().startFile.c_str());
  // The game whose start file is the chosen one gives its folder and package.
  for (const GameListEntry& g : games) {
    if (g.startFile != s.startFile) continue;
    std::snprintf(s.StartFolder, sizeof s.StartFolder, "%s", g.folder.c_str());
    std::snprintf(s.StartPackage, sizeof s.StartPackage, "%s", g.package.c_str());
    break;
  }
  return 1;
}

// [SECTION] The server window

namespace {

// The server window and its control ids.
constexpr int kServerDialogResource = 112;
enum : int {
  kIdServerEnd = 1,
  kIdServerCancel = 2,
  kIdMessageEdit = 1400,
  kIdSendMessage = 1401,
  kIdPlayerList = 1402,
  kIdLogList = 1403,
  kIdDisconnect = 1404,
};

// Where the window first appears over the main window's picture: its
// bottom-right corner 8 pixels in from the picture's, clear of the frame
// counter (top left) and of the message windows the games open (across the
// top and the middle of the 2D layer).
constexpr int kServerDialogX = -8, kServerDialogY = -8;
// The text message's payload: the text, NUL-padded to a fixed size.
constexpr size_t kServerMessageBytes = 256;

// Takes the lines the network posted: each goes to the log and to the
// window's list, which is selected on the newest and keeps the last
// kServerLogLines.
void DrainServerLog(Engine& engine) {
  ServerConsole& console = engine.serverConsole;
  std::vector<std::string> posted;
  {
    std::lock_guard<std::mutex> g(console.lock);
    posted.swap(console.posted);
  }
  platform::Dialog* d = console.dialog;
  for (const std::string& line : posted) {
    engine.log.WriteLog((line + "\n").c_str(), core::kLogInfo);
    console.lines.push_back(line);
    if (console.lines.size() > kServerLogLines) console.lines.pop_front();
    if (!d || platform::IsDialogEnded(d)) continue;
    platform::AddItem(d, kIdLogList, line.c_str());
    while (platform::GetItemCount(d, kIdLogList) > int(kServerLogLines)) platform::DeleteItem(d, kIdLogList, 0);
    platform::SelectItem(d, kIdLogList, platform::GetItemCount(d, kIdLogList) - 1);
  }
}

// 1401: the edit's text to every peer, when there is one; the edit empties.
void SendServerMessage(Engine& engine, platform::Dialog* d) {
  std::string text = BoundSjis(platform::GetControlText(d, kIdMessageEdit), kServerMessageBytes - 1);
  if (!text.empty()) {
    uint8_t payload[kServerMessageBytes] = {};
    std::memcpy(payload, text.data(), text.size());
    engine.network.Send(-1, -1, world::kMsgText, payload, int(sizeof payload), 0);
    char line[kServerMessageBytes + 128];
    std::snprintf(line, sizeof line, Sjis("クライアントにメッセージを送信しました。「%s」"), text.c_str());
    LogNetworkMessage(engine.serverConsole, line);
  }
  platform::SetControlText(d, kIdMessageEdit, "");
}

// 1404: the player of the selected row of the table, after a question. The
// server's own record (id 0) and free records are left alone: a free
// record's id of -1 would name the server itself, and a disconnect of -1
// would drop every peer.
void DisconnectSelectedPlayer(Engine& engine, platform::Dialog* d) {
  int row = platform::GetSelectedItem(d, kIdPlayerList);
  std::vector<net::PlayerRecord> table = engine.network.CopyPlayerTable();
  if (row < 0 || size_t(row) >= table.size()) return;
  int id = table[size_t(row)].id;
  if (id <= 0 || !engine.network.GetPlayerName(id)[0]) return;
  char name[net::kPeerNameBytes] = {};
  char address[net::kPeerAddressBytes] = {};
  if (engine.network.GetPeerName(name, id) < 0) name[0] = 0;
  if (engine.network.GetPeerAddress(address, id) < 0) address[0] = 0;
  char text[512];
  std::snprintf(text, sizeof text, Sjis("%s[%s]をサーバーから切断しますか？"), name, address);
  if (platform::ShowMessageBox(text, Sjis("誤爆には気をつけよう"), platform::kMbYesNo, engine.graphics.MainWindow()) !=
      platform::kIdYes)
    return;
  engine.network.DisconnectPeer(id);
  std::snprintf(text, sizeof text, Sjis("%s[%s]をサーバーから切断しました。"), name, address);
  LogNetworkMessage(engine.serverConsole, text);
}

int ServerDialogProc(platform::Dialog* d, platform::DialogMessage message, int control) {
  Engine& engine = *static_cast<Engine*>(platform::GetDialogUser(d));
  ServerConsole* console = &engine.serverConsole;
  using platform::DialogMessage;
  switch (message) {
    case DialogMessage::kInit:
      console->dialog = d;
      engine.network.SetLogCallback([console](const char* text) { LogNetworkMessage(*console, text); });
      LogNetworkMessage(*console, Sjis("ここにメッセージが出力されます。"));
      break;
    case DialogMessage::kClose: platform::EndDialog(d, 0); return 1;
    case DialogMessage::kCommand:
      if (control == kIdSendMessage) SendServerMessage(engine, d);
      else if (control == kIdDisconnect) DisconnectSelectedPlayer(engine, d);
      else if (control == kIdServerEnd || control == kIdServerCancel) platform::EndDialog(d, control);
      break;
    default: break;
  }
  // What this message logged shows at once.
  DrainServerLog(engine);
  return 1;
}

// One row of the player list: "%02d:" and the player's name, team and
// address, or "---" for a free row.
std::string PlayerRow(Engine& engine, int index, const net::PlayerRecord& p) {
  char head[8];
  std::snprintf(head, sizeof head, "%02d:", index);
  std::string row = head;
  char address[net::kPeerAddressBytes] = {};
  if (p.id < 0 || !p.name[0] || engine.network.GetPeerAddress(address, p.id) < 0) return row + "---";
  row += p.name;
  if (p.team[0]) row += std::string("@") + p.team;
  return row + "   (" + address + ")";
}

bool SameTable(const std::vector<net::PlayerRecord>& a, const std::vector<net::PlayerRecord>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (a[i].id != b[i].id || a[i].number != b[i].number || std::strcmp(a[i].name, b[i].name) != 0 ||
        std::strcmp(a[i].team, b[i].team) != 0)
      return false;
  return true;
}

}  // namespace

ServerConsole::~ServerConsole() {
  if (dialog) platform::DestroyDialog(dialog);
}

void LogNetworkMessage(ServerConsole& console, const char* text) {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char line[1100];
  std::snprintf(line, sizeof line, "20%02d-%02d-%02dT%02d:%02d:%02d  %s", t.tm_year % 100, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, text ? text : "");
  std::lock_guard<std::mutex> g(console.lock);
  console.posted.push_back(line);
}

int OpenServerDialog(Engine& engine) {
  if (engine.serverConsole.dialog) return 1;
  // Without a display the window is not drawn, but its controls exist, so
  // input files and tests drive it as a user would.
  platform::Dialog* d = platform::CreateDialog(kServerDialogResource, ServerDialogProc, &engine, engine.graphics.MainWindow());
  if (!d) return 0;
  platform::SetDialogPosition(d, kServerDialogX, kServerDialogY);
  engine.app.serverDialogOpen = true;
  return 1;
}

void ServerStep(Engine& engine) {
  ServerConsole& console = engine.serverConsole;
  DrainServerLog(engine);
  // A window ended by its buttons or close box goes; the log goes on.
  if (console.dialog && platform::IsDialogEnded(console.dialog)) {
    platform::DestroyDialog(console.dialog);
    console.dialog = nullptr;
    engine.app.serverDialogOpen = false;
  }
  // The table rounds of every sixth frame are the session's own (its
  // per-frame update); the window keeps its rows.
  if (console.frame == 0) console.saved.clear();
  if (console.frame % 60 == 0) {
    std::vector<net::PlayerRecord> table = engine.network.CopyPlayerTable();
    if (!SameTable(table, console.saved)) {
      console.saved = table;
      console.rows.clear();
      for (int i = 0; i < net::kMaxPlayers; i++) console.rows.push_back(PlayerRow(engine, i, table[size_t(i)]));
      if (console.dialog) {
        // A row stands for one entry of the table: the chosen row stays.
        int chosen = platform::GetSelectedItem(console.dialog, kIdPlayerList);
        platform::ClearItems(console.dialog, kIdPlayerList);
        for (const std::string& row : console.rows) platform::AddItem(console.dialog, kIdPlayerList, row.c_str());
        platform::SelectItem(console.dialog, kIdPlayerList, chosen);
      }
    }
  }
  console.frame++;
}

}  // namespace app
