#pragma once

#include <QIcon>

namespace tavrel {

/** The program's window icon, a small handheld radio drawn in code at the usual sizes. */
QIcon tavrelWindowIcon();

}  // namespace tavrel
