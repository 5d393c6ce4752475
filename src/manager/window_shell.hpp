#pragma once

// The main window: a GLFW 3 window with an OpenGL context, drawn by Dear ImGui's GLFW and OpenGL 3
// back ends. The shell owns the window, the GUI context and the textures; the application draws
// one frame at a time from what the shell collected.

#include <functional>
#include <memory>
#include <string>

#include <imgui.h>
#include <tl/expected.hpp>

#include "app/frame.hpp"
#include "app/texture.hpp"

namespace kdx {

inline constexpr const char* WINDOW_TITLE = "Kestrelon";
inline constexpr int WINDOW_INNER_WIDTH = 1080;
inline constexpr int WINDOW_INNER_HEIGHT = 700;
inline constexpr int WINDOW_MIN_INNER_WIDTH = 860;
inline constexpr int WINDOW_MIN_INNER_HEIGHT = 580;

// The shell's side of the application: called once per frame between the GUI's new frame and its
// render, on the main thread.
class WindowApplication {
 public:
  virtual ~WindowApplication() = default;
  // `input` holds the files dropped and the command keys pressed since the last frame; the four
  // command keys are taken out of the GUI's input, so no widget sees them.
  virtual FrameResult frame(const FrameInput& input) = 0;
};

// What the application creator gets: the GUI context (current while it runs), the uploader of the
// window's textures, and a waker that any thread may call to have a frame drawn.
struct WindowServices {
  ImGuiContext* gui = nullptr;
  TextureUploader* textures = nullptr;
  std::function<void()> repaint_waker;
};

using ApplicationCreator =
    std::function<tl::expected<std::unique_ptr<WindowApplication>, std::string>(const WindowServices& services)>;

// Opens the window, calls `make_app` once before the first frame and runs frames until the window
// is closed. Fails with a description when the window system, the window, its OpenGL context or the
// application cannot be made. Nothing of the window is saved or read back.
tl::expected<void, std::string> run_window_shell(const ApplicationCreator& make_app);

}  // namespace kdx
