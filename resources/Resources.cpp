#include "resources/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares a global function, so it must be used outside any namespace.
static void InitKorvalisQrc() {
  Q_INIT_RESOURCE(korvalis);
  Q_INIT_RESOURCE(icons);
}

namespace korvalis_resources {

void InitResources() {
  static const bool done = (InitKorvalisQrc(), true);
  (void)done;
}

}  // namespace korvalis_resources
