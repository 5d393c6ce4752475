/*
 * Builds the window-mode application. make_app returns a creator that captures the command line.
 * ManagerWindowApp adapts the started ManagerApp to the shell, calling its update on each frame
 * with a drawer bound to the shell's GUI context.
 */
#include "manager/main_window.hpp"

#include "app/state/manager_app.hpp"
#include "manager/self_check.hpp"
#include "screens/ui/theme.hpp"
#include "screens/ui/window.hpp"

namespace kdx {

namespace {

// The application object as the window drives it: its per-frame update with the screens' drawer.
class ManagerWindowApp final : public WindowApplication {
 public:
  ManagerWindowApp(ManagerApp app, ImGuiContext* gui) : app_(std::move(app)), drawer_(gui) {}
  FrameResult frame(const FrameInput& input) override { return app_.update(input, drawer_); }

 private:
  ManagerApp app_;
  ScreensDrawer drawer_;
};

}  // namespace

ApplicationCreator make_app(std::vector<std::string> args) {
  return [args = std::move(args)](const WindowServices& window)
             -> tl::expected<std::unique_ptr<WindowApplication>, std::string> {
    setup_theme_and_fonts(window.gui);
    AppServices services = default_app_services();
    services.textures = window.textures;
    StartOptions options;
    // The integrity self-check runs here, once per creation, and its outcome goes into the start
    // options.
    options.self_check = run_integrity_self_check();
    options.repaint_waker = window.repaint_waker;
    auto app = ManagerApp::create(args, std::move(services), std::move(options));
    // A failed start hands the application's error text back to the shell instead of a window
    // application.
    if (!app) return tl::unexpected(std::move(app.error()));
    return std::make_unique<ManagerWindowApp>(std::move(*app), window.gui);
  };
}

}  // namespace kdx
