// [SECTION] building  [SECTION] filter ranges and default  [SECTION] filter
// [SECTION] coverage bar  [SECTION] figure out of the window
#include "gui/tabs/overview.h"

#include "gui/path_lines.h"
#include "gui/save_dialog.h"
#include "gui/scroll_area.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <tuple>

#include "charts/charts.h"
#include "charts/palette.h"
#include "core/formatters.h"
#include "foundation/errors.h"
#include "foundation/platform/image_clipboard.h"
#include "foundation/text.h"

namespace linkwacht {

using namespace ui;

namespace {

constexpr std::string_view ALL_DATES = ALL_DATES_CHOICE;
// The first cause choice has to remain the one that lets all causes through: it is the starting
// value, and _reset_filters returns to it.
constexpr std::string_view ALL_CAUSES_CHOICE = CAUSE_CHOICES[0].first;
constexpr std::int64_t SLIDER_END_WITHOUT_OUTAGES = FilterRanges::SLIDER_END_WITHOUT_OUTAGES;
// Pixels. Serves as the starting wrap length of the information texts, the lower limit when the
// column's width changes, and the least width the coverage bar is computed for.
constexpr int INFO_WRAP = 225;

// The key-figure cards' looks, from the full size down. 8 and 14 points are
// the smallest that still read at a glance: the title's letters about 11 px,
// the value's about 19 px high on a 96-dpi screen.
struct CardLook {
  // Names of ttk styles. The two compact ones are set up by _configure_compact_card_styles before
  // _fit_cards can choose them.
  const char* title_style;
  const char* value_style;
  int pad_x, pad_y;
  bool wrap_titles;
};
// Ordered from the widest look to the narrowest, since _fit_cards takes the first that fits.
// Entries 1 and 2 share their styles and differ only in wrapping, so styling entry 1 covers both.
constexpr CardLook CARD_LOOKS[] = {
    {"KpiTitle.TLabel", "KpiValue.TLabel", 12, 10, false},
    {"KpiTitleCompact.TLabel", "KpiValueCompact.TLabel", 8, 7, false},
    {"KpiTitleCompact.TLabel", "KpiValueCompact.TLabel", 8, 7, true},
};
constexpr int COMPACT_TITLE_PT = 8, COMPACT_VALUE_PT = 14;
constexpr int CARD_GAP = 6;

// Splits at blanks only, the places where Tk may wrap a title. Runs of blanks yield no empty
// words: "a  b" gives "a" and "b". The results are views into the text, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t blank = text.find(' ', start);
    const std::size_t end = blank == std::string_view::npos ? text.size() : blank;
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The key names both the card's widget and its variable in kpi_vars_. It must match a key from the
// constructor and start with a lower-case letter, as Tk requires of a widget name.
struct Card {
  std::string_view key, title, hover;
};
// The order is the order on screen. The first title also serves as the sample from which
// _build_cards measures a label's padding.
constexpr Card CARDS[] = {
    {"availability", "Verfügbarkeit (überwacht)",
     "Internetverfügbarkeit nur während der Zeit, in der der Monitor lief."},
    {"coverage", "Monitor-Abdeckung",
     "Anteil des ausgewählten Zeitraums, der durch laufende Monitor-Sitzungen belegt ist."},
    {"downtime", "Gesamte Ausfallzeit", "Summe der protokollierten Internet- und LAN-Ausfälle."},
    {"outages", "Ausfälle", "Anzahl der Ausfälle im aktuellen Filter."},
    {"longest", "Längster Ausfall", "Dauer des längsten Ausfalls im aktuellen Filter."},
    {"monitoring", "Überwachte Zeit", "Zeit mit belegter laufender Monitor-Sitzung."},
};

// The folder as the default's memory knows it: absolute, links resolved, case-folded.
std::string folder_key(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) absolute = folder;
  // The weak form also accepts a path whose last parts do not exist. If resolving fails, the
  // absolute path is the key, so a folder always gets some key to compare.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return casefold(path_text(error ? absolute : resolved));
}

tk::Obj ui_font(int size, bool bold = false) {
  return bold ? tk::list({"Segoe UI", size, "bold"}) : tk::list({"Segoe UI", size});
}

}  // namespace

// [SECTION] building ------------------------------------------------------------

OverviewTab::OverviewTab(WindowContext& window, std::string page, Hooks hooks)
    : Tab(window, std::move(page)),
      hooks_(std::move(hooks)),
      start_date_var_(tk_, ALL_DATES),
      end_date_var_(tk_, ALL_DATES),
      cause_var_(tk_, ALL_CAUSES_CHOICE),
      duration_filter_var_(tk_, 0),
      duration_label_var_(tk_, "ab 0 Sekunden"),
      duration_title_var_(tk_, "Mindestdauer"),
      source_var_(tk_, ""),
      filter_result_var_(tk_, ""),
      coverage_caption_var_(tk_, EN_DASH),
      assessment_var_(tk_, ""),
      suggestions_var_(tk_, ""),
      kpi_vars_(tk_, {{"availability", EN_DASH},
                      {"coverage", EN_DASH},
                      {"downtime", EN_DASH},
                      {"outages", EN_DASH},
                      {"longest", EN_DASH},
                      {"monitoring", EN_DASH}}) {
  _build_overview();
}

OverviewTab::~OverviewTab() = default;

// The order is the layout: filter and cards are packed first and keep their height, and the split
// pane takes what is left.
void OverviewTab::_build_overview() {
  _build_filter_panel();
  _build_cards();

  const std::string split = page_ + ".split";
  tk_.call({"ttk::panedwindow", split, "-orient", "horizontal"});
  tk_.call({"pack", split, "-fill", "both", "-expand", 1});
  chart_host_ = split + ".chart";
  tk_.call({"ttk::frame", chart_host_, "-style", "Panel.TFrame"});
  // The information column scrolls when a low window cannot show all of it;
  // the chart menu below it stays in view.
  const std::string info_box = split + ".info";
  tk_.call({"ttk::frame", info_box, "-style", "Panel.TFrame"});
  tk_.call({split, "add", chart_host_, "-weight", 5});
  tk_.call({split, "add", info_box, "-weight", 1});
  info_area_ = std::make_unique<ScrollArea>(tk_, info_box, PANEL);
  tk_.call({info_area_->canvas(), "configure", "-width", 250});
  const std::string info = info_area_->frame();
  // The 12 pixels left and right are the 24 that the width callback in _build_info_panel
  // subtracts; change them together.
  tk_.call({info, "configure", "-padding", tk::list({12, 12, 12, 4})});
  _build_info_panel(info_box, info);

  // The chart panel comes last. The menu commands built before it reach chart_canvas_ only when
  // they are chosen, by which time it exists.
  chart_canvas_ = std::make_unique<FigurePanel>(tk_, chart_host_, PANEL);
  const std::string& canvas = chart_canvas_->canvas();
  // Tk tells the two letters apart, so with Caps Lock on the key arrives as a capital C. Both
  // bindings are needed for the copy to work either way.
  owner_.bind(canvas, "<Control-c>", [this] { _copy_chart(); });
  owner_.bind(canvas, "<Control-C>", [this] { _copy_chart(); });
}

void OverviewTab::_build_filter_panel() {
  const std::string panel = page_ + ".filter";
  tk_.call({"ttk::frame", panel, "-style", "Panel.TFrame", "-padding", tk::list({10, 8})});
  tk_.call({"pack", panel, "-fill", "x", "-pady", tk::list({0, 7})});
  tk_.call({"grid", "columnconfigure", panel, 3, "-weight", 1});

  // The label's text comes in as options, so a caption can be fixed or tied to a variable. The
  // duration's caption uses the second form, because its wording changes with the data source.
  const auto caption = [&](int column, std::string_view name, std::vector<tk::Arg> text) {
    std::vector<tk::Arg> args = {"ttk::label", panel + "." + std::string(name), "-style", "Muted.TLabel"};
    args.insert(args.end(), text.begin(), text.end());
    tk_.call(args);
    tk_.call({"grid", panel + "." + std::string(name), "-row", 0, "-column", column, "-sticky", "w"});
  };
  caption(0, "from_caption", {"-text", "Zeitraum von"});
  caption(1, "to_caption", {"-text", "bis"});
  caption(2, "cause_caption", {"-text", "Ursache"});
  caption(3, "duration_caption", {"-textvariable", duration_title_var_.name()});

  start_combo_ = panel + ".start";
  end_combo_ = panel + ".end";
  cause_combo_ = panel + ".cause";
  // Each tuple gives the path member, its variable, the width in characters, the right-hand gap
  // and the grid column. All three start read-only; the two date boxes are opened for typing just
  // below, the cause stays a pure choice.
  for (const auto& [combo, var, width, padx, column] :
       {std::tuple{&start_combo_, &start_date_var_, 12, 8, 0}, std::tuple{&end_combo_, &end_date_var_, 12, 10, 1},
        std::tuple{&cause_combo_, &cause_var_, 19, 12, 2}}) {
    tk_.call({"ttk::combobox", *combo, "-state", "readonly", "-width", width, "-textvariable", var->name()});
    tk_.call({"grid", *combo, "-row", 1, "-column", column, "-sticky", "w", "-padx", tk::list({0, padx})});
  }
  // Ten years are thousands of days: a date can be typed as well as picked.
  for (const std::string* combo : {&start_combo_, &end_combo_}) {
    tk_.call({*combo, "configure", "-state", "normal"});
    // Typed text takes effect only through _apply_filters, which first checks it with
    // date_refusal. The keypad's Enter is a separate key for Tk and needs its own binding.
    owner_.bind(*combo, "<Return>", [this] { _apply_filters(); });
    owner_.bind(*combo, "<KP_Enter>", [this] { _apply_filters(); });
  }
  std::vector<tk::Arg> causes;
  for (const auto& [text, filter] : CAUSE_CHOICES) causes.emplace_back(text);
  tk_.call({cause_combo_, "configure", "-values", tk::list(causes)});
  // Until data is loaded, "all dates" is the only choice; _configure_filter_ranges later replaces
  // both lists.
  tk_.call({start_combo_, "configure", "-values", tk::list({ALL_DATES})});
  tk_.call({end_combo_, "configure", "-values", tk::list({ALL_DATES})});

  const std::string slider_frame = panel + ".duration";
  tk_.call({"ttk::frame", slider_frame, "-style", "Panel.TFrame"});
  tk_.call({"grid", slider_frame, "-row", 1, "-column", 3, "-sticky", "ew", "-padx", tk::list({0, 10})});
  duration_scale_ = slider_frame + ".scale";
  // The scale runs its command when it is dragged or told to "set", but not when code writes to
  // its variable. Whoever sets duration_filter_var_ directly therefore calls
  // _duration_slider_changed as well, or the label would keep the old text.
  tk_.call({"ttk::scale", duration_scale_, "-orient", "horizontal", "-from", 0, "-to", SLIDER_END_WITHOUT_OUTAGES,
            "-variable", duration_filter_var_.name(), "-command",
            owner_.command([this](const tk::CallArgs& args) { _duration_slider_changed(args.str(0)); })});
  // Over hours of range a pixel is many seconds: the keys give exact values,
  // one second, ten (Shift+arrow) or a minute (Page Up/Down) at a time.
  tk_.call({duration_scale_, "configure", "-takefocus", 1});
  // The plus sign adds to the bindings of the widget instead of replacing them. A click then also
  // gives the scale the keyboard focus, so that the keys below reach it.
  tk_.call({"bind", duration_scale_, "<Button-1>", "+focus %W"});
  // A single command serves all the step keys; each binding appends its own number of seconds,
  // which arrives as argument 0.
  const std::string step = owner_.command([this](const tk::CallArgs& args) {
    step_duration_slider(args.integer(0));
  });
  // Page Up raises the value and Page Down lowers it. The closing "break" stops the scale's class
  // bindings from moving the slider a second time. The plain arrows are not bound here and keep
  // the behaviour Tk gives them.
  for (const auto& [event, seconds] :
       {std::pair{"<Shift-Left>", -SLIDER_SHIFT_STEP}, std::pair{"<Shift-Down>", -SLIDER_SHIFT_STEP},
        std::pair{"<Shift-Right>", SLIDER_SHIFT_STEP}, std::pair{"<Shift-Up>", SLIDER_SHIFT_STEP},
        std::pair{"<Prior>", SLIDER_PAGE_STEP}, std::pair{"<Next>", -SLIDER_PAGE_STEP}})
    tk_.call({"bind", duration_scale_, event, step + " " + std::to_string(seconds) + "; break"});
  // The label is as wide as its widest text ("ab 4 h 59 min") and packed
  // first: a narrow window shrinks the scale, never the label.
  tk_.call({"ttk::label", slider_frame + ".label", "-textvariable", duration_label_var_.name(), "-style",
            "Muted.TLabel", "-width", _slider_label_chars()});
  tk_.call({"pack", slider_frame + ".label", "-side", "right", "-padx", tk::list({7, 0})});
  tk_.call({"pack", duration_scale_, "-side", "left", "-fill", "x", "-expand", 1});
  hover_tips_.push_back(std::make_unique<HoverTip>(
      tk_, duration_scale_, "Nur Ausfälle ab der eingestellten Dauer berücksichtigen."));

  apply_button_ = panel + ".apply";
  tk_.call({"ttk::button", apply_button_, "-text", "Filter anwenden", "-command",
            owner_.command([this] { _apply_filters(); })});
  tk_.call({"grid", apply_button_, "-row", 1, "-column", 4, "-padx", tk::list({0, 8})});
  reset_button_ = panel + ".reset";
  tk_.call({"ttk::button", reset_button_, "-text", "Zurücksetzen", "-command",
            owner_.command([this] { _reset_filters(); })});
  tk_.call({"grid", reset_button_, "-row", 1, "-column", 5});
}

void OverviewTab::_build_cards() {
  const std::string row = page_ + ".cards";
  tk_.call({"ttk::frame", row, "-style", "App.TFrame"});
  tk_.call({"pack", row, "-fill", "x", "-pady", tk::list({0, 7})});
  _configure_compact_card_styles();
  for (const Card& c : CARDS) {
    const std::string card = row + "." + std::string(c.key);
    // Padding and styles match CARD_LOOKS[0], so the cards start in the full look and the
    // measurement below applies to it.
    tk_.call({"ttk::frame", card, "-style", "Panel.TFrame", "-padding", tk::list({12, 10})});
    tk_.call({"ttk::label", card + ".title", "-text", c.title, "-style", "KpiTitle.TLabel", "-justify", "left"});
    tk_.call({"pack", card + ".title", "-side", "top", "-anchor", "w"});
    tk_.call({"ttk::label", card + ".value", "-textvariable", kpi_vars_[c.key].name(), "-style", "KpiValue.TLabel"});
    // At the bottom: where one card's title takes two lines, the values of
    // all six still stand on one line.
    tk_.call({"pack", card + ".value", "-side", "bottom", "-anchor", "w", "-pady", tk::list({2, 0})});
    hover_tips_.push_back(std::make_unique<HoverTip>(tk_, card + ".title", std::string(c.hover)));
  }
  cards_row_ = row;
  // What a label adds to its text (its padding and border), from a title
  // that does not wrap yet.
  const std::string probe = row + "." + std::string(CARDS[0].key) + ".title";
  const tk::Obj probe_font = tk_.call_obj({"ttk::style", "lookup", CARD_LOOKS[0].title_style, "-font", "", "TkDefaultFont"});
  // The requested width minus the bare text width is what the label adds around its text: 184
  // requested for 180 measured gives 4. The lower limit of 0 guards against a font that measures
  // wider than the label asks for.
  card_label_chrome_ = std::max<long long>(0, tk_.call_int({"winfo", "reqwidth", probe}) -
                                                  tk_.call_int({"font", "measure", probe_font, CARDS[0].title}));
  _arrange_cards(6);
  // _fit_cards can change the row's height, which raises <Configure> again. It settles because
  // unchanged columns, looks and wrap lengths are not applied a second time.
  owner_.bind(row, "<Configure>", [this] { _fit_cards(); });
}

void OverviewTab::_configure_compact_card_styles() {
  // The window's own card styles, one step smaller: the family they ask for,
  // the colours they have.
  for (const auto& [compact, full, size] :
       {std::tuple{CARD_LOOKS[1].title_style, CARD_LOOKS[0].title_style, COMPACT_TITLE_PT},
        std::tuple{CARD_LOOKS[1].value_style, CARD_LOOKS[0].value_style, COMPACT_VALUE_PT}}) {
    // The font can come back as a list such as family, size, "bold", or as the name of a Tk font.
    // The code below tells them apart by the number of elements.
    const tk::Obj font = tk_.call_obj({"ttk::style", "lookup", full, "-font", "", "TkDefaultFont"});
    std::vector<tk::Obj> parts = font.elements();
    std::string family = "TkDefaultFont";
    bool bold = false;
    // In a list, the family is element 0, the size element 1, and everything from index 2 on is a
    // style word. A single name says nothing about itself, so Tk is asked for the actual family
    // and weight.
    if (parts.size() >= 2) {
      family = parts[0].str();
      for (std::size_t i = 2; i < parts.size(); ++i) bold = bold || parts[i].str() == "bold";
    } else {
      family = tk_.call({"font", "actual", font, "-family"});
      bold = tk_.call({"font", "actual", font, "-weight"}) == "bold";
    }
    const tk::Obj smaller = bold ? tk::list({family, size, "bold"}) : tk::list({family, size});
    // Colours are copied explicitly: a ttk style inherits along the dots in its name, so
    // "KpiTitleCompact.TLabel" falls back to TLabel and knows nothing of "KpiTitle.TLabel".
    tk_.call({"ttk::style", "configure", compact, "-font", smaller, "-background",
              tk_.call({"ttk::style", "lookup", full, "-background"}), "-foreground",
              tk_.call({"ttk::style", "lookup", full, "-foreground"})});
  }
}

// Places the six cards in the given number of columns and returns at once if they already stand
// that way. Calling grid again on a placed card moves it, so nothing has to be removed first.
void OverviewTab::_arrange_cards(int columns) {
  if (columns == card_columns_) return;
  card_columns_ = columns;
  const int count = static_cast<int>(std::size(CARDS));
  // All six columns are set each time: going from six to three, the last three would otherwise
  // keep their weight and claim empty space.
  for (int i = 0; i < 6; ++i) tk_.call({"grid", "columnconfigure", cards_row_, i, "-weight", i < columns ? 1 : 0});
  for (int i = 0; i < count; ++i) {
    // With three columns, card 4 lands in column 4 % 3 = 1 of row 4 / 3 = 1.
    const int column = i % columns, row = i / columns;
    const bool last_in_row = column == columns - 1;
    // The gap sits to the right of each card except the last in its row, and above every row but
    // the first, so the outer edges stay flush.
    tk_.call({"grid", cards_row_ + "." + std::string(CARDS[i].key), "-row", row, "-column", column, "-sticky",
              "nsew", "-padx", tk::list({0, last_in_row ? 0 : CARD_GAP}), "-pady", tk::list({row > 0 ? CARD_GAP : 0, 0})});
  }
}

// An empty title_wraps means that no title wraps; otherwise it must hold one length per card, in
// the order of CARDS.
void OverviewTab::_apply_card_look(std::size_t look, const std::vector<long long>& title_wraps) {
  const CardLook& l = CARD_LOOKS[look];
  for (std::size_t i = 0; i < std::size(CARDS); ++i) {
    const std::string card = cards_row_ + "." + std::string(CARDS[i].key);
    // Styles and padding are touched only when the look changes. The wrap lengths below are
    // checked even within the same look, as they also depend on the values shown.
    if (look != card_look_) {
      tk_.call({card, "configure", "-padding", tk::list({l.pad_x, l.pad_y})});
      tk_.call({card + ".title", "configure", "-style", l.title_style});
      tk_.call({card + ".value", "configure", "-style", l.value_style});
    }
    // Only a change: a new wrap length asks for a new layout of the row.
    const long long wrap = title_wraps.empty() ? 0 : title_wraps[i];
    const std::string current = tk_.call({card + ".title", "cget", "-wraplength"});  // "" until first set
    // An unset wrap length already means no wrapping, so 0 does not have to be written over it.
    if (current != std::to_string(wrap) && !(wrap == 0 && current.empty()))
      tk_.call({card + ".title", "configure", "-wraplength", wrap});
  }
  // Stored only after the loop, because each card compares the new look with the old one.
  card_look_ = look;
}

void OverviewTab::_fit_cards() {
  // Six cards side by side keep the dashboard its height. Where the full
  // size does not fit them, smaller fonts do (titles 8 pt, values 14 pt
  // bold, both well readable); where even those do not, the titles take two
  // lines; only beyond that do the cards stand in two rows of three rather
  // than cut off a value. Measured in the fonts, not by the labels, which
  // still show the look of the moment.
  const long long width = tk_.call_int({"winfo", "width", cards_row_});
  // Tk reports a width of 1 until the row has been laid out. The <Configure> event that follows
  // brings the real width and calls this again.
  if (width <= 1) return;
  const auto font_of = [&](const char* style) {
    return tk_.call_obj({"ttk::style", "lookup", style, "-font", "", "TkDefaultFont"});
  };
  const long long chrome = card_label_chrome_;
  for (std::size_t look = 0; look < std::size(CARD_LOOKS); ++look) {
    const CardLook& l = CARD_LOOKS[look];
    const tk::Obj title_font = font_of(l.title_style), value_font = font_of(l.value_style);
    // The five gaps between six cards come first: 5 * 6 = 30 pixels.
    long long needed = static_cast<long long>(std::size(CARDS) - 1) * CARD_GAP;
    std::vector<long long> wraps;
    for (const Card& c : CARDS) {
      // The value's text of the moment counts. That is why _apply_filters calls this method after
      // it has set new figures, even if the window has kept its size.
      const long long value = tk_.call_int({"font", "measure", value_font, kpi_vars_[c.key].get()});
      long long title = tk_.call_int({"font", "measure", title_font, c.title});
      if (l.wrap_titles) {
        // Broken at blanks, never inside a word.
        long long widest_word = 0;
        for (const std::string_view word : split_words(c.title))
          widest_word = std::max(widest_word, tk_.call_int({"font", "measure", title_font, word}));
        // A wrapped title may shrink to the wider of its value and its longest word, as narrower
        // would gain nothing or split the word. A title of 150 with a longest word of 80 and a
        // value of 95 counts as 95. The wrap length gets one pixel more, so text of exactly that
        // width still fits.
        title = std::min(title, std::max(value, widest_word));
        wraps.push_back(title + 1);
      }
      // The wider of the two texts sets the card's width. Title 120, value 90, 4 for the label's
      // own padding and 12 on each side make 120 + 4 + 24 = 148.
      needed += std::max(title, value) + chrome + 2LL * l.pad_x;
    }
    if (needed <= width) {
      _apply_card_look(look, wraps);
      _arrange_cards(6);
      return;
    }
  }
  // Nothing fits six abreast, so two rows of three are used, back in the full look and without
  // wrapped titles.
  _apply_card_look(0, {});
  _arrange_cards(3);
}

int OverviewTab::_slider_label_chars() {
  // The slider ends below five hours (17,999 s): these are its widest texts
  // ("ab 59 min 59 s", "ab 4 h 59 min").
  const std::string font = tk_.call({"ttk::style", "lookup", "Muted.TLabel", "-font", "", "TkDefaultFont"});
  // The result is the width of the widest text in characters, because a ttk label takes its -width
  // in units of the digit "0" rather than in pixels.
  long long widest = 0;
  for (const double seconds : {59.0 * 60 + 59, 4.0 * 3600 + 59 * 60})
    widest = std::max(widest, tk_.call_int({"font", "measure", font, slider_label_text(std::to_string(seconds))}));
  // At least 1, as the next line divides by it.
  const long long digit = std::max<long long>(1, tk_.call_int({"font", "measure", font, "0"}));
  // Rounds up so the last letter is not cut: 95 pixels at 7 per digit give (95 + 6) / 7 = 14
  // characters, where plain division would give 13.
  return static_cast<int>((widest + digit - 1) / digit);
}

// Measures what a muted label adds around its text by means of a temporary one. The label is never
// placed in a layout, since its requested width is enough, and it is destroyed before the method
// returns so the name is free again.
long long OverviewTab::_muted_label_chrome(const std::string& parent) {
  const std::string probe = parent + ".chrome_probe";
  tk_.call({"ttk::label", probe, "-text", "M", "-style", "Muted.TLabel"});
  const std::string font = tk_.call({"ttk::style", "lookup", "Muted.TLabel", "-font", "", "TkDefaultFont"});
  const long long chrome =
      std::max<long long>(0, tk_.call_int({"winfo", "reqwidth", probe}) - tk_.call_int({"font", "measure", font, "M"}));
  tk_.call({"destroy", probe});
  return chrome;
}

// Creates the label but leaves placing it to the caller, who needs its own spacing above and
// below.
std::string OverviewTab::_muted_text(const std::string& parent, std::string_view name, const tk::StringVar& var) {
  const std::string path = parent + "." + std::string(name);
  tk_.call({"ttk::label", path, "-textvariable", var.name(), "-style", "Muted.TLabel", "-wraplength", INFO_WRAP,
            "-justify", "left"});
  return path;
}

// The texts go into `info`, the frame that scrolls; the chart menu goes into `info_box` around it
// and therefore does not scroll.
void OverviewTab::_build_info_panel(const std::string& info_box, const std::string& info) {
  const auto heading = [&](std::string_view name, std::string_view text, std::initializer_list<int> pady) {
    const std::string path = info + "." + std::string(name);
    tk_.call({"ttk::label", path, "-text", text, "-style", "Section.TLabel"});
    std::vector<tk::Arg> pad(pady.begin(), pady.end());
    tk_.call({"pack", path, "-anchor", "w", "-pady", tk::list(pad)});
  };
  const auto text = [&](std::string_view name, const tk::StringVar& var, int above, int below) {
    tk_.call({"pack", _muted_text(info, name, var), "-anchor", "w", "-fill", "x", "-pady", tk::list({above, below})});
  };
  heading("source_heading", "Aktive Datenquelle", {0, 0});
  // The names given to text() here and below reappear in the width callback's list. A label
  // missing there would stay at its starting wrap length.
  text("source", source_var_, 4, 8);
  heading("result_heading", "Filterergebnis", {0, 0});
  text("result", filter_result_var_, 4, 8);
  heading("coverage_heading", "Monitorlaufzeit", {0, 0});
  coverage_canvas_ = info + ".coverage";
  tk_.call({"canvas", coverage_canvas_, "-width", INFO_WRAP, "-height", 30, "-background", PANEL,
            "-highlightthickness", 0, "-borderwidth", 0});
  tk_.call({"pack", coverage_canvas_, "-anchor", "w", "-fill", "x", "-pady", tk::list({5, 2})});
  // The bar's parts are pixels of its width: a new width draws them anew.
  owner_.bind(coverage_canvas_, "<Configure>", [this] { _draw_monitor_coverage(view_.coverage); });
  text("coverage_caption", coverage_caption_var_, 0, 8);
  tk_.call({"ttk::separator", info + ".separator", "-orient", "horizontal"});
  tk_.call({"pack", info + ".separator", "-fill", "x", "-pady", 3});
  heading("assessment_heading", "Einordnung", {7, 0});
  text("assessment", assessment_var_, 3, 7);
  heading("suggestions_heading", "Vorschläge", {0, 0});
  text("suggestions", suggestions_var_, 3, 5);

  chart_menu_button_ = info_box + ".charts";
  chart_menu_ = chart_menu_button_ + ".menu";
  tk_.call({"ttk::menubutton", chart_menu_button_, "-text", "Diagramme …"});
  tk_.call({"menu", chart_menu_, "-tearoff", 0});
  tk_.call({chart_menu_, "add", "command", "-label", "In die Zwischenablage kopieren", "-command",
            owner_.command([this] { _copy_chart(); })});
  tk_.call({chart_menu_, "add", "command", "-label", "Als Bild speichern …", "-command",
            owner_.command([this] { _export_chart(); })});
  tk_.call({chart_menu_button_, "configure", "-menu", chart_menu_});
  // Packed ahead of the canvas, although created later: pack hands out space in order, so in a low
  // window the scrolling canvas shrinks and the button keeps its height.
  tk_.call({"pack", chart_menu_button_, "-side", "bottom", "-anchor", "w", "-padx", 12, "-pady", tk::list({4, 12}),
            "-before", info_area_->canvas()});
  // The texts wrap at the column's width.
  // A label draws its text inside its own padding and border: the wrap length
  // leaves room for them, or the last letter of a full line is cut.
  const long long chrome = _muted_label_chrome(info);
  info_area_->on_width([this, info, chrome](int width) {
    // From the column's width come off the 24 pixels of side padding and the label's own: 400 wide
    // with 4 of its own leaves 372. Below INFO_WRAP the length stops shrinking.
    const long long wrap = std::max<long long>(INFO_WRAP, width - 24 - chrome);
    for (const char* name : {".source", ".result", ".coverage_caption", ".assessment", ".suggestions"})
      tk_.call({info + name, "configure", "-wraplength", wrap});
    // The path is broken by hand for a certain wrap length, so it is broken again once the label
    // has its new one.
    _show_source();
  });
  // _show_source returns while this is empty, so a width reported during construction does no
  // harm.
  source_label_ = info + ".source";
  // Placed after the texts and the coverage bar have been created, so that those children are
  // there to be covered.
  info_area_->take_wheel_from_children();
  hover_tips_.push_back(std::make_unique<HoverTip>(
      tk_, chart_menu_button_, "Diagramm kopieren oder als PNG, JPG, BMP beziehungsweise SVG speichern."));
}

// [SECTION] filter ranges and default --------------------------------------------

void OverviewTab::_show_source() {
  if (source_label_.empty()) return;
  // Tk wraps at blanks only: the folder's path breaks after its separators.
  const tk::Obj font = tk_.call_obj({"ttk::style", "lookup", "Muted.TLabel", "-font", "", "TkDefaultFont"});
  // The wrap length is read back from the label, which keeps the manual breaks in step with Tk's
  // own wrapping.
  const std::string text =
      break_path_lines(tk_, font, source_path_, tk_.call_int({source_label_, "cget", "-wraplength"}));
  // Width changes lead here too; writing the same text again would only cause another layout.
  if (source_var_.get() != text) source_var_.set(text);
}

// Takes over a newly loaded evaluation. The order matters: the ranges come first, so the slider's
// end fits before the default is set and outdated dates are replaced, and only then does
// _apply_filters read the choices.
void OverviewTab::loaded() {
  source_path_ = path_text(window_.evaluation().source);
  _show_source();
  _configure_filter_ranges();
  _configure_monitor_filter_default();
  _apply_filters();
}

void OverviewTab::_configure_filter_ranges() {
  const FilterRanges ranges = filter_ranges(window_.evaluation().parsed);
  std::vector<tk::Arg> choices(ranges.date_choices.begin(), ranges.date_choices.end());
  const tk::Obj values = tk::list(choices);
  tk_.call({start_combo_, "configure", "-values", values});
  tk_.call({end_combo_, "configure", "-values", values});
  // A chosen date survives a reload if the new ranges keep it; otherwise the replacement from
  // kept_choice is shown.
  for (tk::StringVar* var : {&start_date_var_, &end_date_var_}) {
    const std::string chosen = var->get();
    const std::string kept = ranges.kept_choice(chosen);
    if (kept != chosen) var->set(kept);
  }
  tk_.call({duration_scale_, "configure", "-to", ranges.slider_end});
}

// Gives the slider the source's default duration without overriding a value the user has set. If
// the default goes from 5 to 10 in the same folder, a slider at 5 moves to 10, while one at 30
// stays. A different folder sets 10 in either case.
void OverviewTab::_configure_monitor_filter_default() {
  const Evaluation& evaluation = window_.evaluation();
  const std::string key = folder_key(evaluation.source);
  // The old default and the slider's value are read before the members are overwritten; the
  // comparison below needs both.
  const std::int64_t previous = monitor_default_duration_seconds_;
  const std::int64_t current = duration_filter_var_.get();
  const std::int64_t value = monitor_default_duration(evaluation.source_candidate);
  const bool source_changed = key != monitor_default_source_;
  // A slider standing on the old default counts as untouched, even if the user moved it there by
  // hand.
  const bool using_default = current == previous;
  monitor_default_source_ = key;
  monitor_default_duration_seconds_ = value;
  duration_title_var_.set(duration_title_text(evaluation.source_candidate));
  // The hook is told the default on every load, also when the slider keeps the user's value.
  if (hooks_.filter_default_changed) hooks_.filter_default_changed(short_duration(static_cast<double>(value)));
  if (source_changed || using_default) {
    duration_filter_var_.set(value);
    _duration_slider_changed(std::to_string(value));
  }
}

void OverviewTab::step_duration_slider(long long seconds) {
  const long long from = static_cast<long long>(tk_.call_double({duration_scale_, "cget", "-from"}));
  const long long to = static_cast<long long>(tk_.call_double({duration_scale_, "cget", "-to"}));
  // Steps stop at the ends of the scale: at 95 with an end of 100, a step of ten gives 100. The
  // limits are read from the widget because _configure_filter_ranges changes the end.
  const long long value = std::clamp(duration_filter_var_.get() + seconds, from, to);
  // "set" runs the slider's command, as a drag does.
  tk_.call({duration_scale_, "set", value});
}

// Returns a message for the first date field that cannot be read, or nothing if both are fine. It
// changes no field, so the user finds the typed text as it was.
std::optional<std::string> OverviewTab::date_refusal() const {
  for (const auto& [var, caption] : {std::pair{&start_date_var_, "Zeitraum von"}, std::pair{&end_date_var_, "bis"}}) {
    const std::string text = var->get();
    const std::string_view trimmed = trim_unicode(text);
    // An empty field counts as "all dates", as does that choice itself; surrounding blanks do not
    // matter.
    if (trimmed.empty() || trimmed == ALL_DATES || parse_day_text(trimmed)) continue;
    return "Das Datum „" + std::string(trimmed) + "“ unter „" + caption +
           "“ ist kein gültiger Tag.\nBitte als TT.MM.JJJJ eingeben (zum Beispiel 01.03.2024) oder „" +
           std::string(ALL_DATES) + "“ wählen.";
  }
  return std::nullopt;
}

// Rewrites both fields in the form the program uses for dates. Anything that is not a day becomes
// "all dates", so date_refusal has to run first: without it, a typing error would silently widen
// the period.
void OverviewTab::_normalize_dates() {
  for (tk::StringVar* var : {&start_date_var_, &end_date_var_}) {
    const std::string text = var->get();
    const std::string_view trimmed = trim_unicode(text);
    std::string shown = std::string(ALL_DATES);
    if (const std::optional<Date> day = parse_day_text(trimmed)) shown = date_text(*day);
    if (shown != text) var->set(shown);
  }
}

void OverviewTab::_duration_slider_changed(std::string_view value) {
  duration_label_var_.set(slider_label_text(value));
}

// [SECTION] filter ----------------------------------------------------------------

void OverviewTab::_reset_filters() {
  start_date_var_.set(ALL_DATES);
  end_date_var_.set(ALL_DATES);
  cause_var_.set(ALL_CAUSES_CHOICE);
  // Back to the default of the loaded source, which need not be 0. The label is updated by hand
  // because setting the variable does not run the slider's command.
  duration_filter_var_.set(monitor_default_duration_seconds_);
  _duration_slider_changed(std::to_string(monitor_default_duration_seconds_));
  _apply_filters();
}

ReportFilter OverviewTab::current_filter() const {
  return filter_from_choices(start_date_var_.get(), end_date_var_.get(), cause_var_.get(),
                             duration_filter_var_.get());
}

void OverviewTab::_apply_filters() {
  // Both refusals leave before view_ is assigned, so the figures, charts and table of the last
  // valid filter stay on screen.
  if (const std::optional<std::string> refusal = date_refusal()) {
    window_.message_box("warning", *refusal);
    return;
  }
  _normalize_dates();
  // Built into a local first: the dates may be readable one by one and the filter still be refused
  // as a whole.
  OverviewView view = build_overview_view(window_.shared_evaluation(), current_filter(), current_time());
  if (view.refused()) {
    window_.message_box("warning", *view.refusal);
    return;
  }
  // From here on the new filter counts. The references to figures and outcome below point into
  // view_, so they may only be taken after this move.
  view_ = std::move(view);
  const KeyFigureTexts& figures = view_.figures;
  for (const auto& [key, text] : {std::pair{"availability", &figures.availability}, {"coverage", &figures.coverage},
                                  {"downtime", &figures.downtime}, {"outages", &figures.outages},
                                  {"longest", &figures.longest}, {"monitoring", &figures.monitoring}})
    kpi_vars_[key].set(*text);
  window_.set_period(view_.period_text);
  filter_result_var_.set(view_.filter_result);
  _draw_monitor_coverage(view_.coverage);
  assessment_var_.set(view_.assessment);
  suggestions_var_.set(view_.suggestions);
  const OverviewOutcome& outcome = view_.outcome;
  // _render_charts takes the outages from view_ and not from its parameter, another reason why
  // view_ must be set by now.
  _render_charts(outcome.summary);
  // New figures can be wider than the old ones, so the cards are measured again.
  _fit_cards();
  // Counts completed applications only; a refused filter does not get this far.
  ++applications_;
  // Told last, when this tab already shows the new state. The outages are passed on as a shared
  // pointer, not as a copied list.
  if (hooks_.filtered)
    hooks_.filtered(FilterOutcome{outcome.filtered_outages, outcome.monitoring_periods, outcome.summary});
}

void OverviewTab::_render_charts(const DashboardSummary& summary) {
  // The canvas stays: it may hold the keyboard focus (Ctrl+C), which a
  // reload from the change poll must not take away. The figure is new.
  chart_canvas_->clear();
  // Millions of outages are built into the figure on a worker; the selection
  // is shared with it.
  const std::shared_ptr<const OutageSelection>& outages = view_.outcome.filtered_outages;
  // The lambda holds its own copy of the shared pointer, even though `outages` is a reference into
  // view_. A later filter can thus replace view_ while the worker is still building from the old
  // selection.
  chart_canvas_->show_built([outages, input = dashboard_input(summary)] { return build_dashboard_figure(*outages, input); },
                            outages->size());
}

// [SECTION] coverage bar ------------------------------------------------------------

void OverviewTab::_draw_monitor_coverage(const CoverageBarView& bar) {
  const std::string& c = coverage_canvas_;
  // The bar is drawn from nothing each time; without this, every change of width would add another
  // set of rectangles.
  tk_.call({c, "delete", "all"});
  coverage_caption_var_.set(bar.caption);
  // Without a usable share there is only a line of text. The caption has been set before, so it is
  // up to date in this case too.
  if (!bar.computable) {
    tk_.call({c, "create", "text", 4, 15, "-anchor", "w", "-text", CoverageBarView::NOT_COMPUTABLE_TEXT, "-fill",
              MUTED, "-font", ui_font(8)});
    return;
  }
  // The view gives the shares; here they become pixels of the bar's width now.
  const double width = std::max<double>(INFO_WRAP, static_cast<double>(tk_.call_int({"winfo", "width", c})));
  const double x0 = 1, x1 = width - 2;
  // The border between the two parts. At a width of 303 the bar runs from 1 to 301; a share of
  // 0.75 puts the border at 1 + 300 * 0.75 = 226.
  const double split = x0 + (x1 - x0) * bar.running_fraction;
  tk_.call({c, "create", "rectangle", x0, 3, split, 27, "-fill", TEAL, "-outline", INK, "-width", 1,
            "-tags", "running"});
  tk_.call({c, "create", "rectangle", split, 3, x1, 27, "-fill", "#DCE5E8", "-outline", ORANGE, "-width", 1,
            "-tags", "gap"});
  // A text needs 44 pixels of its part.
  if (split - x0 >= 44)
    tk_.call({c, "create", "text", (x0 + split) / 2, 15, "-text", bar.running_text, "-fill", shade::WHITE, "-font",
              ui_font(8, true), "-tags", "running_text"});
  // On a bar 300 pixels long, a gap of one tenth is 30 wide and stays without a text, while the
  // caption below still describes the coverage.
  if (x1 - split >= 44)
    tk_.call({c, "create", "text", (split + x1) / 2, 15, "-text", bar.gap_text, "-fill", INK, "-font",
              ui_font(8, true), "-tags", "gap_text"});
}

// [SECTION] figure out of the window --------------------------------------------------

void OverviewTab::_export_chart() {
  plot::Figure* figure = chart_canvas_->figure();
  if (!figure) return;
  const std::string chosen = ask_save_file(tk_, ".", "Diagramme speichern", "Linkwacht-Diagramme.png",
                                           {{"PNG", ".png"}, {"JPEG", ".jpg"}, {"Bitmap", ".bmp"}, {"SVG", ".svg"}});
  // No file chosen: the method ends without a message.
  if (chosen.empty()) return;
  std::filesystem::path path = path_from_utf8(chosen);
  try {
    save_figure(*figure, path, 180);
  } catch (const Error& e) {
    // The same form as the outage export's: the kind, then the reason.
    window_.message_box("error", "Bildexport fehlgeschlagen:\n" + std::string(e.kind_name()) + ": " + e.what());
    return;
  } catch (const std::exception& e) {
    window_.message_box("error", std::string("Bildexport fehlgeschlagen:\n") + e.what());
    return;
  }
  // Reached only after a successful save, as both handlers return. make_preferred changes the path
  // in place, to backslashes on Windows, for display.
  window_.message_box("info", "Diagramme gespeichert:\n" + path_text(path.make_preferred()));
}

void OverviewTab::_copy_chart() {
  plot::Figure* figure = chart_canvas_->figure();
  // With no figure to copy, the clipboard keeps its contents and the status line does not change.
  if (!figure) return;
  try {
    // Where the platform has an image clipboard of its own, it gets one bitmap. Elsewhere Tk
    // offers the same figure in two formats, and the program that pastes picks one.
    if (platform::has_system_image_clipboard()) {
      platform::put_clipboard_dib(figure_dib_bytes(*figure, 150));
    } else {
      // X11 keeps no clipboard contents itself: Tk serves them from this
      // window for as long as it owns the selection. PNG is what most
      // programs paste; BMP is there for the few that only take bitmaps.
      const auto images = figure_images(*figure, {plot::ImageFormat::png, plot::ImageFormat::bmp}, 150, true);
      // Clearing drops the former contents and makes this window the owner. Both images are
      // rendered before that, so a failure while rendering leaves the old clipboard intact.
      tk_.call({"clipboard", "clear", "-displayof", "."});
      // The images come in the order the formats were requested: 0 is PNG, 1 is BMP. The "--" ends
      // the options, so the data cannot be mistaken for one.
      tk_.call({"clipboard", "append", "-displayof", ".", "-type", "image/png", "--", tk::bytes(images[0])});
      tk_.call({"clipboard", "append", "-displayof", ".", "-type", "image/bmp", "--", tk::bytes(images[1])});
    }
  } catch (const std::exception& e) {
    window_.message_box("error", std::string("Kopieren fehlgeschlagen:\n") + e.what());
    return;
  }
  // Success is reported only in the status line, failure in a message box, so frequent copying is
  // not interrupted.
  window_.set_status("Diagramme wurden in die Zwischenablage kopiert.");
}

}  // namespace linkwacht
