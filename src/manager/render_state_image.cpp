/*
 * Draws the render-only application object once into an RGBA image. The app's texture uploader is
 * swapped for the headless context's uploader while the passes run, then put back before the
 * pixels are returned.
 */
#include "manager/render_state_image.hpp"

#include "screens/headless/headless_context.hpp"
#include "screens/ui/theme.hpp"
#include "screens/ui/window.hpp"

namespace kdx {

namespace {

// Where the About box of a rendered state says the settings and logs are; never touched.
constexpr const char* kRenderDataFolder = "/home/player/.local/share/Kestrelon";

}  // namespace

ManagerApp make_render_object(AppState state) {
  ManagerApp app;
  app.state = std::move(state);
  app.render_only = true;
  app.services.data_dir = kRenderDataFolder;
  return app;
}

RgbaImage render_state_image(ManagerApp& app, std::uint32_t width, std::uint32_t height, ImFontAtlas* shared_atlas) {
  HeadlessContext context(width, height, shared_atlas);
  setup_theme_and_fonts(context.context());
  ScreensDrawer drawer(context.context());
  // Textures uploaded during the passes go to the headless context. The app's previous uploader is
  // restored afterwards.
  TextureUploader* const previous_uploader = app.services.textures;
  app.services.textures = &context.textures();
  const FrameInput no_input;
  for (int pass = 0; pass < 2; ++pass) context.run_pass([&] { app.update(no_input, drawer); });
  app.services.textures = previous_uploader;
  return context.rasterise();
}

}  // namespace kdx
