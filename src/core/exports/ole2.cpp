// The OLE2 compound-file container, built by libgsf in memory: it handles the
// small-block stream for short workbooks and the extra FAT index sectors of
// long ones, which a hand-written container would have to get right itself.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <memory>
#include <mutex>
#include <string>

#include "errors.h"
#include "export_writers.h"

namespace linkwacht::detail {

namespace {

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GsfPtr = std::unique_ptr<T, Unref>;

[[noreturn]] void _fail(GsfOutput* output) {
  const GError* error = output ? gsf_output_error(output) : nullptr;
  throw Error("OSError", std::string("Excel-Datei kann nicht erzeugt werden") +
                             (error && error->message ? std::string(" (") + error->message + ")"
                                                      : std::string()));
}

}  // namespace

std::string compound_file(std::string_view stream_name, std::string_view stream) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { gsf_init(); });

  GsfPtr<GsfOutput> memory(gsf_output_memory_new());
  GsfPtr<GsfOutfile> container(gsf_outfile_msole_new(memory.get()));
  if (!container) _fail(memory.get());
  GsfPtr<GsfOutput> child(
      gsf_outfile_new_child(container.get(), std::string(stream_name).c_str(), FALSE));
  if (!child) _fail(GSF_OUTPUT(container.get()));
  if (!gsf_output_write(child.get(), stream.size(), reinterpret_cast<const guint8*>(stream.data())) ||
      !gsf_output_close(child.get()))
    _fail(child.get());
  // Closing the container writes the directory and FAT and closes the memory sink.
  if (!gsf_output_close(GSF_OUTPUT(container.get()))) _fail(GSF_OUTPUT(container.get()));

  const auto size = static_cast<std::size_t>(gsf_output_size(memory.get()));
  const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory.get()));
  if (bytes == nullptr && size > 0) _fail(memory.get());
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace linkwacht::detail
