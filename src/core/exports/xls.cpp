// Excel 97-2003 workbook: BIFF8 records in the "Workbook" stream of an OLE2
// compound file. One sheet "Ausfälle"; header row bold white on dark blue.
//
// [SECTION] Byte buffer and records
// [SECTION] Strings (UTF-16, BIFF8 Unicode strings)
// [SECTION] Workbook globals: fonts, cell formats, sheet directory
// [SECTION] Shared string table (SST with CONTINUE, EXTSST)
// [SECTION] Worksheet: column widths, rows, cells
// [SECTION] Entry point
//
// Record layouts follow Microsoft's published BIFF8 description; each writer
// below names the record and its fields in order.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/exports/export_writers.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

// [SECTION] Byte buffer and records ------------------------------------------

// Little-endian byte sink.
struct Bytes {
  std::string data;

  void u8(unsigned value) { data += static_cast<char>(value & 0xFF); }
  void u16(unsigned value) {
    u8(value);
    u8(value >> 8);
  }
  void u32(std::uint32_t value) {
    u16(value & 0xFFFF);
    u16(value >> 16);
  }
  void f64(double value) {
    std::uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    u32(static_cast<std::uint32_t>(bits));
    u32(static_cast<std::uint32_t>(bits >> 32));
  }
  void patch_u16(std::size_t at, unsigned value) {
    data[at] = static_cast<char>(value & 0xFF);
    data[at + 1] = static_cast<char>((value >> 8) & 0xFF);
  }
  void patch_u32(std::size_t at, std::uint32_t value) {
    patch_u16(at, value & 0xFFFF);
    patch_u16(at + 2, value >> 16);
  }
  std::size_t size() const { return data.size(); }
};

// Largest record body BIFF8 allows; longer data continues in CONTINUE records.
constexpr std::size_t kMaxRecordBody = 8224;

namespace rec {
constexpr unsigned BOF = 0x0809, EOF_ = 0x000A, CONTINUE = 0x003C;
constexpr unsigned INTERFACEHDR = 0x00E1, MMS = 0x00C1, INTERFACEEND = 0x00E2;
constexpr unsigned CODEPAGE = 0x0042, DSF = 0x0161, TABID = 0x013D;
constexpr unsigned WINDOWPROTECT = 0x0019, PROTECT = 0x0012, PASSWORD = 0x0013;
constexpr unsigned PROT4REV = 0x01AF, PROT4REVPASS = 0x01BC, BACKUP = 0x0040, HIDEOBJ = 0x008D;
constexpr unsigned WINDOW1 = 0x003D, DATEMODE = 0x0022, PRECISION = 0x000E;
constexpr unsigned REFRESHALL = 0x01B7, BOOKBOOL = 0x00DA, FONT = 0x0031, XF = 0x00E0;
constexpr unsigned STYLE = 0x0293, USESELFS = 0x0160, BOUNDSHEET = 0x0085;
constexpr unsigned SST = 0x00FC, EXTSST = 0x00FF;
constexpr unsigned DEFAULTROWHEIGHT = 0x0225, WSBOOL = 0x0081, DEFCOLWIDTH = 0x0055;
constexpr unsigned COLINFO = 0x007D, DIMENSIONS = 0x0200, ROW = 0x0208, WINDOW2 = 0x023E;
constexpr unsigned LABELSST = 0x00FD, RK = 0x027E, NUMBER = 0x0203, BLANK = 0x0201;
}  // namespace rec

void record(Bytes& out, unsigned id, const Bytes& body) {
  out.u16(id);
  out.u16(static_cast<unsigned>(body.size()));
  out.data += body.data;
}

void record_u16(Bytes& out, unsigned id, unsigned value) {
  Bytes body;
  body.u16(value);
  record(out, id, body);
}

void empty_record(Bytes& out, unsigned id) { record(out, id, Bytes{}); }

// BOF: BIFF version 0x0600, substream type, build, year, file history, lowest version.
void bof(Bytes& out, unsigned substream) {
  Bytes body;
  body.u16(0x0600);
  body.u16(substream);
  body.u16(0x0DBB);
  body.u16(0x07CC);
  body.u32(0);
  body.u32(0x06);
  record(out, rec::BOF, body);
}

// [SECTION] Strings (UTF-16, BIFF8 Unicode strings) ---------------------------

// BIFF8 strings count UTF-16 code units; a string whose units all fit in one
// byte is stored "compressed" (flag 0, one byte each), else as UTF-16LE (flag 1).
struct Utf16 {
  std::u16string units;
  bool compressed = true;
};

Utf16 to_utf16(std::string_view text) {
  Utf16 out;
  out.units.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos);
    if (c >= 0x10000) {
      out.units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out.units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out.units += static_cast<char16_t>(c);
    }
  }
  for (char16_t unit : out.units)
    if (unit > 0xFF) out.compressed = false;
  return out;
}

void append_units(Bytes& out, const Utf16& text, std::size_t first, std::size_t count) {
  for (std::size_t i = first; i < first + count; ++i) {
    if (text.compressed)
      out.u8(text.units[i]);
    else
      out.u16(text.units[i]);
  }
}

// Unicode string with an 8-bit length (font and sheet names).
void short_string(Bytes& out, std::string_view text) {
  const Utf16 units = to_utf16(text);
  out.u8(static_cast<unsigned>(units.units.size()));
  out.u8(units.compressed ? 0 : 1);
  append_units(out, units, 0, units.units.size());
}

// [SECTION] Workbook globals: fonts, cell formats, sheet directory -----------

// XF indices: 0..14 style formats Excel expects, 15 the default cell format,
// 16 the header cell format.
constexpr unsigned kDefaultXf = 15;
constexpr unsigned kHeaderXf = 16;
// Font index 4 does not exist in BIFF; the fifth FONT record is index 5.
constexpr unsigned kHeaderFont = 5;
constexpr unsigned kWhite = 9;      // standard palette
constexpr unsigned kDarkBlue = 18;  // standard palette, #000080
constexpr unsigned kSystemForeground = 64, kSystemBackground = 65;

// FONT: height in 1/20 pt, options, colour, weight, escapement, underline,
// family, character set, reserved, name.
void font(Bytes& out, bool bold, unsigned colour) {
  Bytes body;
  body.u16(200);
  body.u16(bold ? 0x0001 : 0);  // the old bold flag, still read by some readers
  body.u16(colour);
  body.u16(bold ? 700 : 400);
  body.u16(0);
  body.u8(0);
  body.u8(0);
  body.u8(0);
  body.u8(0);
  short_string(body, "Arial");
  record(out, rec::FONT, body);
}

struct XfSpec {
  unsigned font = 0;
  bool style = false;         // style XF (parent of cell XFs) or cell XF
  unsigned used = 0;          // "attributes used" bits 2..7
  unsigned fill_pattern = 0;  // 1 = solid
  unsigned pattern_colour = kSystemForeground;
};

// XF: font, number format, type/protection/parent, alignment, rotation,
// indent, used attributes, border lines and colours, fill pattern and colours.
void xf(Bytes& out, const XfSpec& spec) {
  Bytes body;
  body.u16(spec.font);
  body.u16(0);                             // number format "General"
  body.u16(spec.style ? 0xFFF5 : 0x0001);  // locked; style: parent 0xFFF; cell: parent XF 0
  body.u8(0x20);                           // bottom-aligned, no wrap
  body.u8(0);
  body.u8(0);
  body.u8(spec.used);
  body.u32(0);  // no borders
  body.u32(static_cast<std::uint32_t>(spec.fill_pattern) << 26);
  body.u16(spec.pattern_colour | (kSystemBackground << 7));
  record(out, rec::XF, body);
}

// WINDOW1: position and size of the workbook window, flags, active tab,
// first tab, selected tabs, tab-bar ratio.
void window1(Bytes& out) {
  Bytes body;
  body.u16(0);
  body.u16(0);
  body.u16(0x3A5C);
  body.u16(0x23BE);
  body.u16(0x0038);
  body.u16(0);
  body.u16(0);
  body.u16(1);
  body.u16(0x0258);
  record(out, rec::WINDOW1, body);
}

// BOUNDSHEET: stream offset of the sheet's BOF (patched later), visible,
// worksheet, name. Returns the position of the offset for patching.
std::size_t boundsheet(Bytes& out, std::string_view name) {
  Bytes body;
  body.u32(0);
  body.u8(0);
  body.u8(0);
  short_string(body, name);
  const std::size_t at = out.size() + 4;
  record(out, rec::BOUNDSHEET, body);
  return at;
}

void globals_head(Bytes& out) {
  bof(out, 0x0005);
  record_u16(out, rec::INTERFACEHDR, 1200);
  record_u16(out, rec::MMS, 0);
  empty_record(out, rec::INTERFACEEND);
  record_u16(out, rec::CODEPAGE, 1200);  // UTF-16
  record_u16(out, rec::DSF, 0);
  record_u16(out, rec::TABID, 1);
  record_u16(out, rec::WINDOWPROTECT, 0);
  record_u16(out, rec::PROTECT, 0);
  record_u16(out, rec::PASSWORD, 0);
  record_u16(out, rec::PROT4REV, 0);
  record_u16(out, rec::PROT4REVPASS, 0);
  record_u16(out, rec::BACKUP, 0);
  record_u16(out, rec::HIDEOBJ, 0);
  window1(out);
  record_u16(out, rec::DATEMODE, 0);  // 1900 date system
  record_u16(out, rec::PRECISION, 1);
  record_u16(out, rec::REFRESHALL, 0);
  record_u16(out, rec::BOOKBOOL, 0);

  for (int i = 0; i < 4; ++i) font(out, false, 0x7FFF);  // 0x7FFF: window text colour
  font(out, true, kWhite);

  xf(out, {.font = 0, .style = true, .used = 0});
  for (int i = 1; i < 15; ++i) xf(out, {.font = 0, .style = true, .used = 0xF4});
  xf(out, {.font = 0, .style = false, .used = 0});
  xf(out, {.font = kHeaderFont,
           .style = false,
           .used = 0xF8,
           .fill_pattern = 1,
           .pattern_colour = kDarkBlue});

  // STYLE: built-in "Normal" on XF 0.
  Bytes style;
  style.u16(0x8000);
  style.u8(0);
  style.u8(0xFF);
  record(out, rec::STYLE, style);
  record_u16(out, rec::USESELFS, 1);
}

// [SECTION] Shared string table (SST with CONTINUE, EXTSST) ------------------

class StringTable {
 public:
  std::uint32_t index_of(const std::string& text) {
    ++references_;
    const auto [it, added] =
        indices_.try_emplace(text, static_cast<std::uint32_t>(strings_.size()));
    if (added) strings_.push_back(&it->first);
    return it->second;
  }

  // SST and EXTSST. A string whose characters do not fit in the current
  // record continues in a CONTINUE record that repeats the compression flag;
  // a string header is never split. EXTSST points at every `bucket`-th string
  // so readers can seek into the table.
  void write(Bytes& out) const {
    const std::size_t bucket = std::max<std::size_t>(8, strings_.size() / 128 + 1);
    Bytes extsst;
    extsst.u16(static_cast<unsigned>(bucket));

    std::size_t record_start = out.size();
    out.u16(rec::SST);
    out.u16(0);
    out.u32(references_);
    out.u32(static_cast<std::uint32_t>(strings_.size()));
    const auto room = [&] { return kMaxRecordBody - (out.size() - record_start - 4); };
    const auto next_record = [&] {
      out.patch_u16(record_start + 2, static_cast<unsigned>(out.size() - record_start - 4));
      record_start = out.size();
      out.u16(rec::CONTINUE);
      out.u16(0);
    };

    for (std::size_t i = 0; i < strings_.size(); ++i) {
      const Utf16 text = to_utf16(*strings_[i]);
      const std::size_t unit_size = text.compressed ? 1 : 2;
      if (room() < 3 + unit_size) next_record();
      if (i % bucket == 0) {
        extsst.u32(static_cast<std::uint32_t>(out.size()));
        extsst.u16(static_cast<unsigned>(out.size() - record_start));
        extsst.u16(0);
      }
      out.u16(static_cast<unsigned>(text.units.size()));
      out.u8(text.compressed ? 0 : 1);
      std::size_t done = 0;
      while (done < text.units.size()) {
        std::size_t count = std::min(text.units.size() - done, room() / unit_size);
        // Readers decode each record's part of a string on its own, so a
        // surrogate pair must not straddle two records.
        if (count > 0 && done + count < text.units.size() &&
            (text.units[done + count - 1] & 0xFC00) == 0xD800)
          --count;
        if (count == 0) {
          next_record();
          out.u8(text.compressed ? 0 : 1);
          continue;
        }
        append_units(out, text, done, count);
        done += count;
      }
    }
    out.patch_u16(record_start + 2, static_cast<unsigned>(out.size() - record_start - 4));
    record(out, rec::EXTSST, extsst);
  }

 private:
  std::unordered_map<std::string, std::uint32_t> indices_;
  std::vector<const std::string*> strings_;  // node keys stay put on rehash
  std::uint32_t references_ = 0;
};

// [SECTION] Worksheet: column widths, rows, cells -----------------------------

constexpr unsigned kColumns = EXPORT_COLUMNS.size();

// Width in 1/256 of the digit "0": 320 per character of the key, 3000..20000.
unsigned column_width(std::string_view key) {
  std::size_t characters = 0;
  for (std::size_t pos = 0; pos < key.size(); ++characters) next_code_point(key, pos);
  return static_cast<unsigned>(
      std::min<std::size_t>(20000, std::max<std::size_t>(3000, characters * 320)));
}

void cell_head(Bytes& body, unsigned row, unsigned column, unsigned xf_index) {
  body.u16(row);
  body.u16(column);
  body.u16(xf_index);
}

// Numbers that fit RK's 30-bit integer form take the short record.
void number_cell(Bytes& out, unsigned row, unsigned column, std::int64_t value) {
  Bytes body;
  cell_head(body, row, column, kDefaultXf);
  if (value >= -(std::int64_t{1} << 29) && value < (std::int64_t{1} << 29)) {
    body.u32(static_cast<std::uint32_t>(value) << 2 | 0x2);
    record(out, rec::RK, body);
  } else {
    body.f64(static_cast<double>(value));
    record(out, rec::NUMBER, body);
  }
}

void text_cell(Bytes& out, unsigned row, unsigned column, unsigned xf_index,
               std::uint32_t sst_index) {
  Bytes body;
  cell_head(body, row, column, xf_index);
  body.u32(sst_index);
  record(out, rec::LABELSST, body);
}

void blank_cell(Bytes& out, unsigned row, unsigned column) {
  Bytes body;
  cell_head(body, row, column, kDefaultXf);
  record(out, rec::BLANK, body);
}

// ROW: index, first and past-last column, default height, reserved, flags
// (bit 8 always set) with the default XF.
void row_record(Bytes& out, unsigned row) {
  Bytes body;
  body.u16(row);
  body.u16(0);
  body.u16(kColumns);
  body.u16(0x00FF);
  body.u16(0);
  body.u16(0);
  body.u32(0x0100 | (kDefaultXf << 16));
  record(out, rec::ROW, body);
}

// Excel keeps a cell's text to 32,767 characters.
constexpr std::size_t kMaxCellText = 32767;

void sheet_cells(Bytes& out, const RowSource& rows, StringTable& strings) {
  std::string buffer;
  const unsigned total_rows = static_cast<unsigned>(rows.size()) + 1;
  // Rows go in blocks of 32: the ROW records of a block, then its cells.
  for (unsigned block = 0; block < total_rows; block += 32) {
    const unsigned block_end = std::min(total_rows, block + 32);
    for (unsigned r = block; r < block_end; ++r) row_record(out, r);
    for (unsigned r = block; r < block_end; ++r) {
      for (unsigned c = 0; c < kColumns; ++c) {
        if (r == 0) {
          text_cell(out, 0, c, kHeaderXf, strings.index_of(std::string(EXPORT_COLUMNS[c])));
          continue;
        }
        const std::optional<CellView> value = rows.value(r - 1, c, buffer);
        if (!value) {
          blank_cell(out, r, c);
        } else if (value->is_number) {
          number_cell(out, r, c, value->number);
        } else if (const std::string_view text = value->text; text.empty()) {
          blank_cell(out, r, c);
        } else {
          if (text.size() > kMaxCellText && to_utf16(text).units.size() > kMaxCellText)
            // r counts outages from 1 because row 0 is the header.
            throw Error(ErrorKind::value_error, "Ausfall Nr. " + std::to_string(r) + ", Spalte „" +
                                          std::string(EXPORT_COLUMNS[c]) +
                                          "“: Der Text ist für das Excel-97-2003-Format zu lang "
                                          "(höchstens 32.767 Zeichen). Bitte CSV oder ODS wählen.");
          text_cell(out, r, c, kDefaultXf, strings.index_of(std::string(text)));
        }
      }
    }
  }
}

Bytes worksheet(const RowSource& rows, StringTable& strings) {
  Bytes out;
  // Cells take 10 to 18 bytes with their record header; one allocation up front.
  out.data.reserve((rows.size() + 1) * (kColumns * 16 + 20) + 512);
  bof(out, 0x0010);
  Bytes row_height;
  row_height.u16(0);
  row_height.u16(0x00FF);
  record(out, rec::DEFAULTROWHEIGHT, row_height);
  record_u16(out, rec::WSBOOL, 0x04C1);
  record_u16(out, rec::DEFCOLWIDTH, 8);
  // COLINFO: first and last column, width, XF, options, reserved.
  for (unsigned c = 0; c < kColumns; ++c) {
    Bytes body;
    body.u16(c);
    body.u16(c);
    body.u16(column_width(EXPORT_COLUMNS[c]));
    body.u16(kDefaultXf);
    body.u16(0);
    body.u16(0);
    record(out, rec::COLINFO, body);
  }
  // DIMENSIONS: first row, past-last row, first column, past-last column.
  Bytes dimensions;
  dimensions.u32(0);
  dimensions.u32(static_cast<std::uint32_t>(rows.size() + 1));
  dimensions.u16(0);
  dimensions.u16(kColumns);
  dimensions.u16(0);
  record(out, rec::DIMENSIONS, dimensions);

  sheet_cells(out, rows, strings);

  // WINDOW2: grid lines, headings, zeros, outline symbols, selected, shown;
  // top row, left column, grid colour, zoom defaults.
  Bytes window2;
  window2.u16(0x06B6);
  window2.u16(0);
  window2.u16(0);
  window2.u32(kSystemForeground);
  window2.u16(0);
  window2.u16(0);
  window2.u32(0);
  record(out, rec::WINDOW2, window2);
  empty_record(out, rec::EOF_);
  return out;
}

std::string thousands(std::size_t value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ".");
  return digits;
}

}  // namespace

// [SECTION] Entry point ------------------------------------------------------

void _export_xls(const std::filesystem::path& path, const RowSource& rows) {
  if (rows.size() > XLS_MAX_OUTAGES)
    throw Error(ErrorKind::value_error,
                "Das Excel-97-2003-Format fasst höchstens " + thousands(XLS_MAX_OUTAGES) +
                    " Ausfälle, gewählt sind " + thousands(rows.size()) +
                    ". Bitte den Filter einschränken oder CSV, ODS oder JSON wählen.");

  // The sheet is built first because its cells fill the shared string table,
  // which lives in the globals in front of it.
  StringTable strings;
  const Bytes sheet = worksheet(rows, strings);

  Bytes globals;
  globals_head(globals);
  const std::size_t sheet_offset_at = boundsheet(globals, "Ausfälle");
  strings.write(globals);
  empty_record(globals, rec::EOF_);
  globals.patch_u32(sheet_offset_at, static_cast<std::uint32_t>(globals.size()));

  write_file_atomically_with(path, [&](const std::filesystem::path& temporary) {
    write_compound_file(temporary, path, "Workbook", {globals.data, sheet.data});
  });
}

}  // namespace linkwacht::detail
