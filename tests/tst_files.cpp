#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include "framework/ContentKey.h"
#include "framework/Exceptions.h"
#include "framework/Files.h"

#include <QtTest>

#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

bool IsFolder(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Names as the system gives them (Qt's listing drops a name that is not text).
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

std::string Bytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // A home named in Latin-1 on a UTF-8 system: Qt's text for it has U+FFFD in place of the byte, and a
    // path built from that text is a sibling folder that is not the user's.
    void homeWhoseNameIsNotText() {
        const TempHome base;
        const std::string home = Bytes(base.Path()) + "/caf\xe9";
        const std::string lookalike = Bytes(base.Path()) + "/caf\xef\xbf\xbd";
        QCOMPARE(::mkdir(home.c_str(), 0700), 0);
        const auto removeHome = qScopeGuard([&] { std::filesystem::remove_all(home); });  // Qt cannot name it
        qputenv("HOME", QByteArray::fromStdString(home));

        QCOMPARE(framework::DocumentsFolder()->Path(), home + "/Documents");
        QCOMPARE(framework::DesktopFolder()->Path(), home + "/Desktop");

        {
            DialogsScope dialogs;
            const auto window = MakeWindow();
            QVERIFY(IsFolder(home + "/Documents/Glimbard"));
            window->gotowe_Action(window->gotowe());
            QCOMPARE(dialogs->messages.size(), std::size_t(1));
            const std::string& message = dialogs->messages[0];
            QVERIFY2(message.rfind("Zapisano na pulpicie...", 0) == 0, message.c_str());
            struct stat info;
            QCOMPARE(::stat((home + "/Desktop/" + message.substr(message.rfind('\n') + 1)).c_str(), &info), 0);
            QVERIFY(info.st_size > 0);
        }

        // Nothing anywhere else: not the settings, the export, nor the cache.
        QVERIFY(!framework::FolderItem(lookalike).Exists());
        QCOMPARE(Names(Bytes(base.Path())), std::vector<std::string>{"caf\xe9"});
    }

    void createFolderMakesEveryLevelOrSaysWhy() {
        const TempHome home;
        const std::string root = Bytes(home.Path());
        framework::FolderItem(root + "/a/b/c").CreateFolder();
        QVERIFY(IsFolder(root + "/a/b/c"));
        framework::FolderItem(root + "/a/b/c/").CreateFolder();  // there already

        QVERIFY(WriteBytes(home.Path() + "/file", "x"));
        QVERIFY_THROWS_EXCEPTION(framework::IOException, framework::FolderItem(root + "/file/sub").CreateFolder());
        QVERIFY_THROWS_EXCEPTION(framework::IOException, framework::FolderItem(root + "/file").CreateFolder());
    }

    // A file larger than the limit is refused from its size, before a byte of it is held: read whole, a
    // terabyte (sparse, so it costs no disk) could not even be allocated.
    void fileOverItsLimitIsRefusedBeforeReading() {
        const TempHome home;
        const std::string path = Bytes(home.Path()) + "/w0.tekst1_x";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        const bool sized = ::ftruncate(fd, off_t(1) << 40) == 0;
        ::close(fd);
        if (!sized) QSKIP("this file system takes no sparse terabyte file");
        QVERIFY_THROWS_EXCEPTION(framework::IOException, framework::FolderItem(path).ReadAll(4096));
    }

    // The content key names the cached reductions of a template: a byte changed anywhere, also past the
    // first pieces read, must give another key.
    void contentKeyCoversTheWholeFile_data() {
        QTest::addColumn<int>("offset");
        QTest::newRow("first byte") << 0;
        QTest::newRow("last byte of the first 64 KiB") << 65535;
        QTest::newRow("first byte past 64 KiB") << 65536;
        QTest::newRow("first byte of the second buffer") << 256 * 1024;
        QTest::newRow("last byte") << 600 * 1024 - 1;
    }
    void contentKeyCoversTheWholeFile() {
        QFETCH(int, offset);
        const TempHome home;
        QByteArray bytes(600 * 1024, '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
        const QString path = home.Path() + "/w0.png";
        QVERIFY(WriteBytes(path, bytes));
        const framework::ContentKey before = framework::ContentKeyOfFile(framework::FolderItem(Bytes(path)), 1 << 30);
        QCOMPARE(before, framework::ContentKeyOf(bytes.toStdString()));

        bytes[offset] = char(bytes[offset] ^ 0x55);
        QVERIFY(WriteBytes(path, bytes));
        const framework::ContentKey after = framework::ContentKeyOfFile(framework::FolderItem(Bytes(path)), 1 << 30);
        QVERIFY(!(after == before));
        QCOMPARE(after, framework::ContentKeyOf(bytes.toStdString()));
    }
};

QTEST_MAIN(FilesTest)
#include "tst_files.moc"
