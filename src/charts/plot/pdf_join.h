// One PDF from several that PdfWriter wrote: a long document is printed by
// two Cairo surfaces at once, each with some of its pages, and joined here
// without touching a page's content.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace linkwacht::plot {

struct PageOfPart {
  std::size_t part = 0;  // index into the parts
  std::size_t page = 0;  // index into that part's pages
};

// `parts` are whole PDF files as Cairo writes them (a classic cross-reference
// table, one page tree). The result has the first part's catalog and
// document information and the pages in `order`; every object of the other
// parts is renumbered after those of the parts before it, their own
// catalogs, page trees and document information left out. Each part's fonts
// stay its own. Throws Error(ErrorKind::render_error) when a part is not
// such a file or `order` names a page no part has.
std::string join_pdfs(const std::vector<std::string_view>& parts, const std::vector<PageOfPart>& order);

}  // namespace linkwacht::plot
