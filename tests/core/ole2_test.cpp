// The compound-file container of .xls exports, taken apart by a parser of
// its own here (header, sector tables, chains, directory, mini stream) and
// read back by xlrd from Debian; LibreOffice, where it is installed, opens
// the same files.
//
// [SECTION] Container parser with its structural checks
// [SECTION] Readers in a separate process: xlrd, LibreOffice
// [SECTION] Streams of chosen sizes written straight into the container
// [SECTION] Exports around the size limits, every cell read back
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/exports/export_writers.h"
#include "exports_fixture.h"
#ifndef _WIN32
#include "run_process.h"
#endif

namespace linkwacht {
namespace {

using nlohmann::json;
using testing::folder_entries;
using testing::read_bytes;
#ifndef _WIN32
using testing::run_process;
#endif
using testing::sample_outages;
using testing::TempDir;
using testing::write_bytes;

// [SECTION] Container parser with its structural checks ----------------------

constexpr std::uint32_t kDifSect = 0xFFFFFFFC, kFatSect = 0xFFFFFFFD, kEndOfChain = 0xFFFFFFFE,
                        kFreeSect = 0xFFFFFFFF, kNoStream = 0xFFFFFFFF;
constexpr std::array<unsigned char, 16> kExcelWorkbookClsid = {
    0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

std::uint32_t u16_at(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16;
}
std::uint64_t u64_at(const std::string& bytes, std::size_t at) {
  return u32_at(bytes, at) | std::uint64_t{u32_at(bytes, at + 4)} << 32;
}

struct Entry {
  std::u16string name;
  unsigned name_length = 0, type = 0, colour = 0;
  std::uint32_t left = 0, right = 0, child = 0, start = 0;
  std::uint64_t size = 0, created = 0, modified = 0;
  std::array<unsigned char, 16> clsid{};
  std::string raw;
};

// What the checks found; `stream` holds the bytes of the one stream, read
// through its chain.
struct Container {
  std::uint32_t sectors = 0;  // after the header
  std::uint32_t fat_sectors = 0, difat_sectors = 0, mini_fat_sectors = 0;
  bool in_mini_stream = false;
  std::vector<Entry> entries;
  std::string stream;
};

std::string sector(const std::string& file, std::uint32_t index) {
  return file.substr(512 + std::size_t{index} * 512, 512);
}

// Follows a chain through `table` from `start`; a chain that leaves the
// table, loops, or ends on anything but ENDOFCHAIN is a failure.
std::vector<std::uint32_t> follow(const std::vector<std::uint32_t>& table, std::uint32_t start,
                                  const char* what) {
  std::vector<std::uint32_t> chain;
  std::set<std::uint32_t> seen;
  for (std::uint32_t at = start; at != kEndOfChain; at = table[at]) {
    if (at >= table.size() || !seen.insert(at).second) {
      ADD_FAILURE() << what << ": chain breaks at " << at << " after " << chain.size() << " sectors";
      return chain;
    }
    chain.push_back(at);
  }
  return chain;
}

// Every rule a reader relies on, checked as an EXPECT each; parsing goes on
// where it can, so one fault does not hide the others.
Container parse_container(const std::string& file, const std::string& stream_name) {
  Container c;
  EXPECT_EQ(file.size() % 512, 0u) << "whole sectors only";
  EXPECT_GE(file.size(), 3u * 512) << "header, directory and FAT at least";
  if (file.size() % 512 != 0 || file.size() < 3 * 512) return c;
  c.sectors = static_cast<std::uint32_t>(file.size() / 512 - 1);

  // Header.
  EXPECT_EQ(file.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  EXPECT_EQ(file.substr(8, 16), std::string(16, '\0')) << "header CLSID";
  EXPECT_EQ(u16_at(file, 24), 0x003Eu) << "minor version";
  EXPECT_EQ(u16_at(file, 26), 3u) << "major version";
  EXPECT_EQ(u16_at(file, 28), 0xFFFEu) << "byte order";
  EXPECT_EQ(u16_at(file, 30), 9u) << "sector shift";
  EXPECT_EQ(u16_at(file, 32), 6u) << "mini sector shift";
  EXPECT_EQ(file.substr(34, 6), std::string(6, '\0')) << "reserved";
  EXPECT_EQ(u32_at(file, 40), 0u) << "directory sector count is zero in version 3";
  c.fat_sectors = u32_at(file, 44);
  const std::uint32_t first_directory = u32_at(file, 48);
  EXPECT_EQ(u32_at(file, 52), 0u) << "transaction signature";
  EXPECT_EQ(u32_at(file, 56), 4096u) << "mini stream cutoff";
  const std::uint32_t first_mini_fat = u32_at(file, 60);
  c.mini_fat_sectors = u32_at(file, 64);
  const std::uint32_t first_difat = u32_at(file, 68);
  c.difat_sectors = u32_at(file, 72);

  // The list of FAT sectors: 109 slots in the header, then the DIFAT chain.
  std::vector<std::uint32_t> fat_ids, difat_ids;
  for (std::uint32_t slot = 0; slot < 109; ++slot) {
    const std::uint32_t id = u32_at(file, 76 + 4 * slot);
    if (slot < c.fat_sectors)
      fat_ids.push_back(id);
    else
      EXPECT_EQ(id, kFreeSect) << "unused header DIFAT slot " << slot;
  }
  if (c.difat_sectors == 0) {
    EXPECT_EQ(first_difat, kEndOfChain) << "no DIFAT";
  }
  for (std::uint32_t at = c.difat_sectors ? first_difat : kEndOfChain; at != kEndOfChain;) {
    if (at >= c.sectors || difat_ids.size() > c.difat_sectors) {
      ADD_FAILURE() << "DIFAT chain breaks at " << at;
      break;
    }
    difat_ids.push_back(at);
    const std::string s = sector(file, at);
    for (std::uint32_t slot = 0; slot < 127; ++slot) {
      const std::uint32_t id = u32_at(s, 4 * slot);
      if (fat_ids.size() < c.fat_sectors)
        fat_ids.push_back(id);
      else
        EXPECT_EQ(id, kFreeSect) << "unused DIFAT slot " << slot << " in sector " << at;
    }
    at = u32_at(s, 508);
  }
  EXPECT_EQ(difat_ids.size(), c.difat_sectors) << "DIFAT sectors in the chain";
  EXPECT_EQ(fat_ids.size(), c.fat_sectors) << "FAT sectors listed";
  // As small as the format allows: no FAT sector without need, and DIFAT
  // sectors exactly for the FAT sectors past the header's 109.
  EXPECT_LT((std::uint64_t{c.fat_sectors} - 1) * 128, c.sectors) << "a FAT sector too many";
  EXPECT_EQ(c.difat_sectors, c.fat_sectors <= 109 ? 0 : (c.fat_sectors - 109 + 126) / 127);

  std::vector<std::uint32_t> fat;
  for (std::uint32_t id : fat_ids) {
    if (id >= c.sectors) {
      ADD_FAILURE() << "FAT sector " << id << " outside the file";
      return c;
    }
    const std::string s = sector(file, id);
    for (std::uint32_t slot = 0; slot < 128; ++slot) fat.push_back(u32_at(s, 4 * slot));
  }
  EXPECT_GE(fat.size(), c.sectors) << "the FAT covers every sector";
  if (fat.size() < c.sectors) return c;
  for (std::size_t i = c.sectors; i < fat.size(); ++i)
    EXPECT_EQ(fat[i], kFreeSect) << "FAT slot " << i << " past the end of the file";
  fat.resize(c.sectors);  // a chain into the part past the end is a broken chain

  // Every sector has exactly one owner: a chain, the FAT, the DIFAT.
  std::vector<const char*> owner(c.sectors, nullptr);
  auto own = [&](const std::vector<std::uint32_t>& ids, const char* what) {
    for (std::uint32_t id : ids) {
      if (id >= c.sectors) continue;
      EXPECT_EQ(owner[id], nullptr) << "sector " << id << " is " << what << " and " << owner[id];
      owner[id] = what;
    }
  };
  own(fat_ids, "FAT");
  own(difat_ids, "DIFAT");
  for (std::uint32_t id : fat_ids)
    if (id < c.sectors) {
      EXPECT_EQ(fat[id], kFatSect) << "FAT sector " << id << " marked";
    }
  for (std::uint32_t id : difat_ids)
    if (id < c.sectors) {
      EXPECT_EQ(fat[id], kDifSect) << "DIFAT sector " << id << " marked";
    }
  const auto marked = [&](std::uint32_t mark) {
    return static_cast<std::size_t>(std::count(fat.begin(), fat.end(), mark));
  };
  EXPECT_EQ(marked(kFatSect), fat_ids.size()) << "sectors marked as FAT";
  EXPECT_EQ(marked(kDifSect), difat_ids.size()) << "sectors marked as DIFAT";

  // Directory: root, the stream, unused entries; a single stream needs no
  // tree, and black everywhere is a valid red-black tree.
  const std::vector<std::uint32_t> directory = follow(fat, first_directory, "directory");
  own(directory, "directory");
  std::string entries;
  for (std::uint32_t id : directory) entries += sector(file, id);
  for (std::size_t at = 0; at + 128 <= entries.size(); at += 128) {
    Entry e;
    e.raw = entries.substr(at, 128);
    e.name_length = u16_at(e.raw, 64);
    for (unsigned i = 0; i + 2 < e.name_length && i < 62; i += 2) e.name += char16_t(u16_at(e.raw, i));
    e.type = static_cast<unsigned char>(e.raw[66]);
    e.colour = static_cast<unsigned char>(e.raw[67]);
    e.left = u32_at(e.raw, 68);
    e.right = u32_at(e.raw, 72);
    e.child = u32_at(e.raw, 76);
    std::memcpy(e.clsid.data(), e.raw.data() + 80, 16);
    e.created = u64_at(e.raw, 100);
    e.modified = u64_at(e.raw, 108);
    e.start = u32_at(e.raw, 116);
    e.size = u64_at(e.raw, 120);
    c.entries.push_back(e);
  }
  EXPECT_GE(c.entries.size(), 2u);
  if (c.entries.size() < 2) return c;
  const Entry& root = c.entries[0];
  const Entry& stream = c.entries[1];
  EXPECT_TRUE(root.name == u"Root Entry" && root.name_length == 22) << "root name";
  EXPECT_EQ(root.type, 5u);
  EXPECT_EQ(root.colour, 1u) << "black";
  EXPECT_EQ(root.left, kNoStream);
  EXPECT_EQ(root.right, kNoStream);
  EXPECT_EQ(root.child, 1u);
  EXPECT_EQ(root.clsid, kExcelWorkbookClsid) << "root storage of an Excel 97-2003 workbook";
  EXPECT_EQ(root.created, 0u) << "a root has no creation time of its own";
  EXPECT_TRUE(stream.name == std::u16string(stream_name.begin(), stream_name.end()) &&
              stream.name_length == 2 * (stream_name.size() + 1))
      << "stream name";
  EXPECT_EQ(stream.type, 2u);
  EXPECT_EQ(stream.colour, 1u) << "black";
  EXPECT_EQ(stream.left, kNoStream);
  EXPECT_EQ(stream.right, kNoStream);
  EXPECT_EQ(stream.child, kNoStream);
  EXPECT_EQ(stream.clsid, (std::array<unsigned char, 16>{})) << "a stream has no class";
  EXPECT_EQ(stream.created, 0u) << "a stream has no times";
  EXPECT_EQ(stream.modified, 0u) << "a stream has no times";
  EXPECT_LE(stream.size, std::uint64_t{1} << 31) << "version 3 bound";
  std::string unused(128, '\0');
  for (std::size_t at : {68, 72, 76}) unused.replace(at, 4, 4, '\xFF');
  for (std::size_t i = 2; i < c.entries.size(); ++i)
    EXPECT_TRUE(c.entries[i].raw == unused) << "entry " << i << " is unused: zero, no links";

  // The stream: in the mini stream below 4096 bytes, in sectors of its own
  // from there on; the root's own stream is the mini stream.
  c.in_mini_stream = stream.size < 4096;
  if (stream.size == 0) {
    EXPECT_EQ(stream.start, kEndOfChain) << "an empty stream has no sector";
  }
  if (!c.in_mini_stream) {
    EXPECT_EQ(root.start, kEndOfChain) << "no mini stream";
    EXPECT_EQ(root.size, 0u);
    EXPECT_EQ(first_mini_fat, kEndOfChain) << "no mini FAT";
    EXPECT_EQ(c.mini_fat_sectors, 0u);
    const std::vector<std::uint32_t> chain = follow(fat, stream.start, "stream");
    own(chain, "stream");
    EXPECT_EQ(chain.size(), (stream.size + 511) / 512) << "stream sectors";
    for (std::uint32_t id : chain) c.stream += sector(file, id);
  } else {
    const std::uint64_t mini_sectors = (stream.size + 63) / 64;
    EXPECT_EQ(root.size, mini_sectors * 64) << "the mini stream: whole mini sectors";
    if (root.size == 0) {
      EXPECT_EQ(root.start, kEndOfChain) << "no mini stream";
    }
    if (c.mini_fat_sectors == 0) {
      EXPECT_EQ(first_mini_fat, kEndOfChain) << "no mini FAT";
    }
    const std::vector<std::uint32_t> mini_fat_chain =
        follow(fat, c.mini_fat_sectors ? first_mini_fat : kEndOfChain, "mini FAT");
    own(mini_fat_chain, "mini FAT");
    EXPECT_EQ(mini_fat_chain.size(), c.mini_fat_sectors);
    EXPECT_EQ(c.mini_fat_sectors, (mini_sectors + 127) / 128) << "mini FAT sectors";
    std::vector<std::uint32_t> mini_fat;
    for (std::uint32_t id : mini_fat_chain) {
      const std::string s = sector(file, id);
      for (std::uint32_t slot = 0; slot < 128; ++slot) mini_fat.push_back(u32_at(s, 4 * slot));
    }
    const std::vector<std::uint32_t> mini_stream_chain =
        follow(fat, root.size ? root.start : kEndOfChain, "mini stream");
    own(mini_stream_chain, "mini stream");
    EXPECT_EQ(mini_stream_chain.size(), (root.size + 511) / 512) << "mini stream sectors";
    std::string mini_stream;
    for (std::uint32_t id : mini_stream_chain) mini_stream += sector(file, id);
    const std::vector<std::uint32_t> chain =
        follow(mini_fat, stream.size ? stream.start : kEndOfChain, "stream in the mini stream");
    EXPECT_EQ(chain.size(), mini_sectors) << "mini sectors of the stream";
    std::set<std::uint32_t> in_chain(chain.begin(), chain.end());
    for (std::uint32_t i = 0; i < mini_fat.size(); ++i)
      if (!in_chain.count(i)) {
        EXPECT_EQ(mini_fat[i], kFreeSect) << "mini FAT slot " << i;
      }
    for (std::uint32_t id : chain)
      if (std::uint64_t{id} * 64 + 64 <= mini_stream.size()) c.stream += mini_stream.substr(id * 64, 64);
  }
  EXPECT_GE(c.stream.size(), stream.size) << "the chain holds the whole stream";
  c.stream.resize(std::min<std::size_t>(c.stream.size(), stream.size));

  for (std::uint32_t id = 0; id < c.sectors; ++id)
    if (owner[id] == nullptr) {
      EXPECT_EQ(fat[id], kFreeSect) << "sector " << id << " belongs to nothing";
    }
  return c;
}

// [SECTION] Readers in a separate process: xlrd, LibreOffice -----------------

#ifdef _WIN32
// The independent readers are the build machine's programs (python3 with
// xlrd, LibreOffice), which a Windows process cannot start: on Windows the
// files are checked by this file's own reading of the container alone.
constexpr bool kReaders = false;
json run_python(const TempDir&, const char*, const std::vector<std::string>&) {
  throw std::logic_error("no reader process on Windows");
}
#else
constexpr bool kReaders = true;
constexpr const char* kPython = "/usr/bin/python3";

json run_python(const TempDir& dir, const char* script, const std::vector<std::string>& arguments) {
  write_bytes(dir / "reader.py", script);
  std::vector<std::string> argv = {kPython, (dir / "reader.py").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const auto result = run_process(argv);
  if (result.status != 0) throw std::runtime_error("reader failed: " + result.out + result.err);
  return json::parse(result.out);
}
#endif

// argv: container, file with the expected stream bytes.
constexpr const char* kReadStream = R"PY(
import sys, os, json
from xlrd import compdoc
log = open(os.devnull, "w")
doc = compdoc.CompDoc(open(sys.argv[1], "rb").read(), logfile=log)
stream = doc.get_named_stream("Workbook")
print(json.dumps({"size": len(stream), "equal": stream == open(sys.argv[2], "rb").read()}))
)PY";

// Compares cells read by a reader with the expected ones (argv[2], a JSON
// list of rows of [kind, value]); prints the count and the first mismatches.
constexpr const char* kCompareCells = R"PY(
def compare(read_rows, expected_rows):
    mismatches, cells = [], 0
    if len(read_rows) != len(expected_rows):
        mismatches.append("rows: %d read, %d expected" % (len(read_rows), len(expected_rows)))
    for r, (got, want) in enumerate(zip(read_rows, expected_rows)):
        if len(got) != len(want):
            mismatches.append("row %d: %d cells read, %d expected" % (r, len(got), len(want)))
        for c, (g, w) in enumerate(zip(got, want)):
            cells += 1
            if g != w and len(mismatches) < 5:
                mismatches.append("row %d column %d: read %r, expected %r" % (r, c, g, w))
    return {"cells": cells, "mismatches": mismatches}
)PY";

constexpr const char* kReadCellsXlrd = R"PY(
import sys, json, xlrd
# Blank cells (formatted, no value) only show with the formatting.
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BLANK: "blank"}
read = [[[kinds.get(sheet.cell_type(r, c), "other %d" % sheet.cell_type(r, c)), sheet.cell_value(r, c)]
         for c in range(sheet.ncols)] for r in range(sheet.nrows)]
expected = json.load(open(sys.argv[2], encoding="utf-8"))
print(json.dumps(dict(compare(read, expected), sheets=book.sheet_names()), ensure_ascii=False))
)PY";

// LibreOffice's CSV shows every cell as text: numbers in their digits.
constexpr const char* kReadCellsCsv = R"PY(
import sys, json, csv
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    read = list(csv.reader(f))
expected = [[("%d" % v if k == "number" else v) for k, v in row]
            for row in json.load(open(sys.argv[2], encoding="utf-8"))]
print(json.dumps(compare(read, expected), ensure_ascii=False))
)PY";

std::string with_compare(const char* script) {
  const std::string text = script;
  const std::size_t body = text.find('\n', text.find("import"));
  return text.substr(0, body + 1) + kCompareCells + text.substr(body + 1);
}

// Header row, then one row per outage: numbers numeric, empty texts blank.
json expected_cells(const std::vector<ExportRow>& rows) {
  json all = json::array();
  json header = json::array();
  for (std::string_view key : EXPORT_COLUMNS) header.push_back(json::array({"text", key}));
  all.push_back(header);
  for (const ExportRow& row : rows) {
    json cells = json::array();
    for (const auto& [key, value] : row) {
      if (const auto* number = std::get_if<std::int64_t>(&value))
        cells.push_back(json::array({"number", static_cast<double>(*number)}));
      else if (std::get<std::string>(value).empty())
        cells.push_back(json::array({"blank", ""}));
      else
        cells.push_back(json::array({"text", std::get<std::string>(value)}));
    }
    all.push_back(cells);
  }
  return all;
}

// [SECTION] Streams of chosen sizes written straight into the container ------

// Bytes that differ from sector to sector and inside each, so a sector
// read from the wrong place or a shifted copy shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

struct SizeCase {
  const char* what;
  std::size_t size;
  bool in_mini_stream;
  // Expected FAT and DIFAT sectors where the case sits on their limit; -1: any.
  int fat_sectors = -1, difat_sectors = -1;
};

// With 512-byte sectors the FAT's 109 sectors in the header cover 13,952
// sectors: the stream, one directory sector and the FAT itself. A DIFAT
// sector lists 127 more FAT sectors.
const SizeCase kSizeCases[] = {
    {"empty stream", 0, true},
    {"one byte", 1, true},
    {"one mini sector", 64, true},
    {"one mini sector and a byte", 65, true},
    {"the largest mini stream", 4095, true},
    {"the smallest stream of its own", 4096, false},
    {"one byte more", 4097, false},
    {"FAT sector full", (128 - 2) * 512, false, 1, 0},
    {"second FAT sector", (128 - 2) * 512 + 1, false, 2, 0},
    {"109 FAT sectors, the header's last slot", (109 * 128 - 1 - 109) * 512, false, 109, 0},
    {"110 FAT sectors, the first DIFAT sector", (109 * 128 - 1 - 109) * 512 + 1, false, 110, 1},
    {"first DIFAT sector full", (236 * 128 - 1 - 236 - 1) * 512, false, 236, 1},
    {"second DIFAT sector", (236 * 128 - 1 - 236 - 1) * 512 + 1, false, 237, 2},
};

TEST(CompoundFile, StreamsOfEverySizeClassReadBack) {
  TempDir dir;
  for (const SizeCase& size_case : kSizeCases) {
    SCOPED_TRACE(std::string(size_case.what) + ", " + std::to_string(size_case.size) + " bytes");
    const std::string content = pattern(size_case.size);
    // Pieces that end in the middle of a sector, as the workbook's two do.
    const std::size_t cut = std::min<std::size_t>(content.size(), 1000);
    const std::string_view all(content);
    detail::write_compound_file(dir / "c.xls", dir / "Ziel.xls", "Workbook",
                                {all.substr(0, cut), std::string_view(), all.substr(cut)});
    const Container c = parse_container(read_bytes(dir / "c.xls"), "Workbook");
    EXPECT_EQ(c.in_mini_stream, size_case.in_mini_stream);
    EXPECT_TRUE(c.stream == content) << "stream read back through its chain";
    if (size_case.fat_sectors >= 0) {
      EXPECT_EQ(c.fat_sectors, unsigned(size_case.fat_sectors));
    }
    if (size_case.difat_sectors >= 0) {
      EXPECT_EQ(c.difat_sectors, unsigned(size_case.difat_sectors));
    }

    if (kReaders) {
      write_bytes(dir / "content.bin", content);
      const json read = run_python(dir, kReadStream, {(dir / "c.xls").string(), (dir / "content.bin").string()});
      EXPECT_EQ(read["size"], size_case.size) << "xlrd";
      EXPECT_EQ(read["equal"], true) << "xlrd";
    }
    if (::testing::Test::HasFailure()) break;  // one broken size tells enough
  }
}

TEST(CompoundFile, TooLargeForTheFormatIsRefusedBeforeAFileExists) {
  TempDir dir;
  // 33 views of one buffer: more than 2 GiB without holding them.
  const std::string block(std::size_t{64} << 20, 'x');
  const std::string_view b(block);
  try {
    detail::write_compound_file(dir / "tmp.xls", dir / "Ziel.xls", "Workbook",
                                {b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b,
                                 b, b, b, b, b, b, b, b, b, b, b, b, b, b, b, b});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::value_error);
    EXPECT_EQ(std::string(e.what()),
              "Excel-Datei kann nicht geschrieben werden: " + (dir / "Ziel.xls").string() +
                  " (Die Arbeitsmappe ist größer als die 2 GiB, die eine Excel-97-2003-Datei fasst)");
  }
  EXPECT_TRUE(folder_entries(dir.path()).empty());
}

TEST(CompoundFile, UnwritableFileNamesTheTargetInGerman) {
  TempDir dir;
  try {
    detail::write_compound_file(dir / "fehlt" / "tmp.xls", dir / "Ziel.xls", "Workbook", {"abc"});
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::os_error);
    EXPECT_EQ(std::string(e.what()), "Excel-Datei kann nicht geschrieben werden: " +
                                         (dir / "Ziel.xls").string() + " (" + os_error_text(ENOENT) +
                                         ")");
  }
}

// [SECTION] Exports around the size limits, every cell read back -------------

struct ExportCase {
  const char* what;
  std::vector<ExportRow> rows;
  bool in_mini_stream;
  std::size_t exact_stream_size = 0;  // 0: whatever the rows give
  bool has_difat = false;
};

// The sample outages with one note made `length` characters long.
std::vector<ExportRow> with_note(std::size_t length) {
  std::vector<ExportRow> rows = rows_for_outages(sample_outages());
  rows[0][8].second = std::string(length, 'n');
  return rows;
}

std::size_t workbook_size(const TempDir& dir, const std::vector<ExportRow>& rows) {
  export_rows(dir / "probe.xls", rows);
  return parse_container(read_bytes(dir / "probe.xls"), "Workbook").stream.size();
}

// Sample rows whose workbook stream is exactly `size` bytes: each further
// ASCII character of a note adds one byte to the shared string table.
std::vector<ExportRow> rows_of_workbook_size(std::size_t size) {
  TempDir dir;
  const std::size_t one = workbook_size(dir, with_note(1));
  return with_note(1 + size - one);
}

// The largest sheet with long distinct notes: about 16 MB, so the FAT needs
// two DIFAT sectors.
std::vector<ExportRow> large_rows() {
  std::vector<ExportRow> rows(XLS_MAX_OUTAGES, outage_to_row(sample_outages()[1]));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][3].second = static_cast<std::int64_t>(i) * 7;
    rows[i][8].second = "Hinweis " + std::to_string(i) + " " + std::string(100, char('a' + i % 26));
  }
  return rows;
}

std::vector<ExportCase> export_cases() {
  return {
      {"no rows, header only", {}, true},
      {"sample outages", rows_for_outages(sample_outages()), true},
      {"workbook of 4095 bytes", rows_of_workbook_size(4095), true, 4095},
      {"workbook of 4096 bytes", rows_of_workbook_size(4096), false, 4096},
      {"workbook of 4097 bytes", rows_of_workbook_size(4097), false, 4097},
      {"65,535 long notes, past 109 FAT sectors", large_rows(), false, 0, true},
  };
}

TEST(XlsContainer, ExportsOfEverySizeClassReadBackCellByCell) {
  TempDir dir;
  const auto script = with_compare(kReadCellsXlrd);
  for (const ExportCase& export_case : export_cases()) {
    SCOPED_TRACE(export_case.what);
    const auto file = dir / "out" / "a.xls";
    std::filesystem::create_directories(file.parent_path());
    export_rows(file, export_case.rows);
    const Container c = parse_container(read_bytes(file), "Workbook");
    EXPECT_EQ(c.in_mini_stream, export_case.in_mini_stream);
    if (export_case.exact_stream_size != 0) {
      EXPECT_EQ(c.stream.size(), export_case.exact_stream_size);
    }
    EXPECT_EQ(c.difat_sectors != 0, export_case.has_difat) << c.fat_sectors << " FAT sectors";
    EXPECT_EQ(folder_entries(file.parent_path()), std::vector<std::string>{"a.xls"})
        << "no temporary left";

    if (!kReaders) continue;
    std::ofstream(dir / "expected.json") << expected_cells(export_case.rows).dump();
    const json read = run_python(dir, script.c_str(), {file.string(), (dir / "expected.json").string()});
    EXPECT_EQ(read["sheets"], json::array({"Ausfälle"}));
    EXPECT_EQ(read["cells"], 9 * (export_case.rows.size() + 1));
    EXPECT_EQ(read["mismatches"], json::array());
    std::filesystem::remove(dir / "expected.json");
  }
}

// The files in tests/data/exports named *-libgsf.xls were written for the
// same rows when libgsf still made the container: the workbook inside must
// be the same to the byte, whatever the container around it.
TEST(XlsContainer, WorkbookStreamEqualsTheOneInLibgsfsContainer) {
  if (!kReaders) GTEST_SKIP() << "libgsf's container is read by xlrd, which Windows cannot start";
  TempDir dir;
  struct Fixture {
    const char* file;
    std::vector<ExportRow> rows;
  };
  for (const Fixture& fixture : {Fixture{"sample-libgsf.xls", rows_for_outages(sample_outages())},
                                 Fixture{"empty-libgsf.xls", {}}}) {
    SCOPED_TRACE(fixture.file);
    export_rows(dir / "a.xls", fixture.rows);
    const Container ours = parse_container(read_bytes(dir / "a.xls"), "Workbook");
    write_bytes(dir / "ours.bin", ours.stream);
    const json read = run_python(
        dir, kReadStream, {testing::export_data(fixture.file).string(), (dir / "ours.bin").string()});
    EXPECT_EQ(read["size"], ours.stream.size());
    EXPECT_EQ(read["equal"], true);
  }
}

// LibreOffice is not part of the build's dependencies: where it is installed,
// it converts the same exports to CSV, and every cell must come out.
TEST(XlsContainer, LibreOfficeOpensExportsOfEverySizeClass) {
#ifdef _WIN32
  GTEST_SKIP() << "LibreOffice and python3 of the build machine cannot be started from Windows";
#else
  const char* office = nullptr;
  for (const char* candidate : {"/usr/bin/soffice", "/usr/bin/libreoffice"})
    if (std::filesystem::exists(candidate)) office = candidate;
  if (office == nullptr) GTEST_SKIP() << "LibreOffice is not installed";

  TempDir dir;
  const std::vector<ExportCase> cases = export_cases();
  std::vector<std::string> argv = {office,
                                   "-env:UserInstallation=file://" + (dir / "profile").string(),
                                   "--headless", "--convert-to",
                                   "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir",
                                   (dir / "csv").string()};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto file = dir / ("fall" + std::to_string(i) + ".xls");
    export_rows(file, cases[i].rows);
    argv.push_back(file.string());
  }
  const auto converted = run_process(argv);
  ASSERT_EQ(converted.status, 0) << converted.out << converted.err;

  const auto script = with_compare(kReadCellsCsv);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto csv = dir / "csv" / ("fall" + std::to_string(i) + ".csv");
    ASSERT_TRUE(std::filesystem::exists(csv)) << converted.out << converted.err;
    std::ofstream(dir / "expected.json") << expected_cells(cases[i].rows).dump();
    const json read = run_python(dir, script.c_str(), {csv.string(), (dir / "expected.json").string()});
    EXPECT_EQ(read["cells"], 9 * (cases[i].rows.size() + 1));
    EXPECT_EQ(read["mismatches"], json::array());
  }
#endif
}

}  // namespace
}  // namespace linkwacht
