#pragma once
// Pins what a test binary must not take from the machine it runs on: locale, time zone, the
// GSettings backend, the accessibility bridge, and the per-user folders (private temporary ones,
// so the session store of one run never meets another's). Create one at the top of main().

#include <string>

namespace quillhaven::testing {

class PinnedEnvironment {
public:
    explicit PinnedEnvironment(const char* name, const char* timeZone = "Africa/Dar_es_Salaam");
    ~PinnedEnvironment();  // removes the temporary folders
    PinnedEnvironment(const PinnedEnvironment&) = delete;
    PinnedEnvironment& operator=(const PinnedEnvironment&) = delete;

    const std::string& home() const { return home_; }

private:
    std::string home_;
};

}  // namespace quillhaven::testing
