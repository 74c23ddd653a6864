/*
 * SetExactText cuts the text at every character IsBreak accepts, counting "\r\n" as one break, and
 * loads the lines joined by "\n" into the edit. It then tags each block whose break was not "\n"
 * with a LineBreak holding the original break. ExactText walks the blocks in the same order and
 * puts back each recorded break, or "\n" where a block has none.
 */
#include "framework/widgets/ExactText.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextDocument>

namespace framework {

namespace {

// The break after a block, where it was not "\n".
class LineBreak : public QTextBlockUserData {
public:
    explicit LineBreak(QString text) : text(std::move(text)) {}
    const QString text;
};

// What the document turns into a block break.
bool IsBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

}  // namespace

void SetExactText(QPlainTextEdit& edit, const QString& text) {
    QStringList lines;
    QStringList breaks;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!IsBreak(text[i])) continue;
        // "a\r\nb\rc" yields lines "a", "b", "c" and breaks "\r\n", "\r"; a "\r" at the very end
        // counts alone.
        const qsizetype length = text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
        lines << text.mid(start, i - start);
        breaks << text.mid(i, length);
        i += length - 1;
        start = i + 1;
    }
    lines << text.mid(start);
    edit.setPlainText(lines.join(u'\n'));
    QTextBlock block = edit.document()->begin();
    for (const QString& lineBreak : breaks) {
        // The i-th break follows the i-th block, since the "\n" join made exactly one block per
        // line.
        if (lineBreak != u"\n") block.setUserData(new LineBreak(lineBreak));
        block = block.next();
    }
}

// Block by block: toPlainText() would turn non-breaking spaces into plain ones.
QString ExactText(const QPlainTextEdit& edit) {
    QString text;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        text += block.text();
        // The last block has no break after it.
        if (!block.next().isValid()) break;
        const auto* lineBreak = dynamic_cast<const LineBreak*>(block.userData());
        text += lineBreak ? lineBreak->text : QStringLiteral("\n");
    }
    return text;
}

}  // namespace framework
