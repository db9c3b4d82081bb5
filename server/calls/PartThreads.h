// The kept threads that write and deflate the parts of big replies. A thread made for each part
// started with a cold cache and a fresh deflate state (about 256 KiB allocated and cleared), which
// on a reply of a few parts cost more than the writing. Parts never wait for one another, so all
// replies share the threads.
#pragma once

#include "net/CallThreads.h"

#include <functional>

namespace appserver::calls {

CallThreads &PartThreads();

// Runs work(0) .. work(count - 1), the first on the calling thread and the others on the part
// threads, and returns when all are done; a failure of any is thrown here once all are done.
void RunParts(int count, const std::function<void(int)> &work);

} // namespace appserver::calls
