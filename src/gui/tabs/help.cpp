/*
 * Builds a read-only help page from an HTML resource and opens the privacy page and info windows
 * on request. The text widget is filled once, in the constructor; later calls select the page,
 * hand a file address to the system or open a further toplevel. Each info window has its own
 * command owner in info_owners_, keyed by the window's path. The entry is made while the window is
 * built and erased by the window's <Destroy> binding, so the destructor closes remaining windows
 * before the map goes.
 */
#include "gui/tabs/help.h"

#include <system_error>
#include <vector>

#include "charts/palette.h"
#include "core/app_info.h"
#include "core/help_text.h"
#include "core/paths.h"
#include "foundation/platform/file_manager.h"
#include "foundation/uri.h"

namespace linkwacht {

using namespace ui;

HelpTab::HelpTab(WindowContext& window, std::string page) : Tab(window, std::move(page)) { _build_help(); }

HelpTab::~HelpTab() {
  // Info windows still open go first, while the commands their bindings call exist.
  std::vector<std::string> open;
  // The paths are copied first: destroying a window runs its <Destroy> binding, which erases from
  // info_owners_ and would upset a loop over the map itself.
  for (const auto& entry : info_owners_) open.push_back(entry.first);
  if (tk_.alive()) {
    for (const std::string& dialog : open) tk_.try_call({"destroy", dialog});
  }
}

void HelpTab::_build_help() {
  const std::string frame = page_ + ".panel";
  tk_.call({"ttk::frame", frame, "-style", "Panel.TFrame", "-padding", 10});
  tk_.call({"pack", frame, "-fill", "both", "-expand", 1});
  help_text_ = frame + ".text";
  const std::string scrollbar = frame + ".scroll";
  tk_.call({"text", help_text_, "-wrap", "word", "-borderwidth", 0, "-background", PANEL, "-foreground", INK, "-padx", 12,
            "-pady", 10, "-font", tk::list({"Segoe UI", 10}), "-yscrollcommand", tk::list({scrollbar, "set"}),
            "-highlightthickness", 0});
  tk_.call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command", tk::list({help_text_, "yview"})});
  tk_.call({"pack", help_text_, "-side", "left", "-fill", "both", "-expand", 1});
  tk_.call({"pack", scrollbar, "-side", "right", "-fill", "y"});
  tk_.call({help_text_, "tag", "configure", "h1", "-font", tk::list({"Segoe UI", 16, "bold"}), "-spacing3", 10});
  tk_.call({help_text_, "tag", "configure", "h2", "-font", tk::list({"Segoe UI", 11, "bold"}), "-spacing1", 10});

  // The block's type doubles as its tag name, so h1 and h2 pick up the fonts configured above,
  // while "p" goes in without a tag.
  for (const HelpBlock& block : load_help_blocks(resource_path({"resources", "hilfe.html"}))) {
    const std::string text = block.text + "\n\n";
    if (block.type == "p") {
      tk_.call({help_text_, "insert", "end", text});
    } else {
      tk_.call({help_text_, "insert", "end", text, block.type});
    }
  }
  // Disabled last: a Tk text widget in this state ignores inserts, even those made by code.
  tk_.call({help_text_, "configure", "-state", "disabled"});
}

void HelpTab::_show_help() {
  // The notebook is asked from Tk, which works as long as the page is its direct child.
  const std::string notebook = tk_.call({"winfo", "parent", page_});
  tk_.call({notebook, "select", page_});
}

void HelpTab::_open_privacy() {
  const std::filesystem::path page = resource_path({"resources", "datenschutz.html"});
  std::error_code error;
  // The overload with an error code turns a missing or unreadable page into a plain return instead
  // of an exception.
  if (!std::filesystem::is_regular_file(page, error)) return;
  const std::filesystem::path absolute = std::filesystem::absolute(page, error);
  // A browser that cannot be started is not reported: the page is a courtesy.
  platform::open_url(file_uri(error ? page : absolute));
}

std::string HelpTab::_show_info() {
  const std::string dialog = tk_.child_path(".", "info");
  tk_.call({"toplevel", dialog});
  tk_.call({"wm", "title", dialog, "Info zu " + std::string(APP_NAME)});
  tk_.call({"wm", "transient", dialog, "."});
  tk_.call({"wm", "resizable", dialog, 0, 0});
  const std::string frame = dialog + ".frame";
  tk_.call({"ttk::frame", frame, "-padding", 18});
  tk_.call({"pack", frame, "-fill", "both", "-expand", 1});
  tk_.call({"ttk::label", frame + ".name", "-text", APP_NAME, "-font", tk::list({"Segoe UI", 15, "bold"}), "-foreground",
            INK});
  tk_.call({"pack", frame + ".name", "-anchor", "w"});
  tk_.call({"ttk::label", frame + ".version", "-text",
            "Version " + std::string(APP_VERSION) + " · Build " + std::string(APP_BUILD)});
  tk_.call({"pack", frame + ".version", "-anchor", "w", "-pady", tk::list({2, 10})});
  tk_.call({"ttk::label", frame + ".statement", "-justify", "left", "-text",
            "Lokale Vizazerova der Textprotokolle von Linkwacht Monitor.\nDie Protokolle werden nicht hochgeladen."});
  tk_.call({"pack", frame + ".statement", "-anchor", "w"});

  // Map entries keep their address when more windows are added, so this reference holds for the
  // rest of the function.
  tk::Owner& owner = *info_owners_.emplace(dialog, std::make_unique<tk::Owner>(tk_)).first->second;
  // Called only while this function runs, so capturing by reference is enough; the click comes
  // later, so the address moves into the binding itself.
  const auto link = [&](const std::string& path, std::string_view text, std::string address) {
    tk_.call({"label", path, "-text", text, "-foreground", BLUE, "-font", tk::list({"Segoe UI", 9, "underline"}),
              "-cursor", "hand2"});
    tk_.call({"pack", path, "-anchor", "w", "-pady", tk::list({12, 2})});
    // A browser or mail program that cannot be started is not reported.
    owner.bind(path, "<Button-1>", [address = std::move(address)] { platform::open_url(address); });
  };
  link(frame + ".mail", CONTACT_EMAIL, "mailto:" + std::string(CONTACT_EMAIL));
  link(frame + ".web", PRODUCT_URL, std::string(PRODUCT_URL));

  // The button only destroys the window; the entry in info_owners_ goes through the <Destroy>
  // binding, as it does when the window manager closes the window.
  tk_.call({"ttk::button", frame + ".close", "-text", "Schließen", "-command",
            owner.command([this, dialog] { tk_.try_call({"destroy", dialog}); })});
  tk_.call({"pack", frame + ".close", "-anchor", "e", "-pady", tk::list({14, 0})});
  // The toplevel's tag also sees its children go: only its own end counts.
  owner.bind(dialog, "<Destroy>", "%W", [this, dialog](const tk::CallArgs& args) {
    if (args.str(0) == dialog) info_owners_.erase(dialog);
  });
  return dialog;
}

}  // namespace linkwacht
