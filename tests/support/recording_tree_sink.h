// A directory tree sink that writes down what the walk hands on.
#pragma once

#include <string>
#include <vector>

#include "platform/directory_tree.h"

namespace talmo::testing {

// Files by their paths and failures as "unreadable PATH: REASON", in one sequence.
class RecordingTreeSink : public DirectoryTreeSink {
  public:
    void file(const std::string& path) override { events.push_back(path); }
    void unreadable(const std::string& path, const std::string& reason) override {
        events.push_back("unreadable " + path + ": " + reason);
    }

    std::vector<std::string> events;
};

// What the walk of the tree at root hands on, walked to its end.
inline std::vector<std::string> walkRecording(const std::string& root) {
    RecordingTreeSink sink;
    DirectoryTreeWalk walk(root);
    while (walk.step(sink)) {
    }
    return sink.events;
}

}  // namespace talmo::testing
