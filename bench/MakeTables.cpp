// duogrid-bench-tables: builds the cached tables of every selected size (and the empty
// pair) before the benchmarks run, so that no benchmark's first run pays for a fill.
#include <exception>
#include <iostream>

#include "bench/Fixture.h"

int main() {
  try {
    const bench::Fixture& empty = bench::Fixture::Get(bench::EmptySize());
    std::cout << empty.size.Label() << ": " << empty.folder.string() << '\n';
    for (const bench::TableSize& size : bench::SelectedSizes()) {
      const bench::Fixture& f = bench::Fixture::Get(size);
      std::cout << size.Label() << ": " << f.masterRows << " masters, " << f.detailRows << " details, "
                << f.bigMaster << " has " << f.bigMasterRows << ", in " << f.folder.string() << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "duogrid-bench-tables: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
