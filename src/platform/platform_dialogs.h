// platform_dialogs.h -- file and folder choosers, for the editor's file
// commands and for scripts that let the user pick a file. They never block
// a run without a desktop.
#pragma once

#include <string>

namespace platform {

struct Window;

// Which chooser to show.
enum class FileDialogKind {
  kOpen,    // an existing file (path and file must exist)
  kSave,    // a file to write (an existing one is confirmed before it is taken)
  kFolder,  // an existing folder
};

// Shows a modal chooser and returns the chosen path (Shift-JIS, as the
// engine's texts are), or "" when it was cancelled or cannot be shown.
// `title` is the chooser's caption. For the two file kinds `filter` holds
// description and pattern pairs, each text ended by a zero byte and the list
// by an empty text ("Text (*.txt)\0*.txt\0\0"); null shows every file.
//
// `initialPath` is where the chooser starts: a folder (for the folder
// kind, or one that exists, or written with a "/" at its end) is opened; a
// file's folder is opened, and a save chooser proposes the file's name.
// Relative paths are taken from the working folder; null, "", or a folder
// that is not there opens the working folder. In the engine's own chooser
// a name typed with a folder in it ("Demo/Map/demo.map") is taken from the
// working folder too (from the folder shown when the working folder has no
// such folder); a bare name, or one beginning "./" or "../", from the
// folder shown.
//
// `owner` is the window the engine's own chooser is drawn over (null: the
// window that has the keyboard, else a window of its own).
//
// The desktop's chooser (zenity) is used when it is installed and a
// desktop is there, unless the owner fills the screen. Where it is not
// installed or does not start, and over a full-screen window, the engine
// draws its own chooser over the owner: the folder's sub-folders and its
// files of the chosen kind, a name field, OK and Cancel (a name without
// an extension is saved with the kind's; an existing file is replaced
// only after a Yes). A chooser that does not start is a log line; when no
// chooser at all can be shown, a box says so and the result is "".
// Without a desktop, or when TKW4_MSGBOX is set, nothing is shown and the
// result is "" as if cancelled, so black-box runs never block. Under an
// input script (TKW4_INPUT_SCRIPT) the engine's own chooser is used and
// driven by the script's dialog statements for it, never waited for. A
// chosen path of 260 bytes or more does not fit the engine's path fields
// and also gives "". A path in the working folder is given relative to it
// (the engine's file names are), any other absolute.
//
// TKW4_FILEDIALOG_ANSWERS="path,path,..." (UTF-8) answers the choosers in
// order instead, with or without a desktop: each chooser takes the next
// entry, an empty entry cancels it, and once the list is used up every
// chooser is cancelled. Answers are counted across the whole process.
std::string ShowFileDialog(FileDialogKind kind, const char* title, const char* filter, const char* initialPath,
                           Window* owner = nullptr);

}  // namespace platform
