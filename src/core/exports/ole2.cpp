// The OLE2 compound-file container of .xls files, written by libgsf. It
// handles the small-block stream of short workbooks and the extra FAT index
// sectors of long ones, which a hand-written container would have to get
// right itself.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "core/exports/export_writers.h"
#include "core/late_library.h"
#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "foundation/text.h"

namespace linkwacht::detail {

namespace {

// libgsf is opened at the first export rather than linked: it and the
// libraries it brings cost every run of the program time to load, while only
// this export ever needs them. g_object_unref comes from GObject, which libgsf
// loads with it.
struct Gsf {
  decltype(&gsf_init) init;
  decltype(&gsf_output_error_id) output_error_id;
  decltype(&gsf_output_stdio_new_FILE) output_stdio_new_FILE;
  decltype(&gsf_outfile_msole_new) outfile_msole_new;
  decltype(&gsf_outfile_new_child) outfile_new_child;
  decltype(&gsf_output_write) output_write;
  decltype(&gsf_output_close) output_close;
  decltype(&gsf_output_error) output_error;
  decltype(&g_object_unref) object_unref;
};

// Null when the library or one of its functions is missing. Never closed:
// libgsf keeps global state once initialised.
const Gsf* load_libgsf() {
  static const Gsf* const api = []() -> const Gsf* {
    LateLibrary library("libgsf-1.so.114");
    static Gsf loaded;
    library.bind(loaded.init, "gsf_init");
    library.bind(loaded.output_error_id, "gsf_output_error_id");
    library.bind(loaded.output_stdio_new_FILE, "gsf_output_stdio_new_FILE");
    library.bind(loaded.outfile_msole_new, "gsf_outfile_msole_new");
    library.bind(loaded.outfile_new_child, "gsf_outfile_new_child");
    library.bind(loaded.output_write, "gsf_output_write");
    library.bind(loaded.output_close, "gsf_output_close");
    library.bind(loaded.output_error, "gsf_output_error");
    library.bind(loaded.object_unref, "g_object_unref");
    if (!library.complete()) return nullptr;
    loaded.init();
    return &loaded;
  }();
  return api;
}

// Everything below runs only after `write_compound_file` found the library.
const Gsf& libgsf() { return *load_libgsf(); }

// The checked cast GSF_OUTPUT would call into GObject by a linked name; an
// outfile begins with the output it derives from.
GsfOutput* as_output(GsfOutfile* outfile) { return reinterpret_cast<GsfOutput*>(outfile); }

struct Unref {
  void operator()(gpointer object) const { libgsf().object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

// libgsf's file output reports the operating system's error number (in its
// own error domain, sometimes as a GFileError); the user gets the same German
// texts as for every other file the program writes.
std::string _reason(const GError* error) {
  if (error == nullptr) return {};
  if (error->domain == libgsf().output_error_id() && error->code > 0) return os_error_text(error->code);
  if (error->domain == G_FILE_ERROR) {
    static constexpr std::pair<int, int> kErrorNumbers[] = {
        {G_FILE_ERROR_NOSPC, ENOSPC},   {G_FILE_ERROR_ACCES, EACCES},
        {G_FILE_ERROR_PERM, EPERM},     {G_FILE_ERROR_NOENT, ENOENT},
        {G_FILE_ERROR_ROFS, EROFS},     {G_FILE_ERROR_ISDIR, EISDIR},
        {G_FILE_ERROR_NOTDIR, ENOTDIR}, {G_FILE_ERROR_NAMETOOLONG, ENAMETOOLONG},
        {G_FILE_ERROR_IO, EIO}};
    for (const auto& [code, error_number] : kErrorNumbers)
      if (error->code == code) return os_error_text(error_number);
  }
  return error->message ? error->message : std::string();
}

[[noreturn]] void _fail(const std::filesystem::path& target, const GError* error) {
  const std::string reason = _reason(error);
  throw Error(ErrorKind::os_error, "Excel-Datei kann nicht geschrieben werden: " + path_text(target) +
                             (reason.empty() ? std::string() : " (" + reason + ")"));
}

}  // namespace

void write_compound_file(const std::filesystem::path& file, const std::filesystem::path& target,
                         std::string_view stream_name,
                         std::initializer_list<std::string_view> pieces) {
  // Checked before the file is opened: without the library nothing is written.
  if (load_libgsf() == nullptr)
    throw Error(ErrorKind::os_error, "Excel-Datei kann nicht geschrieben werden: " + path_text(target) +
                               " (Die Bibliothek libgsf fehlt oder lässt sich nicht laden)");

  // The file is opened here rather than by libgsf: its own opening goes
  // through a second temporary file and loses the error number on the way.
  errno = 0;
#ifdef _WIN32
  std::FILE* raw = _wfopen(file.c_str(), L"wb");
#else
  std::FILE* raw = std::fopen(file.c_str(), "wb");
#endif
  if (raw == nullptr)
    throw Error(ErrorKind::os_error, "Excel-Datei kann nicht geschrieben werden: " + path_text(target) + " (" +
                               os_error_text(errno) + ")");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> handle(raw, std::fclose);

  {
    GsfPtr<GsfOutput> sink(libgsf().output_stdio_new_FILE(file.string().c_str(), raw, TRUE));
    if (!sink) _fail(target, nullptr);
    GsfPtr<GsfOutfile> container(libgsf().outfile_msole_new(sink.get()));
    if (!container) _fail(target, libgsf().output_error(sink.get()));
    GsfPtr<GsfOutput> stream(
        libgsf().outfile_new_child(container.get(), std::string(stream_name).c_str(), FALSE));
    if (!stream) _fail(target, libgsf().output_error(as_output(container.get())));
    for (std::string_view piece : pieces)
      if (!libgsf().output_write(stream.get(), piece.size(),
                            reinterpret_cast<const guint8*>(piece.data())))
        _fail(target, libgsf().output_error(stream.get()));
    if (!libgsf().output_close(stream.get())) _fail(target, libgsf().output_error(stream.get()));
    // Closing the container writes directory and FAT and flushes the file.
    if (!libgsf().output_close(as_output(container.get())))
      _fail(target, libgsf().output_error(as_output(container.get())));
    if (libgsf().output_error(sink.get()) != nullptr) _fail(target, libgsf().output_error(sink.get()));
  }
  errno = 0;
  int error_number = 0;
  if (std::fflush(raw) != 0 || std::ferror(raw)) error_number = errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(handle.release()) != 0 && error_number == 0)
    error_number = errno != 0 ? errno : EIO;
  if (error_number != 0)
    throw Error(ErrorKind::os_error, "Excel-Datei kann nicht geschrieben werden: " + path_text(target) + " (" +
                               os_error_text(error_number) + ")");
}

}  // namespace linkwacht::detail
