#include "foundation/text.h"

#include <gtest/gtest.h>

namespace linkwacht {
namespace {

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(Decoding, EachStepTakesWhatTheEarlierOnesRefuse) {
  const DecodeCase cases[] = {
      {"plain utf-8", "Gr\xC3\xBC\xC3\x9F" "e", "Grüße"},
      {"utf-8 bom dropped", "\xEF\xBB\xBF" "abc", "abc"},
      {"utf-16 le bom", std::string("\xFF\xFE" "a\0\xFC\0", 6), "aü"},
      {"utf-16 be bom", std::string("\xFE\xFF\0a\0\xFC", 6), "aü"},
      {"utf-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      // Odd byte count rules out UTF-16: cp1252 reads the u-umlaut.
      {"cp1252 odd", "gr\xFCne", "grüne"},
      {"cp1252 euro and quotes", "\x80 \x84x\x93", "€ „x“"},
      // An undefined cp1252 byte leaves Latin-1.
      {"latin-1 fallback", "a\x81" "b", "a\xC2\x81" "b"},
      // Without a byte-order mark UTF-16 must look like mostly ASCII text;
      // an even number of cp1252 bytes once decoded to "牧滼".
      {"cp1252 even stays cp1252", "gr\xFCn", "grün"},
      {"cp1252 even with zero padding", std::string("gr\xFCn\0\0\0\0", 8), std::string("grün\0\0\0\0", 9)},
      {"cp1252 with a zero behind a letter", std::string("a\0gr\xFCn\xFC\0", 8), std::string("a\0grünü\0", 10)},
      {"utf-16 le without bom", std::string("L\0o\0g\0 \0\xFC\0\n\0", 12), "Log ü\n"},
      {"utf-16 le without bom, zero padded", std::string("O\0K\0\xFC\0\0\0\0\0\0\0", 12), std::string("OKü\0\0\0", 7)},
      {"utf-16 unpaired surrogate falls through", std::string("\x00\xD8\x41\x00", 4),
       std::string("\0\xC3\x98" "A\0", 5)},
      {"overlong utf-8 is not utf-8", "\xC0\xAF!", "\xC3\x80\xC2\xAF!"},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode_bytes(c.bytes), c.text) << c.name;
}

TEST(Text, CasefoldIsFullFolding) {
  EXPECT_EQ(casefold("Straße"), "strasse");
  EXPECT_EQ(casefold("STRASSE"), casefold("straße"));
  EXPECT_EQ(casefold("LinkwachtMonitor.EXE"), "linkwachtmonitor.exe");
  EXPECT_EQ(casefold("\xFF"), "\xFF");  // invalid UTF-8 stays usable
  // Folding maps case only; it neither composes nor re-composes accents.
  EXPECT_EQ(casefold("Cafe\xCC\x81"), "cafe\xCC\x81");
  EXPECT_NE(casefold("Cafe\xCC\x81"), casefold("Caf\xC3\xA9"));
  EXPECT_EQ(casefold("\xCE\x90"), "\xCE\xB9\xCC\x88\xCC\x81");  // U+0390 folds to three code points
}

TEST(Text, TrimKnowsUnicodeSpaces) {
  EXPECT_EQ(trim_unicode("\xC2\xA0 x y\t\xE2\x80\x83"), "x y");
  EXPECT_EQ(trim_unicode("\x1F" "a" "\xE3\x80\x80"), "a");
  EXPECT_EQ(trim_unicode("   "), "");
  EXPECT_EQ(trim_unicode("ä"), "ä");
}

TEST(Text, DigitsOfAnyScriptAreNumbers) {
  EXPECT_EQ(parse_digits("0042"), 42);
  EXPECT_EQ(parse_digits("\xD9\xA3\xD9\xA4"), 34);                // Arabic-Indic 3 4
  EXPECT_EQ(parse_digits("\xF0\x9D\x9F\x97"), 9);                 // mathematical bold 9 (run of 50)
  EXPECT_EQ(parse_digits("\xF0\x9D\x9F\x98"), 0);                 // double-struck 0 follows it
  EXPECT_EQ(parse_digits(""), std::nullopt);
  EXPECT_EQ(parse_digits("1a"), std::nullopt);
  EXPECT_EQ(parse_digits("99999999999999999999999"), std::nullopt);
}

}  // namespace
}  // namespace linkwacht
