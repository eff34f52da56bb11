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
#include <mutex>
#include <string>
#include <utility>

#include "errors.h"
#include "text.h"
#include "export_writers.h"
#include "file_io.h"

namespace linkwacht::detail {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

// libgsf's file output reports the operating system's error number (in its
// own error domain, sometimes as a GFileError); the user gets the same German
// texts as for every other file the program writes.
std::string _reason(const GError* error) {
  if (error == nullptr) return {};
  if (error->domain == gsf_output_error_id() && error->code > 0) return os_error_text(error->code);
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
  throw Error("OSError", "Excel-Datei kann nicht geschrieben werden: " + path_text(target) +
                             (reason.empty() ? std::string() : " (" + reason + ")"));
}

}  // namespace

void write_compound_file(const std::filesystem::path& file, const std::filesystem::path& target,
                         std::string_view stream_name,
                         std::initializer_list<std::string_view> pieces) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { gsf_init(); });

  // The file is opened here rather than by libgsf: its own opening goes
  // through a second temporary file and loses the error number on the way.
  errno = 0;
#ifdef _WIN32
  std::FILE* raw = _wfopen(file.c_str(), L"wb");
#else
  std::FILE* raw = std::fopen(file.c_str(), "wb");
#endif
  if (raw == nullptr)
    throw Error("OSError", "Excel-Datei kann nicht geschrieben werden: " + path_text(target) + " (" +
                               os_error_text(errno) + ")");
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> handle(raw, std::fclose);

  {
    GsfPtr<GsfOutput> sink(gsf_output_stdio_new_FILE(file.string().c_str(), raw, TRUE));
    if (!sink) _fail(target, nullptr);
    GsfPtr<GsfOutfile> container(gsf_outfile_msole_new(sink.get()));
    if (!container) _fail(target, gsf_output_error(sink.get()));
    GsfPtr<GsfOutput> stream(
        gsf_outfile_new_child(container.get(), std::string(stream_name).c_str(), FALSE));
    if (!stream) _fail(target, gsf_output_error(GSF_OUTPUT(container.get())));
    for (std::string_view piece : pieces)
      if (!gsf_output_write(stream.get(), piece.size(),
                            reinterpret_cast<const guint8*>(piece.data())))
        _fail(target, gsf_output_error(stream.get()));
    if (!gsf_output_close(stream.get())) _fail(target, gsf_output_error(stream.get()));
    // Closing the container writes directory and FAT and flushes the file.
    if (!gsf_output_close(GSF_OUTPUT(container.get())))
      _fail(target, gsf_output_error(GSF_OUTPUT(container.get())));
    if (gsf_output_error(sink.get()) != nullptr) _fail(target, gsf_output_error(sink.get()));
  }
  errno = 0;
  int error_number = 0;
  if (std::fflush(raw) != 0 || std::ferror(raw)) error_number = errno != 0 ? errno : EIO;
  errno = 0;
  if (std::fclose(handle.release()) != 0 && error_number == 0)
    error_number = errno != 0 ? errno : EIO;
  if (error_number != 0)
    throw Error("OSError", "Excel-Datei kann nicht geschrieben werden: " + path_text(target) + " (" +
                               os_error_text(error_number) + ")");
}

}  // namespace linkwacht::detail
