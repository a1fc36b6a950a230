/*
 * Hands out steps under one lock, so indexes follow the order of names; errands are only filled in
 * here, for the caller to act on once the lock is released.
 */
#include "cli/step_queue.h"

#include <utility>

#include "sources/open_source.h"

namespace talmo {

bool StepQueue::take(ArchiveName& item, std::size_t& index, StepErrands& errands) {
    errands.readAhead.clear();
    errands.look.clear();
    const std::lock_guard guard(lock);
    if (ahead.empty() && !takeAhead()) {
        return false;
    }
    ordered.waitForRoom(next);
    item = std::move(ahead.front());
    ahead.pop_front();
    index = next++;
    if (!cold.load()) {
        if (index % LOOK_EVERY == 0) {
            errands.look = nameTriedFirst(item);
        }
        return true;
    }
    // Only steps queued by this call become errands, so none is listed twice; with 4 threads the
    // queue fills to 32.
    while (ahead.size() < readAhead && takeAhead()) {
        std::string name = nameTriedFirst(ahead.back());
        if (!name.empty()) {
            errands.readAhead.push_back(std::move(name));
        }
    }
    return true;
}

bool StepQueue::takeAhead() {
    ArchiveName item;
    // After names first runs out, ended keeps it from being asked again.
    if (ended || !names.next(item)) {
        ended = true;
        return false;
    }
    ahead.push_back(std::move(item));
    return true;
}

}  // namespace talmo
