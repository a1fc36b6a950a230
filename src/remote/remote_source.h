// Archives on HTTP(S) servers, read by byte ranges: the tail first, then only what the walk
// asks for, many ranges of a request in flight at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/byte_source.h"

namespace talmo {

// How remote archives are reached, as the environment says for curl.
struct RemoteOptions {
    std::string caBundle;  // CURL_CA_BUNDLE or SSL_CERT_FILE: the certificates to trust
    std::string caPath;    // SSL_CERT_DIR: a directory of them
    std::atomic<std::uint64_t>* fetched = nullptr;  // counts the bytes of every answer, if set
};

// A remote archive opened, or why it could not be.
struct RemoteOpening {
    std::unique_ptr<ByteSource> source;
    std::string problem;  // "cannot open (HTTP 404)" and the like, when source is null
};

// Whether this build reads remote archives (it was built with libcurl).
bool remoteArchivesAvailable();

// Opens the archive at url (http:// or https://) with one request for its tail, which gives
// its size; the bytes are read by later requests as the walk asks for them.
RemoteOpening openRemoteArchive(const std::string& url, const RemoteOptions& options);

}  // namespace talmo
