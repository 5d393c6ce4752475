/*
 * Rasterises ImGui draw data on the CPU. rasterise_draw_data clears an image to
 * RENDER_CLEAR_COLOR, clips each draw command to its rectangle and picks a Sampler for its
 * texture; draw_command then passes each indexed triangle to draw_triangle, which fills it pixel
 * by pixel. Coverage uses fixed-point edge functions with a top-left rule, while colours and
 * texture coordinates use float barycentric weights. Colours stay premultiplied from vertex and
 * texel to the source-over blend, and commands are drawn in order, so later ones paint over
 * earlier ones.
 */
#include "screens/headless/rasteriser.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kdx {

namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba WHITE{255, 255, 255, 255};

// A whole-number float to a 32-bit integer: beyond the range the nearest limit, NaN 0.
std::int32_t saturate_to_i32(float value) {
  // NaN is handled first because every comparison with it is false and casting it is undefined.
  if (std::isnan(value)) return 0;
  // 2^31 is exactly representable as a float, unlike the int32 maximum, so it is used as the
  // bound.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// A colour value to a byte: rounded half away from zero, clamped, NaN 0.
std::uint8_t to_channel(float value) {
  // fmax returns 0 for a NaN input, which gives the NaN-to-0 rule.
  return static_cast<std::uint8_t>(std::fmin(std::fmax(std::round(value), 0.0f), 255.0f));
}

// A half-open pixel rectangle inside the image.
struct PixelBounds {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

PixelBounds clip_bounds(const ImVec4& clip, ImVec2 offset, std::int32_t width, std::int32_t height) {
  PixelBounds b;
  // Bounds are in image space after subtracting DisplayPos and are rounded outward: a clip x of
  // 10.5 to 20.2 gives columns 10 to 21.
  b.x0 = std::clamp(saturate_to_i32(std::floor(clip.x - offset.x)), 0, width);
  b.y0 = std::clamp(saturate_to_i32(std::floor(clip.y - offset.y)), 0, height);
  b.x1 = std::clamp(saturate_to_i32(std::ceil(clip.z - offset.x)), 0, width);
  b.y1 = std::clamp(saturate_to_i32(std::ceil(clip.w - offset.y)), 0, height);
  return b;
}

struct Vertex {
  float x, y, u, v;
  Rgba color;  // premultiplied
};

Vertex read_vertex(const ImDrawVert& vertex, ImVec2 offset) {
  // Channels are unpacked from the packed colour with ImGui's shift constants.
  const auto channel = [&](int shift) { return static_cast<std::uint8_t>((vertex.col >> shift) & 0xFF); };
  const std::uint8_t alpha = channel(IM_COL32_A_SHIFT);
  // Premultiplied with the same rounding as texture uploads.
  const auto premultiplied = [&](int shift) { return static_cast<std::uint8_t>((channel(shift) * alpha + 127) / 255); };
  return {vertex.pos.x - offset.x, vertex.pos.y - offset.y, vertex.uv.x, vertex.uv.y,
          {premultiplied(IM_COL32_R_SHIFT), premultiplied(IM_COL32_G_SHIFT), premultiplied(IM_COL32_B_SHIFT), alpha}};
}

// Reads texels of one texture; without a usable texture every texel is white.
class Sampler {
 public:
  explicit Sampler(const RasterTexture* texture) {
    // The size check uses division to avoid overflow; a texture that fails it samples as white, so
    // vertex colours still show.
    if (texture && texture->width > 0 && texture->height > 0 &&
        texture->pixels.size() / 4 / texture->width >= texture->height)
      texture_ = texture;
  }

  Rgba sample(float u, float v) const {
    if (!texture_) return WHITE;
    // Coordinates are clamped, not wrapped.
    u = std::fmin(std::fmax(u, 0.0f), 1.0f);
    v = std::fmin(std::fmax(v, 0.0f), 1.0f);
    const float w = static_cast<float>(texture_->width);
    const float h = static_cast<float>(texture_->height);
    const std::int64_t last_x = std::int64_t{texture_->width} - 1;
    const std::int64_t last_y = std::int64_t{texture_->height} - 1;
    if (texture_->nearest) {
      // u = 1 gives floor(w), one past the last texel, so it is clamped to last_x.
      const std::int64_t tx = std::min<std::int64_t>(last_x, saturate_to_i32(std::floor(u * w)));
      const std::int64_t ty = std::min<std::int64_t>(last_y, saturate_to_i32(std::floor(v * h)));
      return texel(tx, ty);
    }
    // Texel centres sit at half-texel positions: with w = 4 and u = 0.5, fx = 1.5 blends texels 1
    // and 2 equally; clamping repeats edge texels.
    const float fx = std::fmin(static_cast<float>(last_x), std::fmax(0.0f, u * w - 0.5f));
    const float fy = std::fmin(static_cast<float>(last_y), std::fmax(0.0f, v * h - 0.5f));
    const std::int64_t x_lo = saturate_to_i32(std::floor(fx));
    const std::int64_t y_lo = saturate_to_i32(std::floor(fy));
    const std::int64_t x_hi = std::min(x_lo + 1, last_x);
    const std::int64_t y_hi = std::min(y_lo + 1, last_y);
    const float tx = fx - static_cast<float>(x_lo);
    const float ty = fy - static_cast<float>(y_lo);
    const Rgba p00 = texel(x_lo, y_lo), p10 = texel(x_hi, y_lo), p01 = texel(x_lo, y_hi), p11 = texel(x_hi, y_hi);
    Rgba out;
    for (int c = 0; c < 4; ++c) {
      const float top = static_cast<float>(p00[c]) * (1.0f - tx) + static_cast<float>(p10[c]) * tx;
      const float bottom = static_cast<float>(p01[c]) * (1.0f - tx) + static_cast<float>(p11[c]) * tx;
      out[c] = to_channel(top * (1.0f - ty) + bottom * ty);
    }
    return out;
  }

 private:
  Rgba texel(std::int64_t x, std::int64_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * texture_->width + static_cast<std::size_t>(x)) * 4;
    return {texture_->pixels[at], texture_->pixels[at + 1], texture_->pixels[at + 2], texture_->pixels[at + 3]};
  }

  const RasterTexture* texture_ = nullptr;
};

class Canvas {
 public:
  Canvas(std::uint8_t* pixels, std::uint32_t width) : pixels_(pixels), width_(width) {}

  // Premultiplied source-over.
  void blend(std::int32_t x, std::int32_t y, const Rgba& s) {
    const std::uint8_t a = s[3];
    if (a == 0) return;
    std::uint8_t* d = pixels_ + (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
    // An opaque source replaces the pixel.
    if (a == 255) {
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      return;
    }
    // s = (100, 0, 0, 128) over d = (0, 0, 200, 255) gives (100, 0, 100, 255); the min caps any
    // sum above 255.
    for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(std::min(255, s[c] + (d[c] * (255 - a) + 127) / 255));
  }

 private:
  std::uint8_t* pixels_;
  std::size_t width_;
};

float min3(float a, float b, float c) { return std::fmin(std::fmin(a, b), c); }
float max3(float a, float b, float c) { return std::fmax(std::fmax(a, b), c); }

// Coverage is decided on vertex positions snapped to 1/256 pixel, with exact integer edge values,
// so two triangles sharing an edge meet without gap or overlap: a pixel centre exactly on an edge
// belongs only to the triangle for which that edge is a top or a left edge.
using Wide = __int128;
// Positions are snapped to 1/256 pixel, and a pixel centre is 128 in these units.
constexpr float SUBPIXELS = 256.0f;
// Clamping coordinates to 2^40 keeps edge products near 2^82, well inside 128 bits.
constexpr std::int64_t FIXED_LIMIT = std::int64_t{1} << 40;

std::int64_t to_fixed(float value) {
  const float scaled = std::round(value * SUBPIXELS);
  if (std::isnan(scaled)) return 0;
  if (scaled >= static_cast<float>(FIXED_LIMIT)) return FIXED_LIMIT;
  if (scaled <= -static_cast<float>(FIXED_LIMIT)) return -FIXED_LIMIT;
  return static_cast<std::int64_t>(scaled);
}

// The edge from p to q as a function of the pixel position, positive inside the triangle.
class FixedEdge {
 public:
  FixedEdge(const Vertex& p, const Vertex& q, std::int32_t x, std::int32_t y, Wide orientation) {
    const Wide px = to_fixed(p.x), py = to_fixed(p.y);
    const Wide dx = to_fixed(q.x) - px, dy = to_fixed(q.y) - py;
    // The edge is evaluated at the centre of pixel (x, y), the top-left of the bounding box.
    const Wide sample_x = Wide{x} * 256 + 128, sample_y = Wide{y} * 256 + 128;
    value_ = ((sample_x - px) * dy - (sample_y - py) * dx) * orientation;
    // Moving one pixel right adds 256 * dy, and moving one row down adds -256 * dx.
    step_x_ = 256 * dy * orientation;
    step_y_ = -256 * dx * orientation;
    // A left edge has the inside on its right; a top edge is horizontal with the inside below.
    threshold_ = (dy * orientation > 0 || (dy == 0 && dx * orientation < 0)) ? 0 : 1;
  }
  // With a threshold of 1, a centre exactly on an edge that is not a top or a left edge is left
  // out.
  bool covers(Wide value) const { return value >= threshold_; }
  Wide value() const { return value_; }
  Wide step_x() const { return step_x_; }
  void next_row() { value_ += step_y_; }

 private:
  Wide value_, step_x_, step_y_;
  int threshold_;
};

void draw_triangle(Canvas& canvas, const PixelBounds& clip, const Sampler& sampler, const Vertex& a,
                   const Vertex& b, const Vertex& c) {
  // A corner that is not a finite number has no place: such a triangle is not drawn.
  for (const Vertex* v : {&a, &b, &c})
    if (!std::isfinite(v->x) || !std::isfinite(v->y)) return;
  const float area = (c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x);
  // A nearly flat triangle would give huge barycentric weights and is skipped.
  if (std::fabs(area) < 1e-6f) return;
  const float sign = area > 0.0f ? 1.0f : -1.0f;
  const float inv_area = 1.0f / area;
  const Wide fixed_area = (Wide{to_fixed(c.x)} - to_fixed(a.x)) * (Wide{to_fixed(b.y)} - to_fixed(a.y)) -
                          (Wide{to_fixed(c.y)} - to_fixed(a.y)) * (Wide{to_fixed(b.x)} - to_fixed(a.x));
  // The fixed-point orientation decides coverage, so both windings are drawn and a triangle that
  // snapping makes flat is dropped.
  if (fixed_area == 0) return;
  const Wide orientation = fixed_area > 0 ? 1 : -1;

  // The bounding box is rounded outward and cut to the clip rectangle; saturation keeps huge
  // coordinates from overflowing.
  const std::int32_t bx0 = std::max(saturate_to_i32(std::floor(min3(a.x, b.x, c.x))), clip.x0);
  const std::int32_t bx1 = std::min(saturate_to_i32(std::ceil(max3(a.x, b.x, c.x))), clip.x1);
  const std::int32_t by0 = std::max(saturate_to_i32(std::floor(min3(a.y, b.y, c.y))), clip.y0);
  const std::int32_t by1 = std::min(saturate_to_i32(std::ceil(max3(a.y, b.y, c.y))), clip.y1);
  if (by0 >= by1 || bx0 >= bx1) return;
  // Uniform colours skip the colour interpolation, and uniform texture coordinates (solid shapes
  // all point at the atlas's white texel) sample the texture once for the whole triangle.
  const bool uniform_color = a.color == b.color && b.color == c.color;
  const bool uniform_uv = a.u == b.u && b.u == c.u && a.v == b.v && b.v == c.v;
  const Rgba uniform_texel = uniform_uv ? sampler.sample(a.u, a.v) : WHITE;
  const bool interpolate = !uniform_color || !uniform_uv;

  FixedEdge edge_ab(a, b, bx0, by0, orientation), edge_bc(b, c, bx0, by0, orientation),
      edge_ca(c, a, bx0, by0, orientation);
  // Edge values step incrementally across each row and move down one row per iteration, with no
  // full re-evaluation.
  for (std::int32_t y = by0; y < by1; ++y, edge_ab.next_row(), edge_bc.next_row(), edge_ca.next_row()) {
    const float py = static_cast<float>(y) + 0.5f;
    Wide e_ab = edge_ab.value(), e_bc = edge_bc.value(), e_ca = edge_ca.value();
    for (std::int32_t x = bx0; x < bx1; ++x, e_ab += edge_ab.step_x(), e_bc += edge_bc.step_x(), e_ca += edge_ca.step_x()) {
      if (!edge_ab.covers(e_ab) || !edge_bc.covers(e_bc) || !edge_ca.covers(e_ca)) continue;
      Rgba vertex = a.color;
      Rgba texel = uniform_texel;
      if (interpolate) {
        // Barycentric weights from float edges.
        const float px = static_cast<float>(x) + 0.5f;
        // Each edge value, divided by the signed area, weights the vertex opposite that edge; the
        // two sign factors cancel, and the weights sum to 1.
        const float ec = ((px - a.x) * (b.y - a.y) - (py - a.y) * (b.x - a.x)) * sign;
        const float ea = ((px - b.x) * (c.y - b.y) - (py - b.y) * (c.x - b.x)) * sign;
        const float eb = ((px - c.x) * (a.y - c.y) - (py - c.y) * (a.x - c.x)) * sign;
        const float wa = ea * sign * inv_area, wb = eb * sign * inv_area, wc = ec * sign * inv_area;
        if (!uniform_color)
          for (int k = 0; k < 4; ++k)
            vertex[k] = to_channel((wa * static_cast<float>(a.color[k]) + wb * static_cast<float>(b.color[k])) +
                                   wc * static_cast<float>(c.color[k]));
        if (!uniform_uv) texel = sampler.sample((wa * a.u + wb * b.u) + wc * c.u, (wa * a.v + wb * b.v) + wc * c.v);
      }
      Rgba source;
      // Texel times vertex colour keeps the result premultiplied; a white texel leaves the vertex
      // colour unchanged because (255 * v + 127) / 255 = v.
      for (int k = 0; k < 4; ++k) source[k] = static_cast<std::uint8_t>((texel[k] * vertex[k] + 127) / 255);
      canvas.blend(x, y, source);
    }
  }
}

void draw_command(Canvas& canvas, const ImDrawList& list, const ImDrawCmd& command, const PixelBounds& clip,
                  const Sampler& sampler, ImVec2 offset) {
  const std::size_t index_count = static_cast<std::size_t>(list.IdxBuffer.Size);
  const std::size_t vertex_count = static_cast<std::size_t>(list.VtxBuffer.Size);
  const std::size_t first = command.IdxOffset;
  // The index range is cut to the buffer, so a command past its end draws nothing, and any
  // leftover one or two indices are ignored.
  const std::size_t end = first + std::min<std::size_t>(command.ElemCount, index_count - std::min(first, index_count));
  for (std::size_t i = first; i + 3 <= end; i += 3) {
    std::size_t v[3];
    // VtxOffset is added to each index, as the context's RendererHasVtxOffset flag allows.
    for (int k = 0; k < 3; ++k) v[k] = std::size_t{command.VtxOffset} + list.IdxBuffer[static_cast<int>(i) + k];
    // A triangle that names a vertex outside the buffer is skipped.
    if (v[0] >= vertex_count || v[1] >= vertex_count || v[2] >= vertex_count) continue;
    draw_triangle(canvas, clip, sampler, read_vertex(list.VtxBuffer[static_cast<int>(v[0])], offset),
                  read_vertex(list.VtxBuffer[static_cast<int>(v[1])], offset),
                  read_vertex(list.VtxBuffer[static_cast<int>(v[2])], offset));
  }
}

}  // namespace

RgbaImage rasterise_draw_data(const ImDrawData& draw_data, const RasterTextureTable& textures, std::uint32_t width,
                              std::uint32_t height) {
  RgbaImage image;
  // The clamp bounds the allocation at MAX_RENDER_SIDE squared pixels.
  image.width = std::min(width, MAX_RENDER_SIDE);
  image.height = std::min(height, MAX_RENDER_SIDE);
  const std::size_t pixel_count = static_cast<std::size_t>(image.width) * image.height;
  image.pixels.resize(pixel_count * 4);
  for (std::size_t i = 0; i < pixel_count; ++i)
    std::copy(RENDER_CLEAR_COLOR.begin(), RENDER_CLEAR_COLOR.end(), image.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4));
  // A zero-sized image is returned without drawing.
  if (pixel_count == 0) return image;

  Canvas canvas(image.pixels.data(), image.width);
  const auto w = static_cast<std::int32_t>(image.width), h = static_cast<std::int32_t>(image.height);
  for (int l = 0; l < draw_data.CmdListsCount; ++l) {
    const ImDrawList& list = *draw_data.CmdLists[l];
    for (const ImDrawCmd& command : list.CmdBuffer) {
      // Callback commands are skipped without being run.
      if (command.UserCallback) continue;
      const PixelBounds clip = clip_bounds(command.ClipRect, draw_data.DisplayPos, w, h);
      if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1) continue;
      draw_command(canvas, list, command, clip, Sampler(textures.find(command.GetTexID())), draw_data.DisplayPos);
    }
  }
  return image;
}

}  // namespace kdx
