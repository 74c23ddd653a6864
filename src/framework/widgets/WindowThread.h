#pragma once

#include <functional>
#include <memory>

namespace framework {

// Hands the action to the window's thread (the application's main thread): it runs there from the event
// loop, after what that thread is doing now, and actions handed over from one thread run in the order they
// were handed over. Callable from any thread. A failure that leaves the action gets the last-resort
// handling, as in any event handler. Without an application object the action is dropped.
void RunOnWindowThread(std::function<void()> action);

// Kept by an object of the window's thread that starts work reporting back to it later: a report guarded by
// it is dropped once the object is gone. Guard and run the reports on the window's thread only.
class Lifetime {
public:
    std::function<void()> Guard(std::function<void()> action) const;

private:
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace framework
