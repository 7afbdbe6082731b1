// editor_files.cpp -- the files the editor edits: the placement and terrain
// files read and written under the names it keeps, their write times and
// the watch for changes made outside, the save prompts, and the menu's open,
// save, overwrite-all and debug-script commands.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/core_public.h"
#include "editor/editor_public.h"
#include "editor/editor_local.h"
#include "world/world_public.h"

namespace editor {

using core::Sjis;

int AskUser(EditorState& editor, const char* text, const char* caption, unsigned flags, platform::Window* owner) {
  if (editor.dialogs.messageBox) return editor.dialogs.messageBox(editor.dialogs.user, text, caption, flags, owner);
  return platform::ShowMessageBox(text, caption, flags, owner);
}

namespace {

// The choosers' filters: description and pattern, each ended by a zero byte,
// the list by an empty text.
constexpr char kPlacementFilter[] = ".plc Files (*.plc)\0*.plc\0";
constexpr char kTerrainFilter[] = ".map Files (*.map)\0*.map\0";
constexpr char kScriptFilter[] = "script Files (*.plc; *.spt)\0*.plc;*.spt\0";

// What differs between the two kinds of scene file.
struct SceneFileKind {
  const char* extension;
  const char* filter;
  const char* loadTitle;
  const char* saveTitle;
  // The save prompt with a kept name (one "%s") and without one.
  const char* namedPrompt;
  const char* unnamedPrompt;
  // The outside-change question.
  const char* changedOutside;
  std::string EditorFiles::*name;
  int32_t EditorFiles::*modified;
  platform::FileTime EditorFiles::*time;
  int32_t EditorFiles::*leftOut;
  platform::FileIdentity EditorFiles::*file;
  int (*write)(world::GameWorld& world, const char* fileName);
};

const SceneFileKind kPlacement = {
    ".plc", kPlacementFilter, "Load Place-File", "Save Place-File",
    "ユニット配置ファイル\"%s\"\nは変更されています。保存しますか？",
    "ユニット配置データが編集されています。ユニット配置ファイルを保存しますか？",
    "ユニット配置ファイルが外部から変更されました。更新しますか？",
    &EditorFiles::placementName, &EditorFiles::placementModified, &EditorFiles::placementTime,
    &EditorFiles::placementLeftOut, &EditorFiles::placementFile, world::SaveScene};

const SceneFileKind kTerrain = {
    ".map", kTerrainFilter, "Load Map-File", "Save Map-File",
    "マップ配置ファイル\"%s\"\nは変更されています。保存しますか？",
    "マップ配置データが編集されています。マップ配置ファイルを保存しますか？",
    "建物配置ファイルが外部から変更されました。更新しますか？",
    &EditorFiles::terrainName, &EditorFiles::terrainModified, &EditorFiles::terrainTime,
    &EditorFiles::terrainLeftOut, &EditorFiles::terrainFile, world::SaveMapFile};

// The boxes of names the editor cannot read or write, and of scenes that
// hold less than their files.
constexpr const char* kNameTooLong = "ファイル名が長すぎます（%dバイトまで）。\n%s";
constexpr const char* kNameIsFolder = "\"%s\"はフォルダです。ファイルの名前を指定してください。";
constexpr const char* kRecordsLeftOut =
    "ファイル\"%s\"の%d件のデータはシーンに収まらず、読み込まれませんでした。\n"
    "このファイルに上書き保存すると、シーンにあるデータだけが書き込まれます。";
constexpr const char* kWriteFewerRecords =
    "ファイル\"%s\"には、シーンに読み込めなかった%d件のデータがあります。\n"
    "上書き保存すると、それらは失われます。保存しますか？";
constexpr const char* kReplaceOtherSpelling =
    "\"%s\"として保存すると、既にあるファイル\"%s\"が置き換えられます。\n置き換えますか？";

// A box of one of the texts above, filled in, under the editor's own
// caption (the save prompts carry the engine's versioned one).
template <typename... Args>
int Tell(EditorState& editor, unsigned flags, const char* format, Args... args) {
  std::string text(2 * kFileNameBytes + 512, '\0');
  int n = std::snprintf(text.data(), text.size(), Sjis(format), args...);
  text.resize(n > 0 ? std::min(size_t(n), text.size() - 1) : 0);
  return AskUser(editor, text.c_str(), kEditorCaption, flags, editor.window);
}

// The file a name leads to (as the readers and writers find it), told by
// itself; zero when there is none.
platform::FileIdentity IdentityOf(const std::string& name) {
  platform::FileIdentity identity;
  if (!name.empty()) platform::GetFileIdentity(platform::ResolvePath(name).c_str(), &identity);
  return identity;
}

// Whether `name` leads to the kept file of its kind: by the file itself,
// never by the spelling, so "x.plc", "./x.plc", its absolute path, a link
// to it and another case of it are all the file being edited.
bool IsKeptFile(const EditorFiles& files, const SceneFileKind& kind, const std::string& name) {
  const platform::FileIdentity& kept = files.*kind.file;
  return !(kept == platform::FileIdentity{}) && IdentityOf(name) == kept;
}

// The file whose records the scene could not all hold: the kept file, or
// its kept name whatever stands there now (a file put there since holds
// what the scene left out as likely as not).
bool HoldsLeftOutRecords(const EditorFiles& files, const SceneFileKind& kind, const std::string& name) {
  return files.*kind.leftOut > 0 && (name == files.*kind.name || IsKeptFile(files, kind, name));
}

// Notes how many records the file `file` holds that the scene could not
// (0: none, it is forgotten).
void NoteLeftOutRecords(EditorFiles& files, const platform::FileIdentity& file, int32_t records) {
  if (file == platform::FileIdentity{}) return;
  auto& known = files.filesWithLeftOut;
  auto it = std::find_if(known.begin(), known.end(), [&](const auto& f) { return f.file == file; });
  if (records <= 0) {
    if (it != known.end()) known.erase(it);
  } else if (it != known.end()) {
    it->records = records;
  } else {
    known.push_back({file, records});
  }
}

// The records a save under `name` would drop: those of the kept file or
// its kept name (above), else those of any file read this session that
// the scene could not hold whole, known by the file itself whatever the
// scene has been saved as since. 0 when none.
int32_t LeftOutRecordsAt(const EditorFiles& files, const SceneFileKind& kind, const std::string& name) {
  if (HoldsLeftOutRecords(files, kind, name)) return files.*kind.leftOut;
  const platform::FileIdentity target = IdentityOf(name);
  if (target == platform::FileIdentity{}) return 0;
  for (const auto& f : files.filesWithLeftOut)
    if (f.file == target) return f.records;
  return 0;
}

// Whether the name a save was given (`given`, written as `name` with the
// extension added) names the file the writer will replace (`disk`) exactly
// as a chooser saw it: spelled as it stands, with "/" between folders. A
// chooser asks before it hands back such a name; it saw "Demo\x.plc" or
// "DEMO.plc" as a new file, and asked nothing.
bool NamesExactly(const std::string& given, const std::string& name, const std::string& disk) {
  if (name != given) return false;
  platform::FileIdentity exact, target;
  return platform::GetFileIdentity(platform::ExactPath(given).c_str(), &exact) &&
         platform::GetFileIdentity(disk.c_str(), &target) && exact == target;
}

std::string Choose(EditorState& editor, platform::FileDialogKind kind, const char* title, const char* filter,
                   const char* initialPath) {
  if (editor.dialogs.fileDialog) return editor.dialogs.fileDialog(editor.dialogs.user, kind, title, filter, initialPath);
  return platform::ShowFileDialog(kind, title, filter, initialPath, editor.window);
}

core::LogSystem* LogOf(EditorState& editor) { return editor.world ? editor.world->log : nullptr; }

// The write time of a file by the engine's name for it; false when it
// cannot be read (no such file).
bool WriteTimeOf(const std::string& name, platform::FileTime* time) {
  std::string disk = platform::ResolvePath(name);
  return !disk.empty() && platform::GetFileWriteTime(disk.c_str(), time);
}

// Writes the scene under `fileName` (the extension added as the writer
// adds it) and, only when every byte was written, keeps the name and its
// write time and clears the changed flag.
//
// Refused with a box, nothing written: a name too long to keep, and a
// folder given for a file ("Demo/" would otherwise save the hidden file
// "Demo/.plc"). A save over the kept file of a scene that could not hold
// all of it asks first: the file would lose those records.
//
// The writer finds the file without regard to case and takes "\" for a
// separator, as game data names them: a name may reach an existing file it
// does not spell ("DEMO" or "Demo\demo.plc" writes over "Demo/demo.plc").
// Only a name given exactly was asked about (the choosers ask before they
// hand back an existing file's name); any other existing target, the kept
// file aside, is asked about here, and No writes nothing.
int WriteSceneFile(EditorState& editor, const SceneFileKind& kind, const char* fileName) {
  std::string given = fileName ? fileName : "";
  std::string name = world::SceneFileName(fileName, kind.extension);
  EditorFiles& files = editor.files;
  if (name.size() >= kFileNameBytes) {
    core::Logf(LogOf(editor), core::kLogError, "%s: the name is too long to keep\n", name.c_str());
    Tell(editor, platform::kMbOk | platform::kMbIconWarning, kNameTooLong, int(kFileNameBytes - 1),
         name.c_str());
    return 0;
  }
  std::string last = core::PathFileName(given.c_str());
  if (last.empty() || last == "." || last == ".." || platform::IsDirectory(platform::ResolvePath(name).c_str())) {
    core::Logf(LogOf(editor), core::kLogError, "%s: a folder, not saved\n", given.c_str());
    Tell(editor, platform::kMbOk | platform::kMbIconWarning, kNameIsFolder, given.c_str());
    return 0;
  }
  std::string disk = platform::ResolvePath(name);
  if (platform::PathExists(disk.c_str()) && !NamesExactly(given, name, disk) && !IsKeptFile(files, kind, name) &&
      Tell(editor, platform::kMbYesNo | platform::kMbIconWarning, kReplaceOtherSpelling, name.c_str(),
           core::DiskNameToEngine(disk).c_str()) != platform::kIdYes) {
    core::Logf(LogOf(editor), core::kLogInfo, "%s: not saved over the existing file %s\n", name.c_str(), disk.c_str());
    return 0;
  }
  if (int32_t leftOut = LeftOutRecordsAt(files, kind, name);
      leftOut > 0 && Tell(editor, platform::kMbYesNo | platform::kMbIconWarning, kWriteFewerRecords, name.c_str(),
                          int(leftOut)) != platform::kIdYes) {
    core::Logf(LogOf(editor), core::kLogInfo, "%s: not saved over the records the scene left out\n", name.c_str());
    return 0;
  }
  if (kind.write(*editor.world, name.c_str()) != 1) {
    core::Logf(LogOf(editor), core::kLogError, "%s: not saved; the edits are kept\n", name.c_str());
    return 0;
  }
  files.*kind.name = name;
  files.*kind.file = IdentityOf(name);
  files.*kind.leftOut = 0;
  // The file now holds what the scene does. (Another name of the file it
  // replaced, a hard link, still holds the old records, and stays known.)
  NoteLeftOutRecords(files, files.*kind.file, 0);
  platform::FileTime written = 0;
  if (WriteTimeOf(name, &written)) files.*kind.time = written;
  files.*kind.modified = 0;
  return 1;
}

int SaveAs(EditorState& editor, const SceneFileKind& kind, const char* fileName, platform::Window* owner) {
  (void)owner;
  if (!editor.world) return 0;
  std::string name = fileName ? fileName : "";
  if (name.empty()) {
    // The chooser proposes the kind's current file (its folder and name);
    // none: the working folder.
    name = Choose(editor, platform::FileDialogKind::kSave, kind.saveTitle, kind.filter,
                  (editor.files.*kind.name).c_str());
    if (name.empty()) return 0;  // cancelled: nothing changes
  }
  return WriteSceneFile(editor, kind, name.c_str());
}

int ConfirmSave(EditorState& editor, const SceneFileKind& kind, const char* fileName, platform::Window* owner) {
  std::string name = fileName ? fileName : "";
  std::string text;
  if (!name.empty()) {
    char buffer[kFileNameBytes + 256];
    std::snprintf(buffer, sizeof buffer, Sjis(kind.namedPrompt), name.c_str());
    text = buffer;
  } else {
    text = Sjis(kind.unnamedPrompt);
  }
  int answer = AskUser(editor, text.c_str(), core::kEngineCaption, platform::kMbYesNoCancel, owner);
  if (answer != platform::kIdYes) return answer;
  // Yes that wrote nothing must not let a Close throw the edits away.
  int written = name.empty() ? SaveAs(editor, kind, nullptr, owner) : WriteSceneFile(editor, kind, name.c_str());
  return written == 1 ? answer : platform::kIdCancel;
}

// The read shared by the open commands, the edit state's entry and the
// outside-change reload. The name, time and flag change only when the
// reader took the file. A read that fails leaves the scene, and with it
// the undo history, as they were (the world reads a file whole before it
// resets anything, and says why it failed in its own box); one that
// succeeds tells of the records the scene could not hold.
int ReadSceneFile(EditorState& editor, const SceneFileKind& kind, const char* fileName) {
  world::GameWorld& w = *editor.world;
  std::string name = fileName ? fileName : "";
  if (name.size() >= kFileNameBytes) {
    core::Logf(w.log, core::kLogError, "%s: the name is too long to keep\n", name.c_str());
    Tell(editor, platform::kMbOk | platform::kMbIconWarning, kNameTooLong, int(kFileNameBytes - 1),
         name.c_str());
    return 0;
  }
  ClearEditorSelections(editor);
  // A file no read should take (past the scene files' size, a FIFO) is
  // refused before a byte of it is read, with a box that names it.
  if (std::string refusal = world::SceneFileRefusal(w, name.c_str()); !refusal.empty()) {
    core::Logf(w.log, core::kLogError, "%s: not read: %s\n", name.c_str(), refusal.c_str());
    AskUser(editor, refusal.c_str(), kEditorCaption, platform::kMbOk | platform::kMbIconWarning, editor.window);
    return 0;
  }
  w.recordsLeftOut = 0;
  int result = &kind == &kPlacement ? world::LoadUnitPlacementFile(w, name.c_str(), 1, editor.window)
                                    : world::LoadTerrainFile(w, name.c_str(), 0, editor.window);
  if (result != 1) {
    core::Logf(w.log, core::kLogError, "%s: not read (%d); the file being edited stays %s\n", name.c_str(), result,
               (editor.files.*kind.name).empty() ? "unnamed" : (editor.files.*kind.name).c_str());
    return result;
  }
  // The records name the units, types and definitions of the scene the read
  // replaced.
  InitUndoHistory(editor.undo);
  world::RegisterSystemCallsAgain(w);
  EditorFiles& files = editor.files;
  platform::FileTime written = 0;
  files.*kind.time = WriteTimeOf(name, &written) ? written : files.now;
  if (&kind == &kPlacement) {
    world::CreatePathsFromPoints(w, 0, 0);
    world::put_group(w, nullptr, world::kSceneTextureFlags, 1);
    // Scripts an outside editor still has open show the scene's own.
    WritePathScriptsToTemp(editor, nullptr, 1, nullptr);
  }
  // Told once a file and count: the edit state's entry reads the same file
  // again after every test run.
  int32_t leftOut = w.recordsLeftOut;
  bool tell = leftOut > 0 && (leftOut != files.*kind.leftOut || !HoldsLeftOutRecords(files, kind, name));
  files.*kind.leftOut = leftOut;
  files.*kind.name = name;
  files.*kind.file = IdentityOf(name);
  NoteLeftOutRecords(files, files.*kind.file, leftOut);
  files.*kind.modified = 0;
  // The combos offer the scene read (the path field its labels): the
  // choices filled before it came were the last scene's, or none.
  FillEditDialog(editor);
  if (tell) {
    core::Logf(w.log, core::kLogError, "%s: %d records left out: the scene cannot hold them\n", name.c_str(),
               int(leftOut));
    Tell(editor, platform::kMbOk | platform::kMbIconWarning, kRecordsLeftOut, name.c_str(), int(leftOut));
  }
  return 1;
}

int Open(EditorState& editor, const SceneFileKind& kind, platform::Window* owner) {
  if (!editor.world) return 0;
  EditorFiles& files = editor.files;
  if (files.*kind.modified) {
    int answer = ConfirmSave(editor, kind, (files.*kind.name).c_str(), owner);
    if (answer == platform::kIdCancel) return 0;
  }
  // The chooser opens in the folder of the kind's current file, else in
  // the working folder.
  std::string name =
      Choose(editor, platform::FileDialogKind::kOpen, kind.loadTitle, kind.filter, (files.*kind.name).c_str());
  if (name.empty()) return 0;
  return ReadSceneFile(editor, kind, name.c_str()) == 1 ? 1 : 0;
}

// One file's watch: a kept file written after the watched time.
void Watch(EditorState& editor, const SceneFileKind& kind) {
  EditorFiles& files = editor.files;
  const std::string& name = files.*kind.name;
  platform::FileTime written = 0;
  if (name.empty() || !WriteTimeOf(name, &written) || written <= files.*kind.time) return;
  int answer = AskUser(editor, Sjis(kind.changedOutside), kEditorCaption, platform::kMbYesNo, editor.window);
  if (answer == platform::kIdYes) {
    std::string copy = name;
    if (ReadSceneFile(editor, kind, copy.c_str()) == 1) return;
  }
  // Refused, or the file does not read as it stands: not asked again until
  // it is written again.
  files.*kind.time = files.now > written ? files.now : written;
}

}  // namespace

platform::FileTime CurrentFileTime() {
  // 100-ns intervals since 1601-01-01, as file times are counted.
  constexpr uint64_t kUnixEpochIn1601 = 116444736000000000ull;
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochIn1601 + uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) * 10u;
}

int SaveUnitPlacementAs(EditorState& editor, const char* fileName, platform::Window* owner) {
  return SaveAs(editor, kPlacement, fileName, owner);
}

int SaveMapFileAs(EditorState& editor, const char* fileName, platform::Window* owner) {
  return SaveAs(editor, kTerrain, fileName, owner);
}

int ConfirmSaveUnitPlacement(EditorState& editor, const char* fileName, platform::Window* owner) {
  return ConfirmSave(editor, kPlacement, fileName, owner);
}

int ConfirmSaveMapPlacement(EditorState& editor, const char* fileName, platform::Window* owner) {
  return ConfirmSave(editor, kTerrain, fileName, owner);
}

int ChooseDebugScript(EditorState& editor, platform::Window* owner) {
  if (!editor.world) return 2;
  int answer = AskUser(editor, Sjis("ファイルを読み込んでデバッグ実行しますか？\n現在編集中の内容は失われます。"),
                   kEditorCaption, platform::kMbYesNo, owner);
  if (answer != platform::kIdYes) return 2;
  std::string name = Choose(editor, platform::FileDialogKind::kOpen, "Load Script-File", kScriptFilter,
                            editor.world->GetStartFileName());
  if (name.empty()) return 2;
  return editor.world->SetNextScriptPath(name.c_str()) == 1 ? 1 : 2;
}

int OpenUnitPlacement(EditorState& editor, platform::Window* owner) { return Open(editor, kPlacement, owner); }

int OpenTerrain(EditorState& editor, platform::Window* owner) { return Open(editor, kTerrain, owner); }

int OverwriteAll(EditorState& editor, platform::Window* owner) {
  if (!editor.world) return 0;
  const std::string unitName = editor.files.placementName;
  const std::string mapName = editor.files.terrainName;
  char text[2 * kFileNameBytes + 256];
  if (!unitName.empty() && !mapName.empty()) {
    std::snprintf(text, sizeof text,
                  Sjis("ユニット配置ファイル\"%s\"\nマップ配置ファイル\"%s\"\nを上書き保存しますか？"),
                  unitName.c_str(), mapName.c_str());
  } else if (!unitName.empty()) {
    std::snprintf(text, sizeof text, Sjis("ユニット配置ファイル\"%s\"\nを上書き保存しますか？"), unitName.c_str());
  } else if (!mapName.empty()) {
    std::snprintf(text, sizeof text, Sjis("マップ配置ファイル\"%s\"\nを上書き保存しますか？"), mapName.c_str());
  } else {
    PostCommand(editor, kCmdSaveUnitPlacement);
    PostCommand(editor, kCmdSaveTerrain);
    return 0;
  }
  if (AskUser(editor, text, core::kEngineCaption, platform::kMbYesNo | platform::kMbIconQuestion, owner) !=
      platform::kIdYes)
    return 0;
  const int units = unitName.empty() ? 0 : SaveUnitPlacementAs(editor, unitName.c_str(), owner);
  const int map = mapName.empty() ? 0 : SaveMapFileAs(editor, mapName.c_str(), owner);
  if (unitName.empty()) PostCommand(editor, kCmdSaveUnitPlacement);
  if (mapName.empty()) PostCommand(editor, kCmdSaveTerrain);
  return units && map ? 1 : 0;
}

int ReadUnitPlacement(EditorState& editor, const char* fileName) {
  return editor.world ? ReadSceneFile(editor, kPlacement, fileName) : 0;
}

int ReadTerrain(EditorState& editor, const char* fileName) {
  return editor.world ? ReadSceneFile(editor, kTerrain, fileName) : 0;
}

void WatchSceneFiles(EditorState& editor) {
  if (!editor.world) return;
  Watch(editor, kPlacement);
  Watch(editor, kTerrain);
}

}  // namespace editor
