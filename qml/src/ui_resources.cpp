#include "ui_resources.h"

#include <QtCore/QtGlobal>

// Q_INIT_RESOURCE declares the collection's init function in the enclosing namespace, so it is
// called from the global one.
static void RegisterUiResourceCollections() {
    Q_INIT_RESOURCE(qml);
    Q_INIT_RESOURCE(translations);
}

namespace BrvDesktop {

void RegisterUiResources() {
    RegisterUiResourceCollections();
}

} // namespace BrvDesktop
