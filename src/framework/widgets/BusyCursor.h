#pragma once

namespace framework {

// The busy cursor over the whole application for as long as the object lives; several nest. Make and end
// it on the window's thread.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // How many are shown now (for tests).
    static int Shown();

private:
    bool shown_ = false;
};

}  // namespace framework
