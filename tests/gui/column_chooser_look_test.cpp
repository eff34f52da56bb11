// The column chooser's look: its heading on the dialog's own background.
#include "app_fixture.h"
#include "gui/tabs/outages.h"

namespace linkwacht::testing {
namespace {

// Opens the column chooser on a window with one log loaded and checks that the heading ends up
// with the same background colour as the content frame around it.
class ColumnChooserLookTest : public AppTest {};

TEST_F(ColumnChooserLookTest, HeadingSharesTheDialogBackground) {
  write_log(logs(), 1);
  start(logs());
  app->outages()._choose_columns();
  const auto dialog = detail::OutagesProbe::column_dialog(app->outages());
  ASSERT_TRUE(dialog);
  const std::string content = *dialog + ".content";
  tk->call({"update"});
  // A ttk widget without a style of its own reports an empty -style; the lookup then has to use
  // the frame class's default, TFrame.
  const std::string frame_background = tk->call({"ttk::style", "lookup", tk->call({content, "cget", "-style"}).empty()
                                                                            ? "TFrame"
                                                                            : tk->call({content, "cget", "-style"}),
                                                 "-background"});
  std::string heading_background = tk->call({content + ".heading", "cget", "-background"});
  // An empty -background means the heading sets no colour itself, so the one from its style
  // counts.
  if (heading_background.empty())
    heading_background = tk->call({"ttk::style", "lookup", tk->call({content + ".heading", "cget", "-style"}), "-background"});
  EXPECT_EQ(heading_background, frame_background);
  tk->call({*dialog + ".content.buttons.cancel", "invoke"});
  tk->call({"update"});
}

}  // namespace
}  // namespace linkwacht::testing
