// Saving a template's layout: the 19 value files, their exact bytes, and all-or-nothing replacement.
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QtTest>

#include "framework/files/FileTransaction.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <sys/types.h>

using namespace testing_support;

namespace {

// Suffixes of the 19 value files in the order the save works through them. The halfway-rename test
// relies on this order: blocking the entry at index 7 (.tekst4_x) expects exactly seven files
// replaced before it.
const char* const kKeys[19] = {".tekst1",   ".tekst2",   ".tekst3",   ".tekst4",   ".tekst1_x",
                               ".tekst2_x", ".tekst3_x", ".tekst4_x", ".tekst1_y", ".tekst2_y",
                               ".tekst3_y", ".tekst4_y", ".tekst1_w", ".tekst2_w", ".tekst3_w",
                               ".tekst4_w", ".naklejka_x", ".naklejka_y", ".obrazek"};

// Builds "w<template><suffix>" for every key, for example "w12.tekst1_x" for template 12. The list
// is sorted so it can be compared directly with the name-sorted folder listing.
QStringList SettingNames(int templateNumber) {
    QStringList names;
    for (const char* key : kKeys) names << QString("w%1%2").arg(templateNumber).arg(key);
    names.sort();
    return names;
}

// Returns a suffix's position in kKeys, or -1 if it is not there. This gives the number of files
// the save handles before that one.
int KeyIndex(const QString& key) {
    for (int i = 0; i < 19; ++i)
        if (key == kKeys[i]) return i;
    return -1;
}

// Hidden and system entries are included so that any leftover temporary, backup or journal file
// shows up in a comparison. Only "." and ".." are skipped, and entries are sorted by name.
QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Converts the recorded dialog texts to a QStringList so QCOMPARE can show both sides on failure.
QStringList Messages(const RecordingDialogs& dialogs) {
    QStringList list;
    for (const std::string& message : dialogs.messages) list << QString::fromStdString(message);
    return list;
}

// An opaque picture whose every pixel differs, so a save that loses, flips or scales anything shows.
QImage PatternImage(int width, int height) {
    // qRgb gives an opaque pixel, so the premultiplied format stores the same values as the
    // straight ones. For the largest size used (7×5), every channel stays within 0..255.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 30, y * 40, 255 - x * 7 - y * 5));
    return image;
}

// Each field gets its own value so that a value landing in the wrong file shows up. With base 10:
// x is 11..14, y is 21..24, size is 31..34, naklejka_x is 41 and naklejka_y is 42. texts needs
// four entries.
void SetLayout(okienko& window, const QStringList& texts, std::int64_t base) {
    for (int line = 1; line <= 4; ++line) {
        window.TextLine(line).SetText(texts[line - 1].toStdString());
        window.TextX(line) = base + line;
        window.TextY(line) = base + 10 + line;
        window.TextSize(line) = base + 20 + line;
    }
    window.naklejka_x = base + 31;
    window.naklejka_y = base + 32;
}

// The layout that a failing save must leave in place: saved once, with an own picture.
void RememberFormerLayout(okienko& window, RecordingDialogs& dialogs) {
    // Uses base 10 and "stary" texts, so the former files differ from the later "nowy"/500 layout
    // in every value file.
    SetLayout(window, {"stary 1", "stary 2", "stary 3", "stary 4"}, 10);
    window.wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(3, 3));
    // A real save through the window, so the former files are written exactly as the code under
    // test writes them.
    window.zapamietaj().Push();
    QCOMPARE(Messages(dialogs), QStringList{"Zapamiętane!"});
    // Clears the log so the caller's check sees only the message of the save under test.
    dialogs.messages.clear();
}

// The permission bits of a file (through a link, as the file's users see them).
int Mode(const QString& path) {
    // stat follows a symbolic link, so a link reports its target's bits. The mask 07777 keeps the
    // permission, setuid, setgid and sticky bits. -1 means stat failed, for example when the
    // target does not exist.
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Sets the hook for one test and takes it away again.
struct StepHookScope {
    // Every step name the file transaction reports goes to the hook. The destructor clears it, so
    // a later test does not run this test's hook.
    explicit StepHookScope(std::function<void(const std::string&)> hook) {
        framework::transaction_testing::SetStepHook(std::move(hook));
    }
    ~StepHookScope() { framework::transaction_testing::SetStepHook(nullptr); }
};

// umask returns the previous mask, which is kept and restored on destruction. The mask is
// process-wide, so it applies to every file created while the scope lives.
struct UmaskScope {
    explicit UmaskScope(mode_t mask) : former(::umask(mask)) {}
    ~UmaskScope() { ::umask(former); }
    mode_t former;
};

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
    // With nothing changed, one save must write the window's starting values. Numbers are written
    // in decimal with no trailing newline.
    void savesStartingLayoutByteForByte() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
        const QString folder = home.SettingsFolder();
        QCOMPARE(Listing(folder), SettingNames(0));  // exactly the 19 files, nothing temporary left
        const QByteArray placeholder = "Popraw tekst....";
        const QList<QPair<QString, QByteArray>> expected = {
            {"w0.tekst1", placeholder}, {"w0.tekst2", placeholder}, {"w0.tekst3", placeholder},
            {"w0.tekst4", placeholder}, {"w0.tekst1_x", "100"},     {"w0.tekst2_x", "120"},
            {"w0.tekst3_x", "140"},     {"w0.tekst4_x", "160"},     {"w0.tekst1_y", "300"},
            {"w0.tekst2_y", "350"},     {"w0.tekst3_y", "400"},     {"w0.tekst4_y", "450"},
            {"w0.tekst1_w", "30"},      {"w0.tekst2_w", "30"},      {"w0.tekst3_w", "30"},
            {"w0.tekst4_w", "30"},      {"w0.naklejka_x", "100"},   {"w0.naklejka_y", "100"},
        };
        // The compared bytes are the whole file, so an added newline or byte-order mark would fail
        // here.
        for (const auto& [name, bytes] : expected) QCOMPARE(ReadBytes(folder + "/" + name), bytes);
        QVERIFY(QFileInfo(folder + "/w0.obrazek").isFile());
        // The starting window's picture file exists but is empty.
        QCOMPARE(QFileInfo(folder + "/w0.obrazek").size(), qint64(0));
    }

    // Edge cases for each kind of value: multi-line UTF-8, empty text, surrounding spaces,
    // negative, zero, large numbers, and both 64-bit limits.
    void savesValuesExactlyAsTheyStand() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString polish = "Zażółć gęślą jaźń\ndruga linia";
        window->tekst1().SetText(polish.toStdString());
        window->tekst2().SetText("");
        window->tekst3().SetText("  spacje  ");
        window->TextX(1) = -15;
        window->TextSize(2) = 0;
        window->TextY(3) = 10000;
        // Written as max plus one negated because the literal 9223372036854775808 does not fit in
        // a long long.
        window->naklejka_x = -9223372036854775807LL - 1;
        window->naklejka_y = 9223372036854775807LL;
        const QImage own = PatternImage(7, 5);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(own);
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
        const QString folder = home.SettingsFolder();
        QCOMPARE(ReadBytes(folder + "/w0.tekst1"), polish.toUtf8());  // UTF-8, no byte-order mark, nothing added
        QCOMPARE(ReadBytes(folder + "/w0.tekst2"), QByteArray(""));
        // Even an empty text produces a file, so all 19 files still exist.
        QVERIFY(QFileInfo(folder + "/w0.tekst2").isFile());
        QCOMPARE(ReadBytes(folder + "/w0.tekst3"), QByteArray("  spacje  "));
        QCOMPARE(ReadBytes(folder + "/w0.tekst1_x"), QByteArray("-15"));
        QCOMPARE(ReadBytes(folder + "/w0.tekst2_w"), QByteArray("0"));
        QCOMPARE(ReadBytes(folder + "/w0.tekst3_y"), QByteArray("10000"));
        QCOMPARE(ReadBytes(folder + "/w0.naklejka_x"), QByteArray("-9223372036854775808"));
        QCOMPARE(ReadBytes(folder + "/w0.naklejka_y"), QByteArray("9223372036854775807"));

        const QByteArray png = ReadBytes(folder + "/w0.obrazek");
        // Checks for the eight-byte PNG signature, so the picture is stored as PNG and not in some
        // other format.
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        // Decoded into the source's own format, so the comparison is pixel for pixel.
        const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(decoded, own);
        QCOMPARE(Listing(folder), SettingNames(0));
    }

    // Settings follow the template number alone: 12 and 1 share no file, neither in saving nor in loading.
    void templatesTwelveAndOneKeepTheirOwnFiles() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // The template number is set directly, and the save and the load both follow it.
        window->AktualnyWzor() = 12;
        SetLayout(*window, {"dwanaście", "b", "c", "d"}, 1200);
        window->zapamietaj().Push();
        window->AktualnyWzor() = 1;
        SetLayout(*window, {"jeden", "b", "c", "d"}, 100);
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), (QStringList{"Zapamiętane!", "Zapamiętane!"}));
        const QString folder = home.SettingsFolder();
        QStringList both = SettingNames(1) + SettingNames(12);
        both.sort();
        // Exactly 38 files: template 12's save did not touch template 1's names, and the reverse
        // also holds.
        QCOMPARE(Listing(folder), both);
        QCOMPARE(ReadBytes(folder + "/w12.tekst1"), QString("dwanaście").toUtf8());
        QCOMPARE(ReadBytes(folder + "/w12.tekst1_x"), QByteArray("1201"));
        QCOMPARE(ReadBytes(folder + "/w1.tekst1"), QByteArray("jeden"));
        QCOMPARE(ReadBytes(folder + "/w1.tekst1_x"), QByteArray("101"));

        window->AktualnyWzor() = 12;
        window->wczytaj_ustawienia();
        // The load finishes later, so the fields are read only after the layout has settled.
        window->AwaitLayout(std::chrono::minutes(1));
        QCOMPARE(window->tekst1().Text(), std::string("dwanaście"));
        QCOMPARE(window->TextX(1), std::int64_t(1201));
        // Base 1200 plus 32, as SetLayout gave naklejka_y before the save.
        QCOMPARE(window->naklejka_y, std::int64_t(1232));
        window->AktualnyWzor() = 1;
        window->wczytaj_ustawienia();
        window->AwaitLayout(std::chrono::minutes(1));
        QCOMPARE(window->tekst1().Text(), std::string("jeden"));
        QCOMPARE(window->TextX(1), std::int64_t(101));
        QCOMPARE(window->naklejka_y, std::int64_t(132));
    }

    void savingDoesNotCreateAMissingFolder() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // Removes the whole settings folder before the save.
        QVERIFY(QDir(home.SettingsFolder()).removeRecursively());
        window->zapamietaj().Push();
        // The save reports failure instead of creating the folder, and the folder is still missing
        // afterwards.
        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        QVERIFY(!QFileInfo::exists(home.SettingsFolder()));
    }

    // A failure anywhere leaves every former file as it was: no mix of old and new values.
    void failedSaveLeavesFormerFiles_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("kind");
        // Each row names one file and the way it is made impossible to replace.
        QTest::newRow("folder where w0.tekst2_x belongs") << "w0.tekst2_x" << "folder";
        QTest::newRow("read-only w0.tekst3_y") << "w0.tekst3_y" << "read-only";
        QTest::newRow("read-only w0.obrazek") << "w0.obrazek" << "read-only";
        QTest::newRow("read-only file behind the link w0.tekst4_x") << "w0.tekst4_x" << "read-only link";
        QTest::newRow("named pipe as w0.tekst1_y") << "w0.tekst1_y" << "pipe";
        QTest::newRow("named pipe behind the link w0.naklejka_x") << "w0.naklejka_x" << "pipe link";
    }

    // The blocker is set up after the former layout is saved and before the snapshot. The snapshot
    // therefore holds the blocker as it is, and nothing else must change.
    void failedSaveLeavesFormerFiles() {
        QFETCH(QString, blocker);
        QFETCH(QString, kind);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString folder = home.SettingsFolder();
        RememberFormerLayout(*window, *dialogs);

        const QString blockerPath = folder + "/" + blocker;
        if (kind == "folder") {
            QVERIFY(QFile::remove(blockerPath));
            // The file is replaced by an empty folder with the same name.
            QVERIFY(QDir().mkdir(blockerPath));
        } else if (kind.startsWith("pipe")) {
            // Never opened: a read of it would wait for a writer that never comes.
            const QString pipe = kind == "pipe" ? blockerPath : home.Path() + "/rura";
            QVERIFY(QFile::remove(blockerPath));
            // "pipe" puts the FIFO at the file's own name. "pipe link" creates it outside the
            // folder and links the file's name to it.
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
            if (kind == "pipe link") QVERIFY(QFile::link(pipe, blockerPath));
        } else {
            if (kind == "read-only link") {
                // The real file is moved out to "cel" and a link takes its name, so the permission
                // change below goes through the link to the file behind it.
                QVERIFY(QFile::rename(blockerPath, home.Path() + "/cel"));
                QVERIFY(QFile::link(home.Path() + "/cel", blockerPath));
            }
            QVERIFY(QFile::setPermissions(blockerPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        // Names and bytes of every entry, taken after the blocker is in place.
        const auto former = FolderSnapshot(folder);
        SetLayout(*window, {"nowy 1", "nowy 2", "nowy 3", "nowy 4"}, 500);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(4, 2));
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        QCOMPARE(FolderSnapshot(folder), former);  // the same names (nothing temporary left) with the same bytes
        // Confirms the snapshot really holds all 19 former files, so the equality above is not met
        // by an almost empty folder.
        for (const QString& name : SettingNames(0)) QVERIFY2(former.contains(name), qPrintable(name));
        if (kind == "folder") QVERIFY(QFileInfo(blockerPath).isDir());
        // The save must not have made the read-only file writable to get past it.
        if (kind.startsWith("read-only")) QVERIFY(!(QFileInfo(blockerPath).permissions() & QFile::WriteOwner));
        QCOMPARE(window->tekst1().Text(), std::string("nowy 1"));  // the window keeps what was typed
    }

    // A rename that fails when some files are in place already: a file turns into a folder between the
    // check and its rename. Every file replaced before it gets its former contents back.
    void renameFailingHalfwayPutsFormerFilesBack_data() {
        QTest::addColumn<QString>("afterStep");
        QTest::addColumn<QString>("blocker");
        // "journal in place" comes before any replacement, so blocking w0.tekst1 there leaves zero
        // files replaced.
        QTest::newRow("the first file") << "journal in place" << "w0.tekst1";
        // After w0.tekst3_x (index 6) is replaced, w0.tekst4_x (index 7) becomes a folder, so
        // seven files were replaced and must be restored.
        QTest::newRow("the eighth file") << "replaced w0.tekst3_x" << "w0.tekst4_x";
        QTest::newRow("the last file") << "replaced w0.naklejka_y" << "w0.obrazek";
    }

    void renameFailingHalfwayPutsFormerFilesBack() {
        QFETCH(QString, afterStep);
        QFETCH(QString, blocker);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString folder = home.SettingsFolder();
        RememberFormerLayout(*window, *dialogs);
        auto expected = FolderSnapshot(folder);
        // The blocker is still a folder after the failed save, so the snapshot expects a folder
        // under its name. Every other file keeps its former bytes.
        expected[blocker] = "<dir>";

        const QString blockerPath = folder + "/" + blocker;
        int replaced = 0;
        bool blocked = false;
        // Counts each "replaced" step, and on the first step matching afterStep swaps the
        // blocker's file for a folder. The flag makes the swap happen only once even if the step
        // name repeats.
        StepHookScope hook([&](const std::string& step) {
            if (QString::fromStdString(step).startsWith("replaced ")) ++replaced;
            if (QString::fromStdString(step) != afterStep || blocked) return;
            blocked = true;
            QVERIFY(QFile::remove(blockerPath) && QDir().mkdir(blockerPath));
        });
        SetLayout(*window, {"nowy 1", "nowy 2", "nowy 3", "nowy 4"}, 500);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(4, 2));
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        // For w0.tekst4_x, blocker.mid(2) is ".tekst4_x", which is index 7. So seven replacements
        // happened before the failure.
        QCOMPARE(replaced, KeyIndex(blocker.mid(2)));  // the files before it had been replaced
        QCOMPARE(FolderSnapshot(folder), expected);
    }

    // A failure after some temporary files or backups are written: every one of them goes again, and the
    // former files stay. The linked w0.obrazek is the last file: its folder vanishes before its temporary
    // file is written, or its file turns into a folder before its backup is made.
    void failureAfterSomeFilesWrittenLeavesFolderAsItWas_data() {
        QTest::addColumn<QString>("afterStep");
        QTest::newRow("among the new files") << "wrote w0.tekst3";
        QTest::newRow("among the backups") << "kept former w0.tekst2";
    }

    void failureAfterSomeFilesWrittenLeavesFolderAsItWas() {
        QFETCH(QString, afterStep);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString folder = home.SettingsFolder();
        RememberFormerLayout(*window, *dialogs);
        const QString elsewhere = home.Path() + "/inne";
        const QString aside = home.Path() + "/na-boku";
        QVERIFY(QDir().mkpath(elsewhere));
        // The picture is moved outside the settings folder and linked back, so the save writes
        // through the link into "inne".
        QVERIFY(QFile::rename(folder + "/w0.obrazek", elsewhere + "/obrazek"));
        QVERIFY(QFile::link(elsewhere + "/obrazek", folder + "/w0.obrazek"));
        // The snapshot covers the whole home, so the link's target and the "inne" folder are
        // checked too.
        const auto former = FolderSnapshot(home.Path());

        const bool amongNewFiles = afterStep.startsWith("wrote");
        int written = 0;
        StepHookScope hook([&](const std::string& step) {
            // The bool adds 0 or 1, so written counts both "wrote" and "kept" steps.
            written += QString::fromStdString(step).startsWith("wrote ") || QString::fromStdString(step).startsWith("kept ");
            if (step != afterStep.toStdString()) return;
            // For new files, the link target's folder is moved away so the picture's temporary
            // file cannot be written. For backups, the target file is moved aside and a folder is
            // put in its place.
            if (amongNewFiles) QVERIFY(QDir().rename(elsewhere, aside));
            else QVERIFY(QFile::rename(elsewhere + "/obrazek", aside) && QDir().mkdir(elsewhere + "/obrazek"));
        });
        SetLayout(*window, {"nowy 1", "nowy 2", "nowy 3", "nowy 4"}, 500);
        window->zapamietaj().Push();
        // Undoes the disturbance before comparing, so the snapshot shows only what the save itself
        // left behind.
        if (amongNewFiles) QVERIFY(QDir().rename(aside, elsewhere));
        else QVERIFY(QDir().rmdir(elsewhere + "/obrazek") && QFile::rename(aside, elsewhere + "/obrazek"));

        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        // "wrote w0.tekst3" is the third key's write, so reaching the step means at least three
        // writes or backups happened and must have been cleaned up.
        QVERIFY(written >= 3);
        QCOMPARE(FolderSnapshot(home.Path()), former);
    }

    // Two saves of two templates leave exactly their 19 files each: no backup, journal or temporary file.
    void nothingButTheValueFilesAfterSaving() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        // Templates 0 and 3 are each saved twice, so the second round replaces existing files
        // instead of creating new ones.
        for (std::int64_t base : {10, 20}) {
            for (std::int64_t n : {0, 3}) {
                window->AktualnyWzor() = n;
                // The base includes the template number. In the last save, template 3 gets base
                // 23, so TextX(1) is 24, as checked at the end.
                SetLayout(*window, {"a", "b", "c", "d"}, base + n);
                window->wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(2, 2));
                window->zapamietaj().Push();
            }
        }
        // Four saves, four success messages.
        QCOMPARE(Messages(*dialogs), QStringList(4, "Zapamiętane!"));
        QStringList both = SettingNames(0) + SettingNames(3);
        both.sort();
        QCOMPARE(Listing(home.SettingsFolder()), both);
        QCOMPARE(ReadBytes(home.SettingsFolder() + "/w3.tekst1_x"), QByteArray("24"));
    }

    // A new file gets the mode of any new file, a replaced one keeps its mode, and a link stays a link with
    // the new value in the file it points to (also one that does not exist yet).
    void modesAndLinks_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
    }

    void modesAndLinks() {
        QFETCH(int, umask);
        // Set before the home and settings folder are made, so every new file is created under
        // this mask.
        UmaskScope mask(static_cast<mode_t>(umask));
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString folder = home.SettingsFolder();
        window->zapamietaj().Push();
        // A new file gets 0666 minus the umask: 0644 for 022 and 0600 for 077.
        for (const QString& name : SettingNames(0)) QCOMPARE(Mode(folder + "/" + name), 0666 & ~umask);

        // Modes that match neither umask, so keeping them cannot be mistaken for a fresh default.
        QVERIFY(QFile::setPermissions(folder + "/w0.tekst1", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::setPermissions(folder + "/w0.obrazek", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QString elsewhere = home.Path() + "/inne";
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(WriteBytes(elsewhere + "/napis", "stary"));
        QVERIFY(QFile::setPermissions(elsewhere + "/napis", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // A relative link, resolved from the settings folder: "../../inne" reaches the home's
        // "inne", as the target check below shows.
        QVERIFY(QFile::remove(folder + "/w0.tekst2") && QFile::link("../../inne/napis", folder + "/w0.tekst2"));
        // A link whose target does not exist yet. The save must create the target rather than
        // replace the link.
        QVERIFY(QFile::remove(folder + "/w0.tekst3") && QFile::link(elsewhere + "/jeszcze-nie", folder + "/w0.tekst3"));

        SetLayout(*window, {"nowy 1", "nowy 2", "nowy 3", "nowy 4"}, 500);
        window->zapamietaj().Push();
        QCOMPARE(Messages(*dialogs), QStringList(2, "Zapamiętane!"));
        // The replaced file keeps 0640 under either umask.
        QCOMPARE(Mode(folder + "/w0.tekst1"), 0640);
        QCOMPARE(Mode(folder + "/w0.obrazek"), 0604);
        QCOMPARE(Mode(folder + "/w0.tekst4"), 0666 & ~umask);
        QCOMPARE(QFileInfo(folder + "/w0.tekst2").symLinkTarget(), elsewhere + "/napis");
        QCOMPARE(ReadBytes(elsewhere + "/napis"), QByteArray("nowy 2"));
        // The linked file keeps its own 0604.
        QCOMPARE(Mode(elsewhere + "/napis"), 0604);
        QCOMPARE(QFileInfo(folder + "/w0.tekst3").symLinkTarget(), elsewhere + "/jeszcze-nie");
        QCOMPARE(ReadBytes(elsewhere + "/jeszcze-nie"), QByteArray("nowy 3"));
        // The target created through the dangling link is new, so it gets the umask mode.
        QCOMPARE(Mode(elsewhere + "/jeszcze-nie"), 0666 & ~umask);
        QCOMPARE(Listing(folder), SettingNames(0));
        // No temporary or backup file is left beside the link targets either.
        QCOMPARE(Listing(elsewhere), (QStringList{"jeszcze-nie", "napis"}));
    }

    // A text is saved only when it can be loaded again: at the loading limit it round-trips, one byte
    // over it the save fails as a whole.
    void textAtTheLoadingLimit() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        std::string atLimit;  // in short lines: one megabyte-long line would take the text area ages to lay out
        while (atLimit.size() + 100 <= 1024 * 1024) atLimit += std::string(99, 'a') + "\n";
        atLimit += std::string(1024 * 1024 - atLimit.size(), 'a');
        window->tekst3().SetText(atLimit);
        window->zapamietaj().Push();
        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
        const auto saved = FolderSnapshot(home.SettingsFolder());

        // One byte over the limit. tekst1 is also changed, so a save that wrote the other files
        // would be seen.
        window->tekst3().SetText(atLimit + "b");
        window->tekst1().SetText("zmieniony");
        window->zapamietaj().Push();
        // Messages accumulate: the first save succeeded and this one failed.
        QCOMPARE(Messages(*dialogs), (QStringList{"Zapamiętane!", "Nie udało się zapisać danych"}));
        QCOMPARE(FolderSnapshot(home.SettingsFolder()), saved);

        window->lewo_wzor().RaiseMouseDown(0, 0);  // reloads template 0
        // Waits until the reloaded template's own picture is in place before the fields are read.
        QVERIFY(SettleOwnPicture(*window));
        // The full at-limit text was loaded back, so the first save round-tripped.
        QCOMPARE(window->tekst3().Text().size(), atLimit.size());
        // tekst1 is back to the starting placeholder, so the failed save wrote none of the files.
        QCOMPARE(window->tekst1().Text(), std::string("Popraw tekst...."));
    }
};

// Creates the application and runs each private slot. A slot with a matching _data slot runs once
// per row.
QTEST_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
