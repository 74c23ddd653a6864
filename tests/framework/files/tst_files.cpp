#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include "framework/Exceptions.h"
#include "framework/files/Files.h"
#include "framework/files/UserFolders.h"
#include "framework/pictures/ContentKey.h"
#include "framework/pictures/ReductionCache.h"

#include <QBuffer>
#include <QThreadPool>
#include <QtTest>

#include <filesystem>
#include <fstream>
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

// Writes the file, making the folders above it; the path is bytes, as Qt's classes cannot name every one.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !error && out.good();
}

std::string PngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, "png") ? bytes.toStdString() : std::string();
}

// A home of that name (its own bytes) in a temporary folder; HOME names it while the object lives.
class NamedHome {
public:
    explicit NamedHome(const std::string& name) : home_(Bytes(base_.Path()) + "/" + name) {
        std::filesystem::create_directory(home_);
        qputenv("HOME", QByteArray::fromStdString(home_));
    }
    ~NamedHome() { std::filesystem::remove_all(home_); }  // QTemporaryDir cannot name what is in it
    const std::string& Path() const { return home_; }
    std::string Base() const { return Bytes(base_.Path()); }

private:
    TempHome base_;
    std::string home_;
};

}  // namespace

class FilesTest : public QObject {
    Q_OBJECT

private slots:
    // The folders user-dirs.dirs names, to the byte, in a home that is not UTF-8 either; the usual ones
    // when it names none. "~" stands for the home in the expected paths.
    void userFoldersAreTheOnesUserDirsNames_data() {
        QTest::addColumn<QByteArray>("userDirs");    // none: no file
        QTest::addColumn<QByteArray>("configHome");  // XDG_CONFIG_HOME; none: unset
        QTest::addColumn<QByteArray>("documents");
        QTest::addColumn<QByteArray>("desktop");
        QTest::newRow("no file") << QByteArray() << QByteArray() << QByteArray("~/Documents") << QByteArray("~/Desktop");
        QTest::newRow("as a desktop writes it")
            << QByteArray("# comment\nXDG_DESKTOP_DIR=\"$HOME/Pulpit\"\nXDG_DOWNLOAD_DIR=\"$HOME/Pobrane\"\n"
                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n")
            << QByteArray() << QByteArray("~/Dokumenty") << QByteArray("~/Pulpit");
        QTest::newRow("names not UTF-8")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Dok\xe9\"\nXDG_DESKTOP_DIR=\"/srv/Pulpit \xe9\"\n") << QByteArray()
            << QByteArray("~/Dok\xe9") << QByteArray("/srv/Pulpit \xe9");
        QTest::newRow("quoting, blanks, slash at the end, CRLF")
            << QByteArray(" XDG_DOCUMENTS_DIR = \"$HOME/a \\\"b\\\" \\\\c$d/\"\r\nXDG_DESKTOP_DIR=$HOME/Pulpit\r\n")
            << QByteArray() << QByteArray("~/a \"b\" \\c$d") << QByteArray("~/Pulpit");
        QTest::newRow("the home itself") << QByteArray("XDG_DESKTOP_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"$HOME\"")
                                         << QByteArray() << QByteArray("~") << QByteArray("~");
        QTest::newRow("the last line counts")
            << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n") << QByteArray()
            << QByteArray("~/B") << QByteArray("~/Desktop");
        QTest::newRow("lines that name no folder")
            << QByteArrayLiteral("XDG_DOCUMENTS_DIR=\"Dokumenty\"\nXDG_DESKTOP_DIR=\"$HOMEX/Pulpit\"\n"
                                 "#XDG_DOCUMENTS_DIR=\"/x\"\nXDG_DOCUMENTS_DIRS=\"/y\"\nXDG_DOCUMENTS_DIR=\"\"\n"
                                 "XDG_DESKTOP_DIR=\"/with\0nul\"\nXDG_DESKTOP_DIR=\"/unclosed\n")
            << QByteArray() << QByteArray("~/Documents") << QByteArray("~/Desktop");
        // The file in ~/.config says otherwise.
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("XDG_DOCUMENTS_DIR=\"/srv/D\"\n") << QByteArray("~/inne")
                                         << QByteArray("/srv/D") << QByteArray("~/Desktop");
        QTest::newRow("a relative XDG_CONFIG_HOME counts as none")
            << QByteArray("XDG_DOCUMENTS_DIR=\"/srv/D\"\n") << QByteArray("inne") << QByteArray("/srv/D")
            << QByteArray("~/Desktop");
    }
    void userFoldersAreTheOnesUserDirsNames() {
        QFETCH(QByteArray, userDirs);
        QFETCH(QByteArray, configHome);
        QFETCH(QByteArray, documents);
        QFETCH(QByteArray, desktop);
        const NamedHome home("caf\xe9");
        auto inHome = [&](const QByteArray& path) {
            return path.startsWith('~') ? home.Path() + path.mid(1).toStdString() : path.toStdString();
        };
        const auto unsetConfig = qScopeGuard([] { qunsetenv("XDG_CONFIG_HOME"); });
        std::string config = home.Path() + "/.config";
        if (!configHome.isEmpty()) {
            qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(inHome(configHome)));
            if (configHome.startsWith('~')) {
                QVERIFY(WriteFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/nie\"\n"));
                config = inHome(configHome);
            }
        }
        if (!userDirs.isNull()) QVERIFY(WriteFile(config + "/user-dirs.dirs", userDirs.toStdString()));

        QCOMPARE(framework::DocumentsFolder()->Path(), inHome(documents));
        QCOMPARE(framework::DesktopFolder()->Path(), inHome(desktop));
    }

    // A home, or Documents and Desktop folders, named in Latin-1 on a UTF-8 system: Qt's text for them has
    // U+FFFD in place of the byte, and a path built from that text is a look-alike folder that is not the
    // user's. The settings folder, the export and the templates are in the real ones; the cache is used
    // where Qt can name its folder, and left unused where it cannot.
    void foldersWhoseNamesAreNotText_data() {
        QTest::addColumn<QByteArray>("homeName");
        QTest::addColumn<QByteArray>("userDirs");
        QTest::addColumn<QByteArray>("documents");
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<bool>("cached");
        QTest::newRow("home") << QByteArray("caf\xe9") << QByteArray() << QByteArray("Documents")
                              << QByteArray("Desktop") << false;
        QTest::newRow("Documents and Desktop named in user-dirs")
            << QByteArray("cafe") << QByteArray("XDG_DOCUMENTS_DIR=\"$HOME/Dok\xe9\"\nXDG_DESKTOP_DIR=\"$HOME/Pulpit\xe9\"\n")
            << QByteArray("Dok\xe9") << QByteArray("Pulpit\xe9") << true;
    }
    void foldersWhoseNamesAreNotText() {
        QFETCH(QByteArray, homeName);
        QFETCH(QByteArray, userDirs);
        QFETCH(QByteArray, documents);
        QFETCH(QByteArray, desktop);
        QFETCH(bool, cached);
        const NamedHome home(homeName.toStdString());
        if (!userDirs.isNull()) QVERIFY(WriteFile(home.Path() + "/.config/user-dirs.dirs", userDirs.toStdString()));
        const std::string settings = home.Path() + "/" + documents.toStdString() + "/Glimbard";
        const std::string desktopPath = home.Path() + "/" + desktop.toStdString();

        {
            DialogsScope dialogs;
            const auto window = MakeWindow();
            QVERIFY(IsFolder(settings));
            window->gotowe_Action(window->gotowe());
            QCOMPARE(dialogs->messages.size(), std::size_t(1));
            const std::string& message = dialogs->messages[0];
            QVERIFY2(message.rfind("Zapisano na pulpicie...", 0) == 0, message.c_str());
            struct stat info;
            QCOMPARE(::stat((desktopPath + "/" + message.substr(message.rfind('\n') + 1)).c_str(), &info), 0);
            QVERIFY(info.st_size > 0);
        }

        // A template large enough to be kept as reductions, which the cache would store.
        const QColor colour(20, 160, 90);
        QVERIFY(WriteFile(settings + "/w0.png", PngOf(SolidImage(3 * 495, 3 * 700, colour))));
        {
            const auto window = MakeWindow();
            QCOMPARE(window->zestaw.size(), std::size_t(1));
            QCOMPARE(RenderPoster(*window).pixel(495 / 2, 700 / 2), colour.rgb());
        }
        QThreadPool::globalInstance()->waitForDone();
        if (cached) {
            QVERIFY(!framework::ReductionCache::Folder().isEmpty());
            QCOMPARE(QDir(framework::ReductionCache::Folder()).entryList(QDir::Files).size(), 1);
        } else {
            QVERIFY(framework::ReductionCache::Folder().isEmpty());
            QVERIFY(!framework::FolderItem(home.Path() + "/.cache/" + Bytes(QCoreApplication::applicationName())).Exists());
        }

        // Nothing anywhere else: no look-alike of any folder, nor the usual folders beside the ones named.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Base()))
            QVERIFY2(entry.path().native().find("\xef\xbf\xbd") == std::string::npos, entry.path().c_str());
        QCOMPARE(Names(home.Base()), std::vector<std::string>{homeName.toStdString()});
        if (!userDirs.isNull()) {
            QVERIFY(!framework::FolderItem(home.Path() + "/Documents").Exists());
            QVERIFY(!framework::FolderItem(home.Path() + "/Desktop").Exists());
        }
    }

    // Each folder made takes the mode the umask leaves of 0777, as the user's other folders do.
    void createdFoldersFollowTheUmask_data() {
        QTest::addColumn<int>("mask");
        QTest::newRow("022") << 022;
        QTest::newRow("027") << 027;
        QTest::newRow("002") << 002;
    }
    void createdFoldersFollowTheUmask() {
        QFETCH(int, mask);
        const TempHome home;
        const std::string root = Bytes(home.Path());
        const mode_t before = ::umask(mode_t(mask));
        const auto restore = qScopeGuard([before] { ::umask(before); });
        framework::FolderItem(root + "/a/b/c").CreateFolder();
        for (const std::string folder : {"/a", "/a/b", "/a/b/c"}) {
            struct stat info;
            QCOMPARE(::stat((root + folder).c_str(), &info), 0);
            QCOMPARE(int(info.st_mode & 07777), 0777 & ~mask);
        }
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
