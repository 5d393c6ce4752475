/*
 * Encodes an RgbaImage as an 8-bit RGBA PNG in memory with libpng and can write it to a file
 * atomically. encode_png checks the image size, creates the libpng structs with error and write
 * callbacks that all reach one PngSink, and runs the libpng calls in encode_rows. A libpng error
 * copies its text into the sink and long-jumps back, so encode_rows returns false and the text
 * becomes the returned message.
 */
#include "screens/headless/png_writer.hpp"

#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "core/manager/atomic_file.hpp"

namespace kdx {

namespace {

constexpr int COMPRESSION_LEVEL = 6;

// What the libpng callbacks reach: the output and the text of an error.
struct PngSink {
  // Each write callback appends the encoded bytes here.
  std::vector<std::uint8_t>* out;
  // The error callback fills this before it jumps back.
  char error[160];
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof(sink->error), "%s", message);
  // Control does not return here; it resumes at the setjmp in encode_rows.
  png_longjmp(png, 1);
}

// Warnings are dropped and encoding continues.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, std::size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  // An exception must not unwind through libpng's C frames, so allocation failure becomes a libpng
  // error.
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void on_png_flush(png_structp) {}

// The libpng calls; an error jumps back to the setjmp, so nothing here may need a destructor.
bool encode_rows(png_structp png, png_infop info, const RgbaImage& image) {
  // setjmp returns nonzero only when an error has jumped back.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, COMPRESSION_LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_write_info(png, info);
  // Rows are packed tightly, 4 bytes a pixel, with no stride padding.
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  for (std::uint32_t y = 0; y < image.height; ++y)
    png_write_row(png, image.pixels.data() + row_bytes * y);
  png_write_end(png, info);
  return true;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return tl::unexpected(std::string("image has no pixels"));
  if (image.width > PNG_UINT_31_MAX || image.height > PNG_UINT_31_MAX)
    return tl::unexpected(std::string("image too large for PNG"));
  // Dividing avoids overflow in width * height * 4: for width 3 and height 2, 20 bytes give 20 / 4
  // / 3 = 1 row, which is fewer than 2, so the image is rejected.
  if (image.pixels.size() / 4 / image.width < image.height)
    return tl::unexpected(std::string("image holds fewer pixels than its size"));

  std::vector<std::uint8_t> out;
  PngSink sink{&out, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return tl::unexpected(std::string("cannot start the PNG encoder"));
  }
  png_set_write_fn(png, &sink, on_png_write, on_png_flush);
  // libpng's own width and height limits are raised to the format's maximum, so only the checks
  // above bound the size.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  const bool written = encode_rows(png, info, image);
  // The structs are released on both paths before the result is built.
  png_destroy_write_struct(&png, &info);
  if (!written) return tl::unexpected("PNG encoding failed: " + std::string(sink.error));
  return out;
}

tl::expected<void, std::string> write_png_file(const std::filesystem::path& path, const RgbaImage& image) {
  auto png = encode_png(image);
  if (!png) return tl::unexpected(png.error());
  auto written = write_file_atomic(path, *png);
  if (!written) return tl::unexpected(written.error().message());
  return {};
}

}  // namespace kdx
