// units_paths.cpp -- path points: the record, links, curves, event-script
// wrappers and temporary script files, and the path-point pool.
//
// Index
//  [SECTION] The point record and its links
//  [SECTION] Curves
//  [SECTION] Event-script wrappers
//  [SECTION] Temporary script files
//  [SECTION] The pool
//  [SECTION] Live paths from placement records

#include "units/units_paths.h"

#include "script/script_public.h"
#include "units/units_services.h"
#include "world/world_services.h"
#include "units/units_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace units {

using platform::Vec3Length;
using platform::Vec3Normalize;
using platform::Vec3Subtract;

// [SECTION] The point record and its links

PathPoint::PathPoint() {
  // Outside a pool a point still needs an identity of its own for its
  // function name; a pool replaces it with the point's handle.
  identity = uint32_t(reinterpret_cast<uintptr_t>(this));
  ResetPathPoint(*this);
}

PathPoint::~PathPoint() {
  DeleteEventScriptFile(*this);
  // Neighbours must not keep a link to a point that is gone.
  if (next && next->prev == this) next->prev = prev;
  if (prev && prev->next == this) prev->next = next;
}

void ResetPathPoint(PathPoint& point) {
  point.InitObject();
  static_cast<PathPointWords&>(point) = PathPointWords{};
}

namespace {

// Empties a text and gives its buffer back.
void FreeText(std::string* text) { std::string().swap(*text); }

}  // namespace

void DetachPathPoint(PathPoint& point) {
  DeleteEventScriptFile(point);
  FreeText(&point.label);
  FreeText(&point.eventScript);
  FreeText(&point.wrapperScript);
  FreeText(&point.fileName);
  point.ReleaseObject();
  if (point.next) point.next->prev = point.prev;
  if (point.prev) point.prev->next = point.next;
  ResetPathPoint(point);
  point.inUse = 0;
}

int SetPathPointOnCurve(PathPoint& point, int onCurve) {
  point.onCurve = onCurve;
  bool state = onCurve != 0;
  if (point.next && (point.next->onCurve != 0) == state) return 0;
  if (point.prev && (point.prev->onCurve != 0) == state) return 0;
  return 1;
}

PathPoint* SetNextPathPoint(PathPoint& point, PathPoint* next) {
  PathPoint* old = point.next;
  point.next = next;
  return old;
}

PathPoint* SetPrevPathPoint(PathPoint& point, PathPoint* prev) {
  PathPoint* old = point.prev;
  point.prev = prev;
  return old;
}

const char* SetPathPointLabel(PathPoint& point, const char* label) {
  point.label.assign(label ? label : "");
  return point.label.c_str();
}

void SetPathPointTrigger(PathPoint& point, uint32_t command, const char* op1, const char* op2) {
  point.triggerCommand = command;
  point.operand1.assign(op1 ? op1 : "");
  point.operand2.assign(op2 ? op2 : "");
}

const char* GetPathPointOperand(const PathPoint& point, int index) {
  return index == 0 ? point.operand1.c_str() : point.operand2.c_str();
}

void SetPathPointPosition(PathPoint& point, float x, float y, float z) { point.SetObjectPosition(x, y, z); }

int CenterPathPointBetweenLinks(PathPoint& point) {
  if (!point.onCurve || !point.next || !point.prev) return 0;
  Vec3 a = point.prev->GetObjectWorldPosition();
  Vec3 b = point.next->GetObjectWorldPosition();
  point.SetObjectPosition((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
  return 1;
}

namespace {

int CountLinks(const PathPoint& point, const PathPoint* target, bool forward) {
  int count = 0;
  for (const PathPoint* p = &point; p; p = forward ? p->next : p->prev) {
    if (p == target) return count;
    if (count > 0 && p == &point) break;  // came round a closed chain
    count++;
  }
  return -1;
}

}  // namespace

int CountLinksForward(const PathPoint& point, const PathPoint* target) { return CountLinks(point, target, true); }

int CountLinksBackward(const PathPoint& point, const PathPoint* target) { return CountLinks(point, target, false); }

// [SECTION] Curves
//
// The position rules walk the chain: a parameter past the next on-curve
// point, or two links on, moves the evaluation forward; one before the
// point, or a point that follows an on-curve point, moves it back. The walk
// is a loop with a bound rather than a recursion.

namespace {

Vec3 Blend(const Vec3& p, const Vec3& n, float t) {
  return {p.x * (1 - t) + n.x * t, p.y * (1 - t) + n.y * t, p.z * (1 - t) + n.z * t};
}

float BezierComponent(float p, float n1, float n2, float s) {
  return (p * (1 - s) + n1 * s) * (1 - s) + (n1 * (1 - s) + n2 * s) * s;
}

// Most moves a position walk takes: one per two units of the parameter on a
// closed path, plus room for the steps back and forth within a span. A
// parameter too large to lose 2 in float arithmetic would otherwise walk a
// closed path for ever.
int WalkBound(float t) {
  float size = std::fabs(t);
  if (!(size < 1e7f)) size = 1e7f;  // also NaN
  return int(size) + 256;
}

}  // namespace

namespace {

// A point's world position; a point without a parent (nearly all) is where
// its own position says, without the call through the display object.
inline Vec3 WorldPosition(PathPoint& point) {
  return point.parent ? point.GetObjectWorldPosition() : point.position;
}

// The length of b - a, the same operations as Vec3Length(Vec3Subtract(b, a))
// in the same order, kept here so the distance walk's inner loop makes no
// calls.
inline float Distance(const Vec3& a, const Vec3& b) {
  float x = b.x - a.x, y = b.y - a.y, z = b.z - a.z;
  return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

Vec3 PathSampler::Position(float t) {
  PathPoint* p = start;
  for (int moves = WalkBound(t); moves > 0; moves--) {
    PathPoint* n1 = p->next;
    PathPoint* n2 = n1 ? n1->next : nullptr;
    PathPoint* b1 = p->prev;
    PathPoint* b2 = b1 ? b1->prev : nullptr;
    if (t > 2 && n2) {
      p = n2;
      t -= 2;
      continue;
    }
    if (t < 0 && b2) {
      p = b2;
      t += 2;
      continue;
    }
    if (t > 1 && n1 && n1->onCurve) {
      p = n1;
      t -= 1;
      continue;
    }
    if (!n1 && t >= 0) return WorldPosition(*p);
    // A control point after an on-curve point belongs to the span that
    // starts there. An on-curve point after another on-curve point starts a
    // span of its own: sending it back would bring the walk straight here
    // again (the two points are not a well-formed path).
    if (b1 && b1->onCurve && !p->onCurve) {
      p = b1;
      t += 1;
      continue;
    }
    if (!b1 && t < 0) t = 0;
    if (!n1) return WorldPosition(*p);
    // Which neighbours a span reads is fixed by its point's links, so the
    // kept positions of the same point are the ones this span needs.
    if (p != spanPoint) {
      here = WorldPosition(*p);
      after = WorldPosition(*n1);
      if (b1 && n2) afterNext = WorldPosition(*n2);
      spanPoint = p;
    }
    if (b1 && n2) {
      float s = t / 2;
      return {BezierComponent(here.x, after.x, afterNext.x, s), BezierComponent(here.y, after.y, afterNext.y, s),
              BezierComponent(here.z, after.z, afterNext.z, s)};
    }
    return Blend(here, after, t);
  }
  return WorldPosition(*p);
}

Vec3 GetPathPosition(PathPoint& start, float t) { return PathSampler(start).Position(t); }

Vec3 GetPathDirection(PathPoint& point) {
  Vec3 d;
  if (point.next) {
    d = Vec3Subtract(GetPathPosition(point, 0.001f), GetPathPosition(point, 0));
  } else if (point.prev) {
    d = Vec3Subtract(GetPathPosition(point, 0), GetPathPosition(*point.prev, 0.999f));
  } else {
    d = point.GetObjectWorldFront();
  }
  return Vec3Normalize(d);
}

// Flattened: the sampler's walk is the inner loop's body, and a call per
// sample was a good part of the walk's time.
[[gnu::flatten]] float FindPathParameterByDistance(PathPoint& point, float t, float distance) {
  float step = 0.01f;
  float remaining = distance;
  int halvings = 0;
  // The walk's samples lie close together: most of them in the span of the
  // one before, whose points the sampler has already read.
  PathSampler sampler(point);
  Vec3 p = sampler.Position(t);
  // A distance far beyond the chords of a closed path would stop losing
  // anything in float arithmetic; the bound ends such a walk.
  for (int moves = 0; moves < (1 << 20); moves++) {
    Vec3 q = sampler.Position(t + step);
    float chord = Distance(p, q);
    if (!(chord > 0)) break;
    // p stays the position at t: the one just measured after a move, the
    // same as before after a halving.
    if (remaining - chord > 0) {
      remaining -= chord;
      t += step;
      p = q;
    } else {
      step *= 0.5f;
      if (++halvings > 10) break;
    }
  }
  return t;
}

// [SECTION] Event-script wrappers
//
// A point's event script becomes one script function of its own, named from
// the label and the point's identity, so the trigger code can call it with
// the triggering unit's handle. The wrapper puts two include lines before
// the script: an error in it is reported two lines down, and the script
// host takes those two lines off again (script_host.cpp).

int FormatEventFunctionName(const PathPoint& point, char* buffer) {
  int size = int(point.label.size()) + 24;
  if (buffer) std::snprintf(buffer, size_t(size), "__%s__%x", point.label.c_str(), unsigned(point.identity));
  return size;
}

std::string EventFunctionName(const PathPoint& point) {
  std::string name(size_t(FormatEventFunctionName(point, nullptr)), '\0');
  FormatEventFunctionName(point, name.data());
  name.resize(std::strlen(name.c_str()));
  return name;
}

const char* SetPathPointScript(PathPoint& point, const char* script) {
  point.eventScript.assign(script ? script : "");
  // An empty script builds nothing: the old wrapper stays.
  if (point.eventScript.empty()) return point.eventScript.c_str();
  std::string& w = point.wrapperScript;
  w.clear();
  w.reserve(point.eventScript.size() + point.label.size() + 256);
  w += "#include \"/zadazorad/script/system.inc\"\r\n";
  w += "#include \"/zadazorad/script/mission.inc\"\r\n";
  w += "extern function ";
  w += EventFunctionName(point);
  w += " (int __unit_handle__) {";
  w += point.eventScript;
  w += "}\r\n";
  return point.eventScript.c_str();
}

// [SECTION] Temporary script files
//
// The editor lets an outside text editor change a point's event script
// through one file per point, named from a folder prefix, "__tmp__", the
// label and ".spt". The file holds the script's bytes exactly.
//
// The name: the label is the user's text, so every byte that would leave
// the folder or that file systems refuse, and "%" itself, is written as
// "%XX" (its hex value), a two-byte character holding one escaped whole:
// two labels never share a file ("x/y" is "x%2Fy", "x_y" stays), and the
// name holds no separator after its folder's. A label
// too long for a path buffer is cut and marked "%%" with a hash of the
// whole label, and a point given a tag (one whose label another live point
// bears too) ends in "%%" and the tag: no escaped label holds "%%", so
// neither meets another point's name.
//
// The folder: the prefix's folder is the engine's own (platform
// OpenOwnFolder): made with mode 0700, owned by this user, writable by
// nobody else. Inside it a file is created without following links and
// without replacing anything that is not a regular file of this user's; a
// read takes a regular file only, never through a link and never waiting;
// a delete removes only such a file.

namespace {

bool IsPathCharacter(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|' || c == '%';
}

// The bytes that begin a two-byte Shift-JIS character (code page 932), and
// those that may end one.
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsSjisTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The longest script file read back: far past any script typed by hand.
constexpr uint64_t kMaxScriptFileBytes = 256u << 20;

uint64_t LabelHash(const char* label) {
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p; p++) {
    h ^= *p;
    h *= 1099511628211ull;
  }
  return h;
}

// The folder part of a script file name (its separators turned) and the
// file's own name, cut between whole characters.
void SplitScriptName(const std::string& name, std::string* folder, std::string* file) {
  const size_t own = size_t(core::PathFileName(name.c_str()) - name.c_str());
  const size_t cut = own == 0 ? std::string::npos : own - 1;
  if (cut == std::string::npos) {
    *folder = ".";
    *file = name;
    return;
  }
  *folder = platform::ResolvePath(name.substr(0, cut + 1));
  while (folder->size() > 1 && folder->back() == '/') folder->pop_back();
  if (folder->empty()) *folder = "/";
  *file = name.substr(cut + 1);
}

// The engine's own folder of a script file, open; -1 with the reason.
int OpenScriptFolder(const std::string& name, bool create, std::string* file, std::string* error) {
  std::string folder;
  SplitScriptName(name, &folder, file);
  std::string why;
  struct stat st;
  // Looking, not writing: a missing folder is not made, and holds no file
  // (no reason given).
  if (!create && lstat(folder.c_str(), &st) != 0) {
    if (error) *error = errno == ENOENT ? std::string() : folder + ": " + std::strerror(errno);
    return -1;
  }
  int fd = platform::OpenOwnFolder(folder.c_str(), &why);
  if (fd < 0 && error) *error = folder + ": " + why;
  return fd;
}

struct FolderHandle {
  int fd = -1;
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
};

// Why a file is not this user's own with no other name, null when it is.
const char* NotOwnSoleFile(const struct stat& st) {
  return st.st_uid != geteuid()   ? "a file another user owns stands there"
         : st.st_nlink != 1       ? "a file with other names stands there"
                                  : nullptr;
}

// What stands at `file` in the folder: 0 nothing, 1 a regular file of this
// user's with no other name, -1 anything else (the reason in `*error`).
int ScriptFileThere(int folder, const std::string& file, struct stat* st, std::string* error) {
  if (fstatat(folder, file.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return 0;
    if (error) *error = std::strerror(errno);
    return -1;
  }
  const char* why = S_ISLNK(st->st_mode)      ? "a symbolic link stands there"
                    : !S_ISREG(st->st_mode)   ? "something other than a file stands there"
                                              : NotOwnSoleFile(*st);
  if (!why) return 1;
  if (error) *error = why;
  return -1;
}

platform::FileTime ToFileTime(const struct stat& st) {
  return platform::FileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace

std::string BuildEventScriptFileName(const char* prefix, const char* label, uint32_t tag) {
  static constexpr char kHead[] = "__tmp__";
  static constexpr char kTail[] = ".spt";
  static constexpr char kHex[] = "0123456789ABCDEF";
  constexpr size_t kCutMarkBytes = 2 + 16, kTagMarkBytes = 2 + 8;
  if (!label) label = "";
  std::string name = prefix ? prefix : "";
  name += kHead;
  size_t fixed = name.size() + sizeof kTail - 1 + (tag ? kTagMarkBytes : 0);
  if (fixed + kCutMarkBytes > kEventScriptPathBytes - 1) return {};
  const size_t room = kEventScriptPathBytes - 1 - fixed;
  auto escape = [](std::string* out, unsigned char c) {
    *out += '%';
    *out += kHex[c >> 4];
    *out += kHex[c & 15];
  };
  // The label as whole pieces: a byte, or a lead byte with the byte after
  // it (a two-byte character). A piece is kept as it stands only when no
  // byte of it is one a name may not hold, and a two-byte character only
  // when its second byte is one such a character may end in; else the whole
  // piece is escaped. So "表" (95 5C) is "%95%5C", never a folder "95\",
  // and a lead byte left last never takes the "." of ".spt" or the "%" of a
  // mark as its second byte.
  std::string safe;
  std::vector<size_t> ends;  // where each piece ends in `safe`
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(label); *p; p++) {
    if (IsSjisLead(p[0]) && p[1]) {
      if (IsSjisTrailByte(p[1]) && !IsPathCharacter(p[1])) {
        safe += char(p[0]);
        safe += char(p[1]);
      } else {
        escape(&safe, p[0]);
        escape(&safe, p[1]);
      }
      p++;
    } else if (IsPathCharacter(p[0]) || IsSjisLead(p[0])) {
      escape(&safe, p[0]);
    } else {
      safe += char(p[0]);
    }
    ends.push_back(safe.size());
  }
  if (safe.size() > room) {
    // Cut after the last whole piece that leaves room for the mark.
    size_t keep = 0;
    for (size_t end : ends)
      if (end + kCutMarkBytes <= room) keep = end;
    safe.resize(keep);
    char mark[24];
    std::snprintf(mark, sizeof mark, "%%%%%016llX", static_cast<unsigned long long>(LabelHash(label)));
    safe += mark;
  }
  name += safe;
  if (tag) {
    char mark[16];
    std::snprintf(mark, sizeof mark, "%%%%%08X", unsigned(tag));
    name += mark;
  }
  name += kTail;
  return name;
}

const char* WriteEventScriptFile(PathPoint& point, const char* prefix, uint32_t tag, std::string* error) {
  point.fileName = BuildEventScriptFileName(prefix, point.label.c_str(), tag);
  if (point.fileName.empty()) {
    SetError(error, "the name does not fit a path");
    return nullptr;
  }
  std::string file, why;
  FolderHandle folder;
  folder.fd = OpenScriptFolder(point.fileName, true, &file, &why);
  if (folder.fd < 0) {
    // Nothing at the name is the engine's: no file of the point's is watched.
    point.fileName.clear();
    SetError(error, why);
    return nullptr;
  }
  struct stat st;
  const int there = ScriptFileThere(folder.fd, file, &st, &why);
  if (there < 0) {
    SetError(error, point.fileName + ": " + why);
    point.fileName.clear();
    return nullptr;
  }
  // Written beside and renamed over: never through a link, and only over
  // the regular file found above.
  platform::WholeFileWriter out;
  if (!out.BeginAt(folder.fd, file.c_str()) || !out.Write(point.eventScript.data(), point.eventScript.size()) ||
      !out.Commit(false)) {
    SetError(error, point.fileName + ": " + out.Error());
    // The file an earlier write left (an outside editor may hold it) is
    // still the point's, but it is older than the script: its time now is
    // noted, so that only a later change of it is offered, never the stale
    // text itself. With no file there, nothing is watched.
    if (there == 1 && ScriptFileThere(folder.fd, file, &st, nullptr) == 1) point.fileTime = ToFileTime(st);
    else point.fileName.clear();
    return nullptr;
  }
  point.fileTime = fstatat(folder.fd, file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? ToFileTime(st) : 0;
  return point.fileName.c_str();
}

const char* FindEventScriptFile(PathPoint& point, const char* prefix, int rewrite, const platform::FileTime* time,
                                uint32_t tag, std::string* error) {
  if (point.label.empty()) return nullptr;
  point.fileName = BuildEventScriptFileName(prefix, point.label.c_str(), tag);
  if (point.fileName.empty()) return nullptr;
  std::string file, why;
  FolderHandle folder;
  folder.fd = OpenScriptFolder(point.fileName, false, &file, &why);
  if (folder.fd < 0) {
    // No folder yet: no file either. Anything else standing there is named,
    // and nothing in it is watched.
    if (!why.empty()) {
      SetError(error, why);
      point.fileName.clear();
    }
    return nullptr;
  }
  struct stat st;
  int there = ScriptFileThere(folder.fd, file, &st, &why);
  if (there == 0) return nullptr;
  if (there < 0) {
    SetError(error, point.fileName + ": " + why);
    point.fileName.clear();
    return nullptr;
  }
  if (rewrite && !point.eventScript.empty()) return WriteEventScriptFile(point, prefix, tag, error);
  point.fileTime = time ? *time : ToFileTime(st);
  return point.fileName.c_str();
}

int IsEventScriptFileNewer(PathPoint& point) {
  if (point.fileName.empty()) return 0;
  // The watch runs every step for every point: one look at the name first,
  // and the whole check only for a file that looks changed.
  std::string folderName, file;
  SplitScriptName(point.fileName, &folderName, &file);
  struct stat st;
  if (lstat((folderName + "/" + file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const platform::FileTime seen = ToFileTime(st);
  if (seen <= point.fileTime || seen == point.refusedTime) return 0;
  // Only the engine's own file in its own folder is offered: one the read
  // would refuse (a file with other names or of another user's, a folder
  // swapped for one not the engine's) is not, and its time is not taken,
  // so the point's own file, back again unchanged, is not offered either.
  // The refused file's time is noted apart, so that the whole check runs
  // once for it, not on every step while it stays.
  FolderHandle folder;
  folder.fd = OpenScriptFolder(point.fileName, false, &file, nullptr);
  if (folder.fd < 0 || ScriptFileThere(folder.fd, file, &st, nullptr) != 1) {
    point.refusedTime = seen;
    return 0;
  }
  const platform::FileTime time = ToFileTime(st);
  if (time <= point.fileTime) return 0;
  // One outside change is reported once.
  point.fileTime = time;
  return 1;
}

int ReloadEventScriptFile(PathPoint& point, std::string* error) {
  if (point.fileName.empty()) return 0;
  std::string file, why, text;
  FolderHandle folder;
  folder.fd = OpenScriptFolder(point.fileName, false, &file, &why);
  if (folder.fd < 0) {
    SetError(error, why.empty() ? point.fileName + ": " + std::strerror(ENOENT) : why);
    return 0;
  }
  // Never waits on a FIFO, never reads through a link.
  int fd = platform::OpenRegularFileAt(folder.fd, file.c_str(), &why, false);
  if (fd < 0) {
    SetError(error, point.fileName + ": " + why);
    return 0;
  }
  struct stat st;
  bool read = fstat(fd, &st) == 0;
  if (!read) why = std::strerror(errno);
  else if (const char* foreign = NotOwnSoleFile(st)) why = foreign;
  read = read && why.empty() && platform::ReadOpenFile(fd, kMaxScriptFileBytes, &text, &why);
  platform::FileTime time = read ? ToFileTime(st) : 0;
  ::close(fd);
  if (!read) {
    SetError(error, point.fileName + ": " + why);
    return 0;
  }
  // A script is text: a zero byte would cut it where it stands, so a file
  // holding one is refused whole.
  if (text.find('\0') != std::string::npos) {
    SetError(error, point.fileName + ": holds a NUL byte");
    return 0;
  }
  SetPathPointScript(point, text.c_str());
  point.fileTime = time;
  return 0;
}

int DeleteEventScriptFileNamed(const std::string& name) {
  if (name.empty()) return 0;
  std::string file;
  FolderHandle folder;
  folder.fd = OpenScriptFolder(name, false, &file, nullptr);
  if (folder.fd < 0) return 0;
  struct stat st;
  // Only the engine's own file goes: a link, a FIFO or anyone else's file
  // planted at the name stays where it is.
  if (ScriptFileThere(folder.fd, file, &st, nullptr) != 1) return 0;
  return unlinkat(folder.fd, file.c_str(), 0) == 0 ? 1 : 0;
}

int DeleteEventScriptFile(PathPoint& point) {
  if (point.fileName.empty()) return 0;
  DeleteEventScriptFileNamed(point.fileName);
  point.fileName.clear();
  return 1;
}

// [SECTION] The pool

namespace {

// Entries the table starts with and grows by.
constexpr uint32_t kPoolGrowth = 256;

// Grows the table by kPoolGrowth entries and builds a point in every new
// slot. False when memory is exhausted.
bool GrowPool(PathPointPool& pool) {
  uint32_t oldCount = pool.slots.entries ? pool.slots.Count() : 0;
  if (!pool.slots.GrowZeroed((pool.slots.entries ? pool.slots.size : 0) + kPoolGrowth * 4)) return false;
  for (uint32_t i = oldCount; i < pool.slots.Count(); i++) {
    PathPoint* point = new (std::nothrow) PathPoint();
    if (!point) return false;  // the slot stays empty and is skipped
    point->poolSlot = int32_t(i);
    point->identity = uint32_t(kPathPointHandleBase) + i;
    pool.slots[i] = point;
  }
  return true;
}

// A free slot's point made live with its id and tint.
PathPoint* TakePoint(PathPoint* point, int32_t id, float red, float green, float blue) {
  ResetPathPoint(*point);
  point->id = id;
  point->SetObjectColor(red, green, blue, -1);
  point->inUse = 1;
  return point;
}

}  // namespace

PathPointPool::PathPointPool() {}

PathPointPool::~PathPointPool() {
  if (!slots.entries) return;
  // Links between points of the pool are cut first so no point's
  // destructor touches one already gone.
  for (uint32_t i = 0; i < slots.Count(); i++)
    if (slots[i]) slots[i]->next = slots[i]->prev = nullptr;
  for (uint32_t i = 0; i < slots.Count(); i++) delete slots[i];
  std::free(slots.entries);
  slots.entries = nullptr;
}

PathPoint* NewPathPoint(PathPointPool& pool, int32_t id, float red, float green, float blue) {
  for (int pass = 0; pass < 2; pass++) {
    uint32_t count = pool.slots.entries ? pool.slots.Count() : 0;
    for (uint32_t i = 0; i < count; i++) {
      PathPoint* point = pool.slots[i];
      if (point && !point->inUse) return TakePoint(point, id, red, green, blue);
    }
    if (pass == 0 && !GrowPool(pool)) return nullptr;
  }
  return nullptr;
}

PathPoint* NewPathPointInSlot(PathPointPool& pool, int slot, int32_t id, float red, float green, float blue) {
  PathPoint* point = slot >= 0 && slot < CountPathPoints(pool) ? pool.slots[uint32_t(slot)] : nullptr;
  if (!point || point->inUse) return NewPathPoint(pool, id, red, green, blue);
  return TakePoint(point, id, red, green, blue);
}

int CountPathPoints(const PathPointPool& pool) { return pool.slots.entries ? int(pool.slots.Count()) : 0; }

PathPoint* GetPathPointAt(const PathPointPool& pool, int slot) {
  if (slot < 0 || slot >= CountPathPoints(pool)) return nullptr;
  PathPoint* point = pool.slots[uint32_t(slot)];
  return point && point->inUse ? point : nullptr;
}

int32_t GetPathPointHandle(const PathPoint* point) {
  if (!point || point->poolSlot < 0) return -1;
  return kPathPointHandleBase + point->poolSlot;
}

PathPoint* FindPathPointByHandle(const PathPointPool& pool, int32_t handle) {
  int64_t slot = int64_t(handle) - kPathPointHandleBase;
  if (slot < 0 || slot >= CountPathPoints(pool)) return nullptr;
  return GetPathPointAt(pool, int(slot));
}

PathPoint* FindPathPointByLabel(const PathPointPool& pool, const char* label) {
  if (!label || !*label) return nullptr;
  for (int i = 0; i < CountPathPoints(pool); i++) {
    PathPoint* point = GetPathPointAt(pool, i);
    if (point && point->label == label) return point;
  }
  return nullptr;
}

PathPoint* FindPathPointById(const PathPointPool& pool, int32_t id) {
  for (int i = 0; i < CountPathPoints(pool); i++) {
    PathPoint* point = GetPathPointAt(pool, i);
    if (point && point->id == id) return point;
  }
  return nullptr;
}

PathPoint* FindPathPointAt(const PathPointPool& pool, float x, float y, float z) {
  for (int i = 0; i < CountPathPoints(pool); i++) {
    PathPoint* point = GetPathPointAt(pool, i);
    if (!point) continue;
    Vec3 p = point->GetObjectWorldPosition();
    if (Vec3Length(Vec3Subtract(p, {x, y, z})) <= 0.01f) return point;
  }
  return nullptr;
}

void DetachAllPathPoints(PathPointPool& pool) {
  for (int i = 0; i < CountPathPoints(pool); i++) {
    PathPoint* point = GetPathPointAt(pool, i);
    if (point) DetachPathPoint(*point);
  }
}

bool FindPathPointLabelForScript(void* user, const char* script, std::string* label) {
  const PathPointPool* pool = static_cast<const PathPointPool*>(user);
  if (!pool || !script) return false;
  for (int i = 0; i < CountPathPoints(*pool); i++) {
    const PathPoint* point = GetPathPointAt(*pool, i);
    if (!point || point->wrapperScript.empty() || point->wrapperScript != script) continue;
    if (label) *label = point->label;
    return true;
  }
  return false;
}

// [SECTION] Live paths from placement records

namespace {

// One colour channel of a new point's tint: 64 to 255, as a fraction.
float TintChannel(world::GameWorld& world) { return float(world::Rand(world) % 192 + 64) / 255.0f; }

}  // namespace

int CreatePathsFromRecords(world::GameWorld& world, PathPointPool& pool, int32_t* pathIdCounter,
                           script::ScriptEngine& se, int compile, int list) {
  UnitDatabase& db = world::GetUnitDatabase(world);
  se.pathPoints.find = FindPathPointLabelForScript;
  se.pathPoints.user = &pool;
  std::vector<PathPointRecord*> made;
  // Chain by chain: each record not yet used starts a walk along the next
  // links, to the end or back round to its first record.
  auto used = [&](const PathPointRecord* r) {
    for (const PathPointRecord* m : made)
      if (m == r) return true;
    return false;
  };
  for (PathPointRecord* start : db.pathPoints) {
    if (!start || used(start)) continue;
    PathPoint* previous = nullptr;
    PathPoint* first = nullptr;
    for (PathPointRecord* r = start; r && !used(r); r = r->next) {
      float red = TintChannel(world);
      float green = TintChannel(world);
      float blue = TintChannel(world);
      PathPoint* point = NewPathPoint(pool, pathIdCounter ? (*pathIdCounter)++ : 0, red, green, blue);
      // The pool cannot grow: the caller's error handling takes the text.
      if (!point) script::RaiseScriptError("%s", core::Sjis("パス配置数の上限に達しました"));
      point->SetObjectPosition(r->position.x, r->position.y, r->position.z);
      point->onCurve = (r->options & kPathOnCurve) ? 1 : 0;
      point->active = (r->options & kPathActive) ? 1 : 0;
      SetPathPointLabel(*point, r->label.c_str());
      SetPathPointTrigger(*point, uint32_t(r->command), r->operand1.c_str(), r->operand2.c_str());
      SetPathPointScript(*point, r->script.c_str());
      r->livePoint = point;
      r->options |= kPathLive;
      made.push_back(r);
      if (previous) {
        previous->next = point;
        point->prev = previous;
      } else {
        first = point;
      }
      previous = point;
      // A LOOP leads the point back to its chain's first point.
      if ((r->options & kPathLoop) && first != point) {
        point->next = first;
        first->prev = point;
        break;
      }
    }
  }
  for (PathPointRecord* r : made) {
    PathPoint& point = *r->livePoint;
    // Each script is its own memory text, named by the file it came from.
    if (compile && !point.eventScript.empty())
      se.LoadScriptMemory(point.wrapperScript.c_str(), r->source.empty() ? "__path_event__" : r->source.c_str());
    if (list && point.active) world::SetPathPointListed(world, &point, 1);
  }
  return int(made.size());
}

}  // namespace units
