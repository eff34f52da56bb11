// The option parser: the input split at NUL bytes is the argument list. It
// never throws; it yields options with status 0, or a finished status 0 (help,
// version) or 2 (an error), and options only when every argument was used.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "fuzz_check.h"

using namespace linkwacht;

namespace {
std::ostringstream sink;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Help and error texts go nowhere.
  std::cout.rdbuf(sink.rdbuf());
  std::cerr.rdbuf(sink.rdbuf());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (size > 0) args.push_back(current);
  sink.str({});
  const ParsedCommandLine parsed = build_parser().parse(args);
  if (parsed.options) {
    FUZZ_CHECK(parsed.exit_status == 0);
    FUZZ_CHECK(sink.str().empty());
    // Options need a long option or nothing at all.
    const CliOptions& o = *parsed.options;
    if (o.source || o.export_summary || o.diagnose || o.no_update_check) {
      bool any_option = false;
      for (const std::string& a : args) any_option = any_option || a.starts_with("--");
      FUZZ_CHECK(any_option);
    }
  } else {
    FUZZ_CHECK(parsed.exit_status == 0 || parsed.exit_status == 2);
    FUZZ_CHECK(!sink.str().empty());
    if (parsed.exit_status == 2) FUZZ_CHECK(sink.str().find(": Fehler: ") != std::string::npos);
  }
  return 0;
}
