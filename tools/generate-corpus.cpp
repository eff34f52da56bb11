// Writes the benchmark corpus: generate-corpus FOLDER [DAYS] [OUTAGES_PER_DAY]
// or one long log file:          generate-corpus --single FILE [OUTAGES]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../bench/corpus.cpp.inc"

int main(int argc, char** argv) {
  // The argument count is tested first, so argv[1] is not compared when no argument was given.
  const bool single = argc > 1 && std::strcmp(argv[1], "--single") == 0;
  // A first argument that starts with "-" and is not --single gets the usage text, so a mistyped
  // option does not become a folder name.
  if (argc < 2 || (argv[1][0] == '-' && !single) || (single && argc < 3)) {
    std::fprintf(stderr,
                 "Aufruf: generate-corpus ORDNER [TAGE] [AUSFAELLE_PRO_TAG]\n"
                 "        generate-corpus --single DATEI [AUSFAELLE]\n"
                 "Schreibt nur in einen neuen oder leeren Ordner, nie \u00fcber eine vorhandene Datei.\n");
    return 2;
  }
  std::error_code error;
  const char* target = single ? argv[2] : argv[1];
  // A single file must not exist at all, even empty, while a folder may exist if it is empty. If
  // is_empty fails it reports false through the error_code overload, so the target is refused as
  // well.
  if (std::filesystem::exists(target, error) && (single || !std::filesystem::is_empty(target, error))) {
    std::fprintf(stderr, "%s ist vorhanden und nicht leer; es wird nichts geschrieben.\n", target);
    return 2;
  }
  if (single) {
    const long long outages = argc > 3 ? std::atoll(argv[3]) : 3'000'000;
    const auto stats = linkwacht::bench::write_single_log(argv[2], outages);
    std::printf("1 Datei, %lld Ausfallzeilen, %lld Bytes\n", static_cast<long long>(stats.outage_lines),
                static_cast<long long>(stats.bytes));
    return 0;
  }
  // With both defaults the request is for 3650 days at 82 outages each, nominally 299,300 outages.
  // atoi turns text that is not a number into 0.
  const int days = argc > 2 ? std::atoi(argv[2]) : 3650;
  const int per_day = argc > 3 ? std::atoi(argv[3]) : 82;
  const auto stats = linkwacht::bench::write_corpus(argv[1], days, per_day);
  std::printf("%lld Dateien, %lld Ausfallzeilen, %lld Bytes\n", static_cast<long long>(stats.files),
              static_cast<long long>(stats.outage_lines), static_cast<long long>(stats.bytes));
  return 0;
}
