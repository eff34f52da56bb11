// [SECTION] reading a part  [SECTION] joining
//
// Only what the joiner must know of a part is read: where each object
// starts (the cross-reference table), the catalog, the page tree's kids and
// the references in the objects' dictionaries. Stream data is copied as it is.
#include "charts/plot/pdf_join.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "foundation/errors.h"

namespace linkwacht::plot {

namespace {

// Joins PDF files at the byte level: each input is cut into its objects, object numbers are
// shifted so that they cannot collide, and a new cross-reference table and trailer are written.
// read_part checks an input's structure and fills a Part whose views point into the caller's
// bytes, which must stay unchanged until the join ends. join_pdfs reads the inputs first, because
// the numbering and the new page list need sizes and kids of later parts before the first object
// is written. Offsets noted during copying then fill the table. bad_part ends the join with an
// exception when the structure does not fit.
[[noreturn]] void bad_part() {
  throw Error(ErrorKind::render_error, "Die Teile des Berichts lassen sich nicht zu einer PDF-Datei zusammenfügen.");
}

// [SECTION] reading a part

struct Part {
  std::string_view bytes;
  // Object number -> its bytes from "n 0 obj" to just before the next object.
  std::map<long, std::string_view> objects;
  long size = 0;  // the trailer's /Size
  long root = 0, info = 0, pages = 0;
  // Page objects in page order, still in the part's own numbering.
  std::vector<long> kids;
};

long number_at(std::string_view text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
  long value = 0;
  // from_chars skips no leading blanks, hence the loop above. It reads decimal, so a padded offset
  // "0000000017" gives 17.
  const auto [end, error] = std::from_chars(text.data() + pos, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + pos) bad_part();
  return value;
}

// The number after `key` ("/Root 48 0 R" gives 48).
long value_of(std::string_view dictionary, std::string_view key) {
  const std::size_t at = dictionary.find(key);
  if (at == std::string_view::npos) bad_part();
  return number_at(dictionary, at + key.size());
}

// The part of an object before its stream data, if it has any.
std::string_view dictionary_of(std::string_view object) {
  // The word also occurs inside "endstream" and may occur in a text, so it counts only when ">>"
  // stands before it, blanks aside. The result ends just before "stream".
  for (std::size_t at = object.find("stream"); at != std::string_view::npos; at = object.find("stream", at + 6)) {
    std::size_t before = at;
    while (before > 0 && (object[before - 1] == ' ' || object[before - 1] == '\n' || object[before - 1] == '\r'))
      --before;
    if (before >= 2 && object.substr(before - 2, 2) == ">>") return object.substr(0, at);
  }
  return object;
}

Part read_part(std::string_view bytes) {
  Part part;
  part.bytes = bytes;
  const std::size_t startxref = bytes.rfind("startxref");
  if (startxref == std::string_view::npos) bad_part();
  const auto xref = static_cast<std::size_t>(number_at(bytes, startxref + 9));
  if (xref >= bytes.size() || bytes.substr(xref, 4) != "xref") bad_part();
  const std::size_t trailer = bytes.find("trailer", xref);
  if (trailer == std::string_view::npos) bad_part();
  const std::string_view trailer_text = bytes.substr(trailer, startxref - trailer);
  part.size = value_of(trailer_text, "/Size");
  part.root = value_of(trailer_text, "/Root");
  // 0 can mean "none" because object 0 is the head of the free list in a PDF.
  part.info = trailer_text.find("/Info") != std::string_view::npos ? value_of(trailer_text, "/Info") : 0;

  // "xref\n0 N\n" then N entries of 20 bytes: offset, generation, n or f.
  std::size_t pos = bytes.find('\n', xref) + 1;
  const long first = number_at(bytes, pos);
  pos = bytes.find(' ', pos);
  const long count = number_at(bytes, pos);
  pos = bytes.find('\n', pos) + 1;
  // The loop below reads entries by fixed position, so the table must be one section from object 0
  // that ends before the trailer.
  if (first != 0 || count != part.size || pos + 20 * static_cast<std::size_t>(count) > trailer) bad_part();
  std::vector<std::pair<std::size_t, long>> starts;
  // The letter is at 10 digits + blank + 5 digits + blank = index 17. Free entries get no object
  // in the map.
  for (long i = 0; i < count; ++i, pos += 20)
    if (bytes[pos + 17] == 'n') starts.emplace_back(static_cast<std::size_t>(number_at(bytes, pos)), i);
  // Objects need not lie in the file in number order. Sorted by offset, each one ends where the
  // next begins, and the last at the table.
  std::sort(starts.begin(), starts.end());
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t begin = starts[i].first, end = i + 1 < starts.size() ? starts[i + 1].first : xref;
    if (begin >= end || end > bytes.size()) bad_part();
    part.objects.emplace(starts[i].second, bytes.substr(begin, end - begin));
  }
  const auto object = [&](long n) {
    const auto it = part.objects.find(n);
    if (it == part.objects.end()) bad_part();
    return it->second;
  };
  part.pages = value_of(dictionary_of(object(part.root)), "/Pages");
  const std::string_view tree = dictionary_of(object(part.pages));
  const std::size_t kids = tree.find("/Kids");
  const std::size_t open = tree.find('[', kids), close = tree.find(']', open);
  // One check is enough for all three searches: a find that starts at npos returns npos again.
  if (kids == std::string_view::npos || open == std::string_view::npos || close == std::string_view::npos) bad_part();
  const std::string_view list = tree.substr(open + 1, close - open - 1);
  // Only the top node's kids are read, so a page's index is its place in this list as long as the
  // tree is flat.
  for (std::size_t at = list.find(" 0 R"); at != std::string_view::npos; at = list.find(" 0 R", at + 4)) {
    std::size_t begin = at;
    while (begin > 0 && list[begin - 1] >= '0' && list[begin - 1] <= '9') --begin;
    part.kids.push_back(number_at(list, begin));
  }
  return part;
}

// `text` with every reference "n 0 R" renumbered by `map`.
template <class Map>
void append_renumbered(std::string& out, std::string_view text, const Map& map) {
  std::size_t done = 0;
  for (std::size_t at = text.find(" 0 R"); at != std::string_view::npos; at = text.find(" 0 R", at + 4)) {
    std::size_t begin = at;
    while (begin > done && text[begin - 1] >= '0' && text[begin - 1] <= '9') --begin;
    // The number must have at least one digit and a delimiter before it. In "[3 0 R 7 0 R]" the
    // blank before 7 is not yet copied, so the second reference passes as well.
    const bool starts_clean = begin > done && begin < at &&
                              (text[begin - 1] == ' ' || text[begin - 1] == '[' || text[begin - 1] == '\n' ||
                               text[begin - 1] == '<');
    const bool ends_clean = at + 4 == text.size() || text[at + 4] == ' ' || text[at + 4] == '\n' ||
                            text[at + 4] == ']' || text[at + 4] == '>' || text[at + 4] == '/';
    // `done` stays where it is, so the skipped text is copied unchanged with the next append.
    if (!starts_clean || !ends_clean) continue;
    out.append(text.substr(done, begin - done));
    out += std::to_string(map(number_at(text, begin)));
    out += " 0 R";
    done = at + 4;
  }
  out.append(text.substr(done));
}

}  // namespace

// [SECTION] joining

std::string join_pdfs(const std::vector<std::string_view>& inputs, const std::vector<PageOfPart>& order) {
  if (inputs.empty()) bad_part();
  std::vector<Part> parts;
  for (std::string_view bytes : inputs) parts.push_back(read_part(bytes));
  // Object n of part p becomes n + shift[p]; part 0 keeps its numbers.
  std::vector<long> shift(parts.size(), 0);
  // A size counts object 0, which is not carried over, hence the - 1. With sizes 10 and 8 the
  // second shift is 9: its objects 1 to 7 become 10 to 16, and the total is 17.
  for (std::size_t p = 1; p < parts.size(); ++p) shift[p] = shift[p - 1] + parts[p - 1].size - 1;
  const long total = shift.back() + parts.back().size;
  const long pages_root = parts[0].pages;

  std::string out;
  std::size_t reserve = 0;
  for (std::string_view bytes : inputs) reserve += bytes.size();
  out.reserve(reserve + 4096);
  const std::size_t header_end = inputs[0].find(" 0 obj");
  std::size_t first_object = header_end == std::string_view::npos ? 0 : inputs[0].rfind('\n', header_end);
  if (first_object == std::string_view::npos) bad_part();
  out.append(inputs[0].substr(0, first_object + 1));  // "%PDF-1.5" and its binary comment

  std::vector<std::size_t> offsets(static_cast<std::size_t>(total), 0);
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const Part& part = parts[p];
    // A page's reference to its own tree must lead to the one tree that remains.
    const auto map = [&](long n) { return n == part.pages ? pages_root : n + shift[p]; };
    for (const auto& [number, object] : part.objects) {
      const long renumbered = number + shift[p];
      offsets[static_cast<std::size_t>(renumbered)] = out.size();
      // The new node holds only type, kids and count; attributes that pages inherited from the old
      // one are not carried over.
      if (p == 0 && number == part.pages) {
        out += std::to_string(number) + " 0 obj\n<< /Type /Pages\n   /Kids [";
        for (const PageOfPart& page : order) {
          if (page.part >= parts.size() || page.page >= parts[page.part].kids.size()) bad_part();
          out += ' ' + std::to_string(parts[page.part].kids[page.page] + shift[page.part]) + " 0 R";
        }
        out += " ]\n   /Count " + std::to_string(order.size()) + "\n>>\nendobj\n";
        continue;
      }
      // A null object keeps the number occupied, so the shifts of later objects stay valid.
      if (p > 0 && (number == part.pages || number == part.root || number == part.info)) {
        out += std::to_string(renumbered) + " 0 obj\nnull\nendobj\n";
        continue;
      }
      // Shift 0 and an unchanged tree number let these bytes be copied as they are.
      if (p == 0) {
        out.append(object);
        continue;
      }
      // "n 0 obj" with its new number, the dictionary renumbered, the stream as it is.
      const std::size_t header = object.find(" 0 obj");
      if (header == std::string_view::npos) bad_part();
      out += std::to_string(renumbered);
      const std::string_view dictionary = dictionary_of(object);
      append_renumbered(out, dictionary.substr(header), map);
      // Starts at "stream", or is empty for an object without one. The data keeps its length, so
      // the dictionary's length entry still holds.
      out.append(object.substr(dictionary.size()));
    }
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(total) + "\n0000000000 65535 f \n";
  char entry[32];
  for (long n = 1; n < total; ++n) {
    const std::size_t at = offsets[static_cast<std::size_t>(n)];
    // Offset 0 marks a number without an object, since the file header comes before the first one.
    // The blank before the line break makes each entry exactly 20 bytes, as the format demands.
    std::snprintf(entry, sizeof entry, at == 0 ? "%010zu 00000 f \n" : "%010zu 00000 n \n", at);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(total) + "\n   /Root " + std::to_string(parts[0].root) + " 0 R\n";
  if (parts[0].info != 0) out += "   /Info " + std::to_string(parts[0].info) + " 0 R\n";
  out += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace linkwacht::plot
