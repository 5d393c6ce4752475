/*
 * Turns the fixture list into PNG files through a caller-supplied renderer. Each fixture is drawn
 * at the default size, then at any extra sizes listed for its name. Each image is written before
 * the next render starts. The run ends at the first failure to create the folder or write a file,
 * with a message naming the path.
 */
#include "manager/render_states.hpp"

#include <array>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "manager/render_fixtures.hpp"
#include "manager/render_state_image.hpp"
#include "screens/headless/png_writer.hpp"

namespace kdx {

namespace {

// Ties a fixture name to its extra sizes. The span views one of the constexpr arrays below, which
// live for the whole program.
struct ExtraSizes {
  std::string_view name;
  std::span<const RenderSize> sizes;
};

constexpr std::array<RenderSize, 2> kActionPreviewSizes{{{1180, 680}, {1024, 640}}};
constexpr std::array<RenderSize, 1> kSecurityAndForeignSizes{{{1180, 680}}};
constexpr std::array<RenderSize, 6> kLongTitleSizes{
    {{900, 800}, {1185, 800}, {1600, 800}, {1920, 800}, {1185, 600}, {860, 580}}};

// Names must match fixture names exactly. A name with no entry, or a misspelled one, silently gets
// no extra sizes.
constexpr std::array<ExtraSizes, 3> kExtraSizes{{
    {"07_action_preview", kActionPreviewSizes},
    {"19_v3_security_and_foreign", kSecurityAndForeignSizes},
    {"21_layout_long_title", kLongTitleSizes},
}};

tl::expected<void, std::string> write_image(const std::filesystem::path& path, const RgbaImage& image) {
  auto written = write_png_file(path, image);
  if (!written) return tl::unexpected(fmt::format("could not write {}: {}", path_to_utf8(path), written.error()));
  return {};
}

}  // namespace

std::span<const RenderSize> extra_render_sizes(std::string_view name) {
  for (const auto& entry : kExtraSizes)
    if (entry.name == name) return entry.sizes;
  return {};
}

tl::expected<std::vector<std::filesystem::path>, std::string> run_render_states(const std::filesystem::path& folder,
                                                                                const StateRenderer& render) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return tl::unexpected(fmt::format("could not create the folder {}: {}", path_to_utf8(folder), error.message()));

  std::vector<std::filesystem::path> written;
  for (auto& fixture : build_render_fixtures()) {
    const auto extra = extra_render_sizes(fixture.name);
    // The default size always comes first. For 07_action_preview the files are
    // 07_action_preview.png, then 07_action_preview_1180x680.png and
    // 07_action_preview_1024x640.png.
    std::vector<std::pair<std::string, RenderSize>> renders{{fmt::format("{}.png", fixture.name), DEFAULT_RENDER_SIZE}};
    for (const auto& size : extra)
      renders.emplace_back(fmt::format("{}_{}x{}.png", fixture.name, size.width, size.height), size);
    for (std::size_t i = 0; i < renders.size(); ++i) {
      const bool last = i + 1 == renders.size();
      // Every render starts from the state as built; the last one may take the fixture's own.
      const RgbaImage image = render(last ? std::move(fixture.state) : fixture.state, renders[i].second);
      auto path = folder / renders[i].first;
      if (auto ok = write_image(path, image); !ok) return tl::unexpected(std::move(ok.error()));
      written.push_back(std::move(path));
    }
  }
  return written;
}

tl::expected<std::vector<std::filesystem::path>, std::string> render_all_states(const std::filesystem::path& folder) {
  // The atlas is declared outside the lambda, so it outlives every render that borrows it, as
  // render_state_image requires.
  ImFontAtlas atlas;
  return run_render_states(folder, [&](AppState state, RenderSize size) {
    ManagerApp app = make_render_object(std::move(state));
    return render_state_image(app, size.width, size.height, &atlas);
  });
}

}  // namespace kdx
