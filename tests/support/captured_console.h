// Points the console streams at temporary files for one test and reads back what was
// written.
#pragma once

#include <string>

#include "platform/console.h"

namespace talmo::testing {

class CapturedConsole {
  public:
    // input is what reads from standard input will see.
    explicit CapturedConsole(const std::string& input = "");
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;
    ~CapturedConsole();

    std::string out() const;
    std::string err() const;

  private:
    Console saved;
};

}  // namespace talmo::testing
