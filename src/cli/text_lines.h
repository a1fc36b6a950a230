// The lines of list and expression files: each read whole, whatever its length, and cleaned.
#pragma once

#include <cstdio>
#include <string>

namespace talmo {

// Ends the text at its first control character (a code of 0 to 31).
void trimLine(char* line);
// Ends the line at its first control character, as trimLine does.
void cleanLine(std::string& line);
// Reads the next line of file whole and cleans it with trimLine; false at the end of the file
// or on an error (ferror tells which).
bool readCleanLine(std::FILE* file, std::string& line);

}  // namespace talmo
