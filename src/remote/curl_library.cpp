// The libcurl functions that talmo calls, each passed on to the library loaded by
// loadCurlLibrary: the binary names no libcurl of its own to the system's loader.
#include "remote/curl_library.h"

#include <curl/curl.h>

#include <cstdarg>
#include <mutex>

#include "platform/platform.h"

namespace talmo {

namespace {

void* curlLibrary = nullptr;

// The library's own definition of the function that talmo declares under the same name.
template <typename Function>
Function curlFunction(const char* name) {
    return reinterpret_cast<Function>(sharedLibrarySymbol(curlLibrary, name));
}

// The option arguments of the setopt functions are passed on by the type that the option's
// number encodes, as libcurl reads them.
enum class OptionType { longValue, pointer, function, offset };

OptionType optionType(int option) {
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        return OptionType::longValue;
    }
    if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        return OptionType::pointer;
    }
    if (option < CURLOPTTYPE_OFF_T) {
        return OptionType::function;
    }
    return option < CURLOPTTYPE_BLOB ? OptionType::offset : OptionType::pointer;
}

using AnyFunction = void (*)();

// Each function's address, looked up once.
#define TALMO_CURL_FUNCTION(type, name) static const auto function = curlFunction<type>(name)

CURLcode setEasyOption(CURL* easy, CURLoption option, va_list& rest) {
    TALMO_CURL_FUNCTION(CURLcode(*)(CURL*, CURLoption, ...), "curl_easy_setopt");
    switch (optionType(option)) {
        case OptionType::longValue:
            return function(easy, option, va_arg(rest, long));
        case OptionType::function:
            return function(easy, option, va_arg(rest, AnyFunction));
        case OptionType::offset:
            return function(easy, option, va_arg(rest, curl_off_t));
        case OptionType::pointer:
            break;
    }
    return function(easy, option, va_arg(rest, void*));
}

}  // namespace

std::string loadCurlLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { curlLibrary = loadSharedLibrary(TALMO_CURL_LIBRARY); });
    return curlLibrary != nullptr ? std::string()
                                  : "cannot load " TALMO_CURL_LIBRARY
                                    ", which reads remote archives";
}

}  // namespace talmo

using talmo::curlFunction;

// Each function as curl/curl.h declares it, passed on.
#define TALMO_PASS_ON(name, result, parameters, arguments) \
    extern "C" result name parameters {                    \
        TALMO_CURL_FUNCTION(decltype(&::name), #name);     \
        return function arguments;                         \
    }

TALMO_PASS_ON(curl_global_init, CURLcode, (long flags), (flags))
TALMO_PASS_ON(curl_easy_init, CURL*, (), ())
TALMO_PASS_ON(curl_easy_cleanup, void, (CURL * easy), (easy))
TALMO_PASS_ON(curl_easy_strerror, const char*, (CURLcode code), (code))
TALMO_PASS_ON(curl_slist_append, curl_slist*, (curl_slist * list, const char* text), (list, text))
TALMO_PASS_ON(curl_slist_free_all, void, (curl_slist * list), (list))
TALMO_PASS_ON(curl_multi_init, CURLM*, (), ())
TALMO_PASS_ON(curl_multi_cleanup, CURLMcode, (CURLM * multi), (multi))
TALMO_PASS_ON(curl_multi_add_handle, CURLMcode, (CURLM * multi, CURL* easy), (multi, easy))
TALMO_PASS_ON(curl_multi_remove_handle, CURLMcode, (CURLM * multi, CURL* easy), (multi, easy))
TALMO_PASS_ON(curl_multi_perform, CURLMcode, (CURLM * multi, int* running), (multi, running))
TALMO_PASS_ON(curl_multi_poll, CURLMcode,
              (CURLM * multi, curl_waitfd* extra, unsigned int count, int timeout, int* ready),
              (multi, extra, count, timeout, ready))
TALMO_PASS_ON(curl_multi_info_read, CURLMsg*, (CURLM * multi, int* left), (multi, left))
TALMO_PASS_ON(curl_share_init, CURLSH*, (), ())

#undef TALMO_PASS_ON

// curl.h declares the variadic functions with an enum just before their "...", which clang
// warns of for va_start; an unscoped enum of int is passed as an int, so it reads right.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvarargs"

extern "C" CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
    va_list rest;
    va_start(rest, option);
    const CURLcode result = talmo::setEasyOption(easy, option, rest);
    va_end(rest);
    return result;
}

// The share options: which data to share, an int; the lock functions; the user's pointer.
extern "C" CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...) {
    va_list rest;
    va_start(rest, option);
    CURLSHcode result = CURLSHE_BAD_OPTION;
    TALMO_CURL_FUNCTION(CURLSHcode(*)(CURLSH*, CURLSHoption, ...), "curl_share_setopt");
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            result = function(share, option, va_arg(rest, int));
            break;
        case CURLSHOPT_LOCKFUNC:
        case CURLSHOPT_UNLOCKFUNC:
            result = function(share, option, va_arg(rest, talmo::AnyFunction));
            break;
        default:
            result = function(share, option, va_arg(rest, void*));
            break;
    }
    va_end(rest);
    return result;
}

// Every info is written through one pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
    va_list rest;
    va_start(rest, info);
    void* into = va_arg(rest, void*);
    va_end(rest);
    TALMO_CURL_FUNCTION(CURLcode(*)(CURL*, CURLINFO, ...), "curl_easy_getinfo");
    return function(easy, info, into);
}

#pragma GCC diagnostic pop
