// RUMP and compressed files through the commands: golden bytes, round trips, and damaged
// files of every kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "files/rump_format.h"
#include "files/rump_read.h"
#include "files/files_fixture.h"

namespace daq::test {
namespace {

// The fixture moves each test into a temporary working directory, so the golden folder is found
// from the path of this source file. That works only when the compiler is given an absolute path,
// because a relative one would be looked up in the temporary directory.
const std::string kGolden = std::filesystem::path(__FILE__).parent_path() / "golden";

// A missing name is recorded as a test failure and entry 0 is handed back, so the caller never
// indexes the table with a negative number and the rest of the test still runs.
ArrayDescriptor& array(TestDaq& t, const char* name) {
  int i = find_array(t.d.store, name);
  EXPECT_GE(i, 0) << name;
  return t.d.store.array_table[i < 0 ? 0 : i];
}

// Covers exactly a.length channels and passes f the channel number. A plain function pointer is
// enough, as the lambdas given here capture nothing.
void fill(ArrayDescriptor& a, uint16_t (*f)(int)) {
  for (int i = 0; i < a.length; ++i) a.data[i] = f(i);
}

// Values stay between 1000 and 1250 and go up by 37 or drop by 214 from one channel to the next:
// channel 6 is 1222, channel 7 is 1008. The data thus hold both steps that fit in a signed byte
// and steps that do not.
uint16_t smooth(int i) { return static_cast<uint16_t>(1000 + (i * 37) % 251); }

// Compares a written file with its golden copy (DAQ_UPDATE_GOLDEN=1 rewrites the copy).
void expect_golden(const std::string& written, const std::string& golden) {
  std::string bytes = FilesTest::read_file(written);
  // Any value of the variable counts, even an empty one. The copy is rewritten before the
  // comparison, so such a run compares the file with itself and says nothing about whether the
  // format is still the same.
  if (std::getenv("DAQ_UPDATE_GOLDEN")) FilesTest::write_file(kGolden + "/" + golden, bytes);
  EXPECT_EQ(bytes, FilesTest::read_file(kGolden + "/" + golden)) << golden;
}

// Record types of a file, in order.
std::vector<uint16_t> record_types(const std::string& path) {
  // The list ends at the first record that cannot be read, whether the file is over or the record
  // is damaged. A bad record therefore shows up as a list that is too short.
  std::vector<uint16_t> types;
  FILE* f = std::fopen(path.c_str(), "rb");
  RecordIn in;
  while (read_record(f, in) == RecordError::none) types.push_back(in.type);
  std::fclose(f);
  return types;
}

// The 11 records that come before the channels in a RUMP file. The checksum test below counts on
// the same number to tell header records from data records.
const std::vector<uint16_t> kRumpHeaderRecords = {REC_ID,   REC_LABEL, REC_LABEL,    REC_IDENTIFIER,
                                                  REC_LTCT, REC_DATE,  REC_BEAM,     REC_MCA,
                                                  REC_GEOMETRY, REC_CORRECTION, REC_DATA_HEADER};

using RumpFileTest = FilesTest;

// A data record takes up to 1024 channels, so r1 just fills one and the single extra channel of r2
// forces a second.
TEST_F(RumpFileTest, GoldenRumpFilesOfOneAndTwoDataRecords) {
  TestDaq t("define r1 1024 type rump\ndefine r2 1025 type rump\n"
            "r1 mev 2.275 beam 12C+++ id \"run 12\" ltct lt date d1 conv 2.5 1.25 fwhm 18 theta 10 phi 5 psi 1 omega 3 geom 0\n");
  fix_time(t);
  t.run();
  fill(array(t, "r1"), smooth);
  fill(array(t, "r2"), smooth);
  // The written first channel comes from lld, so this 3 ends up in the golden bytes of one.rbs.
  array(t, "r1").lld = 3;
  std::string out = t.run("write r1 one\nwrite r2 two\n");
  EXPECT_NE(out.find("\nSaving r1 as file one.rbs.\nPC-RUMP data file [v 1.0]\n"), std::string::npos) << out;

  std::vector<uint16_t> one = kRumpHeaderRecords, two = kRumpHeaderRecords;
  one.push_back(REC_DATA);
  two.insert(two.end(), {REC_DATA, REC_DATA});
  EXPECT_EQ(record_types("one.rbs"), one);
  EXPECT_EQ(record_types("two.rbs"), two);
  std::string bytes = read_file("two.rbs");
  // The last record holds one channel, channel 1024 (1238) as its full first word.
  EXPECT_EQ(bytes.substr(bytes.size() - 16, 12), std::string("\0\0\0\4\0\0\0\x11\0\0\x04\xd6", 12));
  expect_golden("one.rbs", "rump_1024.rbs");
  expect_golden("two.rbs", "rump_1025.rbs");
}

TEST_F(RumpFileTest, GoldenCompressedFileOfAPlainArray) {
  TestDaq t("disk 2\ntag 8\ndefine spec 300\n");
  // The compressed header carries the date and time of writing, so the clock must be fixed or the
  // bytes would differ on every run.
  fix_time(t);
  t.run();
  // Steps of 3 fit in a signed byte, but the climb from 297 to 41000 at channel 100 and the fall
  // back to 303 do not. The golden bytes pin how such a lone jump is stored among small steps.
  fill(array(t, "spec"), [](int i) { return static_cast<uint16_t>(i == 100 ? 41000 : i * 3); });
  t.run("write spec plain\n");
  EXPECT_EQ(record_types("plain.cdf"), (std::vector<uint16_t>{REC_ID, REC_COMPRESSED_HEADER, REC_DATA_HEADER, REC_DATA}));
  // The stamps in the header are decimal digits kept as integers: 0x00036088 is 221320, and
  // 0x0012C90A is 1231114, which is the year less 1900 followed by month and day.
  std::string bytes = read_file("plain.cdf");
  // Compressed header: channels 0 to 299, disk 2, tag 8 - 1, 22:13:20 on 2023-11-14.
  EXPECT_EQ(bytes.substr(28, 16), std::string("\0\0\x01\x2b\0\x02\0\x07\0\x03\x60\x88\0\x12\xc9\x0a", 16));
  expect_golden("plain.cdf", "plain_300.cdf");
}

TEST_F(RumpFileTest, WideJumpsSwitchTheWholeArrayToWords) {
  TestDaq t("define spec 2000\n");
  t.run();
  // The first 1024 channels are all 5 and would pack well; only the second data record has the
  // jumps. The mode stands once in the data header, so it has to suit both records.
  fill(array(t, "spec"), [](int i) { return static_cast<uint16_t>(i >= 1024 && i % 2 ? 60000 : 5); });
  t.run("write spec wide\n");
  std::string bytes = read_file("wide.cdf");
  // Data header (after the 20-byte id and 28-byte compressed header): mode 1, 2000 channels.
  EXPECT_EQ(bytes.substr(48 + 8, 8), std::string("\0\0\0\1\0\0\x07\xd0", 8));
  // Every channel takes a four-byte word, and each data record adds three words for length, type
  // and checksum: 1024 + 3 and 976 + 3. The 20 bytes before them are the data header record.
  EXPECT_EQ(bytes.size(), 48u + 20 + (1027 + 979) * 4);
}

TEST_F(RumpFileTest, RumpArrayRoundTripKeepsChannelsTextsAndParameters) {
  TestDaq t("define r 700 type rump\n"
            "r mev 2.275 beam 3He+ id \"run 12\" ltct live date today conv 2.5 1.25 fwhm 18 theta 10 phi 5 psi 1 omega 3 "
            "geom -1 charge 7.5 current 0.5\n");
  t.run();
  ArrayDescriptor& r = array(t, "r");
  // The values wrap at 65536: channel 675 is 65475 and channel 676 is 36. The round trip thus
  // covers a large fall as well as the steady steps of 97.
  fill(r, [](int i) { return static_cast<uint16_t>(i * 97); });
  r.lld = 12;
  r.rump_header->correction = 0.75f;
  // Set to something other than lld, so that the check at the end can tell which of the two was
  // written.
  r.rump_header->first_channel = 99;
  t.run("write r back\n");
  t.run("get copy back.rbs\n");
  ArrayDescriptor& c = array(t, "copy");
  // These two must stop the test on failure, since the lines below read 700 channels and follow
  // the RUMP header pointer.
  ASSERT_EQ(c.type, kRump);
  ASSERT_EQ(c.length, 700);
  EXPECT_TRUE(std::equal(c.data, c.data + 700, r.data));
  // The limits are set afresh to the full range of the new array; the source's lld of 12 does not
  // come back as a limit.
  EXPECT_EQ(c.uld, 699);
  EXPECT_EQ(c.lld, 0);
  const RumpHeader &a = *r.rump_header, &b = *c.rump_header;
  EXPECT_STREQ(b.identifier, "run 12");
  EXPECT_STREQ(b.ltct, "live");
  EXPECT_STREQ(b.date, a.date);
  // The floats are compared for exact equality, so a parameter that lost even one bit on its way
  // through the file would fail.
  for (auto f : {&RumpHeader::e0, &RumpHeader::beam_mass, &RumpHeader::charge, &RumpHeader::current,
                 &RumpHeader::econv, &RumpHeader::econv_offset, &RumpHeader::fwhm, &RumpHeader::phi,
                 &RumpHeader::theta, &RumpHeader::psi, &RumpHeader::omega, &RumpHeader::correction})
    EXPECT_EQ(b.*f, a.*f);
  // Both numbers come from the beam text 3He+: helium has atomic number 2, and the single plus
  // sign gives charge state 1.
  EXPECT_EQ(b.beam_z, 2);
  EXPECT_EQ(b.charge_state, 1);
  EXPECT_EQ(b.geometry, -1);
  // The two exceptions: the first channel is the written array's lld, the file name the path read.
  EXPECT_EQ(b.first_channel, 12.0f);
  EXPECT_STREQ(b.filename, "back.rbs");
}

// A binary file named to get (or read) replaces the channels of an existing plain array, with
// or without "replace", once the whole file is read; a file that fails part way changes nothing.
TEST_F(RumpFileTest, ARumpFileIntoAPlainArrayReplacesOnlyItsChannels) {
  for (const char* get : {"get plain src.rbs\n", "get plain replace src.rbs\n", "read plain src.rbs\n"}) {
    TestDaq t("define r 50 type rump\ndefine plain 10\nvector 0 plain\n");
    t.run();
    fill(array(t, "r"), smooth);
    // The limit and the marked channel are set by hand so that the test can see what a failed read
    // and a good read each leave alone.
    array(t, "plain").uld = 5;
    array(t, "plain").data[3] = 33;
    t.run("write r src\n");
    // Cut short, the file is refused and the array keeps its channels.
    std::filesystem::rename("src.rbs", "whole.rbs");
    // The cut is made on a copy, so the whole file can be put back under the same name for the
    // second half of the round.
    std::filesystem::copy_file("whole.rbs", "src.rbs");
    std::filesystem::resize_file("src.rbs", std::filesystem::file_size("src.rbs") - 40);
    std::string out = t.run(get);
    EXPECT_NE(out.find("Premature end of data"), std::string::npos) << get << out;
    EXPECT_EQ(array(t, "plain").length, 10) << get;
    EXPECT_EQ(array(t, "plain").data[3], 33) << get;
    std::filesystem::remove("src.rbs");
    std::filesystem::rename("whole.rbs", "src.rbs");
    out = t.run(get);
    EXPECT_EQ(t.d.interp.retcode, 0) << get << out;
    EXPECT_EQ(out.find("already defined"), std::string::npos) << get << out;
    ArrayDescriptor& p = array(t, "plain");
    EXPECT_EQ(p.type, kSpectrum);
    EXPECT_EQ(p.rump_header, nullptr);
    // The length follows the file, from 10 channels to 50, while the upper limit of 5 set above
    // stays.
    EXPECT_EQ(p.length, 50);
    EXPECT_EQ(p.uld, 5);
    EXPECT_EQ(p.data[49], smooth(49));
    EXPECT_EQ(t.d.store.array_count, 2) << get;  // the same array, still on its vector
    EXPECT_EQ(t.d.routing.vector_map[0], find_array(t.d.store, "plain")) << get;
    // The next round writes src.rbs again and must find the name free.
    std::filesystem::remove("src.rbs");
  }
}

TEST_F(RumpFileTest, FileNamesWithoutExtensionFindRbsThenCdf) {
  TestDaq t("define a 5\n");
  t.run();
  fill(array(t, "a"), smooth);
  // A plain array is written in the compressed form, so only some.cdf exists and the bare name has
  // to lead to it. The message about the compressed header shows that this file was read.
  std::string out = t.run("write a some\nget b some\n");
  EXPECT_NE(out.find("\nCompressed file header.  [v. 1.00]\n"), std::string::npos) << out;
  EXPECT_EQ(array(t, "b").data[4], smooth(4));
  EXPECT_EQ(array(t, "b").type, kSpectrum);
}

// Reads bytes as a file through the reader itself; the output of the reader is returned.
struct Read {
  // 0 when the file was read, -1 when it was refused with a message, and -99 when it does not
  // begin with a readable id record, in which case nothing is printed.
  int result;
  std::string out;
};
// The bytes are taken by value because fmemopen wants a buffer it may write to. Both output
// streams of the context are the same memory stream, so messages come back in the order they were
// printed.
Read read_into(Store& store, const char* name, std::string bytes) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  // fmemopen may refuse a buffer of size zero; /dev/null then stands in as an empty file, which
  // the truncation test needs for its cut at 0.
  if (!f) f = std::fopen("/dev/null", "rb");
  RumpReadContext c{store, out, out, false};
  int result = read_rump_stream(c, name, "mem", f);
  std::fclose(f);
  // The text pointer and size are sure to be current only after the stream is flushed or closed,
  // so this must come before the string is made. The buffer then belongs to the caller and is
  // freed below.
  std::fclose(out);
  std::string s(text, size);
  std::free(text);
  return {result, s};
}

// Writes into the current directory, so it must be called from a test whose fixture has set up the
// temporary one. The commands have to define an array named src.
std::string written_file(const char* commands, const char* file) {
  TestDaq t(commands);
  t.run();
  for (int i = 0; i < t.d.store.array_count; ++i) fill(t.d.store.array_table[i], smooth);
  t.run(std::string("write src ") + file + "\n");
  return FilesTest::read_file(file);
}

// Offsets of the records of a file.
std::vector<size_t> record_offsets(const std::string& bytes) {
  std::vector<size_t> at;
  // The first word of a record is its length in four-byte words, framing included: a record with
  // one word of content says 4, and the next starts 16 bytes on. A length of zero would never move
  // on, so this is for files made by the writer only.
  for (size_t p = 0; p + 4 <= bytes.size(); p += 4 * get_be32(reinterpret_cast<const uint8_t*>(&bytes[p])))
    at.push_back(p);
  return at;
}

TEST_F(RumpFileTest, AChangedChecksumFailsWithTheMessageOfItsRecord) {
  std::string file = written_file("define src 2100 type rump\n", "src.rbs");
  std::vector<size_t> at = record_offsets(file);
  // 2100 channels need three data records, of 1024, 1024 and 52 channels, after the 11 header
  // records.
  ASSERT_EQ(at.size(), 11u + 3);
  for (size_t k = 0; k < at.size(); ++k) {
    std::string bad = file;
    size_t end = k + 1 < at.size() ? at[k + 1] : bad.size();
    // The checksum is the last word of a record, so flipping a bit in the final byte spoils the
    // checksum and leaves the content as it was.
    bad[end - 1] ^= 0x40;
    Store store;
    Read r = read_into(store, "x", bad);
    if (k == 0) {
      EXPECT_EQ(r.result, -99);
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_EQ(r.result, -1);
      EXPECT_EQ(r.out, k < 11 ? "Premature end of data file\n" : "Premature end of data\n") << k;
    }
    // A failed read creates nothing.
    EXPECT_EQ(store.array_count, 0) << k;
  }
}

TEST_F(RumpFileTest, TruncatedAtEveryByteNeverCreatesOrCorrupts) {
  std::string file = written_file("define src 1500\n", "src.cdf");
  for (size_t cut = 0; cut < file.size(); ++cut) {
    Store store;
    Read fresh = read_into(store, "x", file.substr(0, cut));
    // The id record is 20 bytes long. With fewer the file is not recognised at all; from 20 on it
    // is known as a compressed file, and every cut is reported as an error.
    EXPECT_EQ(fresh.result, cut < 20 ? -99 : -1) << cut;
    EXPECT_EQ(store.array_count, 0) << cut;
    // An existing array keeps a channel block that matches its length.
    ArrayDescriptor& a = store.array_table[0];
    set_array_name(a, "y");
    allocate_channels(a, 7);
    reset_array_settings(a, 7);
    store.array_count = 1;
    read_into(store, "y", file.substr(0, cut));
    EXPECT_TRUE(a.data != nullptr);
    EXPECT_TRUE(a.length == 7 || a.length == 1500) << cut;
  }
  // The uncut file reads well, which shows that the failures above come from the cut alone.
  Store store;
  EXPECT_EQ(read_into(store, "x", file).result, 0);
  EXPECT_EQ(store.array_table[0].length, 1500);
}

// A file of hand-made records.
struct FileBuilder {
  std::string bytes;
  // Frames the words with the same functions the tests use for raw blocks, so length and checksum
  // are right and the reader gets as far as judging the content. Returning the builder lets calls
  // be chained.
  FileBuilder& record(uint16_t type, std::initializer_list<uint32_t> words) {
    RecordOut r;
    begin_record(r);
    for (uint32_t w : words) put_u32(r, w);
    bytes.append(reinterpret_cast<char*>(r.bytes), frame_record(r, type));
    return *this;
  }
  FileBuilder& raw(RecordOut& r, uint16_t type) {
    bytes.append(reinterpret_cast<char*>(r.bytes), frame_record(r, type));
    return *this;
  }
};

FileBuilder compressed_start() {
  FileBuilder b;
  b.record(REC_ID, {COMPRESSED_MAGIC, kRumpVersion});
  return b;
}

TEST_F(RumpFileTest, MalformedFilesGiveTheirMessages) {
  RecordOut overrun;  // a block claiming 3 channels that ends after the first
  begin_record(overrun);
  // This word is the full value of the first channel; the steps to the other two are absent. The
  // record itself is well framed, so the fault is found only while unpacking.
  put_u32(overrun, 5);
  // The message must match exactly. The limit is tried one above 32767, and with 0x80000000, which
  // would turn negative in a signed 32-bit integer and slip under a plain upper limit.
  struct Case {
    const char* what;
    std::string bytes;
    int result;
    const char* out;
  } cases[] = {
      {"not an id record", FileBuilder{}.record(REC_LABEL, {0}).bytes, -99, ""},
      {"unknown id", FileBuilder{}.record(REC_ID, {0x12345678, kRumpVersion}).bytes, -1,
       "\nFile is not a RUMP or COMPRESSED format file.\n"},
      {"no data", compressed_start().bytes, -1, "Premature end of data file\n"},
      {"data first", compressed_start().record(REC_DATA, {1}).bytes, -1, "ERROR: Data record read before initialized\n"},
      {"too long", compressed_start().record(REC_DATA_HEADER, {2, 32768}).bytes, -1,
       "\nERROR(get): Array exceeds maximum length of 32767 words.\n"},
      {"2^31 channels", compressed_start().record(REC_DATA_HEADER, {2, 0x80000000u}).bytes, -1,
       "\nERROR(get): Array exceeds maximum length of 32767 words.\n"},
      {"no channels", compressed_start().record(REC_DATA_HEADER, {2, 0}).bytes, -1, "\nERROR(get): File holds no channels.\n"},
      {"overrun", compressed_start().record(REC_DATA_HEADER, {2, 3}).raw(overrun, REC_DATA).bytes, -1, "Bad data compression\n"},
      {"short words", compressed_start().record(REC_DATA_HEADER, {1, 3}).record(REC_DATA, {1, 2}).bytes, -1,
       "Premature end of data\n"},
      {"other record in data", compressed_start().record(REC_DATA_HEADER, {1, 3}).record(REC_LABEL, {1, 2, 3}).bytes,
       -1, "Premature end of data\n"},
      {"second id", compressed_start().record(REC_ID, {COMPRESSED_MAGIC, kRumpVersion}).bytes, -1,
       "Invalid RUMP ID record\n"},
      {"short beam", compressed_start().record(REC_BEAM, {1}).bytes, -1, "Premature end of data file\n"},
  };
  for (const Case& c : cases) {
    Store store;
    Read r = read_into(store, "x", c.bytes);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(store.array_count, 0) << c.what;
  }
}

TEST_F(RumpFileTest, UnknownRecordsAndModesAreReadOn) {
  // The chain works on a temporary builder, so its bytes are copied out within the same
  // expression.
  std::string bytes = compressed_start()
                          .record(0x121, {})
                          .record(REC_COMPRESSED_HEADER, {0x00050007, 0, 0, 0})
                          .record(REC_DATA_HEADER, {9, 3})
                          .record(REC_DATA, {7, 0x01FF0000})
                          .bytes;
  Store store;
  Read r = read_into(store, "x", bytes);
  // A record of unknown type is reported and skipped, and the read still counts as a success.
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.out, "Unimplemented record type: 00000121\n");
  const ArrayDescriptor& a = store.array_table[0];
  EXPECT_EQ(a.length, 3);
  // Mode 9 is unpacked like mode 2: the first word gives 7, then the bytes 01 and FF are steps of
  // +1 and -1, giving 8 and 7. The two zero bytes left over only fill up the word.
  EXPECT_EQ(a.data[0], 7);
  EXPECT_EQ(a.data[1], 8);
  EXPECT_EQ(a.data[2], 7);
  EXPECT_EQ(a.offset, 5);  // the first channel of the compressed header
  // The upper limit counts from the start of the array, so it is the length less one and not the 7
  // that the compressed header gives as last channel.
  EXPECT_EQ(a.uld, 2);
  EXPECT_EQ(a.lld, 0);
}

TEST_F(RumpFileTest, AFullTableIsRefused) {
  Store store;
  // Only the count is raised; no entry is named x, so the read would need a new one. The file
  // itself is sound, which leaves the full table as the only ground for refusal.
  store.array_count = kMaxArrays;
  std::string bytes = compressed_start().record(REC_DATA_HEADER, {1, 1}).record(REC_DATA, {1}).bytes;
  Read r = read_into(store, "x", bytes);
  EXPECT_EQ(r.result, -1);
  EXPECT_EQ(r.out, "\nERROR(get): Too many arrays defined.\n");
}

}  // namespace
}  // namespace daq::test
