#pragma once

#include <QString>

class QWidget;

namespace tavrel {

enum class MsgButtons { Ok, RetryCancel };
enum class MsgIcon { None, Error };
enum class MsgResult { Ok, Retry, Cancel };

/**
 * The program's one modal message box: always titled with the application title, its buttons
 * "确定" or "重试(&R)" and "取消(&C)" without pictures (Alt+R, Alt+C, or R and C alone, press
 * them). Closing the box by other means than a button counts as Cancel (Ok for a box with only
 * OK). details, when given, is shown as secondary text beneath the prompt; callers word it in
 * the program's language. A path in it is never broken across lines.
 */
MsgResult MsgBox(QWidget* owner, const QString& prompt, MsgButtons buttons, MsgIcon icon,
                 const QString& details = {});

/**
 * A box's text as the technician reads and copies it: without the invisible joiners that keep
 * a file or device path on one line.
 */
QString plainBoxText(const QString& shown);

}  // namespace tavrel
