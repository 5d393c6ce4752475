/*
 * Exercises ZipArchive against small archives that the test zip writer builds on disk. Each test
 * describes its entries as ZipEntrySpec values, writes them to a path in a temporary directory,
 * then opens that path and checks entry facts, lookups, entry opening and bounded reads. Opening
 * the archive and opening an entry are separate steps. A disallowed method or encryption only
 * shows up at open_entry, while a mismatched local header or a path that is not a regular file
 * refuses the whole archive. Failures are checked either by error kind or by the full message
 * text.
 */
#include "core/pack/zip_archive.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/temp_dir.hpp"
#include "support/zip_writer.hpp"

namespace kdx {
namespace {

using test::stored;

class ZipArchiveTest : public ::testing::Test {
 protected:
  // Every call writes to the same a.zip path. zip64_end asks the writer for Zip64 end records in
  // addition to the entries.
  std::filesystem::path write(const std::vector<test::ZipEntrySpec>& entries, bool zip64_end = false) {
    auto path = dir_ / "a.zip";
    test::write_zip(path, entries, zip64_end);
    return path;
  }
  // Opens the archive afresh and reads the whole entry through read_zip_entry_limited under the
  // label "x", which is the name quoted in size-limit messages. The default limit is 1 << 20, that
  // is 1048576 bytes. A read failure is returned as "error: " plus its message, so a test can
  // compare a single string either way.
  std::string read_all(const std::filesystem::path& path, std::size_t index, std::uint64_t limit = 1 << 20) {
    auto archive = ZipArchive::open(path);
    EXPECT_TRUE(archive.has_value());
    auto entry = archive->open_entry(index);
    EXPECT_TRUE(entry.has_value());
    auto bytes = read_zip_entry_limited(*entry, "x", limit);
    if (!bytes) return "error: " + bytes.error().message();
    return std::string(bytes->begin(), bytes->end());
  }
  // Holds every file the fixture's tests write.
  test::TempDir dir_;
};

TEST_F(ZipArchiveTest, ReportsEntryFactsAndReadsStoredData) {
  auto dir = test::directory("stage/");
  auto link = stored("link.png", "target");
  // The high 16 bits of the external attributes carry a Unix mode. 0120777 is the symbolic-link
  // file type with all permission bits, and it must come back unchanged from the archive.
  link.external_attributes = 0120777u << 16;
  auto dos = stored("dos.png", "d");
  // The high byte of version_made_by names the host system. 0x0014 >> 8 is 0, which the test
  // expects as made_by_os 0.
  dos.version_made_by = 0x0014;
  auto path = write({stored("manifest.json", "{}"), dir, link, dos, test::deflated("d.png", "zzzzzzzz")});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive.has_value()) << archive.error().message();
  ASSERT_EQ(archive->entry_count(), 5u);
  auto e0 = *archive->entry(0);
  EXPECT_EQ(e0.name, "manifest.json");
  EXPECT_EQ(e0.size, 2u);
  EXPECT_EQ(e0.method, ZIP_METHOD_STORE);
  EXPECT_FALSE(e0.is_directory());
  // The entry made from the name "stage/" reports itself as a directory.
  EXPECT_TRUE(archive->entry(1)->is_directory());
  auto e2 = *archive->entry(2);
  EXPECT_EQ(e2.made_by_os, ZIP_MADE_BY_UNIX);
  EXPECT_EQ(e2.external_attributes >> 16, 0120777u);
  EXPECT_EQ(archive->entry(3)->made_by_os, 0);
  EXPECT_EQ(archive->entry(4)->method, 8);
  // find compares names byte for byte, so changing the case finds nothing.
  EXPECT_EQ(archive->find("dos.png"), 3u);
  EXPECT_EQ(archive->find("DOS.png"), std::nullopt);
  EXPECT_EQ(read_all(path, 0), "{}");
}

TEST_F(ZipArchiveTest, NamesAreUtf8OnlyWhenFlagged) {
  auto cp437 = stored("caf\x82.png", "x");  // 0x82 is e-acute in CP437
  // With the flags cleared the name has no UTF-8 marker, so the reader converts the CP437 byte
  // into the two UTF-8 bytes C3 A9. The second, flagged name passes through as stored.
  cp437.flags = 0;
  auto utf8 = stored("caf\xc3\xa9.jpg", "y");
  auto path = write({cp437, utf8});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive.has_value());
  EXPECT_EQ(archive->entry(0)->name, "caf\xc3\xa9.png");
  EXPECT_EQ(archive->entry(1)->name, "caf\xc3\xa9.jpg");
}

TEST_F(ZipArchiveTest, ANulByteInANameIsKept) {
  // The zip library shows the NUL as a space; the entry's name is the name as stored.
  const std::string name("a\0b.png", 7);
  auto archive = ZipArchive::open(write({stored(name, "x")}));
  ASSERT_TRUE(archive.has_value()) << archive.error().message();
  EXPECT_EQ(archive->entry(0)->name, name);
  EXPECT_EQ(archive->find(name), 0u);
  // The space-substituted spelling is not a second name for the entry.
  EXPECT_EQ(archive->find("a b.png"), std::nullopt);
}

TEST_F(ZipArchiveTest, OnlyStoredDataIsOpenedAndNothingIsDecoded) {
  struct Case {
    test::ZipEntrySpec entry;
    CoreError::Kind kind;
  };
  // Starts from a stored entry, replaces the method and ORs in extra flag bits; flag bit 1 marks
  // the entry as encrypted.
  auto with = [](std::uint16_t method, std::uint16_t flags) {
    auto e = stored("e.png", "raw bytes no decoder sees");
    e.method = method;
    e.flags |= flags;
    return e;
  };
  const Case cases[] = {
      {with(8, 0), CoreError::Kind::DisallowedCompression},   // deflate
      {with(14, 0), CoreError::Kind::DisallowedCompression},  // LZMA
      {with(93, 1), CoreError::Kind::DisallowedCompression},  // zstd, and encrypted: the method comes first
      {with(0, 1), CoreError::Kind::Zip},                     // stored but encrypted
  };
  // Each archive must still open; only open_entry fails. Any non-zero method gives
  // DisallowedCompression even when the entry is also encrypted, while a stored but encrypted
  // entry gives Zip.
  for (const auto& c : cases) {
    auto archive = ZipArchive::open(write({c.entry}));
    ASSERT_TRUE(archive.has_value()) << archive.error().message();
    auto opened = archive->open_entry(0);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().kind, c.kind) << c.entry.method;
  }
}

TEST_F(ZipArchiveTest, ReadsAreBoundedAndChecked) {
  auto wrong_crc = stored("a.png", "hello");
  // The recorded CRC differs from the checksum of the data, so reading the whole entry reports a
  // CRC error.
  wrong_crc.crc = 1;
  auto short_record = stored("b.png", "hello world");
  short_record.uncompressed_size = 5;
  short_record.compressed_size = 5;
  auto path = write({stored("ok.png", "hello"), wrong_crc, short_record});
  // A limit equal to the entry's size of 5 passes. A limit of 4 fails, and the message quotes the
  // label, the actual 5 bytes and the allowed 4.
  EXPECT_EQ(read_all(path, 0, 5), "hello");
  EXPECT_EQ(read_all(path, 0, 4), "error: size limit exceeded for 'x': 5 bytes (max 4 bytes)");
  EXPECT_EQ(read_all(path, 1), "error: I/O error: CRC error");
}

TEST_F(ZipArchiveTest, Zip64ArchivesAreRead) {
  auto big = stored("big.ucas", "0123456789");
  big.zip64 = true;
  // The writer adds Zip64 end records as well as the Zip64 entry, and the entry at index 1 still
  // reads in full.
  auto path = write({stored("a.pak", "p"), big}, true);
  EXPECT_EQ(read_all(path, 1), "0123456789");
}

// Offsets count from the start of the entry's own data. With a 10-byte entry and a 4-byte buffer,
// offset 6 reads bytes 6..9 and offset 2 reads bytes 2..5. Offset 7 would need bytes 7..10, one
// byte past the end, so it fails with Io instead of reaching into the next entry's data.
TEST_F(ZipArchiveTest, RandomAccessStaysInsideTheEntry) {
  auto path = write({stored("a.ucas", "0123456789"), stored("b.ucas", "SECRET")});
  auto archive = ZipArchive::open(path);
  auto entry = archive->open_entry(0);
  ASSERT_TRUE(entry.has_value());
  std::array<std::uint8_t, 4> buf{};
  ASSERT_TRUE(entry->read_at(6, buf).has_value());
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "6789");
  ASSERT_TRUE(entry->read_at(2, buf).has_value());
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "2345");
  auto outside = entry->read_at(7, buf);
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().kind, CoreError::Kind::Io);
}

TEST_F(ZipArchiveTest, OpenFailuresUseTheReaderTexts) {
  auto missing = ZipArchive::open(dir_ / "none.zip");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, CoreError::Kind::Io);

  // Text that contains no ZIP records is refused at open, and the message carries the reader's own
  // wording.
  test::write_file(dir_ / "junk.zip", test::to_bytes("this is not an archive at all, not even close"));
  auto junk = ZipArchive::open(dir_ / "junk.zip");
  ASSERT_FALSE(junk.has_value());
  EXPECT_EQ(junk.error().message(), "ZIP archive error: invalid Zip archive: Not a zip archive");

  auto encrypted = stored("e.png", "xxxxxxxxxxxxxxxx");
  encrypted.flags |= 1;
  auto path = write({encrypted});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive.has_value());
  // Encryption is already reported in the entry listing, but the archive still opens; only
  // open_entry refuses the entry.
  EXPECT_TRUE(archive->entry(0)->encrypted);
  auto opened = archive->open_entry(0);
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind, CoreError::Kind::Zip);
}

TEST_F(ZipArchiveTest, DuplicateNamesStillOpenForTheScanToName) {
  // Two entries with the same name do not stop open, and both are counted.
  auto path = write({stored("a.png", "1"), stored("a.png", "2")});
  auto archive = ZipArchive::open(path);
  ASSERT_TRUE(archive.has_value()) << archive.error().message();
  EXPECT_EQ(archive->entry_count(), 2u);
}

TEST_F(ZipArchiveTest, LocalHeaderThatDisagreesIsRefused) {
  auto e = stored("a.png", "1");
  // The local header names a different file than the central directory entry, so open refuses the
  // whole archive with kind Zip.
  e.local_name = "b.png";
  auto archive = ZipArchive::open(write({e}));
  ASSERT_FALSE(archive.has_value());
  EXPECT_EQ(archive.error().kind, CoreError::Kind::Zip);
}

TEST_F(ZipArchiveTest, OnlyRegularFilesAreOpened) {
#ifndef _WIN32  // FIFOs and device files of Linux
  // A FIFO would block the open until a writer comes: it is refused before any open.
  auto fifo = dir_.path() / "fifo.zip";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto from_fifo = ZipArchive::open(fifo);
  ASSERT_FALSE(from_fifo);
  EXPECT_EQ(from_fifo.error().message(), "I/O error: not a regular file");
  // A character device fails with the same text as the FIFO.
  auto from_device = ZipArchive::open("/dev/null");
  ASSERT_FALSE(from_device);
  EXPECT_EQ(from_device.error().message(), "I/O error: not a regular file");
#endif
  // A directory is reported with the system's own text and number, not with the not-a-regular-file
  // text.
  auto from_folder = ZipArchive::open(dir_.path());
  ASSERT_FALSE(from_folder);
  EXPECT_EQ(from_folder.error().message(), "I/O error: Is a directory (os error 21)");
  auto missing = ZipArchive::open(dir_.path() / "missing.zip");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "I/O error: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kdx
