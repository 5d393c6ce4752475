#pragma once
// What the application's two dialogs ask for.

#include <string_view>

#include "platform/file_dialogs.hpp"

namespace kdx {

inline constexpr std::string_view PACK_DIALOG_TITLE = "Select KDX Stage Pack (.kdxstage)";
inline constexpr FileTypeFilter PACK_FILE_FILTER = {"KDX Stage Pack", "kdxstage"};
inline constexpr std::string_view GAME_FOLDER_DIALOG_TITLE = "Select Assetto Corsa Rally Folder";

}  // namespace kdx
