// platform_system.h -- clock, local time, files and folders, text encoding
// and message boxes: what every subsystem asks of the operating system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Window;

// ----------------------------------------------------------------------------
// Time
// ----------------------------------------------------------------------------

// Milliseconds of a monotonic clock from an arbitrary origin. The value wraps
// at 2^32; the difference of two readings is the exact elapsed time modulo
// 2^32 over the whole run, which is all the frame pacer relies on.
uint32_t MonotonicMs();

// A millisecond time source that tests can replace. Owners that pace or time
// out hold one of these instead of calling MonotonicMs directly.
struct Clock {
  uint32_t (*source)(void* user) = nullptr;  // null: the monotonic clock
  void* user = nullptr;

  uint32_t NowMs() const { return source ? source(user) : MonotonicMs(); }
};

// The local wall-clock time, milliseconds included (for log stamps and file
// names made from the date).
struct LocalTime {
  int year;          // in full, e.g. 2026
  int month;         // 1..12
  int day;           // 1..31
  int dayOfWeek;     // 0 Sunday .. 6 Saturday
  int hour;          // 0..23
  int minute;        // 0..59
  int second;        // 0..59
  int milliseconds;  // 0..999
};
LocalTime GetLocalTime();

// Gives the rest of the time slice to other threads (the main loop's idle).
void YieldProcessor();
void SleepMs(uint32_t milliseconds);

// ----------------------------------------------------------------------------
// Memory
// ----------------------------------------------------------------------------

// `bytes` aligned to 2 MiB, its whole 2 MiB pages backed by large pages
// where the system gives them, so that walking a large table does not miss
// the address cache page after page. Null when there is no memory. Given
// back with FreeLargePages.
void* AllocateLargePages(size_t bytes);
void FreeLargePages(void* memory);

// Keeps the memory the heap gives back for the next allocation: the frees
// at its top stay in the process up to a bound, and allocations up to 32 MiB
// come from it rather than from maps of their own. The software renderer
// allocates and frees its buffers with every draw and frame; without this
// each round hands the pages back and takes them again, a fault a page.
// Called once at the start, before the threads.
void KeepHeapMemory();

// ----------------------------------------------------------------------------
// Files and folders
//
// Game data names files with "\" between folders and in any letter case, as
// it was written for a case-insensitive file system. ResolvePath turns such a
// name into the path of the file that exists here, matching each component
// without regard to ASCII case (the second byte of a Shift-JIS character is
// never folded) and trying a Shift-JIS component's UTF-8 spelling too.
// ----------------------------------------------------------------------------

// 100-nanosecond intervals since 1601-01-01 UTC: the unit in which the engine
// compares and stores file times.
using FileTime = uint64_t;

bool PathExists(const char* path);   // a file or a folder
bool IsDirectory(const char* path);  // an existing folder

// Separators become "/"; when the name exists as given it is returned as is,
// else component by component the existing spelling is taken. Components that
// match nothing are kept as given, so the result names where the file would be.
// `otherSpelling`, when given, is set when a component was found only without
// regard to case: the result is then an existing file the name did not spell
// (a Shift-JIS component found under its UTF-8 spelling is spelled as given).
std::string ResolvePath(std::string_view name, bool* otherSpelling = nullptr);
// The path `name` reaches taken exactly as it is spelled, as a program that
// knows nothing of the engine's names takes it: only "/" separates (a "\"
// is a letter of the name) and no letter case is folded; a Shift-JIS
// component is found under its UTF-8 spelling too, as this disk stores such
// names. Where it is not the file ResolvePath finds, the engine reads the
// name as another file than the name spells ("Demo\x.plc" for "Demo/x.plc").
std::string ExactPath(std::string_view name);

struct DirEntry {
  std::string name;  // as stored on disk
  bool isDirectory;
  uint64_t size;     // bytes; 0 for folders
};

// The entries of a folder without "." and "..", sorted by name without regard
// to ASCII case (ties by bytes), so listings are stable across file systems.
// An unreadable folder gives an empty list.
std::vector<DirEntry> ListDirectory(const char* folder);

// Creates the folder and every missing parent; true when it exists afterwards.
bool MakeDirectories(const char* path);

// Last-write time of a file; false when it cannot be read.
bool GetFileWriteTime(const char* path, FileTime* time);

// A file told by the file itself, not by a name: its device and its number
// there. Every name of one file ("x", "./x", its absolute path, a symbolic
// or hard link) gives the same identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  // When the file was made (0 where the disk does not keep it): a file
  // made after another was deleted may take the deleted one's inode, and
  // is still another file.
  uint64_t born = 0;
  bool operator==(const FileIdentity& o) const { return device == o.device && inode == o.inode && born == o.born; }
};
// The identity of what `path` names, links followed; false when nothing is
// there.
bool GetFileIdentity(const char* path, FileIdentity* identity);
// The file time of a system time stamp (seconds and nanoseconds since
// 1970-01-01 UTC, as stat gives them).
FileTime FileTimeOf(int64_t seconds, int64_t nanoseconds);

// The working folder, with "/" separators and no trailing "/".
std::string WorkingFolder();

// Reading files by name. Whatever a name stands for on disk, the read never
// waits on it: a FIFO would hold the open until a writer came, a device may
// never end, a folder reads as nothing. These open without blocking, take a
// regular file only, and hand back a descriptor whose reads block again as
// usual. A refusal comes back as -1 (or false) with the reason in `*error`:
// the system's text, or what stands there ("a FIFO, not a regular file").
//
// `followLinks` false refuses a symbolic link at the last component
// (O_NOFOLLOW); the folders on the way are followed either way.
int OpenRegularFile(const char* path, std::string* error, bool followLinks = true);
// The same for `name` in the folder open as `folderFd`.
int OpenRegularFileAt(int folderFd, const char* name, std::string* error, bool followLinks = true);
// Reads the whole file open as `fd` (as OpenRegularFile gave it) into
// `*out`. A file larger than `limit` bytes is refused by its size before a
// byte is read, and one that grows past it while being read is refused too.
bool ReadOpenFile(int fd, uint64_t limit, std::string* out, std::string* error);
// OpenRegularFile and ReadOpenFile in one; the descriptor is closed.
bool ReadRegularFile(const char* path, uint64_t limit, std::string* out, std::string* error,
                     bool followLinks = true);
// What ReadRegularFile would say of `path` before it read a byte, for a
// reader that reads the file its own way: true for a regular file of at
// most `limit` bytes; else false, `*tooLarge` set when it is larger (the
// reason then "larger than N bytes", as the read gives it), or the reason
// the open gives (nothing there, a FIFO, a folder...).
bool CheckRegularFile(const char* path, uint64_t limit, std::string* error, bool* tooLarge = nullptr);

// A folder of the engine's own, for files it hands to other programs: made
// with mode 0700 when missing; when it exists it must be a folder (not a
// link to one) that this user owns and nobody else may write in. Anything
// else is refused, -1 with the reason in `*error`. Returns the folder open
// (the caller closes it). A file inside it is then the engine's to create
// (O_EXCL, O_NOFOLLOW), rewrite and delete, and nobody else's to plant.
int OpenOwnFolder(const char* path, std::string* error);

// Writing a whole file without ever losing the old one: the new bytes go to
// a temporary file beside the target (a hidden name ending in ".tmp"), which
// replaces the target by a rename only once every byte is written, flushed
// to the disk and closed. Any failure (a full disk, an error of the system)
// removes the temporary file and leaves the old file byte for byte as it
// was; Error() then holds the system's reason. Every file the engine writes
// whole is written through it.
class WholeFileWriter {
 public:
  WholeFileWriter() = default;
  ~WholeFileWriter();  // abandons a file that was not committed
  WholeFileWriter(const WholeFileWriter&) = delete;
  WholeFileWriter& operator=(const WholeFileWriter&) = delete;

  // Starts the file that will replace `path` (a disk path). A symbolic link
  // there is followed, so the file it names is replaced, as writing in place
  // did. Refuses a target that exists and is not a regular file (a folder,
  // a FIFO, a device) or is marked read-only (no write bit in its mode), and
  // a link that leads nowhere.
  bool Begin(const char* path);
  // Starts the file `name` (one component, no "/") in the folder open as
  // `folderFd`, which the caller keeps open until Commit. Refuses a target
  // that is a symbolic link, not a regular file or read-only: nothing is
  // ever written through a link.
  bool BeginAt(int folderFd, const char* name);
  // Appends bytes; false once anything failed.
  bool Write(const void* data, size_t count);
  // Appends `count` zero bytes without writing them: a hole, where the file
  // system keeps such (a long run of zeros costs neither time nor disk).
  bool Skip(uint64_t count);
  // Makes the file whole (flushed to the disk when `sync`), closes it and
  // renames it over the target. False, with the old file kept and the
  // temporary removed, when any step failed.
  bool Commit(bool sync = true);
  // Drops the temporary file; the target stays as it was.
  void Abandon();

  bool Failed() const { return !error_.empty(); }
  // The reason of the first failure (the system's text), "" while none.
  const std::string& Error() const { return error_; }
  // The system's error number of that failure; 0 while none, and for a
  // refusal the system gave no number for (a symbolic link at the name).
  int ErrorCode() const { return errorCode_; }

 private:
  bool Fail(const std::string& what, int error);
  bool Start(int folderFd, bool ownsFolder, const std::string& name);

  int folderFd_ = -1;
  bool ownsFolder_ = false;
  int fd_ = -1;
  std::string name_;    // the target's name in the folder
  std::string temp_;    // the temporary file's name in the folder
  uint64_t size_ = 0;   // bytes appended, holes included
  uint64_t end_ = 0;    // bytes actually written (the end of the last write)
  std::string error_;
  int errorCode_ = 0;
  bool guarded_ = false;  // holds the file-write guard (platform_stop.h)
};

// Writes `count` bytes as the whole file `path` through a WholeFileWriter.
// False with the system's reason in `*error` and its error number in
// `*code` (each when given) on failure; the old file is then untouched.
bool WriteWholeFile(const char* path, const void* data, size_t count, std::string* error = nullptr,
                    int* code = nullptr);
// The error number says the disk (or the user's quota) is full.
bool IsDiskFullError(int code);

// The call a WholeFileWriter writes its bytes through, as write(2): the
// count written, or -1 with errno set. Null puts write(2) back; returns the
// call it replaces. Tests put a filling disk in its place.
using FileWriteCall = long (*)(int fd, const void* data, size_t count);
FileWriteCall SetWholeFileWriteCall(FileWriteCall call);

// Opens the folder `relative` ("/" between components) below the folder
// open as `baseFd`, each component matched as on a case-insensitive file
// system (the exact spelling first, then without regard to ASCII case) and
// made when missing and `create` is set. Never follows a symbolic link: a
// component that is one is refused. Returns the folder's descriptor (the
// caller closes it), or -1 with the reason in `*error`.
int OpenFolderBeneath(int baseFd, std::string_view relative, bool create, std::string* error);
// The entry of the folder open as `folderFd` that names `component`: the
// exact spelling first, then without regard to ASCII case; "" when none.
std::string MatchNameAt(int folderFd, std::string_view component);

// Case-insensitive comparison of two names as Windows compared file names:
// ASCII letters fold, the second byte of a Shift-JIS character does not.
// Returns <0, 0, >0.
int CompareNamesNoCase(std::string_view a, std::string_view b);

// ----------------------------------------------------------------------------
// Text encoding
//
// Texts are Shift-JIS (code page 932) bytes everywhere inside the engine.
// They become UTF-8 only where the platform shows them (window titles,
// message boxes, the console) and file names are matched on disk.
// Bytes that do not convert become "?".
// ----------------------------------------------------------------------------

std::string Cp932ToUtf8(std::string_view text);
std::string Utf8ToCp932(std::string_view text);

// ----------------------------------------------------------------------------
// Message boxes
//
// Button sets, icons and answers keep the Windows numbers, which scripts see
// through `message_box`. Texts are Shift-JIS.
//
// Without a display (SDL_VIDEODRIVER offscreen or dummy, or when the desktop
// refuses the box) and whenever TKW4_MSGBOX is set, no box is shown: the box
// is written to stderr and to the diagnostic sink (the log), and answered
// with the next answer of TKW4_MSGBOX_ANSWERS (a comma list of ok, cancel,
// yes, no, abort, retry, ignore or numbers; the list is used up in order) or
// else the box's first button. The answer "wait" stands for a user who never
// answers: the box is held open by a child process until the program is
// asked to end (SIGTERM, SIGINT), and then counts as closed without a button. When TKW4_MSGBOX names a file (anything but
// "1" or "-"), each box is also appended to it as one line
// "caption<TAB>text<TAB>answer" in UTF-8 with line breaks written as "\n".
// So black-box runs never block.
// ----------------------------------------------------------------------------

enum : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbAbortRetryIgnore = 0x2,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbRetryCancel = 0x5,
  kMbCancelTryContinue = 0x6,
  kMbButtonMask = 0xF,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInformation = 0x40,
  kMbIconMask = 0xF0,
};

enum : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdAbort = 3,
  kIdRetry = 4,
  kIdIgnore = 5,
  kIdYes = 6,
  kIdNo = 7,
  kIdTryAgain = 10,
  kIdContinue = 11,
};

// Shows a modal box and returns the answer's id. `owner` may be null. A
// button set number without a set of its own shows OK alone. A box closed
// without a button, or given up because the program is asked to end,
// answers Cancel where it has one, else its first button.
int ShowMessageBox(const char* text, const char* caption, unsigned flags, Window* owner = nullptr);

// In-process hook for tests: when set, every box goes to it instead and its
// result is the answer. Pass null to remove.
using MessageBoxHook = int (*)(void* user, const char* text, const char* caption, unsigned flags);
void SetMessageBoxHook(MessageBoxHook hook, void* user);

// Where boxes that cannot be shown are recorded besides stderr (the app sets
// the log here). The text handed over is Shift-JIS and ends in a line feed.
using DiagnosticSink = void (*)(void* user, const char* text);
void SetDiagnosticSink(DiagnosticSink sink, void* user);

// True when no desktop is there to show windows or boxes on.
bool IsHeadless();

// Opens a file with the desktop's default program for its kind (through
// xdg-open), without waiting for that program. False when there is no
// desktop, no opener, or the opener said at once that nothing takes the
// file.
bool OpenWithDefaultProgram(const char* path);

// ----------------------------------------------------------------------------
// Life cycle
// ----------------------------------------------------------------------------

// Releases what the layer started on demand (video, audio, controllers).
// Called once when the program ends; later calls start things afresh.
void Shutdown();

}  // namespace platform
