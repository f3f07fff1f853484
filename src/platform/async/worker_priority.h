#pragma once

namespace tesk {

// Worker threads started from now on keep the process's own priority instead of
// kWorkerNiceness (worker_pool.h). For command-line tools, which have no UI thread to
// give way to: there a lowered worker only loses its processor to the other programs
// of a busy machine, and the tool's run takes as much longer.
void keepWorkersAtProcessPriority();

} // namespace tesk
