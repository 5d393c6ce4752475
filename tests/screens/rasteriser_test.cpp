#include "screens/headless/rasteriser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "screens/texture_id.hpp"

namespace kdx {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// One draw command with its own vertices and indices.
struct Mesh {
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  ImVec4 clip{0.0f, 0.0f, 4096.0f, 4096.0f};
  ImTextureID texture = nullptr;
  unsigned vertex_offset = 0;
  bool callback = false;
};

ImDrawVert vertex(float x, float y, ImU32 color, float u = 0.0f, float v = 0.0f) { return {{x, y}, {u, v}, color}; }

// A rectangle as ImGui builds one: two triangles sharing the diagonal from the top-left corner.
Mesh quad(float x0, float y0, float x1, float y1, ImU32 color, ImVec2 uv0 = {0, 0}, ImVec2 uv1 = {0, 0}) {
  Mesh mesh;
  mesh.vertices = {vertex(x0, y0, color, uv0.x, uv0.y), vertex(x1, y0, color, uv1.x, uv0.y),
                   vertex(x1, y1, color, uv1.x, uv1.y), vertex(x0, y1, color, uv0.x, uv1.y)};
  mesh.indices = {0, 1, 2, 0, 2, 3};
  return mesh;
}

void skip_callback(const ImDrawList*, const ImDrawCmd*) {}

RgbaImage rasterise(const std::vector<Mesh>& meshes, std::uint32_t width, std::uint32_t height,
                    const RasterTextureTable& textures = RasterTextureTable()) {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  for (const Mesh& mesh : meshes) {
    auto list = std::make_unique<ImDrawList>(nullptr);
    for (const ImDrawVert& v : mesh.vertices) list->VtxBuffer.push_back(v);
    for (ImDrawIdx i : mesh.indices) list->IdxBuffer.push_back(i);
    ImDrawCmd command;
    command.ClipRect = mesh.clip;
    command.TextureId = mesh.texture;
    command.VtxOffset = mesh.vertex_offset;
    command.IdxOffset = 0;
    command.ElemCount = static_cast<unsigned>(mesh.indices.size());
    command.UserCallback = mesh.callback ? skip_callback : nullptr;
    list->CmdBuffer.push_back(command);
    pointers.push_back(list.get());
    lists.push_back(std::move(list));
  }
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = pointers.data();
  data.CmdListsCount = static_cast<int>(pointers.size());
  data.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  return rasterise_draw_data(data, textures, width, height);
}

constexpr Rgba CLEAR = RENDER_CLEAR_COLOR;

// Every pixel of `image` inside [x0, x1) x [y0, y1) equals `inside`, every other `outside`.
void expect_block(const RgbaImage& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                  Rgba inside, Rgba outside = CLEAR) {
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
      ASSERT_EQ(image.pixel(x, y), in ? inside : outside) << "pixel " << x << "," << y;
    }
}

TEST(Rasteriser, EmptyScenesAndEmptyImages) {
  const RgbaImage empty_scene = rasterise({}, 3, 2);
  EXPECT_EQ(empty_scene.pixels.size(), 3u * 2 * 4);
  expect_block(empty_scene, 0, 0, 0, 0, CLEAR);
  for (auto [w, h] : {std::pair{0u, 0u}, {0u, 5u}, {5u, 0u}}) {
    const RgbaImage image = rasterise({quad(0, 0, 4, 4, IM_COL32_WHITE)}, w, h);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);
    EXPECT_TRUE(image.pixels.empty());
  }
}

TEST(Rasteriser, BlendsStraightVertexColoursPremultipliedSourceOver) {
  struct Case {
    ImU32 color;
    Rgba expected;
  } cases[] = {
      // A translucent backdrop (8,10,14) at alpha 175 over the clear colour (12,13,16): the source
      // premultiplies to (5,7,10,175); each channel becomes s + (d * 80 + 127) / 255.
      {IM_COL32(8, 10, 14, 175), {9, 11, 15, 255}},
      {IM_COL32(200, 100, 50, 0), CLEAR},            // alpha 0 leaves the pixel
      {IM_COL32(200, 100, 50, 255), {200, 100, 50, 255}},  // alpha 255 replaces it
      {IM_COL32(255, 255, 255, 1), {13, 14, 17, 255}},  // (1,1,1,1) + (d * 254 + 127) / 255
  };
  for (const Case& c : cases) expect_block(rasterise({quad(0, 0, 4, 4, c.color)}, 4, 4), 0, 0, 4, 4, c.expected);
}

TEST(Rasteriser, SharedEdgesAreFilledExactlyOnce) {
  // A square's diagonal passes through the centres of the pixels on it; a translucent square blended
  // twice there would show a brighter diagonal seam.
  const ImU32 translucent = IM_COL32(255, 255, 255, 128);
  const Rgba once = rasterise({quad(0, 0, 1, 1, translucent)}, 1, 1).pixel(0, 0);
  EXPECT_EQ(once, (Rgba{134, 134, 136, 255}));
  expect_block(rasterise({quad(0, 0, 6, 6, translucent)}, 8, 8), 0, 0, 6, 6, once);
  // Two quads meeting on a column of pixel centres, drawn in either order.
  const Mesh left = quad(0.5f, 0, 3.5f, 4, translucent), right = quad(3.5f, 0, 6.5f, 4, translucent);
  expect_block(rasterise({left, right}, 8, 4), 0, 0, 6, 4, once);
  expect_block(rasterise({right, left}, 8, 4), 0, 0, 6, 4, once);
  // Centres on a left or top edge are inside, on a right or bottom edge outside.
  expect_block(rasterise({quad(1.5f, 1.5f, 3.5f, 3.5f, translucent)}, 5, 5), 1, 1, 3, 3, once);
}

TEST(Rasteriser, ClipRectanglesSaturateAndSkipWhatIsEmpty) {
  const ImU32 red = IM_COL32(255, 0, 0, 255);
  const Rgba drawn{255, 0, 0, 255};
  struct Case {
    ImVec4 clip;
    std::uint32_t x0, y0, x1, y1;
  } cases[] = {
      {{1.5f, 1.2f, 3.2f, 3.9f}, 1, 1, 4, 4},  // floor of the minimum, ceiling of the maximum
      {{NaN, NaN, 1e30f, INF}, 0, 0, 6, 6},    // NaN becomes 0, beyond the range the limit
      {{-1e30f, -INF, 2.0f, 3.0f}, 0, 0, 2, 3},
      {{-1e30f, -1e30f, NaN, NaN}, 0, 0, 0, 0},  // no area after clamping
      {{2.0f, 2.0f, 2.0f, 5.0f}, 0, 0, 0, 0},
      {{10.0f, 10.0f, 20.0f, 20.0f}, 0, 0, 0, 0},  // outside the image
  };
  for (const Case& c : cases) {
    Mesh mesh = quad(0, 0, 6, 6, red);
    mesh.clip = c.clip;
    SCOPED_TRACE(testing::Message() << c.clip.x << "," << c.clip.y << "," << c.clip.z << "," << c.clip.w);
    expect_block(rasterise({mesh}, 6, 6), c.x0, c.y0, c.x1, c.y1, drawn);
  }
}

TEST(Rasteriser, OutOfRangeAndNotANumberVerticesNeverReachTheBuffer) {
  const ImU32 green = IM_COL32(0, 255, 0, 255);
  const Rgba drawn{0, 255, 0, 255};
  // A triangle far larger than the image covers it all.
  Mesh huge;
  huge.vertices = {vertex(-1e30f, -1e30f, green), vertex(1e30f, -1e30f, green), vertex(0, 1e30f, green)};
  huge.indices = {0, 1, 2};
  expect_block(rasterise({huge}, 5, 5), 0, 0, 5, 5, drawn);
  // A triangle with a NaN or infinite corner has no area: it would otherwise fill the box of the
  // other two corners.
  for (float bad : {NaN, INF, -INF}) {
    Mesh mesh;
    mesh.vertices = {vertex(0, 0, green), vertex(5, 0, green), vertex(bad, 5, green)};
    mesh.indices = {0, 1, 2};
    expect_block(rasterise({mesh}, 5, 5), 0, 0, 0, 0, drawn);
  }
  // Below 1e-6 in area nothing is drawn.
  Mesh sliver;
  sliver.vertices = {vertex(0, 0, green), vertex(5, 0, green), vertex(5, 1e-7f, green)};
  sliver.indices = {0, 1, 2};
  expect_block(rasterise({sliver}, 5, 5), 0, 0, 0, 0, drawn);
}

TEST(Rasteriser, BadIndicesAndCallbacksAreSkipped) {
  const ImU32 blue = IM_COL32(0, 0, 255, 255);
  const Rgba drawn{0, 0, 255, 255};
  Mesh mesh = quad(0, 0, 4, 4, blue);
  mesh.indices = {0, 1, 9, 0, 2, 3, 1};  // the first triangle names no vertex; a lone index is ignored
  const RgbaImage image = rasterise({mesh}, 4, 4);
  EXPECT_EQ(image.pixel(0, 3), drawn);  // the second triangle, below the diagonal
  EXPECT_EQ(image.pixel(3, 0), CLEAR);  // the first, above it

  Mesh offset = quad(0, 0, 4, 4, blue);
  offset.vertex_offset = 2;  // indices 2 and 3 then name no vertex
  expect_block(rasterise({offset}, 4, 4), 0, 0, 0, 0, drawn);

  Mesh callback = quad(0, 0, 4, 4, blue);
  callback.callback = true;
  expect_block(rasterise({callback}, 4, 4), 0, 0, 0, 0, drawn);
}

TEST(Rasteriser, VertexColoursInterpolateAcrossTheTriangle) {
  // Black on the left edge, white on the right: the centre of column x sits at (x + 0.5) / 4.
  Mesh gradient;
  gradient.vertices = {vertex(0, 0, IM_COL32(0, 0, 0, 255)), vertex(4, 0, IM_COL32_WHITE),
                       vertex(4, 1, IM_COL32_WHITE), vertex(0, 1, IM_COL32(0, 0, 0, 255))};
  gradient.indices = {0, 1, 2, 0, 2, 3};
  const RgbaImage image = rasterise({gradient}, 4, 1);
  const std::uint8_t expected[] = {32, 96, 159, 223};  // 255 * (x + 0.5) / 4, rounded half away from zero
  for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(image.pixel(x, 0), (Rgba{expected[x], expected[x], expected[x], 255}));
}

TEST(Rasteriser, SamplesTexturesNearestAndBilinearWithClampedCoordinates) {
  RasterTextureTable textures;
  // 2 x 2: red, green / blue, white, straight alpha; one texel half transparent.
  const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  const TextureHandle nearest = textures.upload("n", 2, 2, rgba, TextureFilter::Nearest);
  // 2 x 1: black and white, for bilinear weights.
  const std::vector<std::uint8_t> ramp = {0, 0, 0, 255, 255, 255, 255, 255};
  const TextureHandle linear = textures.upload("l", 2, 1, ramp, TextureFilter::Linear);
  const TextureHandle empty = textures.upload("e", 0, 0, {}, TextureFilter::Linear);
  ASSERT_NE(nearest.id, 0u);
  ASSERT_NE(empty.id, 0u);

  struct Case {
    TextureHandle handle;
    ImVec2 uv;
    Rgba expected;
  } cases[] = {
      {nearest, {0.0f, 0.0f}, {255, 0, 0, 255}},
      {nearest, {1.0f, 0.0f}, {0, 255, 0, 255}},  // u = 1 reads the last column, not beyond it
      {nearest, {0.0f, 1.0f}, {0, 0, 255, 255}},
      {nearest, {1.5f, -0.5f}, {0, 255, 0, 255}},  // clamped, not wrapped
      {nearest, {1.0f, 1.0f}, {134, 134, 136, 255}},  // premultiplied (128,128,128,128) over the clear colour
      {linear, {0.0f, 0.5f}, {0, 0, 0, 255}},
      {linear, {0.25f, 0.5f}, {0, 0, 0, 255}},
      {linear, {0.375f, 0.5f}, {64, 64, 64, 255}},  // 255 * 0.25 = 63.75
      {linear, {0.5f, 0.5f}, {128, 128, 128, 255}},  // 127.5 rounds away from zero
      {linear, {1.0f, 0.5f}, {255, 255, 255, 255}},
      {empty, {0.5f, 0.5f}, {10, 20, 30, 255}},  // a texture without texels draws the vertex colour
      {TextureHandle{999, 1, 1}, {0.5f, 0.5f}, {10, 20, 30, 255}},  // so does an unknown one
  };
  for (const Case& c : cases) {
    const ImU32 color = c.handle.id == nearest.id || c.handle.id == linear.id ? IM_COL32_WHITE : IM_COL32(10, 20, 30, 255);
    Mesh mesh = quad(0, 0, 2, 2, color, c.uv, c.uv);
    mesh.texture = imgui_texture_id(c.handle);
    SCOPED_TRACE(testing::Message() << "texture " << c.handle.id << " uv " << c.uv.x << "," << c.uv.y);
    expect_block(rasterise({mesh}, 2, 2, textures), 0, 0, 2, 2, c.expected);
  }
}

TEST(Rasteriser, UploadsRefuseBuffersOfTheWrongSize) {
  RasterTextureTable textures;
  const std::vector<std::uint8_t> three_texels(12);
  EXPECT_EQ(textures.upload("x", 2, 2, three_texels, TextureFilter::Linear).id, 0u);
  EXPECT_EQ(textures.upload("x", 0xFFFFFFFFu, 0xFFFFFFFFu, three_texels, TextureFilter::Linear).id, 0u);
  const TextureHandle fine = textures.upload("x", 3, 1, three_texels, TextureFilter::Linear);
  EXPECT_EQ(fine.width, 3u);
  EXPECT_NE(textures.find(imgui_texture_id(fine)), nullptr);
}

TEST(Rasteriser, FontCoverageFollowsTheTextCurve) {
  EXPECT_EQ(font_coverage_alpha(0), 0);
  EXPECT_EQ(font_coverage_alpha(255), 255);
  EXPECT_EQ(font_coverage_alpha(128), 175);  // (128 / 255) ^ 0.55 * 255 + 0.5 = 175.05
  for (int c = 1; c < 256; ++c) EXPECT_GE(font_coverage_alpha(c), font_coverage_alpha(c - 1));
}

}  // namespace
}  // namespace kdx
