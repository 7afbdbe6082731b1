// core_edition_en.cpp -- the English edition's texts (the program tkw4-en).
// The fields are described in core_edition.h.

#include "core/core_edition.h"

namespace core {

const EditionTexts kEdition = {
    .language = "English",

    .startupDialog = 102,
    .startupCaption = "Tarnwick Startup Menu [Ver,4.22]",
    .stereoTypes = {"No Selection", "3D Vision", "3D-Ostra(Anaglyph 3D)", "3D-Ostra(Stereoscopic)", "OculusVR"},
    .smallestDisplay = "less than 15 inches",
    .displayInches = "%2d inches",

    .backToEditorHint = "\n\nPress [F12] to return.",
    .compileErrorHint = "\n\nPlease report [CompileError.txt] to the software developer.",
    .runtimeErrorHint = "\n\nPlease report [RuntimeError.txt] to the software developer.",

    .windowFace = "Arial",
};

}  // namespace core
