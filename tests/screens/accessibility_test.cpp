/*
 * Checks the role, enabled flag and label that each widget-description helper produces, and checks
 * how an AccessibilitySink collects what describe_widget reports. The table test compares each
 * helper's result with hand-written expectations. The sink test runs passes before, during and
 * after the sink's scope, so only the frames in between reach it.
 */
#include "screens/ui/accessibility.hpp"

#include <gtest/gtest.h>

#include "core/trust/catalog_data.hpp"
#include "screens/themed_context.hpp"

namespace kdx {
namespace {

using test::ThemedContext;

// The expected labels are built from tip_link_url() and maker_host(), so these cases follow
// whatever text those functions return.
TEST(Accessibility, DescriptionsNameTheirWidgets) {
  const std::string tip(tip_link_url());
  struct Case {
    WidgetInfo info;
    WidgetRole role;
    bool enabled;
    std::string label;
  } cases[] = {
      {qr_code_widget_info(), WidgetRole::Image, true, "QR code for " + tip},
      {remove_button_widget_info(false, "Col du Bramoset - Winter"), WidgetRole::Button, false,
       "Remove Col du Bramoset - Winter"},
      {remove_button_widget_info(true, "{}"), WidgetRole::Button, true, "Remove {}"},
      {about_button_widget_info(), WidgetRole::Button, true, "About Kestrelon"},
      {add_stage_widget_info(false), WidgetRole::Button, false, "Add stage pack (.kdxstage)"},
      {browse_stages_widget_info(), WidgetRole::Link, true, "Browse community stages on " + std::string(maker_host())},
      {support_link_widget_info(), WidgetRole::Link, true, "Open " + tip + " in browser"},
      {text_widget_info("v1.0 · b25"), WidgetRole::Button, true, "v1.0 · b25"},
  };
  // The label is streamed on the role and enabled checks so that a failure names its case.
  for (const Case& c : cases) {
    EXPECT_EQ(c.info.role, c.role) << c.label;
    EXPECT_EQ(c.info.enabled, c.enabled) << c.label;
    EXPECT_EQ(c.info.label, c.label);
  }
}

// The frame counter makes the first pass describe two widgets and every later pass describe only
// the About button.
TEST(Accessibility, TheSinkHoldsTheWidgetsOfTheLatestFrame) {
  ThemedContext context(200, 100);
  int frame = 0;
  const auto draw = [&] {
    ++frame;
    describe_widget(ImRect(1, 2, 3, 4), about_button_widget_info());
    // This runs only in frame 1, which comes before the sink exists, so the sink must never see
    // it.
    if (frame == 1) describe_widget(ImRect(5, 6, 7, 8), add_stage_widget_info(true));
  };
  context.run_window_pass(draw);  // nothing listens yet: describing costs nothing
  {
    AccessibilitySink sink(context.context());
    context.run_window_pass(draw);
    context.run_window_pass(draw);
    // Two passes each describe one widget, so a size of 1 shows that the sink replaces its list
    // every frame instead of appending to it.
    ASSERT_EQ(sink.widgets().size(), 1u);
    EXPECT_EQ(sink.widgets()[0].info, about_button_widget_info());
    // The rectangle is kept as given: ImRect(1, 2, 3, 4) has Min.x 1 and Max.y 4.
    EXPECT_EQ(sink.widgets()[0].rect.Min.x, 1.0f);
    EXPECT_EQ(sink.widgets()[0].rect.Max.y, 4.0f);
    EXPECT_EQ(sink.find("Add stage pack (.kdxstage)"), nullptr);
  }
  // This passes if a frame that describes widgets after the sink is destroyed still completes.
  context.run_window_pass(draw);  // the sink is gone; the frame goes on without it
  SUCCEED();
}

}  // namespace
}  // namespace kdx
