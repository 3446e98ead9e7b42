#pragma once
// Text from the network is shown as text: it must not change how its neighbours are drawn.

#include <string>
#include <string_view>

namespace quillhaven {

// The text without the bidirectional embedding, override and isolate controls (U+202A–U+202E,
// U+2066–U+2069). Such a control in a sender name or a file name would reorder what follows it
// ("invoice\u202Efdp.exe" drawn as "invoiceexe.pdf"); right-to-left letters keep their natural
// direction without them.
std::string withoutBidiControls(std::string_view text);

}  // namespace quillhaven
