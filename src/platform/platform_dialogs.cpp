// platform_dialogs.cpp -- file and folder choosers: the desktop's zenity,
// run as a child process, and the engine's own chooser drawn as one of its
// dialogs where zenity cannot start or would hide behind a full-screen
// window; "" whenever none can be shown or the program is asked to end
// while one is up.

#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform_local.h"
#include "platform/platform_ui_local.h"

namespace platform {

namespace {

// Longest path the engine's path fields hold, terminator included.
constexpr size_t kMaxPathBytes = 260;

// The chooser program found on the search path, or "".
std::string FindChooser() {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string all(path);
  for (size_t pos = 0; pos <= all.size();) {
    size_t end = all.find(':', pos);
    if (end == std::string::npos) end = all.size();
    std::string candidate = (end > pos ? all.substr(pos, end - pos) : std::string(".")) + "/zenity";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    pos = end + 1;
  }
  return {};
}

// One entry of a filter list: its description (Shift-JIS) and its patterns
// (UTF-8, separated by ';'). "*.*" means every file, written "*".
struct FilterEntry {
  std::string description;
  std::string patterns;
};

std::vector<FilterEntry> ParseFilter(const char* filter) {
  std::vector<FilterEntry> out;
  if (!filter) return out;
  for (const char* p = filter; *p;) {
    std::string description = p;
    p += description.size() + 1;
    if (!*p) break;  // a description without its pattern ends the list
    std::string pattern = p;
    p += pattern.size() + 1;
    if (pattern == "*.*") pattern = "*";
    out.push_back({description, Cp932ToUtf8(pattern)});
  }
  return out;
}

// zenity's "--file-filter=description | pattern" arguments of a filter list.
std::vector<std::string> FilterArguments(const char* filter) {
  std::vector<std::string> out;
  for (const FilterEntry& f : ParseFilter(filter))
    out.push_back("--file-filter=" + Cp932ToUtf8(f.description) + " | " + f.patterns);
  return out;
}

// zenity's status for a choice and for Cancel (or its close box); any other
// status, 127 among them (the program could not be run), is a chooser that
// did not start.
constexpr int kChooserChose = 0;
constexpr int kChooserCancelled = 1;
constexpr int kChooserNotRun = 127;

// Runs the chooser and returns what it printed when it ended with status 0
// (a choice), else "". A stop request (SIGTERM, SIGINT) kills it: cancelled.
// `status` gets its exit status (kChooserCancelled when it was stopped).
std::string RunChooser(const std::string& program, const std::vector<std::string>& arguments, int* status) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  auto body = [](void* user, int outFd) {
    // The child: the choice on stdout, nothing read, its chatter dropped.
    auto* args = static_cast<std::vector<char*>*>(user);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    dup2(outFd, STDOUT_FILENO);
    execv(args->front(), args->data());
    _exit(kChooserNotRun);
  };
  ChildRun run = RunChildProcess(body, &argv);
  *status = run.stopped ? kChooserCancelled : !run.started ? kChooserNotRun : run.status;
  if (run.stopped || run.status != kChooserChose) return {};
  std::string out = std::move(run.out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The next answer of TKW4_FILEDIALOG_ANSWERS ("path,path,..." in UTF-8,
// taken in order, an empty entry cancelling; past the last entry every
// chooser is cancelled). The chooser's title and answer go to stderr and the
// diagnostic sink, as an unshown box's do.
std::string NextScriptedAnswer(const char* list, const char* title) {
  PlatformState& st = State();
  std::string answer;
  DiagnosticSink sink;
  void* sinkUser;
  {
    std::lock_guard<std::mutex> lock(st.mutex);
    std::string all(list);
    if (all != st.fileAnswersList) {
      st.fileAnswersList = all;
      st.fileAnswersUsed = 0;
    }
    int index = 0;
    for (size_t pos = 0; pos <= all.size(); index++) {
      size_t end = all.find(',', pos);
      if (end == std::string::npos) end = all.size();
      if (index == st.fileAnswersUsed) {
        answer = all.substr(pos, end - pos);
        break;
      }
      pos = end + 1;
    }
    st.fileAnswersUsed++;
    sink = st.sink;
    sinkUser = st.sinkUser;
  }
  std::string shownTitle = Cp932ToUtf8(title ? title : "");
  std::fprintf(stderr, "[%s] file chooser (answer \"%s\")\n", shownTitle.c_str(), answer.c_str());
  if (sink) {
    std::string line = std::string("FileDialog [") + (title ? title : "") + "] (answer \"" + Utf8ToCp932(answer) + "\")\n";
    sink(sinkUser, line.c_str());
  }
  return answer;
}

// [SECTION] The engine's own chooser

// Its layout (resources/ui_resources.txt) and controls.
constexpr int kChooserResource = 130;
enum : int {
  kChooserFolderLine = 1501,  // the folder shown
  kChooserFilter = 1502,      // which kind of file is listed
  kChooserRows = 1503,        // "../", the sub-folders ("name/"), the files
  kChooserName = 1505,        // the name typed or clicked
};

// One chooser on screen: what it was asked for and where it stands.
// Folders and names are UTF-8, as the disk has them; the control texts
// are Shift-JIS.
struct OwnChooser {
  FileDialogKind kind = FileDialogKind::kOpen;
  std::string title;
  std::vector<FilterEntry> filters;
  int filter = 0;
  std::string folder;             // absolute, "/" separated, no "/" at its end but the root's
  std::vector<std::string> rows;  // as listed
  Window* owner = nullptr;
  std::string name;               // the name it opens with (a save's current file)
  std::string chosen;             // Shift-JIS, set by OK
  // The folder whose row was clicked once (absolute), "" when none: OK or
  // Enter opens it (a folder chooser takes it). The name field keeps what
  // it holds meanwhile, a save's file name among it.
  std::string pickedFolder;
};

std::string JoinFolder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& folder) {
  size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : folder.substr(0, slash);
}

// A path made absolute (from the working folder) with its "." and ".."
// taken out by name, links kept as named: a game folder linked into the
// working folder stays under it. A "\\" separates as in the engine's
// names, unless `disk` says the path is one the disk gave, where it is a
// letter of the name.
std::string AbsolutePath(std::string path, bool disk = false) {
  if (!disk)
    for (char& c : path)
      if (c == '\\') c = '/';
  if (path.empty() || path[0] != '/') path = JoinFolder(WorkingFolder(), path);
  std::vector<std::string> parts;
  for (size_t pos = 1; pos <= path.size();) {
    size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// A folder as the chooser keeps it (AbsolutePath); "" when it is no folder.
std::string CleanFolder(const std::string& folder) {
  std::string path = AbsolutePath(folder);
  return IsDirectory(path.c_str()) ? path : std::string();
}

// Where a chooser opens (absolute, UTF-8) and, for a save, the name it
// proposes. The initial path names a folder (an existing one, or one
// written with a "/" at its end) or a file, whose folder is opened; a
// relative one is taken from the working folder. None, or a folder that is
// not there: the working folder.
struct ChooserStart {
  std::string folder;
  std::string name;
};

ChooserStart StartOf(FileDialogKind kind, const char* initialPath) {
  ChooserStart start;
  std::string path = initialPath && *initialPath ? Cp932ToUtf8(initialPath) : std::string();
  // In UTF-8 no second byte of a character is a backslash, so every
  // backslash left is a separator.
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty()) {
    const std::string absolute = AbsolutePath(path);
    if (kind == FileDialogKind::kFolder || path.back() == '/' || IsDirectory(absolute.c_str())) {
      start.folder = CleanFolder(absolute);
    } else {
      start.folder = CleanFolder(ParentFolder(absolute));
      if (kind == FileDialogKind::kSave) start.name = absolute.substr(absolute.rfind('/') + 1);
    }
  }
  if (start.folder.empty()) start.folder = CleanFolder(WorkingFolder());
  if (start.folder.empty()) start.folder = "/";
  return start;
}

// A name typed into the engine's own chooser, shown `folder` (UTF-8): an
// absolute one as it is, a bare name in the folder shown, one that steps
// from there ("./", "../") from there too, and any other relative one from
// the working folder, as the engine's file names are written (the README's
// "Demo/Map/demo.map"). Only when the working folder holds no such folder
// is it taken from the folder shown.
std::string TypedTarget(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (name[0] == '/') return name;
  const size_t slash = name.find('/');
  const std::string first = name.substr(0, slash);
  const std::string shown = JoinFolder(folder, name);
  if (slash == std::string::npos || first == "." || first == "..") return shown;
  const std::string fromWork = AbsolutePath(name);
  if (PathExists(fromWork.c_str()) || IsDirectory(ParentFolder(fromWork).c_str())) return fromWork;
  return PathExists(shown.c_str()) || IsDirectory(ParentFolder(shown).c_str()) ? shown : fromWork;
}

// A chosen path as the engine's files name it: relative to the working
// folder when it lies in it (the file layer reads names from there), else
// absolute. `disk` as for AbsolutePath.
std::string EngineName(const std::string& path, bool disk = false) {
  const std::string base = WorkingFolder();
  const std::string absolute = AbsolutePath(path, disk);
  if (absolute == base) return ".";
  if (absolute.size() > base.size() && absolute.compare(0, base.size(), base) == 0 && absolute[base.size()] == '/')
    return absolute.substr(base.size() + 1);
  return absolute;
}

// Whether a file name matches the chosen kind's patterns (any case).
bool Matches(const OwnChooser& c, const std::string& name) {
  if (c.filters.empty()) return true;
  const std::string& all = c.filters[size_t(c.filter)].patterns;
  for (size_t pos = 0; pos <= all.size();) {
    size_t end = all.find(';', pos);
    if (end == std::string::npos) end = all.size();
    std::string pattern = all.substr(pos, end - pos);
    while (!pattern.empty() && pattern.front() == ' ') pattern.erase(pattern.begin());
    while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
    if (!pattern.empty() && fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
    pos = end + 1;
  }
  return false;
}

// The extension a saved name without one gets: the chosen kind's when it
// has exactly one pattern "*.ext", else none.
std::string DefaultExtension(const OwnChooser& c) {
  if (c.filters.empty()) return {};
  const std::string& p = c.filters[size_t(c.filter)].patterns;
  if (p.size() < 3 || p.compare(0, 2, "*.") != 0 || p.find_first_of("*?[;", 2) != std::string::npos) return {};
  return p.substr(1);
}

// The folder line and the rows of the folder shown: its parent first (but
// at the root), its sub-folders, then (but for a folder chooser) its files
// of the chosen kind; hidden names left out.
void ListFolder(Dialog* d, OwnChooser& c) {
  c.rows.clear();
  c.pickedFolder.clear();
  if (c.folder != "/") c.rows.push_back("../");
  std::vector<std::string> files;
  for (const DirEntry& e : ListDirectory(c.folder.c_str())) {
    if (e.name.empty() || e.name[0] == '.') continue;
    if (e.isDirectory) c.rows.push_back(e.name + "/");
    else if (c.kind != FileDialogKind::kFolder && Matches(c, e.name)) files.push_back(e.name);
  }
  c.rows.insert(c.rows.end(), files.begin(), files.end());
  SetControlText(d, kChooserFolderLine, Utf8ToCp932(c.folder).c_str());
  ClearItems(d, kChooserRows);
  for (const std::string& row : c.rows) AddItem(d, kChooserRows, Utf8ToCp932(row).c_str());
}

// Shows `folder`. The name field is emptied (it named the folder, or a file
// of the folder left), but for a save chooser's name when a folder's row
// was opened: the file is saved under that name in the folder entered.
void EnterFolder(Dialog* d, OwnChooser& c, const std::string& folder, bool fromRow = false) {
  std::string clean = CleanFolder(folder);
  if (clean.empty()) return;
  c.folder = clean;
  if (!fromRow || c.kind != FileDialogKind::kSave) SetControlText(d, kChooserName, "");
  ListFolder(d, c);
}

// The folder (absolute) of the list's selected row when it is a folder's
// ("../" or "name/"), else "".
std::string RowFolder(const Dialog* d, const OwnChooser& c) {
  const int row = GetSelectedItem(d, kChooserRows);
  if (row < 0 || size_t(row) >= c.rows.size()) return {};
  const std::string& picked = c.rows[size_t(row)];
  if (picked == "../") return ParentFolder(c.folder);
  if (picked.back() == '/') return JoinFolder(c.folder, picked.substr(0, picked.size() - 1));
  return {};
}

int Ask(const OwnChooser& c, const std::string& utf8Text, unsigned flags) {
  return ShowMessageBox(Utf8ToCp932(utf8Text).c_str(), c.title.c_str(), flags, c.owner);
}

// The question before a save replaces a file (the editor's saves ask it, and
// the editor's texts are Japanese in both editions); `existing` is the file
// as the disk names it.
std::string ReplaceQuestion(const std::string& existing) {
  return existing + "\nこのファイルは既に存在します。置き換えますか？";
}

// OK: a folder named is entered (a folder chooser takes it); a file is
// taken when the kind allows it: an open chooser's must exist, a saved one
// gets the kind's extension when it has none, and one that exists is
// replaced only after a Yes. The engine's files find a name without regard
// to case, so a saved name that reaches an existing file under another
// spelling ("DEMO.plc" for "demo.plc") is that file: it is asked about by
// its own name, and that name is the one chosen.
void Accept(Dialog* d, OwnChooser& c) {
  if (!c.pickedFolder.empty() && c.kind != FileDialogKind::kFolder) {
    EnterFolder(d, c, c.pickedFolder, true);
    return;
  }
  std::string name = Cp932ToUtf8(GetControlText(d, kChooserName));
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  while (!name.empty() && name.back() == ' ') name.pop_back();
  for (char& ch : name)
    if (ch == '\\') ch = '/';
  std::string target = c.pickedFolder.empty() ? TypedTarget(c.folder, name) : c.pickedFolder;
  if (c.kind == FileDialogKind::kFolder) {
    std::string folder = CleanFolder(target);
    if (folder.empty()) {
      Ask(c, target + "\nThis folder does not exist.", kMbOk | kMbIconWarning);
      return;
    }
    target = folder;
  } else {
    if (name.empty()) return;  // nothing chosen yet
    if (IsDirectory(target.c_str())) {
      EnterFolder(d, c, target);
      return;
    }
    const std::string parent = target.substr(0, target.rfind('/') == 0 ? 1 : target.rfind('/'));
    if (!IsDirectory(parent.c_str())) {
      Ask(c, parent + "\nThis folder does not exist.", kMbOk | kMbIconWarning);
      return;
    }
    if (c.kind == FileDialogKind::kOpen && !PathExists(target.c_str())) {
      Ask(c, target + "\nThe file was not found. Check the name.", kMbOk | kMbIconWarning);
      return;
    }
    if (c.kind == FileDialogKind::kSave) {
      const std::string last = target.substr(target.rfind('/') + 1);
      if (last.find('.') == std::string::npos) target += DefaultExtension(c);
      const std::string existing = ResolvePath(target);
      if (IsDirectory(existing.c_str())) {
        EnterFolder(d, c, existing);
        return;
      }
      if (PathExists(existing.c_str())) {
        if (Ask(c, ReplaceQuestion(existing), kMbYesNo | kMbIconWarning) != kIdYes) return;
        target = existing;
      }
    }
  }
  std::string path = Utf8ToCp932(EngineName(target));
  if (path.size() >= kMaxPathBytes) {
    Ask(c, target + "\nThe path is too long for the engine's files.", kMbOk | kMbIconWarning);
    return;
  }
  c.chosen = path;
  EndDialog(d, 1);
}

int OwnChooserProc(Dialog* d, DialogMessage message, int control) {
  auto* c = static_cast<OwnChooser*>(GetDialogUser(d));
  if (!c) return 0;
  switch (message) {
    case DialogMessage::kInit:
      SetDialogCaption(d, c->title.c_str());
      for (const FilterEntry& f : c->filters) AddItem(d, kChooserFilter, f.description.c_str());
      SelectItem(d, kChooserFilter, 0);
      ShowControl(d, kChooserFilter, c->kind != FileDialogKind::kFolder && c->filters.size() > 1);
      ListFolder(d, *c);
      SetControlText(d, kChooserName, Utf8ToCp932(c->name).c_str());
      return 1;
    case DialogMessage::kSelChange:
      if (control == kChooserFilter) {
        int row = GetSelectedItem(d, kChooserFilter);
        if (row >= 0 && size_t(row) < c->filters.size()) c->filter = row;
        ListFolder(d, *c);
      } else if (control == kChooserRows) {
        // One click selects: a folder's row is opened by OK or Enter (or a
        // double click), a file's row names it.
        c->pickedFolder.clear();
        const std::string picked = RowFolder(d, *c);
        if (!picked.empty()) c->pickedFolder = picked;
        else if (int row = GetSelectedItem(d, kChooserRows); row >= 0 && size_t(row) < c->rows.size())
          SetControlText(d, kChooserName, Utf8ToCp932(c->rows[size_t(row)]).c_str());
      }
      return 1;
    case DialogMessage::kDoubleClick:
      // A folder's row opens it (also in a folder chooser, which takes a
      // folder by OK); a file's row, named by the click before, is taken.
      if (control == kChooserRows) {
        if (const std::string folder = RowFolder(d, *c); !folder.empty()) EnterFolder(d, *c, folder, true);
        else if (GetSelectedItem(d, kChooserRows) >= 0) Accept(d, *c);
      }
      return 1;
    case DialogMessage::kEditChange:
      // A name typed after a folder's row was clicked is what OK takes.
      if (control == kChooserName) c->pickedFolder.clear();
      return 1;
    case DialogMessage::kCommand:
      if (control == 1) Accept(d, *c);
      else if (control == 2) EndDialog(d, 0);
      return 1;
    case DialogMessage::kClose: return 0;  // closed: cancelled
    default: return 1;
  }
}

// Runs the engine's own chooser over `owner` (null: a window of its own).
// `shown` is false when it could not be shown at all.
std::string RunOwnChooser(FileDialogKind kind, const char* title, const char* filter, const char* initialPath,
                          Window* owner, bool* shown) {
  OwnChooser c;
  c.kind = kind;
  c.title = title ? title : "";
  c.filters = ParseFilter(filter);
  c.owner = owner;
  ChooserStart start = StartOf(kind, initialPath);
  c.folder = start.folder;
  c.name = start.name;
  int result = RunModalDialog(kChooserResource, OwnChooserProc, &c, owner);
  *shown = result != kDialogNotShown;
  return result == 1 ? c.chosen : std::string();
}

// A desktop chooser's answer (UTF-8, absolute or from the working folder,
// a path as the disk spells it) as the engine's name (Shift-JIS); "" when it
// is too long for the engine's path fields, or a save that was refused.
//
// A "\\" of the answer is kept: the engine reads it as a separator, and the
// editor asks before such a name replaces the file it reaches. Shift-JIS
// gives some letters one code ("〜" and "～" are both 81 60, as are "—"
// and "―", "−" and "－"...), and a letter it has no code for becomes "?":
// a save whose name so becomes another existing file than the one the
// chooser saw (which saw a new file, and asked nothing) is asked about
// here, naming that file. No chooses nothing; Yes chooses it.
// A scripted answer is taken as it is written, absolute or not.
std::string DesktopAnswer(FileDialogKind kind, const std::string& answer, bool scripted, const char* title,
                          Window* owner) {
  if (answer.empty()) return {};
  std::string path = Utf8ToCp932(answer[0] == '/' && !scripted ? EngineName(answer, true) : answer);
  if (path.size() >= kMaxPathBytes) return {};
  if (kind != FileDialogKind::kSave || Cp932ToUtf8(Utf8ToCp932(answer)) == answer) return path;
  const std::string target = ResolvePath(path);
  FileIdentity written, seen;
  if (!GetFileIdentity(target.c_str(), &written) || IsDirectory(target.c_str())) return path;
  if (GetFileIdentity(answer.c_str(), &seen) && seen == written) return path;
  const std::string shown = target[0] == '/' ? target : JoinFolder(WorkingFolder(), target);
  if (ShowMessageBox(Utf8ToCp932(ReplaceQuestion(shown)).c_str(), title ? title : "", kMbYesNo | kMbIconWarning,
                     owner ? owner : FocusedWindow()) != kIdYes)
    return {};
  return path;
}

}  // namespace

std::string ShowFileDialog(FileDialogKind kind, const char* title, const char* filter, const char* initialPath,
                           Window* owner) {
  // Scripted answers come first, display or not, so a driven run never waits.
  const char* answers = std::getenv("TKW4_FILEDIALOG_ANSWERS");
  if (answers && *answers) return DesktopAnswer(kind, NextScriptedAnswer(answers, title), true, title, owner);
  if (!owner) owner = FocusedWindow();
  bool shown = false;
  // Under an input script the engine's own chooser takes the script's
  // dialog statements (and is never waited for); zenity would wait.
  const char* input = std::getenv("TKW4_INPUT_SCRIPT");
  if (input && *input) return RunOwnChooser(kind, title, filter, initialPath, owner, &shown);
  const char* record = std::getenv("TKW4_MSGBOX");
  if ((record && *record) || IsHeadless()) return {};

  // Over a full-screen window a desktop chooser would open behind it (or
  // take the display from it): the engine's own is drawn in the window.
  std::string program = IsWindowFullScreen(owner) ? std::string() : FindChooser();
  if (!program.empty()) {
    std::vector<std::string> arguments{"--file-selection", "--title=" + Cp932ToUtf8(title ? title : "")};
    switch (kind) {
      case FileDialogKind::kOpen: break;
      case FileDialogKind::kSave:
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        break;
      case FileDialogKind::kFolder: arguments.push_back("--directory"); break;
    }
    // Always a start: without one the desktop's chooser opens on its
    // "Recent" list, where a name typed is taken from no folder at all. A
    // folder ends in "/"; a save's name follows it.
    const ChooserStart start = StartOf(kind, initialPath);
    arguments.push_back("--filename=" + JoinFolder(start.folder, start.name));
    if (kind != FileDialogKind::kFolder)
      for (std::string& f : FilterArguments(filter)) arguments.push_back(std::move(f));

    int status = kChooserNotRun;
    std::string chosen = RunChooser(program, arguments, &status);
    // What the window queued while the chooser stood over it was meant for
    // the chooser.
    UiSwallowQueuedInput();
    if (status == kChooserChose || status == kChooserCancelled) {
      return DesktopAnswer(kind, chosen, false, title, owner);
    }
    UiDiagnostic(("file chooser: " + program + " did not start (status " + std::to_string(status) +
                  "); the engine's own chooser is shown")
                     .c_str());
  } else if (!IsWindowFullScreen(owner)) {
    UiDiagnostic("file chooser: zenity is not installed (tools/install-deps.sh installs it); the engine's own "
                 "chooser is shown");
  }
  std::string chosen = RunOwnChooser(kind, title, filter, initialPath, owner, &shown);
  if (!shown) {
    // Neither chooser could be shown: the user hears why, and the command
    // that asked goes on as cancelled.
    const char* kText = "No file chooser can be shown: the desktop's (zenity) did not start and the engine's own "
                        "has no window to draw on. The command is cancelled.";
    UiDiagnostic((std::string("file chooser [") + (title ? title : "") + "]: " + kText).c_str());
    ShowMessageBox(kText, title ? title : "", kMbOk | kMbIconError, owner);
  }
  return chosen;
}

}  // namespace platform
