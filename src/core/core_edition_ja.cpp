// core_edition_ja.cpp -- the Japanese edition's texts (the program tkw4).
// The fields are described in core_edition.h.

#include "core/core_edition.h"

namespace core {

const EditionTexts kEdition = {
    .language = "Japanese",

    .startupDialog = 101,
    .startupCaption = "Tarnwick起動設定 [Ver,4.22]",
    .stereoTypes = {"立体映像無効", "3D Vision", "3D-Ostra(ｱﾅｸﾞﾘﾌ)", "3D-Ostra(左右分割)", "OculusVR"},
    .smallestDisplay = "15ｲﾝﾁ以下",
    .displayInches = "%2dｲﾝﾁ",

    .backToEditorHint = "\n\nF12キーで戻ります。",
    .compileErrorHint = "\n\n[CompileError.txt]の内容を製作者に報告してください。",
    .runtimeErrorHint = "\n\n[RuntimeError.txt]の内容を製作者に報告してください。",

    .windowFace = "ＭＳ Ｐ明朝",
};

}  // namespace core
