/*
 * Builds ZIP archives from ZipEntrySpec lists, into memory or a file, through one Sink that tracks
 * the byte position. write_archive writes each local header followed by its data, keeping each
 * entry's offset, CRC and sizes. It then assembles the central directory in memory and appends the
 * end records, adding Zip64 ones when any entry or the caller asks. CRC and sizes default to
 * measured values but the spec may override them, so headers can disagree with the data.
 * File-backed data is read twice, once to measure and once to write.
 */
#include "support/zip_writer.hpp"

#include <fstream>
#include <functional>
#include <stdexcept>

#include <zlib.h>

namespace kdx::test {

namespace {

constexpr std::uint32_t ALL_ONES = 0xFFFFFFFF;

// Where archive bytes go: memory or a file, with the running position.
class Sink {
 public:
  explicit Sink(std::function<void(std::span<const std::uint8_t>)> put) : put_(std::move(put)) {}
  // position_ counts every byte passed through; it gives the offsets recorded for local headers
  // and the central directory.
  void write(std::span<const std::uint8_t> bytes) {
    put_(bytes);
    position_ += bytes.size();
  }
  std::uint64_t position() const { return position_; }

 private:
  std::function<void(std::span<const std::uint8_t>)> put_;
  std::uint64_t position_ = 0;
};

// Calls `fn` for each block of an entry's stored bytes.
void for_each_block(const ZipEntrySpec& e, const std::function<void(std::span<const std::uint8_t>)>& fn) {
  // An empty data_file path means the data is in memory, and it goes out as one block.
  if (e.data_file.empty()) {
    fn(e.data);
    return;
  }
  std::ifstream in(e.data_file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + e.data_file.string());
  std::vector<std::uint8_t> buffer(1 << 20);
  // The last read fails at end of file yet still sets gcount, so the partial block is passed on
  // before the loop stops.
  while (in) {
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0) fn(std::span<const std::uint8_t>(buffer).first(got));
  }
}

struct Measured {
  std::uint32_t crc = 0;
  std::uint64_t count = 0;
};

Measured measure(const ZipEntrySpec& e) {
  uLong crc = crc32(0, nullptr, 0);
  std::uint64_t count = 0;
  for_each_block(e, [&](std::span<const std::uint8_t> block) {
    for (std::size_t done = 0; done < block.size();) {
      // crc32 takes a uInt length, so large blocks are fed in pieces of at most 2^30 bytes.
      auto n = static_cast<uInt>(std::min<std::size_t>(block.size() - done, 1u << 30));
      crc = crc32(crc, block.data() + done, n);
      done += n;
    }
    count += block.size();
  });
  return {static_cast<std::uint32_t>(crc), count};
}

struct Written {
  std::uint64_t offset = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::uint64_t uncompressed = 0;
};

Bytes zip64_extra(const std::vector<std::uint64_t>& values) {
  Bytes out;
  push_u16_le(out, 0x0001);
  // Each value takes eight bytes: two values give a 4-byte field head and 16 bytes of data.
  push_u16_le(out, static_cast<std::uint16_t>(8 * values.size()));
  for (auto v : values) push_u64_le(out, v);
  return out;
}

Written write_local(Sink& sink, const ZipEntrySpec& e) {
  Measured m = measure(e);
  // A crc or size set in the spec wins over the measured one; both sizes default to the stored
  // byte count.
  Written w{sink.position(), e.crc.value_or(m.crc), e.compressed_size.value_or(m.count),
            e.uncompressed_size.value_or(m.count)};
  // local_name lets the local header carry a different name from the central record.
  const std::string& name = e.local_name ? *e.local_name : e.name;
  Bytes extra = e.zip64 ? zip64_extra({w.uncompressed, w.compressed}) : Bytes{};
  Bytes h;
  push_u32_le(h, 0x04034b50);
  push_u16_le(h, e.zip64 ? 45 : 20);
  push_u16_le(h, e.flags);
  push_u16_le(h, e.method);
  push_u16_le(h, 0);       // time
  push_u16_le(h, 0x21);    // date: 1980-01-01
  push_u32_le(h, w.crc);
  // For Zip64 these 32-bit fields hold all ones and the real sizes sit in the extra field.
  push_u32_le(h, e.zip64 ? ALL_ONES : static_cast<std::uint32_t>(w.compressed));
  push_u32_le(h, e.zip64 ? ALL_ONES : static_cast<std::uint32_t>(w.uncompressed));
  push_u16_le(h, static_cast<std::uint16_t>(name.size()));
  push_u16_le(h, static_cast<std::uint16_t>(extra.size()));
  h.insert(h.end(), name.begin(), name.end());
  push_bytes(h, extra);
  sink.write(h);
  // The data is copied as given; deflated entries arrive already compressed.
  for_each_block(e, [&](std::span<const std::uint8_t> block) { sink.write(block); });
  return w;
}

void write_central(Bytes& cd, const ZipEntrySpec& e, const Written& w) {
  // The central Zip64 extra also carries the local header's offset, as a third value.
  Bytes extra = e.zip64 ? zip64_extra({w.uncompressed, w.compressed, w.offset}) : Bytes{};
  push_u32_le(cd, 0x02014b50);
  push_u16_le(cd, e.version_made_by);
  push_u16_le(cd, e.zip64 ? 45 : 20);
  push_u16_le(cd, e.flags);
  push_u16_le(cd, e.method);
  push_u16_le(cd, 0);
  push_u16_le(cd, 0x21);
  push_u32_le(cd, w.crc);
  push_u32_le(cd, e.zip64 ? ALL_ONES : static_cast<std::uint32_t>(w.compressed));
  push_u32_le(cd, e.zip64 ? ALL_ONES : static_cast<std::uint32_t>(w.uncompressed));
  push_u16_le(cd, static_cast<std::uint16_t>(e.name.size()));
  push_u16_le(cd, static_cast<std::uint16_t>(extra.size()));
  push_u16_le(cd, 0);  // comment
  push_u16_le(cd, 0);  // disk
  push_u16_le(cd, 0);  // internal attributes
  push_u32_le(cd, e.external_attributes);
  push_u32_le(cd, e.zip64 ? ALL_ONES : static_cast<std::uint32_t>(w.offset));
  cd.insert(cd.end(), e.name.begin(), e.name.end());
  push_bytes(cd, extra);
}

void write_archive(Sink& sink, const std::vector<ZipEntrySpec>& entries, bool zip64_end) {
  std::vector<Written> written;
  for (const auto& e : entries) written.push_back(write_local(sink, e));
  Bytes cd;
  for (std::size_t i = 0; i < entries.size(); ++i) write_central(cd, entries[i], written[i]);
  // The central directory starts right after the last entry's data.
  std::uint64_t cd_offset = sink.position();
  sink.write(cd);
  bool any64 = zip64_end;
  for (const auto& e : entries) any64 = any64 || e.zip64;
  Bytes end;
  if (any64) {
    std::uint64_t end64_offset = sink.position();
    push_u32_le(end, 0x06064b50);
    // 44 counts the bytes after this size field: 2+2+4+4+8+8+8+8.
    push_u64_le(end, 44);
    push_u16_le(end, 45);
    push_u16_le(end, 45);
    push_u32_le(end, 0);
    push_u32_le(end, 0);
    push_u64_le(end, entries.size());
    push_u64_le(end, entries.size());
    push_u64_le(end, cd.size());
    push_u64_le(end, cd_offset);
    // The locator that follows points back at the Zip64 end record and gives a total of one disk.
    push_u32_le(end, 0x07064b50);
    push_u32_le(end, 0);
    push_u64_le(end, end64_offset);
    push_u32_le(end, 1);
  }
  push_u32_le(end, 0x06054b50);
  push_u16_le(end, 0);
  push_u16_le(end, 0);
  // With Zip64, the classic end record's counts, size and offset are all ones, sending readers to
  // the Zip64 record.
  push_u16_le(end, any64 ? 0xFFFF : static_cast<std::uint16_t>(entries.size()));
  push_u16_le(end, any64 ? 0xFFFF : static_cast<std::uint16_t>(entries.size()));
  push_u32_le(end, any64 ? ALL_ONES : static_cast<std::uint32_t>(cd.size()));
  push_u32_le(end, any64 ? ALL_ONES : static_cast<std::uint32_t>(cd_offset));
  push_u16_le(end, 0);
  sink.write(end);
}

}  // namespace

Bytes to_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::uint32_t crc32_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

ZipEntrySpec stored(std::string name, Bytes data) {
  ZipEntrySpec e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

ZipEntrySpec stored(std::string name, std::string_view data) { return stored(std::move(name), to_bytes(data)); }

ZipEntrySpec deflated(std::string name, std::string_view data) {
  Bytes original = to_bytes(data);
  z_stream z{};
  // Window bits of -15 give raw deflate with no zlib header or trailer, which is how ZIP method 8
  // stores data.
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound plus slack lets one Z_FINISH call finish the stream, so total_out is the whole
  // output.
  Bytes out(deflateBound(&z, static_cast<uLong>(original.size())) + 16);
  z.next_in = original.data();
  z.avail_in = static_cast<uInt>(original.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  ZipEntrySpec e = stored(std::move(name), std::move(out));
  e.method = 8;
  // The CRC and uncompressed size come from the original text, since measure would see only
  // compressed bytes; the compressed size is left to be measured.
  e.crc = crc32_of(original);
  e.uncompressed_size = original.size();
  return e;
}

ZipEntrySpec directory(std::string name) { return stored(std::move(name), Bytes{}); }

Bytes zip_bytes(const std::vector<ZipEntrySpec>& entries, bool zip64_end) {
  Bytes out;
  Sink sink([&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); });
  write_archive(sink, entries, zip64_end);
  return out;
}

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntrySpec>& entries, bool zip64_end) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  Sink sink([&](std::span<const std::uint8_t> b) {
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  });
  write_archive(sink, entries, zip64_end);
  // Closing flushes buffered bytes, so the stream is checked again afterwards.
  out.close();
  if (!out) throw std::runtime_error("cannot finish " + path.string());
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives no bytes rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kdx::test
