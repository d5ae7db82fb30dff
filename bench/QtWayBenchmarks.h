// The user's actions done the usual Qt way, registered as "qt/<action>/<size>": run alone
// (duogrid-bench-qt) or in the same process as ours (duogrid-bench-grid), where random
// interleaving puts both under the same machine load.
#pragma once

namespace bench {

void RegisterQtWay();  // needs a QApplication before the first run

}  // namespace bench
