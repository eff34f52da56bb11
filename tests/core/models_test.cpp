/*
 * Holds the compact value types to the behaviour of the standard types they convert from and to:
 * times, latencies, texts and paths. Most checks put a value in, read it back and compare it, with
 * "none" as a case of its own. The last test fills the text pool from several threads and compares
 * the results after they have joined.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/models.h"

namespace linkwacht {
namespace {

// The compact members must answer every question std::optional answers, the
// same way, "none" included.
TEST(CompactMembers, TimesCompareAndConvertAsStdOptionalDoes) {
  // The epoch and a time before it must not be mistaken for "none". The last two values lie one
  // second apart, so a lost second would make them equal.
  const std::vector<std::optional<DateTime>> values = {
      std::nullopt, make_datetime(1970, 1, 1), make_datetime(1899, 12, 31, 23, 59, 59),
      make_datetime(2024, 3, 7, 9, 14, 3), make_datetime(2024, 3, 7, 9, 14, 4)};
  for (const auto& a : values) {
    const OptionalDateTime ca = a;
    EXPECT_EQ(std::optional<DateTime>(ca), a);
    EXPECT_EQ(ca.has_value(), a.has_value());
    EXPECT_EQ(ca == std::nullopt, a == std::nullopt);
    // Pairs each value with itself and the others; std::optional orders "none" before any time,
    // even 1899.
    for (const auto& b : values) {
      const OptionalDateTime cb = b;
      EXPECT_EQ(ca == cb, a == b);
      EXPECT_EQ(ca < cb, a < b);
      EXPECT_EQ(ca > cb, a > b);
    }
  }
  OptionalDateTime set = make_datetime(2024, 3, 7);
  set = std::nullopt;
  EXPECT_FALSE(set);
  EXPECT_THROW(set.value(), std::bad_optional_access);
  EXPECT_EQ(set.value_or(make_datetime(2000, 1, 1)), make_datetime(2000, 1, 1));
}

// Kept are 0 to 2147483647; one more, or a negative number, turns into "none".
TEST(CompactMembers, LatencyKeepsZeroAndTheWholeRangeOfARealAnswer) {
  const struct {
    std::optional<std::int64_t> given;
    std::optional<std::int64_t> kept;
  } cases[] = {
      {std::nullopt, std::nullopt}, {0, 0}, {3, 3}, {2147483647, 2147483647},
      {2147483648, std::nullopt},  // beyond 24 days: no answer
      {-1, std::nullopt},
  };
  for (const auto& c : cases) {
    const OptionalMilliseconds latency = c.given;
    // -99 only labels "none" in the failure message, as -1 is an input itself.
    EXPECT_EQ(std::optional<std::int64_t>(latency), c.kept) << c.given.value_or(-99);
  }
}

TEST(CompactMembers, AnEmptyAddressIsAValueApartFromNone) {
  OptionalText none;
  OptionalText empty = "";
  OptionalText address = std::string("192.168.178.1");
  EXPECT_FALSE(none);
  // The truth value tells whether a text is present, not whether it has characters.
  EXPECT_TRUE(empty);
  EXPECT_EQ(*empty, "");
  EXPECT_NE(none, empty);
  EXPECT_EQ(address, OptionalText(std::string_view("192.168.178.1")));
  EXPECT_EQ(address, "192.168.178.1");
  EXPECT_NE(none, "");
  EXPECT_EQ(none.value_or("-"), "-");
  EXPECT_EQ(std::optional<std::string>(empty), std::optional<std::string>(""));
  EXPECT_THROW(none.value(), std::bad_optional_access);

  // PooledText is checked without a "none": assigning "" must equal a default-constructed one.
  PooledText note;
  EXPECT_TRUE(note.empty());
  note = "Startzeit fehlt im Originalprotokoll";
  EXPECT_EQ(note, "Startzeit fehlt im Originalprotokoll");
  note = "";
  EXPECT_EQ(note, PooledText());
}

TEST(CompactMembers, PathsEqualAsPathsAreEqualAndKeepTheirSpelling) {
  const SharedPath plain = std::filesystem::path("logs/Linkwacht Log 1.txt");
  const SharedPath doubled = std::filesystem::path("logs//Linkwacht Log 1.txt");
  // Paths compare element by element, so the doubled slash makes no difference, yet the stored
  // spelling must not be swapped for that of an equal path.
  EXPECT_EQ(plain, doubled);
  EXPECT_EQ(doubled->string(), "logs//Linkwacht Log 1.txt");
  EXPECT_NE(plain, SharedPath());
  EXPECT_NE(plain, SharedPath(std::filesystem::path("logs/Linkwacht Log 2.txt")));
  EXPECT_THROW(SharedPath().value(), std::bad_optional_access);
}

// Threads interning overlapping texts at once, across many of the pool's
// growing chunks, must agree on every index and read every text back whole.
TEST(CompactMembers, ThreadsSharingThePoolAgreeOnEveryText) {
  constexpr int kThreads = 4, kTexts = 5000;
  std::vector<std::vector<OptionalText>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the texts from its own starting point, each text
      // twice in a row (the second time from the thread's recent texts).
      for (int i = 0; i < kTexts; ++i) {
        const std::string text = "pool-test-" + std::to_string((i + t * 1237) % kTexts);
        // Each thread appends only to its own vector, so got needs no lock. A mismatch is stored
        // as "none" and left to the checks after the join.
        got[t].emplace_back(text);
        if (got[t].back() != OptionalText(text)) got[t].back() = std::nullopt;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kTexts; ++i) {
      const int text = (i + t * 1237) % kTexts;
      ASSERT_EQ(*got[t][i], "pool-test-" + std::to_string(text));
      // Thread 0 starts at text 0, so got[0][text] holds that very text. For t = 1, i = 4000 the
      // text is 5237 % 5000 = 237.
      ASSERT_EQ(got[t][i], got[0][text]) << t << " " << i;
    }
  }
}

}  // namespace
}  // namespace linkwacht
