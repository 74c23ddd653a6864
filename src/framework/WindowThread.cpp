/*
 * Hands work to the application's thread through its queued event loop, and can drop it once a
 * window or a Lifetime owner is gone.
 */
#include "framework/WindowThread.h"

#include "framework/Application.h"
#include "framework/Window.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace framework {

void RunOnWindowThread(std::function<void()> action) {
    QCoreApplication* const app = QCoreApplication::instance();
    // Without an application the action is dropped.
    if (!app) return;
    QMetaObject::invokeMethod(app, [action = std::move(action)] { InvokeHandler(action); }, Qt::QueuedConnection);
}

bool OnWindowThread() {
    const QCoreApplication* const app = QCoreApplication::instance();
    // Without an application any thread counts as the window thread.
    return !app || QThread::currentThread() == app->thread();
}

ToWindowThread WindowThreadOf(const Window& window) {
    // Looked at only on the window's thread, where the window is destroyed too.
    const QPointer<QMainWindow> frame(window.Frame());
    return [frame](std::function<void()> work) {
        RunOnWindowThread([frame, work = std::move(work)] {
            // The QPointer turns null once the frame is destroyed, so the work is skipped then.
            if (frame) work();
        });
    };
}

std::function<void()> Lifetime::Guard(std::function<void()> action) const {
    return [alive = std::weak_ptr<char>(alive_), action = std::move(action)] {
        // Runs only while alive_ is still owned.
        if (alive.lock()) action();
    };
}

}  // namespace framework
