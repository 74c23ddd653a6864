// The editor's own start-up, with the first-frame probe linked in.
#include "shell/Startup.h"

int main(int argc, char** argv) {
    return GlimbardMain(argc, argv);
}
