#pragma once

#include <QString>

namespace tavrel::records {

/** The operator when none is named: the login name of the user running the program. */
QString loginName();

/** The bench: this machine's host name. */
QString hostName();

}  // namespace tavrel::records
