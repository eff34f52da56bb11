/*
 * Checks how an installation ID is validated, created and kept in two places, a registry value and
 * a text file. The lookup prefers a valid ID from the registry, then one from the file, and
 * otherwise makes a new one; it then brings whichever place differs into line, the registry before
 * the file. An in-memory registry and temporary folders let the tests count writes and compare the
 * file byte for byte. The validator decides what counts as an ID throughout, so its rules carry
 * over to the lookup.
 */
#include "core/identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>

#include "foundation/errors.h"
#include "foundation/file_io.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::TempDir;
using testing::read_bytes;
using testing::write_bytes;

// Both IDs are already in canonical form. In the lookup table ID_A belongs to the registry and
// ID_B to a differing file, so the result tells which source won.
constexpr const char* ID_A = "3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d";
constexpr const char* ID_B = "0a1b2c3d-4e5f-4a6b-9c7d-8e9fa0b1c2d3";

TEST(ValidUuid, AcceptsAndNormalisesTheUsualForms) {
  struct Case {
    std::string input;
    std::optional<std::string> expected;
  };
  const std::string id = ID_A;
  // An accepted form comes out in lower case with hyphens after 8, 12, 16 and 20 digits. Of the 32
  // digits, the 13th must be the version 4 and the 17th one of 8, 9, a or b. Braces are removed at
  // the ends, but one in the middle makes the text invalid.
  const Case cases[] = {
      {id, id},
      {"3F2B8C1E-9D4A-4B7E-8A1C-5E6F7A8B9C0D", id},
      {"{3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d}", id},
      {"{{3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d}}", id},
      {"3f2b8c1e9d4a4b7e8a1c5e6f7a8b9c0d", id},
      {"urn:uuid:3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d", id},
      {"  3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d\r\n", id},
      {"\t{3F2B8C1E-9D4A-4B7E-8A1C-5E6F7A8B9C0D}\n", id},
      // variant digits 8, 9, a, b are the RFC 4122 variant
      {"3f2b8c1e-9d4a-4b7e-9a1c-5e6f7a8b9c0d", "3f2b8c1e-9d4a-4b7e-9a1c-5e6f7a8b9c0d"},
      {"3f2b8c1e-9d4a-4b7e-aa1c-5e6f7a8b9c0d", "3f2b8c1e-9d4a-4b7e-aa1c-5e6f7a8b9c0d"},
      {"3f2b8c1e-9d4a-4b7e-ba1c-5e6f7a8b9c0d", "3f2b8c1e-9d4a-4b7e-ba1c-5e6f7a8b9c0d"},
      // rejected
      {"", std::nullopt},
      {"3f2b8c1e-9d4a-1b7e-8a1c-5e6f7a8b9c0d", std::nullopt},  // version 1
      {"3f2b8c1e-9d4a-4b7e-ca1c-5e6f7a8b9c0d", std::nullopt},  // variant c
      {"3f2b8c1e-9d4a-4b7e-7a1c-5e6f7a8b9c0d", std::nullopt},  // variant 7
      {"3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0", std::nullopt},   // 31 digits
      {"3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d0", std::nullopt}, // 33 digits
      {"3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0g", std::nullopt},  // not hexadecimal
      {"3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a{b9c0d}", std::nullopt}, // brace inside
      {"\xEF\xBB\xBF" "3f2b8c1e-9d4a-4b7e-8a1c-5e6f7a8b9c0d", std::nullopt},  // BOM is no space
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(_valid_uuid(c.input), c.expected) << c.input;
  // A missing value may be passed straight in and stays missing.
  EXPECT_EQ(_valid_uuid(std::nullopt), std::nullopt);
}

TEST(NewInstallationId, IsACanonicalRandomVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = detail::new_installation_id();
    ASSERT_EQ(id.size(), 36u);
    // Validation returns the canonical form, so getting the same text back proves that the new ID
    // needed no change.
    EXPECT_EQ(_valid_uuid(id), id);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// An in-memory registry holding the raw text of the value.
struct FakeRegistry {
  // nullopt means that the value does not exist, while an empty string is a value that exists but
  // holds no ID. The lookup table uses both.
  std::optional<std::string> raw;
  // Counts successful writes; a refused one throws before it gets here.
  int writes = 0;
  bool fail_writes = false;

  // Both functions capture this, so the FakeRegistry must outlive the store and stay where it is.
  // Reading passes through the validator, so garbage looks like a missing value to the lookup,
  // while the tests can still inspect raw.
  detail::RegistryStore store() {
    return {[this] { return raw ? _valid_uuid(*raw) : std::nullopt; },
            [this](const std::string& id) {
              if (fail_writes) throw Error(ErrorKind::os_error, "Registrierung schreibgeschützt");
              raw = id;
              ++writes;
            }};
  }
};

TEST(LookupInstallationId, ChoosesBetweenRegistryFileAndNewId) {
  enum class From { registry, file, fresh };
  struct Case {
    const char* name;
    std::optional<std::string> registry;
    std::optional<std::string> file;
    From expected;
    // True wherever the ID did not come from the registry, which then has to receive it.
    bool registry_written;
    // False if the file already yields the chosen ID after validation, even in upper case, in
    // braces or with extra white space. The file with a byte order mark is rewritten, because the
    // validator rejects the mark.
    bool file_rewritten;
  };
  const std::string a = ID_A, b = ID_B;
  const Case cases[] = {
      {"both empty", std::nullopt, std::nullopt, From::fresh, true, true},
      {"registry only", a, std::nullopt, From::registry, false, true},
      {"different valid ids", a, b + "\n", From::registry, false, true},
      {"registry empty, file valid", std::string(), b + "\n", From::file, true, false},
      {"registry missing, file valid", std::nullopt, b + "\r\n", From::file, true, false},
      {"registry version 1", "3f2b8c1e-9d4a-1b7e-8a1c-5e6f7a8b9c0d", b + "\n", From::file, true,
       false},
      {"registry garbage, file invalid", "kaputt", "kaputt\n", From::fresh, true, true},
      {"file upper case", a, "3F2B8C1E-9D4A-4B7E-8A1C-5E6F7A8B9C0D\n", From::registry, false,
       false},
      {"file in braces", a, "{" + a + "}", From::registry, false, false},
      {"file with white space", a, "  " + a + " \r\n\r\n", From::registry, false, false},
      {"file with byte order mark", a, "\xEF\xBB\xBF" + a + "\n", From::registry, false, true},
      {"file variant c", std::nullopt, "3f2b8c1e-9d4a-4b7e-ca1c-5e6f7a8b9c0d\n", From::fresh,
       true, true},
      {"file empty", std::nullopt, "", From::fresh, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // In cases without a file neither folder level exists yet, so the lookup has to create both
    // before writing.
    const auto folder = dir / "nested" / "data";
    const auto file = folder / "installation-id.txt";
    if (c.file) write_bytes(file, *c.file);
    FakeRegistry registry{c.registry};

    const std::string id = detail::lookup_installation_id(folder, registry.store());

    EXPECT_EQ(_valid_uuid(id), id);
    switch (c.expected) {
      case From::registry: EXPECT_EQ(id, a); break;
      case From::file: EXPECT_EQ(id, b); break;
      // A new ID has no predictable value, so it is enough that it differs from both known ones.
      case From::fresh: EXPECT_NE(id, a); EXPECT_NE(id, b); break;
    }
    EXPECT_EQ(registry.writes, c.registry_written ? 1 : 0);
    // Whatever the source, the registry holds the returned ID afterwards.
    EXPECT_EQ(_valid_uuid(registry.raw.value_or("")), id);
    // A rewritten file contains the canonical ID and one newline in the platform's form. Otherwise
    // the original bytes must be untouched, so a merely different spelling is not tidied up.
    if (c.file_rewritten)
      EXPECT_EQ(read_bytes(file), to_platform_newlines(id + "\n"));
    else
      EXPECT_EQ(read_bytes(file), *c.file);
  }
}

TEST(LookupInstallationId, UndecodableFileEndsTheLookupBeforeAnyWrite) {
  TempDir dir;
  // The byte FF never occurs in UTF-8. Readable nonsense such as "kaputt" is replaced by a valid
  // ID, but a file that cannot be decoded is an error and stays as it is.
  const std::string damaged = std::string(ID_A) + "\xFF\n";
  write_bytes(dir / "installation-id.txt", damaged);
  FakeRegistry registry;
  try {
    detail::lookup_installation_id(dir.path(), registry.store());
    FAIL() << "expected an error";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::unicode_decode);
  }
  // The registry was empty, so a lookup that ignored the damage would have stored a new ID here.
  EXPECT_EQ(registry.writes, 0);
  EXPECT_EQ(read_bytes(dir / "installation-id.txt"), damaged);
}

TEST(LookupInstallationId, WriteFailuresEndTheLookup) {
  TempDir dir;
  {
    // The registry refuses: nothing reaches the file.
    FakeRegistry registry;
    registry.fail_writes = true;
    EXPECT_THROW(detail::lookup_installation_id(dir.path(), registry.store()), Error);
    // The registry is written first, so its failure leaves no file with an ID that the registry
    // does not know.
    EXPECT_FALSE(std::filesystem::exists(dir / "installation-id.txt"));
  }
  {
    // The folder cannot be made (a file is in the way): the registry keeps the
    // new ID, so the next lookup takes it from there and writes the file then.
    write_bytes(dir / "blocker", "x");
    FakeRegistry registry;
    EXPECT_THROW(detail::lookup_installation_id(dir / "blocker" / "data", registry.store()),
                 Error);
    ASSERT_TRUE(registry.raw.has_value());
    const std::string kept = *registry.raw;
    // The same registry is used with a usable folder, so the ID from the failed attempt must
    // return instead of a second new one.
    EXPECT_EQ(detail::lookup_installation_id(dir / "data", registry.store()), kept);
    EXPECT_EQ(read_bytes(dir / "data" / "installation-id.txt"), to_platform_newlines(kept + "\n"));
  }
}

TEST(GetInstallationId, WithoutARegistryTheFileAloneCarriesTheId) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows always has its registry: registry and file together are tested by "
                  "tests/windows (installation_id_lives_in_registry_and_file)";
#endif
  EXPECT_EQ(_read_registry(REGISTRY_KEY, REGISTRY_VALUE), std::nullopt);
  TempDir dir;
  // The first call creates the folder, the ID and the file; the same call further down must read
  // that ID back.
  const std::string first = get_installation_id(dir / "data");
  EXPECT_EQ(_valid_uuid(first), first);
  EXPECT_EQ(read_bytes(dir / "data" / "installation-id.txt"), to_platform_newlines(first + "\n"));
  EXPECT_EQ(get_installation_id(dir / "data"), first);

  std::filesystem::remove(dir / "data" / "installation-id.txt");
  // With the file gone nothing else remembers the ID, not even the running process, so a different
  // one is made.
  const std::string second = get_installation_id(dir / "data");
  EXPECT_NE(second, first);
  EXPECT_EQ(read_bytes(dir / "data" / "installation-id.txt"), to_platform_newlines(second + "\n"));
}

// Every hyphen or prefix was once removed with its own erase, so 2 MB of them
// took 17.6 s (bench/readers.cpp measures the growth); whatever the length of
// such a run, the ID must come out the same.
TEST(ValidUuid, LongRunsOfPartsToRemoveAreAllRemoved) {
  for (const std::string unit : {"-", "urn:", "uuid:"}) {
    SCOPED_TRACE(unit);
    const auto id_with_run = [&](std::size_t bytes) {
      std::string run;
      while (run.size() < bytes) run += unit;
      // Position 8 is just before the first hyphen, so the run stands inside the ID and not at its
      // start, where a prefix would be expected. For "urn:" the smaller run is 25000 copies.
      return std::string(ID_A).insert(8, run);
    };
    const std::string small = id_with_run(100000), large = id_with_run(800000);
    // Still the same ID: every part named is removed wherever it stands.
    EXPECT_EQ(_valid_uuid(small), std::string(ID_A));
    EXPECT_EQ(_valid_uuid(large), std::string(ID_A));
  }
}

}  // namespace
}  // namespace linkwacht
