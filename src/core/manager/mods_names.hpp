#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kdx {

// The names the scan of ~mods sorts files by. Each takes a stem already lower-cased (ASCII).

// (rally id, stage id), lower-cased, of the program's own stage files, zz_kdx_<rally_id>_<stage_id>_P; the
// split is at the first underscore after the prefix, so further underscores stay in the stage id.
std::optional<std::pair<std::string, std::string>> parse_own_stage_stem(std::string_view stem);

// True for the stage list of ACR Daily: zz_acrdaily_stagelist..._p.
bool is_acr_daily_stem(std::string_view stem);

// Why a foreign container competes with the merged menu registry, judged by its stem alone.
std::optional<std::string> foreign_registry_reason(std::string_view stem);

// True for the stage packs of the known other authors (ACR XS, Morvo, WRCG).
bool is_foreign_stage_pack_stem(std::string_view stem);

// The label a foreign pack is shown under; `stem` is the stem as listed, `lower_stem` its lower case.
std::string foreign_pack_label(std::string_view stem, std::string_view lower_stem);

// True for the files of the program's own merged registry container.
bool is_own_registry_stem(std::string_view stem);

// True for the legacy single-stage VI5 files, whatever their extension (parked ones included).
bool is_legacy_file_name(std::string_view lower_name);

// True for the temporaries and backups that atomic writes leave behind when interrupted.
bool is_leftover_file_name(std::string_view lower_name);

}  // namespace kdx
