/*
 * Builds a modal Tk form for one fault report and turns what was typed back into a report. The
 * constructor creates the widgets, fills them from the given report and hands saving and closing
 * to the caller's two callbacks. Nothing is written back while the user types: entered() reads the
 * entries on request and yields either a complete report or a message with the entry it concerns.
 * destroy() takes the window down and also runs from the destructor.
 */
#include "gui/tabs/fault_report_dialog.h"

#include <utility>

#include "charts/palette.h"
#include "core/formatters.h"
#include "foundation/text.h"
#include "gui/modal.h"

namespace linkwacht {

namespace {

struct Field {
  const char* name;
  const char* caption;
  const char* hint;
};

// The order here is the order of the rows on screen and must match `initial` in the constructor,
// which is read by the same index. The names become part of the widget paths, and entered() reads
// the entries by them.
constexpr Field FIELDS[] = {
    {"received_day", "Eingang beim Anbieter", "TT.MM.JJJJ"},
    {"received_time", "Uhrzeit des Eingangs", "HH:MM, optional"},
    {"ticket", "Ticketnummer", "optional"},
    {"note", "Notiz", "optional"},
    {"fixed_on", "Behoben am", "TT.MM.JJJJ, optional"},
};

std::string day_text(const Date& day) { return date_text(day); }

}  // namespace

FaultReportDialog::FaultReportDialog(tk::Interp& tk, const FaultReport& report, bool is_new,
                                     std::function<void()> save, std::function<void()> close)
    : tk_(tk), owner_(tk), report_(report), close_(std::move(close)) {
  path_ = tk_.child_path(".", "faultreport");
  tk_.call({"toplevel", path_});
  // Hidden while it is filled, so that no half-built window shows.
  tk_.call({"wm", "withdraw", path_});
  tk_.call({"wm", "title", path_, is_new ? "Neue Störungsmeldung" : "Störungsmeldung bearbeiten"});
  tk_.call({"wm", "transient", path_, "."});
  tk_.call({"wm", "resizable", path_, 0, 0});
  // Without a handler Tk would destroy the window by itself and the caller's close callback would
  // not run.
  tk_.call({"wm", "protocol", path_, "WM_DELETE_WINDOW", owner_.command([this] { close_(); })});
  const std::string content = path_ + ".content";
  tk_.call({"ttk::frame", content, "-padding", 14});
  tk_.call({"pack", content, "-fill", "both", "-expand", 1});
  tk_.call({"grid", "columnconfigure", content, 1, "-weight", 1});

  // One text per entry of FIELDS, in that order. A new report starts with an empty day, whatever
  // day the passed record holds; absent optional values become empty texts.
  const std::string initial[] = {
      is_new ? std::string() : day_text(report.received_day),
      report.received_minute ? minute_text(*report.received_minute) : std::string(),
      report.ticket,
      report.note,
      report.fixed_on ? day_text(*report.fixed_on) : std::string(),
  };
  tk_.call({"ttk::label", content + ".intro", "-foreground", ui::MUTED, "-wraplength", 420, "-justify", "left", "-text",
            "Der Eingang so, wie der Anbieter ihn bestätigt hat: das Datum, wenn bekannt mit Uhrzeit. "
            "Die Tage ab dem Eingang werden aus den Protokollen gezählt."});
  tk_.call({"grid", content + ".intro", "-row", 0, "-column", 0, "-columnspan", 3, "-sticky", "w", "-pady",
            tk::list({0, 8})});
  // Row 0 holds the intro. The five fields take rows 1 to 5, so `row` is 6 after the loop and
  // places the buttons.
  int row = 1;
  for (std::size_t i = 0; i < std::size(FIELDS); ++i, ++row) {
    const Field& field = FIELDS[i];
    const std::string caption = content + "." + field.name + "_caption";
    tk_.call({"ttk::label", caption, "-text", field.caption});
    tk_.call({"grid", caption, "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::list({0, 10}), "-pady", 4});
    const std::string entry = content + "." + field.name;
    // Compared as string_view, since == on the plain char pointers would compare addresses.
    const bool wide = std::string_view(field.name) == "note" || std::string_view(field.name) == "ticket";
    tk_.call({"ttk::entry", entry, "-width", wide ? 34 : 12});
    tk_.call({entry, "insert", 0, initial[i]});
    tk_.call({"grid", entry, "-row", row, "-column", 1, "-sticky", wide ? "ew" : "w", "-pady", 4});
    const std::string hint = content + "." + field.name + "_hint";
    tk_.call({"ttk::label", hint, "-text", field.hint, "-foreground", ui::MUTED});
    tk_.call({"grid", hint, "-row", row, "-column", 2, "-sticky", "w", "-padx", tk::list({8, 0}), "-pady", 4});
  }
  const std::string buttons = content + ".buttons";
  tk_.call({"ttk::frame", buttons});
  tk_.call({"grid", buttons, "-row", row, "-column", 0, "-columnspan", 3, "-sticky", "e", "-pady", tk::list({12, 0})});
  // "-default active" only changes the button's look; the Return key works through the bindings on
  // the window below.
  tk_.call({"ttk::button", save_button(), "-text", "Speichern", "-default", "active", "-command", owner_.command(save)});
  // Packed from the right, so the button packed first stands outermost and "Abbrechen" lands to
  // its left.
  tk_.call({"pack", save_button(), "-side", "right"});
  tk_.call({"ttk::button", cancel_button(), "-text", "Abbrechen", "-command", owner_.command([this] { close_(); })});
  tk_.call({"pack", cancel_button(), "-side", "right", "-padx", tk::list({0, 6})});
  // A binding on the toplevel also fires for keys pressed in the widgets inside it, so one per key
  // covers all entries.
  owner_.bind(path_, "<Return>", [save] { save(); });
  owner_.bind(path_, "<KP_Enter>", [save] { save(); });
  owner_.bind(path_, "<Escape>", [this] { close_(); });

  show_modal_over_main(tk_, path_, entry("received_day"));
}

FaultReportDialog::~FaultReportDialog() { destroy(); }

void FaultReportDialog::destroy() {
  // Makes repeated calls harmless: once the window is gone, or the interpreter is, there is
  // nothing to do. alive() is asked first because the second test already needs the interpreter.
  if (!tk_.alive() || tk_.call({"winfo", "exists", path_}) != "1") return;
  tk_.try_call({"grab", "release", path_});
  tk_.try_call({"destroy", path_});
}

// Checks the fields from top to bottom and stops at the first one that fails.
FaultReportDialog::Entered FaultReportDialog::entered() const {
  const auto text = [this](const char* name) {
    // Trimmed, so an optional field holding only blanks counts as left empty.
    return std::string(trim_unicode(tk_.call({entry(name), "get"})));
  };
  Entered result;
  // Starts from a copy, so whatever the form does not show is carried over and report_ stays as it
  // was.
  FaultReport report = report_;
  const Parsed<Date> day = parse_report_date(text("received_day"));
  if (!day) return {std::nullopt, "Eingang beim Anbieter: " + day.error, entry("received_day")};
  report.received_day = *day.value;
  // The copy may still hold the earlier time; without the reset, emptying the field would not
  // remove it. fixed_on is handled the same way below.
  report.received_minute.reset();
  if (const std::string time = text("received_time"); !time.empty()) {
    const Parsed<int> minute = parse_report_time(time);
    if (!minute) return {std::nullopt, "Uhrzeit des Eingangs: " + minute.error, entry("received_time")};
    report.received_minute = *minute.value;
  }
  report.ticket = text("ticket");
  report.note = text("note");
  report.fixed_on.reset();
  if (const std::string fixed = text("fixed_on"); !fixed.empty()) {
    const Parsed<Date> fixed_day = parse_report_date(fixed);
    if (!fixed_day) return {std::nullopt, "Behoben am: " + fixed_day.error, entry("fixed_on")};
    report.fixed_on = *fixed_day.value;
  }
  // Runs last because it judges the report as a whole and needs the parsed values. The refusal is
  // attached to the fixed day if one was entered, otherwise to the day of receipt.
  if (const std::string refusal = fault_report_refusal(report); !refusal.empty())
    return {std::nullopt, refusal, entry(report.fixed_on ? "fixed_on" : "received_day")};
  result.report = std::move(report);
  return result;
}

}  // namespace linkwacht
