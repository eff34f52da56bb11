// Writes the benchmark corpus: generate-corpus FOLDER [DAYS] [OUTAGES_PER_DAY]
#include <cstdio>
#include <cstdlib>

#include "../bench/corpus.cpp.inc"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "Aufruf: generate-corpus ORDNER [TAGE] [AUSFAELLE_PRO_TAG]\n"
                         "Schreibt nur in einen neuen oder leeren Ordner.\n");
    return 2;
  }
  std::error_code error;
  if (std::filesystem::exists(argv[1], error) && !std::filesystem::is_empty(argv[1], error)) {
    std::fprintf(stderr, "%s ist nicht leer; es wird nichts hineingeschrieben.\n", argv[1]);
    return 2;
  }
  const int days = argc > 2 ? std::atoi(argv[2]) : 3650;
  const int per_day = argc > 3 ? std::atoi(argv[3]) : 82;
  const auto stats = linkwacht::bench::write_corpus(argv[1], days, per_day);
  std::printf("%lld Dateien, %lld Ausfallzeilen, %lld Bytes\n", static_cast<long long>(stats.files),
              static_cast<long long>(stats.outage_lines), static_cast<long long>(stats.bytes));
  return 0;
}
