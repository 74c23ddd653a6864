/*
 * Writes a transaction journal as lines of text and reads it back, and makes and recognises the
 * dot-prefixed names a save leaves beside its files. Encode writes a header, the direction, the
 * entry count, one line of four percent-encoded fields per entry, and "end"; Decode accepts only
 * text of exactly that shape. Each name made here carries six random characters from RandomPart.
 */
#include "framework/TransactionJournal.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace framework::journal {

namespace {

const char* const kHeader = "glimbard transaction 1";
const char* const kEnd = "end";
constexpr int kRandomLength = 6;

// Percent-encoded, so any name or path fits in one field of one line.
QByteArray Field(const std::string& text) {
    // A dash stands for empty, so no field is empty and a line Encode writes splits into four on
    // its spaces.
    if (text.empty()) return "-";
    // Spaces and line ends are encoded, so a field never breaks its line.
    return QByteArray::fromStdString(text).toPercentEncoding();
}

std::string Unfield(const QByteArray& field) {
    if (field == "-") return {};
    return QByteArray::fromPercentEncoding(field).toStdString();
}

std::string RandomPart() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string part;
    for (int i = 0; i < kRandomLength; ++i)
        part += alphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof alphabet - 1))];
    return part;
}

QRegularExpression Anchored(const QString& pattern) {
    // The whole name must match, not just a part of it.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

bool Matches(const QRegularExpression& pattern, const std::string& name) {
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

// The earlier version kept its backups as ".<name>.former", without a random part.
const QString kLeftoverEnding = QStringLiteral("\\.(?:[A-Za-z0-9]{6}\\.tmp|(?:[A-Za-z0-9]{6}\\.)?former)");

}  // namespace

std::string Encode(const Journal& journal) {
    QByteArray text = QByteArray(kHeader) + "\n";
    text += journal.direction == Direction::Forward ? "forward\n" : "undo\n";
    text += QByteArray::number(static_cast<qsizetype>(journal.entries.size())) + "\n";
    for (const Entry& entry : journal.entries)
        text += Field(entry.name) + " " + Field(entry.target) + " " + Field(entry.temporary) + " " +
                Field(entry.backup) + "\n";
    text += QByteArray(kEnd) + "\n";
    return text.toStdString();
}

std::optional<Journal> Decode(const std::string& text) {
    const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    // header, direction, count, the entries, "end" and the empty rest after the last line end
    if (lines.size() < 5 || lines[0] != kHeader || lines[lines.size() - 2] != kEnd || !lines.back().isEmpty())
        return std::nullopt;
    Journal journal;
    if (lines[1] == "forward") journal.direction = Direction::Forward;
    else if (lines[1] == "undo") journal.direction = Direction::Undo;
    else return std::nullopt;
    bool ok = false;
    const qsizetype count = lines[2].toLongLong(&ok);
    // One entry gives header, direction, count, entry line, "end" and the empty rest: six parts,
    // so count must be 6 - 5 = 1; any other count refuses the text.
    if (!ok || count != lines.size() - 5) return std::nullopt;
    for (qsizetype i = 3; i < 3 + count; ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 4) return std::nullopt;
        Entry entry{Unfield(fields[0]), Unfield(fields[1]), Unfield(fields[2]), Unfield(fields[3])};
        // Only the backup may come back empty.
        if (entry.name.empty() || entry.target.empty() || entry.temporary.empty()) return std::nullopt;
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

std::string TemporaryName(const std::string& fileName) {
    // For "poster.json" this gives, say, ".poster.json.a1B2c3.tmp", hidden beside it.
    return "." + fileName + "." + RandomPart() + ".tmp";
}

std::string BackupName(const std::string& fileName) {
    return "." + fileName + "." + RandomPart() + ".former";
}

std::string JournalName() {
    return "." + RandomPart() + ".journal";
}

// Every name in the settings folder is tried at each start: the patterns are made once.
bool IsJournalName(const std::string& name) {
    static const QRegularExpression pattern = Anchored(QStringLiteral("\\.[A-Za-z0-9]{6}\\.journal"));
    return Matches(pattern, name);
}

bool IsLeftoverName(const std::string& name) {
    // A dot, at least one character, then an ending: ".x.a1B2c3.tmp", ".x.a1B2c3.former" or
    // ".x.former".
    static const QRegularExpression pattern = Anchored(QStringLiteral("\\..+") + kLeftoverEnding);
    return Matches(pattern, name);
}

bool IsLeftoverNameFor(const std::string& name, const std::string& fileName) {
    // Built on each call because it depends on fileName; escaping makes its dots and other signs
    // match literally.
    return Matches(Anchored("\\." + QRegularExpression::escape(QString::fromStdString(fileName)) + kLeftoverEnding),
                   name);
}

}  // namespace framework::journal
