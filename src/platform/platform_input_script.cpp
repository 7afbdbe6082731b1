// platform_input_script.cpp -- the scripted input backend: devices declared
// in a text file whose states it replays frame by frame, so that a game can
// be driven without a keyboard or controller.
//
// The file is named by the environment variable TKW4_INPUT_SCRIPT. It is
// plain text (UTF-8), one statement a line; blanks separate words, "#"
// starts a comment, names stand in double quotes. Devices are declared in
// the order the system lists them, and numbered from 0 in that order:
//
//   keyboard ["NAME"] [OPTION...]      a keyboard (default name "Keyboard")
//   pad "NAME" [OPTION...]             a game controller
//
//   OPTION: type N    device type: 2 mouse, 3 keyboard, 4 joystick,
//                     5 gamepad, 6 wheel, 7 flight stick (default 3 for a
//                     keyboard, 4 for a pad)
//           id N      instance id; two devices with one id are one device
//                     reported twice (default: the device's number + 1)
//           fail create|format|cooperative
//                     the device refuses that set-up step
//
// Events change a device's state from a frame on and hold until changed:
//
//   at FRAME DEVICE CHANGE [CHANGE...]
//   at FRAME close                     asks the main window to close, as
//                                      the user closing it would (at frame
//                                      1 at the earliest)
//   at FRAME window KEY down|up [ctrl] [shift]
//                                      a key typed in the main window (its
//                                      own key handling, not a device's
//                                      state): KEY is a letter, a digit,
//                                      f1..f12, shift, ctrl, tab, esc, del,
//                                      up, down, left, right, pgup or pgdn;
//                                      ctrl and shift are the modifiers held
//                                      with it (at frame 1 at the earliest)
//   at FRAME window mouse X Y          the pointer moves to client pixel
//                                      (X, Y) of the main window
//   at FRAME window button left|right|middle down|up|double
//                                      a mouse button at the pointer
//                                      (double: the second press of a
//                                      double-click)
//   at FRAME window wheel N            the wheel turned N notches (away
//                                      from the user positive)
//   at FRAME window command ID         a menu command of the main window
//                                      by its id
//   at FRAME dialog RES CTRL ACTION    a user's action on control CTRL of
//                                      the open dialog of resource RES:
//        text "TEXT"                   types the text (edit, number, combo)
//        check 0|1                     sets a check box or radio
//        select ROW[,ROW...]           selects list rows, from 0
//        select "TEXT"                 selects the row of that text (a
//                                      script that must see a dialog's
//                                      rows: refused when none bears it)
//        double ROW                    double-clicks a list's row
//        leave                         moves the focus out of a text field
//                                      typed in
//        press                         presses a button
//                                      A modal dialog open before the first
//                                      frame (the start-up dialog) takes the
//                                      frame-0 statements; one opened later
//                                      takes those of its frame
//
//   CHANGE: key CODE down|up|1|0       keyboard scan code 0..255
//           button N down|up|1|0       controller button 0..127
//           x|y|z|rx|ry|rz|slider1|slider2 VALUE     axis, -1000..1000
//           hat VALUE                  hundredths of a degree clockwise
//                                      from up, 0..35999, or -1 centred
//           lost                       the next read fails as when the
//                                      device loses the focus
//           unplug / plug              the device is gone / back
//
// FRAME is a decimal count ("010" is frame 10). Frame 0 is the state from
// the start; frame n is the state of the n-th displayed frame's read (each
// UpdateInputBackend moves one frame on).
// Events of one frame apply in file order. A key or button that goes down
// in a frame reads down in that frame even when a later event of the same
// frame lets it go: "at N 0 key K down" and "at N 0 key K up" are a tap
// that the frame's read sees pressed and the next one released, as a real
// key pressed and let go between two reads.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_input_local.h"
#include "platform/platform_local.h"
#include "platform/platform_public.h"
#include "platform/platform_ui_local.h"

namespace platform {

// [SECTION] Words of the small text formats (shared with the dialog layouts)

bool SplitLineWords(const std::string& line, std::vector<std::string>* words) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      words->push_back(line.substr(i, end + 1 - i));  // keeps the quotes
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r' && line[end] != '#')
        end++;
      words->push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return true;
}

bool IsQuotedWord(const std::string& w) { return w.size() >= 2 && w.front() == '"' && w.back() == '"'; }

bool ParseWordNumber(const std::string& w, long minimum, long maximum, long* out, int base) {
  if (w.empty() || IsQuotedWord(w)) return false;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(w.c_str(), &end, base);
  if (errno != 0 || *end != '\0' || v < minimum || v > maximum) return false;
  *out = v;
  return true;
}

namespace {

constexpr int kMaxScriptDevices = 64;
constexpr size_t kMaxScriptBytes = 16u << 20;

// One declared device and its state now. The state changes only when the
// script's frames advance, so every read of one frame sees the same values.
struct ScriptDevice {
  InputDeviceInstance instance;
  InputDeviceClass deviceClass;
  ScriptRefusal refusal = ScriptRefusal::None;
  bool plugged = true;
  int pendingLosses = 0;
  uint8_t keys[kKeyboardStateBytes] = {};
  JoystickState joystick;
  // Keys and buttons that went down in the current frame (0x80).
  uint8_t keyTaps[kKeyboardStateBytes] = {};
  uint8_t buttonTaps[kJoystickButtonCount] = {};
};

enum class ChangeKind {
  Key, Button, Axis, Hat, Lost, Unplug, Plug, Close,
  WindowKey, WindowMouse, WindowButton, WindowWheel, WindowCommand
};

struct ScriptEvent {
  long frame;
  int device;  // -1 for close and window keys
  ChangeKind kind;
  int index;   // key, button or axis number; a window key's virtual key, a
               // window button's number, the window mouse's X
  int32_t value;  // a window key's bits: 1 down, 2 ctrl, 4 shift; a window
                  // button's 0 up, 1 down, 2 double; the mouse's Y; the
                  // wheel's notches; the command's id
};

const char* const kAxisNames[kJoystickAxisCount] = {"x", "y", "z", "rx", "ry", "rz", "slider1", "slider2"};

// The virtual key of a window key's name; 0 for a name not known.
int WindowKeyOf(const std::string& name) {
  std::string n;
  for (char c : name) n += char(std::tolower(static_cast<unsigned char>(c)));
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return 'A' + (n[0] - 'a');
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return n[0];
  static const struct {
    const char* name;
    int vk;
  } kNamed[] = {{"shift", kVkShift}, {"ctrl", kVkControl}, {"tab", kVkTab},   {"esc", kVkEscape},
                {"del", kVkDelete},  {"up", kVkUp},        {"down", kVkDown}, {"left", kVkLeft},
                {"right", kVkRight}, {"pgup", kVkPrior},   {"pgdn", kVkNext}};
  for (const auto& k : kNamed)
    if (n == k.name) return k.vk;
  if (n.size() >= 2 && n[0] == 'f') {
    int f = std::atoi(n.c_str() + 1);
    if (f >= 1 && f <= 12 && n == "f" + std::to_string(f)) return kVkF1 + f - 1;
  }
  return 0;
}

bool IsQuoted(const std::string& w) { return IsQuotedWord(w); }

bool ParseNumber(const std::string& w, long minimum, long maximum, long* out) {
  return ParseWordNumber(w, minimum, maximum, out, 0);
}

// A frame number is decimal, as a count of frames reads: "010" is frame 10
// (not 8), and "0x10" or "+5" are no frame numbers.
bool ParseFrame(const std::string& w, long* out) {
  if (w.empty() || w.find_first_not_of("0123456789") != std::string::npos) return false;
  return ParseWordNumber(w, 0, 0x7FFFFFFF, out, 10);
}

bool ParseSwitch(const std::string& w, int32_t* out) {
  if (w == "down" || w == "1") {
    *out = 1;
  } else if (w == "up" || w == "0") {
    *out = 0;
  } else {
    return false;
  }
  return true;
}

void IdBytes(uint32_t id, uint8_t out[16]) {
  std::memset(out, 0, 16);
  std::memcpy(out, &id, 4);
  std::memcpy(out + 4, "tkw4-scripted", 12);
}

}  // namespace

// A loaded script: its devices, its events sorted by frame, and how far the
// replay has come.
struct InputScript {
  std::vector<ScriptDevice> devices;
  std::vector<ScriptEvent> events;  // by frame, file order within a frame
  size_t next = 0;                  // first event not applied yet
  std::vector<DialogStatement> dialogs;  // by frame, file order within a frame
  size_t nextDialog = 0;                 // first not handed over yet
  std::string path;                      // the file it was read from
  long frame = 0;
  int mouseX = 0, mouseY = 0;       // where the window mouse is
};

namespace {

// The parser keeps the line it is on for its messages.
struct Parser {
  InputScript* script = nullptr;
  std::string path;
  int line = 0;
  std::string error;

  bool Fail(const std::string& message) {
    char where[64];
    std::snprintf(where, sizeof where, "\" line %d: ", line);
    error = Utf8ToCp932("input script \"" + path + where + message);
    return false;
  }

  bool Declare(const std::vector<std::string>& w) {
    if (script->devices.size() >= size_t(kMaxScriptDevices)) return Fail("more than 64 devices");
    ScriptDevice d;
    std::memset(&d.instance, 0, sizeof d.instance);
    std::memset(&d.joystick, 0, sizeof d.joystick);
    for (uint32_t& pov : d.joystick.pov) pov = kPovCentred;
    bool keyboard = w[0] == "keyboard";
    d.deviceClass = keyboard ? InputDeviceClass::Keyboard : InputDeviceClass::GameController;
    size_t i = 1;
    std::string name = keyboard ? "Keyboard" : "";
    if (i < w.size() && IsQuoted(w[i])) {
      name = w[i].substr(1, w[i].size() - 2);
      i++;
    }
    if (!keyboard && name.empty()) return Fail("a pad needs a name in double quotes");
    long type = keyboard ? 3 : 4;
    long id = long(script->devices.size()) + 1;
    for (; i < w.size(); i += 2) {
      if (i + 1 >= w.size()) return Fail("\"" + w[i] + "\" needs a value");
      const std::string& option = w[i];
      const std::string& value = w[i + 1];
      if (option == "type") {
        if (!ParseNumber(value, 0, 15, &type)) return Fail("type must be 0..15");
      } else if (option == "id") {
        if (!ParseNumber(value, 0, 0x7FFFFFFF, &id)) return Fail("id must be a number");
      } else if (option == "fail") {
        if (value == "create") {
          d.refusal = ScriptRefusal::Create;
        } else if (value == "format") {
          d.refusal = ScriptRefusal::Format;
        } else if (value == "cooperative") {
          d.refusal = ScriptRefusal::Cooperative;
        } else {
          return Fail("fail takes create, format or cooperative");
        }
      } else {
        return Fail("unknown option \"" + option + "\"");
      }
    }
    IdBytes(uint32_t(id), d.instance.instanceId);
    uint32_t product = 0x811C9DC5u;
    for (unsigned char c : name) product = (product ^ c) * 0x01000193u;
    std::memcpy(d.instance.productId, &product, 4);
    std::memcpy(d.instance.productId + 10, "PIDVID", 6);
    d.instance.deviceType = 0x10u | uint32_t(type);
    std::string sjis = Utf8ToCp932(name);
    std::snprintf(d.instance.instanceName, kInputNameBytes, "%s", sjis.c_str());
    std::snprintf(d.instance.productName, kInputNameBytes, "%s", sjis.c_str());
    script->devices.push_back(d);
    return true;
  }

  bool Event(const std::vector<std::string>& w) {
    long frame = 0;
    if (w.size() < 3 || !ParseFrame(w[1], &frame)) return Fail("at needs a frame number 0 or more");
    if (w[2] == "close") {
      if (w.size() != 3) return Fail("close takes nothing more");
      // The window exists from the first frame on.
      script->events.push_back({frame > 0 ? frame : 1, -1, ChangeKind::Close, 0, 0});
      return true;
    }
    if (w[2] == "dialog") return DialogEvent(w, frame);
    if (w[2] == "window" && w.size() >= 4) {
      for (const WindowStatement& st : kWindowStatements)
        if (w[3] == st.word) return (this->*st.parse)(frame > 0 ? frame : 1, w);
    }
    if (w[2] == "window") {
      int vk = w.size() >= 4 ? WindowKeyOf(w[3]) : 0;
      if (!vk) return Fail("window needs a key (a letter, a digit, f1..f12, shift, ctrl, tab, esc, del, up, down, left, right, pgup, pgdn), mouse, button, wheel or command");
      int32_t down = 0;
      if (w.size() < 5 || !ParseSwitch(w[4], &down)) return Fail("window key needs down or up");
      int32_t bits = down;
      for (size_t i = 5; i < w.size(); i++) {
        if (w[i] == "ctrl") bits |= 2;
        else if (w[i] == "shift") bits |= 4;
        else return Fail("unknown modifier \"" + w[i] + "\"");
      }
      script->events.push_back({frame > 0 ? frame : 1, -1, ChangeKind::WindowKey, vk, bits});
      return true;
    }
    long device = 0;
    if (!ParseNumber(w[2], 0, kMaxScriptDevices - 1, &device) || size_t(device) >= script->devices.size())
      return Fail("\"" + w[2] + "\" is not a device declared above");
    bool keyboard = script->devices[device].deviceClass == InputDeviceClass::Keyboard;
    if (w.size() == 3) return Fail("nothing to change");
    for (size_t i = 3; i < w.size();) {
      const std::string& what = w[i];
      ScriptEvent e{frame, int(device), ChangeKind::Lost, 0, 0};
      auto value = [&](size_t k) -> const std::string& {
        static const std::string kNone;
        return k < w.size() ? w[k] : kNone;
      };
      long n = 0;
      if (what == "lost" || what == "unplug" || what == "plug") {
        e.kind = what == "lost" ? ChangeKind::Lost : what == "unplug" ? ChangeKind::Unplug : ChangeKind::Plug;
        i += 1;
      } else if (what == "key") {
        if (!keyboard) return Fail("device " + w[2] + " is not a keyboard");
        if (!ParseNumber(value(i + 1), 0, 255, &n)) return Fail("key needs a scan code 0..255");
        if (!ParseSwitch(value(i + 2), &e.value)) return Fail("key needs down or up");
        e.kind = ChangeKind::Key;
        e.index = int(n);
        i += 3;
      } else if (what == "button") {
        if (keyboard) return Fail("device " + w[2] + " is a keyboard");
        if (!ParseNumber(value(i + 1), 0, kJoystickButtonCount - 1, &n)) return Fail("button needs a number 0..127");
        if (!ParseSwitch(value(i + 2), &e.value)) return Fail("button needs down or up");
        e.kind = ChangeKind::Button;
        e.index = int(n);
        i += 3;
      } else if (what == "hat") {
        if (keyboard) return Fail("device " + w[2] + " is a keyboard");
        if (!ParseNumber(value(i + 1), -1, 35999, &n)) return Fail("hat needs 0..35999 or -1");
        e.kind = ChangeKind::Hat;
        e.value = int32_t(n);
        i += 2;
      } else {
        int axis = int(std::find(kAxisNames, kAxisNames + kJoystickAxisCount, what) - kAxisNames);
        if (axis == kJoystickAxisCount) return Fail("unknown change \"" + what + "\"");
        if (keyboard) return Fail("device " + w[2] + " is a keyboard");
        if (!ParseNumber(value(i + 1), -1000, 1000, &n)) return Fail(what + " needs a value -1000..1000");
        e.kind = ChangeKind::Axis;
        e.index = axis;
        e.value = int32_t(n);
        i += 2;
      }
      script->events.push_back(e);
    }
    return true;
  }

  // The window's mouse and menu: one parser a statement.
  bool WindowMouse(long frame, const std::vector<std::string>& w) {
    long x = 0, y = 0;
    if (w.size() != 6 || !ParseNumber(w[4], -32768, 32767, &x) || !ParseNumber(w[5], -32768, 32767, &y))
      return Fail("window mouse needs X and Y in client pixels");
    script->events.push_back({frame, -1, ChangeKind::WindowMouse, int(x), int32_t(y)});
    return true;
  }

  bool WindowButton(long frame, const std::vector<std::string>& w) {
    static const char* const kButtons[] = {"left", "right", "middle"};  // kMouseLeft, kMouseRight, kMouseMiddle
    static const char* const kActions[] = {"up", "down", "double"};
    int button = -1, action = -1;
    for (int i = 0; i < 3; i++) {
      if (w.size() > 4 && w[4] == kButtons[i]) button = i;
      if (w.size() > 5 && w[5] == kActions[i]) action = i;
    }
    if (w.size() != 6 || button < 0 || action < 0)
      return Fail("window button needs left, right or middle and down, up or double");
    script->events.push_back({frame, -1, ChangeKind::WindowButton, button, action});
    return true;
  }

  bool WindowWheel(long frame, const std::vector<std::string>& w) {
    long n = 0;
    if (w.size() != 5 || !ParseNumber(w[4], -1000, 1000, &n) || n == 0)
      return Fail("window wheel needs the notches, -1000..1000 and not 0");
    script->events.push_back({frame, -1, ChangeKind::WindowWheel, 0, int32_t(n)});
    return true;
  }

  bool WindowCommand(long frame, const std::vector<std::string>& w) {
    long id = 0;
    if (w.size() != 5 || !ParseNumber(w[4], 1, 65535, &id)) return Fail("window command needs an id 1..65535");
    script->events.push_back({frame, -1, ChangeKind::WindowCommand, 0, int32_t(id)});
    return true;
  }

  struct WindowStatement {
    const char* word;
    bool (Parser::*parse)(long frame, const std::vector<std::string>& words);
  };
  static const WindowStatement kWindowStatements[4];

  // "at FRAME dialog RES CTRL ACTION".
  bool DialogEvent(const std::vector<std::string>& w, long frame) {
    DialogStatement d;
    d.frame = frame;
    long n = 0;
    if (w.size() < 6 || !ParseNumber(w[3], 1, 65535, &n)) return Fail("dialog needs a resource id, a control id and an action");
    d.resource = int(n);
    if (!ParseNumber(w[4], -1, 65535, &n)) return Fail("dialog needs a control id");
    d.control = int(n);
    const std::string& action = w[5];
    size_t words = 7;
    if (action == "press") {
      d.action = DialogStatement::Action::kPress;
      words = 6;
    } else if (action == "text") {
      if (w.size() < 7 || !IsQuoted(w[6])) return Fail("dialog text needs a text in double quotes");
      d.action = DialogStatement::Action::kText;
      d.text = Utf8ToCp932(w[6].substr(1, w[6].size() - 2));
    } else if (action == "check") {
      int32_t on = 0;
      if (w.size() < 7 || (w[6] != "0" && w[6] != "1") || !ParseSwitch(w[6], &on)) return Fail("dialog check needs 0 or 1");
      d.action = DialogStatement::Action::kCheck;
      d.checked = on != 0;
    } else if (action == "select") {
      if (w.size() < 7) return Fail("dialog select needs rows");
      d.action = DialogStatement::Action::kSelect;
      std::string rows = w[6];
      if (IsQuoted(rows)) {
        d.text = Utf8ToCp932(rows.substr(1, rows.size() - 2));
      } else {
        for (size_t pos = 0; pos <= rows.size();) {
          size_t end = rows.find(',', pos);
          if (end == std::string::npos) end = rows.size();
          if (!ParseNumber(rows.substr(pos, end - pos), 0, 0x7FFFFFFF, &n)) return Fail("dialog select needs rows 0 or more, split by commas");
          d.rows.push_back(int(n));
          pos = end + 1;
        }
      }
    } else if (action == "double") {
      if (w.size() < 7 || !ParseNumber(w[6], 0, 0x7FFFFFFF, &n)) return Fail("dialog double needs a row 0 or more");
      d.action = DialogStatement::Action::kDoubleClick;
      d.rows.push_back(int(n));
    } else if (action == "leave") {
      d.action = DialogStatement::Action::kLeave;
      words = 6;
    } else {
      return Fail("dialog action must be text, check, select, double, leave or press");
    }
    if (w.size() != words) return Fail("dialog " + action + " takes nothing more");
    script->dialogs.push_back(d);
    return true;
  }

  bool Statement(const std::string& text) {
    std::vector<std::string> w;
    if (!SplitLineWords(text, &w)) return Fail("unclosed double quote");
    if (w.empty()) return true;
    if (w[0] == "keyboard" || w[0] == "pad") return Declare(w);
    if (w[0] == "at") return Event(w);
    return Fail("unknown statement \"" + w[0] + "\"");
  }
};

const Parser::WindowStatement Parser::kWindowStatements[4] = {
    {"mouse", &Parser::WindowMouse},
    {"button", &Parser::WindowButton},
    {"wheel", &Parser::WindowWheel},
    {"command", &Parser::WindowCommand},
};

// A change holds until the next change of the same control.
void ApplyChange(InputScript* s, const ScriptEvent& e, Window* window);

void Apply(InputScript* s, const ScriptEvent& e, Window* window) {
  State().postingScripted = true;
  ApplyChange(s, e, window);
  State().postingScripted = false;
}

void ApplyChange(InputScript* s, const ScriptEvent& e, Window* window) {
  if (e.kind == ChangeKind::Close) {
    if (window) PostCloseEvent(window);  // without a main window there is nothing to close
    return;
  }
  if (e.kind == ChangeKind::WindowKey) {
    if (window) PostKeyEvent(window, (e.value & 1) != 0, e.index, (e.value & 2) != 0, (e.value & 4) != 0);
    return;
  }
  switch (e.kind) {
    case ChangeKind::WindowMouse:
      if (window) PostMouseMove(window, e.index, e.value, e.index - s->mouseX, e.value - s->mouseY);
      s->mouseX = e.index;
      s->mouseY = e.value;
      return;
    case ChangeKind::WindowButton:
      if (window) PostMouseButton(window, e.index, e.value != 0, e.value == 2, s->mouseX, s->mouseY);
      return;
    case ChangeKind::WindowWheel:
      if (window) PostMouseWheel(window, e.value);
      return;
    case ChangeKind::WindowCommand:
      if (window) PostCommandEvent(window, uint32_t(e.value));
      return;
    default:
      break;
  }
  ScriptDevice& d = s->devices[e.device];
  switch (e.kind) {
    case ChangeKind::Key:
      d.keys[e.index] = e.value ? 0x80 : 0;
      if (e.value) d.keyTaps[e.index] = 0x80;
      break;
    case ChangeKind::Button:
      d.joystick.buttons[e.index] = e.value ? 0x80 : 0;
      if (e.value) d.buttonTaps[e.index] = 0x80;
      break;
    case ChangeKind::Axis: d.joystick.axis[e.index] = e.value; break;
    case ChangeKind::Hat: d.joystick.pov[0] = e.value < 0 ? kPovCentred : uint32_t(e.value); break;
    case ChangeKind::Lost: d.pendingLosses++; break;
    case ChangeKind::Unplug: d.plugged = false; break;
    case ChangeKind::Plug: d.plugged = true; break;
    default: break;
  }
}

void ApplyDue(InputScript* s, Window* window) {
  while (s->next < s->events.size() && s->events[s->next].frame <= s->frame) Apply(s, s->events[s->next++], window);
  // The dialogs' statements of the frames reached go to the dialogs.
  std::vector<DialogStatement> due;
  while (s->nextDialog < s->dialogs.size() && s->dialogs[s->nextDialog].frame <= s->frame)
    due.push_back(s->dialogs[s->nextDialog++]);
  TakeDialogStatements(s->path.c_str(), due, s->frame);
}

}  // namespace

// The whole file is checked before anything is replayed: a typo fails the
// start with its line instead of misdriving a run halfway through.
InputScript* LoadInputScript(const char* path, std::string* error) {
  auto refuse = [&](const std::string& why) -> InputScript* {
    if (error) *error = Utf8ToCp932("input script \"" + std::string(path) + "\": " + why);
    return nullptr;
  };
  // A regular file only, and its size checked before it is read: a FIFO
  // would hold the start for ever, a device would be read without end.
  std::string text, why;
  if (!ReadRegularFile(path, kMaxScriptBytes, &text, &why)) {
    if (why.rfind("larger than", 0) == 0) return refuse("larger than 16 MB");
    return refuse("cannot be opened (" + why + ")");
  }
  if (text.find('\0') != std::string::npos) return refuse("not a text file");

  InputScript* script = new InputScript;
  script->path = path;
  Parser p;
  p.script = script;
  p.path = path;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    p.line++;
    if (!p.Statement(line)) {
      if (error) *error = p.error;
      delete script;
      return nullptr;
    }
  }
  std::stable_sort(script->events.begin(), script->events.end(),
                   [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
  std::stable_sort(script->dialogs.begin(), script->dialogs.end(),
                   [](const DialogStatement& a, const DialogStatement& b) { return a.frame < b.frame; });
  ApplyDue(script, nullptr);  // frame 0: no window yet to close
  return script;
}

void FreeInputScript(InputScript* script) { delete script; }

bool ReadDialogStatements(const char* path, std::vector<DialogStatement>* out, std::string* error) {
  InputScript* script = LoadInputScript(path, error);
  if (!script) return false;
  *out = script->dialogs;
  FreeInputScript(script);
  return true;
}

void AdvanceInputScript(InputScript* s, Window* window) {
  if (!s) return;
  s->frame++;
  for (ScriptDevice& d : s->devices) {
    std::memset(d.keyTaps, 0, sizeof d.keyTaps);
    std::memset(d.buttonTaps, 0, sizeof d.buttonTaps);
  }
  ApplyDue(s, window);
}

// An unplugged device is not listed: "at 0 N unplug" starts a run with the
// device missing, as when it was unplugged before start-up.
void EnumScriptDevices(InputScript* s, InputDeviceClass deviceClass, InputDeviceFound found, void* user) {
  for (const ScriptDevice& d : s->devices) {
    if (d.deviceClass != deviceClass || !d.plugged) continue;
    if (!found(user, d.instance)) return;
  }
}

int FindScriptDevice(const InputScript* s, const uint8_t instanceId[16]) {
  for (size_t i = 0; i < s->devices.size(); i++)
    if (std::memcmp(s->devices[i].instance.instanceId, instanceId, 16) == 0) return int(i);
  return -1;
}

uint32_t ScriptDeviceType(const InputScript* s, int device) { return s->devices[device].instance.deviceType; }

ScriptRefusal ScriptDeviceRefusal(const InputScript* s, int device) { return s->devices[device].refusal; }

bool ScriptDevicePlugged(const InputScript* s, int device) { return s->devices[device].plugged; }

bool TakeScriptDeviceLoss(InputScript* s, int device) {
  ScriptDevice& d = s->devices[device];
  if (d.pendingLosses == 0) return false;
  d.pendingLosses--;
  return true;
}

void ReadScriptKeyboard(const InputScript* s, int device, uint8_t state[kKeyboardStateBytes]) {
  const ScriptDevice& d = s->devices[device];
  for (int code = 0; code < kKeyboardStateBytes; code++) state[code] = d.keys[code] | d.keyTaps[code];
}

void ReadScriptJoystick(const InputScript* s, int device, JoystickState* state) {
  const ScriptDevice& d = s->devices[device];
  *state = d.joystick;
  for (int b = 0; b < kJoystickButtonCount; b++) state->buttons[b] |= d.buttonTaps[b];
}

}  // namespace platform
