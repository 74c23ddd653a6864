// Any bytes through the picture decoder: no picture or a picture, never a crash, a throw, a leak of the
// allocation limit (libFuzzer's own memory limit catches a decoder that reserves too much) or a decode that
// takes seconds (the run's timeout makes it a finding).
//
// The decoders proper (libpng and the JPEG library) are system libraries without coverage
// instrumentation, so libFuzzer sees only our own code work. What they did is made visible through extra
// counters instead: the kind of header, its orientation and scan count, the refusal, and the size and
// opacity of what came out, so that an input that makes a decoder do something new is kept.
#include "framework/pictures/Picture.h"
#include "framework/pictures/PictureHeader.h"

#include <QBuffer>
#include <QGuiApplication>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace {

enum Slot { kKind = 0, kOrientation = 8, kScans = 24, kRefusal = 40, kWidth = 48, kHeight = 88, kOpaque = 128, kEnd = 136 };

__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t decoderCounters[kEnd];

void Count(int slot, std::uint64_t value, int width) {
    decoderCounters[slot + static_cast<int>(std::min<std::uint64_t>(value, width - 1))] = 1;
}

int Log2(std::int64_t value) {
    return value <= 0 ? 0 : std::bit_width(static_cast<std::uint64_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(*argc, *argv);  // kept to the very end
    // Every bad input makes the readers complain; millions of warnings would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const framework::DecodedPicture decoded = framework::Picture::Decode(bytes);
    const framework::PicturePtr& picture = decoded.picture;
    if (picture && (picture->Width() <= 0 || picture->Height() <= 0 ||
                    picture->Image().format() != QImage::Format_ARGB32_Premultiplied))
        std::abort();
    if ((picture != nullptr) != (decoded.refusal == framework::PictureRefusal::None)) std::abort();

    QByteArray copy = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    const framework::PictureHeader header = framework::InspectPictureHeader(buffer);
    Count(kKind, static_cast<int>(header.kind), 8);
    Count(kOrientation, header.orientation, 16);
    Count(kScans, Log2(header.scans), 16);
    Count(kRefusal, static_cast<int>(decoded.refusal), 8);
    if (picture) {
        Count(kWidth, Log2(picture->Width()), 40);
        Count(kHeight, Log2(picture->Height()), 40);
        Count(kOpaque, picture->Image().pixelColor(0, 0).alpha() == 255, 8);
        // A decoded picture is the size its header was judged by.
        if (picture->Width() != header.width || picture->Height() != header.height) std::abort();
    }
    return 0;
}
