/*
 * Hands the run's steps to workers one at a time under one lock: a worker's findings go to the
 * policy first, then a name leaves the deque, then the deque is refilled.
 */
#include "threads/step_queue.h"

#include <utility>

#include "sources/open_source.h"

namespace talmo {

bool StepQueue::take(ArchiveName& item, std::size_t& index, StepErrands& errands) {
    errands.readAhead.clear();
    errands.look.clear();
    const std::lock_guard guard(lock);
    policy.take(errands.found);
    // Reset so that a worker reusing its errands does not report the same findings twice.
    errands.found = {};
    if (ahead.empty() && !takeAhead()) {
        return false;
    }
    ordered.waitForRoom(next);
    item = std::move(ahead.front());
    ahead.pop_front();
    index = next++;
    errands.firstRemote = item.kind == ArchiveName::Kind::remote && !remoteMet;
    remoteMet = remoteMet || errands.firstRemote;
    if (policy.looksAt(index)) {
        errands.look = nameTriedFirst(item);
    }
    // Names are offered as they join the deque here, so later takes do not repeat them.
    while (ahead.size() < policy.namesToHoldAhead() && takeAhead()) {
        std::string name = nameTriedFirst(ahead.back());
        if (!name.empty()) {
            errands.readAhead.push_back(std::move(name));
        }
    }
    return true;
}

bool StepQueue::takeAhead() {
    ArchiveName item;
    if (ended || !names.next(item)) {
        ended = true;
        return false;
    }
    ahead.push_back(std::move(item));
    if (progress != nullptr) {
        ++progress->known;
    }
    return true;
}

}  // namespace talmo
