#pragma once

#include <QString>

class QPlainTextEdit;

namespace framework {

// A text area that gives back exactly the text it was given: every character kept, and each
// line break in the form it came in ("\n", "\r\n", a lone "\r", ...), though its document keeps all of them
// as one kind of block break. Lines the user adds end in "\n".
void SetExactText(QPlainTextEdit& edit, const QString& text);
QString ExactText(const QPlainTextEdit& edit);

}  // namespace framework
