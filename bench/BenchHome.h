#pragma once

// A home folder of the benchmark's own, beside its executable (so on the disk the build is on, not in a
// memory-backed /tmp): HOME points at it and the XDG folders follow, for the life of the object.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace bench {

class BenchHome {
public:
    // `name` tells the folder apart: "<name>-home-XXXXXX".
    explicit BenchHome(const char* name)
        : home_(QCoreApplication::applicationDirPath() + "/" + name + "-home-XXXXXX") {
        if (!home_.isValid()) return;
        qputenv("HOME", home_.path().toUtf8());
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR", "XDG_DESKTOP_DIR"}) qunsetenv(variable);
        // Made private (0700), as Qt wants its runtime folder.
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }

    // False (after saying so) when the folder could not be made.
    bool Valid() const {
        if (!home_.isValid()) std::fprintf(stderr, "No folder for the settings beside the benchmark.\n");
        return home_.isValid();
    }
    QString Path() const { return home_.path(); }

private:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
};

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench
