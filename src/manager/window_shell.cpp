#include "manager/window_shell.hpp"

#include <mutex>
#include <string_view>
#include <utility>

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <fmt/format.h>

#include "base/path_text.hpp"
#include "manager/gl_textures.hpp"
#include "manager/window_icon.hpp"
#include "screens/headless/rasteriser.hpp"

namespace kdx {

namespace {

// GLFW's description of its last failure on this thread, after `what`.
std::string glfw_failure(std::string_view what) {
  const char* description = nullptr;
  glfwGetError(&description);
  if (description == nullptr) return std::string(what);
  return fmt::format("{}: {}", what, description);
}

// The window system from glfwInit to glfwTerminate. Wakers that outlive it (a detached worker may
// still send after the window closed) find it closed and do nothing.
class WindowSystem {
 public:
  struct WakeGate {
    std::mutex mutex;
    bool open = true;
  };

  WindowSystem() : started_(glfwInit() == GLFW_TRUE) {}
  ~WindowSystem() {
    {
      std::lock_guard lock(gate_->mutex);
      gate_->open = false;
    }
    if (started_) glfwTerminate();
  }
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  bool started() const { return started_; }

  // Wakes the loop's wait for events from any thread.
  std::function<void()> repaint_waker() const {
    return [gate = gate_] {
      std::lock_guard lock(gate->mutex);
      if (gate->open) glfwPostEmptyEvent();
    };
  }

 private:
  bool started_;
  std::shared_ptr<WakeGate> gate_ = std::make_shared<WakeGate>();
};

struct WindowDeleter {
  void operator()(GLFWwindow* window) const { glfwDestroyWindow(window); }
};
using WindowPtr = std::unique_ptr<GLFWwindow, WindowDeleter>;

WindowPtr create_main_window() {
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, WINDOW_TITLE);
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, WINDOW_TITLE);
  WindowPtr window(glfwCreateWindow(WINDOW_INNER_WIDTH, WINDOW_INNER_HEIGHT, WINDOW_TITLE, nullptr, nullptr));
  if (!window) return nullptr;
  glfwSetWindowSizeLimits(window.get(), WINDOW_MIN_INNER_WIDTH, WINDOW_MIN_INNER_HEIGHT, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  return window;
}

// The GUI context with both back ends on the window, torn down in reverse order.
class GuiBackends {
 public:
  explicit GuiBackends(GLFWwindow* window) : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    glfw_ = ImGui_ImplGlfw_InitForOpenGL(window, true);
    opengl_ = glfw_ && ImGui_ImplOpenGL3_Init("#version 150");
  }
  ~GuiBackends() {
    if (opengl_) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(context_);
  }
  GuiBackends(const GuiBackends&) = delete;
  GuiBackends& operator=(const GuiBackends&) = delete;

  bool ready() const { return glfw_ && opengl_; }
  ImGuiContext* context() const { return context_; }

 private:
  ImGuiContext* context_;
  bool glfw_ = false;
  bool opengl_ = false;
};

FrameInput& input_of(GLFWwindow* window) { return *static_cast<FrameInput*>(glfwGetWindowUserPointer(window)); }

void on_drop(GLFWwindow* window, int count, const char** paths) {
  auto& input = input_of(window);
  for (int i = 0; i < count; ++i) input.dropped.push_back(DroppedFile{path_from_utf8(paths[i])});  // GLFW names files in UTF-8
}

// Takes the four command keys for the application; every other key goes to the GUI.
void on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
  auto& keys = input_of(window).keys;
  const bool pressed = action == GLFW_PRESS;
  switch (key) {
    case GLFW_KEY_ESCAPE:
      keys.escape |= pressed;
      return;
    case GLFW_KEY_F5:
      keys.refresh |= pressed;
      return;
    case GLFW_KEY_DELETE:
      keys.remove_stage |= pressed;
      return;
    case GLFW_KEY_O:
      if ((mods & GLFW_MOD_CONTROL) != 0 && action != GLFW_RELEASE) {
        keys.open_pack |= pressed;
        return;
      }
      break;
    default:
      break;
  }
  ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

// Waits for input unless the application or the GUI wants frames now; true when it waited. After
// any wake two frames are drawn, so a layout that settles in its second frame is shown settled.
bool wait_for_work(const FrameResult& demand, int frames_since_wake) {
  if (demand.repaint || demand.repaint_now || frames_since_wake < 2) {
    glfwPollEvents();
    return false;
  }
  if (ImGui::GetIO().WantTextInput) {
    glfwWaitEventsTimeout(0.5);  // the text cursor blinks
  } else {
    glfwWaitEvents();
  }
  return true;
}

void draw_frame(GLFWwindow* window, WindowApplication& app, GlTextureUploader& textures, GlFontTexture& fonts,
                FrameInput& input, FrameResult& demand) {
  ImGui_ImplOpenGL3_NewFrame();
  // The back end's own font texture has no alpha curve; the window draws text with the corrected one.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  fonts.update(*ImGui::GetIO().Fonts);
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  demand = app.frame(input);
  input = FrameInput{};
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(RENDER_CLEAR_COLOR[0] / 255.0f, RENDER_CLEAR_COLOR[1] / 255.0f, RENDER_CLEAR_COLOR[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(window);
  // Textures the application let go of while building this frame were still named in it.
  textures.free_released();
}

}  // namespace

tl::expected<void, std::string> run_window_shell(const ApplicationCreator& make_app) {
  WindowSystem system;
  if (!system.started()) return tl::unexpected(glfw_failure("the window system could not start"));
  WindowPtr window = create_main_window();
  if (!window) return tl::unexpected(glfw_failure("the window could not be created"));
  set_window_icon(window.get());
  glfwMakeContextCurrent(window.get());
  glfwSwapInterval(1);

  GuiBackends gui(window.get());
  if (!gui.ready()) return tl::unexpected(std::string("the OpenGL drawing could not start"));
  FrameInput input;
  glfwSetWindowUserPointer(window.get(), &input);
  glfwSetKeyCallback(window.get(), on_key);
  glfwSetDropCallback(window.get(), on_drop);

  GlTextureUploader textures;
  GlFontTexture fonts;
  auto app = make_app(WindowServices{gui.context(), &textures, system.repaint_waker()});
  if (!app) return tl::unexpected(std::move(app.error()));

  FrameResult demand;
  int frames_since_wake = 0;
  while (!glfwWindowShouldClose(window.get())) {
    if (wait_for_work(demand, frames_since_wake)) frames_since_wake = 0;
    draw_frame(window.get(), **app, textures, fonts, input, demand);
    ++frames_since_wake;
  }
  return {};
}

}  // namespace kdx
