#pragma once

#include <QtGlobal>

namespace tavrel {

/**
 * Call before the application object is made. Qt's own event loop hands a queued receive
 * event on in the same pass that queued it; the GLib one first polls all its sources again,
 * which adds to every turnaround on the line. Nothing here needs GLib's loop. A QT_NO_GLIB
 * set by the user is left as it is.
 */
inline void preferPlainEventLoop() {
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) {
        qputenv("QT_NO_GLIB", "1");
    }
}

}  // namespace tavrel
