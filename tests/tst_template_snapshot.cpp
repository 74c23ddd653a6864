// Templates as the scan read them: what is shown for the run, what is kept, and the reduction cache.
#include "main_window/PictureResources.h"
#include "main_window/okienko.h"
#include "poster_editor/TemplateReading.h"
#include "support/TestSupport.h"

#include "framework/Exceptions.h"
#include "framework/pictures/ContentKey.h"
#include "framework/pictures/PendingPicture.h"
#include "framework/pictures/ReductionCache.h"
#include "framework/widgets/Graphics.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPainter>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QThreadPool>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

constexpr int kW = 495;
constexpr int kH = 700;

// Three times the poster in each direction, so the scan keeps reductions, not the picture, also on a
// screen of twice the density.
QImage Page(QColor colour) {
    return SolidImage(3 * kW, 3 * kH, colour);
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

// Holds the decoding of the templates at the given places of the scan until each is released. One left
// held lets go by itself after a while, so that a switch that waits for it fails a test, not hangs it.
class HeldDecodings {
public:
    explicit HeldDecodings(std::set<std::size_t> places) : state_(std::make_shared<State>()) {
        state_->held = std::move(places);
        TemplateReader::SetDecodeGate([state = state_](std::size_t place) {
            std::unique_lock lock(state->mutex);
            if (!state->freed.wait_for(lock, std::chrono::seconds(10), [&] { return !state->held.count(place); }))
                state->timedOut = true;
        });
    }
    ~HeldDecodings() {
        ReleaseAll();
        TemplateReader::SetDecodeGate({});
        QThreadPool::globalInstance()->waitForDone();
    }
    void Release(std::size_t place) {
        {
            std::lock_guard lock(state_->mutex);
            state_->held.erase(place);
        }
        state_->freed.notify_all();
    }
    void ReleaseAll() {
        {
            std::lock_guard lock(state_->mutex);
            state_->held.clear();
        }
        state_->freed.notify_all();
    }
    bool TimedOut() const {
        std::lock_guard lock(state_->mutex);
        return state_->timedOut;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable freed;
        std::set<std::size_t> held;
        bool timedOut = false;
    };
    std::shared_ptr<State> state_;
};

// Runs what workers handed to the window's thread for that long, or until `until` holds, but nothing
// else: no paint, which would take the backdrop away.
template <typename Until>
bool DeliverToWindowThread(Until until, int milliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
        if (until() || timer.elapsed() > milliseconds) return until();
        QThread::msleep(2);
    }
}

QRgb BackdropCentre(okienko& window) {
    const framework::PicturePtr backdrop = window.wzor().Backdrop();
    if (!backdrop) return 0;
    const QImage& image = backdrop->Image();
    return image.pixel(image.width() / 2, image.height() / 2);
}

// The template on show, once its decoding has ended and the window has been told.
bool WaitForTemplate(okienko& window) {
    const framework::PendingPicture entry = window.zestaw[std::size_t(window.AktualnyWzor())];
    const bool made = DeliverToWindowThread([&] { return entry.IsMade(); });
    DeliverToWindowThread([] { return false; }, 20);
    return made;
}

// A reduced picture whose reductions have the sizes and ratios of another's, all of one colour.
framework::ReducedPicture Planted(const framework::ReducedPicture& like, QColor colour) {
    std::vector<QImage> reductions;
    for (const framework::ReducedPicture::Packed& packed : like.PackedReductions()) {
        QImage image = SolidImage(packed.size.width(), packed.size.height(), colour);
        image.setDevicePixelRatio(packed.pixelRatio);
        reductions.push_back(image);
    }
    return framework::ReducedPicture(like.Width(), like.Height(), reductions);
}

const QList<QColor> kColours = {QColor(200, 40, 40), QColor(40, 160, 60), QColor(30, 60, 200), QColor(220, 200, 20)};

}  // namespace

class TemplateSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    // What the scan read is what each template shows until the next start, whatever happens to its file,
    // and its reduction is cached under the key of those bytes: here every file changes after it was read
    // and before it is decoded.
    void changesAfterTheScanChangeNothing() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QList<QByteArray> read;
        for (int n = 0; n < 4; ++n) {
            QVERIFY(WritePng(TemplateFile(home, n), n == 0 ? SolidImage(4, 4, kColours[0]) : Page(kColours[n])));
            read.append(ReadBytes(TemplateFile(home, n)));
        }
        std::shared_ptr<okienko> window;
        {
            HeldDecodings held({1, 2, 3});
            window = MakeWindow();
            QVERIFY(QFile::remove(TemplateFile(home, 1)));
            QVERIFY(WritePng(TemplateFile(home, 2), Page(Qt::black)));
            QVERIFY(QFile::resize(TemplateFile(home, 3), 100));
            QVERIFY(WritePng(TemplateFile(home, 0), SolidImage(4, 4, Qt::black)));
            held.ReleaseAll();
        }

        QCOMPARE(window->zestaw.size(), std::size_t(4));
        QCOMPARE(Centre(*window), kColours[0].rgb());
        for (int n = 1; n < 4; ++n) {
            window->prawo_wzor().RaiseMouseDown(0, 0);
            QCOMPARE(window->AktualnyWzor(), std::int64_t(n));
            QVERIFY(WaitForTemplate(*window));
            QCOMPARE(Centre(*window), kColours[n].rgb());
            const framework::ReducedPicturePtr cached =
                framework::ReductionCache::Find(framework::ContentKeyOf(read[n].toStdString()));
            QVERIFY(cached);
            QCOMPARE(cached->StandIn()->Image().pixel(10, 10), kColours[n].rgb());
        }
        QVERIFY(dialogs->messages.empty());

        // The next start sees the files as they are now: the scan ends where w1.png is missing.
        auto next = Start();
        QCOMPARE(next->zestaw.size(), std::size_t(1));
        QCOMPARE(Centre(*next), qRgb(0, 0, 0));
    }

    // A switch to a template still decoding returns at once, and its texts and settings come; the
    // template joins them when its decoding is done, unless another template is on show by then.
    void switchWaitsForNoDecoding() {
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        for (int n = 0; n < 4; ++n) QVERIFY(WritePng(TemplateFile(home, n), Page(kColours[n])));
        HeldDecodings held({1, 2, 3});
        auto window = MakeWindow();
        QCOMPARE(BackdropCentre(*window), kColours[0].rgb());
        window->TextLine(1).SetText("typed on template 0");

        window->prawo_wzor().RaiseMouseDown(0, 0);
        QCOMPARE(window->AktualnyWzor(), std::int64_t(1));
        QVERIFY(!window->zestaw[1].IsMade());  // the press did not wait for it
        QVERIFY(!window->wzor().Backdrop());
        window->AwaitLayout(std::chrono::minutes(1));  // read under the folder's lock, which waits for no decoding
        QCOMPARE(window->TextLine(1).Text(), std::string("Popraw tekst...."));
        QVERIFY(Centre(*window) != kColours[0].rgb() && Centre(*window) != kColours[1].rgb());

        held.Release(1);
        QVERIFY(DeliverToWindowThread([&] { return window->wzor().Backdrop() != nullptr; }));
        QCOMPARE(BackdropCentre(*window), kColours[1].rgb());
        QCOMPARE(Centre(*window), kColours[1].rgb());

        // A poster exported before its template is decoded has the template.
        window->prawo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(!window->zestaw[2].IsMade());
        std::thread later([&held] {
            QThread::msleep(300);
            held.Release(2);
        });
        window->gotowe().Push();
        later.join();
        const QStringList posters = QDir(home.Desktop()).entryList({"*.png"});
        QCOMPARE(posters.size(), 1);
        QCOMPARE(QImage(home.Desktop() + "/" + posters.first()).pixel(kW / 2, kH / 2), kColours[2].rgb());

        // On to template 3, still held, and back to 2 before 3 is done: 3 arrives late and is not shown.
        window->prawo_wzor().RaiseMouseDown(0, 0);
        QVERIFY(!window->wzor().Backdrop());
        window->lewo_wzor().RaiseMouseDown(0, 0);
        QCOMPARE(window->AktualnyWzor(), std::int64_t(2));
        QCOMPARE(BackdropCentre(*window), kColours[2].rgb());  // decoded already: at once
        held.Release(3);
        QVERIFY(DeliverToWindowThread([&] { return window->zestaw[3].IsMade(); }));
        DeliverToWindowThread([] { return false; }, 200);
        QCOMPARE(BackdropCentre(*window), kColours[2].rgb());
        QCOMPARE(Centre(*window), kColours[2].rgb());
        QVERIFY(!held.TimedOut());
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
        // One reduction for the export at 1:1 and, on a denser screen, one for the screen.
        const double ratio = framework::ScreenPixelRatio();
        QCOMPARE(kept->PackedReductions().size(), std::size_t(ratio == 1.0 ? 1 : 2));
        QCOMPARE(kept->PackedReductions()[0].size, QSize(494, 700));
        QVERIFY(kept->Covers(494, 700, {1.0, ratio}));
        const QImage fromKept = RenderPoster(*window);

        const framework::PendingPicture reduced = window->zestaw[0];
        window->zestaw[0] = framework::PendingPicture::Ready(std::make_shared<framework::Picture>(page));
        const QImage fromWhole = RenderPoster(*window);
        const int export_difference = MaxChannelDifference(fromKept, fromWhole);
        QVERIFY2(export_difference <= 1, qPrintable(QString::number(export_difference)));

        window->zestaw[0] = reduced;
        if (ratio != 1.0) return;  // the screen at other ratios: keptReductionsAtEveryPixelRatio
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
        framework::ReductionCache::Store(key, Planted(*first->zestaw[0].Get(), kColours[2]));
        QCOMPARE(Centre(*Start()), kColours[2].rgb());
        QCOMPARE(CacheEntries().size(), 1);
    }

    // An entry for those bytes that lacks a size the window draws at (made for another canvas or another
    // screen) is decoded anew and replaced.
    void entryLackingASizeIsNotServed_data() {
        QTest::addColumn<bool>("otherSize");
        QTest::newRow("another size") << true;
        QTest::newRow("another pixel ratio") << false;
    }

    void entryLackingASizeIsNotServed() {
        QFETCH(bool, otherSize);
        TempHome home;
        DialogsScope dialogs;
        QVERIFY(QDir().mkpath(home.SettingsFolder()));
        QVERIFY(WriteStoredPng(TemplateFile(home, 0), Page(kColours[0])));
        const framework::ReducedPicturePtr made = Start()->zestaw[0].Get();
        const framework::ReducedPicture::Packed& first = made->PackedReductions()[0];
        QImage lacking = SolidImage(otherSize ? first.size.width() / 2 : first.size.width() * 3,
                                    otherSize ? first.size.height() / 2 : first.size.height() * 3, kColours[2]);
        lacking.setDevicePixelRatio(otherSize ? 1.0 : 3.0);
        const framework::ContentKey key = framework::ContentKeyOf(ReadBytes(TemplateFile(home, 0)).toStdString());
        framework::ReductionCache::Store(key, framework::ReducedPicture(made->Width(), made->Height(), {lacking}));

        QCOMPARE(Centre(*Start()), kColours[0].rgb());
        const framework::ReducedPicturePtr stored = framework::ReductionCache::Find(key);
        QVERIFY(stored);
        QCOMPARE(stored->PackedReductions().size(), made->PackedReductions().size());
        QCOMPARE(stored->PackedReductions()[0].size, first.size);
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
        QCOMPARE(window->zestaw[0].Get()->PackedReductions().size(), std::size_t(framework::ScreenPixelRatio() == 1.0 ? 1 : 2));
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

    // The cache keeps to its bound, dropping the entries used longest ago: a look-up that finds an entry
    // counts as a use.
    void cacheKeepsToItsBound() {
        TempHome home;
        QByteArray noise(64 * 1024, Qt::Uninitialized);  // packed bytes that stay their size
        for (qsizetype i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 24);
        const std::int64_t formerBound = framework::ReductionCache::MaxBytes();
        const auto entryPath = [](const framework::ContentKey& key) {
            return framework::ReductionCache::Folder() + "/" + QString::fromStdString(key.Name()) + ".reductions";
        };
        // Stored an hour ago, a minute apart, oldest first.
        std::vector<framework::ContentKey> keys;
        for (int n = 0; n < 14; ++n) {
            keys.push_back(framework::ContentKeyOf("entry " + std::to_string(n)));
            framework::ReductionCache::Store(keys.back(), framework::ReducedPicture(2 * kW, 2 * kH, {{QSize(kW, kH), 1.0, noise}}));
            QFile stored(entryPath(keys.back()));
            QVERIFY(stored.open(QIODevice::ReadOnly));
            QVERIFY(stored.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60 * (n - 60)), QFileDevice::FileModificationTime));
        }
        QVERIFY(framework::ReductionCache::Find(keys[0]));  // the oldest, used now

        framework::ReductionCache::SetMaxBytes(10 * noise.size());
        keys.push_back(framework::ContentKeyOf("one more"));
        framework::ReductionCache::Store(keys.back(), framework::ReducedPicture(2 * kW, 2 * kH, {{QSize(kW, kH), 1.0, noise}}));
        framework::ReductionCache::SetMaxBytes(formerBound);
        qint64 total = 0;
        for (const QFileInfo& info : QDir(framework::ReductionCache::Folder()).entryInfoList(QDir::Files)) total += info.size();
        QVERIFY(total <= 10 * noise.size());
        QVERIFY(CacheEntries().size() >= 8);
        QVERIFY(QFile::exists(entryPath(keys[0])));
        QVERIFY(QFile::exists(entryPath(keys.back())));
        QVERIFY(QFile::exists(entryPath(keys[13])));
        QVERIFY(!QFile::exists(entryPath(keys[1])));
    }

    // A pixel ratio no reduction was made for draws the smallest reduction that is at least as large as
    // needed, else the largest: each reduction here has a colour of its own.
    void standInIsTheNearestLargerReduction_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("drawn");
        QTest::newRow("1.25: the one for 2") << 1.25 << 1;
        QTest::newRow("1.5: the one for 2") << 1.5 << 1;
        QTest::newRow("2.5: the one for 3") << 2.5 << 2;
        QTest::newRow("4: none large enough, the largest") << 4.0 << 2;
        QTest::newRow("2: its own") << 2.0 << 1;
    }

    void standInIsTheNearestLargerReduction() {
        QFETCH(double, ratio);
        QFETCH(int, drawn);
        std::vector<QImage> reductions;
        for (int n = 0; n < 3; ++n) {
            const double made = n + 1.0;
            const QSize size = framework::DrawnPixelSize(4 * kW, 4 * kH, kW, kH, made);
            QImage image = SolidImage(size.width(), size.height(), kColours[n]);
            image.setDevicePixelRatio(made);
            reductions.push_back(image);
        }
        const framework::ReducedPicture kept(4 * kW, 4 * kH, {reductions[2], reductions[0], reductions[1]});
        QImage surface(int(kW * ratio), int(kH * ratio), QImage::Format_ARGB32_Premultiplied);
        surface.fill(Qt::transparent);
        surface.setDevicePixelRatio(ratio);
        {
            QPainter painter(&surface);
            framework::Graphics g(painter);
            g.DrawPicture(kept, 0, 0, kW, kH, 0, 0, 4 * kW, 4 * kH);
        }
        QCOMPARE(surface.pixel(surface.width() / 2, surface.height() / 2), kColours[drawn].rgb());
    }
};

QTEST_MAIN(TemplateSnapshotTest)
#include "tst_template_snapshot.moc"
