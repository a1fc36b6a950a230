#include "support/info_zip.h"

#include <cstdlib>

#include "platform/platform.h"
#include "support/run_binary.h"

namespace talmo::testing {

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
    for (const auto& [name, bytes] : members) {
        directory.write("members/" + name, bytes);
        args.push_back(name);
    }
    RunOptions options;
    options.directory = directory.file("members");
    const RunResult result = runProgramCapturing(zip, args, options);
    return result.status == 0 ? directory.file(archive) : std::string();
}

}  // namespace talmo::testing
