#include "app/state/placeholder_art.hpp"

#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

namespace kdx {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

struct Tile {
  int left, right, top, bottom;  // inclusive pixel columns and rows
  Rgb colour;
};

constexpr Rgb kBackground = {20, 23, 29};
constexpr std::array<Tile, 4> kTiles = {{
    {10, 154, 10, 83, {61, 82, 107}},
    {165, 309, 10, 83, {110, 79, 30}},
    {10, 154, 96, 169, {36, 69, 54}},
    {165, 309, 96, 169, {60, 70, 89}},
}};

std::vector<std::uint8_t> draw_placeholder_pixels() {
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t{kPlaceholderArtWidth} * kPlaceholderArtHeight * 3);
  for (int y = 0; y < kPlaceholderArtHeight; ++y) {
    for (int x = 0; x < kPlaceholderArtWidth; ++x) {
      Rgb colour = kBackground;
      for (const Tile& tile : kTiles)
        if (x >= tile.left && x <= tile.right && y >= tile.top && y <= tile.bottom) colour = tile.colour;
      pixels.insert(pixels.end(), colour.begin(), colour.end());
    }
  }
  return pixels;
}

// libjpeg's failures come back here instead of ending the process; nothing is printed.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jump_back(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void stay_silent(j_common_ptr) {}

// Collects the compressed bytes in a vector, a buffer at a time.
struct JpegSink {
  jpeg_destination_mgr manager;
  std::vector<std::uint8_t>* out;
  std::array<JOCTET, 16384> buffer;

  void keep(std::size_t count) { out->insert(out->end(), buffer.begin(), buffer.begin() + count); }
  // Keeps what the buffer holds and starts it again.
  void flush() {
    keep(buffer.size() - manager.free_in_buffer);
    manager.next_output_byte = buffer.data();
    manager.free_in_buffer = buffer.size();
  }
};

JpegSink* sink_of(j_compress_ptr info) { return reinterpret_cast<JpegSink*>(info->dest); }
void start_sink(j_compress_ptr info) {
  auto* sink = sink_of(info);
  sink->manager.next_output_byte = sink->buffer.data();
  sink->manager.free_in_buffer = sink->buffer.size();
}
boolean empty_sink(j_compress_ptr info) {
  auto* sink = sink_of(info);
  sink->manager.free_in_buffer = 0;  // libjpeg calls this only on a full buffer
  sink->flush();
  return TRUE;
}
void end_sink(j_compress_ptr info) { sink_of(info)->flush(); }

// Compresses packed RGB rows into the sink; false when libjpeg failed part way. Nothing with a
// destructor lives in this frame, so the jump back from libjpeg skips no clean-up.
bool compress_rgb(jpeg_compress_struct* info, JpegErrors* errors, JpegSink* sink, const std::uint8_t* pixels,
                  JDIMENSION width, JDIMENSION height) {
  if (setjmp(errors->jump) != 0) return false;
  jpeg_create_compress(info);
  info->dest = &sink->manager;
  info->image_width = width;
  info->image_height = height;
  info->input_components = 3;
  info->in_color_space = JCS_RGB;
  jpeg_set_defaults(info);
  jpeg_set_quality(info, 75, TRUE);
  jpeg_start_compress(info, TRUE);
  while (info->next_scanline < height) {
    auto* row = const_cast<JSAMPROW>(pixels + std::size_t{info->next_scanline} * width * 3);
    jpeg_write_scanlines(info, &row, 1);
  }
  jpeg_finish_compress(info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> make_placeholder_art_jpeg() {
  const std::vector<std::uint8_t> pixels = draw_placeholder_pixels();
  std::vector<std::uint8_t> jpeg;
  JpegErrors errors{};
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jump_back;
  errors.manager.output_message = stay_silent;
  JpegSink sink{};
  sink.out = &jpeg;
  sink.manager.init_destination = start_sink;
  sink.manager.empty_output_buffer = empty_sink;
  sink.manager.term_destination = end_sink;
  jpeg_compress_struct info{};
  info.err = &errors.manager;
  if (!compress_rgb(&info, &errors, &sink, pixels.data(), kPlaceholderArtWidth, kPlaceholderArtHeight)) {
    if (sink.manager.next_output_byte != nullptr) sink.flush();  // the bytes made before the failure
  }
  jpeg_destroy_compress(&info);
  return jpeg;
}

}  // namespace kdx
