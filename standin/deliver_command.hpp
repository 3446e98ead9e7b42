#pragma once

namespace quillhaven::standin {

// `quillhaven-standin deliver ...`: hands one message to a running stand-in through its
// loopback delivery control, as if it had arrived from outside.
int runDeliverCommand(int argc, char** argv);

}  // namespace quillhaven::standin
