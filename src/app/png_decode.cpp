#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "app/image_decoders.hpp"
#include "base/cursor.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

// At most this many bytes come out of one byte of deflate data (a 258-byte match coded in two bits).
constexpr std::uint64_t MAX_DEFLATE_EXPANSION = 1032;
// Bounds what libpng keeps of the ancillary chunks it reads.
constexpr std::uint32_t MAX_ANCILLARY_CHUNKS = 128;
constexpr png_alloc_size_t MAX_CHUNK_BYTES = 8 * 1024 * 1024;

// What the signature, the header chunk and the chunk list say before anything is decoded.
struct PngLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits_per_pixel = 0;
  std::uint64_t image_data_bytes = 0;  // of the IDAT chunks present
};

std::uint32_t channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey and palette; an invalid type is refused by libpng
  }
}

bool is_chunk(std::span<const std::uint8_t> type, const char (&name)[5]) { return std::memcmp(type.data(), name, 4) == 0; }

tl::expected<PngLayout, std::string> read_png_layout(std::span<const std::uint8_t> bytes) {
  Cursor cursor(bytes, 8);
  auto length = cursor.u32_be();
  auto type = cursor.bytes(4);
  if (!length || !type || *length != 13 || !is_chunk(*type, "IHDR"))
    return tl::unexpected(std::string("the PNG does not begin with its header chunk"));
  PngLayout layout;
  auto width = cursor.u32_be();
  auto height = cursor.u32_be();
  auto bit_depth = cursor.u8();
  auto color_type = cursor.u8();
  if (!width || !height || !bit_depth || !color_type || !cursor.skip(3 + 4))
    return tl::unexpected(std::string("the PNG ends inside its header chunk"));
  layout.width = *width;
  layout.height = *height;
  layout.bits_per_pixel = *bit_depth * channels_of(*color_type);
  // Sums the image data up to the end chunk or the end of the bytes, whichever comes first.
  while (cursor.remaining() >= 8) {
    const std::uint32_t chunk_length = *cursor.u32_be();
    const auto chunk_type = *cursor.bytes(4);
    const std::size_t present = std::min<std::size_t>(chunk_length, cursor.remaining());
    if (is_chunk(chunk_type, "IDAT")) layout.image_data_bytes += present;
    if (is_chunk(chunk_type, "IEND") || !cursor.skip(present) || !cursor.skip(4)) break;
  }
  return layout;
}

// The bytes the decoder reads from, and the text of its last error. libpng leaves its callbacks
// and the decoding steps by longjmp, so nothing it jumps over may have a destructor.
struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
  char message[200];
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->size - source->offset) png_error(png, "the data ends early");
  std::memcpy(out, source->data + source->offset, length);
  source->offset += length;
}

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
  std::snprintf(source->message, sizeof source->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Reads the chunks before the image data and asks for 8-bit RGBA rows, whatever the stored form.
bool start_png(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_chunk_cache_max(png, MAX_ANCILLARY_CHUNKS);
  png_set_chunk_malloc_max(png, MAX_CHUNK_BYTES);
  png_set_read_fn(png, png_get_error_ptr(png), read_png_bytes);
  png_read_info(png, info);
  const png_byte color_type = png_get_color_type(png, info);
  const bool has_transparency_chunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_transparency_chunk) png_set_tRNS_to_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if ((color_type & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !has_transparency_chunk) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != png_get_image_width(png, info) * 4) png_error(png, "unexpected row layout");
  return true;
}

// Decodes every row and reads on to the end chunk, so that data cut short anywhere is refused.
bool read_png_image(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

class PngDecoder {
 public:
  explicit PngDecoder(PngSource* source)
      : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, source, on_png_error, on_png_warning)),
        info_(png_ ? png_create_info_struct(png_) : nullptr) {}
  PngDecoder(const PngDecoder&) = delete;
  PngDecoder& operator=(const PngDecoder&) = delete;
  ~PngDecoder() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_;
  png_infop info_;
};

tl::unexpected<std::string> damaged(const PngSource& source) {
  return tl::unexpected(fmt::format("the PNG data is damaged: {}", source.message));
}

}  // namespace

tl::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes) {
  const PngLayout layout = KDX_TRY(read_png_layout(bytes));
  KDX_TRY(check_image_size(layout.width, layout.height));
  const std::uint64_t pixel_bytes = (std::uint64_t{layout.width} * layout.height * layout.bits_per_pixel + 7) / 8;
  if (pixel_bytes > MAX_DEFLATE_EXPANSION * (layout.image_data_bytes + 1))
    return tl::unexpected(too_short_for_pixels(layout.width, layout.height));

  PngSource source{bytes.data(), bytes.size(), 0, "out of memory"};
  PngDecoder decoder(&source);
  if (!decoder.info()) return damaged(source);
  if (!start_png(decoder.png(), decoder.info())) return damaged(source);

  RgbaImage image;
  image.width = layout.width;
  image.height = layout.height;
  const std::size_t row_bytes = std::size_t{layout.width} * 4;
  image.pixels.resize(row_bytes * layout.height);
  std::vector<png_bytep> rows(layout.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image.pixels.data() + y * row_bytes;
  if (!read_png_image(decoder.png(), rows.data())) return damaged(source);
  return image;
}

}  // namespace kdx
