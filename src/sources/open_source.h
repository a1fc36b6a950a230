// The one place an archive of a run is opened: whatever kind of source it is, the search gets
// its bytes and their length through openSource, and the read-ahead of a threaded run asks
// readAheadOf about the same name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "archive/byte_source.h"
#include "remote/remote_source.h"
#include "sources/archive_name.h"

namespace talmo {

// An archive opened for reading, or why it could not be.
struct OpenedSource {
    std::unique_ptr<ByteSource> source;  // its bytes and their length; null when not opened
    std::string name;     // opened: the name it was opened under (NAME.zip or NAME); else the
                          // names tried, as trouble names them ("NAME.zip or NAME")
    std::string problem;  // why it could not be opened
};

// The name a step opens first: NAME.zip for a named archive without an extension, the name
// itself for any other archive, empty for a step that opens no file (a URL among them).
std::string nameTriedFirst(const ArchiveName& item);

// Opens the archive that item names: a named archive without an extension is the ".zip" file
// of that name first, and the name itself when that cannot be opened (a jar behind a script,
// /dev/stdin); a file below a directory is opened as it is; a URL is opened with one request
// for its tail, reached as remote says.
OpenedSource openSource(const ArchiveName& item, const RemoteOptions& remote = {});

// Starts reading the first size bytes of the archive that the name opens (as nameTriedFirst
// gives it) into memory unless they are there already, and returns at once; whether they were
// not, as on cold or slow storage.
bool readAheadOf(const std::string& name, std::size_t size);

}  // namespace talmo
