/*
 * Table-driven tests of the name rules. parse_own_stage_stem splits own stage stems into a rally
 * id and a stage id. The tests also cover the foreign registry reasons, the stage-pack and
 * daily-list predicates, and foreign_pack_label. Each failing case is printed with its stem.
 */
#include "core/manager/mods_names.hpp"

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace kdx {
namespace {

using Ids = std::optional<std::pair<std::string, std::string>>;

TEST(ParseOwnStageStem, SplitsAtTheFirstUnderscoreBetweenPrefixAndSuffix) {
  // Prefix and suffix match in any case, but the ids come back in lower case. The rally id ends at
  // the first underscore after the prefix, and the rest up to "_p" is the stage id. An empty id
  // gives nothing, and so do "registry" and "registry_3", while "registry_4" parses as an ordinary
  // pair.
  const std::pair<const char*, Ids> cases[] = {
      {"zz_kdx_r1_s1_p", Ids{{"r1", "s1"}}},
      {"ZZ_KDX_R1_S1_P", Ids{{"r1", "s1"}}},
      {"zz_kdx_r1_s1_extra_p", Ids{{"r1", "s1_extra"}}},
      {"zz_kdx_a_b_p", Ids{{"a", "b"}}},
      {"zz_kdx_abc_p", std::nullopt},
      {"zz_kdx__s1_p", std::nullopt},
      {"zz_kdx_r1__p", std::nullopt},
      {"zz_kdx_registry_p", std::nullopt},
      {"zz_kdx_registry_3_p", std::nullopt},
      {"zz_kdx_registry_4_p", Ids{{"registry", "4"}}},
      {"zz_kdx_r1_s1", std::nullopt},
      {"zz_kdx_p", std::nullopt},
      {"zz_kdx_", std::nullopt},
      {"zz_kd", std::nullopt},
      {"xx_kdx_r1_s1_p", std::nullopt},
  };
  for (const auto& [stem, ids] : cases) EXPECT_EQ(parse_own_stage_stem(stem), ids) << stem;
}

TEST(ForeignNames, ReasonsStagePacksAndAcrDaily) {
  using Reason = std::optional<std::string>;
  // Stems are given in lower case, yet each reason names its pack in its listed casing. Unknown
  // names that contain "registry" get a generic reason.
  const std::pair<const char*, Reason> reasons[] = {
      {"zz_acrxs_registry_p", "competing menu registry mod (zz_acrxs_registry_P)"},
      {"pakchunk99-morvoregistry_2_p", "competing menu registry mod (pakchunk99-MorvoRegistry_2_P)"},
      {"pakchunk99-wrcgtables_p", "competing menu registry mod (pakchunk99-WrcgTables_P)"},
      {"foo_registry_p", "filename matches unknown registry pack"},
      {"myregistrymod", "filename matches unknown registry pack"},
      {"acrxs_registry_wrcgtables", "competing menu registry mod (zz_acrxs_registry_P)"},
      {"pakchunk50-car_p", std::nullopt},
      {"zz_acrxs_stage1_p", std::nullopt},
  };
  for (const auto& [stem, reason] : reasons) EXPECT_EQ(foreign_registry_reason(stem), reason) << stem;

  for (const char* stem : {"zz_acrxs_stage1_p", "pakchunk99-morvo_forest_p", "pakchunk99-wrcg_x"})
    EXPECT_TRUE(is_foreign_stage_pack_stem(stem)) << stem;
  for (const char* stem : {"zz_acrxs", "pakchunk98-morvo_p", "zz_wrcg_p"}) EXPECT_FALSE(is_foreign_stage_pack_stem(stem)) << stem;

  // The daily-list stem is accepted with or without a number, but not without "_p" or with text
  // after it.
  for (const char* stem : {"zz_acrdaily_stagelist_9_p", "zz_acrdaily_stagelist_p", "zz_acrdaily_stagelist_10_p"})
    EXPECT_TRUE(is_acr_daily_stem(stem)) << stem;
  for (const char* stem : {"zz_acrdaily_stagelist", "zz_acrdaily_stagelist_9_px", "zz_acrdaily_p"})
    EXPECT_FALSE(is_acr_daily_stem(stem)) << stem;
}

TEST(ForeignPackLabel, FirstMatchOnTheLowerStemNamesTheListedStem) {
  const std::pair<const char*, const char*> cases[] = {
      {"pakchunk99-MorvoRegistry_2_P", "Morvo Registry (pakchunk99-MorvoRegistry_2_P)"},
      {"pakchunk99-Morvo_Forest_P", "Morvo Stage Pack (pakchunk99-Morvo_Forest_P)"},
      {"zz_ACRXS_Registry_P", "ACR XS Registry (zz_ACRXS_Registry_P)"},
      {"zz_acrxs_stage1_P", "ACR XS Stage (zz_acrxs_stage1_P)"},
      {"pakchunk99-WrcgTables_P", "WRCG Tables (pakchunk99-WrcgTables_P)"},
      {"pakchunk99-WRCG_Kenya_P", "WRCG Stage Pack (pakchunk99-WRCG_Kenya_P)"},
      {"pakchunk50-Car_P", "pakchunk50-Car_P"},
      {"{}", "{}"},
  };
  // The lower-case stem is passed next to the original. Matching uses the lower form, the label
  // shows the original casing, and a stem with no match is returned unchanged.
  for (const auto& [stem, label] : cases) {
    EXPECT_EQ(foreign_pack_label(stem, ascii_lowercase(stem)), label);
  }
}

}  // namespace
}  // namespace kdx
