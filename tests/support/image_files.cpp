/*
 * Builds PNG and JPEG files byte by byte for decoder tests. png_chunk frames one chunk with its
 * length and CRC, png_file wraps rows in signature, header, data and end chunks, and
 * unfiltered_rows lays out pixels as PNG rows, plain or in Adam7 passes. jpeg_file drives libjpeg
 * into a memory buffer, with optional progressive, arithmetic or custom scan scripts.
 */
#include "support/image_files.hpp"

#include <cstdio>
// jpeglib.h needs the standard I/O declarations first.
#include <jpeglib.h>
#include <zlib.h>

#include <cstdlib>

namespace kdx::test {

namespace {

// Most significant byte first, the order PNG uses for lengths, sizes and CRCs.
void put_u32_be(ImageBytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

ImageBytes png_chunk(std::string_view type, std::span<const std::uint8_t> data) {
  ImageBytes out;
  put_u32_be(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length field.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // a null buffer restarts the sum
  put_u32_be(out, static_cast<std::uint32_t>(crc));
  return out;
}

ImageBytes png_file(const PngHeader& header, std::span<const std::uint8_t> rows,
                    std::span<const std::uint8_t> chunks_before_data) {
  ImageBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ImageBytes fields;
  put_u32_be(fields, header.width);
  put_u32_be(fields, header.height);
  // The two zeros are the compression and filter methods; with width and height the header data is
  // 13 bytes.
  fields.insert(fields.end(), {header.bit_depth, header.color_type, 0, 0, header.interlace});
  auto append = [&out](const ImageBytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  append(png_chunk("IHDR", fields));
  out.insert(out.end(), chunks_before_data.begin(), chunks_before_data.end());
  // compressBound is the largest size zlib can produce for this input, so compress2 cannot run out
  // of room; the buffer is trimmed to the real size afterwards.
  ImageBytes packed(compressBound(static_cast<uLong>(rows.size())));
  uLongf packed_size = static_cast<uLongf>(packed.size());
  // Level 9; a failure aborts the test run.
  if (compress2(packed.data(), &packed_size, rows.data(), static_cast<uLong>(rows.size()), 9) != Z_OK) std::abort();
  packed.resize(packed_size);
  append(png_chunk("IDAT", packed));
  // An empty span gives a chunk of length 0 with only the type in its CRC.
  append(png_chunk("IEND", {}));
  return out;
}

ImageBytes unfiltered_rows(std::uint32_t width, std::uint32_t height, std::uint32_t bytes_per_pixel,
                           std::span<const std::uint8_t> pixels, bool interlaced) {
  struct Pass {
    std::uint32_t x, y, step_x, step_y;
  };
  static constexpr Pass whole[] = {{0, 0, 1, 1}};
  // Each pass starts at column x and row y and steps by step_x and step_y; on a 3-pixel-wide image
  // the second pass starts at column 4 and is skipped.
  static constexpr Pass adam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  ImageBytes out;
  for (const Pass& pass : interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(whole)) {
    if (pass.x >= width) continue;  // a pass without columns has no rows either
    for (std::uint32_t y = pass.y; y < height; y += pass.step_y) {
      // Filter type 0 leads every row of every pass.
      out.push_back(0);
      // The whole source row is taken even in interlaced passes; for width 5 the sixth pass picks
      // columns 1 and 3 from rows 0, 2 and 4.
      const auto row = pixels.subspan(std::size_t{y} * width * bytes_per_pixel, std::size_t{width} * bytes_per_pixel);
      if (pass.step_x == 1) {
        out.insert(out.end(), row.begin(), row.end());
        continue;
      }
      for (std::uint32_t x = pass.x; x < width; x += pass.step_x) {
        auto pixel = row.subspan(std::size_t{x} * bytes_per_pixel, bytes_per_pixel);
        out.insert(out.end(), pixel.begin(), pixel.end());
      }
    }
  }
  return out;
}

ImageBytes jpeg_file(std::uint32_t width, std::uint32_t height, int components, std::span<const std::uint8_t> pixels,
                     const JpegOptions& options) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets buffer and size when compression finishes; the
  // bytes are copied out before it is freed.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // Defaults are set after in_color_space, which they read, and before the quality, sampling and
  // scan settings, which they would reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.quality, TRUE);
  // Factor 1 for every component means no chroma subsampling.
  for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  if (options.progressive) jpeg_simple_progression(&info);
  std::vector<jpeg_scan_info> script;
  for (const auto& scan : options.scans) {
    // Value-initialisation leaves component_index at 0, so every custom scan codes the first
    // component only.
    jpeg_scan_info entry{};
    entry.comps_in_scan = 1;
    entry.Ss = scan.first_coefficient;
    entry.Se = scan.last_coefficient;
    entry.Ah = scan.high_bit;
    entry.Al = scan.low_bit;
    script.push_back(entry);
  }
  if (!script.empty()) {
    // script stays alive until the function returns, past the compression that reads this scan
    // table.
    info.scan_info = script.data();
    info.num_scans = static_cast<int>(script.size());
  }
  info.arith_code = options.arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  const std::size_t row_bytes = std::size_t{width} * static_cast<std::size_t>(components);
  while (info.next_scanline < info.image_height) {
    // Row y starts y times width times components bytes into pixels; next_scanline rises by one
    // per written row.
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) + info.next_scanline * row_bytes;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied before the buffer is freed.
  ImageBytes out(buffer, buffer + size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

}  // namespace kdx::test
