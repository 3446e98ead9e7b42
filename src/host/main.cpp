#include <string_view>

#include "host/application.hpp"

// The one option is "--hidden" (start in the tray only, as the login autostart entry does);
// every other argument is ignored.
int main(int argc, char** argv) {
    quillhaven::host::StartOptions options;
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--hidden") options.hidden = true;
    return quillhaven::host::runApplication(options);
}
