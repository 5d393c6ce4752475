// The real window under a virtual X display with Mesa's software OpenGL. Skipped where no Xvfb can
// be started.

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_opengl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/state/manager_app.hpp"
#include "app/state/placeholder_art.hpp"
#include "manager/gl_textures.hpp"
#include "manager/render_fixtures.hpp"
#include "manager/render_state_image.hpp"
#include "manager/window_shell.hpp"
#include "screens/ui/theme.hpp"
#include "screens/ui/window.hpp"
#include "support/game_fixture.hpp"
#include "support/pack_builder.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

#ifdef _WIN32
// Windows' opengl32 exports only OpenGL 1.1: the framebuffer functions come from the current context.
#define KDX_GL3_FUNCTIONS(X)                                                                          \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                      \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                                \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                        \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                      \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                                    \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                                    \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                              \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)
namespace kdx_gl3 {
#define KDX_DECLARE(type, name) type name = nullptr;
KDX_GL3_FUNCTIONS(KDX_DECLARE)
#undef KDX_DECLARE
void load() {
#define KDX_LOAD(type, name) name = reinterpret_cast<type>(glfwGetProcAddress(#name));
  KDX_GL3_FUNCTIONS(KDX_LOAD)
#undef KDX_LOAD
}
}  // namespace kdx_gl3
#define glGenFramebuffers kdx_gl3::glGenFramebuffers
#define glBindFramebuffer kdx_gl3::glBindFramebuffer
#define glDeleteFramebuffers kdx_gl3::glDeleteFramebuffers
#define glCheckFramebufferStatus kdx_gl3::glCheckFramebufferStatus
#define glFramebufferRenderbuffer kdx_gl3::glFramebufferRenderbuffer
#define glGenRenderbuffers kdx_gl3::glGenRenderbuffers
#define glBindRenderbuffer kdx_gl3::glBindRenderbuffer
#define glDeleteRenderbuffers kdx_gl3::glDeleteRenderbuffers
#define glRenderbufferStorage kdx_gl3::glRenderbufferStorage
#endif

namespace kdx {
namespace {

// One virtual display for every test here: a test may leave the window system up (see
// OffscreenGl), connected to the display until the process ends.
const test::VirtualDisplay& virtual_display() {
  static const test::VirtualDisplay display;
  return display;
}

struct FrameRecord {
  int frames = 0;
  int width = 0;
  int height = 0;
};

// Closes the window after its third frame; the frame after the second comes only from the waker,
// which another thread calls while the loop waits for input.
class WakingApp final : public WindowApplication {
 public:
  WakingApp(const WindowServices& services, FrameRecord& record) : services_(services), record_(record) {}
  ~WakingApp() override {
    if (waker_thread_.joinable()) waker_thread_.join();
  }
  FrameResult frame(const FrameInput&) override {
    ++record_.frames;
    GLFWwindow* window = glfwGetCurrentContext();
    glfwGetWindowSize(window, &record_.width, &record_.height);
    if (record_.frames == 2) {
      waker_thread_ = std::thread([waker = services_.repaint_waker] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        waker();
      });
    }
    if (record_.frames == 3) glfwSetWindowShouldClose(window, GLFW_TRUE);
    return {};
  }

 private:
  WindowServices services_;
  FrameRecord& record_;
  std::thread waker_thread_;
};

TEST(Window, OpensAtItsSizeWithoutAnIniFileAndWakesFromAnotherThread) {
  if (!virtual_display().started()) GTEST_SKIP() << "no virtual X display (Xvfb) could be started";
  FrameRecord record;
  bool ini_file = true;
  bool keyboard_navigation = false;
  bool has_uploader = false;
  const auto started = std::chrono::steady_clock::now();
  auto shown = run_window_shell([&](const WindowServices& services)
                                    -> tl::expected<std::unique_ptr<WindowApplication>, std::string> {
    ini_file = ImGui::GetIO().IniFilename != nullptr;
    keyboard_navigation = (ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard) != 0;
    has_uploader = services.textures != nullptr && services.gui == ImGui::GetCurrentContext();
    setup_theme_and_fonts(services.gui);
    return std::make_unique<WakingApp>(services, record);
  });
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(record.frames, 3);
  EXPECT_EQ(record.width, WINDOW_INNER_WIDTH);
  EXPECT_EQ(record.height, WINDOW_INNER_HEIGHT);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
  EXPECT_FALSE(ini_file);
  EXPECT_TRUE(keyboard_navigation);
  EXPECT_TRUE(has_uploader);
}

// A hidden window whose OpenGL context draws into a framebuffer of its own. The window system stays
// up until the process ends: Mesa's software driver, unloaded by glfwTerminate after a framebuffer
// was read, leaves a few bytes behind that the leak checker would report.
class OffscreenGl {
 public:
  OffscreenGl(std::uint32_t width, std::uint32_t height) : width_(width), height_(height) {
    if (glfwInit() != GLFW_TRUE) return;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    window_ = glfwCreateWindow(64, 64, "Kestrelon", nullptr, nullptr);
    if (!window_) return;
    glfwMakeContextCurrent(window_);
#ifdef _WIN32
    kdx_gl3::load();
#endif
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &colour_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
    ready_ = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~OffscreenGl() {
    if (window_) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glBindRenderbuffer(GL_RENDERBUFFER, 0);
      glDeleteFramebuffers(1, &framebuffer_);
      glDeleteRenderbuffers(1, &colour_);
      glfwDestroyWindow(window_);
    }
  }
  OffscreenGl(const OffscreenGl&) = delete;
  OffscreenGl& operator=(const OffscreenGl&) = delete;

  bool ready() const { return ready_; }

  // Clears the framebuffer as the window does, draws `data` through the OpenGL 3 back end and
  // reads the pixels back, top row first.
  RgbaImage draw(ImDrawData* data) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_));
    glClearColor(RENDER_CLEAR_COLOR[0] / 255.0f, RENDER_CLEAR_COLOR[1] / 255.0f, RENDER_CLEAR_COLOR[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glFinish();
    RgbaImage image{width_, height_, std::vector<std::uint8_t>(std::size_t{width_} * height_ * 4)};
    std::vector<std::uint8_t> rows(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(width_), static_cast<GLsizei>(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                 rows.data());
    const std::size_t stride = std::size_t{width_} * 4;
    for (std::uint32_t y = 0; y < height_; ++y)
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>((height_ - 1 - y) * stride), stride,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y * stride));
    return image;
  }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
  GLFWwindow* window_ = nullptr;
  GLuint framebuffer_ = 0;
  GLuint colour_ = 0;
  bool ready_ = false;
};

// The window's way of drawing on `gl`: the theme on a fresh GUI context, the corrected font
// texture and the window's texture uploader. A frame is built by the per-frame update, then drawn
// by OpenGL, after which the textures released while it was built are freed, as the window does.
class WindowPath {
 public:
  WindowPath(OffscreenGl& gl, std::uint32_t width, std::uint32_t height) : gl_(gl), context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;  // no GLFW back end here
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    ImGui_ImplOpenGL3_Init("#version 150");
    setup_theme_and_fonts(context_);
    parts_.emplace(context_);
  }
  ~WindowPath() {
    parts_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext(context_);
  }
  WindowPath(const WindowPath&) = delete;
  WindowPath& operator=(const WindowPath&) = delete;

  TextureUploader& textures() { return parts_->textures; }

  void build(ManagerApp& app, const FrameInput& input = {}) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    parts_->fonts.update(*ImGui::GetIO().Fonts);
    ImGui::NewFrame();
    app.update(input, parts_->drawer);
    ImGui::Render();
  }

  RgbaImage draw() {
    RgbaImage image = gl_.draw(ImGui::GetDrawData());
    parts_->textures.free_released();
    return image;
  }

 private:
  // What draws on the GUI context, made after it and gone before it.
  struct Parts {
    explicit Parts(ImGuiContext* context) : drawer(context) {}
    GlTextureUploader textures;
    GlFontTexture fonts;
    ScreensDrawer drawer;
  };
  OffscreenGl& gl_;
  ImGuiContext* context_;
  std::optional<Parts> parts_;
};

// `app` drawn as the window draws it, in two frames; the image of the second.
RgbaImage draw_through_window_path(OffscreenGl& gl, ManagerApp& app, std::uint32_t width, std::uint32_t height) {
  WindowPath window(gl, width, height);
  app.services.textures = &window.textures();
  window.build(app);
  window.draw();
  window.build(app);
  RgbaImage image = window.draw();
  app.services.textures = nullptr;
  return image;
}

// The texture names of the current OpenGL context that name a texture.
int live_textures() {
  int live = 0;
  for (GLuint name = 1; name <= 0xFFFF; ++name) live += glIsTexture(name) == GL_TRUE;
  return live;
}

TEST(Window, ClosedPreviewsGiveTheirContactSheetTexturesBack) {
  if (!virtual_display().started()) GTEST_SKIP() << "no virtual X display (Xvfb) could be started";
  OffscreenGl gl(WINDOW_INNER_WIDTH, WINDOW_INNER_HEIGHT);
  ASSERT_TRUE(gl.ready()) << "no OpenGL 3.2 context with a framebuffer on the virtual display";
  test::FakeGame game(false);
  test::TempDir scratch;
  const auto pack = scratch / "s.kdxstage";
  test::TestPack with_sheet = test::test_pack("r", "s");
  with_sheet.add_art_approval(make_placeholder_art_jpeg());
  with_sheet.write(pack);

  WindowPath window(gl, WINDOW_INNER_WIDTH, WINDOW_INNER_HEIGHT);
  ManagerApp app;
  app.state = AppState::initial();
  app.state.screen = Screen::Stages{};
  app.state.game_root = game.manager().paks_dir.parent_path().parent_path().parent_path();
  app.services.data_dir = game.manager().data_dir;
  app.services.install.game_running = [] { return std::optional<std::string>(); };
  app.services.install.free_space = [](const std::filesystem::path&) -> CoreResult<std::uint64_t> {
    return std::uint64_t{5000000000};
  };
  app.services.textures = &window.textures();
  window.build(app);  // the program's own images are uploaded once, on the first frame
  window.draw();
  const int start = live_textures();

  FrameInput escape;
  escape.keys.escape = true;
  for (int cycle = 0; cycle < 10; ++cycle) {
    app.prepare_pack_preview(pack);
    window.build(app);
    window.draw();
    ASSERT_EQ(app.art_textures.size(), 1u) << "the preview shows no contact sheet";
    const auto sheet = static_cast<GLuint>(app.art_textures.begin()->second.id);
    EXPECT_EQ(live_textures(), start + 1);

    window.build(app, escape);
    ASSERT_TRUE(std::holds_alternative<Screen::Stages>(app.state.screen));
    EXPECT_TRUE(app.art_textures.empty());
    EXPECT_EQ(glIsTexture(sheet), GL_TRUE) << "freed before the frame that let it go was drawn";
    window.draw();
    EXPECT_EQ(glIsTexture(sheet), GL_FALSE) << "kept after the frame that let it go was drawn";
  }
  EXPECT_EQ(live_textures(), start);
}

TEST(Window, OpenGlDrawsAStateAsTheHeadlessRendererDoes) {
  if (!virtual_display().started()) GTEST_SKIP() << "no virtual X display (Xvfb) could be started";
  constexpr std::uint32_t kWidth = 1200;
  constexpr std::uint32_t kHeight = 760;
  OffscreenGl gl(kWidth, kHeight);
  ASSERT_TRUE(gl.ready()) << "no OpenGL 3.2 context with a framebuffer on the virtual display";

  auto fixtures = build_render_fixtures();
  const auto& fixture = *std::find_if(fixtures.begin(), fixtures.end(),
                                      [](const RenderFixture& f) { return f.name == "07_action_preview"; });
  ManagerApp window_app = make_render_object(fixture.state);
  const RgbaImage drawn = draw_through_window_path(gl, window_app, kWidth, kHeight);
  ManagerApp headless_app = make_render_object(fixture.state);
  const RgbaImage expected = render_state_image(headless_app, kWidth, kHeight);

  ASSERT_EQ(drawn.pixels.size(), expected.pixels.size());
  std::size_t differing = 0;  // pixels off by more than rounding
  std::size_t far_off = 0;    // pixels off by more than an anti-aliased edge explains
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < drawn.pixels.size(); i += 4) {
    int worst = 0;
    for (std::size_t c = 0; c < 3; ++c) {
      const int d = std::abs(int(drawn.pixels[i + c]) - int(expected.pixels[i + c]));
      worst = std::max(worst, d);
      total += static_cast<std::uint64_t>(d);
    }
    differing += worst > 2;
    far_off += worst > 96;
  }
  const std::size_t pixels = drawn.pixels.size() / 4;
  const double mean = static_cast<double>(total) / static_cast<double>(pixels * 3);
  RecordProperty("differing", static_cast<int>(differing));
  RecordProperty("far_off", static_cast<int>(far_off));
  EXPECT_LT(mean, 1.0);
  EXPECT_LT(differing, pixels / 50);
  EXPECT_LT(far_off, pixels / 2000);
}

}  // namespace
}  // namespace kdx
