// The scan of the user's templates: files are read ahead of their decoding, up to a limit on the bytes
// held, so a start waits for no decoding but the first template's, and memory stays bounded.
#include "poster_editor/TemplateReading.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

constexpr int kFiles = 6;
constexpr int kFileBytes = 10000;

QColor FileColour(int n) {
    return QColor(30 * n, 200 - 20 * n, 90);
}

// A decoder that holds every decoding until it is let go, and notes which ran and how many at once. The
// files are not pictures: their first byte names the colour.
struct HeldDecoder {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::set<int> started;
    int running = 0;
    int mostAtOnce = 0;

    TemplateReader::Decode Decode() {
        return [this](std::string_view bytes) {
            const int n = static_cast<unsigned char>(bytes.at(0));
            std::unique_lock lock(mutex);
            started.insert(n);
            mostAtOnce = std::max(mostAtOnce, ++running);
            opened.wait(lock, [this] { return open; });
            --running;
            return std::make_shared<framework::Picture>(SolidImage(4, 4, FileColour(n)));
        };
    }
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    std::set<int> Started() {
        std::lock_guard lock(mutex);
        return started;
    }
};

// The scan on a thread of its own, as the window runs it; ends with every decoding let go.
struct Scan {
    HeldDecoder decoder;
    TemplateReader reader;
    std::vector<framework::PendingPicture> entries;
    std::atomic<bool> done{false};
    std::thread thread;

    Scan(const std::vector<framework::FolderItem>& files, std::int64_t heldBytes, int decodesAtOnce)
        : reader({495, 700, 495}, {1.0}, {1 << 20, heldBytes, decodesAtOnce}, decoder.Decode()) {
        reader.LookUp(files);
        thread = std::thread([this, count = files.size()] {
            for (std::size_t n = 0; n < count; ++n) entries.push_back(reader.ReadNext());
            done = true;
        });
    }
    ~Scan() {
        decoder.Open();
        thread.join();
        QThreadPool::globalInstance()->waitForDone();
    }
};

}  // namespace

class TemplateReadingTest : public QObject {
    Q_OBJECT
private slots:
    void readAheadOfDecodingUpToTheLimit_data() {
        QTest::addColumn<std::int64_t>("limit");
        QTest::addColumn<int>("filesHeld");  // with every decoding held up
        QTest::newRow("every file fits") << std::int64_t(kFiles * kFileBytes) << kFiles;
        QTest::newRow("two and a half files") << std::int64_t(5 * kFileBytes / 2) << 2;
        QTest::newRow("less than one file: read alone") << std::int64_t(kFileBytes / 2) << 1;
    }

    // While no decoding finishes, the scan reads what fits under the limit and no more; when every file
    // fits, it ends without waiting for any decoding. Template 0 decodes at once, the others no more than
    // two at a time. Once the decodings go on, every entry is its own file's, in order.
    void readAheadOfDecodingUpToTheLimit() {
        QFETCH(std::int64_t, limit);
        QFETCH(int, filesHeld);
        TempHome home;
        std::vector<framework::FolderItem> files;
        for (int n = 0; n < kFiles; ++n) {
            const QString path = home.Path() + QString("/w%1.png").arg(n);
            QVERIFY(WriteBytes(path, QByteArray(1, char(n)) + QByteArray(kFileBytes - 1, char('a' + n))));
            files.emplace_back(path.toStdString());
        }

        Scan scan(files, limit, 2);
        QTRY_COMPARE(scan.reader.HeldBytes(), std::int64_t(filesHeld) * kFileBytes);
        if (filesHeld == kFiles) {
            QTRY_VERIFY(scan.done);
            QTRY_COMPARE(scan.decoder.Started().size(), std::size_t(3));
        } else {
            QTRY_VERIFY(!scan.decoder.Started().empty());
        }
        QTest::qWait(50);  // nothing more may happen while the decodings are held up
        QCOMPARE(scan.done.load(), filesHeld == kFiles);
        QCOMPARE(scan.reader.HeldBytes(), std::int64_t(filesHeld) * kFileBytes);
        QVERIFY(scan.decoder.Started().size() <= 3);
        if (filesHeld == kFiles) QVERIFY(scan.decoder.Started().count(0));

        scan.decoder.Open();
        QTRY_VERIFY(scan.done);
        QCOMPARE(scan.entries.size(), std::size_t(kFiles));
        for (int n = 0; n < kFiles; ++n) {
            const framework::ReducedPicturePtr picture = scan.entries[n].Get();
            QVERIFY(picture);
            QCOMPARE(picture->StandIn()->Image().pixelColor(1, 1), FileColour(n));
        }
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(scan.reader.HeldBytes(), std::int64_t(0));
        QVERIFY(scan.decoder.mostAtOnce <= 3);
    }
};

QTEST_MAIN(TemplateReadingTest)
#include "tst_template_reading.moc"
