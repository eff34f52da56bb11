/*
 * Checks how a help page in HTML becomes a list of heading and paragraph blocks. The block tests
 * compare whole lists, so a missing, extra or reordered block fails; the steps of stripping tags,
 * decoding references and collapsing white space also have tests of their own. Further tests cover
 * broken pages, running time on huge input and the built-in text used when a page cannot be
 * loaded. Expected characters outside ASCII are mostly written as UTF-8 bytes.
 */
#include "core/help_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace linkwacht {
namespace {

using Blocks = std::vector<HelpBlock>;

struct PageCase {
  const char* name;
  // A std::string and not a char pointer, because one case contains a NUL byte that would end a C
  // string early.
  std::string html;
  Blocks blocks;
};

TEST(HelpBlocks, ShowOnlyHeadingsAndParagraphsOfTheBody) {
  // Two cases fix the order of the steps. Tags go before references are decoded, or the escaped
  // <b> would vanish; white space collapses after decoding, or &nbsp; would survive as a blank of
  // its own. Blocks do not nest: in "<p>a<p>b</p>c</p>" the first </p> ends the block, which
  // leaves "ab" and drops the c.
  const PageCase cases[] = {
      {"start tag in capitals, end tag in small letters", "<H1>Titel</h1>", {{"h1", "Titel"}}},
      {"markup dropped, ampersand and a-umlaut decoded", "<p>Das <b>ist</b> &amp; &auml;rgerlich</p>",
       {{"p", "Das ist & \xC3\xA4rgerlich"}}},
      {"paragraph over indented lines", "<p>\n    Eine Zeile,\n\tnoch eine\r\n    und Schluss.\n</p>",
       {{"p", "Eine Zeile, noch eine und Schluss."}}},
      {"order kept, attributes allowed", "<h2 id=\"a\">Zwei</h2><p class='x'>Text</p><h1>Eins</h1>",
       {{"h2", "Zwei"}, {"p", "Text"}, {"h1", "Eins"}}},
      {"text between blocks, lists and tables are not shown",
       "vorher<p>Ja</p>dazwischen<ul><li>Liste</li></ul><table><tr><td>Zelle</td></tr></table><div>Block</div>",
       {{"p", "Ja"}}},
      {"only the body", "<html><head><title>Titel</title><p>Kopf</p></head><BODY class=\"x\"><p>Rumpf</p></body></html>",
       {{"p", "Rumpf"}}},
      {"a body without end tag: the whole text", "<p>Kopf</p><body><p>Rumpf</p>", {{"p", "Kopf"}, {"p", "Rumpf"}}},
      {"<bodyguard> is no body", "<p>A</p><bodyguard><p>B</p></body>", {{"p", "A"}, {"p", "B"}}},
      {"escaped tag stays visible", "<p>&lt;b&gt;fett&lt;/b&gt;</p>", {{"p", "<b>fett</b>"}}},
      {"empty block still counts", "<p>  \n </p><p><br></p>", {{"p", ""}, {"p", ""}}},
      {"pre opens a p block up to the next </p>", "<pre>code</pre> mehr</p>", {{"p", "code mehr"}}},
      {"a nested start tag is markup of the outer block", "<p>a<p>b</p>c</p>", {{"p", "ab"}}},
      {"link shown as plain text", "<p>Siehe <a href=\"https://x\">Seite</a>.</p>", {{"p", "Siehe Seite."}}},
      {"no-break space collapses with its neighbours", "<p>a&nbsp; \xC2\xA0 b\xE2\x80\x83</p>", {{"p", "a b"}}},
      {"comments inside a block vanish", "<p>a<!-- b -->c</p>", {{"p", "ac"}}},
      {"a page without blocks", "<html><body><div>nur Text</div></body></html>", {}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(help_blocks(c.html), c.blocks) << c.name;
}

TEST(HelpBlocks, MalformedAndTruncatedPagesGiveWhatIsComplete) {
  // A block without its matching end tag is dropped, whereas an unclosed tag inside a complete
  // block stays as text. In "1 < 2 > 0 <> x" the part "< 2 >" counts as a tag and goes, but "<>"
  // is empty and stays. The NUL case gives its length, 10, since the literal alone would stop
  // after the a.
  const PageCase cases[] = {
      {"empty", "", {}},
      {"start tag cut off", "<p", {}},
      {"start tag without >", "<p class=\"a", {}},
      {"no end tag", "<p>ohne Ende", {}},
      {"end tag of another kind", "<h1>Titel</h2>", {}},
      {"blank inside the end tag", "<p>a</ p>", {}},
      {"stray end tag before a block", "</p><p>a</P>", {{"p", "a"}}},
      {"cut inside the second block", "<h1>Eins</h1><p>zw", {{"h1", "Eins"}}},
      {"unclosed tag inside a block", "<p>a <b b</p>", {{"p", "a <b b"}}},
      {"lone angle brackets", "<p>1 < 2 > 0 <> x</p>", {{"p", "1 0 <> x"}}},
      {"reference cut off", "<p>&am</p><p>&#x</p><p>&#</p><p>&</p>", {{"p", "&am"}, {"p", "&#x"}, {"p", "&#"}, {"p", "&"}}},
      {"invalid UTF-8 passes through", "<p>a\xFF\xC3 b</p>", {{"p", "a\xFF\xC3 b"}}},
      {"NUL byte passes through", std::string("<p>a\0b</p>", 10), {{"p", std::string("a\0b", 3)}}},
  };
  for (const PageCase& c : cases) EXPECT_EQ(help_blocks(c.html), c.blocks) << c.name;
}

TEST(HelpBlocks, HugeInputsTakeLinearTime) {
  // Each of these costs quadratic time in a scan that searches the rest of
  // the text again at every start tag, ampersand or angle bracket: with a
  // few megabytes that would not end within the test's time limit.
  const std::size_t n = 2'000'000;
  std::string repeated;
  // Appends whole units until at least n bytes are reached. The caller gets a copy, while repeated
  // keeps the same text for the size and content checks that follow.
  auto repeat = [&](std::string_view unit) {
    repeated.clear();
    while (repeated.size() < n) repeated += unit;
    return repeated;
  };
  // None of these five inputs holds a complete block, so the scan must reach the end and return
  // nothing.
  EXPECT_TRUE(help_blocks(repeat("<p")).empty());
  EXPECT_TRUE(help_blocks(repeat("<p>")).empty());
  EXPECT_TRUE(help_blocks(repeat("<h1>x</h2>")).empty());
  EXPECT_TRUE(help_blocks(repeat("<body>")).empty());
  EXPECT_TRUE(help_blocks(repeat("<body x")).empty());

  const Blocks ampersands = help_blocks("<p>" + repeat("&") + "</p>");
  ASSERT_EQ(ampersands.size(), 1u);
  // A lone ampersand is no reference and stays, so the length must not change.
  EXPECT_EQ(ampersands[0].text.size(), repeated.size());

  const Blocks brackets = help_blocks("<p>" + repeat("<a") + "</p>");
  ASSERT_EQ(brackets.size(), 1u);
  EXPECT_EQ(brackets[0].text, repeated) << "no \">\" inside the block: nothing there is a tag";

  const std::string_view paragraph = "<p>Absatz &auml;</p>\n";
  const Blocks many = help_blocks(repeat(paragraph));
  // The division is exact because only whole units are appended: the paragraph has 21 bytes, so
  // 95239 copies make 2000019.
  ASSERT_EQ(many.size(), repeated.size() / paragraph.size());
  EXPECT_EQ(many.back().text, "Absatz \xC3\xA4");

  const std::string long_name = "<p>&" + std::string(n, 'a') + ";</p>";
  // Only the block count is checked here; the point is that an endless name does not slow the
  // search for a known one.
  ASSERT_EQ(help_blocks(long_name).size(), 1u);
  const std::string long_number = "<p>&#" + std::string(n, '9') + ";x</p>";
  // Two million digits overflow every integer type, so the value must be capped while reading. The
  // result is U+FFFD, and the x after the semicolon is kept.
  EXPECT_EQ(help_blocks(long_number), Blocks({{"p", "\xEF\xBF\xBDx"}}));
}

struct ReferenceCase {
  const char* text;
  const char* decoded;
};

TEST(CharacterReferences, DecodeAsHtmlDoesInText) {
  // "&notit;" is no name, but its beginning "&not" is valid without a semicolon, so "it;" remains
  // as text. "&zwnj" lacks that exception and stays undecoded. Zero, surrogates and numbers above
  // 0x10FFFF become U+FFFD. 0x81 has no character in Windows-1252 and so keeps its own code point,
  // U+0081.
  const ReferenceCase cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&Auml;&ouml;&szlig;&euro;&hellip;&ndash;", "\xC3\x84\xC3\xB6\xC3\x9F\xE2\x82\xAC\xE2\x80\xA6\xE2\x80\x93"},
      // First, last and longest names of the standard's list, and one of two code points.
      {"&AElig;|&zwnj;|&CounterClockwiseContourIntegral;", "\xC3\x86|\xE2\x80\x8C|\xE2\x88\xB3"},
      {"&NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8"},
      {"&amp &ampx &AMP", "& &x &"},  // names the standard keeps without ";"
      {"&notit; &notin;", "\xC2\xAC" "it; \xE2\x88\x89"},  // the longest known name wins
      {"&auml", "\xC3\xA4"},
      {"&zwnj &unknown; &AMP; &Amp;", "&zwnj &unknown; & &Amp;"},  // names are case-sensitive
      {"&#65;&#x41;&#X41;&#0065", "AAAA"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&#0; &#xD800; &#x110000; &#99999999999;", "\xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"&#128;&#x9F;&#x81;", "\xE2\x82\xAC\xC5\xB8\xC2\x81"},  // C1 numbers read as Windows-1252
      {"&#; &#x; &#xg; & &&", "&#; &#x; &#xg; & &&"},
      {"&#38;amp;", "&amp;"},  // decoded once, not twice
  };
  for (const ReferenceCase& c : cases) EXPECT_EQ(decode_character_references(c.text), c.decoded) << c.text;
}

TEST(HelpSteps, TagsAndWhiteSpace) {
  // A tag runs from the first "<" to the next ">", so "<<x>" disappears as a whole. "<>" and the
  // final "<" are not tags and stay.
  EXPECT_EQ(strip_tags("a<b>c</b><<x>d<>e<"), "acd<>e<");
  EXPECT_EQ(strip_tags("a<b c"), "a<b c");
  // White space here goes beyond ASCII: the bytes include U+2028 and U+0085, and the next check
  // uses U+3000. Runs shrink to one blank, and both ends are trimmed.
  EXPECT_EQ(collapse_white_space(" \t a \n\x0B b\xE2\x80\xA8 c \xC2\x85"), "a b c");
  EXPECT_EQ(collapse_white_space("\xE3\x80\x80"), "");
}

TEST(HelpPage, FallsBackWhenThePageCannotBeUsed) {
  testing::TempDir dir;
  // The literals are split after some \x escapes because a following f or e would be read as
  // another hex digit.
  const Blocks fallback = {
      {"h1", "Linkwacht Vizazerova"},
      {"p", "W\xC3\xA4hlen Sie einen Logordner, wenden Sie Filter an und \xC3\xB6" "ffnen Sie die Registerkarte "
            "Ausf\xC3\xA4lle f\xC3\xBCr Detaildaten."}};
  EXPECT_EQ(load_help_blocks(dir / "fehlt.html"), fallback);
  EXPECT_EQ(load_help_blocks(dir.path()), fallback) << "a folder is no page";
  testing::write_bytes(dir / "latin1.html", "<p>Gr\xFC\xDF" "e</p>");
  // The bytes FC and DF are Latin-1 and not valid UTF-8 here. help_blocks passes such bytes
  // through, so the loader has to refuse the page.
  EXPECT_EQ(load_help_blocks(dir / "latin1.html"), fallback);
  testing::write_bytes(dir / "leer.html", "<html><body></body></html>");
  // A readable page without blocks gives an empty list; the fallback is kept for pages that cannot
  // be read or decoded.
  EXPECT_EQ(load_help_blocks(dir / "leer.html"), Blocks{});
  testing::write_bytes(dir / "gut.html", "<body><h1>Hilfe</h1><p>Gr\xC3\xBC\xC3\x9F" "e</p></body>");
  EXPECT_EQ(load_help_blocks(dir / "gut.html"), Blocks({{"h1", "Hilfe"}, {"p", "Gr\xC3\xBC\xC3\x9F" "e"}}));
}

}  // namespace
}  // namespace linkwacht
