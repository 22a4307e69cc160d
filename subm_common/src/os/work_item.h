#pragma once

namespace os {

using WorkItemFunction = void (*)(void* context);

// Queues function(context) on the process's worker thread, which runs items one at a time in queue order
// and may take long ones. True when queued. At process exit the worker finishes the item in hand and
// drops the ones that have not begun.
bool QueueWorkItem(WorkItemFunction function, void* context);

} // namespace os
