#pragma once

#include <functional>

namespace framework {

class Window;

// Runs the work on the window's thread, from its event loop, after what is already waiting there. Safe
// to call from any thread. A failure that leaves it is handled as one leaving an event handler.
void RunOnWindowThread(std::function<void()> work);

// A way back to that window's thread for work done on a worker: made on the window's thread, called from
// any. The work runs as RunOnWindowThread runs it, and not at all once the window is gone.
using ToWindowThread = std::function<void(std::function<void()>)>;
ToWindowThread WindowThreadOf(const Window& window);

}  // namespace framework
