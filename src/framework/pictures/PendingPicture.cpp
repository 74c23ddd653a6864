/*
 * Makes each picture at most once, on whichever thread claims it first: a pool worker, or a reader
 * in Get(). State is shared by every copy of a PendingPicture and moves only forward, Waiting to
 * Running to Done, under its mutex. Readers either wait on the condition variable for Done or
 * register a callback that runs when the making ends. Deferred pictures sit in a global list until
 * StartDeferred() hands them all to the pool at once.
 */
#include "framework/pictures/PendingPicture.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace framework {

struct PendingPicture::State {
    enum class Stage { Waiting, Running, Done };
    std::mutex mutex;
    std::condition_variable done;
    // Only Run() moves a made picture from Waiting; Ready() creates it already Done, with no
    // function to run.
    Stage stage = Stage::Waiting;
    PendingPicture::Make make;
    ReducedPicturePtr picture;
    std::vector<std::function<void()>> whenMade;

    // Makes the picture unless someone else already is; true when this call made it.
    bool Run() {
        PendingPicture::Make work;
        {
            std::lock_guard lock(mutex);
            // A second claimant (Get() racing a worker, or the extra pool tasks that WaitMade()
            // and WhenMade() can queue) finds Running or Done and returns false, so the function
            // runs once.
            if (stage != Stage::Waiting) return false;
            stage = Stage::Running;
            work = std::move(make);
        }
        ReducedPicturePtr made;
        try {
            made = work();
        } catch (...) {
            // Out of memory, or anything a decoder raises: the entry is no picture and everyone goes on.
            made = nullptr;
        }
        work = nullptr;  // what it held (a file's bytes) goes now, not with the last reader
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(mutex);
            picture = std::move(made);
            stage = Stage::Done;
            // The callbacks are taken out under the lock but called after it is released, so a
            // callback may call IsMade() or IfMade() on this same picture without blocking on this
            // mutex; each callback is called once.
            waiting.swap(whenMade);
        }
        // Notified only after Done is set, so every waiter's predicate holds when it wakes.
        done.notify_all();
        for (const auto& call : waiting) Call(call);
        return true;
    }

    static void Call(const std::function<void()>& call) {
        try {
            call();
        } catch (...) {
            // The caller keeps its own failures; the making is done either way.
        }
    }
};

namespace {

using State = PendingPicture::State;

// The application's pool, leaving one core to the user interface.
QThreadPool& Pool() {
    static QThreadPool* const pool = [] {
        QThreadPool* global = QThreadPool::globalInstance();
        // With 8 ideal threads the pool gets 7 workers; with 1 it still gets 1.
        global->setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return global;
    }();
    return *pool;
}

void StartOnPool(const std::shared_ptr<State>& state) {
    Pool().start([state] { state->Run(); });
}

std::mutex deferredMutex;
// Weak pointers: a deferred picture that every holder dropped before StartDeferred() is simply
// skipped, never made.
std::deque<std::weak_ptr<State>> deferred;

std::shared_ptr<State> NewState(PendingPicture::Make make) {
    auto state = std::make_shared<State>();
    state->make = std::move(make);
    return state;
}

}  // namespace

void RunOnWorker(std::function<void()> work) {
    Pool().start([work = std::move(work)] {
        try {
            work();
        } catch (...) {
            // Nothing may leave a worker; the work keeps its own failures.
        }
    });
}

PendingPicture PendingPicture::Ready(PicturePtr picture) {
    return Ready(ReducedPicture::Whole(std::move(picture)));
}

PendingPicture PendingPicture::Ready(ReducedPicturePtr picture) {
    PendingPicture pending;
    pending.state_ = std::make_shared<State>();
    pending.state_->stage = State::Stage::Done;
    pending.state_->picture = std::move(picture);
    return pending;
}

PendingPicture PendingPicture::Deferred(Make make) {
    PendingPicture pending;
    pending.state_ = NewState(std::move(make));
    std::lock_guard lock(deferredMutex);
    deferred.push_back(pending.state_);
    return pending;
}

PendingPicture PendingPicture::Unstarted(Make make) {
    PendingPicture pending;
    pending.state_ = NewState(std::move(make));
    return pending;
}

namespace {

// Someone is waiting for this picture, or will be: it goes before work that is only looking ahead.
constexpr int kAhead = 1;

void StartAhead(const std::shared_ptr<State>& state) {
    Pool().start([state] { state->Run(); }, kAhead);
}

}  // namespace

void PendingPicture::Start(std::function<void()> then) const {
    Pool().start(
        [state = state_, then = std::move(then)] {
            // An empty PendingPicture still runs `then` on the worker.
            if (state) state->Run();
            try {
                if (then) then();
            } catch (...) {
                // Nothing may leave a worker.
            }
        },
        kAhead);
}

PendingPicture PendingPicture::Started(Make make) {
    PendingPicture pending;
    pending.state_ = NewState(std::move(make));
    StartOnPool(pending.state_);
    return pending;
}

void PendingPicture::StartDeferred() {
    std::deque<std::weak_ptr<State>> started;
    {
        std::lock_guard lock(deferredMutex);
        started.swap(deferred);
    }
    // The list was emptied under the lock, so pictures deferred while these start wait for the
    // next StartDeferred() call.
    for (const auto& weak : started)
        if (auto state = weak.lock()) StartOnPool(state);
}

ReducedPicturePtr PendingPicture::Get() const {
    if (!state_) return nullptr;
    // True means this thread made it and stage is Done, so the picture is returned without
    // waiting.
    if (state_->Run()) return state_->picture;
    std::unique_lock lock(state_->mutex);
    state_->done.wait(lock, [this] { return state_->stage == State::Stage::Done; });
    return state_->picture;
}

ReducedPicturePtr PendingPicture::WaitMade() const {
    if (!state_) return nullptr;
    std::unique_lock lock(state_->mutex);
    // The task is queued while the lock is held; its Run() blocks on the mutex until wait()
    // releases it. Two callers that both see Waiting each queue a task, and the later one's Run()
    // returns false.
    if (state_->stage == State::Stage::Waiting) StartAhead(state_);
    state_->done.wait(lock, [this] { return state_->stage == State::Stage::Done; });
    return state_->picture;
}

bool PendingPicture::IsMade() const {
    // An empty PendingPicture counts as made, with no picture.
    if (!state_) return true;
    std::lock_guard lock(state_->mutex);
    return state_->stage == State::Stage::Done;
}

ReducedPicturePtr PendingPicture::IfMade() const {
    if (!state_) return nullptr;
    std::lock_guard lock(state_->mutex);
    return state_->stage == State::Stage::Done ? state_->picture : nullptr;
}

void PendingPicture::WhenMade(std::function<void()> done) const {
    if (!done) return;
    bool made = true, unstarted = false;
    if (state_) {
        std::lock_guard lock(state_->mutex);
        if (state_->stage != State::Stage::Done) {
            made = false;
            unstarted = state_->stage == State::Stage::Waiting;
            state_->whenMade.push_back(std::move(done));
        }
    }
    // Already made, or no state: called here, after the lock is released.
    if (made) State::Call(done);
    if (unstarted) StartAhead(state_);
}

}  // namespace framework
