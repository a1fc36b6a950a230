#include "support/help_texts.h"

namespace talmo::testing {

std::string expectedLongUsageText() {
    return "usage:talmo [-<lzfniv21hau:path] regexp|#refile  <zipfile[.zip|.exe]|@listfile...>\n\n"
           "-l:         full listing\n"
           "-z:         list only zip file name\n"
           "-f:         list only file name\n"
           "-i:         list only files/zips that do not match\n"
           "-v:         verbose mode: show stats\n"
           "-2:         check for version 0.92 exe files\n"
           "-1:         check for version 1.02 exe files\n"
           "-h:         help with regular expressions\n"
           "-n:         the name of zip and matching files\n"
           "-u<path>    unzip files to path, use '.' for current dir\n"
           "-a:         ask before inzipping file\n"
           "-c:         list from the central directory alone, trusting its records\n"
           "\n@listfile may be used to specify a list of files to search\n"
           "#refile may contain a list of regular expressions to use\n";
}

}  // namespace talmo::testing
