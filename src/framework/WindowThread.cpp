#include "framework/WindowThread.h"

#include "framework/Application.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>

namespace framework {

void RunOnWindowThread(std::function<void()> work) {
    // A failure that leaves the work gets the last-resort handling, as one leaving an event handler does.
    QMetaObject::invokeMethod(qApp, [work = std::move(work)] { InvokeHandler(work); }, Qt::QueuedConnection);
}

ToWindowThread WindowThreadOf(const Window& window) {
    // Looked at only on the window's thread, where the window is destroyed too.
    const QPointer<QMainWindow> frame(window.Frame());
    return [frame](std::function<void()> work) {
        RunOnWindowThread([frame, work = std::move(work)] {
            if (frame) work();
        });
    };
}

}  // namespace framework
