// Archives written at test time by Info-ZIP zip, the real writer most archives come from,
// and the files extracted from them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace talmo::testing {

// Name and bytes of one member, in the order zip is to store them.
using MemberFiles = std::vector<std::pair<std::string, std::string>>;

// Writes the members as files below directory/"members", stores them with zip into
// directory/archive and gives the archive's full path; empty when zip is missing or failed.
std::string zipMembers(const TempDir& directory, const std::string& archive,
                       const MemberFiles& members);

// The name and bytes of each file directly in directory, as an extraction left them.
std::map<std::string, std::string> filesIn(const std::string& directory);
// Everything below directory, as an extraction left it: each file by its "/"-separated
// path from there with its bytes, each directory by its path and a "/" with no bytes.
std::map<std::string, std::string> treeBelow(const std::string& directory);

// The full path of the shipped adapter that extracts with Info-ZIP unzip.
std::string adapterScript();

// The full path of the program found along the test's own PATH, or empty.
std::string programOnTestPath(const std::string& name);

}  // namespace talmo::testing
