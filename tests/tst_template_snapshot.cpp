// Templates as the scan read them: what is shown for the run, what is kept, and the reduction cache.
#include "main_window/PictureResources.h"
#include "main_window/okienko.h"
#include "support/TestSupport.h"

#include "framework/ContentKey.h"
#include "framework/Exceptions.h"
#include "framework/Graphics.h"
#include "framework/PendingPicture.h"
#include "framework/ReductionCache.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>
#include <QtTest>

using namespace testing_support;

namespace {

constexpr int kW = 495;
constexpr int kH = 700;

// Twice the poster in each direction, so the scan keeps a reduction, not the picture.
QImage Page(QColor colour) {
    return SolidImage(2 * kW, 2 * kH, colour);
}

// Stored, not deflated: two pictures of one size make files of one size.
bool WriteStoredPng(const QString& path, const QImage& image) {
    QImageWriter writer(path, "png");
    writer.setCompression(0);
    return writer.write(image);
}

QString TemplateFile(const TempHome& home, int n) {
    return QString("%1/w%2.png").arg(home.SettingsFolder()).arg(n);
}

// A start, and every decoding it set off, done.
std::shared_ptr<okienko> Start() {
    auto window = MakeWindow();
    QThreadPool::globalInstance()->waitForDone();
    return window;
}

QRgb Centre(okienko& window) {
    return RenderPoster(window).pixel(kW / 2, kH / 2);
}

QStringList CacheEntries() {
    return QDir(framework::ReductionCache::Folder()).entryList(QDir::Files | QDir::Hidden);
}

int MaxChannelDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// Everything under HOME but the two folders the program may write to.
QMap<QString, QByteArray> OutsideOwnFolders(const TempHome& home) {
    QMap<QString, QByteArray> entries = FolderSnapshot(home.Path());
    const QString cache = QDir(home.Path()).relativeFilePath(framework::ReductionCache::Folder());
    const QString settings = QDir(home.Path()).relativeFilePath(home.SettingsFolder());
    for (auto it = entries.begin(); it != entries.end();) {
        const QString& path = it.key();
        const bool own = path.startsWith(cache + "/") || path.startsWith(settings + "/");
        // Folders above ours appear as the program makes them.
        const bool above = (cache + "/").startsWith(path + "/") || (settings + "/").startsWith(path + "/");
        it = own || above ? entries.erase(it) : std::next(it);
    }
    return entries;
}

const QList<QColor> kColours = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(30, 60, 200), QColor(220, 200, 20)};

}  // namespace

class TemplateSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    // What the scan read is what each template shows until the next start, whatever happens to its file.
    void changesAfterTheScanChangeNothing() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (int n = 0; n < 4; ++n) QVERIFY(WritePng(TemplateFile(home, n), n == 0 ? SolidImage(4, 4, kColours[0]) : Page(kColours[n])));
        auto window = MakeWindow();  // decoding may still be going on while the files change

        QVERIFY(QFile::remove(TemplateFile(home, 1)));
        QVERIFY(WritePng(TemplateFile(home, 2), Page(Qt::black)));
        QVERIFY(QFile::resize(TemplateFile(home, 3), 100));
        QVERIFY(WritePng(TemplateFile(home, 0), SolidImage(4, 4, Qt::black)));

        QCOMPARE(window->zestaw.size(), std::size_t(4));
        QCOMPARE(Centre(*window), kColours[0].rgb());
        for (int n = 1; n < 4; ++n) {
            window->prawo_wzor().RaiseMouseDown(0, 0);
            QCOMPARE(window->AktualnyWzor(), std::int64_t(n));
            QCOMPARE(Centre(*window), kColours[n].rgb());
        }
        QVERIFY(dialogs->messages.empty());

        // The next start sees the files as they are now: the scan ends where w1.png is missing.
        auto next = Start();
        QCOMPARE(next->zestaw.size(), std::size_t(1));
        QCOMPARE(Centre(*next), qRgb(0, 0, 0));
    }

    // An A4 page full of fine detail: the export made from what is kept is the export made from the whole
    // picture, and the screen at a pixel ratio of 1 shows the same.
    void keptReductionDrawsLikeTheWholePicture() {
        TempHome home;
        DialogsScope dialogs;
        QImage page(2480, 3508, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < page.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(page.scanLine(y));
            for (int x = 0; x < page.width(); ++x)
                line[x] = ((x / 2 + y) % 3 == 0) ? qRgb(250, 250, 250) : qRgb((x * 7) % 256, (y * 5) % 256, 40);
        }
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QImageWriter writer(TemplateFile(home, 0), "png");
        writer.setCompression(1);
        QVERIFY(writer.write(page));

        auto window = Start();
        const framework::ReducedPicturePtr kept = window->zestaw[0].Get();
        QVERIFY(kept);
        QVERIFY(!kept->WholePicture());  // the full picture is gone
        QCOMPARE(kept->Width(), std::int64_t(2480));
        QCOMPARE(kept->Height(), std::int64_t(3508));
        QCOMPARE(kept->PackedReductions().size(), std::size_t(1));
        QCOMPARE(kept->PackedReductions()[0].size, QSize(494, 700));
        const QImage fromKept = RenderPoster(*window);

        const framework::PendingPicture reduced = window->zestaw[0];
        window->zestaw[0] = framework::PendingPicture::Ready(std::make_shared<framework::Picture>(page));
        const QImage fromWhole = RenderPoster(*window);
        const int export_difference = MaxChannelDifference(fromKept, fromWhole);
        QVERIFY2(export_difference <= 1, qPrintable(QString::number(export_difference)));

        window->zestaw[0] = reduced;
        const QImage screen = window->wzor().Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(screen.size(), QSize(kW, kH));
        // 494 columns wide at x 0.5: the window's background shows in one column at an edge.
        const QRect covered(1, 0, kW - 2, kH);
        const int screen_difference = MaxChannelDifference(screen.copy(covered), fromKept.copy(covered));
        QVERIFY2(screen_difference <= 2, qPrintable(QString::number(screen_difference)));
    }

    // A high-density screen draws its own reduction, pixel for pixel what the whole picture gives; a
    // pixel ratio no reduction was made for (the window moved to another screen) draws the largest one.
    void keptReductionsAtEveryPixelRatio() {
        QImage page(1980, 2800, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) page.setPixel(x, y, (x + 2 * y) % 5 ? qRgb(x % 256, 90, y % 256) : qRgb(255, 255, 255));
        const framework::Picture whole(page);
        const framework::ReducedPicturePtr kept = framework::ReducedPicture::Reduce(whole, kW, kH, {1.0, 2.0, 1.0});
        QVERIFY(kept && !kept->WholePicture());
        QCOMPARE(kept->PackedReductions().size(), std::size_t(2));
        const auto draw = [](double ratio, const auto& picture) {
            QImage surface(int(kW * ratio), int(kH * ratio), QImage::Format_ARGB32_Premultiplied);
            surface.fill(Qt::transparent);
            surface.setDevicePixelRatio(ratio);
            {
                QPainter painter(&surface);
                framework::Graphics g(painter);
                g.DrawPicture(picture, 0, 0, kW, kH, 0, 0, 1980, 2800);
            }
            surface.setDevicePixelRatio(1);
            return surface;
        };
        QCOMPARE(MaxChannelDifference(draw(2.0, *kept), draw(2.0, whole)), 0);
        QCOMPARE(MaxChannelDifference(draw(1.0, *kept), draw(1.0, whole)), 0);

        const QImage standIn = draw(1.5, *kept), direct = draw(1.5, whole);
        double sum = 0;
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x)
                sum += std::abs(qGreen(standIn.pixel(x, y)) - qGreen(direct.pixel(x, y)));
        // Resampled twice, so not the same pixels, but close on average (aliasing would be far off).
        const double mean = sum / (double(direct.width()) * direct.height());
        QVERIFY2(mean < 8, qPrintable(QString::number(mean)));
    }

    // With the user's w0.png the bundled templates are never loaded, not even after the first frame.
    void builtInTemplatesNeverLoadedWithUsersTemplate() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WritePng(TemplateFile(home, 0), SolidImage(4, 4, Qt::red)));
        const char* const names[] = {"w0", "w1", "w2", "w3", "w4"};
        std::map<std::string, int> before;
        for (const char* name : names) before[name] = framework::Picture::OpenFromAppCount(name);

        auto window = MakeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window->Frame()));
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        for (const char* name : names) QCOMPARE(framework::Picture::OpenFromAppCount(name), before[name]);
        QCOMPARE(window->zestaw.size(), std::size_t(1));
    }

    // ---- The reduction cache ----

    // A repeat start takes the reductions from the cache, found by the file's bytes alone.
    void repeatStartIsServedByContent() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WriteStoredPng(TemplateFile(home, 0), Page(kColours[0])));
        const auto first = Start();
        QCOMPARE(Centre(*first), kColours[0].rgb());
        QCOMPARE(CacheEntries().size(), 1);

        // Stand in a different picture for those bytes: a start that shows it took the cache's word.
        const framework::ContentKey key = framework::ContentKeyOf(ReadBytes(TemplateFile(home, 0)).toStdString());
        const QImage planted = SolidImage(first->zestaw[0].Get()->PackedReductions()[0].size.width(), kH, kColours[2]);
        framework::ReductionCache::Store(key, framework::ReducedPicture(2 * kW, 2 * kH, {planted}));
        QCOMPARE(Centre(*Start()), kColours[2].rgb());
        QCOMPARE(CacheEntries().size(), 1);
    }

    // A template replaced by another picture of the same size and the same modification time.
    void changedTemplateOfSameSizeAndTimeIsNotServed() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        const QString path = TemplateFile(home, 0);
        QVERIFY(WriteStoredPng(path, Page(kColours[0])));
        const qint64 size = QFileInfo(path).size();
        const QDateTime time = QFileInfo(path).lastModified();
        QCOMPARE(Centre(*Start()), kColours[0].rgb());

        QVERIFY(WriteStoredPng(path, Page(kColours[1])));
        QCOMPARE(QFileInfo(path).size(), size);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        file.close();
        QCOMPARE(QFileInfo(path).lastModified(), time);

        QCOMPARE(Centre(*Start()), kColours[1].rgb());
        QCOMPARE(CacheEntries().size(), 2);
    }

    void damagedEntryIsAMiss_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("one pixel byte changed") << "flip";
        QTest::newRow("cut short") << "truncate";
        QTest::newRow("empty") << "empty";
        QTest::newRow("a folder in its place") << "folder";
        QTest::newRow("a huge size in its header") << "header";
    }

    void damagedEntryIsAMiss() {
        QFETCH(QString, damage);
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WriteStoredPng(TemplateFile(home, 0), Page(kColours[3])));
        Start();
        QCOMPARE(CacheEntries().size(), 1);
        const QString entry = framework::ReductionCache::Folder() + "/" + CacheEntries().first();
        QByteArray bytes = ReadBytes(entry);
        if (damage == "flip") bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        if (damage == "truncate") bytes.chop(bytes.size() / 3);
        if (damage == "empty") bytes.clear();
        if (damage == "header") bytes.replace(56, 4, QByteArray("\x00\x00\x40\x00", 4));  // first width: 16384 << 8
        if (damage == "folder") {
            QVERIFY(QFile::remove(entry));
            QVERIFY(QDir().mkpath(entry));
        } else {
            QVERIFY(WriteBytes(entry, bytes));
        }

        auto window = Start();
        QCOMPARE(Centre(*window), kColours[3].rgb());
        QVERIFY(window->zestaw[0].Get()->PackedReductions().size() == 1);
        if (damage != "folder") QVERIFY(ReadBytes(entry) != bytes);  // stored again, whole
        QVERIFY(dialogs->messages.empty());
    }

    // A cache folder that cannot be made: every start shows the same, and says nothing about it.
    void unwritableCacheChangesNothing() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (int n = 0; n < 2; ++n) QVERIFY(WriteStoredPng(TemplateFile(home, n), Page(kColours[n])));
        const QString cache = QFileInfo(framework::ReductionCache::Folder()).path();
        QVERIFY(QDir().mkpath(QFileInfo(cache).path()));
        QVERIFY(WriteBytes(cache, "a file where the cache folder goes"));

        for (int start = 0; start < 2; ++start) {
            auto window = Start();
            QCOMPARE(window->zestaw.size(), std::size_t(2));
            QCOMPARE(Centre(*window), kColours[0].rgb());
            window->prawo_wzor().RaiseMouseDown(0, 0);
            QCOMPARE(Centre(*window), kColours[1].rgb());
        }
        QCOMPARE(ReadBytes(cache), QByteArray("a file where the cache folder goes"));
        QVERIFY(dialogs->messages.empty());
    }

    // A first start and a repeat start write nothing but the settings folder and the cache.
    void nothingWrittenOutsideOwnFolders() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (int n = 0; n < 3; ++n) QVERIFY(WriteStoredPng(TemplateFile(home, n), Page(kColours[n])));
        const auto before = OutsideOwnFolders(home);
        Start();
        QVERIFY(!CacheEntries().isEmpty());
        Start();
        QCOMPARE(OutsideOwnFolders(home), before);
    }

    // The key is the same whether a file is hashed whole or on its way through, across the reading
    // buffer's boundaries, and names the content in a file name.
    void contentKeyOfBytesAndOfFileAgree() {
        TempHome home;
        for (const int size : {0, 5, 31, 32, 33, 256 * 1024 + 7, 600 * 1024}) {
            std::string bytes;
            for (int i = 0; i < size; ++i) bytes.push_back(char((i * 131) ^ (i >> 9)));
            const QString path = home.Path() + "/f";
            QVERIFY(WriteBytes(path, QByteArray::fromStdString(bytes)));
            const framework::ContentKey key = framework::ContentKeyOfFile(framework::FolderItem(path.toStdString()), 1 << 30);
            QVERIFY2(key == framework::ContentKeyOf(bytes), qPrintable(QString::number(size)));
            QCOMPARE(key.size, std::uint64_t(size));
            QVERIFY(QRegularExpression("^[0-9a-f]{48}$").match(QString::fromStdString(key.Name())).hasMatch());
        }
        QVERIFY(framework::ContentKeyOf("a") != framework::ContentKeyOf("b"));
        bool raised = false;
        try {
            framework::ContentKeyOfFile(framework::FolderItem(home.Path().toStdString()), 1 << 30);
        } catch (const framework::IOException&) {
            raised = true;
        }
        QVERIFY(raised);  // a folder where a template should be ends the scan, as reading it would
    }

    // The cache keeps to its bound, dropping the entries used longest ago.
    void cacheKeepsToItsBound() {
        TempHome home;
        QByteArray noise(64 * 1024, Qt::Uninitialized);  // packed bytes that stay their size
        for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 24);
        const std::int64_t formerBound = framework::ReductionCache::MaxBytes();
        framework::ReductionCache::SetMaxBytes(10 * noise.size());
        std::vector<framework::ContentKey> keys;
        for (int n = 0; n < 14; ++n) {
            keys.push_back(framework::ContentKeyOf("entry " + std::to_string(n)));
            framework::ReductionCache::Store(keys.back(), framework::ReducedPicture(2 * kW, 2 * kH, {{QSize(kW, kH), 1.0, noise}}));
            // Entry 0 is used all along, so it outlives those stored after it.
            QFile touched(framework::ReductionCache::Folder() + "/" + QString::fromStdString(keys[0].Name()) + ".reductions");
            QVERIFY(touched.open(QIODevice::ReadOnly));
            QVERIFY(touched.setFileTime(QDateTime::currentDateTimeUtc().addSecs(n + 1), QFileDevice::FileModificationTime));
        }
        qint64 total = 0;
        for (const QFileInfo& info : QDir(framework::ReductionCache::Folder()).entryInfoList(QDir::Files)) total += info.size();
        framework::ReductionCache::SetMaxBytes(formerBound);
        QVERIFY(total <= 10 * noise.size());
        QVERIFY(CacheEntries().size() >= 8);
        QVERIFY(framework::ReductionCache::Find(keys[0]));
        QVERIFY(framework::ReductionCache::Find(keys.back()));
        QVERIFY(!framework::ReductionCache::Find(keys[1]));
    }
};

QTEST_MAIN(TemplateSnapshotTest)
#include "tst_template_snapshot.moc"
