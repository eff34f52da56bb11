// The OLE2 compound file around the workbook stream of an .xls export:
// version 3 with 512-byte sectors, one stream in the root storage.
//
// [SECTION] Format constants
// [SECTION] Layout: where each part of the file goes
// [SECTION] Tables: header, FAT, DIFAT, mini FAT, directory
// [SECTION] Writing the file
//
// The whole file is planned before the first byte is written: the stream's
// size is known, so every table can be computed up front and the file is
// written front to back in one pass, with the stream's bytes going straight
// from the caller's buffers to the file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/exports/export_writers.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

// [SECTION] Format constants -------------------------------------------------

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint32_t kMiniSectorSize = 64;
// Streams shorter than this live in the mini stream, in 64-byte sectors.
constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kIdsPerSector = kSectorSize / 4;
constexpr std::uint32_t kDirectoryEntrySize = 128;
constexpr std::uint32_t kEntriesPerDirectorySector = kSectorSize / kDirectoryEntrySize;
// The header lists the first 109 FAT sectors; DIFAT sectors list the rest,
// 127 each, their last slot naming the next DIFAT sector.
constexpr std::uint32_t kHeaderDifatSlots = 109;
constexpr std::uint32_t kDifatSlotsPerSector = kIdsPerSector - 1;
// A version 3 file may hold no larger stream.
constexpr std::uint64_t kMaxStreamSize = std::uint64_t{1} << 31;

constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

// Excel 97-2003 workbook (Excel.Sheet.8), in the byte order of a stored
// CLSID: Excel gives its files' root storage this class.
constexpr unsigned char kExcelWorkbookClsid[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

constexpr std::uint64_t ceil_div(std::uint64_t value, std::uint64_t unit) {
  return (value + unit - 1) / unit;
}

// [SECTION] Layout: where each part of the file goes -------------------------

// Sector numbers count from the first sector after the header. In order:
// the stream (or the mini stream holding it), the mini FAT, the directory,
// the FAT, the DIFAT. A stream in the mini stream starts at mini sector 0,
// so in both cases the stream's bytes come first and contiguous.
struct Layout {
  std::uint64_t stream_size = 0;
  bool in_mini_stream = false;
  std::uint32_t mini_sectors = 0;    // 64-byte sectors of the stream
  std::uint32_t data_sectors = 0;    // the stream or the mini stream
  std::uint32_t mini_fat_sectors = 0;
  std::uint32_t directory_sectors = 1;
  std::uint32_t fat_sectors = 0;
  std::uint32_t difat_sectors = 0;

  std::uint32_t mini_fat_start() const { return data_sectors; }
  std::uint32_t directory_start() const { return mini_fat_start() + mini_fat_sectors; }
  std::uint32_t fat_start() const { return directory_start() + directory_sectors; }
  std::uint32_t difat_start() const { return fat_start() + fat_sectors; }
  std::uint32_t total_sectors() const { return difat_start() + difat_sectors; }
};

Layout plan(std::uint64_t stream_size) {
  Layout layout;
  layout.stream_size = stream_size;
  layout.in_mini_stream = stream_size < kMiniStreamCutoff;
  if (layout.in_mini_stream) {
    layout.mini_sectors = static_cast<std::uint32_t>(ceil_div(stream_size, kMiniSectorSize));
    layout.data_sectors = static_cast<std::uint32_t>(
        ceil_div(std::uint64_t{layout.mini_sectors} * kMiniSectorSize, kSectorSize));
    layout.mini_fat_sectors = static_cast<std::uint32_t>(ceil_div(layout.mini_sectors, kIdsPerSector));
  } else {
    layout.data_sectors = static_cast<std::uint32_t>(ceil_div(stream_size, kSectorSize));
  }
  // The FAT describes every sector, its own and the DIFAT's included: the
  // smallest FAT that covers everything, found by counting upwards (each
  // extra FAT sector covers 128 sectors, so this settles within a step).
  const std::uint64_t others =
      std::uint64_t{layout.data_sectors} + layout.mini_fat_sectors + layout.directory_sectors;
  std::uint64_t fat = ceil_div(others, kIdsPerSector);
  for (;; ++fat) {
    const std::uint64_t difat =
        fat <= kHeaderDifatSlots ? 0 : ceil_div(fat - kHeaderDifatSlots, kDifatSlotsPerSector);
    if (fat * kIdsPerSector >= others + fat + difat) {
      layout.fat_sectors = static_cast<std::uint32_t>(fat);
      layout.difat_sectors = static_cast<std::uint32_t>(difat);
      break;
    }
  }
  return layout;
}

// [SECTION] Tables: header, FAT, DIFAT, mini FAT, directory ------------------

// Little-endian fields into a table of whole sectors.
class Table {
 public:
  explicit Table(std::size_t sectors, unsigned char fill = 0) : bytes_(sectors * kSectorSize, fill) {}
  void u8(std::size_t at, unsigned char value) { bytes_[at] = static_cast<char>(value); }
  void u16(std::size_t at, std::uint16_t value) {
    u8(at, static_cast<unsigned char>(value & 0xFF));
    u8(at + 1, static_cast<unsigned char>(value >> 8));
  }
  void u32(std::size_t at, std::uint32_t value) {
    u16(at, static_cast<std::uint16_t>(value & 0xFFFF));
    u16(at + 2, static_cast<std::uint16_t>(value >> 16));
  }
  void u64(std::size_t at, std::uint64_t value) {
    u32(at, static_cast<std::uint32_t>(value));
    u32(at + 4, static_cast<std::uint32_t>(value >> 32));
  }
  void bytes(std::size_t at, const unsigned char* from, std::size_t size) {
    std::copy(from, from + size, bytes_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  const std::string& data() const { return bytes_; }

 private:
  std::string bytes_;
};

// A table of sector ids (FAT, mini FAT): every slot free until set.
Table id_table(std::uint32_t sectors) { return Table(sectors, 0xFF); }

void chain(Table& table, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    table.u32(4 * (first + i), i + 1 < count ? first + i + 1 : kEndOfChain);
}

std::string header(const Layout& layout) {
  Table table(1);
  static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  table.bytes(0, kSignature, sizeof kSignature);
  // 8: header CLSID, all zero.
  table.u16(24, 0x003E);  // minor version
  table.u16(26, 0x0003);  // major version: 512-byte sectors
  table.u16(28, 0xFFFE);  // byte order mark: little-endian
  table.u16(30, 9);       // sector size 2^9
  table.u16(32, 6);       // mini sector size 2^6
  // 34: six reserved bytes; 40: directory sector count, zero in version 3.
  table.u32(44, layout.fat_sectors);
  table.u32(48, layout.directory_start());
  // 52: transaction signature, unused.
  table.u32(56, kMiniStreamCutoff);
  table.u32(60, layout.mini_fat_sectors != 0 ? layout.mini_fat_start() : kEndOfChain);
  table.u32(64, layout.mini_fat_sectors);
  table.u32(68, layout.difat_sectors != 0 ? layout.difat_start() : kEndOfChain);
  table.u32(72, layout.difat_sectors);
  for (std::uint32_t slot = 0; slot < kHeaderDifatSlots; ++slot)
    table.u32(76 + 4 * slot, slot < layout.fat_sectors ? layout.fat_start() + slot : kFreeSect);
  return table.data();
}

std::string fat(const Layout& layout) {
  Table table = id_table(layout.fat_sectors);
  chain(table, 0, layout.data_sectors);
  chain(table, layout.mini_fat_start(), layout.mini_fat_sectors);
  chain(table, layout.directory_start(), layout.directory_sectors);
  for (std::uint32_t i = 0; i < layout.fat_sectors; ++i) table.u32(4 * (layout.fat_start() + i), kFatSect);
  for (std::uint32_t i = 0; i < layout.difat_sectors; ++i)
    table.u32(4 * (layout.difat_start() + i), kDifSect);
  return table.data();
}

std::string difat(const Layout& layout) {
  Table table = id_table(layout.difat_sectors);
  for (std::uint32_t fat_index = kHeaderDifatSlots; fat_index < layout.fat_sectors; ++fat_index) {
    const std::uint32_t slot = fat_index - kHeaderDifatSlots;
    const std::uint32_t sector = slot / kDifatSlotsPerSector;
    table.u32(kSectorSize * sector + 4 * (slot % kDifatSlotsPerSector), layout.fat_start() + fat_index);
  }
  for (std::uint32_t sector = 0; sector < layout.difat_sectors; ++sector)
    table.u32(kSectorSize * sector + 4 * kDifatSlotsPerSector,
              sector + 1 < layout.difat_sectors ? layout.difat_start() + sector + 1 : kEndOfChain);
  return table.data();
}

std::string mini_fat(const Layout& layout) {
  Table table = id_table(layout.mini_fat_sectors);
  chain(table, 0, layout.mini_sectors);
  return table.data();
}

enum class EntryType : unsigned char { unused = 0, stream = 2, root = 5 };

// One directory entry. A single stream under the root needs no tree: both
// are black, with no siblings.
void directory_entry(Table& table, std::uint32_t index, std::u16string_view name, EntryType type,
                     std::uint32_t child, std::uint32_t start, std::uint64_t size,
                     const unsigned char* clsid) {
  const std::size_t at = std::size_t{index} * kDirectoryEntrySize;
  if (type != EntryType::unused) {
    name = name.substr(0, 31);  // 32 UTF-16 units with the terminator
    for (std::size_t i = 0; i < name.size(); ++i) table.u16(at + 2 * i, name[i]);
    table.u16(at + 64, static_cast<std::uint16_t>(2 * (name.size() + 1)));  // with the terminator
    table.u8(at + 66, static_cast<unsigned char>(type));
    table.u8(at + 67, 1);  // black
  }
  table.u32(at + 68, kNoStream);  // left sibling
  table.u32(at + 72, kNoStream);  // right sibling
  table.u32(at + 76, child);
  if (clsid != nullptr) table.bytes(at + 80, clsid, 16);
  // 96: state bits; 100, 108: creation and modification time, all zero.
  if (type != EntryType::unused) {
    table.u32(at + 116, start);
    table.u64(at + 120, size);
  }
}

std::string directory(const Layout& layout, std::u16string_view stream_name) {
  Table table(layout.directory_sectors);
  // The root's own stream is the mini stream: its size counts whole mini sectors.
  const bool has_mini_stream = layout.mini_sectors != 0;
  directory_entry(table, 0, u"Root Entry", EntryType::root, 1, has_mini_stream ? 0 : kEndOfChain,
                  std::uint64_t{layout.mini_sectors} * kMiniSectorSize, kExcelWorkbookClsid);
  directory_entry(table, 1, stream_name, EntryType::stream, kNoStream,
                  layout.stream_size != 0 ? 0 : kEndOfChain, layout.stream_size, nullptr);
  for (std::uint32_t index = 2; index < layout.directory_sectors * kEntriesPerDirectorySector; ++index)
    directory_entry(table, index, u"", EntryType::unused, kNoStream, 0, 0, nullptr);
  return table.data();
}

// Directory names are UTF-16; the names used here are ASCII, at most 31
// characters.
std::u16string entry_name(std::string_view name) { return std::u16string(name.begin(), name.end()); }

// [SECTION] Writing the file -------------------------------------------------

[[noreturn]] void _fail(const std::filesystem::path& target, int error_number) {
  throw Error(ErrorKind::os_error, "Excel-Datei kann nicht geschrieben werden: " + path_text(target) +
                                       " (" + os_error_text(error_number != 0 ? error_number : EIO) +
                                       ")");
}

class File {
 public:
  File(const std::filesystem::path& file, const std::filesystem::path& target) : target_(target) {
    errno = 0;
#ifdef _WIN32
    handle_ = _wfopen(file.c_str(), L"wb");
#else
    handle_ = std::fopen(file.c_str(), "wb");
#endif
    if (handle_ == nullptr) _fail(target_, errno);
  }
  ~File() {
    if (handle_ != nullptr) std::fclose(handle_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  void write(std::string_view bytes) {
    if (bytes.empty()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), handle_) != bytes.size()) _fail(target_, errno);
  }
  // The last buffered bytes reach the file only here: a full disk may show
  // first here.
  void close() {
    errno = 0;
    int error_number = 0;
    if (std::fflush(handle_) != 0 || std::ferror(handle_)) error_number = errno != 0 ? errno : EIO;
    errno = 0;
    std::FILE* handle = std::exchange(handle_, nullptr);
    if (std::fclose(handle) != 0 && error_number == 0) error_number = errno != 0 ? errno : EIO;
    if (error_number != 0) _fail(target_, error_number);
  }

 private:
  std::filesystem::path target_;
  std::FILE* handle_ = nullptr;
};

}  // namespace

void write_compound_file(const std::filesystem::path& file, const std::filesystem::path& target,
                         std::string_view stream_name,
                         std::initializer_list<std::string_view> pieces) {
  std::uint64_t stream_size = 0;
  for (std::string_view piece : pieces) stream_size += piece.size();
  // Checked before the file is opened: a workbook the format cannot hold
  // leaves nothing behind.
  if (stream_size > kMaxStreamSize)
    throw Error(ErrorKind::value_error,
                "Excel-Datei kann nicht geschrieben werden: " + path_text(target) +
                    " (Die Arbeitsmappe ist größer als die 2 GiB, die eine Excel-97-2003-Datei fasst)");
  const Layout layout = plan(stream_size);

  File out(file, target);
  out.write(header(layout));
  for (std::string_view piece : pieces) out.write(piece);
  // The stream's last sector (or the mini stream's) is filled up with zeros.
  const std::uint64_t padding = std::uint64_t{layout.data_sectors} * kSectorSize - stream_size;
  out.write(std::string(static_cast<std::size_t>(padding), '\0'));
  out.write(mini_fat(layout));
  out.write(directory(layout, entry_name(stream_name)));
  out.write(fat(layout));
  out.write(difat(layout));
  out.close();
}

}  // namespace linkwacht::detail
