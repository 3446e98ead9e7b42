#include "host/application.hpp"

// Command-line arguments are deliberately ignored: there are no options.
int main() { return quillhaven::host::runApplication(); }
