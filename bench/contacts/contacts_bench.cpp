// The contacts database with a large address book: the import of 10,000 people and the dial
// pad's keypad-digit query over them. Aims: import under 1 s, the widest keypad entry ("94")
// under 2 ms.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>

#include "app/HandleSQLite.h"
#include "generated_contacts.h"
#include "platform/foundation/settings.h"

namespace {

constexpr int kPeople = 10000;

// A fresh database and address book in a temporary folder, removed at the end.
struct Scratch {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("contacts-bench-" + std::to_string(::getpid()));
  Scratch() {
    std::filesystem::create_directories(dir);
    std::ofstream((dir / "book.vcf").string()) << app_test::generated_vcards(kPeople);
    auto& s = platform::Settings::shared();
    s.set("app.documentsPath", dir.string());
    s.set("addressbook.path", (dir / "book.vcf").string());
    s.set("addressbook.permission", "authorized");
    HandleSQLite::closeForTesting();
  }
  ~Scratch() {
    HandleSQLite::closeForTesting();
    std::filesystem::remove_all(dir);
  }
};

void BM_ImportTenThousand(benchmark::State& state) {
  Scratch scratch;
  HandleSQLite db;
  for (auto _ : state) benchmark::DoNotOptimize(db.addNO());
  state.counters["rows"] = static_cast<double>(db.QueryAll("select rowid from kavoro").size());
}
BENCHMARK(BM_ImportTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

// Typed "94" matches three family names of ten (zhang, zhao, zhou): the widest two-digit case;
// "5493" (li wei...) a typical one.
void BM_KeypadLettersQuery(benchmark::State& state) {
  static const char* const typed[] = {"94", "5493"};
  static const char* const aims[] = {" (the widest: aim under 2 ms)", ""};
  Scratch scratch;
  HandleSQLite db;
  db.addNO();
  size_t matches = 0;
  for (auto _ : state) matches = db.keypadLettersQuery(typed[state.range(0)]).size();
  state.SetLabel(std::string(typed[state.range(0)]) + aims[state.range(0)]);
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_KeypadLettersQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PhonePrefixQuery(benchmark::State& state) {
  Scratch scratch;
  HandleSQLite db;
  db.addNO();
  size_t matches = 0;
  for (auto _ : state) matches = db.phonePrefixQuery("139100012").size();
  state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_PhonePrefixQuery)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
