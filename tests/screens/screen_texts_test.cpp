// The texts and measures the stage cards and the action preview derive from their records.

#include <gtest/gtest.h>

#include "screens/ui/action_preview.hpp"
#include "screens/ui/stage_card.hpp"

namespace kdx {
namespace {

// A missing label, or one of only white space (including a no-break space), yields the build
// number alone. Otherwise the trimmed label is joined with " · ". A "v" is prepended unless the
// label already starts with "v" or "V". For example, " 1.2 " trims to "1.2" and becomes "v1.2 ·
// b18-20261120-0930".
TEST(StageVersionText, TrimsTheLabelAndPutsOneVInFront) {
  const struct {
    std::optional<std::string> label;
    std::string text;
  } cases[] = {
      {std::nullopt, "b18-20261120-0930"},
      {"  \xC2\xA0 ", "b18-20261120-0930"},
      {" 1.2 ", "v1.2 · b18-20261120-0930"},
      {"v1.2", "v1.2 · b18-20261120-0930"},
      {"V2 beta ", "V2 beta · b18-20261120-0930"},
  };
  for (const auto& c : cases) {
    // Only the build number and label are set, so no other field can change the text.
    const StageRow row{.build_number = "b18-20261120-0930", .display_label = c.label};
    EXPECT_EQ(stage_version_text(row), c.text) << c.label.value_or("(none)");
  }
}

// The texture name is "stage_" plus the stage id, and the title joins rally and stage with an em
// dash. The image is compared as the same SharedBytes value that went in.
TEST(StageContactSheetView, CarriesKeyTitleApprovalAndTheSameBytes) {
  const SharedBytes image(std::vector<std::uint8_t>{1, 2, 3});
  const StageRow row{.stage_id = "vi5morvaze", .rally_name = "Rally Norte", .stage_name = "Vargas",
                     .art_approved_by = "Brightpine", .contact_sheet_jpeg = image};
  const ContactSheetView view = stage_contact_sheet_view(row);
  EXPECT_EQ(view.texture_name, "stage_vi5morvaze");
  EXPECT_EQ(view.title, "Rally Norte — Vargas");
  EXPECT_EQ(view.caption, "Approved by Brightpine") << "no dot without a date";
  EXPECT_EQ(view.image_bytes, image);
  EXPECT_EQ(approval_text("Brightpine", "2026-11-20"), "Approved by Brightpine · 2026-11-20");
}

// 5000 bytes prints as "5.0 KB", and so does 4999. The shortfall line therefore names the exact 1
// B missing, and "After" is free minus required: 5000 − 5000 = 0 B.
TEST(ActionPreviewTexts, DiskSpaceAtTheBoundary) {
  EXPECT_EQ(disk_space_text(5000, 5000, "C:"), "DISK SPACE  •  Required: 5.0 KB  •  Free on C:: 5.0 KB  •  After: 0 B")
      << "equal is enough";
  EXPECT_EQ(disk_space_text(5000, 4999, "C:"),
            "NOT ENOUGH SPACE ON C: — Need 5.0 KB, only 5.0 KB free. Free at least 1 B to continue.");
}

// The tone lookup is exact and case-sensitive, and unmatched text falls back to Info. Widths are a
// 68-point height times the aspect ratio, clamped. 30/100 = 0.3 is raised to 0.5, giving 34. A
// ratio of 4 would give 272, but it is capped at 148. A zero height falls back to 16:9.
TEST(ActionPreviewTexts, FileActionTonesAndPreviewWidths) {
  EXPECT_EQ(file_action_tone("ADD"), BadgeTone::Info);
  EXPECT_EQ(file_action_tone("REPLACE"), BadgeTone::Warn);
  EXPECT_EQ(file_action_tone("REBUILD"), BadgeTone::Warn);
  EXPECT_EQ(file_action_tone("DELETE"), BadgeTone::Error);
  EXPECT_EQ(file_action_tone("delete"), BadgeTone::Info) << "only the exact texts are toned";
  EXPECT_FLOAT_EQ(contact_sheet_preview_width(400, 100), 148.0f) << "ratio 4 is capped";
  EXPECT_FLOAT_EQ(contact_sheet_preview_width(30, 100), 34.0f) << "ratio 0.3 is raised to 0.5";
  EXPECT_FLOAT_EQ(contact_sheet_preview_width(160, 90), 68.0f * 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(contact_sheet_preview_width(100, 0), 68.0f * 16.0f / 9.0f);
}

// Official and catalog statuses put their proof first and then the sandbox count. Community and
// unsigned statuses put an upper-case sandbox line first, then say why the source is unverified.
// The count is printed as-is, even "1 packages".
TEST(ActionPreviewTexts, VerificationDetailPerStatus) {
  EXPECT_EQ(verification_detail_text(OfficialVerified{"Brightpine", "ab12"}, 4),
            "Ed25519 signed by Brightpine (key ab12) • Sandbox checked (4 packages).");
  EXPECT_EQ(verification_detail_text(CatalogVerified{"Vargas", "Tellune", "2026-11-20T10:00:00Z"}, 2),
            "SHA-256 matched official TrustCatalog (2026-11-20T10:00:00Z, maker: Tellune) • Sandbox checked (2 packages).");
  EXPECT_EQ(verification_detail_text(CommunitySigned{"Someone", "cd34"}, 1),
            "SANDBOX CHECKED (.pak/.utoc/.ucas, 1 packages) · UNVERIFIED SOURCE (signed by unrecognized key cd34).");
  EXPECT_EQ(verification_detail_text(Unsigned{}, 3),
            "SANDBOX CHECKED (.pak/.utoc/.ucas, 3 packages) · UNVERIFIED SOURCE (no official signature or catalog entry).");
}

}  // namespace
}  // namespace kdx
