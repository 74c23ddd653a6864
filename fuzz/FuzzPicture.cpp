// Any bytes through the picture decoder: no picture or a picture, never a crash, a throw or a leak of the
// allocation limit (libFuzzer's own memory limit catches a decoder that reserves too much).
#include "framework/Picture.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(*argc, *argv);  // kept to the very end
    // Every bad input makes the readers complain; millions of warnings would only slow the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = framework::Picture::FromData(std::string_view(reinterpret_cast<const char*>(data), size));
    if (picture && (picture->Width() <= 0 || picture->Height() <= 0 ||
                    picture->Image().format() != QImage::Format_ARGB32_Premultiplied))
        std::abort();
    return 0;
}
