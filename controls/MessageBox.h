#pragma once

#include <QString>

class QWidget;

namespace tavrel {

enum class MsgButtons { Ok, RetryCancel };
enum class MsgIcon { None, Error };
enum class MsgResult { Ok, Retry, Cancel };

/**
 * The program's one modal message box: always titled with the application title. Closing the
 * box by other means than a button counts as Cancel (Ok for a box with only OK).
 * details, when given, is shown as secondary text beneath the prompt.
 */
MsgResult MsgBox(QWidget* owner, const QString& prompt, MsgButtons buttons, MsgIcon icon,
                 const QString& details = {});

}  // namespace tavrel
