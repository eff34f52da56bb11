// A library's English text never stands alone in a message: the reason is
// German, the library's words follow at most as a detail (issue 30).
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <zip.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <ios>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/cli.h"
#include "core/exports/export_writers.h"
#include "core/exports/exports.h"
#include "foundation/errors.h"
#include "temp_dir.h"

namespace linkwacht {
namespace {

namespace fs = std::filesystem;

TEST(GermanReasons, UnexpectedErrorsGiveAGermanReasonBeforeTheLibrarysText) {
  struct Case {
    // Each case throws by itself, so the exception arrives with its full type; a stored
    // std::exception value would be sliced and lose it.
    std::function<void()> raise;
    std::string text;
  };
  // The German reason follows from the exception's type, and what() is added as the detail. An
  // empty what() leaves the detail out altogether, brackets included.
  const std::vector<Case> cases = {
      {[] { throw std::length_error("basic_string::_M_create"); },
       "Datenmenge zu groß (Detail: basic_string::_M_create)"},
      {[] { throw std::out_of_range("vector::_M_range_check"); },
       "Interner Fehler: Wert außerhalb des gültigen Bereichs (Detail: vector::_M_range_check)"},
      {[] { throw std::invalid_argument("stoi"); }, "Interner Programmfehler (Detail: stoi)"},
      {[] { throw std::runtime_error("error while writing to output stream"); },
       "Interner Fehler (Detail: error while writing to output stream)"},
      {[] { throw std::runtime_error(""); }, "Interner Fehler"},
      // An error code outside the system's numbers: no German text is known
      // for it, so its number and category lead.
      {[] { throw std::system_error(std::make_error_code(std::io_errc::stream)); },
       "Systemfehler: Fehler Nr. 1 der Kategorie iostream (Detail: " +
           std::make_error_code(std::io_errc::stream).message() + ")"},
      {[] {
         // The path follows in brackets of its own after the detail. The expected text uses
         // make_preferred because the separator differs between platforms.
         throw fs::filesystem_error("x", "/a", std::error_code(static_cast<int>(std::io_errc::stream),
                                                               std::iostream_category()));
       },
       "Dateisystemfehler: Fehler Nr. 1 der Kategorie iostream (Detail: " +
           std::make_error_code(std::io_errc::stream).message() + ") (" +
           fs::path("/a").make_preferred().string() + ")"},
      // The system's own numbers keep their German text alone.
      {[] { throw std::system_error(std::make_error_code(std::errc::no_space_on_device)); },
       "Systemfehler: Kein Speicherplatz auf dem Datenträger"},
  };
  for (const Case& c : cases) {
    std::exception_ptr error;
    try {
      c.raise();
    } catch (...) {
      // The exception_ptr keeps the exception alive after the handler has ended, so the text can
      // be formed outside it.
      error = std::current_exception();
    }
    EXPECT_EQ(unexpected_error_text(error), c.text);
  }
}

TEST(GermanReasons, LibzipErrorsAreGermanWithTheSystemsReason) {
  struct Case {
    // zip_error selects the German sentence. system_error is an errno value whose text follows
    // after a colon; 0 adds nothing.
    int zip_error, system_error;
    const char* text;
  };
  // A number without a sentence of its own is still reported, as 999 shows.
  const Case cases[] = {
      {ZIP_ER_WRITE, ENOSPC, "Schreibfehler: Kein Speicherplatz auf dem Datenträger"},
      {ZIP_ER_TMPOPEN, EACCES, "Temporäre Datei kann nicht angelegt werden: Zugriff verweigert"},
      {ZIP_ER_CLOSE, EIO, "Schließen des Archivs fehlgeschlagen: Ein-/Ausgabefehler"},
      {ZIP_ER_MEMORY, 0, "Nicht genug Arbeitsspeicher"},
      {ZIP_ER_ZLIB, 0, "Fehler beim Komprimieren"},
      {ZIP_ER_INTERNAL, 0, "Interner Fehler der Bibliothek libzip"},
      {999, 0, "Fehler der Bibliothek libzip Nr. 999"},
  };
  for (const Case& c : cases) EXPECT_EQ(detail::_zip_error_text(c.zip_error, c.system_error), c.text);
}

// Through the real writer: beyond a file-size limit, libzip's write fails
// and the message names it in German, with the system's reason.
TEST(GermanReasons, OdsWriteBeyondTheFileSizeLimitIsAGermanMessage) {
#ifdef _WIN32
  // (libzip's error texts themselves are checked above on Windows too.)
  GTEST_SKIP() << "Windows has no per-process file-size limit (setrlimit) nor fork to set one in a child";
#else
  testing::TempDir dir;
  const fs::path target = dir / "a.ods";
  // The notes differ from row to row, so that the file stays well above the 4096 byte limit even
  // when compressed.
  std::vector<Outage> outages(20000);
  for (std::size_t i = 0; i < outages.size(); ++i) {
    outages[i].duration_seconds = static_cast<std::int64_t>(i);
    outages[i].data_note = "Zeile " + std::to_string(i * 7919) + " ohne Zeitstempel";
  }
  // The child cannot hand its result over in memory after the fork, so the message travels through
  // this pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The limit applies to a whole process, and without privileges a lowered hard limit cannot be
  // raised again. A child takes it, so later tests can still write files. It leaves through _exit
  // and so never returns into the test runner.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write beyond 4096 bytes fails with EFBIG instead of killing the
    // child.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // This text reaches the parent if the export does not fail, and the checks below then show it.
    std::string message = "geschrieben";
    try {
      export_rows(target, rows_for_outages(outages));
    } catch (const Error& e) {
      message = e.what();
    }
    (void)!::write(fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string message;
  char buffer[512];
  // read returns 0 once no write end is open any more. That is why the parent closes its own copy
  // first; otherwise this loop would wait for ever.
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, got);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal fails here, before its message is judged.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(message.find("OpenDocument-Datei kann nicht geschrieben werden"), std::string::npos) << message;
  EXPECT_NE(message.find("Schreibfehler: Datei zu groß"), std::string::npos) << message;
  // A leftover English library text would typically contain this word.
  EXPECT_EQ(message.find("error"), std::string::npos) << message;
  // A failed export must not leave a partial file under the target's name.
  EXPECT_FALSE(fs::exists(target));
#endif
}

}  // namespace
}  // namespace linkwacht
