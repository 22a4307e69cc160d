#pragma once

namespace BrvDesktop {

// Registers the window's two resource collections: "qrc:/qml/..." (documents, styles, images,
// fonts, licence text) and the translation catalogues ":/en_US.qm" and ":/ru_RU.qm".
// Any thread, any number of times: a collection already registered stays registered once.
void RegisterUiResources();

} // namespace BrvDesktop
