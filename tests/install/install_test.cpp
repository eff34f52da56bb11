// The install rules: `cmake --install` into a temporary prefix puts the program,
// its resources, the desktop integration, the manual page and the sample logs in
// place, and the installed program finds its resources from its own location
// when started from another folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_info.h"
#include "run_process.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

using testing::ProcessResult;
using testing::read_bytes;
using testing::TempDir;
namespace fs = std::filesystem;

// Names the folders below share and share/doc, the lintian override and the package in the
// changelog's first line, so all of these change together.
const char* const kPackage = "linkwacht-ridezivaza";

// A final line break adds no empty last line, while blank lines in between are kept: "a\n\nb\n"
// gives three entries. The line counts checked below rely on this.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One installation per test program run: installing takes a moment, and every
// test only reads the result.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempDir;
    // The outcome is only stored here and asserted in SetUp, so after a failed installation each
    // test fails with the installer's output instead of running on a half-filled prefix.
    const ProcessResult install = testing::run_process(
        {LINKWACHT_CMAKE, "--install", LINKWACHT_BUILD_DIR, "--prefix", prefix().string()});
    install_status_ = install.status;
    install_output_ = install.out + install.err;
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(install_status_, 0) << install_output_;
    fs::create_directories(elsewhere());
    fs::create_directories(home());
  }

  // The blank shows that the installation and the program's lookup of its own folders cope with
  // paths containing one.
  static fs::path prefix() { return root_->path() / "prefix with blank"; }
  static fs::path share() { return prefix() / "share" / kPackage; }
  static fs::path program() { return prefix() / "bin" / "LinkwachtRidezivaza"; }
  // LINKWACHT_MODULE_DIR has to be relative: joining an absolute path with / would discard the
  // prefix and look into the real system.
  static fs::path window_module() { return prefix() / LINKWACHT_MODULE_DIR / "linkwacht-window.so"; }
  static fs::path doc() { return prefix() / "share" / "doc" / kPackage; }
  static fs::path samples() { return prefix() / "share" / "doc" / kPackage / "examples" / "Linkwacht-Logs"; }
  // A folder that is neither the prefix nor the build or source tree.
  static fs::path elsewhere() { return root_->path() / "elsewhere"; }
  static fs::path home() { return root_->path() / "home"; }

  // Runs `exe` from the other folder, with an empty home and no overrides.
  static ProcessResult run_elsewhere(const fs::path& exe, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {exe.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // Starting in the other folder keeps a lookup relative to the working directory from finding
    // the resources by chance. For the same reason the paths handed to the program are absolute.
    return testing::run_process(argv,
                                {"HOME=" + home().string(), "LOCALAPPDATA", "LINKWACHT_RESOURCE_ROOT", "DISPLAY"},
                                elsewhere());
  }

  static inline TempDir* root_ = nullptr;
  // Starts at -1, so that SetUp fails unless an installation has really reported success.
  static inline int install_status_ = -1;
  static inline std::string install_output_;
};

TEST_F(Installed, PutsTheProgramResourcesAndDesktopFilesInPlace) {
  const std::vector<fs::path> expected = {
      program(),
      window_module(),
      share() / "assets" / "linkwacht-ridezivaza.ico",
      share() / "assets" / "logo-48.png",
      share() / "assets" / "logo.svg",
      share() / "resources" / "hilfe.html",
      share() / "resources" / "datenschutz.html",
      prefix() / "share" / "applications" / "linkwacht-ridezivaza.desktop",
      prefix() / "share" / "icons" / "hicolor" / "scalable" / "apps" / "linkwacht-ridezivaza.svg",
      prefix() / "share" / "man" / "man1" / "LinkwachtRidezivaza.1.gz",
      doc() / "README.md",
      doc() / "copyright",
      doc() / "changelog.Debian.gz",
      prefix() / "share" / "lintian" / "overrides" / kPackage,
  };
  // EXPECT instead of ASSERT, so that one run names all missing files.
  for (const fs::path& path : expected) EXPECT_TRUE(fs::is_regular_file(path)) << path;
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = prefix() / "share" / "icons" / "hicolor" / folder / "apps" / "linkwacht-ridezivaza.png";
    ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
    // The folder 48x48, for instance, must hold exactly the bytes of logo-48.png, which catches an
    // icon installed under the wrong size.
    EXPECT_EQ(read_bytes(icon), read_bytes(fs::path(LINKWACHT_SOURCE_DIR) / "assets" / ("logo-" + std::to_string(size) + ".png")));
  }
  EXPECT_TRUE(fs::is_directory(samples()));
  EXPECT_FALSE(fs::exists(share() / "assets" / "source")) << "the assets generator is not installed";
  const fs::perms perms = fs::status(program()).permissions();
  // The permissions are a bit mask. The bit for others is the one tested, since the program must
  // be runnable by users other than the one who installed it.
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
}

TEST_F(Installed, DocumentsTheLicencesAndTheVersionInDebiansFormats) {
  const std::string copyright = read_bytes(doc() / "copyright");
  // rfind with position 0 looks at the very start only, so this means "begins with".
  EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
  // The program's own licence, in full, and no placeholder left unfilled.
  EXPECT_NE(copyright.find("Files: *\nCopyright: 2026 Norvikan Software\nLicense: Expat\n"), std::string::npos);
  // The indented text right after the line tells the licence paragraph of its own from the mere
  // mention under "Files: *", which has the same line.
  EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);
  EXPECT_EQ(copyright.find("@LINKWACHT"), std::string::npos) << "a placeholder is left";
  EXPECT_NE(read_bytes(fs::path(LINKWACHT_SOURCE_DIR) / "LICENSE").find("MIT License"), std::string::npos);

  // The newest changelog entry is this version, Debian revision 1.
  const ProcessResult changelog = testing::run_process({"/usr/bin/gzip", "-dc", (doc() / "changelog.Debian.gz").string()});
  ASSERT_EQ(changelog.status, 0) << changelog.err;
  // For version 1.2.2 the line reads "linkwacht-ridezivaza (1.2.2-1) unstable; urgency=medium".
  // at() throws on empty output, which fails the test, where [] would be undefined.
  EXPECT_EQ(lines_of(changelog.out).at(0),
            std::string(kPackage) + " (" + std::string(APP_VERSION) + "-1) unstable; urgency=medium");
  EXPECT_NE(changelog.out.find("\n -- Norvikan Software <support@"), std::string::npos) << changelog.out;
}

TEST_F(Installed, PrintsItsVersionFromAnotherFolder) {
  const ProcessResult result = run_elsewhere(program(), {"--version"});
  EXPECT_EQ(result.status, 0) << result.err;
  // Written out in full, unlike the changelog check that uses APP_VERSION, so a new version or
  // build number has to be entered here by hand.
  EXPECT_EQ(result.out, "Linkwacht Vizazerova 1.2.2 (Build 20260726.6)\n");
}

TEST_F(Installed, DiagnosesTheInstalledSampleLogsLikeTheBuiltProgram) {
  const ProcessResult installed = run_elsewhere(program(), {"--diagnose", "--source", samples().string()});
  ASSERT_EQ(installed.status, 0) << installed.err;
  // Both programs read the same installed samples, so their source lines agree and any difference
  // comes from the program itself.
  const ProcessResult built = run_elsewhere(LINKWACHT_EXE, {"--diagnose", "--source", samples().string()});
  ASSERT_EQ(built.status, 0) << built.err;

  const std::vector<std::string> lines = lines_of(installed.out);
  // Must stop the test on a mismatch, as the lines are indexed below. The same holds for the built
  // program's output, which the loop reads with the same index.
  ASSERT_EQ(lines.size(), 10u) << installed.out;
  // The program prints the resolved path, so the expected one is resolved too; the two would
  // differ if the temporary folder were reached through a link.
  EXPECT_EQ(lines[0], "Quelle: " + fs::canonical(samples()).string());
  EXPECT_EQ(lines[2], "Logdateien: 16");
  std::vector<std::string> expected = lines_of(built.out);
  ASSERT_EQ(expected.size(), 10u) << built.out;
  // Line 2 tells whether a monitor runs, which may change between the two runs.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 1) {
      EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    }
  }
}

TEST_F(Installed, WritesAReportWithTheWindowModuleFromTheInstalledLibraryFolder) {
  ASSERT_FALSE(fs::exists(program().parent_path() / "linkwacht-window.so"))
      << "the module beside the program would hide the installed library folder";
  const fs::path report = elsewhere() / "bericht.pdf";
  const ProcessResult result =
      run_elsewhere(program(), {"--report", report.string(), "--source", samples().string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Standard output holds the report's path and nothing else, so any additional message there
  // fails the test.
  EXPECT_EQ(result.out, report.string() + "\n");
  EXPECT_EQ(read_bytes(report).substr(0, 5), "%PDF-");
  // The installation folder is shared by all tests of this class, so each one clears away what it
  // added.
  fs::remove(report);
}

TEST_F(Installed, FindsTheInstalledHelpPageFromItsOwnLocation) {
  // The resource lookup, run from <prefix>/bin like the installed program.
  const fs::path probe = prefix() / "bin" / "resource_probe";
  // A real copy in bin, because the lookup starts from the place of the running file. Overwriting
  // keeps a probe left by an interrupted test from making the copy throw.
  fs::copy_file(LINKWACHT_RESOURCE_PROBE, probe, fs::copy_options::overwrite_existing);
  const ProcessResult result = run_elsewhere(probe, {});
  // Removed before the first ASSERT, which would leave the function and with it the probe in the
  // shared prefix.
  fs::remove(probe);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> lines = lines_of(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[0], fs::canonical(share()).string()) << "not the installed share folder";
  EXPECT_EQ(lines[1], (fs::canonical(share()) / "resources" / "hilfe.html").string());
  EXPECT_EQ(lines[2], "found");
  // The help tab's text from the installed page: the shipped one, not the fallback.
  EXPECT_EQ(lines[3].rfind("h1|Linkwacht Vizazerova \xE2\x80\x93 Hilfe|", 0), 0u) << lines[3];
  for (const char* page : {"hilfe.html", "datenschutz.html"}) {
    // Compared as bytes, so a page altered or cut short while installing is noticed even if its
    // heading is intact.
    EXPECT_EQ(read_bytes(share() / "resources" / page),
              read_bytes(fs::path(LINKWACHT_SOURCE_DIR) / "resources" / page))
        << page << " is the shipped page";
  }
}

TEST_F(Installed, FindsItsResourcesThroughASymbolicLinkInAnotherFolder) {
  // As when a user links the program into a folder on PATH.
  const fs::path probe = prefix() / "bin" / "resource_probe";
  fs::copy_file(LINKWACHT_RESOURCE_PROBE, probe, fs::copy_options::overwrite_existing);
  const fs::path link = elsewhere() / "linked-probe";
  // No share folder lies near the link, so the resources are found only if the lookup follows it
  // to the file in bin. An existing link would make this call throw, hence its removal before the
  // assertions.
  fs::create_symlink(probe, link);
  const ProcessResult result = run_elsewhere(link, {});
  // Deletes the link itself, not the probe it points to, which needs the second call.
  fs::remove(link);
  fs::remove(probe);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(lines_of(result.out).at(0), fs::canonical(share()).string());
}

TEST_F(Installed, TheBuiltProgramStillUsesTheSourceTree) {
  // The build-tree fallback: a probe outside any installed layout.
  const ProcessResult result = run_elsewhere(LINKWACHT_RESOURCE_PROBE, {});
  ASSERT_EQ(result.status, 0) << result.err;
  // Compared without resolving links on either side: the fallback has to report the source folder
  // spelled just as the build was given it.
  EXPECT_EQ(lines_of(result.out).at(0), fs::path(LINKWACHT_SOURCE_DIR).string());
}

}  // namespace
}  // namespace linkwacht
