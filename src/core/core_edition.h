// core_edition.h -- the texts in which the two language editions differ:
// one record, one table per edition
//
// The engine is built once and linked twice: `tkw4` with the Japanese table
// (core_edition_ja.cpp, library tkw4_edition_ja) and `tkw4-en` with the
// English one (core_edition_en.cpp, tkw4_edition_en). Every other object is
// the same in both programs, so nothing else in the code depends on the
// edition: a text that differs between them is a field here, read through
// `kEdition`. A program chooses its table by its CMake property
// TKW4_EDITION (src/CMakeLists.txt); without one it gets the Japanese table.
//
// What stays out of this table: the script compiler's, the packages', the
// editor's, the network's and the system calls' texts, which are Japanese in
// both editions, and the start-up dialog's own control texts, which are
// those of its resource (resources/ui_resources.txt, 101 and 102).
//
// Adding a text that differs:
//   1. a field below, in the group of the place that shows it, with a
//      comment saying where it is shown and how it is used (a format's
//      arguments);
//   2. its value in core_edition_ja.cpp and in core_edition_en.cpp, one line
//      each (a table that leaves a field out does not build);
//   3. the reader shows `core::Sjis(core::kEdition.field)`, and a test of
//      the text takes its expected value from `core::kEdition` and carries
//      "Edition" in its name, so that the English test programs run it too
//      (tests/CMakeLists.txt).
#pragma once

namespace core {

// The rows of the start-up dialog's stereo list, one per SCREEN.STEREO_TYPE.
constexpr int kStereoTypeCount = 5;

// Texts are UTF-8 as written, converted to the engine's Shift-JIS by
// core::Sjis where they are shown (English texts are the same either way);
// each points to a literal that lives as long as the program.
struct EditionTexts {
  // Script calls: the answer of get_language.
  const char* language;

  // The start-up dialog: the resource shown, the caption it is given, the
  // rows of its stereo list (1016) by stereo type, and of its display sizes
  // (1017) the first row and the format of the others ("%2d": 16 to 120).
  int startupDialog;
  const char* startupCaption;
  const char* stereoTypes[kStereoTypeCount];
  const char* smallestDisplay;
  const char* displayInches;

  // Error windows: the line added below a compile or run-time error, in
  // edit mode (the way back to the editor) or else (the file to send the
  // game's maker).
  const char* backToEditorHint;
  const char* compileErrorHint;
  const char* runtimeErrorHint;

  // Message windows: the default face of their main and sub texts.
  const char* windowFace;
};

// The table of the program's edition (defined in the edition's library).
extern const EditionTexts kEdition;

}  // namespace core
