#include <cstdio>
// jpeglib.h needs the standard I/O declarations first.
#include <jpeglib.h>
// jerror.h after jpeglib.h: it names the decoder's message codes.
#include <jerror.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "app/image_decoders.hpp"
#include "base/try.hpp"

namespace kdx {

namespace {

// No encoder writes this many scans; a file with more is built to make decoding slow.
constexpr int MAX_JPEG_SCANS = 100;
// Bounds the decoder's own buffers (the coefficients of a progressive image).
constexpr long MAX_DECODER_MEMORY = 64L * 1024 * 1024;
// Every 8x8 block of a Huffman-coded image takes at least two bits: a DC code and an end of block.
constexpr std::uint64_t MIN_BLOCKS_PER_BYTE = 4;

// The decoder's state. libjpeg leaves the decoding steps and its callbacks by longjmp, so this
// holds nothing with a destructor and the steps below keep no object that has one.
struct JpegDecode {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf failed;
  char message[JMSG_LENGTH_MAX + 64];  // why decoding stopped
};

JpegDecode* decode_of(j_common_ptr info) { return static_cast<JpegDecode*>(info->client_data); }

[[noreturn]] void on_jpeg_error(j_common_ptr info) {
  JpegDecode* decode = decode_of(info);
  if (info->err->msg_code == JERR_NO_BACKING_STORE) {
    // The buffers of the whole image would pass the memory bound.
    std::snprintf(decode->message, sizeof decode->message, "the JPEG needs more than %ld MiB to decode",
                  MAX_DECODER_MEMORY / (1024 * 1024));
  } else {
    char text[JMSG_LENGTH_MAX];
    info->err->format_message(info, text);
    std::snprintf(decode->message, sizeof decode->message, "the JPEG data is damaged: %s", text);
  }
  std::longjmp(decode->failed, 1);
}

// A warning means damaged data (a premature end among them): it fails the decoding as well.
void on_jpeg_message(j_common_ptr info, int level) {
  if (level < 0) on_jpeg_error(info);
}

void on_jpeg_progress(j_common_ptr info) {
  JpegDecode* decode = decode_of(info);
  if (decode->info.input_scan_number <= MAX_JPEG_SCANS) return;
  std::snprintf(decode->message, sizeof decode->message, "the JPEG has more than %d scans", MAX_JPEG_SCANS);
  std::longjmp(decode->failed, 1);
}

// Reads the markers up to the first scan.
bool read_jpeg_header(JpegDecode* decode, const std::uint8_t* data, std::size_t size) {
  decode->info.err = jpeg_std_error(&decode->errors);
  decode->errors.error_exit = on_jpeg_error;
  decode->errors.emit_message = on_jpeg_message;
  decode->info.client_data = decode;  // kept by the creation, which may already fail
  if (setjmp(decode->failed)) return false;
  jpeg_create_decompress(&decode->info);
  decode->info.mem->max_memory_to_use = MAX_DECODER_MEMORY;
  decode->progress.progress_monitor = on_jpeg_progress;
  decode->info.progress = &decode->progress;
  jpeg_mem_src(&decode->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&decode->info, TRUE);
  return true;
}

// Starts RGBA output; an image of several scans is read whole here, before any pixel exists.
bool start_jpeg_output(JpegDecode* decode) {
  if (setjmp(decode->failed)) return false;
  decode->info.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&decode->info);
  return true;
}

// Decodes the rows and reads on to the end marker, so that data cut short anywhere is refused.
bool read_jpeg_rows(JpegDecode* decode, std::uint8_t* pixels, std::size_t row_bytes) {
  if (setjmp(decode->failed)) return false;
  while (decode->info.output_scanline < decode->info.output_height) {
    JSAMPROW row = pixels + std::size_t{decode->info.output_scanline} * row_bytes;
    jpeg_read_scanlines(&decode->info, &row, 1);
  }
  jpeg_finish_decompress(&decode->info);
  return true;
}

// The decoder and what it reads, released together.
class JpegDecoder {
 public:
  JpegDecoder() { std::memset(&decode_, 0, sizeof decode_); }
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  ~JpegDecoder() { jpeg_destroy_decompress(&decode_.info); }
  JpegDecode* get() { return &decode_; }

 private:
  JpegDecode decode_;
};

// The 8x8 blocks that every scan together must code, padding left out.
std::uint64_t coded_blocks(const jpeg_decompress_struct& info) {
  std::uint64_t blocks = 0;
  for (int i = 0; i < info.num_components; ++i)
    blocks += std::uint64_t{info.comp_info[i].width_in_blocks} * info.comp_info[i].height_in_blocks;
  return blocks;
}

tl::unexpected<std::string> failure(const JpegDecode& decode) { return tl::unexpected(std::string(decode.message)); }

}  // namespace

tl::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes) {
  JpegDecoder decoder;
  JpegDecode* decode = decoder.get();
  if (!read_jpeg_header(decode, bytes.data(), bytes.size())) return failure(*decode);
  const jpeg_decompress_struct& info = decode->info;
  KDX_TRY(check_image_size(info.image_width, info.image_height));
  // Data that cannot hold one Huffman-coded block per two bits is cut short or a bomb; arithmetic
  // and progressive coding can be denser, and their scans are bounded instead.
  if (!info.arith_code && !info.progressive_mode &&
      coded_blocks(info) > MIN_BLOCKS_PER_BYTE * info.src->bytes_in_buffer)
    return tl::unexpected(too_short_for_pixels(info.image_width, info.image_height));
  if (!start_jpeg_output(decode)) return failure(*decode);
  if (info.output_width != info.image_width || info.output_height != info.image_height || info.output_components != 4)
    return tl::unexpected(std::string("the JPEG decoder did not give RGBA pixels at the image's size"));

  RgbaImage image;
  image.width = info.output_width;
  image.height = info.output_height;
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  image.pixels.resize(row_bytes * image.height);
  if (!read_jpeg_rows(decode, image.pixels.data(), row_bytes)) return failure(*decode);
  return image;
}

}  // namespace kdx
