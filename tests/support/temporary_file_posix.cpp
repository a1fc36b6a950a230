/*
 * The C library's tmpfile already opens for binary update and removes the file on close.
 */
#include "support/temporary_file.h"

namespace talmo::testing {

std::FILE* temporaryFile() {
    return std::tmpfile();
}

}  // namespace talmo::testing
