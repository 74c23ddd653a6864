// Saving a template's layout: the 19 value files, their exact bytes, and all-or-nothing replacement.
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <QDir>
#include <QFile>

using namespace testing_support;

namespace {

const char* const kKeys[19] = {".tekst1",   ".tekst2",   ".tekst3",   ".tekst4",   ".tekst1_x",
                               ".tekst2_x", ".tekst3_x", ".tekst4_x", ".tekst1_y", ".tekst2_y",
                               ".tekst3_y", ".tekst4_y", ".tekst1_w", ".tekst2_w", ".tekst3_w",
                               ".tekst4_w", ".naklejka_x", ".naklejka_y", ".obrazek"};

QStringList SettingNames(int templateNumber) {
    QStringList names;
    for (const char* key : kKeys) names << QString("w%1%2").arg(templateNumber).arg(key);
    names.sort();
    return names;
}

QStringList Listing(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList Messages(const RecordingDialogs& dialogs) {
    QStringList list;
    for (const std::string& message : dialogs.messages) list << QString::fromStdString(message);
    return list;
}

// An opaque picture whose every pixel differs, so a save that loses, flips or scales anything shows.
QImage PatternImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 30, y * 40, 255 - x * 7 - y * 5));
    return image;
}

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

}  // namespace

class SettingsStoreTest : public QObject {
    Q_OBJECT
private slots:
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
        for (const auto& [name, bytes] : expected) QCOMPARE(ReadBytes(folder + "/" + name), bytes);
        QVERIFY(QFileInfo(folder + "/w0.obrazek").isFile());
        QCOMPARE(QFileInfo(folder + "/w0.obrazek").size(), qint64(0));
    }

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
        window->naklejka_x = -9223372036854775807LL - 1;
        window->naklejka_y = 9223372036854775807LL;
        const QImage own = PatternImage(7, 5);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(own);
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
        const QString folder = home.SettingsFolder();
        QCOMPARE(ReadBytes(folder + "/w0.tekst1"), polish.toUtf8());  // UTF-8, no byte-order mark, nothing added
        QCOMPARE(ReadBytes(folder + "/w0.tekst2"), QByteArray(""));
        QVERIFY(QFileInfo(folder + "/w0.tekst2").isFile());
        QCOMPARE(ReadBytes(folder + "/w0.tekst3"), QByteArray("  spacje  "));
        QCOMPARE(ReadBytes(folder + "/w0.tekst1_x"), QByteArray("-15"));
        QCOMPARE(ReadBytes(folder + "/w0.tekst2_w"), QByteArray("0"));
        QCOMPARE(ReadBytes(folder + "/w0.tekst3_y"), QByteArray("10000"));
        QCOMPARE(ReadBytes(folder + "/w0.naklejka_x"), QByteArray("-9223372036854775808"));
        QCOMPARE(ReadBytes(folder + "/w0.naklejka_y"), QByteArray("9223372036854775807"));

        const QByteArray png = ReadBytes(folder + "/w0.obrazek");
        QVERIFY(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(decoded, own);
        QCOMPARE(Listing(folder), SettingNames(0));
    }

    // Settings follow the template number alone: 12 and 1 share no file, neither in saving nor in loading.
    void templatesTwelveAndOneKeepTheirOwnFiles() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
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
        QCOMPARE(Listing(folder), both);
        QCOMPARE(ReadBytes(folder + "/w12.tekst1"), QString("dwanaście").toUtf8());
        QCOMPARE(ReadBytes(folder + "/w12.tekst1_x"), QByteArray("1201"));
        QCOMPARE(ReadBytes(folder + "/w1.tekst1"), QByteArray("jeden"));
        QCOMPARE(ReadBytes(folder + "/w1.tekst1_x"), QByteArray("101"));

        window->AktualnyWzor() = 12;
        window->wczytaj_ustawienia();
        QCOMPARE(window->tekst1().Text(), std::string("dwanaście"));
        QCOMPARE(window->TextX(1), std::int64_t(1201));
        QCOMPARE(window->naklejka_y, std::int64_t(1232));
        window->AktualnyWzor() = 1;
        window->wczytaj_ustawienia();
        QCOMPARE(window->tekst1().Text(), std::string("jeden"));
        QCOMPARE(window->TextX(1), std::int64_t(101));
        QCOMPARE(window->naklejka_y, std::int64_t(132));
    }

    void savingDoesNotCreateAMissingFolder() {
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        QVERIFY(QDir(home.SettingsFolder()).removeRecursively());
        window->zapamietaj().Push();
        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        QVERIFY(!QFileInfo::exists(home.SettingsFolder()));
    }

    // A failure anywhere leaves every former file as it was: no mix of old and new values.
    void failedSaveLeavesFormerFiles_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder where w0.tekst2_x belongs") << "w0.tekst2_x" << "folder";
        QTest::newRow("read-only w0.tekst3_y") << "w0.tekst3_y" << "read-only";
        QTest::newRow("read-only w0.obrazek") << "w0.obrazek" << "read-only";
        // The eleventh file cannot be set aside while it is replaced, so ten files are already in place
        // when the save fails: they must all be put back.
        QTest::newRow("failure halfway through the replacing") << ".w0.tekst3_y.former" << "stuck folder";
    }

    void failedSaveLeavesFormerFiles() {
        QFETCH(QString, blocker);
        QFETCH(QString, kind);
        TempHome home;
        DialogsScope dialogs;
        auto window = MakeWindow();
        const QString folder = home.SettingsFolder();
        SetLayout(*window, {"stary 1", "stary 2", "stary 3", "stary 4"}, 10);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(3, 3));
        window->zapamietaj().Push();
        QCOMPARE(Messages(*dialogs), QStringList{"Zapamiętane!"});
        dialogs->messages.clear();

        const QString blockerPath = folder + "/" + blocker;
        if (kind == "folder") {
            QVERIFY(QFile::remove(blockerPath));
            QVERIFY(QDir().mkdir(blockerPath));
        } else if (kind == "read-only") {
            QVERIFY(QFile::setPermissions(blockerPath, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            QVERIFY(QDir().mkpath(blockerPath + "/zajete"));
        }
        const auto former = FolderSnapshot(folder);
        SetLayout(*window, {"nowy 1", "nowy 2", "nowy 3", "nowy 4"}, 500);
        window->wlasny_obrazek = std::make_shared<framework::Picture>(PatternImage(4, 2));
        window->zapamietaj().Push();

        QCOMPARE(Messages(*dialogs), QStringList{"Nie udało się zapisać danych"});
        QCOMPARE(FolderSnapshot(folder), former);  // the same names (nothing temporary left) with the same bytes
        for (const QString& name : SettingNames(0)) QVERIFY2(former.contains(name), qPrintable(name));
        if (kind == "folder") QVERIFY(QFileInfo(blockerPath).isDir());
        if (kind == "read-only") QVERIFY(!(QFileInfo(blockerPath).permissions() & QFile::WriteOwner));
        QCOMPARE(window->tekst1().Text(), std::string("nowy 1"));  // the window keeps what was typed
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

        window->tekst3().SetText(atLimit + "b");
        window->tekst1().SetText("zmieniony");
        window->zapamietaj().Push();
        QCOMPARE(Messages(*dialogs), (QStringList{"Zapamiętane!", "Nie udało się zapisać danych"}));
        QCOMPARE(FolderSnapshot(home.SettingsFolder()), saved);

        window->lewo_wzor().RaiseMouseDown(0, 0);  // reloads template 0
        QCOMPARE(window->tekst3().Text().size(), atLimit.size());
        QCOMPARE(window->tekst1().Text(), std::string("Popraw tekst...."));
    }
};

QTEST_MAIN(SettingsStoreTest)
#include "tst_settings_store.moc"
