#pragma once

namespace kdx {

// Ends the process with `code` once the window has closed: the standard streams are flushed, and
// then nothing else runs. A detached worker or the catalog-fetch thread may still be running, and
// returning from the entry would destroy libraries and statics under it; an interrupted
// transaction leaves its journal, which the next start offers to roll back.
[[noreturn]] void end_process(int code);

}  // namespace kdx
