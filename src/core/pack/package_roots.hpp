#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/menu_card.hpp"

namespace kdx {

// Names that mark console commands, URL launching, process creation, scripting plug-ins, web
// browser and HTTP modules; no package of a stage may carry them.
inline constexpr std::array<std::string_view, 8> FORBIDDEN_SCRIPT_WORDS = {
    "executeconsolecommand", "launchurl",          "fplatformprocess", "createproc",
    "pythonscriptplugin",    "luamachine",         "webbrowser",       "httpmodule",
};

// The lower-case folders below the game's content root ("kdx/<rally>/<stage>/", ...) in which a
// stage's packages may lie, each ending in "/".
std::vector<std::string> stage_package_roots(std::string_view rally_id, std::string_view stage_id,
                                             const MenuCard* card);

}  // namespace kdx
