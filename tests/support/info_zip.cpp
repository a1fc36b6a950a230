/*
 * Builds archives by running the zip program found on PATH, and reads directories back into maps
 * that tests can compare whole. The maps are ordered by name, so the unspecified order in which a
 * directory is iterated does not show in the result.
 */
#include "support/info_zip.h"

#include <cstdlib>
#include <filesystem>

#include "platform/platform.h"
#include "support/run_binary.h"

namespace talmo::testing {

std::string adapterScript() {
    return std::string(TALMO_SOURCE_DIR) + "/contrib/pkunzip.exe";
}

std::string programOnTestPath(const std::string& name) {
    return findProgramOnPath(name, std::getenv("PATH"));
}

std::string zipMembers(const TempDir& directory, const std::string& archive,
                       const MemberFiles& members) {
    const std::string zip = programOnTestPath("zip");
    if (zip.empty()) {
        return {};
    }
    // -nw: the names are files, not wildcard patterns; "--": none of them is an option.
    std::vector<std::string> args = {"-q", "-nw", directory.file(archive), "--"};
    // The arguments follow the order of members, which sets the order in the archive. Each file
    // has to be on disk before zip starts.
    for (const auto& [name, bytes] : members) {
        directory.write("members/" + name, bytes);
        args.push_back(name);
    }
    RunOptions options;
    // zip runs inside "members", so a name such as "docs/a.txt" is stored without the directories
    // above it.
    options.directory = directory.file("members");
    const RunResult result = runProgramCapturing(zip, args, options);
    return result.status == 0 ? directory.file(archive) : std::string();
}

std::map<std::string, std::string> filesIn(const std::string& directory) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(directory)) {
        files[item.path().filename().string()] = readFile(item.path().string());
    }
    return files;
}

std::map<std::string, std::string> treeBelow(const std::string& directory) {
    std::map<std::string, std::string> tree;
    for (const auto& item : std::filesystem::recursive_directory_iterator(directory)) {
        // The generic form separates with "/" on Windows too, so expected trees read the same on
        // each platform.
        const std::string path = item.path().lexically_relative(directory).generic_string();
        if (item.is_directory()) {
            // The trailing "/" keeps an empty directory, "docs/", apart from an empty file,
            // "docs".
            tree[path + "/"] = "";
        } else {
            tree[path] = readFile(item.path().string());
        }
    }
    return tree;
}

}  // namespace talmo::testing
