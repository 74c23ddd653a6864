/*
 * Names and encodes the files of a folder transaction. Encode writes a journal of lines: a header,
 * a direction, an entry count, one line of four percent-encoded fields per file, and "end". Decode
 * refuses anything else, and it also reads two older headers. Temporary files, backups and
 * journals get a leading dot, a six-character random part and a fixed ending. Plain comparisons
 * recognise those shapes, so each leftover name can be traced to its file.
 */
#include "framework/files/TransactionJournal.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>

// Every name in the settings folder is classified at each start: by plain comparisons, no pattern is built
// for a name.

namespace framework::journal {

namespace {

const char* const kHeaderFirst = "glimbard transaction 1";
const char* const kHeaderSecond = "glimbard transaction 2";
const char* const kHeader = "glimbard transaction 3";
const char* const kEnd = "end";
const std::string kJournalEnding = ".journal";
const std::string kUndoEnding = ".undo";
const std::string kCommitEnding = ".commit";
const std::string kTemporaryEnding = ".tmp";
const std::string kBackupEnding = ".former";
constexpr std::size_t kRandomLength = 6;

// Percent-encoded, so any name fits in one field of one line.
QByteArray Field(const std::string& text) {
    // Empty text is written as "-" so each entry line keeps four space-separated fields;
    // percent-encoding turns spaces and line ends into %XX.
    if (text.empty()) return "-";
    return QByteArray::fromStdString(text).toPercentEncoding();
}

std::string Unfield(const QByteArray& field) {
    if (field == "-") return {};
    return QByteArray::fromPercentEncoding(field).toStdString();
}

std::string RandomPart() {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string part;
    // Each of the six characters is drawn from the 62 letters and digits; sizeof counts the
    // closing zero, hence the minus one.
    for (std::size_t i = 0; i < kRandomLength; ++i)
        part += alphabet[QRandomGenerator::global()->bounded(static_cast<int>(sizeof alphabet - 1))];
    return part;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Whether text[at..] begins with "." and a random part.
bool RandomPartAt(const std::string& text, std::size_t at) {
    // The dot and six characters must fit inside text before any of them is read.
    if (at + 1 + kRandomLength > text.size() || text[at] != '.') return false;
    return std::all_of(text.begin() + at + 1, text.begin() + at + 1 + kRandomLength,
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// ".<file>.<random><ending>": the file's name, or none.
std::optional<std::string> WithRandomPart(const std::string& name, const std::string& ending) {
    // For ".notes.txt.aB3dE9.tmp" (21 characters), tail is 1+6+4 = 11, the random part starts at
    // 10, and the name is the 9 characters from 1, "notes.txt". The 2 + tail minimum leaves at
    // least one character for the name.
    const std::size_t tail = 1 + kRandomLength + ending.size();
    if (name.size() < 2 + tail || name[0] != '.' || !EndsWith(name, ending) || !RandomPartAt(name, name.size() - tail))
        return std::nullopt;
    return name.substr(1, name.size() - 1 - tail);
}

}  // namespace

std::string Encode(const Journal& journal) {
    QByteArray text = QByteArray(kHeader) + "\n";
    text += "undo\n";  // until its commit marker stands
    text += QByteArray::number(static_cast<qsizetype>(journal.entries.size())) + "\n";
    for (const Entry& entry : journal.entries)
        text += Field(entry.name) + (entry.linked ? " link " : " file ") + Field(entry.temporary) + " " +
                Field(entry.backup) + "\n";
    text += QByteArray(kEnd) + "\n";
    return text.toStdString();
}

std::optional<Journal> Decode(const std::string& text) {
    // Text ending in a line end splits into a last empty element, which is required, so a journal
    // cut off while it was being written is refused.
    const QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    // header, direction, count, the entries, "end" and the empty rest after the last line end
    if (lines.size() < 5 || lines[lines.size() - 2] != kEnd || !lines.back().isEmpty()) return std::nullopt;
    Journal journal;
    if (lines[0] == kHeaderFirst) journal.format = 1;
    else if (lines[0] == kHeaderSecond) journal.format = 2;
    else if (lines[0] != kHeader) return std::nullopt;
    // "forward" is read only under the older formats; a current journal starts as undo, and its
    // commit marker decides instead.
    if (lines[1] == "forward" && journal.format < 3) journal.direction = Direction::Forward;
    else if (lines[1] == "undo") journal.direction = Direction::Undo;
    else return std::nullopt;
    bool ok = false;
    const qsizetype count = lines[2].toLongLong(&ok);
    // Two entries mean 7 lines: header, direction, count, the two entries, "end" and the empty
    // tail.
    if (!ok || count != lines.size() - 5) return std::nullopt;
    for (qsizetype i = 3; i < 3 + count; ++i) {
        const QList<QByteArray> fields = lines[i].split(' ');
        if (fields.size() != 4) return std::nullopt;
        Entry entry{Unfield(fields[0]), false, Unfield(fields[2]), Unfield(fields[3]), {}};
        // In format 1 the second field is a former target path, not the kind.
        if (journal.format == 1) entry.formerTarget = Unfield(fields[1]);
        else if (fields[1] == "link") entry.linked = true;
        else if (fields[1] != "file") return std::nullopt;
        if (entry.name.empty() || entry.temporary.empty() || (journal.format == 1 && entry.formerTarget.empty()))
            return std::nullopt;
        journal.entries.push_back(std::move(entry));
    }
    return journal;
}

std::string TemporaryName(const std::string& fileName) {
    return "." + fileName + "." + RandomPart() + kTemporaryEnding;
}

std::string BackupName(const std::string& fileName) {
    return "." + fileName + "." + RandomPart() + kBackupEnding;
}

std::string JournalName() {
    return "." + RandomPart() + kJournalEnding;
}

std::string UndoMarkerName(const std::string& journalName) {
    return journalName + kUndoEnding;
}

bool IsJournalName(const std::string& name) {
    // A dot, six letters or digits and ".journal": 15 characters in all.
    return name.size() == 1 + kRandomLength + kJournalEnding.size() && RandomPartAt(name, 0) &&
           EndsWith(name, kJournalEnding);
}

std::string CommitMarkerName(const std::string& journalName) {
    return journalName + kCommitEnding;
}

// ".aB3dE9.journal.commit" gives ".aB3dE9.journal"; a remainder without the journal shape gives
// none.
std::optional<std::string> JournalOfMarker(const std::string& name) {
    for (const std::string* ending : {&kUndoEnding, &kCommitEnding}) {
        if (!EndsWith(name, *ending)) continue;
        std::string journal = name.substr(0, name.size() - ending->size());
        if (IsJournalName(journal)) return journal;
    }
    return std::nullopt;
}

std::vector<std::string> LeftoverOf(const std::string& name) {
    std::vector<std::string> files;
    if (auto file = WithRandomPart(name, kTemporaryEnding)) files.push_back(std::move(*file));
    if (auto file = WithRandomPart(name, kBackupEnding)) files.push_back(std::move(*file));
    if (name.size() > 1 + kBackupEnding.size() && name[0] == '.' && EndsWith(name, kBackupEnding))
        files.push_back(name.substr(1, name.size() - 1 - kBackupEnding.size()));  // of the earlier version
    return files;
}

bool IsTemporaryNameFor(const std::string& name, const std::string& fileName) {
    // A name of another shape gives nullopt, which equals no file name.
    return WithRandomPart(name, kTemporaryEnding) == fileName;
}

bool IsBackupNameFor(const std::string& name, const std::string& fileName) {
    return WithRandomPart(name, kBackupEnding) == fileName || name == "." + fileName + kBackupEnding;
}

}  // namespace framework::journal
