#include "gui/modal.h"

namespace linkwacht {

void show_modal_over_main(tk::Interp& tk, const std::string& dialog, const std::string& focus) {
  // The main window's place is known only once pending geometry is done.
  tk.call({"update", "idletasks"});
  const long long x = tk.call_int({"winfo", "rootx", "."}) + 80;
  const long long y = tk.call_int({"winfo", "rooty", "."}) + 80;
  tk.call({"wm", "geometry", dialog, "+" + std::to_string(x) + "+" + std::to_string(y)});
  tk.call({"wm", "deiconify", dialog});
  // A grab can fail while another one is held; the dialog still works then.
  tk.try_call({"grab", "set", dialog});
  tk.try_call({"focus", focus});
}

}  // namespace linkwacht
