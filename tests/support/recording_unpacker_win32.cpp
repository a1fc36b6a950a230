#include <filesystem>

#include "support/recording_unpacker.h"

namespace talmo::testing {

// The stand-in program built with the tests records its runs beside itself.
RecordingUnpacker::RecordingUnpacker() : log(home.file("pkunzip.exe.log")) {
    std::filesystem::copy_file(TALMO_RECORDING_PKUNZIP, home.file("pkunzip.exe"));
}

}  // namespace talmo::testing
