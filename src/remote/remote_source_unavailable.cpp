// A build without libcurl: every remote archive is refused, with the reason.
#include "remote/remote_source.h"

namespace talmo {

bool remoteArchivesAvailable() {
    return false;
}

RemoteOpening openRemoteArchive(const std::string&, const RemoteOptions&) {
    return {nullptr, "remote archives are not available in this build"};
}

}  // namespace talmo
